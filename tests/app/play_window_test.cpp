// `morsel play` as a player meets it: the real executable in a window under Xvfb reaching the main
// menu and matching a reference screenshot, a clear refusal where there is no display, help that
// lists exactly the flags the parser takes, and the window's overlays (ads, consent form, banner,
// haptic cue) driven by the real stand-in services.
// Set MORSEL_UPDATE_REFERENCES=1 to rewrite the reference screenshot after a deliberate change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "app/cli.hpp"
#include "app/sdl/play.hpp"
#include "app/sdl/window.hpp"
#include "app/sdl/window_audio.hpp"
#include "app/window_overlays.hpp"
#include "engine/render/render.hpp"
#include "engine/world.hpp"

extern char** environ;

using namespace morsel;
using namespace morsel::app;
namespace fs = std::filesystem;

namespace {

// With PATH unset or empty the loop finds no entry and the result is an empty path, which the
// caller takes as not installed. Empty entries between colons are skipped.
fs::path find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((fs::path(dir) / name).c_str(), X_OK) == 0) return fs::path(dir) / name;
    return {};
}

// The morsel executable sits beside the test executables in the build tree.
fs::path morsel_binary() { return fs::read_symlink("/proc/self/exe").parent_path() / "morsel"; }

// The path holds the process id and the running test's name, so parallel processes and different
// tests keep apart. Removing it first clears what an earlier process with the same id may have
// left.
fs::path fresh_dir() {
    fs::path dir = fs::temp_directory_path() / ("morsel-play-" + std::to_string(getpid())) /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so an expectation on its text fails
// instead of throwing.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The environment without any display or sound settings, plus `extra` (which replaces what it names).
std::vector<std::string> environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    // environ ends with a null pointer, not a count.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // The first two prefixes include the "=", so they match those exact names, while "SDL_"
        // drops the whole family. A driver chosen in the developer's shell thus cannot change how
        // the child opens its window or sound.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 || v.rfind("SDL_", 0) == 0) continue;
        // The name keeps its "=", so "HOME=" is not taken for the start of an extra such as
        // "HOMEPAGE=x".
        std::string name = v.substr(0, v.find('=') + 1);
        if (std::any_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            continue;
        env.push_back(v);
    }
    // The inherited entries that extra names are already gone, so no name it sets turns up twice
    // with two values.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Under AddressSanitizer the windowed game still checks every access, but not leaks at exit: the
// display's own libraries (D-Bus, reached through SDL) keep a few allocations for the process.
std::string no_leak_check() {
    // Inherited options are kept and the leak switch goes last, because a later setting overrides
    // an earlier one: "a=1" becomes "ASAN_OPTIONS=a=1:detect_leaks=0". Passed as an extra, it
    // replaces the inherited entry in environment().
    const char* asan = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
}

// A pid of -1 means that no process was started. Check for a pid above 0 before signalling or
// waiting, since kill() and waitpid() give -1 a meaning of its own.
struct Child {
    pid_t pid = -1;
};

// Starts `argv` with `env`, standard output and error to the given files (empty: /dev/null).
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& out,
            const fs::path& err) {
    // These opens are carried out in the child before the program starts, so the test's own input
    // and output stay as they are.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.empty() ? "/dev/null" : out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.empty() ? "/dev/null" : err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The arrays hold pointers into the strings of argv and env, which outlive the call. The
    // const_cast is there because posix_spawn takes char* const[]; it does not write to the text.
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    // Both arrays must end in a null pointer, as posix_spawn gets no lengths.
    a.push_back(nullptr);
    e.push_back(nullptr);
    Child c;
    // posix_spawn returns an error number, not -1, and may leave the pid unspecified on failure,
    // hence the reset. It does not search PATH, so argv[0] has to be a path to the program.
    if (posix_spawn(&c.pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) c.pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return c;
}

// Waits for the child to end by itself; kills it past the deadline. The exit status, or -1.
int wait_for(Child& c, std::chrono::seconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the loop can look at the
    // deadline every 20 milliseconds instead of blocking.
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(c.pid, SIGKILL);
            // The killed child is still waited for, or it would remain as a zombie until the tests
            // end.
            waitpid(c.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal, as in a crash, has no exit status and gives -1, the same as one
    // that overran its deadline.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An X server of our own on a display number it picks itself (-displayfd), torn down at the end.
class Xvfb {
public:
    // Starts the server and blocks until it reports its display number, it gives up, or 20 seconds
    // pass. The write end of the pipe is inherited by the child and named to it by number: if
    // fds[1] is 7, the arguments hold "-displayfd 7". On any failure display() stays empty, which
    // is what the caller checks.
    explicit Xvfb(const fs::path& binary) {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {
            binary.string(), "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        child_ = spawn(argv, environment({}), {}, {});
        // The parent must drop its copy of the write end: while it is open, a server that dies
        // would not bring end of file on the read end, and the loop would run to its deadline.
        close(fds[1]);
        // Xvfb writes the display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (child_.pid > 0 && std::chrono::steady_clock::now() < until) {
            // Waiting in slices of 200 milliseconds lets the loop check the deadline. A slice with
            // no data, or an interrupted one, just goes round again.
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[16];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<size_t>(n));
            // The number may arrive in pieces; the newline tells that it is complete.
            if (number.find('\n') != std::string::npos) break;
        }
        close(fds[0]);
        while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
        // With the line end stripped, "99" becomes ":99", the form the DISPLAY variable takes.
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() {
        // Without this guard a failed start would pass -1 to kill(), which signals every process
        // the user is allowed to reach.
        if (child_.pid <= 0) return;
        // SIGTERM rather than SIGKILL lets the server remove its lock file and socket; the wait
        // then reaps it.
        kill(child_.pid, SIGTERM);
        int status;
        waitpid(child_.pid, &status, 0);
    }
    const std::string& display() const { return display_; }

private:
    Child child_;
    std::string display_;
};

}  // namespace

TEST(PlayWindow, UnderXvfbThePlayerReachesTheMainMenuAndItLooksAsTheReference) {
#ifndef MORSEL_HAVE_SDL2
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "this build has no window (SDL2 was not found); the test below checks that play says so";
#endif
    fs::path xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    ASSERT_TRUE(fs::exists(morsel_binary())) << morsel_binary();
    Xvfb server(xvfb);
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    fs::path dir = fresh_dir();
    fs::path shot = dir / "menu.png", out = dir / "out.txt", err = dir / "err.txt";
    // The game has to end by itself for wait_for to give 0: --seconds bounds the run at 4, and the
    // 120 seconds allowed below leave room for slow machines and sanitizer builds. Sound goes to
    // SDL's dummy driver, so no audio device is needed.
    Child game =
        spawn({morsel_binary().string(), "play", "--offline", "--seconds", "4", "--screenshot", shot.string(),
               "--prefs", ":memory:", "--seed", "1", "--mute", "--content", MORSEL_SOURCE_CONTENT},
              environment({"DISPLAY=" + server.display(), "SDL_AUDIODRIVER=dummy", no_leak_check()}), out, err);
    ASSERT_GT(game.pid, 0);
    int status = wait_for(game, std::chrono::seconds(120));
    ASSERT_EQ(status, 0) << read_file(err);
    EXPECT_NE(read_file(out).find(R"(scene "MainMenu" (index 1))"), std::string::npos) << read_file(out);

    std::string why;
    auto got = render::read_png(shot, &why);
    ASSERT_TRUE(got) << why;
    // Half of 1080 x 1920 each way. Checked on its own, so a wrong size shows up as such and not
    // just as a picture that differs.
    EXPECT_EQ(got->width, 540);
    EXPECT_EQ(got->height, 960);
    const fs::path ref_path = fs::path(MORSEL_TEST_DATA) / "app/data/play_main_menu.png";
    // The reference is rewritten before it is read back, so a run in this mode compares the new
    // capture with itself.
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        ASSERT_TRUE(render::write_png(ref_path, *got, &why)) << why;
    }
    auto ref = render::read_png(ref_path, &why);
    ASSERT_TRUE(ref) << why << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    // Looser than the look book's exact match: the capture has 540 x 960 = 518,400 pixels, of
    // which 0.002 is 1036.8, so up to 1036 may differ.
    render::ImageDiff d = render::compare(*got, *ref, 2);
    EXPECT_LE(d.fraction, 0.002) << "the menu differs from " << ref_path << " in " << d.differing_pixels
                                 << " pixels (max difference " << d.max_difference << "); this one is at " << shot;
}

TEST(PlayWindow, WithoutADisplayPlaySaysSoAndFails) {
    fs::path dir = fresh_dir();
    // environment({}) takes the display variables away even when the tests run on a desktop, where
    // a window would otherwise open. SDL settings go too, as a dummy video driver would do without
    // a display.
    Child game = spawn({morsel_binary().string(), "play", "--prefs", ":memory:", "--mute", "--seconds", "1"},
                       environment({}), dir / "out.txt", dir / "err.txt");
    ASSERT_GT(game.pid, 0);
    EXPECT_EQ(wait_for(game, std::chrono::seconds(60)), 1);
    std::string err = read_file(dir / "err.txt");
#ifdef MORSEL_HAVE_SDL2
    EXPECT_NE(err.find("morsel play: no display to open a window on"), std::string::npos) << err;
#else
    EXPECT_NE(err.find("this build has no window"), std::string::npos) << err;
#endif
}

TEST(PlayWindow, HelpListsExactlyTheFlagsPlayAccepts) {
    AppHooks hooks;
    int played = 0;
    // The comma expression counts the call and returns 0 as the game's status, so the parser is
    // tested without opening a window.
    hooks.play = [&](const PlayOptions&) { return ++played, 0; };
    std::ostringstream out, err;
    ASSERT_EQ(run_cli({"play", "--help"}, hooks, out, err), 0);
    std::string help = out.str();
    std::set<std::string> documented;
    // Collects each long flag wherever the help text mentions it; the set folds repeats into one.
    // --help matches as well and is taken out below, because it prints text and does not start the
    // game.
    std::regex flag(R"(--[a-z][a-z-]*)");
    for (auto it = std::sregex_iterator(help.begin(), help.end(), flag); it != std::sregex_iterator(); ++it)
        documented.insert(it->str());
    documented.erase("--help");
    EXPECT_EQ(documented, (std::set<std::string>{"--prefs", "--seed", "--offline", "--mute", "--content", "--seconds",
                                                 "--screenshot", "--services", "--scene", "--draw-size"}));
    // Flags that need a value. Those not listed, --offline and --mute, are passed bare.
    const std::map<std::string, std::string> value = {
        {"--prefs", ":memory:"},   {"--seed", "3"},          {"--content", "c"},      {"--seconds", "2"},
        {"--screenshot", "s.png"}, {"--services", "s.json"}, {"--scene", "nailRoom"}, {"--draw-size", "810x1440"}};
    for (const std::string& f : documented) {
        std::vector<std::string> args = {"play", f};
        if (auto v = value.find(f); v != value.end()) args.push_back(v->second);
        // Cleared so that a failure message shows the text for this flag alone.
        err.str("");
        EXPECT_EQ(run_cli(args, hooks, out, err), 0) << f << ": " << err.str();
    }
    // One start per flag, ten in all, which also shows that the --help call above did not start
    // the game.
    EXPECT_EQ(played, static_cast<int>(documented.size()));
    // An unknown flag gives 2, apart from the 1 that play returns when it has no display.
    EXPECT_EQ(run_cli({"play", "--fullscreen"}, hooks, out, err), 2);
}

// ---- overlays over the real stand-ins ----

namespace {

class OverlayTest : public ::testing::Test {
protected:
    OverlayTest() {
        services.set_hooks({.overlay_shown = [this](OverlayKind k, double s) { overlays.shown(k, s, now()); },
                            .haptic = [this](std::string_view) { overlays.haptic(now()); }});
        // The overlays do not end an ad themselves; they pass the request on, so the game's
        // callback and the overlay's removal both follow from the services.
        overlays.set_closer([this](OverlayKind k) { return services.close_overlay(k); });
    }
    double now() const { return world.time().clock; }
    // Frames as the window runs them: services, overlays, then the world.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The order matters: an ad that closes in this update is gone from the overlays later
            // in the same frame. The tests check for exactly that, with no frame where one has
            // left and the other has not.
            services.update();
            overlays.update(now(), services.mobile_ads().app_open_showing());
            world.step(1.f / 60);
        }
    }
    // Press and release go out with no frame between them. When taken is given it gains two
    // entries, one per event, each telling whether the overlay kept it from the game.
    void tap(float x, float y, std::vector<bool>* taken = nullptr) {
        for (auto kind : {PointerEvent::Press, PointerEvent::Release}) {
            bool t = overlays.pointer({kind, x, y});
            if (taken) taken->push_back(t);
        }
    }

    // The boot's consent chain: shown again after each dismissal while consent is required.
    void start_consent_chain() {
        // Kept in a member because the dismissal callback calls it again after this method has
        // returned; a local function object would be gone by then.
        load_form = [this] {
            services.mobile_ads().load_consent_form([this](std::shared_ptr<ConsentForm> f, const std::string& e) {
                // This ends the chain: once the status is no longer Required, a loaded form is not
                // shown and nothing loads another.
                if (!e.empty() || services.mobile_ads().consent_status() != ConsentStatus::Required) return;
                ++form_shows;
                f->show([this](const std::string& err) {
                    if (err.empty()) load_form();
                });
            });
        };
        services.mobile_ads().update_consent_info(false, true, [this](const std::string& e) {
            if (e.empty()) load_form();
        });
    }
    // An app-open ad loaded and asked to show; `opened` turns true when it opens.
    std::shared_ptr<AppOpenAd> show_app_open(bool& opened) {
        // The load callback writes to this local by reference, so the answer has to come within
        // the one frame run here. Callers set appopen_fill_after to 0 for that; with no ad
        // delivered the result is null.
        std::shared_ptr<AppOpenAd> ad;
        services.mobile_ads().load_app_open("unit", Orientation::Portrait,
                                            [&](std::shared_ptr<AppOpenAd> a, const std::string&) { ad = a; });
        frames(1);
        if (!ad) return nullptr;
        // Holds a reference to the caller's flag, which must live as long as the ad may still
        // open.
        ad->on_opened = [&opened] { opened = true; };
        // An empty string means the request was accepted, not that the ad is on screen: behind a
        // consent form it is held back.
        EXPECT_EQ(ad->show(), "");
        return ad;
    }

    World world;
    ServiceScript script;
    Trace trace;
    // Works from the address of script, so a test can change the script after construction, even
    // halfway through, and the services follow it.
    StandInServices services{{.script = &script, .trace = &trace, .time = &world.time()}};
    WindowOverlays overlays{1080, 1920};
    std::function<void()> load_form;
    int form_shows = 0;
};

}  // namespace

TEST_F(OverlayTest, TheAppOpenAdStaysUntilItsCloseButtonIsClickedAndTheGameThenHearsItClosed) {
    script.appopen_close_after = -1;  // only the player closes it
    std::shared_ptr<AppOpenAd> ad;
    bool closed = false;
    services.mobile_ads().load_app_open("unit", Orientation::Portrait,
                                        [&](std::shared_ptr<AppOpenAd> a, const std::string&) { ad = a; });
    frames(70);
    ASSERT_TRUE(ad);
    ad->on_closed = [&] { closed = true; };
    ad->show();
    frames(1);
    EXPECT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::AppOpen});
    // Ten seconds with no click.
    frames(600);
    EXPECT_TRUE(overlays.blocking()) << "it closed by itself";

    std::vector<bool> taken;
    tap(540, 960, &taken);  // anywhere else: swallowed, nothing closes
    EXPECT_EQ(taken, (std::vector<bool>{true, true}));
    frames(1);
    EXPECT_FALSE(closed);
    render::Rect x = overlays.close_button();
    // The click just asks for the close. on_closed runs from the services' next update, so the
    // game is not called back in the middle of handling a pointer event.
    tap(x.x + x.w / 2, x.y + x.h / 2);
    EXPECT_FALSE(closed) << "from inside the click, not at the delivery";
    frames(1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(overlays.blocking());
}

TEST_F(OverlayTest, ClickingTheCloseOrAcceptButtonClosesTheAdOrFormInTheFrameTheGameHearsItAndOnlyOnce) {
    script.consent = ConsentStatus::Required;
    script.rewarded_watched = true;  // a video closed early still forfeits its reward
    services.ads().initialize();
    services.mobile_ads().update_consent_info(false, false, nullptr);
    // The ad services and the consent status get time to arrive before the form is asked for; the
    // form then gets its own 70 frames.
    frames(70);
    std::shared_ptr<ConsentForm> form;
    services.mobile_ads().load_consent_form([&](std::shared_ptr<ConsentForm> f, const std::string&) { form = f; });
    frames(70);
    ASSERT_TRUE(services.ads().initialized());
    ASSERT_TRUE(form);

    std::vector<std::string> heard;
    struct Case {
        OverlayKind kind;
        render::Rect button;
        const char* heard;
    };
    // The button places are read here, before an overlay is up, and still serve for the taps in
    // the loop: they do not depend on what is showing.
    const Case cases[] = {
        {OverlayKind::Interstitial, overlays.close_button(), "interstitial closed"},
        {OverlayKind::Rewarded, overlays.close_button(), "not watched"},
        {OverlayKind::ConsentForm, overlays.accept_button(), "dismissed: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heard);
        // The callbacks write to this one list, so it starts empty for each kind.
        heard.clear();
        if (c.kind == OverlayKind::Interstitial)
            services.ads().show_interstitial(AdNetwork::Any, [&] { heard.push_back("interstitial closed"); });
        if (c.kind == OverlayKind::Rewarded)
            services.ads().show_rewarded(AdNetwork::Any,
                                         [&](bool w) { heard.push_back(w ? "watched" : "not watched"); });
        if (c.kind == OverlayKind::ConsentForm)
            form->show([&](const std::string& e) { heard.push_back("dismissed: " + e); });
        frames(1);
        ASSERT_EQ(overlays.showing(), std::vector<OverlayKind>{c.kind});
        float cx = c.button.x + c.button.w / 2, cy = c.button.y + c.button.h / 2;

        // Pressed on the button but released off it, as a player changing their mind: nothing.
        EXPECT_TRUE(overlays.pointer({PointerEvent::Press, cx, cy}));
        EXPECT_TRUE(overlays.pointer({PointerEvent::Release, 5, 5}));
        // A whole click beside the button must not close anything either.
        tap(5, 5);
        frames(1);
        EXPECT_TRUE(heard.empty());

        tap(cx, cy);
        tap(cx, cy);  // a double click in one frame closes it once
        EXPECT_TRUE(heard.empty()) << "the game heard it from inside the click";
        EXPECT_TRUE(overlays.blocking()) << "the overlay left before the game heard it closed";
        frames(1);
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_FALSE(overlays.blocking()) << "the overlay outlived the close";
        std::vector<bool> taken;
        tap(cx, cy, &taken);
        EXPECT_EQ(taken, (std::vector<bool>{false, false})) << "a click after the close still went to the overlay";
        frames(5 * 60);
        EXPECT_EQ(heard.size(), 1u) << "its timer closed it again";
    }
}

TEST_F(OverlayTest, TimedAdsAndTheConsentFormLeaveWhenTheStandInsCloseThem) {
    services.ads().initialize();
    frames(70);
    ASSERT_TRUE(services.ads().initialized());
    bool interstitial_done = false;
    services.ads().show_interstitial(AdNetwork::Any, [&] { interstitial_done = true; });
    // No frame has run yet: the shown hook is called from inside show_interstitial, so the overlay
    // is up at once.
    EXPECT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::Interstitial});
    // Steps one frame at a time, so the overlay is checked on every frame up to the callback and
    // again right after it. The limit of 10 on the clock keeps a lost callback from looping for
    // ever.
    while (!interstitial_done) {
        EXPECT_TRUE(overlays.blocking()) << "the overlay left before the ad closed, at " << now();
        frames(1);
        ASSERT_LT(now(), 10);
    }
    EXPECT_FALSE(overlays.blocking()) << "the overlay outlived the ad";

    script.online = false;
    services.ads().show_rewarded(AdNetwork::Any, [](bool) {});
    EXPECT_FALSE(overlays.blocking()) << "a rewarded video that cannot play showed an overlay";

    script.online = true;
    script.consent = ConsentStatus::Required;
    services.mobile_ads().update_consent_info(false, false, nullptr);
    std::shared_ptr<ConsentForm> form;
    frames(70);
    services.mobile_ads().load_consent_form([&](std::shared_ptr<ConsentForm> f, const std::string&) { form = f; });
    frames(70);
    ASSERT_TRUE(form);
    bool dismissed = false;
    form->show([&](const std::string&) { dismissed = true; });
    EXPECT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::ConsentForm});
    // The form's own time turned into frames, with two to spare for rounding and for the delivery
    // of the dismissal.
    frames(static_cast<int>(kConsentFormSeconds * 60) + 2);
    EXPECT_TRUE(dismissed);
    EXPECT_FALSE(overlays.blocking());
}

TEST_F(OverlayTest, TheConsentFormStaysOnTopAndNoAdGoesUpOverItUntilItIsAnswered) {
    script.consent = ConsentStatus::Required;
    // The ad fills at once and has no closing time, so it stays underneath while the form comes
    // and goes.
    script.appopen_fill_after = 0;
    script.appopen_close_after = -1;
    start_consent_chain();
    frames(121);  // update, then load: the form is up
    ASSERT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::ConsentForm});

    bool opened = false;
    ASSERT_TRUE(show_app_open(opened));
    // On the stand-in's timeline: the form is on top whenever it is up, and the ad opens only once
    // the form on screen has been answered (here by its timer, as the headless form is).
    using Stack = std::vector<OverlayKind>;
    // A stack is added when it differs from the last one, so the comparison below is about the
    // order of changes and not about how many frames each lasted.
    std::vector<Stack> seen{overlays.showing()};
    // -1 marks a moment not reached yet; the checks on it keep the first time and ignore later
    // ones.
    double form_gone = -1, ad_opened = -1;
    for (int i = 0; i < 4 * 60; ++i) {
        frames(1);
        Stack now_up = overlays.showing();
        if (now_up != seen.back()) seen.push_back(now_up);
        auto form = std::find(now_up.begin(), now_up.end(), OverlayKind::ConsentForm);
        // showing() lists from bottom to top, so the form is on top exactly when it is the last
        // entry.
        if (form != now_up.end()) { EXPECT_EQ(form + 1, now_up.end()) << "an overlay over the form at " << now(); }
        if (form == now_up.end() && form_gone < 0) form_gone = now();
        if (opened && ad_opened < 0) ad_opened = now();
    }
    const std::vector<Stack> expected{
        {OverlayKind::ConsentForm},
        {OverlayKind::AppOpen},                            // the first form was answered and the held ad opened
        {OverlayKind::AppOpen, OverlayKind::ConsentForm},  // the form came back, over the ad
        {OverlayKind::AppOpen},
        {OverlayKind::AppOpen, OverlayKind::ConsentForm},
    };
    // The last stack has the form up again, which the click on Accept below relies on.
    EXPECT_EQ(seen, expected);
    // Equal times are allowed, as both can be noticed after the same frame.
    EXPECT_GE(ad_opened, form_gone) << "the ad opened while the form waited for an answer";

    // Accepting answers it for good; the ad stays until its own close.
    render::Rect accept = overlays.accept_button();
    tap(accept.x + accept.w / 2, accept.y + accept.h / 2);
    // Five seconds are long enough for the chain to bring the form back, had the status stayed
    // Required.
    frames(5 * 60);
    EXPECT_EQ(overlays.showing(), Stack{OverlayKind::AppOpen});
    EXPECT_EQ(services.mobile_ads().consent_status(), ConsentStatus::Obtained);

    // The order holds whichever comes up first.
    overlays.shown(OverlayKind::ConsentForm, 1, now());
    // Told to the overlays directly, without the services. The interstitial arrives after the form
    // and is still placed beneath it, above the ad already there.
    overlays.shown(OverlayKind::Interstitial, 2, now());
    EXPECT_EQ(overlays.showing(), (Stack{OverlayKind::AppOpen, OverlayKind::Interstitial, OverlayKind::ConsentForm}));
}

// In the window the form waits for the player: no taking turns with the ad behind it, and one
// click on Accept answers it in the next frame, after which the held ad opens.
TEST_F(OverlayTest, InTheWindowTheConsentFormStaysInFrontUntilAcceptAndOneClickAnswersIt) {
    script.consent = ConsentStatus::Required;
    // No timer answers the form here, so any dismissal comes from the click.
    script.consent_form_close_after = -1;
    script.appopen_fill_after = 0;
    start_consent_chain();
    frames(121);
    bool opened = false;
    auto ad = show_app_open(opened);
    ASSERT_TRUE(ad);
    // Looks at each of 1200 frames, 20 seconds, so that even a single frame with the ad showing
    // would be caught.
    for (int i = 0; i < 20 * 60; ++i) {
        frames(1);
        ASSERT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::ConsentForm}) << "at " << now();
    }
    EXPECT_FALSE(opened) << "the ad opened behind an unanswered form";
    EXPECT_EQ(form_shows, 1);

    render::Rect accept = overlays.accept_button();
    tap(accept.x + accept.w / 2, accept.y + accept.h / 2);
    frames(1);
    EXPECT_EQ(overlays.showing(), std::vector<OverlayKind>{OverlayKind::AppOpen}) << "one click answers it at once";
    // The ad is on screen a frame earlier; its on_opened callback is given until this frame to
    // arrive.
    frames(1);
    EXPECT_TRUE(opened);
    EXPECT_EQ(services.mobile_ads().consent_status(), ConsentStatus::Obtained);
    frames(3 * 60);
    EXPECT_EQ(form_shows, 1) << "an answered form is not asked again";
}

TEST_F(OverlayTest, APressTheGameHadKeepsGoingToTheGameWhenAnOverlayComesUp) {
    // The press decides who owns the gesture. With no overlay up it goes to the game, and so do
    // the move and release that follow, even though an interstitial appears in between.
    EXPECT_FALSE(overlays.pointer({PointerEvent::Press, 100, 100}));
    overlays.shown(OverlayKind::Interstitial, 2, now());
    EXPECT_FALSE(overlays.pointer({PointerEvent::Move, 120, 100}));
    EXPECT_FALSE(overlays.pointer({PointerEvent::Release, 120, 100})) << "the game's finger would stay down";
    // A new press starts a new gesture, and this one belongs to the overlay.
    EXPECT_TRUE(overlays.pointer({PointerEvent::Press, 120, 100}));
    EXPECT_TRUE(overlays.pointer({PointerEvent::Release, 120, 100}));
}

TEST_F(OverlayTest, OverlaysBannerAndHapticCueShowWhereTheyShouldAndOnlyWhileTheyLast) {
    render::Framebuffer fb(540, 960);
    const Color game{0.2f, 0.6f, 0.9f, 1};
    // Clears to the game's colour before each draw and returns the picture by value, so earlier
    // pictures can still be examined after later draws.
    auto draw = [&](std::optional<BannerPosition> banner = std::nullopt) {
        fb.clear(game);
        overlays.draw(fb, now(), banner);
        return fb.image();
    };
    auto at = [](const Texture& t, int x, int y) {
        // Four bytes a pixel, row by row: at (270, 480) in a 540 wide picture the offset is (480 *
        // 540 + 270) * 4 = 1,037,880.
        const uint8_t* p = &t.rgba[(static_cast<size_t>(y) * t.width + x) * 4];
        return render::Rgba8{p[0], p[1], p[2], p[3]};
    };
    // Converted as the renderer's colours are, so pixels compare byte for byte.
    const render::Rgba8 untouched = render::to_rgba8(game);

    Texture plain = draw();
    EXPECT_EQ(at(plain, 270, 480), untouched);
    EXPECT_EQ(at(plain, 270, 955), untouched);

    Texture bottom = draw(BannerPosition::Bottom);
    EXPECT_NE(at(bottom, 270, 955), untouched);
    EXPECT_EQ(at(bottom, 270, 5), untouched);
    Texture top = draw(BannerPosition::Top);
    EXPECT_NE(at(top, 270, 5), untouched);
    EXPECT_EQ(at(top, 270, 955), untouched);

    services.haptics().play(HapticPreset::Soft);
    Texture cue = draw();
    EXPECT_NE(at(cue, 2, 480), untouched) << "no cue at the edge";
    EXPECT_EQ(at(cue, 270, 480), untouched) << "the cue covers the game";
    // The cue's length in frames and one more, to be past its end.
    frames(static_cast<int>(WindowOverlays::kHapticCueSeconds * 60) + 1);
    EXPECT_EQ(at(draw(), 2, 480), untouched) << "the cue did not fade";

    overlays.shown(OverlayKind::Rewarded, 3, now());
    Texture ad = draw();
    EXPECT_NE(at(ad, 270, 900), untouched) << "the ad does not cover the game";
    // The overlay was announced with 3 seconds; 181 frames take the clock just beyond them.
    frames(3 * 60 + 1);
    EXPECT_EQ(at(draw(), 270, 900), untouched);
}

TEST(WindowParts, TheDrawingSizeFollowsThePixelDensityWithinItsCaps) {
    // The project's size is multiplied by the density, then held between one and two times itself
    // and within the window's pixels. At density 2 a 1080 x 1000 window is limited by its height:
    // 1000 / 960 * 540 = 562.5, rounded to 563. A density of 0 or not a number counts as 1, and
    // the lower bound wins over a window smaller than the project's size.
    struct Case {
        float density;
        int pixels_w, pixels_h;
        int w, h;
        const char* why;
    } cases[] = {
        {1, 994, 1766, 540, 960, "density 1: the project's size"},
        {0, 994, 1766, 540, 960, "density unknown"},
        {std::nanf(""), 994, 1766, 540, 960, "density not a number"},
        {1.5f, 1491, 2650, 810, 1440, "one and a half"},
        {2, 1988, 3532, 1080, 1920, "twice"},
        {3, 2982, 5298, 1080, 1920, "at most twice each way"},
        {2, 810, 1440, 810, 1440, "no larger than the window's pixels"},
        {2, 1080, 1000, 563, 1000, "the window's shorter side counts"},
        {2, 400, 700, 540, 960, "a small window: never below the project's size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(density_draw_size(540, 960, c.density, c.pixels_w, c.pixels_h), std::pair(c.w, c.h));
    }
}

TEST(WindowParts, TheWindowFitsInsideEachDisplayWithAMarginFillsMostOfItAndNeverOutgrowsTheScreen) {
    struct Display {
        int w, h;
    } displays[] = {{1920, 1080}, {1280, 1024}, {1366, 768}, {800, 1280}, {1080, 1920}, {640, 480}};
    for (auto d : displays) {
        SCOPED_TRACE(testing::Message() << d.w << "x" << d.h);
        // On a 1920 x 1080 display the height decides: 1920 * s must stay below 0.97 * 1080 =
        // 1047.6 and above 0.85 * 1080 = 918, so s lies between about 0.478 and 0.546.
        float s = window_scale(1080, 1920, d.w, d.h);
        float w = 1080 * s, h = 1920 * s;
        EXPECT_LT(w, 0.97f * d.w) << "no room left beside the window";
        EXPECT_LT(h, 0.97f * d.h) << "no room left for the title bar and panels";
        // The larger share is the side that limits the scale; the other may be far from full, as a
        // tall window is on a wide display.
        EXPECT_GT(std::max(w / d.w, h / d.h), 0.85f) << "the window is needlessly small";
    }
    // At 2160 high there would be room for 1.125 times the screen, but the scale stops at 1 and
    // does not enlarge.
    EXPECT_EQ(window_scale(1080, 1920, 3840, 2160), 1.f) << "a display with room to spare shows the screen as it is";
    EXPECT_EQ(window_scale(1080, 1920, 8000, 8000), 1.f);
    // Zero or negative sizes give 1, so the window never gets a scale of zero or less from them.
    for (auto bad : {Display{0, 0}, Display{-5, 900}, Display{1920, 0}})
        EXPECT_EQ(window_scale(1080, 1920, bad.w, bad.h), 1.f) << "a display that reports no size";
    EXPECT_EQ(window_scale(0, 1920, 1920, 1080), 1.f) << "a screen with no size";
}
