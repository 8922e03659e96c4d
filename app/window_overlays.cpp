// The window's overlays: their bookkeeping on the player's clock, pointer routing and their look.
// Drawing goes through the render core's 2D calls only, so a screenshot shows them exactly as the
// window does. Runs after the World step of each window frame.
#include "app/window_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "engine/render/frame_key.hpp"
#include "engine/render/text.hpp"

namespace morsel::app {

namespace {

using render::Rect;

// Keeps a bottom-to-top stack of full-screen overlays and routes the pointer to the last entry,
// the one on top. Entries arrive through shown and leave in update, either when their time runs
// out or after pointer has marked them as closing. A click therefore only marks an overlay, and it
// stays drawn and keeps blocking input until the next update. Both draw and key read the same
// state without changing it, and the button rectangles used for drawing also serve for hit
// testing. Layout is in screen pixels and is scaled to the frame only when drawn.
constexpr Color kCloseColor{0.32f, 0.32f, 0.38f, 1};
constexpr Color kAcceptColor{0.95f, 0.6f, 0.29f, 1};
constexpr Color kHapticColor{1.f, 0.55f, 0.15f, 0.9f};

// The right and bottom edges are outside, so rectangles that touch never both claim a point.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

const char* title(OverlayKind k) {
    switch (k) {
        case OverlayKind::AppOpen: return "App-open ad";
        case OverlayKind::Interstitial: return "Interstitial ad";
        case OverlayKind::Rewarded: return "Rewarded video";
        case OverlayKind::ConsentForm: return "Your privacy";
    }
    return "";
}

Color backdrop(OverlayKind k) {
    switch (k) {
        case OverlayKind::AppOpen: return {0.08f, 0.1f, 0.16f, 0.97f};
        case OverlayKind::Interstitial: return {0.12f, 0.08f, 0.15f, 0.97f};
        case OverlayKind::Rewarded: return {0.06f, 0.13f, 0.1f, 0.97f};
        case OverlayKind::ConsentForm: return {0, 0, 0, 0.6f};
    }
    return {};
}

// A button held down: the colour dimmed, as the game's own buttons show it.
Color pressed(Color c) { return {c.r * 0.78f, c.g * 0.78f, c.b * 0.78f, c.a}; }

}  // namespace

// Letter height follows ky alone, so a frame stretched sideways moves and widens the box but not
// the text size. Size 44 in a frame of half the height is asked for as 22.
void draw_screen_text(render::Framebuffer& fb, float kx, float ky, const std::string& s, render::Rect r, float size,
                      Color c) {
    render::draw_text(fb, {.text = s,
                           .rect = {r.x * kx, r.y * ky, r.w * kx, r.h * ky},
                           .color = c,
                           .scale = render::text_scale_for_size(size * ky),
                           .align = render::TextAlign::centre,
                           .valign = render::TextVAlign::middle});
}

WindowOverlays::WindowOverlays(int screen_width, int screen_height)
    : w_(static_cast<float>(screen_width)), h_(static_cast<float>(screen_height)) {}

Rect WindowOverlays::close_button() const { return {w_ - 170, 60, 120, 120}; }
Rect WindowOverlays::accept_button() const { return {w_ * 0.5f - 250, h_ * 0.5f + 260, 500, 140}; }
// The one place that decides which button an overlay has; pointer tests clicks against it.
Rect WindowOverlays::button(OverlayKind kind) const {
    return kind == OverlayKind::ConsentForm ? accept_button() : close_button();
}

namespace {
// The consent form is always on top: it asks something of the player, an ad only waits.
int layer(OverlayKind k) { return k == OverlayKind::ConsentForm ? 1 : 0; }
}  // namespace

// Inserts before the first entry of a higher layer, which puts it after its equals: a rewarded
// video shown over an interstitial and a consent form lands between them. With 30 seconds at clock
// 100, until becomes 130. Showing a kind that is already up adds a second entry.
void WindowOverlays::shown(OverlayKind kind, double seconds, double now) {
    auto above = std::find_if(up_.begin(), up_.end(), [&](const Up& u) { return layer(u.kind) > layer(kind); });
    // Negative seconds: an app-open ad stays while the stand-in shows it, a form until answered.
    up_.insert(above, {kind, kind == OverlayKind::AppOpen || seconds < 0 ? -1.0 : now + seconds});
}

void WindowOverlays::haptic(double now) { haptic_at_ = now; }

// The order of the tests matters: a clicked overlay goes whatever time it has left, and a timed
// one goes as soon as now reaches until. Of the untimed ones only the app-open ad is tied to
// app_open_showing; others wait for their button.
void WindowOverlays::update(double now, bool app_open_showing) {
    std::erase_if(up_, [&](const Up& u) {
        if (u.closing) return true;
        if (u.until >= 0) return now >= u.until;
        return u.kind == OverlayKind::AppOpen && !app_open_showing;
    });
    // With nothing left on screen, a half-finished click must not carry over to the next overlay.
    if (!blocking()) close_pressed_ = false;
}

std::vector<OverlayKind> WindowOverlays::showing() const {
    std::vector<OverlayKind> out;
    for (auto& u : up_) out.push_back(u.kind);
    return out;
}

// The checks run in order of ownership: a press the game already holds, then no overlay at all,
// then the top overlay. Whatever reaches the last part is swallowed, moves included.
bool WindowOverlays::pointer(const PointerEvent& e) {
    if (game_has_press_) {
        if (e.kind == PointerEvent::Release) game_has_press_ = false;
        return false;
    }
    if (!blocking()) {
        if (e.kind == PointerEvent::Press) game_has_press_ = true;
        close_pressed_ = false;
        return false;
    }
    Up& top = up_.back();
    // An overlay already marked as closing ignores further clicks, so the closer is not asked
    // twice for it.
    bool on_button = !top.closing && inside(button(top.kind), e.x, e.y);
    // A click is armed only by a press on the button. Dragging off and back before the release
    // still counts; releasing elsewhere cancels it.
    if (e.kind == PointerEvent::Press) close_pressed_ = on_button;
    // If the closer answers false the overlay stays as it was. The closer must not call shown,
    // since top refers into the vector that shown may reallocate.
    if (e.kind == PointerEvent::Release) {
        // The stand-in says whether it was still up: a timer may have closed it in this delivery.
        if (close_pressed_ && on_button && closer_ && closer_(top.kind)) top.closing = true;
        close_pressed_ = false;
    }
    return true;
}

// Rounds up, so 2.8 seconds left reads as 3 and the text does not reach 0 while time remains.
std::string WindowOverlays::left(const Up& u, double now) {
    if (u.until < 0) return {};
    return std::string(u.kind == OverlayKind::Rewarded ? "Reward in " : "Closes in ") +
           std::to_string(static_cast<int>(std::ceil(u.until - now))) + " s";
}

// Fades linearly from 1 to 0: 0.09 s into the 0.18 s cue gives 0.5. The initial haptic_at_ of -1
// means no pulse yet, and a clock earlier than the pulse shows nothing.
float WindowOverlays::haptic_alpha(double now) const {
    if (!(haptic_at_ >= 0 && now >= haptic_at_ && now - haptic_at_ < kHapticCueSeconds)) return 0;
    return static_cast<float>(1.0 - (now - haptic_at_) / kHapticCueSeconds);
}

// Anything new that changes the picture in draw must be added here too, or two different pictures
// would share a key.
void WindowOverlays::key(std::vector<uint64_t>& words, double now, std::optional<BannerPosition> banner) const {
    render::FrameKey key(words);
    key.add(w_).add(h_).add(banner).add(close_pressed_).add(up_.size());
    // The countdown goes in as its text, so a running timer changes the key once a second, not
    // every frame.
    for (const Up& u : up_) key.add(u.kind).add(std::string_view(left(u, now)));
    key.add(haptic_alpha(now));
}

// The axes scale separately: on a screen 1080 wide drawn into a frame 540 wide, the close button's
// x of 910 becomes 455. A zero screen size falls back to a scale of 1 to avoid dividing by zero.
void WindowOverlays::draw(render::Framebuffer& fb, double now, std::optional<BannerPosition> banner) const {
    float k = w_ > 0 ? static_cast<float>(fb.width()) / w_ : 1.f;
    float ky = h_ > 0 ? static_cast<float>(fb.height()) / h_ : 1.f;
    auto box = [&](Rect r) { return Rect{r.x * k, r.y * ky, r.w * k, r.h * ky}; };
    auto text = [&](const std::string& s, Rect r, float size, Color c) { draw_screen_text(fb, k, ky, s, r, size, c); };

    if (banner) {
        Rect strip{0, *banner == BannerPosition::Top ? 0 : h_ - kBannerHeight, w_, kBannerHeight};
        render::fill_rect(fb, box(strip), {0.93f, 0.93f, 0.93f, 1});
        // The thin line sits on the edge facing the game: the lower edge of a top banner, the
        // upper edge of a bottom one.
        render::fill_rect(fb, box({strip.x, *banner == BannerPosition::Top ? strip.h - 4 : strip.y, w_, 4}),
                          {0.6f, 0.6f, 0.6f, 1});
        text("Banner ad", strip, 44, {0.25f, 0.25f, 0.25f, 1});
    }

    for (const Up& u : up_) {
        render::fill_rect(fb, box({0, 0, w_, h_}), backdrop(u.kind));
        std::string left = WindowOverlays::left(u, now);
        if (u.kind == OverlayKind::ConsentForm) {
            Rect card{90, h_ * 0.5f - 420, w_ - 180, 840};
            render::fill_rect(fb, box(card), {0.98f, 0.97f, 0.95f, 1});
            text(title(u.kind), {card.x, card.y + 60, card.w, 120}, 72, {0.2f, 0.15f, 0.1f, 1});
            text("This game shows ads. Our ad partners may use your device's identifier to choose them.",
                 {card.x + 60, card.y + 220, card.w - 120, 300}, 44, {0.25f, 0.22f, 0.2f, 1});
            Rect accept = accept_button();
            // Only the top overlay can have its button held. Comparing addresses rather than kinds
            // picks out one entry even when the same kind is up twice.
            render::fill_rect(fb, box(accept),
                              close_pressed_ && &u == &up_.back() ? pressed(kAcceptColor) : kAcceptColor);
            text("Accept", accept, 56, {1, 1, 1, 1});
            text(left, {card.x, accept.y + accept.h + 10, card.w, 80}, 36, {0.4f, 0.38f, 0.36f, 1});
            continue;
        }
        text(title(u.kind), {0, h_ * 0.5f - 200, w_, 160}, 96, {1, 1, 1, 1});
        text(u.kind == OverlayKind::Rewarded ? "Watch to the end for the reward" : "A test ad from the stand-in",
             {60, h_ * 0.5f, w_ - 120, 100}, 44, {0.8f, 0.8f, 0.85f, 1});
        Rect close = close_button();
        render::fill_rect(fb, box(close), close_pressed_ && &u == &up_.back() ? pressed(kCloseColor) : kCloseColor);
        text("X", close, 72, {1, 1, 1, 1});
        if (!left.empty()) text(left, {0, close.y + close.h + 10, w_ - 40, 60}, 36, {0.8f, 0.8f, 0.85f, 1});
    }

    if (float alpha = haptic_alpha(now); alpha > 0) {
        Color c = kHapticColor;
        // The fade multiplies the cue's own 0.9 opacity, so halfway through it is 0.45.
        c.a *= alpha;
        const float t = 16;
        render::fill_rect(fb, box({0, 0, w_, t}), c);
        render::fill_rect(fb, box({0, h_ - t, w_, t}), c);
        // The side strips start below the top one and stop above the bottom one; overlapping
        // translucent corners would look darker.
        render::fill_rect(fb, box({0, t, t, h_ - 2 * t}), c);
        render::fill_rect(fb, box({w_ - t, t, t, h_ - 2 * t}), c);
    }
}

}  // namespace morsel::app
