// The snapshot room's stars on the shipped scene: each one lands with its own burst of sparkles,
// one after another and never together, and the praise pops in with a burst of its own.
#include <map>

#include "game/feedback/sparkle_burst.hpp"
#include "tests/game/shipped_fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using SparkleRoomTest = morsel::game::testing::ShippedContentTest;

TEST_F(SparkleRoomTest, EachStarLandsWithItsOwnBurstOneAfterAnotherAndThePraisePops) {
    // Seeds that give one star and three: both orders of the room are seen.
    std::map<int, int> seen;  // star count -> runs
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        world.random().reseed(seed);
        ASSERT_TRUE(world.load_scene_now("Room"));
        frame();
        double landed[3] = {-1, -1, -1};
        float praise_scale_at_show = -1;
        for (int f = 0; f < 60 * 11; ++f) {
            frame();
            Object* awesome = world.find("awesome");
            if (praise_scale_at_show < 0 && awesome && awesome->active_in_hierarchy())
                praise_scale_at_show = awesome->local_scale().x;
            for (int i = 0; i < 3; ++i) {
                auto* b = world.find(("star" + std::to_string(i + 1)).c_str())->get_component<SparkleBurst>();
                ASSERT_LE(b->bursts, 1) << "star " << i + 1 << " burst twice";
                if (b->bursts == 1 && landed[i] < 0) landed[i] = world.time().game_time;
            }
        }
        int stars = 0;
        for (double t : landed) stars += t >= 0;
        ASSERT_TRUE(stars == 1 || stars == 3) << stars;
        ++seen[stars];
        EXPECT_GE(landed[0], 0) << "the first star always lands";
        for (int i = 1; i < stars; ++i) EXPECT_GE(landed[i] - landed[i - 1], 0.45) << "star " << i + 1;

        Object* awesome = world.find("awesome");
        ASSERT_TRUE(awesome->active_in_hierarchy());
        EXPECT_LT(praise_scale_at_show, 0.9f) << "the praise pops in from small";
        EXPECT_NEAR(awesome->local_scale().x, 1.f, 1e-4f);
        EXPECT_EQ(awesome->get_component<SparkleBurst>()->bursts, 1);
        int sparkles = 0;
        world.for_each_object([&](Object& o) { sparkles += o.name() == "sparkle"; });
        EXPECT_EQ(sparkles, 0) << "every sparkle fades and goes";
    }
    EXPECT_EQ(seen.size(), 2u) << "these seeds should give both star counts";
}
