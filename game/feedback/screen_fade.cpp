/*
 * Fades the object's own Graphic once, from one of two starting points. on_start() begins at once
 * when there is no object to wait for; otherwise on_frame_tick() polls until that object is active
 * in the hierarchy. Both go through begin(), whose started flag ends the polling.
 */
#include "game/feedback/screen_fade.hpp"

#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace morsel::game {

void ScreenFade::on_start() {
    if (!after) begin();
}

void ScreenFade::on_frame_tick() {
    if (started) return;
    if (Object* a = after.get(); a && a->active_in_hierarchy()) begin();
}

void ScreenFade::begin() {
    // Set before the Graphic is looked up, so an object without one is not tried again every
    // frame.
    started = true;
    auto* g = get_component<Graphic>();
    if (!g) return;
    // The tween holds a Ref, not `this`, because the object may be gone when the fade completes.
    Ref<Object> self = object().ref();
    bool away = to <= 0;
    world().tweens().fade(Ref<Graphic>(g), to, seconds,
                          {.ease = Ease::InOutQuad, .delay = delay, .on_complete = [self, away] {
                               if (Object* o = self.get(); o && away) o->set_active(false);
                           }});
}

void register_ScreenFade() {
    registry()
        .add<ScreenFade>("ScreenFade")
        .field("after", &ScreenFade::after)
        .field("delay", &ScreenFade::delay)
        .field("seconds", &ScreenFade::seconds)
        .field("to", &ScreenFade::to)
        .state("started", &ScreenFade::started)
        .error_check([](const ScreenFade& f, std::vector<std::string>& e) {
            // Negated tests, so a NaN, which fails every comparison, is reported too.
            if (!(f.seconds >= 0)) e.push_back("seconds: must be 0 or more");
            if (!(f.to >= 0 && f.to <= 1)) e.push_back("to: an alpha from 0 to 1");
        });
}

}  // namespace morsel::game
