/*
 * Shows the note and hides it through a delayed call. show() comes from the operation or from
 * on_frame_tick(), which compares the watched object with what it saw the frame before.
 */
#include "game/feedback/toast.hpp"

namespace morsel::game {

void Toast::show() {
    if (Object* n = note.get()) n->set_active(true);
    // Drops the hide still pending from an earlier show. With 1.5 seconds, shows at 0 and 1 hide
    // at 2.5, not at 1.5.
    cancel_invokes();
    invoke("hide", seconds);
}

void Toast::hide() {
    if (Object* n = note.get()) n->set_active(false);
}

void Toast::on_frame_tick() {
    Object* w = showWhenGone.get();
    // Its own switch, not its panel's: closing the panel is not the thing going.
    if (watchedUp && (!w || !w->active_self())) show();
    // Updated after the test, so one disappearance shows the note once.
    watchedUp = w && w->active_in_hierarchy();
}

void register_Toast() {
    registry()
        .add<Toast>("Toast")
        .field("note", &Toast::note)
        .field("seconds", &Toast::seconds)
        .field("showWhenGone", &Toast::showWhenGone)
        .op("show", &Toast::show)
        .op("hide", &Toast::hide)
        .error_check([](const Toast& t, std::vector<std::string>& e) {
            if (!t.note) e.push_back("note: nothing to show");
        });
}

}  // namespace morsel::game
