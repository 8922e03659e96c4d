// The preference store: types and defaults, persistence, damaged files left alone, reset moving
// the file aside, and where the file lives.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "engine/services/store.hpp"
#include "tests/test_dir.hpp"

using namespace morsel;
namespace fs = std::filesystem;

namespace {

// Checks the preference store first through its common interface, then through what SQLite leaves
// on disk. The parameterised tests run the same calls on a memory store, a SQLite file and an
// in-memory SQLite database, so the three must behave alike. The SqliteStore tests then work
// beside the store: they open the file on a second connection, compare its bytes, fake or strand a
// journal, and reopen backups. Closing matters throughout, since SQLite folds its journal into the
// main file when the last connection closes. The last test changes process-wide environment
// variables and puts them back.
fs::path fresh_dir() { return morsel::test::test_dir(); }

// Binary mode keeps the bytes exact for later comparison. A missing file reads as an empty string,
// not as an error.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Runs raw SQL on a file with its own connection, as another tool would.
void raw_sql(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    // sqlite3_open creates the file if it is absent, which is how the cases below build foreign
    // databases. A failing ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

std::string raw_scalar(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string out = "<none>";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // Finalize comes before close, because sqlite3_close refuses while a statement is still open.
    // Finalizing a null statement, left by a failed prepare, does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// One way to make a store. The name becomes part of the test's name, and the folder handed to make
// is used only by the kind that keeps a file.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<PrefStore>(const fs::path& dir)> make;
};

class EveryStore : public ::testing::TestWithParam<StoreKind> {
protected:
    // A new store for each test and each kind, so no key written by one test can be seen by
    // another.
    void SetUp() override { store = GetParam().make(fresh_dir()); }
    std::unique_ptr<PrefStore> store;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Stores, EveryStore,
    ::testing::Values(StoreKind{"memory", [](const fs::path&) { return memory_store(); }},
                      StoreKind{"sqlite", [](const fs::path& d) { return open_sqlite_store(d / "prefs.sqlite"); }},
                      StoreKind{"sqlite_in_memory", [](const fs::path&) { return open_sqlite_store(":memory:"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(EveryStore, AbsentKeysReadTheirDefaultsAndValuesRoundTripAtTheExtremes) {
    EXPECT_EQ(store->get_int("levelcounter"), 0);
    EXPECT_EQ(store->get_int("levelcounter", 7), 7);
    EXPECT_EQ(store->get_string("bakedfoodname"), "");
    EXPECT_EQ(store->get_string("bakedfoodname", "none"), "none");

    store->set_int("lo", INT_MIN);
    store->set_int("hi", INT_MAX);
    // The NUL is appended as a character, since a literal converted to a string would stop there.
    // Getting "after" back requires the store to pass lengths along instead of relying on a
    // terminator.
    std::string odd = std::string("quote ' \" semicolon; \xc3\xa9 nul") + '\0' + "after";
    store->set_string("text", odd);
    // Keys come from content: one that looks like SQL is still just a key.
    store->set_int("x'); DROP TABLE prefs; --", 3);
    EXPECT_EQ(store->get_int("lo"), INT_MIN);
    EXPECT_EQ(store->get_int("hi"), INT_MAX);
    EXPECT_EQ(store->get_string("text"), odd);
    EXPECT_EQ(store->get_int("x'); DROP TABLE prefs; --"), 3);
    EXPECT_EQ(store->get_int("Levelcounter"), 0) << "keys are case-sensitive";
}

// A key holds one value of one type. Reading it as the other type is not an error and converts
// nothing; it acts as if the key were absent.
TEST_P(EveryStore, AKeyReadAsTheOtherTypeReadsTheDefaultAndTheLaterWriteReplacesTheType) {
    store->set_int("days", 4);
    store->set_string("scenename", "Meat");
    EXPECT_EQ(store->get_string("days", "fallback"), "fallback");
    EXPECT_EQ(store->get_int("scenename", -1), -1);

    store->set_string("days", "four");
    EXPECT_EQ(store->get_int("days", -1), -1);
    EXPECT_EQ(store->get_string("days"), "four");
    store->set_int("days", 5);
    EXPECT_EQ(store->get_int("days"), 5);
    EXPECT_EQ(store->get_string("days", "gone"), "gone");

    auto e = store->entries();
    // The key "days" was written three times, as int, string and int, yet counts once: a change of
    // type replaces the entry and does not add a second one.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].key, "days");
    EXPECT_TRUE(e[0].is_int);
    EXPECT_EQ(e[0].int_value, 5);
    EXPECT_EQ(e[1].key, "scenename");
    EXPECT_FALSE(e[1].is_int);
    EXPECT_EQ(e[1].string_value, "Meat");
}

TEST_P(EveryStore, EntriesComeSortedByKeyBytes) {
    for (const char* k : {"b", "aa", "Sabzi", "a", "AdsCount"}) store->set_int(k, 1);
    std::vector<std::string> keys;
    for (const auto& e : store->entries()) keys.push_back(e.key);
    // Order is by byte value, not by alphabet: 'A' is 65, 'S' is 83 and 'a' is 97, so capitals
    // come first, and "a" precedes "aa" as its prefix.
    EXPECT_EQ(keys, (std::vector<std::string>{"AdsCount", "Sabzi", "a", "aa", "b"}));
}

TEST(SqliteStore, ValuesSurviveReopeningAndEverySetIsVisibleToAnotherReaderAtOnce) {
    // The test creates neither "nested" nor "folder"; opening the store has to make them.
    fs::path file = fresh_dir() / "nested" / "folder" / "prefs.sqlite";
    {
        auto store = open_sqlite_store(file);
        store->set_int("totalbalance", 104);
        store->set_string("bakedfoodname", "cheese");
        // Committed, not held in an open transaction: a second connection sees it now.
        EXPECT_EQ(raw_scalar(file, "SELECT int_value FROM prefs WHERE key = 'totalbalance'"), "104");
        EXPECT_EQ(raw_scalar(file, "PRAGMA journal_mode"), "wal");
    }
    // The inner scope has closed the store, so this reads what was left in the file. Version 1 is
    // the mark by which a later open recognises the schema.
    EXPECT_EQ(raw_scalar(file, "PRAGMA user_version"), "1");
    auto again = open_sqlite_store(file);
    EXPECT_EQ(again->get_int("totalbalance"), 104);
    EXPECT_EQ(again->get_string("bakedfoodname"), "cheese");
}

// Refusing must come before any write: each case records the file's bytes, expects a StoreError
// that carries the path, and compares the bytes again.
TEST(SqliteStore, AFileThatIsNotOurStoreIsRefusedByNameAndLeftByteForByte) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"junk bytes",
         [](const fs::path& p) {
             // The length 22 is 19 letters and spaces plus three control bytes. With the 4000 that
             // follow, the file is longer than a 100-byte SQLite header, so it is not refused
             // merely for being short.
             write_bytes(p, std::string("this is no database\x01\x02\x03", 22) + std::string(4000, 'x'));
         },
         "not a database"},
        {"another program's database", [](const fs::path& p) { raw_sql(p, "CREATE TABLE notes (body TEXT)"); },
         "not a preference store"},
        {"a newer schema",
         [](const fs::path& p) {
             // The table looks right here, so only the version number, 9 against the store's own
             // 1, can give the file away.
             raw_sql(p,
                     "CREATE TABLE prefs (key TEXT PRIMARY KEY, kind TEXT, int_value INTEGER, text_value TEXT); "
                     "PRAGMA user_version = 9");
         },
         "newer version"},
        {"our version without our table",
         [](const fs::path& p) { raw_sql(p, "CREATE TABLE other (a); PRAGMA user_version = 1"); }, "prefs table"},
        {"a damaged header",
         [](const fs::path& p) {
             raw_sql(p, "CREATE TABLE t (a)");
             std::string b = read_bytes(p);
             // A SQLite header is 100 bytes and begins with a 16-byte signature. Starting at 16
             // leaves the signature intact, so the file still looks like a database until the rest
             // is read.
             for (size_t i = 16; i < 100; ++i) b[i] = '\xff';
             write_bytes(p, b);
         },
         ""},
    };
    fs::path dir = fresh_dir();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir / ("store" + std::to_string(n++) + ".sqlite");
        c.make(file);
        std::string before = read_bytes(file);
        try {
            open_sqlite_store(file);
            ADD_FAILURE() << "opened";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_EQ(e.file(), file);
        }
        // Comparing inside EXPECT_TRUE keeps thousands of raw bytes out of a failure message.
        EXPECT_TRUE(read_bytes(file) == before) << "the file was changed";
        // Switching a database to write-ahead logging before checking it could leave this
        // companion file behind.
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
}

TEST(SqliteStore, AFolderInPlaceOfTheFileIsRefusedByName) {
    fs::path dir = fresh_dir() / "prefs.sqlite";
    fs::create_directories(dir);
    try {
        open_sqlite_store(dir);
        ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(dir.string()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST(SqliteStore, ResetMovesTheFileAndItsJournalAsideWithoutOverwritingAnEarlierBackup) {
    fs::path dir = fresh_dir();
    fs::path file = dir / "prefs.sqlite";
    EXPECT_EQ(reset_store(file), fs::path()) << "no file, nothing to move";

    // The temporary store closes at the end of the statement, so the value is in the main file and
    // the journal written next is purely the test's own.
    open_sqlite_store(file)->set_int("days", 12);
    write_bytes(file.string() + "-wal", "pending journal");  // as if the game had stopped mid-write
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and the backup name carries
    // 20240301.
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 1;
    when.tm_hour = 10;
    when.tm_min = 11;
    when.tm_sec = 12;
    // timegm reads the fields as UTC whatever the machine's time zone, which matches the Z in the
    // backup name.
    auto at = std::chrono::system_clock::from_time_t(timegm(&when));

    fs::path first = reset_store(file, at);
    EXPECT_EQ(first, dir / "prefs.sqlite.20240301T101112Z.bak");
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    // The journal takes the backup's full name plus "-wal", the place where SQLite looks for it
    // when the backup is opened.
    EXPECT_EQ(read_bytes(first.string() + "-wal"), "pending journal");
    fs::remove(first.string() + "-wal");  // not a real journal; the backup must open on its own
    EXPECT_EQ(open_sqlite_store(first)->get_int("days"), 12);

    auto fresh = open_sqlite_store(file);
    EXPECT_EQ(fresh->get_int("days"), 0);
    fresh->set_int("days", 1);
    // Closes the connection, so the value 1 is in the file before it is moved.
    fresh.reset();
    // The same instant as the first reset, which forces a name clash: the second backup gets "-2"
    // and the first keeps its value 12.
    fs::path second = reset_store(file, at);
    EXPECT_EQ(second, dir / "prefs.sqlite.20240301T101112Z-2.bak");
    EXPECT_EQ(open_sqlite_store(first)->get_int("days"), 12);
    EXPECT_EQ(open_sqlite_store(second)->get_int("days"), 1);
}

TEST(SqliteStore, AResetKilledAtAnyStepLeavesTheOldStoreWholeOrAWholeCopy) {
    fs::path dir = fresh_dir();
    fs::path file = dir / "prefs.sqlite";
    // A game killed mid-day: its committed sets are still in the journal, not yet in the file.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        auto s = open_sqlite_store(file);
        s->set_int("days", 12);
        s->set_string("scenename", "Meat");
        // _exit runs no destructors. A normal return would close the store, fold the journal into
        // the file and leave nothing to test.
        _exit(0);  // no close, no checkpoint
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Confirms the starting point: without a leftover journal, the checks below would pass without
    // showing anything.
    ASSERT_TRUE(fs::exists(file.string() + "-wal"));

    // What a kill would leave after each change on disk, copied aside.
    std::vector<fs::path> snapshots;
    // Handed to reset_store, which calls it after its changes on disk. Only regular files are
    // copied, so earlier kill folders in the same directory are not copied into later ones.
    auto snapshot = [&] {
        fs::path copy = dir / ("kill-" + std::to_string(snapshots.size()));
        fs::create_directories(copy);
        for (auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) fs::copy_file(e.path(), copy / e.path().filename());
        snapshots.push_back(copy);
    };
    fs::path kept = reset_store(file, std::chrono::system_clock::now(), snapshot);
    ASSERT_FALSE(kept.empty());
    ASSERT_GE(snapshots.size(), 2u);
    for (auto& copy : snapshots) {
        auto whole = [](const fs::path& p) {
            // Opening a missing path would create an empty store, so absence has to be tested
            // first.
            if (!fs::exists(p)) return false;
            auto s = open_sqlite_store(p);
            return s->get_int("days") == 12 && s->get_string("scenename") == "Meat";
        };
        bool backup = false;
        // The extension test picks the backup alone; a companion ending in ".bak-wal" does not
        // match. SQLite finds that journal itself when the backup beside it is opened.
        for (auto& e : fs::directory_iterator(copy))
            if (e.path().extension() == ".bak") backup = backup || whole(e.path());
        EXPECT_TRUE(whole(copy / "prefs.sqlite") || backup) << "neither is whole in " << copy;
    }
}

TEST(SqliteStore, TheDefaultPathFollowsTheDataHomeRules) {
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* n : {"XDG_DATA_HOME", "HOME"}) {
        const char* v = std::getenv(n);
        // The value is copied because setenv may invalidate the pointer from getenv. The optional
        // keeps an unset variable distinct from one set to an empty text.
        saved.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
    }
    auto set = [](const char* n, const char* v) { v ? setenv(n, v, 1) : unsetenv(n); };
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: no folder can be found
    };
    // An absolute XDG_DATA_HOME wins. A relative one is ignored, not joined to the working
    // directory, and HOME is used instead. With no absolute HOME either, the call throws and does
    // not guess a folder.
    const Case cases[] = {
        {"/data/xdg", "/home/p", "/data/xdg/morsel/prefs.sqlite"},
        {nullptr, "/home/p", "/home/p/.local/share/morsel/prefs.sqlite"},
        {"", "/home/p", "/home/p/.local/share/morsel/prefs.sqlite"},
        {"relative/xdg", "/home/p", "/home/p/.local/share/morsel/prefs.sqlite"},
        {nullptr, nullptr, nullptr},
        {nullptr, "relative-home", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        set("XDG_DATA_HOME", c.xdg);
        set("HOME", c.home);
        if (c.expected)
            EXPECT_EQ(default_store_path(), fs::path(c.expected));
        else
            EXPECT_THROW(default_store_path(), StoreError);
    }
    // EXPECT checks do not leave the test, so a mismatch above still reaches this line, and later
    // tests in the process see the original environment.
    for (const auto& s : saved) set(s.name.c_str(), s.value ? s.value->c_str() : nullptr);
}
