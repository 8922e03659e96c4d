/*
 * Polls one stored integer each frame and copies it to a label, touching the text and the active
 * flag only when they differ.
 */
#include "game/economy/pref_label.hpp"

#include "game/keys.hpp"

namespace morsel::game {

void PrefLabel::on_frame_tick() {
    Text* t = label.get();
    if (!t || key.empty()) return;
    Object* other = hideWhenActive.get();
    // Without a `shown` object, the label's own object is the one switched.
    Object* self = shown ? shown.get() : &t->object();
    bool show = !(other && other->active_in_hierarchy());
    // Compares the object's own flag, so a hidden parent does not cause repeated calls.
    if (self && self->active_self() != show) self->set_active(show);
    std::string want = std::to_string(read_named_int(world(), key));
    if (t->text != want) t->text = want;
}

void register_PrefLabel() {
    registry()
        .add<PrefLabel>("PrefLabel")
        .field("label", &PrefLabel::label)
        .field("key", &PrefLabel::key)
        .field("hideWhenActive", &PrefLabel::hideWhenActive)
        .field("shown", &PrefLabel::shown)
        .error_check([](const PrefLabel& p, std::vector<std::string>& e) {
            if (!p.label) e.push_back("label: no text to write the value in");
            if (p.key.empty()) e.push_back("key: no store key to show");
        });
}

}  // namespace morsel::game
