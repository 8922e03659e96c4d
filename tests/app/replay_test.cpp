// Whole runs through the real modules: content, stand-ins, store and trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "tests/fault_vfs.hpp"

using namespace morsel::app;

namespace {
const std::string kRoot = std::string(MORSEL_TEST_DATA) + "/..";

std::string run_traced(const std::string& scenario, std::string& diagnostics) {
    std::ostringstream out, err;
    int rc = run_cli({"run", "--content", kRoot + "/content", "--scenario", kRoot + "/tests/e2e/" + scenario, "--prefs",
                      ":memory:", "--trace", "-"},
                     default_hooks(), out, err);
    diagnostics = err.str();
    EXPECT_EQ(rc, 0) << diagnostics;
    return out.str();
}
}  // namespace

TEST(Replay, TheSameScenarioSeedAndStoreGiveTheSameTraceByteForByte) {
    std::string d1, d2;
    std::string a = run_traced("boot_appopen.scn", d1);
    std::string b = run_traced("boot_appopen.scn", d2);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a.find("\"event\":\"scene_loaded\",\"name\":\"MainMenu\""), std::string::npos);
    EXPECT_NE(a.find("\"event\":\"expect\""), std::string::npos);
    EXPECT_EQ(a, b);
}

TEST(ServicesFile, TheStandInsFollowASettingsFileAndABadOneIsRefusedByName) {
    auto dir = std::filesystem::temp_directory_path() / ("morsel_services_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "offline.json") << R"({"online": false})";
    std::ofstream(dir / "typo.json") << R"({"onlin": false})";
    auto run = [&](const std::string& file, std::string& err_text) {
        std::ostringstream out, err;
        int rc = run_cli({"run", "--content", kRoot + "/content", "--prefs", ":memory:", "--services",
                          (dir / file).string(), "--until-scene", "MainMenu", "--seconds", "2.5"},
                         default_hooks(), out, err);
        err_text = err.str();
        return rc;
    };
    std::string err;
    EXPECT_EQ(run("offline.json", err), 0) << "offline, the menu comes after about 2 s: " << err;
    EXPECT_EQ(run("typo.json", err), 1);
    EXPECT_NE(err.find("typo.json: field \"onlin\" is not a setting of the stand-in services"), std::string::npos)
        << err;
    std::filesystem::remove_all(dir);
}

TEST(FailingDisk, ARunWhoseStoreRefusesEveryWriteKeepsPlayingFromMemoryWarnsOnceAndTracesEachUnsavedKey) {
    auto file = std::filesystem::temp_directory_path() / ("morsel_full_" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(file);
    std::ostringstream out, err;
    // The meal's scenario checks the balance it earned: read back from memory, it still passes.
    {
        morsel::test::FaultPlan plan{.fail_at = 1, .persistent = true, .kind = morsel::test::Fault::disk_full};
        ASSERT_EQ(run_cli({"prefs", "set", "days", "3", "--prefs", file.string()}, default_hooks(), out, err), 0);
        morsel::test::FaultVfs vfs(plan);
        int rc =
            run_cli({"run", "--content", kRoot + "/content", "--scenario", kRoot + "/tests/e2e/day_meal_cheese.scn",
                     "--scene", "decorationscene", "--prefs", file.string(), "--trace", "-"},
                    default_hooks(), out, err);
        EXPECT_EQ(rc, 0) << err.str();
        EXPECT_GT(plan.injected, 0);
    }
    std::string trace = out.str();
    EXPECT_NE(trace.find("\"event\":\"pref_unsaved\",\"key\":\"totalbalance\",\"reason\":\"" + file.string() +
                         ": cannot be written: the disk is full\""),
              std::string::npos);
    EXPECT_NE(trace.find("\"event\":\"pref_set\",\"key\":\"totalbalance\",\"value\":36"), std::string::npos);
    const std::string warning = "\"level\":\"warning\",\"text\":\"progress cannot be saved";
    size_t first = trace.find(warning);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(trace.find(warning, first + 1), std::string::npos) << "one warning, not one a write";

    std::ostringstream got, none;
    EXPECT_EQ(run_cli({"prefs", "list", "--prefs", file.string()}, default_hooks(), got, none), 0);
    EXPECT_EQ(got.str(), "days = 3\n") << "nothing half-written reached the file";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.string() + suffix);
}
