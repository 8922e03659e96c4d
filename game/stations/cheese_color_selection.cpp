// The cheese kitchen's opening and colour choice (see CheeseColorSelection.hpp). Runs at creation,
// in button events, in the WaitScale routine and in tween completion steps.
#include "game/stations/cheese_color_selection.hpp"

#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/eating/cheese_colour_pieces.hpp"
#include "game/keys.hpp"
#include "game/stations/kitchen_controller.hpp"

namespace morsel::game {

// Reads the slot in the game context that on_created claims. The result may be null and may stop
// being valid later, so KitchenController looks it up and tests it at each use instead of storing
// it.
CheeseColorSelection* CheeseColorSelection::instance(World& w) { return game_context(w).cheese_colour.get(); }

namespace {
void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}
}  // namespace

// The set-up for the day is chosen before the cameras start towards it. The context slot is
// claimed last, so neither earlier call may rely on instance().
void CheeseColorSelection::on_created() {
    cheeseDaysSelection();
    zoom();
    claim_first(game_context(world()).cheese_colour, this);
}

// Leaves the set-up for the stored pattern active and switches the others off. A stored 2 shows
// patterns[2]; a stored 7 becomes 0 and shows patterns[0]. CuttingController::enableEating uses
// the same 0 to 3 range when it moves on to the next day, so change both together.
void CheeseColorSelection::cheeseDaysSelection() {
    int day = read(world(), keys::cheesepattern);
    // A stored pattern outside the cycle shows the first set-up rather than an empty kitchen.
    if (day < 0 || day > 3) day = 0;
    // Returns before any set-up is touched, so they all keep the active state they were authored
    // with.
    if (static_cast<size_t>(day) >= patterns.size() || !patterns[static_cast<size_t>(day)]) {
        log_warning(world(), object().name() + ": no pattern set-up for cheesepattern " + std::to_string(day));
        return;
    }
    const Ref<Object>& today = patterns[static_cast<size_t>(day)];
    for (auto& p : patterns) {
        if (!p) continue;
        // The match is by name, so two entries that share a name are shown or hidden together.
        if (p->name() == today->name())
            today->set_active(true);
        else
            p->set_active(false);
    }
}

// Waits 1 s, moves the main camera for 1 s, then shows the colour panel and turns the camera for
// another 1 s. Only then do the hold button and the sliding part appear, about 3 s in.
void CheeseColorSelection::zoom() {
    Camera* cam = Camera::main(world());
    if (!cam || !camzoom) return;
    Ref<Object> main = cam->object().ref();
    Ref<CheeseColorSelection> self(this);
    world().tweens().local_move(main, camzoom->position(), 1.f,
                                {.delay = 1.f, .on_complete = [self, main] {
                                     // The behaviour may be gone when a tween completes, so each
                                     // step fetches it again through the reference.
                                     CheeseColorSelection* me = self.get();
                                     if (!me || !me->camzoom) return;
                                     auto& tw = me->world().tweens();
                                     show(me->colorselectionpannel, true);
                                     Vec3 to = me->camzoom->position(), turn = me->camzoom->euler_angles();
                                     tw.local_rotate(main, turn, 1.f, {.on_complete = [self] {
                                                         CheeseColorSelection* s = self.get();
                                                         if (!s) return;
                                                         show(s->taphold, true);
                                                         show(s->updownbutton, true);
                                                         s->slide_panel(0.2f);
                                                     }});
                                     // The other cameras start once the main one has arrived; they
                                     // move and turn at the same time.
                                     for (auto& c : me->cams) {
                                         if (!c) continue;
                                         tw.local_move(c->object().ref(), to, 1.f);
                                         tw.local_rotate(c->object().ref(), turn, 1.f);
                                     }
                                 }});
}

// The target is an absolute local y of 0, so sliding a panel that is already open leaves it in
// place.
void CheeseColorSelection::slide_panel(float seconds) {
    Object* part = colorselectionpannel ? colorselectionpannel->child(0) : nullptr;
    if (part) world().tweens().local_move_y(part->ref(), 0, seconds);
}

void CheeseColorSelection::pointDown() {
    show(taphold, false);
    // isplay stays true after the first press, so later presses do not slide the panel again.
    if (!isplay) {
        isplay = true;
        slide_panel(0.1f);
    }
    // KitchenController::holding reads this flag.
    isdown = true;
}

// KitchenController::on_release clears the flag too, which covers a finger lifted away from the
// button.
void CheeseColorSelection::pointUp() { isdown = false; }

void CheeseColorSelection::onClick(int index) { start_routine(WaitScale(index)); }

// Updates one button per frame, so six buttons take six frames. An index that matches no button
// leaves them all unmarked and enabled.
Routine CheeseColorSelection::WaitScale(int index) {
    auto& tw = world().tweens();
    for (size_t i = 0; i < allsecbuttons.size(); ++i) {
        Object* b = allsecbuttons[i].get();
        if (b) {
            auto* button = b->get_component<Button>();
            Object* mark = b->child(0);
            bool chosen = static_cast<int>(i) == index;
            if (mark) mark->set_active(chosen);
            // Scales are absolute, so repeated choices do not make a button grow further.
            float s = chosen ? 1.2f : 1.f;
            tw.scale(b->ref(), {s, s, s}, 0.1f);
            // The chosen button cannot be chosen again until another one is.
            if (button) button->set_enabled(!chosen);
        }
        co_await next_frame();
    }
}

// Gives the material to all four stations, whichever set-up is on show. A null material is not
// remembered as the last colour but is still handed on.
void CheeseColorSelection::selectSliceColor(MaterialRef mat) {
    if (objselectionsound) objselectionsound->play();
    if (mat) remember_cheese_colour(world(), mat->color);
    for (size_t i = 0; i < 4; ++i) {
        // The first missing entry ends the loop: with two entries, stations 0 and 1 get the
        // material and the warning names 2.
        if (i >= kitchencc.size()) {
            log_warning(world(), object().name() + ": kitchencc has no entry " + std::to_string(i));
            break;
        }
        if (auto* k = kitchencc[i].get()) k->selectedslicematerial = mat;
    }
}

void register_CheeseColorSelection() {
    using C = CheeseColorSelection;
    registry()
        .add<C>("CheeseColorSelection")
        .field("patterns", &C::patterns, 4)
        .field("colorselectionpannel", &C::colorselectionpannel)
        .field("updownbutton", &C::updownbutton)
        .field("taphold", &C::taphold)
        .field("camzoom", &C::camzoom)
        .field("kitchencc", &C::kitchencc, 4)
        .field("cams", &C::cams)
        .field("objselectionsound", &C::objselectionsound)
        .field("allsecbuttons", &C::allsecbuttons)
        .state("isplay", &C::isplay)
        .state("isdown", &C::isdown)
        .op("pointDown", &C::pointDown)
        .op("pointUp", &C::pointUp)
        .op("onClick", &C::onClick)
        .op("selectSliceColor", &C::selectSliceColor)
        .op("cheeseDaysSelection", &C::cheeseDaysSelection);
}

}  // namespace morsel::game
