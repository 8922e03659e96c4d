/*
 * Each frame, eases the layer's x and z towards the pouring object, clamped so its edges stay
 * within the area, and leaves it in place when no pour is playing.
 */
#include "game/feedback/landing_spot.hpp"

#include <algorithm>
#include <cmath>

#include "engine/components.hpp"

namespace morsel::game {

void LandingSpot::on_frame_tick() {
    Object* from = pour.get();
    Object* under = area.get();
    if (!from || !under) return;
    auto* ps = from->get_component<ParticleSystem>();
    if (!ps || !ps->is_playing()) return;
    Vec3 here = object().position(), want = from->position();
    Vec3 c = under->position(), room = under->lossy_scale() * 0.5f, half = object().lossy_scale() * 0.5f;
    // Where its centre may be so that all of it stays on the area.
    auto keep = [](float v, float centre, float slack) {
        // A layer wider than the area would give negative slack; 0 pins it to the centre and keeps
        // clamp's bounds in order. Half sizes of 2 and 0.5 leave 1.5 either way.
        slack = std::max(slack, 0.f);
        return std::clamp(v, centre - slack, centre + slack);
    };
    float x = keep(want.x, c.x, room.x - half.x), z = keep(want.z, c.z, room.z - half.z);
    // The exponential makes the catching up independent of the frame rate: with follow at 8, about
    // 0.125 of the gap at 60 frames a second.
    float k = 1 - std::exp(-follow * world().time().delta);
    object().set_position({here.x + (x - here.x) * k, here.y, here.z + (z - here.z) * k});
}

void register_LandingSpot() {
    registry()
        .add<LandingSpot>("LandingSpot")
        .field("pour", &LandingSpot::pour)
        .field("area", &LandingSpot::area)
        .field("follow", &LandingSpot::follow)
        .error_check([](const LandingSpot& l, std::vector<std::string>& e) {
            if (!l.pour) e.push_back("pour: nothing that pours onto the layer");
            if (!l.area) e.push_back("area: nothing for the layer to lie on");
        });
}

}  // namespace morsel::game
