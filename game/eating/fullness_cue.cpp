/*
 * Each tick turns the bar's fill into a colour pulse and a rise of the meal's isvomit into a
 * fading flash. The bar's starting colour is captured first, because the pulse mixes from it and
 * ends by restoring it.
 */
#include "game/eating/fullness_cue.hpp"

#include <cmath>

#include "game/context.hpp"
#include "game/eating/eating_controller.hpp"

namespace morsel::game {

namespace {
constexpr float kFlashSeconds = 0.6f;
constexpr float kFlashAlpha = 0.45f;

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

void FullnessCue::on_start() {
    if (Image* b = bar.get()) normal = b->color;
}

void FullnessCue::on_frame_tick() {
    float dt = world().time().unscaled_delta;
    if (Image* b = bar.get()) {
        if (b->fill_amount() >= nearFull) {
            phase += dt;
            // The cosine gives 2.5 pulses a second: phase 0 mixes in none of warn, 0.2 s all of
            // it, 0.4 s none again.
            b->color = mix(normal, warn, 0.5f - 0.5f * std::cos(phase * 2 * 3.14159265f * 2.5f));
        } else if (phase != 0) {
            // A non-zero phase marks a bar that has pulsed, so its colour is put back once and not
            // every frame.
            phase = 0;
            b->color = normal;
        }
    }
    EatingController* meal = game_context(world()).eating.get();
    bool vomit = meal && meal->isvomit;
    // Only the change to true starts a flash; a flag that stays set lets it fade.
    if (vomit && !wasVomit) flashLeft = kFlashSeconds;
    wasVomit = vomit;
    if (Image* f = flash.get()) {
        // Linear fade: with 0.3 s left the alpha is 0.45 * 0.3 / 0.6 = 0.225.
        float a = flashLeft > 0 ? kFlashAlpha * flashLeft / kFlashSeconds : 0.f;
        if (f->color.a != a) f->color.a = a;
    }
    flashLeft = std::max(0.f, flashLeft - dt);
}

void register_FullnessCue() {
    registry()
        .add<FullnessCue>("FullnessCue")
        .field("bar", &FullnessCue::bar)
        .field("flash", &FullnessCue::flash)
        .field("nearFull", &FullnessCue::nearFull)
        .field("warn", &FullnessCue::warn)
        .state("flashLeft", &FullnessCue::flashLeft)
        .error_check([](const FullnessCue& c, std::vector<std::string>& e) {
            if (!c.bar) e.push_back("bar: no fullness bar to pulse");
        });
}

}  // namespace morsel::game
