// Whole runs through the real modules: content, stand-ins, store and trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/cli.hpp"
#include "app/host.hpp"
#include "engine/render/compare.hpp"
#include "engine/render/png.hpp"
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

// The window's reference frame of the menu is what a headless screenshot must show too: same
// renderer, same drawing size, user interface included; an app-open ad covers it.
TEST(Screenshot, AHeadlessScreenshotIsTheWindowsFrameWithTheOverlaysOnTop) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("morsel_screenshot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "menu.scn") << "offline\nuntil scene \"MainMenu\" within 10s\nwait 1s\nscreenshot \""
                                    << (dir / "menu.png").string() << "\"\n";
    std::ofstream(dir / "ad.scn") << "ads appopen fill after 0s close after 30s\nwait 2s\nscreenshot \""
                                  << (dir / "ad.png").string() << "\"\n";
    std::ofstream(dir / "bad.scn") << "screenshot \"" << (dir / "no" / "such" / "x.png").string() << "\"\n";
    auto run = [&](const std::string& scn, std::string& err_text) {
        std::ostringstream out, err;
        int rc =
            run_cli({"run", "--content", kRoot + "/content", "--scenario", (dir / scn).string(), "--prefs", ":memory:"},
                    default_hooks(), out, err);
        err_text = err.str();
        return rc;
    };
    std::string err, why;
    ASSERT_EQ(run("menu.scn", err), 0) << err;
    auto menu = morsel::render::read_png(dir / "menu.png", &why);
    ASSERT_TRUE(menu) << why;
    auto ref = morsel::render::read_png(kRoot + "/tests/app/data/play_main_menu.png", &why);
    ASSERT_TRUE(ref) << why;
    morsel::render::ImageDiff d = morsel::render::compare(*menu, *ref, 2);
    EXPECT_TRUE(d.same_size);
    EXPECT_LE(d.fraction, 0.002) << d.differing_pixels << " pixels differ from the window's menu";

    ASSERT_EQ(run("ad.scn", err), 0) << err;
    auto ad = morsel::render::read_png(dir / "ad.png", &why);
    ASSERT_TRUE(ad) << why;
    EXPECT_GT(morsel::render::compare(*ad, *ref, 2).fraction, 0.5) << "the app-open ad is missing from the frame";

    EXPECT_EQ(run("bad.scn", err), 1);
    EXPECT_NE(err.find("bad.scn:1: screenshot"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    fs::remove_all(dir);
}
