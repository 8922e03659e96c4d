// The coating under the jar: it follows where the sprinkles land only while they fall, never
// hangs off the cheese, and once grown to the cheese's size it covers it exactly.
#include "game/feedback/landing_spot.hpp"
#include "engine/components.hpp"
#include "fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

TEST_F(GameTest, TheCoatingFollowsTheFallingSprinklesWithinTheCheeseAndEndsCoveringIt) {
    Object* cheese = world.create_object("cheese");
    cheese->set_position({2, 0, -3});
    cheese->set_local_scale({1.2f, 0.05f, 0.8f});
    Object* mouth = world.create_object("mouth");
    auto* sprinkles = mouth->add_component<ParticleSystem>();
    Object* coat = world.create_object("coat");
    coat->set_position({2, 0.05f, -3});
    coat->set_local_scale({0.2f, 0.02f, 0.2f});
    auto* spot = coat->add_component<LandingSpot>();
    spot->pour = mouth->ref();
    spot->area = cheese->ref();
    frame();

    mouth->set_position({5, 1, -3});  // far to the right of the cheese
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(coat->position().x, 2, 1e-5) << "moved while nothing was falling";

    sprinkles->play();
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_NEAR(coat->position().x, 2.5f, 1e-3) << "the coating's edge stops at the cheese's";
    EXPECT_NEAR(coat->position().z, -3, 1e-3);
    EXPECT_NEAR(coat->position().y, 0.05f, 1e-6) << "only x and z move";

    mouth->set_position({1.8f, 1, -2.9f});  // over the cheese: right under it
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_NEAR(coat->position().x, 1.8f, 1e-3);
    EXPECT_NEAR(coat->position().z, -2.9f, 1e-3);

    coat->set_local_scale({1.2f, 0.02f, 0.8f});  // grown to the cheese's size
    for (int i = 0; i < 120; ++i) frame();
    EXPECT_NEAR(coat->position().x, 2, 1e-3);
    EXPECT_NEAR(coat->position().z, -3, 1e-3);
}
