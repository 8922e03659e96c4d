// The sprinkle jar on every set-up of the shipped cheese kitchen: wherever its drag limits let it
// go, its mouth, turned over, is over the cheese and a little above the coating, and pours
// downwards; the coating lies on top of the poured cream, not under it.
#include <cmath>

#include "engine/components.hpp"
#include "engine/render/scene_renderer.hpp"
#include "game/stations/clamp_drag_controller.hpp"
#include "game/stations/kitchen_controller.hpp"
#include "tests/game/shipped_fixture.hpp"

using namespace morsel;
using namespace morsel::game;

namespace {

class JarReach : public morsel::game::testing::ShippedContentTest {
protected:
    KitchenController* station() {
        KitchenController* found = nullptr;
        world.for_each_object([&](Object& o) {
            if (auto* k = o.get_component<KitchenController>(); k && !found && k->active_and_enabled()) found = k;
        });
        return found;
    }
};

}  // namespace

TEST_F(JarReach, TheTurnedJarsMouthStaysOverTheCheeseAndAboveTheCoatingEverywhereItCanBeDragged) {
    for (int pattern = 0; pattern < 4; ++pattern) {
        SCOPED_TRACE(pattern);
        prefs().set_int("levelcounter", 2);
        prefs().set_int("cheesepattern", pattern);
        ASSERT_TRUE(world.load_scene_now("kitchen scene"));
        frame();
        KitchenController* k = station();
        ASSERT_NE(k, nullptr);
        Object* jar = k->sprinklejar.get();
        auto* clamp = jar->get_component<ClampDragController>();
        ASSERT_NE(clamp, nullptr);
        Object* mouth = jar->child(0);
        ASSERT_NE(mouth->get_component<ParticleSystem>(), nullptr);
        auto* look = mouth->get_component<ParticleLook>();
        ASSERT_NE(look, nullptr);

        Object* cheese = k->creamblend->find_child("cheesebase");
        ASSERT_NE(cheese, nullptr);
        Vec3 c = cheese->position(), half = cheese->lossy_scale() * 0.5f;
        Object* coat = k->cheezopacity.get();
        float coat_bottom = coat->position().y - coat->lossy_scale().y * 0.5f;
        float coat_top = coat->position().y + coat->lossy_scale().y * 0.5f;

        // The cream where the pour leaves it: the pan in its pouring pose, its cream at full size.
        Object* pan = k->creampanmoveable.get();
        pan->set_local_position(k->creampanposition->local_position());
        pan->set_local_euler_angles(k->creampanposition->local_euler_angles());
        pan->set_local_scale(k->creampandefaultscale);
        Object* cream = pan->child(0);
        float cream_top = cream->position().y + cream->lossy_scale().y * 0.5f;
        EXPECT_GT(coat_bottom, cream_top) << "the coating is hidden in the cream";

        // Turned over as the station turns it, at its sprinkling height, in each corner it can reach.
        jar->set_local_euler_angles({180, 0, 0});
        float y = k->sprinklejartransform->position().y;
        Vec3 start = k->sprinklejartransform->position();
        EXPECT_TRUE(start.x >= clamp->minX && start.x <= clamp->maxX && start.z >= clamp->minz &&
                    start.z <= clamp->maxz)
            << "the jar starts outside its own limits";
        for (float x : {clamp->minX, clamp->maxX})
            for (float z : {clamp->minz, clamp->maxz}) {
                SCOPED_TRACE(::testing::Message() << "jar at " << x << ", " << z);
                jar->set_position({x, y, z});
                Vec3 m = mouth->position();
                EXPECT_LE(std::abs(m.x - c.x), half.x) << "mouth beside the cheese";
                EXPECT_LE(std::abs(m.z - c.z), half.z) << "mouth in front of or behind the cheese";
                EXPECT_GT(m.y, coat_top);
                EXPECT_LT(m.y, coat_top + 0.5f) << "mouth too high over the cheese";
                Vec3 pour = mouth->rotation().rotate(look->direction);
                EXPECT_LT(pour.y, -0.9f) << "the sprinkles do not fall out of the mouth";
            }
        if (look->floor_y > -1e9f) { EXPECT_NEAR(look->floor_y, coat_top, 0.05f) << "sprinkles lie off the coating"; }
    }
}
