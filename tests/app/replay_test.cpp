// Whole runs through the real modules: content, stand-ins, store and trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/cli.hpp"
#include "app/host.hpp"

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
