// The headless runner over a World built in code (FakeHost): timing on the exact clock, polling
// bounds, pointer events reaching the input queue on the right frames, targets, `maybe`,
// expectations and their trace events, and byte-identical replays.
#include <gtest/gtest.h>

#include <sstream>

#include "app/runner.hpp"
#include "fake_host.hpp"

using namespace morsel;
using namespace morsel::app;
using namespace morsel::app::test;

namespace {

// Plays scenario text through a Runner over a FakeHost whose scenes are lambdas, and checks
// status, message, frame count and trace. Pointer probes in the scenes append to one shared sample
// list, and the random logger writes through one shared host pointer; the fixture resets both
// before each test. Its run helper makes a new Runner, starts it, which loads the first scene, and
// only then plays the text, so changes to the scenes must be made before it is called. Most
// expected numbers are game time turned into frames, 60 to the second unless a case sets another
// rate.
std::vector<PointerSample> g_samples;
// Points at a host it does not own and is null outside a test. A second FakeHost made in a fixture
// test does not change it, so that host's logger still writes to the fixture's log.
FakeHost* g_host = nullptr;

// Writes a random draw to the log every ten frames, so a replay shows whether the seed held.
struct TestRandomLogger : Behaviour {
    int seen = 0;
    void on_frame_tick() override {
        // The count goes up first, so the draws fall on ticks 10, 20, 30 and so on. The pointer is
        // tested before drawing, so without a host the generator is left untouched.
        if (++seen % 10 == 0 && g_host) g_host->log("draw " + std::to_string(world().random().range(0, 1000000)));
    }
};

// Boot: a probe, a button bound to the counter, a label, an inactive "finish", objects to point
// at, and a changer that loads MainMenu after 30 frames. MainMenu and Room are nearly empty.
void add_scenes(FakeHost& h, bool with_changer = true) {
    registry().add<TestRandomLogger>("TestRandomLogger");
    // The lambda runs when the scene loads, after add_scenes has returned, so the flag is captured
    // by value; a reference would dangle.
    h.scenes["Boot"] = [with_changer](World& w) {
        Object* probe = make(w, "probe");
        probe->add_component<TestPointerProbe>()->out = &g_samples;
        Object* counter = make(w, "counter", {40, 50, 0});
        counter->add_component<TestCounter>();
        // A binding names the target object, its behaviour type, the operation and the argument.
        // Plus adds 2 and minus takes 1 away, so a wrong choice between them shows in the count.
        make_button(w, "plus", {counter->id(), "TestCounter", "add", Value(2)}, {10, 20, 0});
        make_button(w, "minus", {counter->id(), "TestCounter", "add", Value(-1)});
        make_button(w, "zero", {counter->id(), "TestCounter", "reset", Value()});
        make(w, "total")->add_component<TestLabel>()->text = "4";
        make(w, "button", {100, 200, 0});
        make(w, "a", {0, 0, 0});
        make(w, "b", {90, 30, 0});
        // With z at -1 it has no point on the screen, which gives the pointer statements a target
        // they must refuse although it is active.
        make(w, "behind", {5, 5, -1});
        make(w, "finish")->set_active(false);
        Object* hidden_parent = make(w, "hiddenparent");
        // Switching the parent off makes "next" inactive too, although its own switch stays on,
        // until the activator turns the parent on.
        hidden_parent->set_active(false);
        make(w, "next", {}, hidden_parent);
        make(w, "activator")->add_component<TestActivator>()->name = "hiddenparent";
        // Tag targets: the first two lack a switched-on volume and must be passed over.
        make(w, "plain", {1, 1, 0})->set_tag("eatable");
        Object* off = make(w, "off", {2, 2, 0});
        off->set_tag("eatable");
        off->add_component<TestVolume>()->set_enabled(false);
        Object* food = make(w, "food", {5, 6, 0});
        food->set_tag("eatable");
        food->add_component<TestVolume>();
        make(w, "dice")->add_component<TestRandomLogger>();
        // Left out where a test needs Boot to stay loaded or needs no object to hold a
        // TestSceneChanger.
        if (with_changer) make(w, "changer")->add_component<TestSceneChanger>();
    };
    h.scenes["MainMenu"] = [](World& w) { make(w, "menu"); };
    h.scenes["Room"] = [](World& w) { make(w, "room"); };
}

// The frame count is copied because the Runner that kept it is destroyed when the run helper
// returns.
struct Outcome {
    RunResult result;
    uint64_t frames = 0;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_samples.clear();
        g_host = &host;
        add_scenes(host);
    }
    // The host is a member and dies with the fixture, so the shared pointer is cleared first.
    void TearDown() override { g_host = nullptr; }

    // Makes a new Runner over the same host, so frames count from 0 on each call and the first
    // scene is loaded again. A failed start is returned as the outcome and the text is not played.
    // Start is not given the scenario, so leading set-up statements are carried out by run like
    // the rest. Samples are not cleared between calls, so a test reads its activity before it runs
    // more pointer statements.
    Outcome run(const std::string& text, RunOptions o = {}) {
        Runner r(host, o, diag);
        Outcome out;
        out.result = r.start();
        if (out.result.status == 0) out.result = r.run(parse_scenario(text, "t.scn"));
        out.frames = r.frames();
        return out;
    }
    // Pointer samples that show something happening: a press, a release, or a held pointer.
    std::vector<PointerSample> activity() const {
        std::vector<PointerSample> out;
        for (auto& s : g_samples)
            if (s.pressed || s.released || s.held) out.push_back(s);
        return out;
    }

    FakeHost host;
    std::ostringstream diag;
};

}  // namespace

TEST(RunnerTiming, WaitAdvancesExactlyTheFramesOfItsDurationOnTheProjectsFrameRate) {
    struct Case {
        float rate;
        const char* statement;
        uint64_t frames;
    };
    // Duration times rate gives the frames: 2.5 s at 60 is 150. At 60, 0.01 s is 0.6 of a frame
    // and still takes a whole one, while 0 s takes none. The 0.1 has no exact binary form, yet at
    // 50 it must give 5 frames and not 6.
    const Case cases[] = {
        {60, "wait 2.5s", 150}, {60, "wait 12 frames", 12}, {30, "wait 1s", 30},
        {50, "wait 0.1s", 5},   {60, "wait 0.01s", 1},      {60, "wait 0s", 0},
    };
    for (auto& c : cases) {
        ProjectSettings s = FakeHost::default_settings();
        s.frame_rate = c.rate;
        // The rate belongs to the host's settings, so each case needs its own host, whose clock
        // and update count also begin at 0.
        FakeHost h(s);
        h.scenes["Boot"] = [](World&) {};
        std::ostringstream diag;
        Runner r(h, {}, diag);
        ASSERT_EQ(r.start().status, 0);
        ASSERT_EQ(r.run(parse_scenario(c.statement, "t.scn")).status, 0) << c.statement;
        EXPECT_EQ(r.frames(), c.frames) << c.statement;
        EXPECT_EQ(h.world().time().frame, c.frames) << c.statement;
        EXPECT_EQ(h.updates, static_cast<int>(c.frames)) << "services must update once per frame: " << c.statement;
        EXPECT_NEAR(h.world().time().clock, static_cast<double>(c.frames) / c.rate, 1e-5) << c.statement;
        // The delta is that of the last frame run, so it is still 0 when the wait took no frame.
        EXPECT_FLOAT_EQ(h.world().time().unscaled_delta, c.frames ? 1.f / c.rate : 0.f) << c.statement;
    }
}

TEST_F(RunnerTest, UntilSceneStopsOnTheFrameTheSceneLoadsAndFailsExactlyAtItsBound) {
    // A bound of 0 s passes when the scene is already there, because the condition is looked at
    // before a frame is run.
    Outcome r =
        run("until scene \"MainMenu\" within 1s\nuntil scene 1 within 0s\nuntil scene \"Room\" within 0.5s\nwait 1s");
    EXPECT_EQ(r.result.status, 1);
    EXPECT_EQ(r.result.message,
              "t.scn:3: until scene \"Room\" within 0.5s: found scene \"MainMenu\" (index 1) after 0.50 s");
    // 30 frames until the load, none for the scene already there, 30 for the failed bound, none after.
    EXPECT_EQ(r.frames, 60u);
}

TEST_F(RunnerTest, UntilActiveWaitsForActivationAndReportsWhatItFoundAtTheBound) {
    // With maybe, a missing object is skipped at once; waiting out its 5 s would add 300 frames to
    // the count below.
    Outcome ok = run("until active \"next\" within 1s\nmaybe until active \"ghost\" within 5s");
    EXPECT_EQ(ok.result.status, 0) << ok.result.message;
    EXPECT_EQ(ok.frames, 10u);  // the activator switches the parent on in its tenth frame tick

    struct Case {
        const char* scenario;
        const char* message;
        uint64_t frames;
    };
    // The bounds of 0.1 s and 0.05 s are 6 and 3 frames. The messages must tell an object that
    // does not exist from one that exists but is switched off.
    const Case cases[] = {
        {"until active \"ghost\" within 0.1s",
         "t.scn:1: until active \"ghost\" within 0.1s: found no object named \"ghost\" after 0.10 s", 6},
        {"until active \"finish\" within 0.05s",
         "t.scn:1: until active \"finish\" within 0.05s: found it inactive after 0.05 s", 3},
    };
    for (auto& c : cases) {
        FakeHost h;
        add_scenes(h);
        Runner runner(h, {}, diag);
        ASSERT_EQ(runner.start().status, 0);
        RunResult res = runner.run(parse_scenario(c.scenario, "t.scn"));
        EXPECT_EQ(res.status, 1);
        EXPECT_EQ(res.message, c.message);
        EXPECT_EQ(runner.frames(), c.frames) << c.scenario;
    }
}

TEST_F(RunnerTest, TapPressesInOneFrameAndReleasesInTheNextAtTheTargetsScreenPoint) {
    Outcome r = run("wait 3 frames\ntap \"button\"\ntap at 540 960");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    // Three frames are waited and each tap takes two, one to press and one to release: 3 + 2 + 2 =
    // 7.
    EXPECT_EQ(r.frames, 7u);
    auto a = activity();
    // The waiting frames show no press, hold or release and are filtered out, which leaves two
    // samples for each tap.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].frame, 4u);
    EXPECT_TRUE(a[0].pressed && a[0].held && !a[0].released);
    EXPECT_EQ(a[0].x, 100);
    EXPECT_EQ(a[0].y, 200);
    EXPECT_EQ(a[1].frame, 5u);
    // In the release frame the pointer no longer counts as held, so a press and its release are
    // seen in two different frames.
    EXPECT_TRUE(a[1].released && !a[1].pressed && !a[1].held);
    EXPECT_EQ(a[2].frame, 6u);
    EXPECT_TRUE(a[2].pressed);
    EXPECT_EQ(a[2].x, 540);
    EXPECT_EQ(a[2].y, 960);
    EXPECT_EQ(a[3].frame, 7u);
    EXPECT_TRUE(a[3].released);
}

TEST_F(RunnerTest, DragMovesLinearlyOneStepPerFrameThenReleasesOnTheDestination) {
    Outcome r = run("drag \"a\" to \"b\" over 0.05s");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    auto a = activity();
    // At 60 frames a second 0.05 s is 3 moves; the press before them and the release after them
    // make 5.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_TRUE(a[0].pressed);
    EXPECT_EQ(a[0].x, 0);
    // From (0, 0) to (90, 30) in three equal steps is 30 across and 10 along the other axis each
    // time, and the last step lands exactly on the destination.
    const float xs[] = {30, 60, 90}, ys[] = {10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(a[1 + i].held && !a[1 + i].pressed);
        EXPECT_FLOAT_EQ(a[1 + i].x, xs[i]);
        EXPECT_FLOAT_EQ(a[1 + i].y, ys[i]);
    }
    EXPECT_TRUE(a[4].released);
    EXPECT_EQ(a[4].x, 90);
    EXPECT_EQ(a[4].y, 30);
    // The samples must sit in frames 1 to 5 without a gap, so no frame is lost between the press,
    // the moves and the release.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].frame, i + 1);
}

TEST_F(RunnerTest, HoldAndPressKeepThePointerDownUntilTheirRelease) {
    Outcome r = run("hold \"a\" 0.25s\npress \"b\"\nwait 5 frames\nrelease");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    auto a = activity();
    // hold: pressed in frame 1, held to frame 15, released in 16. press: frame 17, release in 23.
    ASSERT_EQ(a.size(), 16u + 7u);
    EXPECT_TRUE(a[0].pressed);
    EXPECT_TRUE(a[14].held && !a[14].released);
    EXPECT_EQ(a[15].frame, 16u);
    EXPECT_TRUE(a[15].released);
    EXPECT_EQ(a[16].frame, 17u);
    EXPECT_TRUE(a[16].pressed);
    // Frame 17 presses, the wait covers 18 to 22 with the pointer still down, and the release
    // takes 23: seven samples in all.
    EXPECT_EQ(a[22].frame, 23u);
    EXPECT_TRUE(a[22].released);
    EXPECT_EQ(a[22].x, 90);  // release happens where the press was
}

TEST_F(RunnerTest, TagTargetsSkipObjectsWithoutASwitchedOnVolumeAndWithTargetsFindTheHolder) {
    // "plain" has no volume and "off" has one switched off; both come before "food" and must be
    // passed over, so the tap lands on (5, 6). The second target is found by the behaviour it
    // holds, not by name.
    Outcome r = run("tap tag \"eatable\"\ntap with \"TestCounter\"");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    auto a = activity();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].x, 5);
    EXPECT_EQ(a[0].y, 6);
    EXPECT_EQ(a[2].x, 40);
    EXPECT_EQ(a[2].y, 50);
}

TEST_F(RunnerTest, MaybeSkipsAMissingTargetWithoutTimeOrTraceButWithoutItTheRunFails) {
    Outcome r =
        run("maybe tap \"ghost\"\nmaybe drag tag \"nothing\" to \"a\" over 1s\nmaybe click \"ghost\"\n"
            "maybe click op \"nope\"\nmaybe expect text \"ghost\" == \"x\"\nmaybe expect inactive \"ghost\"\n"
            "wait 1 frame");
    EXPECT_EQ(r.result.status, 0) << r.result.message;
    EXPECT_EQ(r.frames, 1u);
    // A skipped expectation leaves no event, neither passed nor failed, so a reader of the trace
    // does not take it for one that was checked.
    for (auto& line : host.trace) EXPECT_EQ(line.find("\"expect\""), std::string::npos) << line;

    struct Case {
        const char* statement;
        const char* why;
    };
    const Case cases[] = {
        {"tap \"ghost\"", "no active object named \"ghost\""},
        {"tap \"finish\"", "no active object named \"finish\""},
        {"press tag \"nothing\"", "no active object tagged \"nothing\" with a switched-on collision volume"},
        {"drag \"a\" to with \"TestSceneChanger\" over 1s", "no active object holds a \"TestSceneChanger\""},
        {"hold \"behind\" 1s", "\"behind\" has no point on the screen"},
        {"click \"ghost\"", "no active object named \"ghost\""},
        {"click \"counter\"", "\"counter\" is not a clickable button"},
        {"click op \"add\" 5", "no active button is bound to \"add\" with 5"},
        {"expect active \"ghost\"", "no object named \"ghost\""},
        {"expect text \"counter\" == \"1\"", "\"counter\" has no label"},
    };
    for (auto& c : cases) {
        FakeHost h;
        // The changer is left out, because one row expects that no active object holds a
        // TestSceneChanger.
        add_scenes(h, false);
        Runner runner(h, {}, diag);
        ASSERT_EQ(runner.start().status, 0);
        // The added wait would run 60 frames, so a count of 0 afterwards proves that the failure
        // stopped the scenario.
        RunResult res = runner.run(parse_scenario(std::string(c.statement) + "\nwait 1s", "t.scn"));
        EXPECT_EQ(res.status, 1) << c.statement;
        EXPECT_EQ(res.message, std::string("t.scn:1: ") + c.statement + ": " + c.why);
        EXPECT_EQ(runner.frames(), 0u) << "nothing may run after a failure: " << c.statement;
    }
}

TEST_F(RunnerTest, AFailedExpectStopsTheRunNamingTheLineAndWhatWasFound) {
    Outcome r = run("expect text \"total\" == \"4\"\n# the next one fails\nexpect text \"total\" == \"0\"\nwait 1s");
    EXPECT_EQ(r.result.status, 1);
    EXPECT_EQ(r.result.message, "t.scn:3: expect text \"total\" == \"0\": found \"4\"");
    EXPECT_EQ(r.frames, 0u);
    // Guards the index below, which reaches back two events from the end.
    ASSERT_GE(host.trace.size(), 2u);
    EXPECT_EQ(host.trace[host.trace.size() - 2], R"({"t":0.0,"frame":0,"event":"expect","line":1,"ok":true})");
    EXPECT_EQ(host.trace.back(), R"({"t":0.0,"frame":0,"event":"expect","line":3,"ok":false})");
}

TEST_F(RunnerTest, EachExpectFormComparesTheRightValueAndReportsItWhenWrong) {
    // One Runner plays all the rows: a failed expectation ends its own scenario, not the Runner.
    // The rows take no game time, so the values set below stay as they are.
    Runner runner(host, {}, diag);
    ASSERT_EQ(runner.start().status, 0);
    host.prefs().set_int("totalbalance", 104);
    host.prefs().set_string("name", "Ann");
    host.log("ratingCounter0 shown");
    auto* counter = host.world().find("counter")->get_component<TestCounter>();
    counter->count = 3;
    counter->speed = 0.1f;

    struct Case {
        const char* statement;
        const char* found;  // empty: passes
    };
    // A text and a number are different, so "Ann" == 3 fails and != 3 passes, but a label whose
    // text is "4" can be ordered against 4. The float 0.1f is stored as about 0.1000000015; it
    // still equals 0.1 and is not greater than it, as the comparison allows for float precision.
    // Limits such as 1e300 lie beyond a float's range and must still order correctly.
    const Case cases[] = {
        {"expect pref \"totalbalance\" == 104", ""},
        {"expect pref \"totalbalance\" >= 100", ""},
        {"expect pref \"totalbalance\" > 104", "found 104"},
        {"expect pref \"name\" == \"Ann\"", ""},
        {"expect pref \"name\" == 3", "found \"Ann\""},
        {"expect pref \"name\" != 3", ""},
        {"expect pref \"missing\" == 0", "no preference \"missing\" is stored"},
        {"expect text \"total\" == \"4\"", ""},
        {"expect text \"total\" >= 4", ""},
        {"expect text \"total\" != \"4\"", "found \"4\""},
        {"expect field \"TestCounter\" \"count\" == 3", ""},
        {"expect field \"TestCounter\" \"count\" < 3", "found 3"},
        {"expect field \"TestCounter\" \"speed\" == 0.1", ""},
        {"expect field \"TestCounter\" \"speed\" > 0.1", "found 0.1000000015"},
        {"expect field \"TestCounter\" \"speed\" < 1e300", ""},
        {"expect field \"TestCounter\" \"speed\" == -1e300", "found 0.1000000015"},
        {"expect field \"TestCounter\" \"mood\" == \"calm\"", ""},
        {"expect field \"TestCounter\" \"happy\" == false", "found true"},
        {"expect active \"finish\"", "found it inactive"},
        {"expect inactive \"finish\"", ""},
        {"expect inactive \"counter\"", "found it active"},
        {"expect active \"next\"", "found it inactive"},
        {"expect log \"ratingCounter0\"", ""},
        {"expect log \"ratingCounter1\"", "found no such log line"},
        {"expect scene \"Boot\"", ""},
        {"expect scene 1", "found scene \"Boot\" (index 0)"},
    };
    for (auto& c : cases) {
        // The size is taken before each row, so one event must be added whether the expectation
        // passes or fails.
        size_t before = host.trace.size();
        RunResult res = runner.run(parse_scenario(c.statement, "t.scn"));
        bool pass = std::string(c.found).empty();
        EXPECT_EQ(res.status, pass ? 0 : 1) << c.statement;
        if (!pass) { EXPECT_EQ(res.message, std::string("t.scn:1: ") + c.statement + ": " + c.found); }
        ASSERT_EQ(host.trace.size(), before + 1) << "one expect event per expect: " << c.statement;
        EXPECT_NE(host.trace.back().find(pass ? "\"ok\":true" : "\"ok\":false"), std::string::npos) << c.statement;
    }
}

TEST_F(RunnerTest, ClickCallsTheButtonsBindingAndClickOpFindsTheButtonByOperationAndArgument) {
    // The count goes 0, 2, 1, 3: plus adds 2, the op with -1 finds minus, and the op with 2 finds
    // plus again. Reset then brings it back to 0.
    Outcome r =
        run("click \"plus\"\nclick op \"add\" -1\nclick op \"add\" 2\nexpect field \"TestCounter\" \"count\" == 3\n"
            "click op \"reset\"\nexpect field \"TestCounter\" \"count\" == 0");
    EXPECT_EQ(r.result.status, 0) << r.result.message;
    EXPECT_EQ(host.clicks, 4);
    EXPECT_EQ(r.frames, 4u);  // each click is followed by one frame, so its effects land
}

TEST_F(RunnerTest, ScreenshotWritesTheCurrentFrameWithoutTakingTimeAndOnlyAWriteErrorFailsTheRun) {
    Outcome r = run("wait 3 frames\nscreenshot \"shots/a.png\"\nwait 1 frame\nscreenshot \"b.png\"");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    EXPECT_EQ(r.frames, 4u);
    using Shot = std::pair<std::string, uint64_t>;
    // The pictures carry frames 3 and 4, so each was taken between the waits and neither moved the
    // clock.
    EXPECT_EQ(host.screenshots, (std::vector<Shot>{{"shots/a.png", 3}, {"b.png", 4}}));

    // The host now refuses to write, and its text must appear after the statement in the run's
    // message.
    host.screenshot_error = "cannot write nowhere/c.png";
    r = run("screenshot \"nowhere/c.png\"\nwait 1s");
    EXPECT_EQ(r.result.status, 1);
    EXPECT_EQ(r.result.message, "t.scn:1: screenshot \"nowhere/c.png\": cannot write nowhere/c.png");
    EXPECT_EQ(r.frames, 0u);
}

TEST_F(RunnerTest, ScreenshotsStayInTheirFolderWhateverPathOrLinkTheScenarioNames) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("morsel-shots-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out" / "inside");
    // The target of a link matters only by where it leads: this one goes to the parent of the
    // output folder, so a name passing through it would land outside.
    fs::create_directory_symlink(dir, dir / "out" / "up");             // a folder link leading out
    fs::create_symlink(dir / "victim.png", dir / "out" / "link.png");  // a file link
    const std::string out = (dir / "out").string();
    struct Case {
        std::string name, why;  // why empty: written, to this path under --out
    };
    // A name with ".." is refused even when it would end up inside, as "inside/../c.png" would:
    // the parts of the name are judged, not just the place they lead to. The file link is refused
    // for being a link, although its target does not exist.
    const Case cases[] = {
        {"a.png", ""},
        {"inside/b.png", ""},
        {"inside/../c.png", "\"..\" would leave \"" + out + "\""},
        {"../d.png", "\"..\" would leave \"" + out + "\""},
        {"/tmp/e.png", "it must be a path inside \"" + out + "\""},
        {"up/f.png", "a link in its folders leads out of \"" + out + "\""},
        {"link.png", "it is a link"},
    };
    for (auto& c : cases) {
        // The fixture's host serves every row, so the list is emptied to show what this row alone
        // wrote.
        host.screenshots.clear();
        Outcome r = run("screenshot \"" + c.name + "\"", RunOptions{.screenshot_dir = out});
        if (c.why.empty()) {
            EXPECT_EQ(r.result.status, 0) << c.name << ": " << r.result.message;
            ASSERT_EQ(host.screenshots.size(), 1u);
            EXPECT_EQ(host.screenshots[0].first, (dir / "out" / c.name).string());
        } else {
            EXPECT_EQ(r.result.message, "t.scn:1: screenshot \"" + c.name + "\": cannot write the screenshot \"" +
                                            c.name + "\": " + c.why);
            // The refusal comes before the host is asked to write, so it has recorded no picture.
            EXPECT_TRUE(host.screenshots.empty()) << c.name;
        }
    }
    fs::remove_all(dir);
}

TEST_F(RunnerTest, RepeatRunsItsBlockThatManyTimesNestedBlocksMultiplyAndZeroSkipsIt) {
    // Each of the three passes waits once and clicks twice, which makes 9 frames and 6 clicks, and
    // 6 * 2 = 12. The minus button in the block repeated zero times is not clicked, or the count
    // would be lower.
    Outcome r =
        run("repeat 3\n  wait 1 frame\n  repeat 2\n    click \"plus\"\n  end\nend\n"
            "repeat 0\n  click \"minus\"\nend\nexpect field \"TestCounter\" \"count\" == 12");
    EXPECT_EQ(r.result.status, 0) << r.result.message;
    EXPECT_EQ(host.clicks, 6);
    EXPECT_EQ(r.frames, 9u);  // three waits, six clicks

    // A failure inside a block names its own line and stops every pass after it.
    FakeHost h;
    add_scenes(h, false);
    Runner runner(h, {}, diag);
    ASSERT_EQ(runner.start().status, 0);
    // The count is 2, 4 and then 6 after the clicks, so the third pass fails the limit of 5 and
    // the two passes left are dropped.
    RunResult res = runner.run(
        parse_scenario("repeat 5\nclick \"plus\"\nexpect field \"TestCounter\" \"count\" < 5\nend", "t.scn"));
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.message, "t.scn:3: expect field \"TestCounter\" \"count\" < 5: found 6");
    EXPECT_EQ(h.clicks, 3);
}

TEST_F(RunnerTest, AWholeRunIsBoundedByGameTimeAndStatementsAndFailsAtTheLineItReached) {
    struct Case {
        std::string text;
        std::string message;
        uint64_t frames;  // where it stopped
    };
    const std::string time = ": the run reached its bound of 3600.00 s of game time (raise it with --time-limit)";
    const std::string count = ": the run reached its bound of 1000000 statements run (raise it with --statement-limit)";
    // At 60 frames a second the bound of 3600 s is 216000 frames for the whole run: in the first
    // row the second wait gets only what the first second left, 215940. Expectations take no time,
    // so the nested loops are stopped by the statement bound instead. The end of a block counts as
    // a statement, which lets even an empty loop reach that bound.
    const Case cases[] = {
        {"wait 1s\nwait 1000000000s", "t.scn:2: wait 1000000000s" + time, 216000},
        {"wait 1000000000000 frames", "t.scn:1: wait 1000000000000 frames" + time, 216000},
        {"until scene \"Nowhere\" within 1000000000s", "t.scn:1: until scene \"Nowhere\" within 1000000000s" + time,
         216000},
        {"repeat 1000000000\n  repeat 1000000000\n    expect scene 0\n  end\nend", "t.scn:3: expect scene 0" + count,
         0},
        {"repeat 1000000000\nend", "t.scn:2: end" + count, 0},
    };
    for (auto& c : cases) {
        Outcome r = run(c.text);
        EXPECT_EQ(r.result.status, 1) << c.text;
        EXPECT_EQ(r.result.message, c.message);
        EXPECT_EQ(r.frames, c.frames) << c.text;
    }
    // Raised, the same wait runs to its end.
    Outcome raised = run("wait 4000s", RunOptions{.time_limit = 5000});
    EXPECT_EQ(raised.result.status, 0) << raised.result.message;
}

TEST_F(RunnerTest, PressOpAndHoldOpPressTheElementWhosePointerDownBindingCallsTheOperation) {
    // Replaces the default scene before it is loaded, so the only bindings to add are the ones
    // listed here.
    host.scenes["Boot"] = [](World& w) {
        make(w, "probe")->add_component<TestPointerProbe>()->out = &g_samples;
        Object* counter = make(w, "counter");
        counter->add_component<TestCounter>();
        // Clicking "clicker" also calls add 1, but only pointer-down bindings count for press op.
        make_button(w, "clicker", {counter->id(), "TestCounter", "add", Value(1)}, {1, 1, 0});
        // Sits after "clicker" and has the same operation and argument, so a tap at (1, 1) would
        // show that click bindings were wrongly considered.
        make(w, "knifedown", {30, 40, 0})
            ->add_component<TestButton>()
            ->downs.push_back({counter->id(), "TestCounter", "add", Value(1)});
        make(w, "updown", {70, 80, 0})
            ->add_component<TestButton>()
            ->downs.push_back({counter->id(), "TestCounter", "add", Value(5)});
    };
    // Without an argument any pointer-down binding to add will do, and the first found is at (30,
    // 40). With 5 only "updown" fits. The hold of 0.05 s keeps the pointer down for 3 frames and
    // releases in a fourth; with 2 for the press and release that makes 6.
    Outcome r = run("press op \"add\"\nrelease\nhold op \"add\" 5 0.05s");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    auto a = activity();
    ASSERT_EQ(a.size(), 2u + 4u);
    EXPECT_TRUE(a[0].pressed);
    EXPECT_EQ(a[0].x, 30);
    EXPECT_EQ(a[0].y, 40);
    EXPECT_TRUE(a[1].released);
    EXPECT_TRUE(a[2].pressed);
    EXPECT_EQ(a[2].x, 70);
    EXPECT_TRUE(a[4].held && !a[4].released);
    EXPECT_TRUE(a[5].released);
    EXPECT_EQ(r.frames, 6u);

    struct Case {
        const char* statement;
        const char* why;
    };
    // Reset exists as an operation and add has two pointer-down bindings, but neither row's
    // combination is bound, so both must fail before any frame runs.
    const Case cases[] = {
        {"press op \"add\" 7", "no active, interactable element has a pointer-down binding to \"add\" with 7"},
        {"hold op \"reset\" 1s", "no active, interactable element has a pointer-down binding to \"reset\""},
    };
    for (auto& c : cases) {
        Outcome f = run(std::string(c.statement) + "\nwait 1s");
        EXPECT_EQ(f.result.message, std::string("t.scn:1: ") + c.statement + ": " + c.why);
        EXPECT_EQ(f.frames, 0u) << c.statement;
    }
    Outcome skipped = run("maybe press op \"reset\"\nmaybe hold op \"add\" 9 1s");
    EXPECT_EQ(skipped.result.status, 0) << skipped.result.message;
    EXPECT_EQ(skipped.frames, 0u);
}

TEST_F(RunnerTest, UntilOpWaitsForAnActiveElementBoundByClickOrPointerDownAndFailsAtItsBound) {
    // Both elements sit under a panel that starts switched off, one bound by click and the other
    // by pointer down, so both become available in the same frame.
    host.scenes["Boot"] = [](World& w) {
        Object* counter = make(w, "counter");
        counter->add_component<TestCounter>();
        Object* panel = make(w, "panel");
        panel->set_active(false);
        Object* next = make_button(w, "next", {counter->id(), "TestCounter", "reset", Value()});
        next->set_parent(panel);
        Object* knife = make(w, "knife", {}, panel);
        knife->add_component<TestButton>()->downs.push_back({counter->id(), "TestCounter", "add", Value(1)});
        make(w, "activator")->add_component<TestActivator>()->name = "panel";
    };
    // The activator opens the panel in its tenth tick. The second statement has no time to wait,
    // so it passes only because the first stopped on that very frame.
    Outcome r = run("until op \"reset\" within 1s\nuntil op \"add\" 1 within 0s");
    EXPECT_EQ(r.result.status, 0) << r.result.message;
    EXPECT_EQ(r.frames, 10u);

    // No element adds 2, so the whole 0.5 s runs out: 30 frames. The helper starts a new Runner,
    // so the earlier 10 are not in the count.
    r = run("until op \"add\" 2 within 0.5s");
    EXPECT_EQ(r.result.message,
              "t.scn:1: until op \"add\" 2 within 0.5s: found no active, interactable element is bound to \"add\" "
              "with 2 after 0.50 s");
    EXPECT_EQ(r.frames, 30u);
}

TEST_F(RunnerTest, FieldTargetsReachWhatTheFirstActiveBehavioursReferenceFieldPointsAt) {
    host.scenes["Boot"] = [](World& w) {
        make(w, "probe")->add_component<TestPointerProbe>()->out = &g_samples;
        Object* counter = make(w, "counter", {40, 50, 0});
        counter->add_component<TestCounter>();
        Object* pan = make(w, "pan", {12, 34, 0});
        Object* lid = make(w, "lid", {1, 2, 0});
        lid->set_active(false);
        // The first picker is switched off: the second one's references count.
        auto* off = make(w, "oldpicker")->add_component<TestPicker>();
        off->pan = Ref<Object>(lid);
        off->set_enabled(false);
        auto* p = make(w, "picker")->add_component<TestPicker>();
        p->pan = Ref<Object>(pan);
        // This field refers to a behaviour instead of an object; a tap on it must go to the point
        // of the object that holds it, (40, 50).
        p->counter = Ref<TestCounter>(counter->get_component<TestCounter>());
        // A later picker with another reference: were it chosen in place of the first active one,
        // the taps would meet the inactive lid.
        auto* q = make(w, "lidpicker")->add_component<TestPicker>();
        q->pan = Ref<Object>(lid);
    };
    Outcome r =
        run("tap field \"TestPicker\" \"pan\"\ntap field \"TestPicker\" \"counter\"\n"
            "expect active field \"TestPicker\" \"pan\"\nmaybe tap field \"TestPicker\" \"nothing\"");
    ASSERT_EQ(r.result.status, 0) << r.result.message;
    auto a = activity();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].x, 12);
    EXPECT_EQ(a[0].y, 34);
    EXPECT_EQ(a[2].x, 40);
    EXPECT_EQ(a[2].y, 50);

    // The first active picker now refers to an inactive object. Expectations may still ask about
    // its state, while a tap must be refused with the reason.
    host.world().find("picker")->get_component<TestPicker>()->pan = Ref<Object>(host.world().find_any("lid"));
    struct Case {
        const char* statement;
        const char* why;  // empty: passes
    };
    const Case cases[] = {
        {"expect inactive field \"TestPicker\" \"pan\"", ""},
        {"tap field \"TestPicker\" \"pan\"",
         "\"pan\" of the first active \"TestPicker\" references \"lid\", which is inactive"},
        {"expect active field \"TestPicker\" \"pan\"", "found it inactive"},
    };
    for (auto& c : cases) {
        // These Runners are not started, because a start would load the scene again and undo the
        // reference changed above.
        Runner runner(host, {}, diag);
        RunResult res = runner.run(parse_scenario(c.statement, "t.scn"));
        bool pass = std::string(c.why).empty();
        EXPECT_EQ(res.status, pass ? 0 : 1) << c.statement;
        if (!pass) { EXPECT_EQ(res.message, std::string("t.scn:1: ") + c.statement + ": " + c.why); }
    }
    // An empty reference has its own message, different from the one below for a scene without any
    // such behaviour.
    host.world().find("picker")->get_component<TestPicker>()->pan = nullptr;
    Runner runner(host, {}, diag);
    EXPECT_EQ(runner.run(parse_scenario("tap field \"TestPicker\" \"pan\"", "t.scn")).message,
              "t.scn:1: tap field \"TestPicker\" \"pan\": \"pan\" of the first active \"TestPicker\" references "
              "nothing");

    FakeHost empty;
    empty.scenes["Boot"] = [](World&) {};
    Runner bare(empty, {}, diag);
    ASSERT_EQ(bare.start().status, 0);
    EXPECT_EQ(bare.run(parse_scenario("tap field \"TestPicker\" \"pan\"", "t.scn")).message,
              "t.scn:1: tap field \"TestPicker\" \"pan\": no active \"TestPicker\" behaviour");
}

TEST_F(RunnerTest, ExpectEventFindsAMatchingTraceEventFromLaunchAndSaysWhatItFoundWhenNone) {
    // Three frames are enough to have a load at launch and another during the run, so both kinds
    // of event can be asked for.
    host.scenes["Boot"] = [](World& w) { make(w, "changer")->add_component<TestSceneChanger>()->frames = 3; };
    const char* text =
        "expect event \"scene_loaded\" name == \"Boot\" index == 0\nuntil scene \"MainMenu\" within 1s\n"
        "expect event \"scene_loaded\" name == \"MainMenu\" frame >= 3\nexpect event \"expect\" line == 1\n"
        "expect event \"scene_loaded\" index > 1";
    Scenario sc = parse_scenario(text, "t.scn");
    {
        Runner runner(host, {}, diag);
        // Start is given the scenario so that it knows events will be asked about and watches the
        // trace before Boot loads; the first statement asks for that very load.
        ASSERT_EQ(runner.start(&sc).status, 0);
        RunResult res = runner.run(sc);
        EXPECT_EQ(res.status, 1);
        // The message is checked by its beginning and its end, which leaves the printed time
        // between them open. Two loads were seen, with indexes 0 and 1, so neither is above 1.
        std::string want =
            "t.scn:5: expect event \"scene_loaded\" index > 1: found 2 \"scene_loaded\" events, none "
            "with index > 1; the last: {\"t\":";
        EXPECT_EQ(res.message.substr(0, want.size()), want);
        std::string last = R"("frame":3,"event":"scene_loaded","name":"MainMenu","index":1})";
        EXPECT_EQ(res.message.substr(res.message.size() - last.size()), last) << res.message;
    }
    // The host outlives the Runner of the block above, so an observer left behind would refer to a
    // destroyed object.
    EXPECT_FALSE(host.observer) << "a finished runner stops watching the trace";

    Runner runner(host, {}, diag);
    ASSERT_EQ(runner.start().status, 0);
    EXPECT_FALSE(host.observer) << "a run that asks about no events watches none";
    EXPECT_EQ(runner.run(parse_scenario("expect event \"photo\"", "t.scn")).message,
              "t.scn:1: expect event \"photo\": found no \"photo\" event");
    EXPECT_NE(host.trace.back().find(R"("event":"expect","line":1,"ok":false})"), std::string::npos);
}

TEST_F(RunnerTest, ServiceStatementsChangeTheScriptFromThenOnWithoutTakingTime) {
    // The run starts offline through its option, and the last statement overrides that. Each
    // statement changes what it names, and all five together take no frame.
    Outcome r =
        run("ads appopen fill after 3s close after 7s\nads rewarded skipped\nads interstitial nofill\n"
            "consent required\nonline",
            RunOptions{.offline = true});
    ASSERT_EQ(r.result.status, 0);
    EXPECT_EQ(r.frames, 0u);
    const ServiceScript& s = host.current;
    EXPECT_TRUE(s.online);
    EXPECT_TRUE(s.appopen_fill);
    EXPECT_DOUBLE_EQ(s.appopen_fill_after, 3);
    EXPECT_DOUBLE_EQ(s.appopen_close_after, 7);
    EXPECT_FALSE(s.rewarded_watched);
    EXPECT_FALSE(s.interstitial_fill);
    EXPECT_EQ(s.consent, ConsentStatus::Required);

    FakeHost h;
    add_scenes(h);
    Runner runner(h, RunOptions{.offline = true}, diag);
    ASSERT_EQ(runner.start().status, 0);
    EXPECT_FALSE(h.current.online) << "--offline must apply before the first scene loads";
    ASSERT_EQ(runner.run(parse_scenario("ads appopen nofill", "t.scn")).status, 0);
    EXPECT_FALSE(h.current.appopen_fill);
    // Refusing ads leaves the fill delay at its default, so a statement touches only the settings
    // it speaks of.
    EXPECT_DOUBLE_EQ(h.current.appopen_fill_after, ServiceScript{}.appopen_fill_after);
}

TEST_F(RunnerTest, LeadingSetUpStatementsHoldBeforeTheFirstSceneLoadsAndLaterOnesFromThenOn) {
    FakeHost h;
    add_scenes(h);
    // Starts as true so that the check below also fails if the scene was not built at all.
    bool online_at_load = true;
    h.scenes["Boot"] = [&](World&) { online_at_load = h.current.online; };
    Runner runner(h, {}, diag);
    // The first two lines come before anything that takes time and are applied by start. The
    // online after the wait is not part of that group, so the boot must not see it yet.
    Scenario sc = parse_scenario("offline\nconsent required\nwait 2 frames\nonline", "t.scn");
    ASSERT_EQ(runner.start(&sc).status, 0);
    EXPECT_FALSE(online_at_load) << "a scenario that starts offline boots offline";
    EXPECT_EQ(h.current.consent, ConsentStatus::Required);
    // The same scenario is handed to run, which must pass over the lines start has already applied
    // and still carry out the later online.
    ASSERT_EQ(runner.run(sc).status, 0);
    EXPECT_EQ(runner.frames(), 2u) << "the set-up is not run twice, the wait once";
    EXPECT_TRUE(h.current.online);
}

TEST(RunnerReplay, TheSameScenarioAndSeedGiveTheSameTraceAndAnotherSeedDoesNot) {
    const char* text =
        "wait 1s\ntap \"button\"\nclick \"plus\"\nexpect field \"TestCounter\" \"count\" == 2\n"
        "until scene \"MainMenu\" within 1s\nexpect scene 1\n";
    auto trace_of = [&](uint64_t seed) {
        g_samples.clear();
        FakeHost h;
        g_host = &h;
        add_scenes(h, false);
        // The wait, the tap and the click take 60 + 2 + 1 = 63 frames, so a load after 70 leaves
        // Boot in place until the count is checked; the usual 30 would be too early. The old scene
        // is copied into the new lambda before the entry is replaced. Looking it up by name inside
        // would call the new lambda again without end.
        h.scenes["Boot"] = [inner = h.scenes["Boot"]](World& w) {
            inner(w);
            make(w, "changer")->add_component<TestSceneChanger>()->frames = 70;
        };
        std::ostringstream diag;
        Runner r(h, RunOptions{.seed = seed}, diag);
        EXPECT_EQ(r.start().status, 0);
        RunResult res = r.run(parse_scenario(text, "t.scn"));
        EXPECT_EQ(res.status, 0) << res.message;
        // The host is local and dies on return, so the pointer to it is cleared first. The trace
        // is returned as a copy.
        g_host = nullptr;
        return h.trace;
    };
    auto first = trace_of(7), second = trace_of(7), other = trace_of(8);
    // A trace with only a few events would make the comparisons below say little, so more than 8
    // are required.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first.front(), R"({"t":0.0,"frame":0,"event":"scene_loaded","name":"Boot","index":0})");
    EXPECT_EQ(first, second);
    // The scenario is the same for both seeds; what differs is the numbers the random logger draws
    // every ten frames.
    EXPECT_NE(first, other);
}

TEST(RunnerCheck, ScenariosNamingUnknownTypesOrUncomparableFieldsAreRefusedBeforeRunning) {
    // No host is built in this test, so the behaviour types the rows name are registered directly.
    register_test_types();
    struct Case {
        const char* statement;
        const char* problem;
    };
    // An empty problem means the scenario is accepted. The kind of the field decides what it may
    // be compared with: text with text and numbers with numbers, while a vector fits neither.
    // Bytes c2 9b are the UTF-8 form of control character U+009B and are refused as such, c3 ab is
    // an ordinary letter, and a lone e9 is not valid UTF-8 at all.
    const Case cases[] = {
        {"tap with \"Nope\"", "t.scn:1: no behaviour type named \"Nope\" is registered"},
        {"drag \"a\" to with \"Nope\" over 1s", "t.scn:1: no behaviour type named \"Nope\" is registered"},
        {"expect field \"Nope\" \"count\" == 1", "t.scn:1: no behaviour type named \"Nope\" is registered"},
        {"expect field \"TestCounter\" \"nope\" == 1", "t.scn:1: \"TestCounter\" has no registered field \"nope\""},
        {"expect field \"TestCounter\" \"where\" == 1",
         "t.scn:1: field \"where\" of \"TestCounter\" is a vector; expect field compares numbers, text and true/false"},
        {"expect field \"TestCounter\" \"mood\" == 1",
         "t.scn:1: field \"mood\" of \"TestCounter\" is a string, not comparable with 1"},
        {"expect field \"TestCounter\" \"count\" == \"3\"",
         "t.scn:1: field \"count\" of \"TestCounter\" is a integer, not comparable with \"3\""},
        {"expect field \"TestCounter\" \"count\" == 3", ""},
        {"maybe tap with \"TestCounter\"", ""},
        {"tap field \"Nope\" \"pan\"", "t.scn:1: no behaviour type named \"Nope\" is registered"},
        {"expect active field \"TestPicker\" \"lid\"", "t.scn:1: \"TestPicker\" has no registered field \"lid\""},
        {"drag \"a\" to field \"TestPicker\" \"weight\" over 1s",
         "t.scn:1: field \"weight\" of \"TestPicker\" is a number, not a reference to an object"},
        {"tap field \"TestPicker\" \"counter\"", ""},
        // Keys and text keep the rule `morsel prefs set` keeps.
        {"pref \"bell\x07\" 1", "t.scn:1: the key \"bell\\u0007\" holds a control character"},
        {"pref \"csi\xc2\x9b\" 1", "t.scn:1: the key \"csi\\u009b\" holds a control character"},
        {"expect pref \"esc\x1b[2J\" == 1", "t.scn:1: the key \"esc\\u001b[2J\" holds a control character"},
        {"pref \"\" 1", "t.scn:1: the key is empty"},
        {"pref \"name\" \"caf\xe9\"", "t.scn:1: the text \"caf\\xe9\" is not valid UTF-8"},
        {"pref \"name\" \"Zo\xc3\xab\"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(check_scenario(parse_scenario(c.statement, "t.scn")), c.problem) << c.statement;
}

TEST_F(RunnerTest, AnUnscriptedRunStopsAtItsBoundOrAtTheSceneAndFailsWhenTheBoundComesFirst) {
    struct Case {
        double seconds;
        const char* until;
        int status;
        uint64_t frames;
        const char* where;
    };
    // With no scene named, reaching the bound is success: 2 s is 120 frames. MainMenu ends the
    // second run at frame 30, long before its 60 s. Room does not load, so that run fails after 60
    // frames. Boot is there from the start, so even a bound of 0 s passes without a frame.
    const Case cases[] = {
        {2, "", 0, 120, "scene \"MainMenu\" (index 1)"},
        {60, "MainMenu", 0, 30, "scene \"MainMenu\" (index 1)"},
        {1, "Room", 1, 60, "scene \"MainMenu\" (index 1)"},
        {0, "Boot", 0, 0, "scene \"Boot\" (index 0)"},
    };
    for (auto& c : cases) {
        FakeHost h;
        add_scenes(h);
        Runner r(h, RunOptions{.seconds = c.seconds, .until_scene = c.until}, diag);
        ASSERT_EQ(r.start().status, 0);
        RunResult res = r.run_unscripted();
        EXPECT_EQ(res.status, c.status) << c.until;
        EXPECT_EQ(r.frames(), c.frames) << c.until;
        EXPECT_EQ(r.where(), c.where);
        // No scenario line is involved, so the message begins with the command's name instead of a
        // file and line.
        if (c.status) { EXPECT_EQ(res.message, "morsel run: scene \"Room\" was not reached within 1.00 s"); }
    }
}

TEST_F(RunnerTest, StartSeedsTheGeneratorAndLoadsTheChosenFirstScene) {
    Runner r(host, RunOptions{.seed = 5, .first_scene = "Room"}, diag);
    ASSERT_EQ(r.start().status, 0);
    EXPECT_EQ(host.world().scene_name(), "Room");
    EXPECT_EQ(host.world().scene_index(), 2);
    // A generator built with the same seed must give the same first number. This holds only if
    // start has seeded the world's generator and loading Room has drawn nothing from it.
    Random expected(5);
    EXPECT_EQ(host.world().random().range(0, 1 << 30), expected.range(0, 1 << 30));

    FakeHost h;
    add_scenes(h);
    // An unknown first scene is reported by start as a failed result, so the caller must check the
    // status before running anything.
    Runner missing(h, RunOptions{.first_scene = "Nope"}, diag);
    RunResult res = missing.start();
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(res.message, "morsel run: no scene named \"Nope\"");
}

TEST_F(RunnerTest, VerboseRunsPrintEachStatementWithTheClockAndEachSkip) {
    Outcome r = run("wait 0.5s\nmaybe tap \"ghost\"", RunOptions{.verbose = true});
    ASSERT_EQ(r.result.status, 0);
    // Each line carries the clock as it stood before the statement ran: 0.00 s, then 0.50 s once
    // the wait is done. The reason for a skip follows, indented, under its statement.
    EXPECT_EQ(diag.str(),
              "[0.00 s] t.scn:1: wait 0.5s\n[0.50 s] t.scn:2: maybe tap \"ghost\"\n  skipped: no active object named "
              "\"ghost\"\n");
}
