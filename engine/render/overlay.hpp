// 2D drawing over the 3D image, in pixels (x right, y down, top-left origin): alpha-blended
// rectangles, images with a fill amount, textured blits and particle sprites. No depth writes,
// no anti-aliasing: a pixel is drawn when its centre lies inside the shape.
// Called during the draw step after the meshes, in back-to-front order chosen by the caller.
#pragma once
#include <optional>

#include "engine/assets.hpp"
#include "engine/math.hpp"
#include "engine/render/framebuffer.hpp"

namespace morsel::render {

// Pixels, y down. Covers the pixels whose centres lie in [x, x + w) x [y, y + h).
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr bool operator==(const Rect&) const = default;
};

// Blends `color` (straight alpha) over the rectangle.
void fill_rect(Framebuffer& fb, Rect rect, Color color, const std::optional<Rect>& clip = std::nullopt);

enum class FillMethod { none, horizontal, vertical, radial };

// Draws only part of an image, as a progress bar or a cooldown ring would.
// origin: horizontal 0 left, 1 right; vertical 0 bottom, 1 top; radial, where the sweep starts:
// 0 bottom, 1 right, 2 top, 3 left. `clockwise` only matters for radial, seen on screen.
struct Fill {
    FillMethod method = FillMethod::none;
    float amount = 1;  // 0..1
    int origin = 0;
    bool clockwise = true;
};

struct ImageDraw {
    Rect rect{};
    Color color{1, 1, 1, 1};           // tint; alone it is the image when there is no texture
    const Texture* texture = nullptr;  // stretched over the whole rect, nearest texel
    Fill fill{};                       // the texture stays put: the fill uncovers, never squeezes
    std::optional<Rect> clip{};        // a mask rect, when a parent clips its children
};
void draw_image(Framebuffer& fb, const ImageDraw& image);

// A texture scaled into `rect`, tinted; shorthand for draw_image.
void blit(Framebuffer& fb, const Texture& texture, Rect rect, Color tint = {1, 1, 1, 1});

enum class SpriteShape { circle, square };

// A particle: centred at (x, y) pixels, `size` pixels across. When `depth` is 0..1 the sprite is
// hidden where the 3D image is nearer (depth buffer is read, not written); negative means on top.
// Sprites smaller than a pixel still show as one pixel with their alpha scaled by their area.
struct SpriteDraw {
    float x = 0, y = 0;
    float size = 4;
    Color color{1, 1, 1, 1};
    SpriteShape shape = SpriteShape::circle;
    float depth = -1;
};
void draw_sprite(Framebuffer& fb, const SpriteDraw& sprite);

}  // namespace morsel::render
