#include <gtest/gtest.h>

#include "engine/world.hpp"
#include "near.hpp"

using namespace morsel;
using morsel::test_support::expect_near;

TEST(EulerAngles, RoundTripThroughQuaternionsKeepsTheAngles) {
    const Vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {80, 170, 350}, {300, 10, 200}};
    for (Vec3 e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        expect_near(Quat::euler(e).to_euler(), e, 0.01f);
    }
}

TEST(EulerAngles, AreAppliedAboutZThenXThenY) {
    // A point on +x turned 90 about z lands on +y; the following 90 about x takes it to +z.
    Vec3 p = Quat::euler({90, 0, 90}).rotate({1, 0, 0});
    expect_near(p, {0, 0, 1});
    // A 90 about y alone takes +z to +x.
    expect_near(Quat::euler({0, 90, 0}).rotate({0, 0, 1}), {1, 0, 0});
}

TEST(Reparenting, KeepsTheWorldPoseUnlessAskedNotTo) {
    World w;
    Object* parent = w.create_object("parent");
    parent->set_local_position({10, 0, 0});
    parent->set_local_euler_angles({0, 90, 0});
    parent->set_local_scale({2, 2, 2});
    Object* child = w.create_object("child");
    child->set_local_position({1, 2, 3});
    child->set_parent(parent);
    expect_near(child->position(), {1, 2, 3});
    expect_near(child->lossy_scale(), {1, 1, 1});
    expect_near(child->euler_angles(), {0, 0, 0}, 0.01f);
    // The same pose, said in the parent's turned and doubled space.
    expect_near(child->local_position(), {-1.5f, 1, -4.5f});
    expect_near(child->local_scale(), {0.5f, 0.5f, 0.5f});

    Object* other = w.create_object("other");
    other->set_local_position({1, 0, 0});
    other->set_parent(parent, false);
    expect_near(other->local_position(), {1, 0, 0});
    expect_near(other->position(), {10, 0, -2});  // doubled, turned a quarter about y, moved with the parent
}

TEST(Finding, SeesOnlyObjectsActiveInTheHierarchy) {
    World w;
    Object* a = w.create_object("a");
    Object* b = w.create_object("b", a);
    b->set_tag("eatable");
    EXPECT_EQ(w.find("b"), b);
    EXPECT_EQ(w.find_with_tag("eatable"), b);
    a->set_active(false);
    EXPECT_EQ(w.find("b"), nullptr);
    EXPECT_EQ(w.find_with_tag("eatable"), nullptr);
    EXPECT_EQ(w.find_any("b"), b);
}

TEST(Handles, ReadAbsentAfterASlotIsReused) {
    World w;
    Object* a = w.create_object("a");
    Ref<Object> ra(a);
    w.destroy(a);
    w.step_frames(1);
    Object* b = w.create_object("b");
    EXPECT_FALSE(ra);
    EXPECT_TRUE(Ref<Object>(b));
}
