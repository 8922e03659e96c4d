// Whole runs through the real modules: content, stand-ins, store and trace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <nlohmann/json.hpp>
#include "app/cli.hpp"
#include "app/host.hpp"
#include "engine/render/compare.hpp"
#include "engine/render/png.hpp"
#include "tests/fault_vfs.hpp"

using namespace morsel::app;

namespace {
// Calls the command line in-process, on the project's content or on small content folders written
// on the spot, and checks exit codes, messages, traces and rendered frames. Files go under the
// temporary directory with the process id in their names, so test processes running side by side
// keep apart. Where the disk must refuse writes, the store is first created normally, then a
// FaultVfs covers just the block of the run, and the results are read after that block. Pictures
// are compared with stored reference frames within a small tolerance.
const std::string kRoot = std::string(MORSEL_TEST_DATA) + "/..";

// Uses an in-memory store, so no run inherits values from another, and sends the trace to standard
// output, which is the text returned. The exit code is checked with EXPECT because an ASSERT needs
// a function returning void; after a failed run the partial trace still comes back.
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
    // Two empty traces would be equal too, so the trace must first be shown to hold the menu's
    // load and an expectation.
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a.find("\"event\":\"scene_loaded\",\"name\":\"MainMenu\""), std::string::npos);
    EXPECT_NE(a.find("\"event\":\"expect\""), std::string::npos);
    EXPECT_EQ(a, b);
}

TEST(ServicesFile, TheStandInsFollowASettingsFileAndABadOneIsRefusedByName) {
    auto dir = std::filesystem::temp_directory_path() / ("morsel_services_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before any run reads it.
    std::ofstream(dir / "offline.json") << R"({"online": false})";
    std::ofstream(dir / "typo.json") << R"({"onlin": false})";
    auto run = [&](const std::string& file, std::string& err_text) {
        std::ostringstream out, err;
        // The run ends on reaching MainMenu and fails if 2.5 s of game time pass first. Offline
        // the menu takes about 2 s, which leaves half a second to spare.
        int rc = run_cli({"run", "--content", kRoot + "/content", "--prefs", ":memory:", "--services",
                          (dir / file).string(), "--until-scene", "MainMenu", "--seconds", "2.5"},
                         default_hooks(), out, err);
        err_text = err.str();
        return rc;
    };
    std::string err;
    EXPECT_EQ(run("offline.json", err), 0) << "offline, the menu comes after about 2 s: " << err;
    // A settings file that is refused gives 2, whereas a run that starts and then fails gives 1 in
    // the tests below.
    EXPECT_EQ(run("typo.json", err), 2);
    EXPECT_NE(err.find("typo.json: field \"onlin\" is not a setting of the stand-in services"), std::string::npos)
        << err;
    std::filesystem::remove_all(dir);
}

TEST(FailingDisk, ARunWhoseStoreRefusesEveryWriteKeepsPlayingFromMemoryWarnsOnceAndTracesEachUnsavedKey) {
    auto file = std::filesystem::temp_directory_path() / ("morsel_full_" + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(file);
    std::ostringstream out, err;
    // The game plays on from memory, but the meal's check of the balance it earned reads the store,
    // which holds none: the run fails there and names what was lost at exit.
    {
        // With fail_at at 1 and persistent set, refusal begins with the first counted call and
        // goes on; the plan takes effect when the FaultVfs below is built.
        morsel::test::FaultPlan plan{.fail_at = 1, .persistent = true, .kind = morsel::test::Fault::disk_full};
        // Runs before the FaultVfs exists, so the file is created and holds days = 3. That value
        // is what the listing at the end must find unchanged.
        ASSERT_EQ(run_cli({"prefs", "set", "days", "3", "--prefs", file.string()}, default_hooks(), out, err), 0);
        morsel::test::FaultVfs vfs(plan);
        AppHooks hooks = default_hooks();
        // Wraps the default factory: the options come by value, so the pause can be replaced in
        // the copy before the real host is made from it.
        hooks.make_host = [](HostOptions o, std::string& error) {
            o.exit_save_pause = [] {};  // the retries at exit, without waiting for a disk that stays full
            return default_hooks().make_host(o, error);
        };
        int rc =
            run_cli({"run", "--content", kRoot + "/content", "--scenario", kRoot + "/tests/e2e/day_meal_cheese.scn",
                     "--scene", "decorationscene", "--prefs", file.string(), "--trace", "-"},
                    hooks, out, err);
        EXPECT_EQ(rc, 1);
        EXPECT_NE(err.str().find("day_meal.scninc:56: expect pref \"totalbalance\" == 36: no preference "
                                 "\"totalbalance\" is stored (36 waits in memory: the store refused it)"),
                  std::string::npos)
            << err.str();
        // Only the start of the list is compared, up to the first key and its comma, so the keys
        // that follow may change with the game.
        EXPECT_NE(err.str().find("morsel run: progress lost: \"levelcounter\", "), std::string::npos) << err.str();
        // Proves that the plan really refused something; without it the checks on messages could
        // not be tied to the disk.
        EXPECT_GT(plan.injected, 0);
    }
    std::string trace = out.str();
    EXPECT_NE(trace.find("\"event\":\"pref_unsaved\",\"key\":\"totalbalance\",\"reason\":\"" + file.string() +
                         ": cannot be written: the disk is full\""),
              std::string::npos);
    // The set is traced with its new value although the store refused it, since the game goes on
    // with 36 in memory.
    EXPECT_NE(trace.find("\"event\":\"pref_set\",\"key\":\"totalbalance\",\"value\":36"), std::string::npos);
    const std::string warning = "\"level\":\"warning\",\"text\":\"progress cannot be saved";
    size_t first = trace.find(warning);
    EXPECT_NE(first, std::string::npos);
    // Searching from one past the first hit finds a second warning if there is one. Were there no
    // first hit, npos + 1 wraps to 0 and the search covers the whole trace again.
    EXPECT_EQ(trace.find(warning, first + 1), std::string::npos) << "one warning, not one a write";

    std::ostringstream got, none;
    // The FaultVfs has gone out of scope, so this command reads the file through the ordinary file
    // layer.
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
    std::ofstream(dir / "menu.scn")
        << "offline\nuntil scene \"MainMenu\" within 10s\nwait 1s\nscreenshot \"menu.png\"\n";
    // The ad fills at once and stays for 30 s, so a picture taken after 2 s falls while it covers
    // the menu.
    std::ofstream(dir / "ad.scn") << "ads appopen fill after 0s close after 30s\nwait 2s\nscreenshot \"ad.png\"\n";
    // The folder named here is not created, so the write itself fails and the run has to report
    // it.
    std::ofstream(dir / "bad.scn") << "screenshot \"no/such/x.png\"\n";
    auto run = [&](const std::string& scn, std::string& err_text) {
        std::ostringstream out, err;
        int rc = run_cli({"run", "--content", kRoot + "/content", "--scenario", (dir / scn).string(), "--prefs",
                          ":memory:", "--out", dir.string()},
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
    // A fraction of 0.002 allows 2 pixels in 1000 to differ, room for small drawing differences
    // but not for a missing part of the menu.
    EXPECT_LE(d.fraction, 0.002) << d.differing_pixels << " pixels differ from the window's menu";

    ASSERT_EQ(run("ad.scn", err), 0) << err;
    auto ad = morsel::render::read_png(dir / "ad.png", &why);
    ASSERT_TRUE(ad) << why;
    // Compared with the plain menu, more than half the pixels must change, so an ad drawn off the
    // screen or not at all is noticed.
    EXPECT_GT(morsel::render::compare(*ad, *ref, 2).fraction, 0.5) << "the app-open ad is missing from the frame";

    EXPECT_EQ(run("bad.scn", err), 1);
    EXPECT_NE(err.find("bad.scn:1: screenshot"), std::string::npos) << err;
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    // The first newline must also be the last character, which proves that the error is exactly
    // one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    fs::remove_all(dir);
}

// While the store refuses writes the window shows a notice along the top; the headless screenshot
// is the same frame, so it shows it too, and nothing else changes.
TEST(Screenshot, AHeadlessScreenshotShowsTheUnsavedProgressNoticeWhileTheStoreRefusesWrites) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("morsel_unsaved_shot_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.sqlite", shot = dir / "menu.png";
    std::ofstream(dir / "menu.scn")
        << "offline\nuntil scene \"MainMenu\" within 10s\nwait 1s\nscreenshot \"menu.png\"\n";
    std::ostringstream out, err;
    // The store is created while writes still work, so the run below has a file to open and only
    // its later writes are refused.
    ASSERT_EQ(run_cli({"prefs", "set", "days", "0", "--prefs", file.string()}, default_hooks(), out, err), 0);
    {
        morsel::test::FaultPlan plan{.fail_at = 1, .persistent = true, .kind = morsel::test::Fault::disk_full};
        morsel::test::FaultVfs vfs(plan);
        AppHooks hooks = default_hooks();
        hooks.make_host = [](HostOptions o, std::string& error) {
            o.exit_save_pause = [] {};  // the retries at exit, without waiting for a disk that stays full
            return default_hooks().make_host(o, error);
        };
        // The boot writes to the store (the banner setting) and is refused; at exit the values
        // are still unsaved, so the run says so and fails, after the screenshot was written.
        EXPECT_EQ(run_cli({"run", "--content", kRoot + "/content", "--scenario", (dir / "menu.scn").string(), "--prefs",
                           file.string(), "--trace", "-", "--out", dir.string()},
                          hooks, out, err),
                  1)
            << err.str();
        EXPECT_NE(err.str().find("progress lost"), std::string::npos) << err.str();
        // Stops here if no write was tried, because the picture would then have no reason to show
        // the notice.
        ASSERT_GT(plan.injected, 0) << "nothing was written, so nothing went unsaved";
    }
    std::string why;
    auto menu = morsel::render::read_png(shot, &why);
    ASSERT_TRUE(menu) << why;
    auto ref = morsel::render::read_png(kRoot + "/tests/app/data/play_main_menu.png", &why);
    ASSERT_TRUE(ref) << why;
    ASSERT_EQ(menu->width, ref->width);
    // Tests one pixel for strong red with little green and blue. Pixels are four bytes each, row
    // by row: point (2, 2) in a picture 1080 wide starts at byte (2 * 1080 + 2) * 4 = 8648. The
    // sizes are widened before multiplying, and the point must lie inside the picture, as nothing
    // checks it here.
    auto red_at = [](const morsel::Texture& t, int x, int y) {
        const uint8_t* p =
            &t.rgba[(static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4];
        return p[0] > 120 && p[1] < 60 && p[2] < 60;
    };
    EXPECT_TRUE(red_at(*menu, 2, 2)) << "no notice at the top";
    // The reference is not red at the same point, so the red found above comes from the notice and
    // not from the menu's own art.
    EXPECT_FALSE(red_at(*ref, 2, 2));
    morsel::render::ImageDiff d = morsel::render::compare(*menu, *ref, 2);
    // The limit is 5 % instead of the 0.2 % used for an unchanged menu, which leaves room for the
    // strip and little else.
    EXPECT_LE(d.fraction, 0.05) << "more than the strip changed";
    fs::remove_all(dir);
}

TEST(Errors, ABrokenSceneSaysWhatIsWrongAndATraceThatCannotBeWrittenFailsTheRun) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("morsel_errors_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would mix its scenes into this content,
    // so it is cleared first.
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "project.json")
        << R"({"build_list": ["Ok", "Broken"], "frame_rate": 60, "screen": [100, 100]})";
    std::ofstream(dir / "scenes" / "Ok.json") << R"({"objects": [{"name": "a"}]})";
    // The text is well-formed JSON, but 1e400 exceeds the largest double, about 1.8e308. The
    // number starts at column 41, counting from 1, which is the place the message must name.
    std::ofstream(dir / "scenes" / "Broken.json") << R"({"objects": [{"name": "a", "position": [1e400, 0, 0]}]})";
    const std::string content = dir.string();
    const std::string cause =
        "scenes/Broken.json: objects[0].position[0]: the number 1e400 at line 1, column 41 is out of range";

    std::ostringstream out, err;
    // Both commands must report the same cause after their own prefix, but inspect ends with 2 and
    // run with 1.
    EXPECT_EQ(run_cli({"inspect", "Broken", "--content", content}, default_hooks(), out, err), 2);
    EXPECT_EQ(err.str(), "morsel inspect: " + cause + "\n");
    // The stream keeps what earlier commands wrote, so it is emptied before each exact comparison.
    err.str("");
    EXPECT_EQ(
        run_cli({"run", "--scene", "Broken", "--content", content, "--prefs", ":memory:"}, default_hooks(), out, err),
        1);
    EXPECT_EQ(err.str(), "morsel run: " + cause + "\n");
    err.str("");
    EXPECT_EQ(run_cli({"inspect", "Gone", "--content", content}, default_hooks(), out, err), 2);
    EXPECT_EQ(err.str(), "morsel inspect: scenes/Gone.json: no scene \"Gone\": the file does not exist\n");

    err.str("");
    // On Linux /dev/full opens normally and refuses each write as if the disk were full. The run
    // itself goes well, so the failure shows only if writing the trace is checked.
    EXPECT_EQ(run_cli({"run", "--scene", "Ok", "--seconds", "0.5", "--content", content, "--prefs",
                       ":memory:", "--trace", "/dev/full"},
                      default_hooks(), out, err),
              1);
    EXPECT_EQ(err.str(), "morsel run: cannot write the trace file /dev/full (No space left on device)\n");
    fs::remove_all(dir);
}

TEST(Errors, AStoreThatCannotBeWrittenIsRefusedAndLeavesNoJournalFilesBehind) {
    namespace fs = std::filesystem;
    auto file = fs::temp_directory_path() / ("morsel_ro_" + std::to_string(::getpid()) + ".sqlite");
    // Journal files left from before would spoil the checks at the end, so all three names are
    // cleared.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    std::ostringstream out, err;
    ASSERT_EQ(run_cli({"prefs", "set", "days", "3", "--prefs", file.string()}, default_hooks(), out, err), 0);
    // SQLite removes its log when the last connection closes cleanly. With none here, a log found
    // later could only come from the refused command.
    ASSERT_FALSE(fs::exists(file.string() + "-wal"));
    {
        // Opened read-only, as a file without write permission is for anyone but root.
        morsel::test::FaultPlan plan{.read_only = true};
        morsel::test::FaultVfs vfs(plan);
        // Even list, which changes no value, fails with 1 on a store that cannot be written.
        EXPECT_EQ(run_cli({"prefs", "list", "--prefs", file.string()}, default_hooks(), out, err), 1);
    }
    EXPECT_EQ(err.str(), "morsel prefs: " + file.string() + ": cannot be written: it is read-only\n");
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    EXPECT_FALSE(fs::exists(file.string() + "-shm"));
    fs::remove(file);
}

TEST(Validate, ALinkAddressTheClickWouldRefuseIsAContentProblemNamingFileObjectAndField) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("morsel_links_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "project.json") << R"({"build_list": ["Menu"], "frame_rate": 60, "screen": [100, 100]})";
    // Rewrites the only scene with the given address and validates the whole folder. The JSON
    // library's dump adds the quotes and escapes the text, so an address holding a newline still
    // gives a readable file and the complaint concerns the address itself.
    auto with_link = [&](const std::string& url) {
        std::ofstream(dir / "scenes" / "Menu.json")
            << R"({"objects": [{"name": "Privacy", "components": [{"type": "privacy", "fields": {"privacyUrl": )"
            << nlohmann::json(url).dump() << "}}]}]}";
        std::ostringstream out, err;
        int rc = run_cli({"validate", dir.string()}, default_hooks(), out, err);
        return std::pair{rc, err.str()};
    };
    EXPECT_EQ(with_link("https://morsel.example/privacy?from=menu").first, 0);
    // The cases cover schemes other than https, an address with no host, a space in the host, an
    // empty text and a trailing newline.
    for (const char* bad :
         {"javascript:alert(1)", "file:///etc/passwd", "https://", "https://a b.example", "", "https://x.example/\n"}) {
        auto [rc, said] = with_link(bad);
        EXPECT_EQ(rc, 2) << bad;
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with file, object, component and field.
        EXPECT_EQ(said.rfind("scenes/Menu.json: Privacy: privacy: privacyUrl: ", 0), 0u) << said;
        EXPECT_NE(said.find("refused when clicked"), std::string::npos) << said;
    }
    fs::remove_all(dir);
}

// The meal happens in the room the player dressed a minute earlier: a white table, a mint wall, a
// mug and a candle chosen in the room view are what the eat view shows, and nothing of the room
// view's own furniture pokes into it. Set MORSEL_UPDATE_REFERENCES=1 to rewrite the reference.
TEST(Screenshot, TheEatViewShowsTheRoomAsItWasDressed) {
    namespace fs = std::filesystem;
    auto dir = fs::temp_directory_path() / ("morsel_dressed_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path shot = dir / "eat.png";
    // The script names the picture by its bare file name, because run places screenshots under the
    // folder given with --out, here the parent of that same path. The waits are in game time, so
    // the frame photographed is the same on a slow machine.
    std::ofstream(dir / "dressed.scn")
        << "offline\n"
           "pref \"levelcounter\" 0\n"
           "wait 1 frames\n"
           "click op \"selectGlassPanel\"\nclick \"glassitem2\"\n"
           "click op \"selectTablePanel\"\nclick \"tableitem1\"\n"
           "click op \"selectWallPanel\"\nclick \"wallitem1\"\n"
           "click op \"selectDecorationPanel\"\nclick \"decorationitem1\"\n"
           "click op \"selectPlatePanel\"\nclick op \"plateSelection\" 0\n"
           "click \"StartPlateDecoButton\"\n"
           "until active \"outerfoodpanel\" within 2.5s\n"
           "click op \"selectOuterFood\" 0\nclick \"finishplatefoodbtn\"\n"
           "wait 1.1s\n"
           "drag \"cookie1\" to \"cookie3\" over 0.5s\ntap \"watermelon\"\ntap \"donut\"\n"
           "until active \"eatview\" within 3s\n"
           "wait 0.5s\n"
           "screenshot \""
        << shot.filename().string() << "\"\n";
    std::ostringstream out, err;
    ASSERT_EQ(run_cli({"run", "--content", kRoot + "/content", "--scenario", (dir / "dressed.scn").string(), "--scene",
                       "decorationscene", "--prefs", ":memory:", "--out", shot.parent_path().string()},
                      default_hooks(), out, err),
              0)
        << err.str();
    std::string why;
    auto got = morsel::render::read_png(shot, &why);
    ASSERT_TRUE(got) << why;
    const std::string ref_path = kRoot + "/tests/app/data/eat_view_dressed.png";
    // The variable may be unset, which gives null, so that is tested before its first character; a
    // value of 0 leaves the reference alone. After a rewrite the file is read back and compared
    // with the same picture, so an updating run checks only that writing and reading work.
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        ASSERT_TRUE(morsel::render::write_png(ref_path, *got, &why)) << why;
    }
    auto ref = morsel::render::read_png(ref_path, &why);
    ASSERT_TRUE(ref) << why << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    morsel::render::ImageDiff d = morsel::render::compare(*got, *ref, 2);
    EXPECT_TRUE(d.same_size);
    // Uses the same limit as the menu: at most 2 pixels in 1000 may differ.
    EXPECT_LE(d.fraction, 0.002) << d.differing_pixels << " pixels differ from the dressed room's reference";
    fs::remove_all(dir);
}
