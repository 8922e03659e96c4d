/*
 * Shows a two-page menu over a frame and turns pointer events into menu actions. Both draw() and
 * hit() take their rectangles from buttons(), so what is seen and what reacts share one layout,
 * and a button is known by its index there. That layout is in project screen pixels; draw() scales
 * it to the framebuffer. The flags for page, press and hints carry the state from back() and
 * pointer() to the next drawing.
 */
#include "app/pause_overlay.hpp"

#include "app/window_overlays.hpp"
#include "game/feedback/gesture_hint.hpp"
#include "game/keys.hpp"

namespace morsel::app {

namespace {

constexpr Color kButton{0.95f, 0.6f, 0.29f, 1};
constexpr Color kButtonText{0.17f, 0.1f, 0.05f, 1};

bool inside(const render::Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Without services there is no store to read, so sound counts as on.
bool muted(World& w) { return w.has_services() && game::read_or(w, game::keys::sound_muted, 0) != 0; }

}  // namespace

PauseOverlay::PauseOverlay(int screen_width, int screen_height)
    : w_(static_cast<float>(screen_width)), h_(static_cast<float>(screen_height)) {}

void PauseOverlay::back() {
    // Forgets a press in progress; otherwise its release could click the button with the same
    // index on another page.
    pressed_ = -1;
    if (open_ && settings_) {
        settings_ = false;
        return;
    }
    open_ = !open_;
    settings_ = false;
    hints_reset_ = false;
}

std::vector<PauseOverlay::ButtonRect> PauseOverlay::buttons(World& w) const {
    std::vector<ButtonRect> out;
    auto row = [&](std::string label, int i) {
        // Rows are 190 apart and 150 tall, leaving 40 between. On a screen 1920 high, row 0 spans
        // 760 to 910 and row 1 starts at 950.
        out.push_back({std::move(label), {w_ * 0.5f - 300, h_ * 0.5f - 200 + i * 190.f, 600, 150}});
    };
    if (!settings_) {
        row("Resume", 0);
        row("Settings", 1);
        row("Quit", 2);
    } else {
        row(muted(w) ? "Sound: off" : "Sound: on", 0);
        row(hints_reset_ ? "Hints are back" : "Show hints again", 1);
        row("Back", 2);
    }
    return out;
}

int PauseOverlay::hit(World& w, float x, float y) const {
    auto b = buttons(w);
    for (size_t i = 0; i < b.size(); ++i)
        if (inside(b[i].rect, x, y)) return static_cast<int>(i);
    return -1;
}

PauseOverlay::Action PauseOverlay::pointer(const PointerEvent& e, World& w) {
    if (!open_) return Action::None;
    if (e.kind == PointerEvent::Press) pressed_ = hit(w, e.x, e.y);
    if (e.kind != PointerEvent::Release) return Action::None;
    // The press is cleared even when the release misses, so sliding off a button cancels the
    // click.
    int at = hit(w, e.x, e.y), was = std::exchange(pressed_, -1);
    if (at < 0 || at != was) return Action::None;
    if (!settings_) {
        if (at == 0) {
            open_ = false;
            return Action::Resume;
        }
        if (at == 1) settings_ = true;
        if (at == 2) return Action::Quit;
        return Action::None;
    }
    if (at == 0 && w.has_services()) game::write(w, game::keys::sound_muted, muted(w) ? 0 : 1);
    if (at == 1) {
        game::GestureHint::reset_all(w);
        hints_reset_ = true;
    }
    if (at == 2) settings_ = false;
    return Action::None;
}

void PauseOverlay::draw(render::Framebuffer& fb, World& w) const {
    if (!open_) return;
    float kx = w_ > 0 ? static_cast<float>(fb.width()) / w_ : 1.f;
    // Each axis has its own scale; a zero project size falls back to 1 instead of dividing by
    // zero.
    float ky = h_ > 0 ? static_cast<float>(fb.height()) / h_ : 1.f;
    auto box = [&](render::Rect r) { return render::Rect{r.x * kx, r.y * ky, r.w * kx, r.h * ky}; };
    auto text = [&](const std::string& s, render::Rect r, float size, Color c) {
        draw_screen_text(fb, kx, ky, s, r, size, c);
    };
    render::fill_rect(fb, box({0, 0, w_, h_}), {0, 0, 0, 0.6f});
    render::Rect card{90, h_ * 0.5f - 440, w_ - 180, 860};
    render::fill_rect(fb, box(card), {0.98f, 0.97f, 0.95f, 1});
    text(settings_ ? "Settings" : "Paused", {card.x, card.y + 50, card.w, 130}, 80, {0.2f, 0.15f, 0.1f, 1});
    auto b = buttons(w);
    for (size_t i = 0; i < b.size(); ++i) {
        Color c = kButton;
        if (static_cast<int>(i) == pressed_) c = {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, 1};
        render::fill_rect(fb, box(b[i].rect), c);
        text(b[i].label, b[i].rect, 56, kButtonText);
    }
}

}  // namespace morsel::app
