// The material alpha tween: it moves the alpha alone, so a colour tween on the same material can
// run beside it, and it dies with the material like the colour tween does.
#include <gtest/gtest.h>

#include "engine/tween.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

TEST(MaterialFade, AFadeBesideAColourTweenOnTheSameMaterialKeepsTheHueTheOtherWrites) {
    World world;
    auto mat = std::make_shared<Material>();
    mat->color = {0, 0, 0, 0};
    int faded = 0;
    // The fryer oil: its colour goes over 8 frames' worth, its alpha over twice as long.
    world.tweens().color(mat, {1, 0.5f, 0, 0}, 0.25f, {.ease = Ease::Linear});
    world.tweens().fade(mat, 1, 0.5f, {.ease = Ease::Linear, .on_complete = [&] { ++faded; }});
    world.step_frames(15);
    EXPECT_NEAR(mat->color.r, 1, 1e-5);
    EXPECT_NEAR(mat->color.a, 0.5f, 0.02f);
    world.step_frames(15);
    EXPECT_EQ(mat->color, (Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(faded, 1);
}

TEST(MaterialFade, AFadeOnAMaterialNobodyHoldsIsDroppedAndAKillByMaterialEndsIt) {
    World world;
    int done = 0;
    auto gone = std::make_shared<Material>();
    world.tweens().fade(gone, 0, 0.5f, {.on_complete = [&] { ++done; }});
    gone.reset();
    auto kept = std::make_shared<Material>();
    world.tweens().fade(kept, 0, 0.5f, {.on_complete = [&] { ++done; }});
    EXPECT_EQ(world.tweens().kill_target(kept.get()), 1);
    world.step_frames(60);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(world.tweens().running(), 0u);
    EXPECT_EQ(kept->color.a, 1);
}

}  // namespace
