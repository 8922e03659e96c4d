// The spinner: speed in degrees per game second about the object's own axes, in both modes.
#include "game/feedback/autorotate.hpp"

#include "fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

TEST_F(GameTest, AutorotateTurnsAboutItsOwnAxesAtItsSpeedInGameTimeInEitherMode) {
    struct Case {
        const char* what;
        Vec3 speed;
        bool local;
        float time_scale;
        double real_seconds;
        Vec3 turned;  // Euler degrees about its own axes over the run
    } cases[] = {
        {"zero speed leaves it be", {0, 0, 0}, true, 1, 1, {0, 0, 0}},
        {"a quarter turn a second, local", {0, 90, 0}, true, 1, 1, {0, 90, 0}},
        {"a quarter turn a second, world", {0, 90, 0}, false, 1, 1, {0, 90, 0}},
        {"time scale 2 turns it twice as fast", {0, 90, 0}, true, 2, 0.5, {0, 90, 0}},
        {"time scale 2, world", {0, 90, 0}, false, 2, 0.5, {0, 90, 0}},
        {"about x", {45, 0, 0}, false, 1, 1, {45, 0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Under a turned parent and itself tilted, so own axes, parent axes and world axes differ.
        Object* parent = world.create_object("stand");
        parent->set_euler_angles({0, 0, 40});
        Object* star = world.create_object("star", parent);
        star->set_local_euler_angles({30, 10, 0});
        auto* a = star->add_component<Autorotate>();
        a->rotationSpeed = c.speed;
        a->localSpace = c.local;
        world.time().time_scale = c.time_scale;
        frame();  // measured from its first tick
        Quat start = star->rotation();
        run(c.real_seconds);
        world.time().time_scale = 1;

        Quat want = start * Quat::euler(c.turned);
        EXPECT_NEAR(angle_between(start, star->rotation()), angle_between(start, want), 0.05);
        Vec3 f = star->rotation().rotate({0, 0, 1}), wf = want.rotate({0, 0, 1});
        Vec3 u = star->rotation().rotate({0, 1, 0}), wu = want.rotate({0, 1, 0});
        EXPECT_NEAR(f.x, wf.x, 1e-3);
        EXPECT_NEAR(f.y, wf.y, 1e-3);
        EXPECT_NEAR(f.z, wf.z, 1e-3);
        EXPECT_NEAR(u.x, wu.x, 1e-3);
        EXPECT_NEAR(u.y, wu.y, 1e-3);
        EXPECT_NEAR(u.z, wu.z, 1e-3);
        EXPECT_EQ(a->Trans.get(), star);
        world.destroy(parent);
        frame();
    }
}
