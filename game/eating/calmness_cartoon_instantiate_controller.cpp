// The bubble timer and the bubble itself. Physics tick only.
#include "game/eating/calmness_cartoon_instantiate_controller.hpp"

#include "game/keys.hpp"

namespace morsel::game {

// Two stages turn held physics steps into coins and a bubble. Each held step runs the period down
// and counts a finished one; at a count of 2 the counter returns to 0 and make_bubble() runs.
// Releasing the pointer keeps both the time left and the count, so the next hold carries on from
// there.
void CalmnessCartoonInstantiateController::on_physics_tick() {
    if (!world().input().held()) return;
    if (time > 0) {
        time -= world().time().fixed_delta;
        if (time < 0) {
            time = 0;
            counter += 1;
        }
    }
    // The first held step only arms the timer.
    if (time == 0) time = delay;
    if (counter == 2) {
        counter = 0;
        make_bubble();
    }
}

void CalmnessCartoonInstantiateController::make_bubble() {
    // The coins are credited before the template is looked up, so they are paid even when no
    // bubble can be made.
    write(world(), keys::coin, saturating_add(read(world(), keys::coin), 2));
    Object* prefab = calmnesscartoonprefab.get();
    if (!prefab) return;
    Object* bubble = world().instantiate(*prefab);
    if (Object* at = world().find("StretchedBillboards")) bubble->set_position(at->position());
    if (Object* canvas = world().find("particlecanvas")) bubble->set_parent(canvas, true);
}

void register_CalmnessCartoonInstantiateController() {
    using C = CalmnessCartoonInstantiateController;
    registry()
        .add<C>("CalmnessCartoonInstantiateController")
        .field("calmnesscartoonprefab", &C::calmnesscartoonprefab)
        .state("time", &C::time)
        .state("delay", &C::delay)
        .state("counter", &C::counter);
}

}  // namespace morsel::game
