/*
 * Boils down what a frame would show into a key, a vector of numbers, and draws only when that key
 * is new or the caller cannot promise the buffer still holds the last frame. Drawing goes from
 * bottom to top: the scene, the overlays with the banner, then the unsaved notice. The composer
 * keeps the last drawn key between calls, so one composer should serve one buffer where frames are
 * kept.
 */
#include "app/frame.hpp"

#include <algorithm>
#include <optional>

#include "engine/render/frame_key.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/text.hpp"
#include "engine/services/standins.hpp"

namespace morsel::app {

void draw_unsaved_notice(render::Framebuffer& fb, const char* text) {
    // A 32nd of the frame's height, but at least 16 pixels: 640 high gives 20, while 480 would
    // give 15 and gets 16.
    float w = static_cast<float>(fb.width()), h = std::max(16.f, static_cast<float>(fb.height()) / 32);
    render::fill_rect(fb, {0, 0, w, h}, {0.55f, 0.1f, 0.08f, 0.85f});
    render::draw_text(fb, {.text = text,
                           .rect = {4, 0, w - 8, h},
                           .color = {1, 1, 1, 1},
                           .scale = render::text_scale_for_size(h * 0.6f),
                           .align = render::TextAlign::centre,
                           .valign = render::TextVAlign::middle});
}

std::pair<int, int> frame_size(const ProjectSettings& ps) { return {ps.frame_width(), ps.frame_height()}; }

bool FrameComposer::compose(World& w, render::Framebuffer& fb, const FrameCover& cover) {
    std::optional<BannerPosition> banner;
    if (cover.stand_ins && cover.stand_ins->ads().banner_on_screen()) banner = cover.stand_ins->ads().banner_position();
    // Drawing is nearly all of a resting frame's cost; the key of what it would draw is a walk.
    renderer_.frame_key(w, fb.width(), fb.height(), key_);
    render::FrameKey key(key_);
    key.add(cover.overlays != nullptr).add(cover.progress_unsaved);
    if (cover.overlays) cover.overlays->key(key_, w.time().clock, banner);
    if (cover.may_keep && key_ == last_key_) return false;
    // Reached only when the frame is drawn, so last_key_ describes what is in the buffer; key_
    // takes the old vector for reuse.
    key_.swap(last_key_);

    renderer_.draw(w, fb);
    if (cover.overlays) cover.overlays->draw(fb, w.time().clock, banner);
    if (cover.progress_unsaved) draw_unsaved_notice(fb);
    return true;
}

}  // namespace morsel::app
