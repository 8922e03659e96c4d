// Progress on a real store file around a running game: one game per store with `morsel prefs`
// beside it, values the disk refused tried again at exit and named when lost, `expect pref`
// comparing what is stored, and several processes creating one new store at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "app/runner.hpp"
#include "app/scenario.hpp"
#include "engine/services/store.hpp"
#include "tests/fault_vfs.hpp"
#include "tests/test_dir.hpp"

using namespace morsel;
using namespace morsel::app;
using morsel::test::FaultPlan;
using morsel::test::FaultVfs;
namespace fs = std::filesystem;

namespace {

// Drives real store files through the host that the default hooks build and through the in-process
// command line, so games, commands and processes meet on one path. Disk trouble comes from a
// FaultPlan that a FaultVfs applies while it is in scope: fail_at set one past the calls so far
// refuses the next one, and 0 ends the outage. The plan and the vfs are declared before the host,
// so the host is destroyed first. Reopening the store afterwards shows what really reached the
// disk.
const std::string kContent = std::string(MORSEL_TEST_DATA) + "/../content";

fs::path fresh_store() { return morsel::test::test_dir() / "prefs.sqlite"; }

std::unique_ptr<RunnerHost> game_on(const fs::path& store, std::string& error, int* pauses = nullptr) {
    HostOptions o;
    o.content_dir = kContent;
    o.prefs_path = store.string();
    // The hook counts instead of sleeping, so retries take no time. It copies the pointer, not the
    // number, so the counter must outlive the host.
    o.exit_save_pause = [pauses] {
        if (pauses) ++*pauses;
    };
    return default_hooks().make_host(o, error);
}

int cli(const std::vector<std::string>& args, std::string* out = nullptr, std::string* err = nullptr) {
    std::ostringstream o, e;
    int rc = run_cli(args, default_hooks(), o, e);
    if (out) *out = o.str();
    if (err) *err = e.str();
    return rc;
}

TEST(OneGamePerStore, ASecondGameIsRefusedAtOnceAndPrefsCommandsBesideTheGameAreSeenAndKept) {
    fs::path store = fresh_store();
    std::string error;
    auto game = game_on(store, error);
    ASSERT_TRUE(game) << error;
    game->prefs().set_int("totalbalance", 1000);

    std::string second_error;
    EXPECT_FALSE(game_on(store, second_error));
    EXPECT_NE(second_error.find(store.string() + ": is in use by another running game"), std::string::npos)
        << second_error;

    // `morsel prefs` reads what the game committed, and what it sets is what the game goes on from.
    std::string out;
    EXPECT_EQ(cli({"prefs", "get", "totalbalance", "--prefs", store.string()}, &out), 0);
    EXPECT_EQ(out, "1000\n");
    EXPECT_EQ(cli({"prefs", "set", "totalbalance", "5000", "--prefs", store.string()}), 0);
    EXPECT_EQ(game->prefs().get_int("totalbalance"), 5000);
    // The game adds to the command's value: 5000 + 36 = 5036. Adding to its own earlier 1000 would
    // give 1036.
    game->prefs().set_int("totalbalance", game->prefs().get_int("totalbalance") + 36);
    EXPECT_EQ(game->finish(), "");
    game.reset();

    auto next = game_on(store, error);  // the lock goes with the game
    ASSERT_TRUE(next) << error;
    EXPECT_EQ(next->prefs().get_int("totalbalance"), 5036);
}

TEST(ProgressAtExit, WaitingValuesAreTriedAgainAndThoseStillRefusedAreNamedAndFailTheRun) {
    fs::path store = fresh_store();
    struct Case {
        bool outage_passes;  // the disk takes writes again before the retries run out
        const char* finish;
    };
    for (Case c : {Case{true, ""}, Case{false, "progress lost: \"totalbalance\" was not saved ("}}) {
        // The write-ahead log and its index go with the main file, so the second case does not
        // start from the first one's values.
        for (const char* s : {"", "-wal", "-shm"}) fs::remove(store.string() + s);
        FaultPlan plan;
        int pauses = 0;
        {
            FaultVfs vfs(plan);
            std::string error;
            auto game = game_on(store, error, &pauses);
            ASSERT_TRUE(game) << error;
            game->prefs().set_int("totalbalance", 32);
            // Counts from the calls already made, so opening the store and saving 32 succeed and
            // the next call is the first refused.
            plan.fail_at = plan.calls + 1;
            plan.persistent = true;
            game->prefs().set_int("totalbalance", 36);  // the last set of the session
            ASSERT_TRUE(game->progress_unsaved());
            if (c.outage_passes) plan.fail_at = 0;
            std::string lost = game->finish();
            EXPECT_EQ(lost.substr(0, std::string(c.finish).size()), c.finish) << lost;
            // Seven pauses lie between eight tries. With the disk back, the first try succeeds and
            // none is needed.
            EXPECT_EQ(pauses, c.outage_passes ? 0 : 7);  // bounded: eight tries in all
            plan.fail_at = 0;
        }
        // The vfs is gone here, so this reads the plain file: 36 after a passing outage, otherwise
        // the 32 saved before it.
        EXPECT_EQ(open_sqlite_store(store)->get_int("totalbalance"), c.outage_passes ? 36 : 32);
    }
}

TEST(ProgressAtExit, ExpectPrefComparesWhatIsStoredAndSaysWhatWaitsInMemory) {
    fs::path store = fresh_store();
    FaultPlan plan;
    FaultVfs vfs(plan);
    std::string error;
    auto game = game_on(store, error);
    ASSERT_TRUE(game) << error;
    Runner runner(*game, RunOptions{}, std::cerr);
    ASSERT_EQ(runner.start().status, 0);
    game->prefs().set_int("totalbalance", 32);
    plan.fail_at = plan.calls + 1;
    plan.persistent = true;
    game->prefs().set_int("totalbalance", 36);

    RunResult held = runner.run(parse_scenario("expect pref \"totalbalance\" == 36\n", "t.scn"));
    EXPECT_EQ(held.status, 1);
    EXPECT_NE(held.message.find("found 32 (36 waits in memory: the store refused it)"), std::string::npos)
        << held.message;
    // The stored 32 still satisfies an expectation while 36 waits in memory.
    EXPECT_EQ(runner.run(parse_scenario("expect pref \"totalbalance\" == 32\n", "t.scn")).status, 0);
    plan.fail_at = 0;
    game->prefs().set_int("days", 1);  // the next set heals the waiting one
    EXPECT_EQ(runner.run(parse_scenario("expect pref \"totalbalance\" == 36\n", "t.scn")).status, 0);
}

TEST(NewStore, ProcessesCreatingOneStoreAtOnceAllOpenIt) {
    fs::path store = fresh_store();
    // A race depends on timing, so one round could pass by luck; 25 rounds of 4 processes make 100
    // opens.
    constexpr int kRounds = 25, kProcesses = 4;
    int failed = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (const char* s : {"", "-wal", "-shm"}) fs::remove(store.string() + s);
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // All wait at the gate, then open together.
                close(gate[1]);
                // The child has already closed its copy of the write end; otherwise the pipe would
                // keep a writer and read would block for good. No byte is sent: read returns at
                // end of file.
                char b;
                (void)!read(gate[0], &b, 1);
                try {
                    // Each child sets its own key, so the entry count checked after the round
                    // tells how many sets arrived.
                    open_sqlite_store(store)->set_int("opened" + std::to_string(i), 1);
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                    _exit(1);
                }
                // _exit skips the exit handlers and buffered output copied from the parent, so the
                // child does not go on as a second test runner.
                _exit(0);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);  // opens the gate
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            // A child ended by a signal has no exit status, so it is counted before the status is
            // looked at.
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        EXPECT_EQ(open_sqlite_store(store)->entries().size(), size_t(kProcesses)) << "round " << round;
    }
    EXPECT_EQ(failed, 0);
}

}  // namespace
