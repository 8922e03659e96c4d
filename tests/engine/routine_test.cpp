// Routines and delayed calls on the World's exact clock: when steps run, how waits count game
// time, how stopping works from outside and from inside, and that coroutine frames die with
// their behaviour (a guard in the frame counts live frames).
#include <gtest/gtest.h>

#include "engine/world.hpp"

using namespace morsel;

namespace {

// Drives a Runner behaviour whose coroutines and named operations write lines of the form
// text@frame, so a test checks both the order of events and the frame each one fell in. The
// fixture holds one World with one Runner that writes to the fixture's log. Tests start routines
// or delayed calls, move the clock with step_frames, then compare the log and the live frame
// count. A Runner's log pointer must be set before anything it runs can note.
struct Runner;

// Lives in a coroutine frame; the count proves frames are destroyed, not leaked or resumed.
// Given a runner, it also logs the moment its frame goes.
struct FrameGuard {
    // Static, so it counts frames across every Runner and every World, including the ones a test
    // builds inside a loop.
    static inline int alive = 0;
    Runner* owner = nullptr;
    explicit FrameGuard(Runner* r = nullptr) : owner(r) { ++alive; }
    ~FrameGuard();
    // A copy would run the destructor's decrement without the constructor's increment and throw
    // the count off.
    FrameGuard(const FrameGuard&) = delete;
};

struct Runner : Behaviour {
    std::vector<std::string>* log = nullptr;
    bool log_ticks = false;
    std::function<void(Runner&)> on_tick;

    void note(const std::string& s) { log->push_back(s + "@" + std::to_string(world().time().frame)); }
    void on_frame_tick() override {
        if (log_ticks) note("tick");
        // The hook is emptied before it is called, so it runs in one tick only, and a hook that
        // sets on_tick again is kept for the next frame.
        if (on_tick) std::exchange(on_tick, nullptr)(*this);
    }

    // The name is taken by value so that the coroutine frame owns it; a reference to the caller's
    // temporary would dangle after the first wait.
    Routine waiting(float seconds, std::string name) {
        FrameGuard g;
        note(name + " begin");
        co_await wait(seconds);
        note(name + " end");
    }
    // Suspends after the last step too: stepping(2) started in frame 0 notes in frames 0 and 1,
    // and its frame is freed on the resume in frame 2.
    Routine stepping(int n) {
        FrameGuard g;
        for (int i = 0; i < n; ++i) {
            note("step");
            co_await next_frame();
        }
    }
    Routine stops_itself() {
        FrameGuard g;
        co_await next_frame();
        stop_all_routines();
        note("rest of the step");
        // Started after the stop, so the stop must not reach it, although both happen in the same
        // step.
        start_routine(waiting(0.5f, "fresh"));
        co_await wait(1);
        note("never");
    }
    Routine stop_all_at_once() {
        FrameGuard g;
        note("inner");
        stop_all_routines();
        // The co_return is what makes this function a coroutine; it never suspends, so it runs
        // whole inside start_routine.
        co_return;
    }
    Routine starts_a_stopper() {
        // The guard gets the runner here so that the log places the frame's end among the notes.
        FrameGuard g(this);
        co_await next_frame();
        start_routine(stop_all_at_once());
        note("outer goes on");
        co_await next_frame();
        note("outer never resumes");
    }

    void fire() { note("fire"); }
    void fire_then_again() {
        note("first");
        invoke("fire", 0);
    }
};

// Defined after Runner because it calls note, which needs the complete type. A guard's owner must
// outlive the coroutine frame.
FrameGuard::~FrameGuard() {
    --alive;
    if (owner) owner->note("frame gone");
}

class RoutineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test but the flag lasts for the process, so the type and the
        // operation names that invoke looks up are registered once.
        static bool registered = false;
        if (!registered) {
            registry()
                .add<Runner>("RoutineRunner")
                .op("fire", &Runner::fire)
                .op("fire_then_again", &Runner::fire_then_again);
            registered = true;
        }
        FrameGuard::alive = 0;
        runner = obj->add_component<Runner>();
        runner->log = &log;
    }

    World world;
    // Must stay below world, since members are initialised in order of declaration and this one
    // calls into it.
    Object* obj = world.create_object("runner");
    Runner* runner = nullptr;
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(RoutineTest, TheFirstStepRunsInsideTheStartCall) {
    runner->start_routine(runner->waiting(1, "r"));
    EXPECT_EQ(log, (Log{"r begin@0"}));
    EXPECT_EQ(FrameGuard::alive, 1);
}

TEST_F(RoutineTest, WaitsCountGameSecondsSoTheTimeScaleChangesTheRealWait) {
    // A frame is 1/60 s of real time and passes scale/60 s of game time: 1.5 s at scale 2 takes
    // 1.5 * 60 / 2 = 45 frames. A wait of 0 still resumes one frame later.
    struct Case {
        float scale, seconds;
        int frame;
    } cases[] = {{1, 1, 60}, {2, 1, 30}, {0.5f, 0.25f, 30}, {1, 0, 1}, {2, 1.5f, 45}};
    for (auto& c : cases) {
        World w;
        Log l;
        auto* r = w.create_object("r")->add_component<Runner>();
        r->log = &l;
        w.time().time_scale = c.scale;
        r->start_routine(r->waiting(c.seconds, "w"));
        // Stops one frame short, where the log may hold only the begin line.
        w.step_frames(c.frame - 1);
        EXPECT_EQ(l.size(), 1u) << "scale " << c.scale << ": resumed early";
        w.step_frames(1);
        EXPECT_EQ(l.back(), "w end@" + std::to_string(c.frame)) << "scale " << c.scale;
    }
    EXPECT_EQ(FrameGuard::alive, 0);
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrameAfterTheFrameTick) {
    runner->log_ticks = true;
    runner->start_routine(runner->stepping(2));
    world.step_frames(3);
    EXPECT_EQ(log, (Log{"step@0", "tick@1", "step@1", "tick@2", "tick@3"}));
    EXPECT_EQ(FrameGuard::alive, 0);  // a routine that ends frees its frame
}

TEST_F(RoutineTest, ARoutineStartedInTheFrameTickWaitsForTheNextRoutinePhase) {
    world.step_frames(2);
    // Runs in the tick of frame 3, ahead of that frame's routine phase. If that phase took the new
    // routine up, both steps would read @3.
    runner->on_tick = [](Runner& r) { r.start_routine(r.stepping(2)); };
    world.step_frames(2);
    EXPECT_EQ(log, (Log{"step@3", "step@4"}));
}

TEST_F(RoutineTest, StopAllFromOutsideDestroysEveryFrameAndNothingResumes) {
    runner->start_routine(runner->waiting(1, "a"));
    runner->start_routine(runner->stepping(100));
    Object* other = world.create_object("other");
    auto* bystander = other->add_component<Runner>();
    bystander->log = &log;
    bystander->start_routine(bystander->waiting(0.5f, "b"));
    world.step_frames(10);
    EXPECT_EQ(FrameGuard::alive, 3);
    runner->stop_all_routines();
    EXPECT_EQ(FrameGuard::alive, 1);
    log.clear();
    world.step_frames(120);
    EXPECT_EQ(log, (Log{"b end@30"}));  // another behaviour's routines are left alone
    EXPECT_EQ(world.scheduler().running(), 0u);
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsItAtItsNextWaitButLetsANewRoutineRun) {
    runner->start_routine(runner->stops_itself());
    runner->start_routine(runner->waiting(5, "sibling"));
    world.step_frames(1);
    EXPECT_EQ(log, (Log{"sibling begin@0", "rest of the step@1", "fresh begin@1"}));
    EXPECT_EQ(FrameGuard::alive, 1);  // only the fresh routine's frame
    // Runs past frame 300, where the sibling's 5 s wait would have ended, so a survivor would
    // become the last line.
    world.step_frames(400);
    EXPECT_EQ(log.back(), "fresh end@31");
    EXPECT_EQ(FrameGuard::alive, 0);
}

TEST_F(RoutineTest, StopAllInsideANestedFirstStepDoesNotPullTheFrameFromUnderTheRoutineThatStartedIt) {
    // The inner routine calls stop while the outer one is still on the call stack, so destroying
    // the outer frame there would free code state in use.
    runner->start_routine(runner->starts_a_stopper());
    world.step_frames(1);
    // The outer step finishes first; its frame goes only once it has suspended.
    EXPECT_EQ(log, (Log{"inner@1", "outer goes on@1", "frame gone@1"}));
    EXPECT_EQ(FrameGuard::alive, 0);
    world.step_frames(5);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(RoutineTest, ARoutineDiesWithItsBehaviourAndNeverResumes) {
    runner->start_routine(runner->waiting(0.5f, "a"));
    runner->start_routine(runner->stepping(100));
    world.step_frames(5);
    EXPECT_EQ(FrameGuard::alive, 2);
    world.destroy(obj);
    // The count is read after one more frame, so the test does not depend on destroy freeing the
    // frames at once.
    world.step_frames(1);
    EXPECT_EQ(FrameGuard::alive, 0);
    log.clear();
    world.step_frames(60);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(world.scheduler().running(), 0u);
}

TEST_F(RoutineTest, ADelayedCallFiresOnceInTheFrameItsGameTimeComes) {
    struct Case {
        float scale, seconds;
        int frame;
    } cases[] = {{1, 1.5f, 90}, {2, 1.5f, 45}, {1, 0, 1}};
    for (auto& c : cases) {
        World w;
        Log l;
        auto* r = w.create_object("r")->add_component<Runner>();
        r->log = &l;
        w.time().time_scale = c.scale;
        r->invoke("fire", c.seconds);
        w.step_frames(c.frame - 1);
        EXPECT_TRUE(l.empty()) << "scale " << c.scale << ": fired early";
        // Goes far past the due frame, so a second firing would add a line and fail the
        // comparison.
        w.step_frames(200);
        EXPECT_EQ(l, (Log{"fire@" + std::to_string(c.frame)})) << "scale " << c.scale;
    }
}

TEST_F(RoutineTest, ADelayedCallMadeByADelayedCallFiresInALaterFrame) {
    // Due at 0.5 * 60 = frame 30; the zero delay asked for there lands in frame 31, not in the
    // same pass.
    runner->invoke("fire_then_again", 0.5f);
    runner->invoke("no_such_operation", 0.5f);  // names nothing: does nothing
    world.step_frames(60);
    EXPECT_EQ(log, (Log{"first@30", "fire@31"}));
}

TEST_F(RoutineTest, DestroyOrCancelDropsPendingDelayedCalls) {
    Object* other = world.create_object("other");
    auto* cancelled = other->add_component<Runner>();
    cancelled->log = &log;
    runner->invoke("fire", 1.5f);
    cancelled->invoke("fire", 1.5f);
    // At frame 10 both calls are still pending, being due at frame 90; one is then dropped by
    // destroying its object, the other by cancelling.
    world.step_frames(10);
    world.destroy(obj);
    cancelled->cancel_invokes();
    world.step_frames(200);
    EXPECT_TRUE(log.empty());
}

TEST_F(RoutineTest, RoutinesEndWhenTheirObjectGoesInactiveThroughAParentButNotWhenTheBehaviourIsSwitchedOff) {
    Object* parent = world.create_object("parent");
    Object* panel = world.create_object("panel", parent);
    auto* on_panel = panel->add_component<Runner>();
    on_panel->log = &log;
    on_panel->start_routine(on_panel->stepping(100));
    runner->start_routine(runner->waiting(0.5f, "switched off"));
    runner->set_enabled(false);
    world.step_frames(2);
    EXPECT_EQ(FrameGuard::alive, 2);

    parent->set_active(false);
    EXPECT_EQ(FrameGuard::alive, 1) << "the panel's routine must end with its parent";
    parent->set_active(true);
    log.clear();
    // Reaches frame 42, past the switched-off runner's due frame 30, while a surviving panel
    // routine would have noted a step in each frame.
    world.step_frames(40);
    EXPECT_EQ(log, (Log{"switched off end@30"})) << "nothing resumes on the panel after it comes back";
    EXPECT_EQ(FrameGuard::alive, 0);
}
