// TweenAnimation as content uses it: fields set while a scene is being built, operations called by
// name, autoplay on the first enable, and the by-id operations across one object's animations.
#include <gtest/gtest.h>

#include "engine/graphic.hpp"
#include "engine/tween_animation.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

// gtest builds a new fixture for each test, so every test has its own world and card, while the
// type registry is shared by the whole process.
class TweenAnimationTest : public ::testing::Test {
protected:
    // This runs before each test in the same process, so registration has to tolerate being
    // repeated. The lookups by name below are dereferenced without a check and depend on it.
    void SetUp() override { register_tween_types(); }

    // Adds an animation the way a loader does: fields first, lifecycle once the build ends.
    TweenAnimation* add(Object* o, const std::function<void(TweenAnimation&)>& setup) {
        world.begin_build();
        auto* a = static_cast<TweenAnimation*>(o->add_component(*registry().find("TweenAnimation")));
        // Autoplay is on by default, so it is switched off here for tests that start the tween
        // themselves; setup runs afterwards and can switch it back on. A linear ease makes a value
        // halfway through simple arithmetic.
        a->autoplay = false;
        a->ease = "Linear";
        setup(*a);
        world.end_build();
        return a;
    }
    static void call(Component& c, const std::string& op, Value arg = {}) {
        const OpInfo* info = c.type()->op(op);
        // A failed assertion leaves only this helper, which is why it returns void; the calling
        // test carries on.
        ASSERT_NE(info, nullptr) << op;
        info->call(c, arg);
    }

    // Must stay above obj, whose initialiser creates an object in this world.
    World world;
    Object* obj = world.create_object("card");
};

}  // namespace

TEST_F(TweenAnimationTest, AutoplayStartsOnTheFirstEnableOnlyAndOtherwiseWaitsForPlay) {
    auto* auto_on = add(obj, [](TweenAnimation& a) {
        a.property = "local_move_y";
        a.end_float = 3;
        a.autoplay = true;
    });
    Object* other = world.create_object("other");
    auto* auto_off = add(other, [](TweenAnimation& a) {
        a.property = "scale";
        a.end_vec = {2, 2, 2};
    });
    world.step_frames(60);
    EXPECT_EQ(obj->local_position().y, 3.f);
    EXPECT_EQ(other->local_scale(), (Vec3{1, 1, 1}));

    // Back to zero, so that a replay would show up as y leaving zero again.
    obj->set_local_position({});
    obj->set_active(false);
    obj->set_active(true);  // a second enable does not replay
    world.step_frames(60);
    EXPECT_EQ(obj->local_position().y, 0.f);
    EXPECT_FALSE(auto_on->playing());

    call(*auto_off, "play");
    world.step_frames(30);
    // With the default duration a tween takes 60 frames, so after 30 the scale is 1 + (2 - 1) * 30
    // / 60 = 1.5.
    EXPECT_NEAR(other->local_scale().x, 1.5f, 1e-3f);
}

TEST_F(TweenAnimationTest, EveryPropertyDrivesItsOwnValueAndLeavesTheOthersAlone) {
    struct Pose {
        Vec3 position{}, euler{}, scale{1, 1, 1};
        Color color{1, 1, 1, 1};
    };
    struct Case {
        const char* property;
        Vec3 end_vec{};
        float end_float = 0;
        Color end_color{};
        int loops = 1;
        const char* loop_type = "restart";
        // The defaults describe an untouched object, so a row names only what its property should
        // change, and the checks below compare all the rest with the resting pose.
        Pose want{};
    } cases[] = {
        {.property = "move", .end_vec = {1, 2, 3}, .want = {.position = {1, 2, 3}}},
        {.property = "local_move", .end_vec = {4, 0, 0}, .want = {.position = {4, 0, 0}}},
        {.property = "local_move_x", .end_float = 5, .want = {.position = {5, 0, 0}}},
        {.property = "local_move_z", .end_float = -5, .want = {.position = {0, 0, -5}}},
        {.property = "rotate", .end_vec = {0, 0, 270}, .want = {.euler = {0, 0, -90}}},
        {.property = "local_rotate", .end_vec = {0, 45, 0}, .want = {.euler = {0, 45, 0}}},
        {.property = "scale", .end_vec = {3, 3, 3}, .want = {.scale = {3, 3, 3}}},
        {.property = "color", .end_color = {1, 0, 0, 0.5f}, .want = {.color = {1, 0, 0, 0.5f}}},
        {.property = "fade", .end_float = 0, .want = {.color = {1, 1, 1, 0}}},
        // Two yoyo loops come back to where they began.
        {.property = "local_move_y", .end_float = 9, .loops = 2, .loop_type = "yoyo", .want = {}},
    };
    for (auto& c : cases) {
        World w;
        Object* o = w.create_object("o");
        // Added for every row, not just the colour ones, so the other rows can show that they
        // leave the colour alone.
        o->add_component<Graphic>();
        w.begin_build();
        auto* a = static_cast<TweenAnimation*>(o->add_component(*registry().find("TweenAnimation")));
        a->property = c.property;
        a->end_vec = c.end_vec;
        a->end_float = c.end_float;
        a->end_color = c.end_color;
        a->loops = c.loops;
        a->loop_type = c.loop_type;
        a->delay = 0.5f;
        w.end_build();  // autoplay is on by default
        // The delay of 0.5 lasts 30 frames, and this stops one short of it.
        w.step_frames(29);
        EXPECT_EQ(o->local_position(), (Vec3{})) << c.property << ": moved inside its delay";
        // That makes 180 frames in all. The longest row needs 30 for the delay and 2 * 60 for its
        // yoyo loops, 150 together, so every row has finished.
        w.step_frames(151);
        SCOPED_TRACE(c.property);
        EXPECT_FALSE(a->playing());
        EXPECT_EQ(o->position(), c.want.position);
        // Compared as an angle between orientations, because different Euler angles can mean the
        // same turn: the rotate row ends at 270 about z and expects -90.
        EXPECT_LT(angle_between(o->rotation(), Quat::euler(c.want.euler)), 0.05f);
        EXPECT_EQ(o->local_scale(), c.want.scale);
        EXPECT_EQ(o->get_component<Graphic>()->color, c.want.color);
    }
}

TEST_F(TweenAnimationTest, PlayWhilePlayingChangesNothingAndKillStopsWhereItIs) {
    auto* a = add(obj, [](TweenAnimation& a) {
        a.property = "local_move_x";
        a.end_float = 10;
    });
    call(*a, "play");
    world.step_frames(30);
    call(*a, "play");
    world.step_frames(15);
    // 45 of 60 frames towards 10 is 7.5. Had the second play begun again, the value would be 2.5
    // from the original start or 6.25 from where it stood.
    EXPECT_NEAR(obj->local_position().x, 7.5f, 1e-3f);
    call(*a, "kill");
    world.step_frames(60);
    EXPECT_NEAR(obj->local_position().x, 7.5f, 1e-3f);
    EXPECT_FALSE(a->playing());
}

TEST_F(TweenAnimationTest, RestartPutsTheValueBackAndRunsTheWholeTweenAgain) {
    // A start other than zero tells a return to the recorded start from a plain reset to zero.
    obj->set_local_position({1, 0, 0});
    auto* a = add(obj, [](TweenAnimation& a) {
        a.property = "local_move_x";
        a.end_float = 11;
    });
    call(*a, "play");
    world.step_frames(60);
    EXPECT_EQ(obj->local_position().x, 11.f);
    call(*a, "restart");
    // Read before any frame runs: restart itself writes the start value, without waiting for the
    // next update.
    EXPECT_EQ(obj->local_position().x, 1.f);
    world.step_frames(30);
    EXPECT_NEAR(obj->local_position().x, 6.f, 1e-3f);
    call(*a, "restart");  // mid-way: back to the start again, not from here
    world.step_frames(15);
    // From the start this is 1 + 10 * 15 / 60 = 3.5. Restarting from the midpoint at 6 would have
    // given 7.25.
    EXPECT_NEAR(obj->local_position().x, 3.5f, 1e-3f);
}

TEST_F(TweenAnimationTest, ByIdOperationsReachEveryAnimationWithThatIdOnTheSameObjectOnly) {
    // Only this animation is kept, as the one the operations are called on; the scale animation
    // beside it must be reached through the shared id.
    auto* x = add(obj, [](TweenAnimation& a) {
        a.property = "local_move_x";
        a.end_float = 1;
        a.id = "pop";
    });
    add(obj, [](TweenAnimation& a) {
        a.property = "scale";
        a.end_vec = {2, 2, 2};
        a.id = "pop";
    });
    add(obj, [](TweenAnimation& a) {
        a.property = "local_move_y";
        a.end_float = 1;
        a.id = "other";
    });
    Object* elsewhere = world.create_object("elsewhere");
    add(elsewhere, [](TweenAnimation& a) {
        a.property = "local_move_x";
        a.end_float = 1;
        a.id = "pop";
    });
    call(*x, "play_by_id", std::string("pop"));
    world.step_frames(60);
    // Comparing the whole vector also shows that y stayed at 0, so the animation with the other id
    // never started.
    EXPECT_EQ(obj->local_position(), (Vec3{1, 0, 0}));
    EXPECT_EQ(obj->local_scale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(elsewhere->local_position(), (Vec3{}));

    call(*x, "restart_by_id", std::string("pop"));
    // Both values are rewound within the call, before any frame, and then the tweens run again.
    EXPECT_EQ(obj->local_position(), (Vec3{}));
    EXPECT_EQ(obj->local_scale(), (Vec3{1, 1, 1}));
    world.step_frames(60);
    EXPECT_EQ(obj->local_scale(), (Vec3{2, 2, 2}));
}

TEST_F(TweenAnimationTest, ColourWithoutAGraphicDoesNothing) {
    auto* a = add(obj, [](TweenAnimation& a) {
        a.property = "fade";
        a.end_float = 0;
    });
    call(*a, "play");
    EXPECT_FALSE(a->playing());
    world.step_frames(60);
    // No tween is left in the world's list either, so play did not start one that merely has
    // nothing to write to.
    EXPECT_EQ(world.tweens().running(), 0u);
}

TEST_F(TweenAnimationTest, ACopyTakesTheAuthoredValuesButNotTheRunningTween) {
    auto* a = add(obj, [](TweenAnimation& a) {
        a.property = "local_move_x";
        a.end_float = 8;
        a.autoplay = true;
    });
    world.step_frames(30);
    ASSERT_TRUE(a->playing());
    // Taken halfway, when x is 8 * 30 / 60 = 4, so the copy's own tween runs from 4 to 8.
    Object* copy = world.instantiate(*obj);
    auto* b = copy->get_component<TweenAnimation>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->end_float, 8.f);
    EXPECT_TRUE(b->playing());  // its own autoplay, from the copied position
    EXPECT_FALSE(b->tween() == a->tween());
    // The copy needs a full 60 frames of its own; the original had only 30 left.
    world.step_frames(60);
    EXPECT_EQ(copy->local_position().x, 8.f);
}

TEST_F(TweenAnimationTest, RegistrationExposesTheFieldsAndWarnsAboutNamesThatMeanNothing) {
    const TypeInfo* t = registry().find("TweenAnimation");
    ASSERT_NE(t, nullptr);
    for (const char* f : {"property", "end_vec", "end_color", "end_float", "duration", "ease", "loops", "loop_type",
                          "delay", "id", "autoplay"})
        EXPECT_NE(t->field(f), nullptr) << f;
    EXPECT_EQ(t->op("play_by_id")->arg, ArgType::String);

    struct Case {
        std::function<void(TweenAnimation&)> spoil;
        const char* says;
    } cases[] = {{[](TweenAnimation& a) { a.property = "wiggle"; }, "property"},
                 {[](TweenAnimation& a) { a.ease = "OutQuadd"; }, "ease"},
                 {[](TweenAnimation& a) { a.loop_type = "pingpong"; }, "loop_type"}};
    for (auto& c : cases) {
        // Built on its own, outside any object or world, so the checks can look at nothing but its
        // fields.
        TweenAnimation a;
        std::vector<std::string> warnings;
        for (auto& check : t->checks) check(a, warnings);
        // The defaults must pass without a warning. The list is then still empty for the second
        // pass, so a size of 1 there means that the one spoiled field warned once and the other
        // checks stayed silent.
        EXPECT_TRUE(warnings.empty());
        c.spoil(a);
        for (auto& check : t->checks) check(a, warnings);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.says), std::string::npos) << warnings[0];
    }
}
