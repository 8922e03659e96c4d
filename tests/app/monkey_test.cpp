// The seeded monkey over a FakeHost: the same seed gives the same run, and a broken invariant
// stops it with the seed and a scenario that replays the steps to the fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/cli.hpp"
#include "app/monkey.hpp"
#include "fake_host.hpp"

using namespace morsel;
using namespace morsel::app;
using namespace morsel::app::test;

namespace {

// Spends without looking at the balance: the fault a monkey is there to find.
struct Spender : Behaviour {
    void spend() {
        // The drop is 7 a press with no floor, so one press on a store that reads 0 leaves -7, the
        // balance the spending test looks for in the error text.
        world().services().prefs->set_int("totalbalance", world().services().prefs->get_int("totalbalance") - 7);
    }
};

// Makes objects and never destroys them: the pile-up a long session must not show.
struct Leaker : Behaviour {
    void leak() {
        // Forty objects a press: a scene that starts with 2 stands at 962 after 24 presses and at
        // 1002 after 25, past the 1000 the pile-up test asks for.
        for (int i = 0; i < 40; ++i) world().create_object("crumb", &object());
    }
};

// Runs the monkey, and the replay of its scenario, against hooks whose host is a new FakeHost with
// four small scenes built in code. Both entry points take the same hooks, so the scenario meets
// the same objects and buttons as the run that wrote it.
struct Monkey : ::testing::Test {
    void SetUp() override {
        register_test_types();
        registry().add<Spender>("Spender").op("spend", &Spender::spend);
        registry().add<Leaker>("Leaker").op("leak", &Leaker::leak);
        hooks.make_host = [this](const HostOptions& o, std::string&) -> std::unique_ptr<RunnerHost> {
            auto h = std::make_unique<FakeHost>();
            h->scenes["Boot"] = [](World& w) {
                Object* counter = make(w, "counter");
                counter->add_component<TestCounter>();
                make_button(w, "plus", {counter->id(), "TestCounter", "add", Value(2)});
                make(w, "ball", {300, 400, 0});
            };
            h->scenes["MainMenu"] = [this](World& w) {
                Object* s = make(w, "shop");
                s->add_component<Spender>();
                // The flag is read when the scene is built, not in SetUp, so a test sets it before
                // calling monkey(). Without the button the scene offers nothing to click that
                // spends.
                if (with_spender) make_button(w, "buy", {s->id(), "Spender", "spend", Value()});
            };
            h->scenes["Room"] = [](World& w) { make(w, "table", {10, 10, 0}); };
            h->scenes["Pantry"] = [](World& w) {
                Object* l = make(w, "leaker");
                l->add_component<Leaker>();
                make_button(w, "drop", {l->id(), "Leaker", "leak", Value()});
            };
            // A trace path of "-" stands for standard output, which here is the stream the caller
            // passed in.
            if (o.trace_path == "-") h->trace_out = o.stdout_stream;
            return h;
        };
    }
    // Clears both streams first, so after several calls they hold the text of the last run alone.
    MonkeyResult monkey(uint64_t seed, int64_t events, const std::string& scene = "") {
        out.str("");
        err.str("");
        return run_monkey({.seed = seed, .events = events, .scene = scene, .content_dir = "x", .out = scn}, hooks, out,
                          err);
    }
    AppHooks hooks;
    bool with_spender = false;
    // The process id keeps test processes running side by side off each other's file. Tests in one
    // process share the name, so those that provoke a failure remove the file when done.
    std::string scn = ::testing::TempDir() + "monkey-" + std::to_string(getpid()) + ".scn";
    std::ostringstream out, err;
};

TEST_F(Monkey, TheSameSeedGivesTheSameRunAndTraceAndAnotherSeedAnother) {
    MonkeyResult a = monkey(11, 600), b = monkey(11, 600), c = monkey(12, 600);
    EXPECT_EQ(a.status, 0) << err.str();
    EXPECT_EQ(a.events, 600);
    EXPECT_GT(a.frames, 600);
    EXPECT_EQ(a.trace_hash, b.trace_hash);
    EXPECT_EQ(a.frames, b.frames);
    EXPECT_NE(a.frames, c.frames) << "another seed, another run";
    EXPECT_NE(out.str().find("every invariant held"), std::string::npos) << out.str();
    EXPECT_FALSE(std::filesystem::exists(scn)) << "no scenario without a failure";
}

TEST_F(Monkey, ANegativeBalanceStopsItWithTheSeedAndAScenarioThatReplaysTheFault) {
    with_spender = true;
    MonkeyResult r = monkey(5, 3000, "MainMenu");
    ASSERT_EQ(r.status, 1);
    EXPECT_LT(r.events, 3000);
    // The text stops before the event number, which depends on how the seeded play goes.
    EXPECT_NE(err.str().find("morsel monkey: seed 5, scene \"MainMenu\", event "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the money key \"totalbalance\" is -7"), std::string::npos) << err.str();
    ASSERT_TRUE(std::filesystem::exists(scn));

    // The replay reaches the same fault: its last step leaves the same balance.
    std::ofstream(scn, std::ios::app) << "expect pref \"totalbalance\" == -7\n";
    std::ostringstream o, e;
    // with_spender is still true, so the buy button is there for the replay. A status of 0 takes
    // in the appended expectation as well.
    EXPECT_EQ(run_cli({"run", "--scenario", scn, "--scene", "MainMenu", "--prefs", ":memory:"}, hooks, o, e), 0)
        << e.str();
    std::filesystem::remove(scn);
}

TEST_F(Monkey, ObjectsThatPileUpStopItAndABoundedSceneDoesNot) {
    MonkeyResult bounded = monkey(3, 2000, "Room");
    EXPECT_EQ(bounded.status, 0) << err.str();
    EXPECT_LT(bounded.most_objects, 10);

    MonkeyResult r = monkey(3, 4000, "Pantry");
    ASSERT_EQ(r.status, 1);
    EXPECT_LT(r.events, 4000);
    EXPECT_NE(err.str().find("objects pile up: "), std::string::npos) << err.str();
    // The 2 are the leaker and its button.
    EXPECT_NE(err.str().find(" alive in scene \"Pantry\", which held 2 when play reached it"), std::string::npos)
        << err.str();
    EXPECT_GT(r.most_objects, 1000);
    std::filesystem::remove(scn);
}

}  // namespace
