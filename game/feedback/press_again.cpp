/*
 * Each frame, compares the button's showing with the last frame's to catch a press already held
 * when it came back, and keeps the note up until that press lifts or the button goes.
 */
#include "game/feedback/press_again.hpp"

namespace morsel::game {

void PressAgain::on_frame_tick() {
    Object* b = button.get();
    bool live = b && b->active_in_hierarchy();
    const Input& in = world().input();
    // A press that begins in the same frame as the button's return is a fresh one and does not
    // count.
    if (live && !waslive && in.held() && !in.pressed_this_frame()) stale = true;
    if (!in.held()) stale = false;
    waslive = live;
    if (Object* n = note.get(); n && n->active_self() != (live && stale)) n->set_active(live && stale);
}

void register_PressAgain() {
    registry()
        .add<PressAgain>("PressAgain")
        .field("button", &PressAgain::button)
        .field("note", &PressAgain::note)
        .state("stale", &PressAgain::stale)
        .error_check([](const PressAgain& p, std::vector<std::string>& e) {
            if (!p.button) e.push_back("button: no hold button to watch");
            if (!p.note) e.push_back("note: nothing to show");
        });
}

}  // namespace morsel::game
