// Where an object is on screen: a screen element's centre, or a 3D object seen through the main
// camera (project pixels, top-left). Nothing when it is behind the camera or there is none.
#pragma once
#include <optional>
#include <utility>

#include "engine/camera.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

inline std::optional<std::pair<float, float>> screen_of(World& w, const Object& o) {
    if (auto p = w.ui().screen_point(o)) return p;
    Camera* cam = Camera::main(w);
    if (!cam) return std::nullopt;
    Vec3 s = cam->world_to_screen_point(o.position());
    if (s.z <= 0) return std::nullopt;  // behind the camera
    return std::pair{s.x, s.y};
}

}  // namespace morsel::game
