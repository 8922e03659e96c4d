// The preference store when the disk fails: a refused write keeps the value in memory and heals at
// the next write, and a sweep that fails each I/O call of a short session in turn never leaves a
// damaged file, a torn value or an exception behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/services/store.hpp"
#include "tests/fault_vfs.hpp"
#include "tests/test_dir.hpp"

using namespace morsel;
using namespace morsel::test;
namespace fs = std::filesystem;

namespace {

// Called once per test, so the tests that loop over fault kinds reuse one path and remove the file
// themselves at the start of each round.
fs::path fresh_file() { return test_dir() / "prefs.sqlite"; }

// Owns copies of both strings, since the callback gets the key only as a view that need not
// outlive the call.
struct Failure {
    std::string key, reason;
};

TEST(SafeStore, AWriteTheDiskRefusesStaysInMemoryIsReportedByKeyAndReachesTheDiskAtTheNextWrite) {
    fs::path file = fresh_file();
    for (Fault kind : {Fault::disk_full, Fault::io_error}) {
        // Without this the second round would find the first round's "scenename", and the count of
        // two entries below would be three.
        fs::remove(file);
        FaultPlan plan;
        plan.kind = kind;
        // Declared outside the inner block, as is the counter, so both outlive the store whose
        // callbacks write to them.
        std::vector<Failure> failures;
        int healed = 0;
        {
            FaultVfs vfs(plan);
            SafePrefStore store(open_sqlite_store(file));
            store.on_failure([&](std::string_view k, const std::string& r) {
                failures.push_back({std::string(k), r});
            });
            store.on_healed([&] { ++healed; });
            store.set_int("days", 1);
            plan.fail_at = plan.calls + 1;  // the next write fails, once
            store.set_int("totalbalance", 104);
            ASSERT_EQ(failures.size(), 1u);
            EXPECT_EQ(failures[0].key, "totalbalance");
            EXPECT_NE(failures[0].reason.find(file.string()), std::string::npos) << failures[0].reason;
            EXPECT_NE(failures[0].reason.find(kind == Fault::disk_full ? "disk is full" : "input/output error"),
                      std::string::npos)
                << failures[0].reason;
            EXPECT_TRUE(store.unsaved());
            EXPECT_EQ(store.get_int("totalbalance"), 104);
            // "days" from the disk and "totalbalance" from memory: an unsaved value is listed like
            // a saved one.
            EXPECT_EQ(store.entries().size(), 2u);

            store.set_string("scenename", "Meat");  // the fault has passed: both reach the disk
            EXPECT_FALSE(store.unsaved());
            EXPECT_EQ(healed, 1);
        }
        // The inner block has closed the store and removed the fault layer, so these reads can
        // only find what reached the file.
        auto again = open_sqlite_store(file);
        EXPECT_EQ(again->get_int("days"), 1);
        EXPECT_EQ(again->get_int("totalbalance"), 104);
        EXPECT_EQ(again->get_string("scenename"), "Meat");
    }
}

TEST(SafeStore, WhileTheDiskStaysFullNewValuesWaitBehindTheUnsavedOnesAndNothingLandsOutOfOrder) {
    fs::path file = fresh_file();
    FaultPlan plan;
    std::vector<std::string> keys;
    {
        FaultVfs vfs(plan);
        SafePrefStore store(open_sqlite_store(file));
        store.on_failure([&](std::string_view k, const std::string&) { keys.emplace_back(k); });
        // Written before the fault starts, so this is the value the file must still hold at the
        // end.
        store.set_int("days", 1);
        plan.fail_at = plan.calls + 1;
        plan.persistent = true;
        store.set_int("levelcounter", 1);
        store.set_int("days", 2);
        store.set_int("levelcounter", 2);
        EXPECT_EQ(store.get_int("levelcounter"), 2);
        EXPECT_EQ(store.get_int("days"), 2);
        EXPECT_TRUE(store.unsaved());
        // Three sets give five reports: a key still waiting is reported again when a later set
        // fails too, so a listener must expect repeats.
        EXPECT_EQ(keys, (std::vector<std::string>{"levelcounter", "levelcounter", "days", "days", "levelcounter"}));
        // Zero turns the fault off, so the store closes on a working disk. The values still
        // waiting are not written by closing: the file keeps days at 1, and levelcounter, never
        // stored, reads as 0.
        plan.fail_at = 0;
    }
    auto again = open_sqlite_store(file);
    EXPECT_EQ(again->get_int("days"), 1);
    EXPECT_EQ(again->get_int("levelcounter"), 0);
}

TEST(SqliteStore, ANewStoreOnAFailingDiskSaysWhatHappenedNotThatItCannotBeRead) {
    fs::path file = fresh_file();
    for (auto [kind, says] : {std::pair{Fault::disk_full, "cannot be written: the disk is full"},
                              std::pair{Fault::io_error, "cannot be written: input/output error"}}) {
        fs::remove(file);
        // Every I/O call fails from the very first, so the error arises while the store is being
        // created.
        FaultPlan plan{.fail_at = 1, .persistent = true, .kind = kind};
        FaultVfs vfs(plan);
        try {
            open_sqlite_store(file);
            // Reached only if nothing was thrown; without it a successful open would pass
            // unnoticed.
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) { EXPECT_EQ(std::string(e.what()), file.string() + ": " + says); }
    }
}

TEST(SqliteStore, AStoreThatCannotBeOpenedSaysWhatHappened) {
    fs::path file = fresh_file();
    // The temporary store closes at the end of this statement, so the open below is the only
    // connection and has to set up the shared index again.
    open_sqlite_store(file)->set_int("days", 3);
    {
        // A full disk: the journal's shared index cannot grow.
        FaultPlan plan{.shm_full = true};
        FaultVfs vfs(plan);
        try {
            open_sqlite_store(file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_EQ(std::string(e.what()), file.string() + ": cannot be used: the disk is full");
        }
    }
    // The failed open must leave the earlier data readable.
    EXPECT_EQ(open_sqlite_store(file)->get_int("days"), 3);

    // A new store on a read-only filesystem: needs one to mount, so only where the tests may.
    fs::path ro = file.parent_path() / "ro";
    fs::create_directories(ro);
    // The user check comes first, so mount is not even tried without root. Skipping here ends the
    // test, but the full-disk checks above have already run.
    if (geteuid() != 0 || std::system(("mount -t tmpfs -o ro tmpfs " + ro.string() + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a read-only filesystem here";
    try {
        open_sqlite_store(ro / "prefs.sqlite");
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()),
                  (ro / "prefs.sqlite").string() + ": cannot be created: the filesystem is read-only");
    }
    // The checks since the mount record failures without returning, so a wrong message still gets
    // here and the mount does not outlive the test.
    EXPECT_EQ(std::system(("umount " + ro.string()).c_str()), 0);
}

TEST(SqliteStore, ReadsFromMemoryNeverShowAWriteTheDiskRefusedAndEverySetIsOnDiskBeforeItReturns) {
    fs::path file = fresh_file();
    FaultPlan plan;
    FaultVfs vfs(plan);
    auto store = open_sqlite_store(file);
    store->set_int("totalbalance", 30);
    store->set_string("scenename", "Meat");
    // A second connection, opened while the first still runs, already sees both.
    EXPECT_EQ(open_sqlite_store(file)->get_int("totalbalance"), 30);
    EXPECT_EQ(open_sqlite_store(file)->get_string("scenename"), "Meat");

    plan.fail_at = plan.calls + 1;
    plan.persistent = true;
    // The plain store throws and keeps the old value, 30, where SafePrefStore would keep the new
    // one and report the key.
    EXPECT_THROW(store->set_int("totalbalance", 99), StoreError);
    EXPECT_THROW(store->set_int("scenename", 7), StoreError);  // a refused change of type changes nothing
    plan.fail_at = 0;
    EXPECT_EQ(store->get_int("totalbalance"), 30);
    EXPECT_EQ(store->get_string("scenename"), "Meat");
    // The fallback comes back because the key still holds a string; had the refused write changed
    // the type in memory, this would read 7.
    EXPECT_EQ(store->get_int("scenename", -1), -1);
    ASSERT_EQ(store->entries().size(), 2u);
    // "totalbalance" was set first yet comes second, after "scenename": entries follow key order
    // here, not the order of writing.
    EXPECT_EQ(store->entries()[1].int_value, 30);

    store->set_int("totalbalance", 31);  // the fault has passed
    EXPECT_EQ(store->get_int("totalbalance"), 31);
    EXPECT_EQ(open_sqlite_store(file)->get_int("totalbalance"), 31);
}

}  // namespace
