// The interface kit's 2D shapes, anti-aliased by their distance to each pixel centre: rounded
// panels with border, gradient, lower edge and soft drop shadow; drawn icons; nine-slice images.
// Pixels, y down, like overlay.hpp. Called during the draw step's 2D pass; no World access.
#pragma once
#include <optional>
#include <string_view>

#include "engine/render/overlay.hpp"

namespace morsel::render {

struct PanelDraw {
    Rect rect{};
    Color color{1, 1, 1, 1};
    std::optional<Color> bottom_color{};  // a top-to-bottom gradient from `color`
    float radius = 0;                     // corner radius, pixels (at most half the short side)
    float border = 0;                     // pixels inside the edge, in border_color
    Color border_color{0, 0, 0, 1};
    float edge = 0;  // a lower lip this many pixels tall, in edge_color, under the face
    Color edge_color{0, 0, 0, 1};
    float shadow_blur = 0, shadow_x = 0, shadow_y = 0;  // a soft shadow of the whole shape
    Color shadow_color{0, 0, 0, 0};
    std::optional<Rect> clip{};
};
void draw_panel(Framebuffer& fb, const PanelDraw& panel);

enum class Icon { circle, coin, star, lock, play, check, arrow, hand };
// "circle", "coin", "star", "lock", "play", "check", "arrow", "hand"; nullopt otherwise.
std::optional<Icon> parse_icon(std::string_view name);
// The icon in its own colours, multiplied by `tint`, fitted into `rect` (kept square, centred).
void draw_icon(Framebuffer& fb, Icon icon, Rect rect, Color tint = {1, 1, 1, 1},
               const std::optional<Rect>& clip = std::nullopt);

// A texture cut into three by three: corners keep `border` texels at `border_px` pixels on screen,
// edges stretch one way, the middle both; bilinear filtering, so it stays smooth at any size.
void draw_nine_slice(Framebuffer& fb, const Texture& texture, Rect rect, float border, float border_px,
                     Color tint = {1, 1, 1, 1}, const std::optional<Rect>& clip = std::nullopt);

}  // namespace morsel::render
