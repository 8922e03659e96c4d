// The piece drag: pointer pixels to local units, with the piece's limits. Pointer phase only.
#include "game/eating/eating_drag_clamp.hpp"

namespace morsel::game {

void EatingDragClamp::on_pointer_press() { lastMousePos = world().input().position(); }

void EatingDragClamp::on_pointer_drag() {
    Vec3 now = world().input().position();
    float dx = now.x - lastMousePos.x, dy = now.y - lastMousePos.y;
    Vec3 p = object().local_position();
    p.x += dx * kUnitsPerPixel;
    p.y = clamp(p.y + dy * kUnitsPerPixel, minY, kMaxY);
    // The vertical movement, not the horizontal, takes the piece deeper.
    p.z = clamp(p.z + dy * kUnitsPerPixel, minz, maxz);
    object().set_local_position(p);
    lastMousePos = now;
}

void register_EatingDragClamp() {
    registry()
        .add<EatingDragClamp>("EatingDragClamp")
        .field("minY", &EatingDragClamp::minY)
        .field("minz", &EatingDragClamp::minz)
        .field("maxz", &EatingDragClamp::maxz)
        .state("lastMousePos", &EatingDragClamp::lastMousePos);
}

}  // namespace morsel::game
