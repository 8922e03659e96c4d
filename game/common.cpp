/*
 * Gives the game's code short calls for label text, image fill tweens and logging, which quietly
 * do nothing when the label or the log is absent.
 */
#include "game/common.hpp"

#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace morsel::game {

void set_label(Object* o, const std::string& text) {
    if (!o) return;
    if (auto* l = o->get_component<Label>()) l->text = text;
}

std::string label_text(const Object* o) {
    // A missing object, a missing label and an empty label all give the same empty string, so
    // callers cannot tell them apart.
    if (!o) return {};
    auto* l = o->get_component<Label>();
    return l ? l->text : std::string();
}

void tween_fill(Image& image, float end, float seconds, std::function<void()> done) {
    // No start value is passed; the tween gets a getter for the current fill instead.
    image.world().tweens().value(
        Ref<Image>(&image), [](Image& i) { return i.fill_amount(); }, [](Image& i, float v) { i.set_fill_amount(v); },
        end, seconds, {.on_complete = std::move(done)});
}

void log_info(const World& w, std::string_view text) {
    // has_services comes first because services() is used only once it is known to exist; the log
    // itself may still be null.
    if (w.has_services() && w.services().log) w.services().log->info(text);
}
void log_warning(const World& w, std::string_view text) {
    if (w.has_services() && w.services().log) w.services().log->warning(text);
}
void log_error(const World& w, std::string_view text) {
    if (w.has_services() && w.services().log) w.services().log->error(text);
}

}  // namespace morsel::game
