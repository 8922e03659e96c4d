// What the window draws over the game: the stand-ins' full-screen ads and consent form with their
// close or accept button, the banner strip and the brief edge cue of a haptic pulse. It decides
// nothing about the ads: the stand-in services say when each goes up and comes down. Updated and
// drawn once per window frame after the World has stepped; pointer events pass through it first.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.hpp"
#include "engine/render/framebuffer.hpp"
#include "engine/render/overlay.hpp"
#include "engine/services/standins.hpp"

namespace morsel::app {

// Text centred in `r` (screen pixels, `size` pixels high), drawn into a frame `kx`, `ky` times
// the screen's size: how the window's own layers letter their buttons.
void draw_screen_text(render::Framebuffer& fb, float kx, float ky, const std::string& s, render::Rect r, float size,
                      Color c);

class WindowOverlays {
public:
    // What a click on an overlay's close or accept button asks for (StandInServices::close_overlay):
    // true when the overlay will close at the next delivery.
    using Closer = std::function<bool(OverlayKind kind)>;

    // The project's screen size in pixels: the units of pointer events and of the layout.
    WindowOverlays(int screen_width, int screen_height);
    // Without one, the buttons do nothing.
    void set_closer(Closer closer) { closer_ = std::move(closer); }

    // From the stand-ins' hooks; `now` is the player's clock in seconds.
    void shown(OverlayKind kind, double seconds, double now);
    void haptic(double now);
    // Once per frame, before pointer events and drawing. An app-open ad stays while the stand-in
    // says it is showing, a form shown for negative seconds until its Accept; the others for the
    // seconds they were shown with. One whose button was
    // clicked leaves at the next update, after the delivery in which the game hears it closed.
    void update(double now, bool app_open_showing);

    // The pointer, before the game sees it: true when an overlay took the event. While a
    // full-screen overlay is up it takes every press; a press the game already had keeps going
    // to the game until its release, so nothing stays held underneath. A click (press and release)
    // on the top overlay's close button, or the consent form's accept button, goes to the closer.
    bool pointer(const PointerEvent& e);

    bool blocking() const { return !up_.empty(); }
    std::vector<OverlayKind> showing() const;

    // Banner first (when `banner` is given), then the full-screen overlays, then the haptic cue.
    // Overlays stack in one fixed order: ads in the order they came up, the consent form over
    // any of them. `fb` may be any size: the layout is scaled from screen pixels.
    void draw(render::Framebuffer& fb, double now, std::optional<BannerPosition> banner = std::nullopt) const;

    // What draw() would show at `now`, appended to `key` as words (engine/render/frame_key.hpp).
    void key(std::vector<uint64_t>& key, double now, std::optional<BannerPosition> banner = std::nullopt) const;

    // Layout, screen pixels, for tests and for drawing.
    render::Rect close_button() const;
    render::Rect accept_button() const;
    static constexpr float kBannerHeight = morsel::kBannerHeight;
    static constexpr double kHapticCueSeconds = 0.18;

private:
    struct Up {
        OverlayKind kind;
        double until;          // player's clock; negative: while the app-open ad is showing
        bool closing = false;  // its button closed it; gone at the next update
    };
    render::Rect button(OverlayKind kind) const;
    // The countdown an overlay shows, empty for none.
    static std::string left(const Up& u, double now);
    // The haptic cue's opacity at `now`; 0 while none shows.
    float haptic_alpha(double now) const;
    float w_, h_;
    std::vector<Up> up_;
    double haptic_at_ = -1;
    bool game_has_press_ = false;
    bool close_pressed_ = false;
    Closer closer_;
};

}  // namespace morsel::app
