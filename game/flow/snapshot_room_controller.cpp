// The snapshot room's dish, camera and day advance (see the header). The loading panel is a
// template; without it the room still leaves for the next day, saying why in the log.
// Runs at scene start and in operations called by buttons and animation events.
#include "game/flow/snapshot_room_controller.hpp"

#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "game/common.hpp"
#include "game/flow/packing_script.hpp"
#include "game/flow/photo_capture.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

namespace {
// Shared by the needs_template declaration and the call that instantiates it, so the two names
// cannot drift apart.
constexpr const char* kLoadingTemplate = "LoadingCanvas";
// The last index, not a count: 6 goes with the 7 materials given in GirlShirtColorManager's
// registration.
constexpr int kLastShirt = 6;
// Also the last index of the dishes array in on_start, so a fourth dish needs both changed.
constexpr int kLastDish = 2;
}  // namespace

void SnapshotRoomController::on_start() {
    // The income is set, not added to, so entering the room again does not pile it up.
    write(world(), keys::income, 4);
    Ref<Object> dishes[] = {sandwich, meat, cheese};
    int day = read(world(), keys::levelcounter);
    // 0 shows the sandwich, 1 the meat and 2 the cheese. A stored value outside that range shows
    // no dish instead of indexing past the array.
    if (day >= 0 && day <= kLastDish)
        if (Object* d = dishes[day].get()) d->set_active(true);
}

void SnapshotRoomController::setFoodChild() {
    Object* food = world().find("eatable");
    Object* h = hand.get();
    if (!food || !h) return;
    // The parent has to change first, because the local position set next is measured from the
    // hand.
    food->set_parent(h, true);
    if (const Object* pivot = handpivot.get()) food->set_local_position(pivot->local_position());
}

void SnapshotRoomController::takeSS() {
    Camera* cam = Camera::main(world());
    if (!cam) return;
    Ref<Object> c = cam->object().ref();
    world().tweens().local_move(c, kPhotoPosition, 1);
    world().tweens().local_rotate(c, kPhotoEuler, 1);
}

void SnapshotRoomController::callTakeScreenShot() {
    // Without a PackingScript in the world the call does nothing.
    if (auto* p = PackingScript::instance(world())) p->takeScreenShot();
}

// The shirt and dish indexes wrap on their own cycles of 7 and 3, while the day count only climbs:
// with shirt 6, dish 2 and days 5 stored, the next visit finds 0, 0 and 6. The flag goes up before
// the writes, so a repeated press leaves them alone.
void SnapshotRoomController::loadNextScene() {
    if (dayadvanced) return;
    dayadvanced = true;
    advance_wrapping(world(), keys::girlsshirtmaterials, kLastShirt);
    advance_wrapping(world(), keys::levelcounter, kLastDish);
    write(world(), keys::days, saturating_add(read(world(), keys::days), 1));
    // Once the panel exists, the scene change is left to it; the direct load below is only for a
    // missing template.
    if (world().instantiate_template(kLoadingTemplate)) return;
    log_error(world(), std::string("The template \"") + kLoadingTemplate +
                           "\" is missing; going straight to the next day's decoration scene.");
    world().load_scene(scenes::decorationscene);
}

void register_SnapshotRoomController() {
    using S = SnapshotRoomController;
    registry()
        .add<S>("SSRoomController")
        .field("sandwich", &S::sandwich)
        .field("meat", &S::meat)
        .field("cheese", &S::cheese)
        .field("hand", &S::hand)
        .field("handpivot", &S::handpivot)
        .state("dayadvanced", &S::dayadvanced)
        .op("setFoodChild", &S::setFoodChild)
        .op("takeSS", &S::takeSS)
        .op("callTakeScreenShot", &S::callTakeScreenShot)
        .op("loadNextScene", &S::loadNextScene)
        .needs_template(kLoadingTemplate);
}

}  // namespace morsel::game
