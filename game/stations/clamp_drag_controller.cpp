// The sprinkle jar's drag (see ClampDragController.hpp). Runs in the pointer phase.
#include "game/stations/clamp_drag_controller.hpp"

#include "game/feedback/vibration_manager.hpp"
#include "game/stations/kitchen_controller.hpp"

namespace morsel::game {

namespace {
// World units per screen pixel of drag.
constexpr float kDragScale = 0.001f;
}  // namespace

void ClampDragController::on_pointer_press() { lastMousePos = world().input().position(); }

void ClampDragController::on_pointer_drag() {
    KitchenController* k = kitchencontroller.get();
    if (!k || !k->issprinklejarmove) return;
    counter += 1;
    if (counter % 2 == 0) VibrationManager::Instance(world()).SoftVibration();
    Vec3 pointer = world().input().position();
    Vec3 p = object().position();
    // The pointer's vertical movement drives world Z: the jar moves over the counter, not up.
    float x = clamp(p.x + (pointer.x - lastMousePos.x) * kDragScale, minX, maxX);
    float z = clamp(p.z + (pointer.y - lastMousePos.y) * kDragScale, minz, maxz);
    float y = clamp(p.y, minY, maxY);
    object().set_position({x, y, z});
    lastMousePos = pointer;
}

void register_ClampDragController() {
    using C = ClampDragController;
    registry()
        .add<C>("ClampDragController")
        .field("minX", &C::minX)
        .field("maxX", &C::maxX)
        .field("minY", &C::minY)
        .field("maxY", &C::maxY)
        .field("minz", &C::minz)
        .field("maxz", &C::maxz)
        .field("kitchencontroller", &C::kitchencontroller)
        .state("lastMousePos", &C::lastMousePos)
        .state("counter", &C::counter);
}

}  // namespace morsel::game
