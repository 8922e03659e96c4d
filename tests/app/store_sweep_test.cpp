// Fault injection over a play session: the store writes of a day's meal, recorded from a real run,
// are played through the game's store once to count its I/O calls (writes, syncs, truncates), then
// once for each call with that one failing (a full disk, an I/O error), or it and every later one.
// After each, the file passes SQLite's integrity check and every key holds a value it really had.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "engine/services/store.hpp"
#include "tests/fault_vfs.hpp"

using namespace morsel;
using namespace morsel::app;
using morsel::test::Fault;
using morsel::test::FaultPlan;
using morsel::test::FaultVfs;
namespace fs = std::filesystem;

namespace {

const std::string kRoot = std::string(MORSEL_TEST_DATA) + "/..";

using State = std::map<std::string, nlohmann::json>;

State state_of(const fs::path& file) {
    State s;
    for (auto& e : open_sqlite_store(file)->entries())
        s[e.key] = e.is_int ? nlohmann::json(e.int_value) : nlohmann::json(e.string_value);
    return s;
}

std::string integrity(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out = "cannot ask";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

struct Sweep {
    Fault kind;
    bool persistent;  // the chosen call and every later one fail: the disk stays full or broken
};

class StoreSweep : public ::testing::TestWithParam<Sweep> {
protected:
    void SetUp() override {
        // Memory-backed where there is one: the sweep syncs thousands of times.
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("morsel_sweep_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.sqlite";
    }
    void TearDown() override { fs::remove_all(dir); }

    // A store holding what an earlier day left, before the session starts.
    void earlier_progress() {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
        auto s = open_sqlite_store(file);
        s->set_int("days", 4);
        s->set_int("girlsshirtmaterials", 3);
        s->set_string("scenename", "Meat");
    }

    // The store's sets in one day's meal, in order, from the trace of a real run.
    static const std::vector<std::pair<std::string, nlohmann::json>>& day() {
        static const auto sets = [] {
            std::vector<std::pair<std::string, nlohmann::json>> out;
            std::ostringstream trace, err;
            int rc =
                run_cli({"run", "--content", kRoot + "/content", "--scenario", kRoot + "/tests/e2e/day_meal_cheese.scn",
                         "--scene", "decorationscene", "--prefs", ":memory:", "--trace", "-"},
                        default_hooks(), trace, err);
            EXPECT_EQ(rc, 0) << err.str();
            std::istringstream lines(trace.str());
            for (std::string line; std::getline(lines, line);) {
                auto j = nlohmann::json::parse(line);
                if (j["event"] == "pref_set") out.emplace_back(j["key"], j["value"]);
            }
            return out;
        }();
        return sets;
    }

    // The day through the game's store: opened, every set, closed. False when it cannot be opened,
    // which the game reports as one line and exit status 1.
    bool session() {
        std::unique_ptr<PrefStore> raw;
        try {
            raw = open_sqlite_store(file);
        } catch (const StoreError&) { return false; }
        SafePrefStore store(std::move(raw));
        for (auto& [key, value] : day()) {
            if (value.is_number_integer())
                store.set_int(key, value.get<int>());
            else
                store.set_string(key, value.get<std::string>());
        }
        store.retry();  // as the run does when it ends
        return true;
    }

    fs::path dir, file;
};

INSTANTIATE_TEST_SUITE_P(Faults, StoreSweep,
                         ::testing::Values(Sweep{Fault::disk_full, false}, Sweep{Fault::io_error, false},
                                           Sweep{Fault::disk_full, true}, Sweep{Fault::io_error, true}),
                         [](const auto& info) {
                             return std::string(info.param.kind == Fault::disk_full ? "ENOSPC" : "EIO") +
                                    (info.param.persistent ? "_from_then_on" : "_once");
                         });

TEST_P(StoreSweep, EveryFailedWriteSyncOrTruncateOfADayLeavesAnIntactStoreWithOldOrNewValuesAndNoAbort) {
    const auto [kind, persistent] = GetParam();
    earlier_progress();
    State before = state_of(file);
    ASSERT_GT(day().size(), 10u);
    long calls = 0;
    {
        FaultPlan count;
        FaultVfs vfs(count);
        ASSERT_TRUE(session());
        calls = count.calls;
    }
    State after = state_of(file);
    // Every value each key held during the day, for the runs in which the disk stays broken.
    std::map<std::string, std::set<std::string>> held;
    for (auto& [k, v] : before) held[k].insert(v.dump());
    for (auto& [k, v] : day()) held[k].insert(v.dump());

    long runs = 0, failed_runs = 0;
    for (long k = 1; k <= calls; ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + (kind == Fault::disk_full ? " ENOSPC" : " EIO") +
                     (persistent ? " and after" : " once"));
        earlier_progress();
        FaultPlan plan{.fail_at = k, .persistent = persistent, .kind = kind};
        bool opened;
        {
            FaultVfs vfs(plan);
            opened = session();  // an exception or an abort here fails the test
        }
        ++runs;
        ASSERT_EQ(integrity(file), "ok");
        State got = state_of(file);
        if (!opened) {
            ++failed_runs;
            EXPECT_EQ(got, before);
            continue;
        }
        if (!persistent) {
            // A passing fault is healed by the next write or at the end of the session.
            EXPECT_EQ(got, after);
            continue;
        }
        for (auto& [key, v] : got)
            EXPECT_TRUE(held[key].count(v.dump())) << key << " holds " << v.dump() << ", a value it never had";
    }
    RecordProperty("io_calls", std::to_string(calls));
    RecordProperty("runs", std::to_string(runs));
    std::cout << "store sweep: " << day().size() << " sets and " << calls << " I/O calls a session, " << runs
              << " faulted runs, " << failed_runs << " refused at open, 0 aborts\n";
}

}  // namespace
