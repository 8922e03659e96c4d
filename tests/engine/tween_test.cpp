// The tween service on the World's exact clock: timing and ease, loops, fast rotation, the
// exactly-once ending rule, kills, tweens made in completion steps, and targets that go away.
#include <gtest/gtest.h>

#include "engine/graphic.hpp"
#include "engine/tween.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

// A minimal target for value tweens, which reach level through accessors supplied by the test.
struct Gauge : Component {
    float level = 0;
};

// Each test gets a fresh fixture, so frame numbers start over and no tween is left from another
// test. The members depend on their order: tweens and obj are initialised from world, which must
// be declared before them.
class TweenTest : public ::testing::Test {
protected:
    World world;
    TweenService& tweens = world.tweens();
    Object* obj = world.create_object("target");
    std::vector<std::string> log;

    // The frame number is read when the returned function runs, not when note() is called, so
    // "a@30" means the step ran in frame 30. The function holds this and must not outlive the
    // fixture.
    std::function<void()> note(std::string what) {
        return [this, what] { log.push_back(what + "@" + std::to_string(world.time().frame)); };
    }
};

// Compares the rotations and not their angles, since different Euler triples can describe one
// rotation, such as 0 and 360 about z.
bool same_rotation(Quat a, Quat b) { return angle_between(a, b) < 0.05f; }

}  // namespace

TEST_F(TweenTest, AMoveFollowsOutQuadByDefaultAndLandsExactlyOnItsEndAfterItsDuration) {
    obj->set_local_position({2, 0, 0});
    Tween t = tweens.local_move(obj, {12, 4, 0}, 1.f);
    world.step_frames(30);  // half way: out-quad(0.5) = 0.75
    EXPECT_NEAR(obj->local_position().x, 2 + 10 * 0.75f, 1e-3f);
    EXPECT_NEAR(obj->local_position().y, 4 * 0.75f, 1e-3f);
    // That makes 59 of 60 frames, where the tween must still be short of its end. The next frame
    // finishes it, and the exact comparison below holds only if the end value itself is written.
    world.step_frames(29);
    EXPECT_TRUE(t.active());
    EXPECT_LT(obj->local_position().x, 12.f);
    world.step_frames(1);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(obj->local_position(), (Vec3{12, 4, 0}));
}

TEST_F(TweenTest, ATweenRunsOnGameTimeSoTimeScaleTwoHalvesItsRealDuration) {
    world.time().time_scale = 2;
    int done = 0;
    tweens.local_move_x(obj, 10, 1.f, {.ease = Ease::Linear, .on_complete = [&] { ++done; }});
    // Fifteen frames are a quarter of a real second but half a second of game time, hence 5 of 10.
    // After 29 frames the tween stands just under its full second, and frame 30 completes it.
    world.step_frames(15);
    EXPECT_NEAR(obj->local_position().x, 5.f, 1e-3f);
    world.step_frames(14);
    EXPECT_EQ(done, 0);
    world.step_frames(1);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, EveryEaseStartsAtZeroEndsAtOneAndKnownMidpointsHold) {
    // Walks the enum by number, so it relies on InOutBounce being the last ease. The margin of
    // 1e-3 still admits a plain 2^(10(t-1)) for InExpo, which gives about 0.00098 at zero.
    for (int e = 0; e <= static_cast<int>(Ease::InOutBounce); ++e) {
        EXPECT_NEAR(ease_value(static_cast<Ease>(e), 0.f), 0.f, 1e-3f) << "ease " << e;
        EXPECT_NEAR(ease_value(static_cast<Ease>(e), 1.f), 1.f, 1e-3f) << "ease " << e;
    }
    // The expected values follow from the usual formulas. InOutQuint at 0.75 is 1 - 16 * 0.25^5 =
    // 0.984375, and InBack dips below zero before it rises.
    struct Case {
        Ease e;
        float t, want;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},           {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},     {Ease::OutCubic, 0.5f, 0.875f},    {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InOutQuint, 0.75f, 0.984375f}, {Ease::OutSine, 1.f / 3, 0.5f},    {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutCirc, 0.5f, 0.8660254f},    {Ease::InBack, 0.5f, -0.0876975f}, {Ease::OutBounce, 0.5f, 0.765625f}};
    for (auto& c : cases) EXPECT_NEAR(ease_value(c.e, c.t), c.want, 1e-4f) << "ease " << static_cast<int>(c.e);
}

TEST_F(TweenTest, EaseNamesIgnoreCaseAndSeparatorsAndUnknownNamesAreRefused) {
    for (const char* name : {"OutQuad", "out_quad", "outquad", "Out-Quad"}) {
        // Starts from a different ease, so a parse that returned true without storing anything
        // would be noticed.
        Ease e = Ease::Linear;
        EXPECT_TRUE(parse_ease(name, e)) << name;
        EXPECT_EQ(e, Ease::OutQuad) << name;
    }
    Ease e = Ease::InBounce;
    EXPECT_TRUE(parse_ease("InOutElastic", e));
    EXPECT_EQ(e, Ease::InOutElastic);
    // A refused name must leave the output alone: e still holds the InOutElastic from the parse
    // before.
    EXPECT_FALSE(parse_ease("wobble", e));
    EXPECT_EQ(e, Ease::InOutElastic);
}

TEST_F(TweenTest, LoopsRestartOrYoyoAndFiniteLoopsCompleteOnceOnTheirLastValue) {
    // One loop takes 60 frames, so frames / 60 gives the loop and the position in it. 165 is 2.75:
    // two loops done and the third, forwards, at 7.5. 6015 is 100.25, which would show any drift
    // built up over a hundred restarts.
    struct Case {
        int loops;
        LoopType type;
        int frames;
        float want_x;
        bool active;
    } cases[] = {
        {2, LoopType::Restart, 90, 5.f, true},  // second loop, half way
        {2, LoopType::Restart, 120, 10.f, false},
        {2, LoopType::Yoyo, 80, 20.f / 3, true},  // coming back, a third of the way
        {2, LoopType::Yoyo, 120, 0.f, false},     // a yoyo with two loops ends where it began
        {3, LoopType::Yoyo, 180, 10.f, false},
        {-1, LoopType::Yoyo, 165, 7.5f, true},  // third loop (forwards), three quarters
        {-1, LoopType::Yoyo, 225, 2.5f, true},  // fourth loop (backwards), three quarters
        {-1, LoopType::Restart, 6015, 2.5f, true},
    };
    for (auto& c : cases) {
        // A world of its own per case, so each count of frames starts at zero.
        World w;
        Object* o = w.create_object("o");
        int done = 0;
        Tween t = w.tweens().local_move_x(
            o, 10, 1.f, {.ease = Ease::Linear, .loops = c.loops, .loop_type = c.type, .on_complete = [&] { ++done; }});
        w.step_frames(c.frames);
        SCOPED_TRACE(testing::Message() << "loops " << c.loops << " frames " << c.frames);
        EXPECT_NEAR(o->local_position().x, c.want_x, 1e-3f);
        EXPECT_EQ(t.active(), c.active);
        EXPECT_EQ(done, c.active ? 0 : 1);
        // Long enough for the finite cases caught midway to finish. A finished tween must not
        // complete again, and an endless one must not complete at all.
        w.step_frames(180);
        EXPECT_EQ(done, c.loops > 0 ? 1 : 0);
    }
}

TEST_F(TweenTest, FastRotationTurnsEachEulerAxisTheShorterWay) {
    // Each axis turns by the difference brought into half a circle. From 10 to 270 is +260, which
    // becomes -100, so half way is 10 - 50 = -40. From 90 to 900 is 810, less two turns 90, so
    // half way is 135.
    struct Case {
        Vec3 from, to, half_way;
    } cases[] = {
        {{0, 0, 350}, {0, 0, 10}, {0, 0, 0}},          // across 360, not back through 180
        {{0, 0, 0}, {0, 0, -360}, {0, 0, 0}},          // a full turn is no change at all
        {{0, 10, 0}, {0, 270, 0}, {0, -40, 0}},        // -100, not +260
        {{20, 0, 0}, {-20, 0, 0}, {0, 0, 0}},          // through zero on x
        {{0, 0, 90}, {0, 0, 720 + 180}, {0, 0, 135}},  // whole turns in the end value count for nothing
    };
    for (auto& c : cases) {
        World w;
        Object* o = w.create_object("o");
        o->set_local_euler_angles(c.from);
        w.tweens().local_rotate(o, c.to, 1.f, {.ease = Ease::Linear});
        w.step_frames(30);
        SCOPED_TRACE(testing::Message() << "to z " << c.to.z << " y " << c.to.y);
        EXPECT_TRUE(same_rotation(o->local_rotation(), Quat::euler(c.half_way)));
        w.step_frames(30);
        // Compared as a rotation because the angle reached may differ by whole turns: the third
        // case arrives at -90, which is the same as 270.
        EXPECT_TRUE(same_rotation(o->local_rotation(), Quat::euler(c.to)));
    }
}

TEST_F(TweenTest, AWorldRotationUnderATurnedParentEndsAtTheWorldAngles) {
    Object* parent = world.create_object("parent");
    parent->set_local_euler_angles({0, 90, 0});
    obj->set_parent(parent, false);
    tweens.rotate(obj, {0, 180, 30}, 0.5f);
    world.step_frames(30);
    // The end angles are world angles, so the parent's 90 degrees about y must come off the local
    // rotation: 180 - 90 leaves 90, with the 30 about z unchanged.
    EXPECT_TRUE(same_rotation(obj->rotation(), Quat::euler({0, 180, 30})));
    EXPECT_TRUE(same_rotation(obj->local_rotation(), Quat::euler({0, 90, 30})));
}

TEST_F(TweenTest, EachKindWritesItsOwnValueAndNothingElse) {
    Object* parent = world.create_object("parent");
    parent->set_local_position({100, 0, 0});
    obj->set_parent(parent, false);
    obj->set_local_position({1, 2, 3});
    auto* g = obj->add_component<Graphic>();
    g->color = {0.2f, 0.4f, 0.6f, 1};
    auto* gauge = obj->add_component<Gauge>();
    auto mat = std::make_shared<Material>();
    // The closures below refer to these locals, so they must live for as long as the tweens can
    // still run.
    float loose = 1;
    float captured_scale = 3;

    // The end is a world position. With the parent at 100, reaching 105 means a local x of 5, as
    // checked below.
    tweens.move(obj, {105, 0, 0}, 0.5f);
    tweens.scale(obj, {2, 2, 2}, 0.5f);
    tweens.fade(g, 0.25f, 0.5f);
    tweens.color(mat, {1, 0, 0, 1}, 0.5f);
    auto level = [](Gauge& x) { return x.level; };
    auto set_level = [](Gauge& x, float v) { x.level = v; };
    tweens.value(Ref<Gauge>(gauge), level, set_level, 8, 0.5f);  // captureless: the fast path
    auto scaled = [&](Gauge&, float v) { loose = v * captured_scale; };
    tweens.value(
        Ref<Gauge>(gauge), [](Gauge&) { return 0.f; }, scaled, 2, 0.5f);  // a closure: wrapped
    // All six tweens last 30 frames, so they end in the same pass, each on its exact end value.
    // The closure stores 2 * 3 = 6 in loose.
    world.step_frames(30);

    EXPECT_EQ(obj->position(), (Vec3{105, 0, 0}));
    EXPECT_EQ(obj->local_position(), (Vec3{5, 0, 0}));
    EXPECT_EQ(obj->local_scale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(g->color, (Color{0.2f, 0.4f, 0.6f, 0.25f}));  // fade leaves the hue alone
    EXPECT_EQ(mat->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(gauge->level, 8.f);
    EXPECT_EQ(loose, 6.f);

    tweens.local_move_y(obj, -1, 0.5f);
    // The delay takes the whole of the next 30 frames. In the frame where it runs out hardly any
    // time is left to spend, so the colour is still at its start when checked.
    tweens.color(g, {0, 0, 0, 0}, 0.5f, {.delay = 0.5f});
    float plain = 4;
    tweens.value([&] { return plain; }, [&](float v) { plain = v; }, 0, 1.f, {.ease = Ease::Linear});
    world.step_frames(30);
    EXPECT_EQ(obj->local_position(), (Vec3{5, -1, 0}));  // only y moved
    EXPECT_NEAR(g->color.r, 0.2f, 1e-4f);                // its delay has only just run out
    EXPECT_NEAR(g->color.a, 0.25f, 1e-4f);
    EXPECT_NEAR(plain, 2.f, 1e-3f);
    // The colour's half second and the second half of plain's full second end together here.
    world.step_frames(30);
    EXPECT_EQ(g->color, (Color{0, 0, 0, 0}));
    EXPECT_EQ(plain, 0.f);
}

TEST_F(TweenTest, StartValuesAreReadWhenTheDelayEndsNotWhenTheTweenIsMade) {
    tweens.local_move_x(obj, 10, 1.f, {.ease = Ease::Linear, .delay = 0.5f});
    world.step_frames(10);
    EXPECT_EQ(obj->local_position().x, 0.f);  // waiting leaves the value alone
    // Moved during the delay, after the tween was made. Half way from 6 to 10 is 8, whereas a
    // start value read at creation would have given 5.
    obj->set_local_position({6, 0, 0});
    world.step_frames(20 + 30);
    EXPECT_NEAR(obj->local_position().x, 8.f, 1e-3f);
}

TEST_F(TweenTest, CompletionStepsRunOnceInEndOrderAfterTheLastValueIsWritten) {
    Object* other = world.create_object("other");
    // The check inside the step proves that the last value is already in place when the step runs.
    tweens.local_move_x(obj, 1, 0.5f, {.on_complete = [&] {
                            EXPECT_EQ(obj->local_position().x, 1.f);
                            note("a")();
                        }});
    tweens.local_move_x(other, 1, 0.25f, {.on_complete = note("b")});
    tweens.local_move_y(obj, 1, 0.5f, {.on_complete = note("c")});
    world.step_frames(120);
    // b ends first although it was made second. a and c end in the same frame and so keep the
    // order in which they were made.
    EXPECT_EQ(log, (std::vector<std::string>{"b@15", "a@30", "c@30"}));
    EXPECT_EQ(tweens.running(), 0u);
}

TEST_F(TweenTest, ATweenMadeInACompletionStepStartsInTheNextFrame) {
    // Declared outside because the step assigns it while the tests after it need the handle.
    Tween follow;
    tweens.local_move_x(obj, 1, 0.5f, {.on_complete = [&] {
                            follow = tweens.local_move_y(obj, 6, 1.f, {.ease = Ease::Linear});
                            tweens.local_move_z(obj, 3, 0.f, {.on_complete = note("zero")});
                        }});
    world.step_frames(30);
    EXPECT_TRUE(follow.active());
    // Both new tweens exist since frame 30 but have not been stepped, not even the one with zero
    // duration. One frame later, y has moved by 6 / 60 = 0.1.
    EXPECT_EQ(obj->local_position().y, 0.f);
    EXPECT_EQ(obj->local_position().z, 0.f);
    EXPECT_TRUE(log.empty());
    world.step_frames(1);
    EXPECT_NEAR(obj->local_position().y, 0.1f, 1e-4f);
    EXPECT_EQ(log, (std::vector<std::string>{"zero@31"}));
}

TEST_F(TweenTest, ACompletionStepMayEndTweensThatHaveNotBeenSteppedThisFrame) {
    // The first tween's step refers to this handle before it has a value. That works because the
    // handle is filled below, before any frame runs.
    Tween later;
    tweens.local_move_x(obj, 1, 0.5f, {.on_complete = [&] {
                            later.kill();
                            tweens.kill_id("chain", true);
                        }});
    later = tweens.local_move_y(obj, 1, 0.5f, {.on_complete = note("later")});
    tweens.local_move_z(obj, 2, 5.f, {.id = "chain", .on_complete = note("chain")});
    world.step_frames(30);
    // later was due to end in this same frame, but the first tween was stepped before it and
    // killed it, so it neither completes nor reaches 1. chain is made to complete long before its
    // five seconds are up.
    EXPECT_EQ(log, (std::vector<std::string>{"chain@30"}));
    EXPECT_EQ(obj->local_position().z, 2.f);
    EXPECT_LT(obj->local_position().y, 1.f);
    world.step_frames(60);
    EXPECT_EQ(log.size(), 1u);
}

// The third case has two loops left, so its single turn leads back to 0. The fourth is killed at
// frame 70, in its second loop and heading back; one turn remains, so it ends forwards at 10. The
// last is still in its delay and reads its start before jumping.
TEST_F(TweenTest, KillingEndsATweenOnceWithOrWithoutItsCompletion) {
    struct Case {
        const char* what;
        TweenOptions opt;
        int frames_before;
        bool complete;
        float want_x;
    } cases[] = {
        {"plain kill keeps the mid value", {.ease = Ease::Linear}, 30, false, 5},
        {"kill with completion jumps to the end", {.ease = Ease::Linear}, 30, true, 10},
        {"an even yoyo completes back at its start", {.loops = 2, .loop_type = LoopType::Yoyo}, 10, true, 0},
        {"an odd yoyo completes at its end", {.loops = 3, .loop_type = LoopType::Yoyo}, 70, true, 10},
        {"completing in the delay reads the start then ends", {.delay = 5}, 30, true, 10},
    };
    for (auto& c : cases) {
        World w;
        Object* o = w.create_object("o");
        int done = 0;
        // Copied for each case so the step can be added without changing the table.
        TweenOptions opt = c.opt;
        opt.on_complete = [&] { ++done; };
        Tween t = w.tweens().local_move_x(o, 10, 1.f, std::move(opt));
        w.step_frames(c.frames_before);
        t.kill(c.complete);
        // Asking for completion makes this the stricter check: after a plain kill it must not run
        // the step late, and after a completing one it must not run it twice.
        t.kill(true);  // a second kill finds nothing
        w.step_frames(120);
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(o->local_position().x, c.want_x, 1e-3f);
        EXPECT_EQ(done, c.complete ? 1 : 0);
        EXPECT_FALSE(t.active());
    }
}

TEST_F(TweenTest, KillByIdAndByTargetEndOnlyTheirOwnTweens) {
    Object* other = world.create_object("other");
    int done = 0;
    auto count = [&] { ++done; };
    tweens.local_move_x(obj, 1, 1.f, {.id = "shake", .on_complete = count});
    tweens.local_move_y(other, 1, 1.f, {.id = "shake", .on_complete = count});
    Tween keep = tweens.local_move_z(obj, 1, 1.f, {.id = "slide", .on_complete = count});
    // An id can span several targets, and the result counts the tweens ended. The second call
    // returns 0 because those are already gone.
    EXPECT_EQ(tweens.kill_id("shake"), 2);
    EXPECT_EQ(tweens.kill_id("shake"), 0);
    EXPECT_TRUE(keep.active());
    Tween on_other = tweens.scale(other, {2, 2, 2}, 1.f);
    // obj has one tween left, keep, because its "shake" was killed above without completion. Hence
    // the count of 1 and a single completed step.
    EXPECT_EQ(tweens.kill_target(obj->ref(), true), 1);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(obj->local_position().z, 1.f);
    EXPECT_TRUE(on_other.active());
    world.step_frames(90);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, ChainedSettersConfigureATweenAndDoNothingOnceItHasEnded) {
    int done = 0;
    Tween t = tweens.local_move_x(obj, 10, 1.f)
                  .ease(Ease::Linear)
                  .loops(2, LoopType::Yoyo)
                  .delay(0.5f)
                  .id("swing")
                  .on_complete([&] { ++done; });
    // The setters take effect after the tween is made because no frame has run yet; the start
    // value is still unread.
    world.step_frames(30 + 45);  // delay, then three quarters of the first loop
    EXPECT_NEAR(obj->local_position().x, 7.5f, 1e-3f);
    // These 75 frames finish the first loop (15) and the whole way back (60), which ends the yoyo
    // at 0.
    world.step_frames(45 + 30);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(obj->local_position().x, 0.f);
    t.loops(-1).ease(Ease::InBack).on_complete([&] { done += 10; });
    Tween fresh = tweens.local_move_y(obj, 1, 0.5f);  // may reuse the old slot
    // The old handle must not reach a newer tween, even one in the same slot. If any call on it
    // had worked, done would have become 2 or 11.
    t.kill(true);
    EXPECT_TRUE(fresh.active());
    EXPECT_EQ(tweens.kill_id("swing"), 0);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, ATweenOnADestroyedTargetIsDroppedWithoutCompletingWhateverItsKind) {
    // With a duration of 30 frames, 29 stops one frame short of the end, so the target vanishes
    // just before the tween would complete.
    struct Timing {
        const char* what;
        float delay;
        int frames_before_destroy;
    } timings[] = {{"running", 0, 10}, {"in its delay", 1, 10}, {"in the frame it would end", 0, 29}};
    // mat is a reference so that the material case can hand ownership to the caller. Held only
    // inside the lambda, the material would be gone before the first frame.
    struct Scene {
        World& w;
        Object* o;
        MaterialRef& mat;
    };
    using Make = void (*)(Scene&, TweenOptions);
    std::pair<const char*, Make> kinds[] = {
        {"move",
         [](Scene& s, TweenOptions opt) {
             s.w.tweens().move(s.o, {1, 1, 1}, 0.5f, opt);
         }},
        {"local_rotate",
         [](Scene& s, TweenOptions opt) {
             s.w.tweens().local_rotate(s.o, {0, 90, 0}, 0.5f, opt);
         }},
        {"fade", [](Scene& s, TweenOptions opt) { s.w.tweens().fade(s.o->add_component<Graphic>(), 0, 0.5f, opt); }},
        {"value",
         [](Scene& s, TweenOptions opt) {
             auto get = [](Gauge& g) { return g.level; };
             auto set = [](Gauge& g, float v) { g.level = v; };
             s.w.tweens().value(Ref<Gauge>(s.o->add_component<Gauge>()), get, set, 1, 0.5f, opt);
         }},
        {"material",
         [](Scene& s, TweenOptions opt) {
             s.mat = std::make_shared<Material>();
             s.w.tweens().color(s.mat, {0, 0, 0, 0}, 0.5f, opt);
         }},
    };
    for (auto& [kind, make] : kinds) {
        // Every kind is tried with every timing, each in a new world, so running() counts just the
        // tween under test.
        for (auto& c : timings) {
            World w;
            Object* o = w.create_object("o");
            MaterialRef mat;
            int done = 0;
            Scene scene{w, o, mat};
            make(scene, {.delay = c.delay, .on_complete = [&] { ++done; }});
            w.step_frames(c.frames_before_destroy);
            // Ends the target for the kinds bound to the object or its components. For the
            // material case the reset below does so instead, and for the others mat is empty and
            // the reset does nothing.
            w.destroy(o);
            mat.reset();  // the last holder lets go of the material
            w.step_frames(120);
            SCOPED_TRACE(testing::Message() << kind << ", " << c.what);
            EXPECT_EQ(done, 0);
            EXPECT_EQ(w.tweens().running(), 0u);
        }
    }
}

TEST_F(TweenTest, AZeroDurationCompletesInTheFrameItStarts) {
    tweens.local_move_x(obj, 4, 0.f, {.on_complete = note("now")});
    tweens.local_move_y(obj, 5, 0.f, {.delay = 0.5f, .on_complete = note("after delay")});
    // All three loops pass within one frame. Being an odd number of yoyo loops, they finish at the
    // end value, 6.
    tweens.local_move_z(obj, 6, 0.f, {.loops = 3, .loop_type = LoopType::Yoyo, .on_complete = note("three")});
    // Making a tween runs no step, even with a zero duration; the first completion waits for a
    // frame.
    EXPECT_TRUE(log.empty());
    world.step_frames(1);
    // y is still 0 because its half second of delay runs out in frame 30, and it completes in that
    // same frame.
    EXPECT_EQ(obj->local_position(), (Vec3{4, 0, 6}));
    world.step_frames(29);
    EXPECT_EQ(log, (std::vector<std::string>{"now@1", "three@1", "after delay@30"}));
    EXPECT_EQ(obj->local_position().y, 5.f);
}

TEST_F(TweenTest, ClearDropsEverythingSilentlyAndHandlesGoInactive) {
    int done = 0;
    Tween a = tweens.local_move_x(obj, 1, 1.f, {.on_complete = [&] { ++done; }});
    world.step_frames(1);
    // Unlike a kill with completion, this runs no steps, and the 90 frames after it show that
    // nothing is left to run one later.
    tweens.clear();
    EXPECT_FALSE(a.active());
    EXPECT_EQ(tweens.running(), 0u);
    world.step_frames(90);
    EXPECT_EQ(done, 0);
}
