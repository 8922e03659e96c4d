// Rectangles, filled images, blits and sprites for the 2D pass. Integer blending, pixel-centre
// coverage; no World access. Runs in the draw step after the meshes.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/overlay.hpp"

#include <algorithm>
#include <vector>

#include "engine/render/blend.hpp"
#include "engine/render/detmath.hpp"

namespace morsel::render {

namespace detail {

PixelBox pixel_box(const Framebuffer& fb, Rect r, const std::optional<Rect>& clip) {
    PixelBox b{pixel_span(r.x, r.x + r.w, fb.width()), pixel_span(r.y, r.y + r.h, fb.height())};
    if (clip) {
        Span cx = pixel_span(clip->x, clip->x + clip->w, fb.width());
        Span cy = pixel_span(clip->y, clip->y + clip->h, fb.height());
        b.x = {std::max(b.x.lo, cx.lo), std::min(b.x.hi, cx.hi)};
        b.y = {std::max(b.y.lo, cy.lo), std::min(b.y.hi, cy.hi)};
    }
    return b;
}

}  // namespace detail

namespace {

using detail::blend_pixel;
using detail::div255;
using detail::pixel_box;
using detail::pixel_span;
using detail::PixelBox;
using detail::Span;

// Clockwise (on screen) or counter-clockwise angle in 0..2pi from the start direction to the
// pixel, measured in the rect's own proportions so a wide rect sweeps like a circle.
bool in_radial(const Rect& r, const Fill& f, float px, float py, double limit) {
    // Scaled so the rect's edges lie at -1 and 1, with uy flipped to point up. The divisions need
    // a positive width and height, which draw_image checks before it gets here.
    double ux = (px - (r.x + r.w * 0.5)) / (r.w * 0.5);
    double uy = -(py - (r.y + r.h * 0.5)) / (r.h * 0.5);
    // Start directions with y up, indexed by origin: bottom, right, top, left. The mask wraps
    // other values into the table, so 5 reads entry 1.
    static constexpr double kStart[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    const double* s = kStart[f.origin & 3];
    // Cross and dot product of the start direction and the pixel's direction; their arctangent is
    // the counter-clockwise angle, and negating the cross makes it clockwise. Starting at the top
    // (0, 1), a pixel at the right (1, 0) gives crs -1 and dt 0, so clockwise it is a quarter turn
    // in and shows once amount passes 0.25.
    double crs = s[0] * uy - s[1] * ux, dt = s[0] * ux + s[1] * uy;
    double a = det_atan2(f.clockwise ? -crs : crs, dt);
    if (a < 0) a += 2 * kPi;
    return a < limit;
}

}  // namespace

void fill_rect(Framebuffer& fb, Rect rect, Color color, const std::optional<Rect>& clip) {
    PixelBox b = pixel_box(fb, rect, clip);
    Rgba8 c = to_rgba8(color);
    if (b.empty() || c.a == 0) return;
    for (int y = b.y.lo; y < b.y.hi; ++y) {
        uint8_t* row = fb.color_row(y);
        for (int x = b.x.lo; x < b.x.hi; ++x) blend_pixel(row + x * 4, c.r, c.g, c.b, c.a);
    }
}

void draw_image(Framebuffer& fb, const ImageDraw& img) {
    const Rect& r = img.rect;
    if (!(r.w > 0) || !(r.h > 0)) return;
    const Fill& f = img.fill;
    float amount = f.method == FillMethod::none ? 1.f : clamp(f.amount, 0.f, 1.f);
    if (!(amount > 0)) return;

    // Horizontal and vertical fills just shrink the drawn area.
    Rect part = r;
    if (f.method == FillMethod::horizontal) {
        part.w = r.w * amount;
        if (f.origin == 1) part.x = r.x + r.w - part.w;
    } else if (f.method == FillMethod::vertical) {
        part.h = r.h * amount;
        if (f.origin == 0) part.y = r.y + r.h - part.h;
    }
    PixelBox b = pixel_box(fb, part, img.clip);
    if (b.empty()) return;

    Rgba8 tint = to_rgba8(img.color);
    const Texture* tex = img.texture;
    bool textured =
        tex && tex->width > 0 && tex->height > 0 && tex->rgba.size() >= size_t(tex->width) * size_t(tex->height) * 4;
    std::vector<int> columns;
    if (textured) {
        columns.resize(size_t(b.x.hi - b.x.lo));
        for (int x = b.x.lo; x < b.x.hi; ++x) {
            int tx = int(std::floor((float(x) + 0.5f - r.x) / r.w * float(tex->width)));
            columns[size_t(x - b.x.lo)] = std::clamp(tx, 0, tex->width - 1);
        }
    }
    bool radial = f.method == FillMethod::radial && amount < 1;
    double limit = amount * 2 * kPi;
    for (int y = b.y.lo; y < b.y.hi; ++y) {
        uint8_t* row = fb.color_row(y);
        const uint8_t* trow = nullptr;
        if (textured) {
            int ty =
                std::clamp(int(std::floor((float(y) + 0.5f - r.y) / r.h * float(tex->height))), 0, tex->height - 1);
            trow = tex->rgba.data() + size_t(ty) * size_t(tex->width) * 4;
        }
        for (int x = b.x.lo; x < b.x.hi; ++x) {
            if (radial && !in_radial(r, f, float(x) + 0.5f, float(y) + 0.5f, limit)) continue;
            if (textured) {
                const uint8_t* t = trow + size_t(columns[size_t(x - b.x.lo)]) * 4;
                blend_pixel(row + x * 4, div255(t[0] * tint.r), div255(t[1] * tint.g), div255(t[2] * tint.b),
                            div255(t[3] * tint.a));
            } else {
                blend_pixel(row + x * 4, tint.r, tint.g, tint.b, tint.a);
            }
        }
    }
}

void blit(Framebuffer& fb, const Texture& texture, Rect rect, Color tint) {
    draw_image(fb, {.rect = rect, .color = tint, .texture = &texture});
}

void draw_sprite(Framebuffer& fb, const SpriteDraw& s) {
    if (!(s.size > 0)) return;
    Rgba8 c = to_rgba8(s.color);
    if (c.a == 0) return;
    float r = s.size * 0.5f;
    bool circle = s.shape == SpriteShape::circle;
    bool depth = s.depth >= 0;
    Span xs = pixel_span(s.x - r, s.x + r, fb.width()), ys = pixel_span(s.y - r, s.y + r, fb.height());
    int drawn = 0;
    for (int y = ys.lo; y < ys.hi; ++y) {
        uint8_t* row = fb.color_row(y);
        float dy = float(y) + 0.5f - s.y;
        for (int x = xs.lo; x < xs.hi; ++x) {
            float dx = float(x) + 0.5f - s.x;
            if (circle && dx * dx + dy * dy >= r * r) continue;
            // Counted before the depth test, so a sprite hidden behind the 3D image does not reach
            // the tiny-sprite fallback below.
            ++drawn;
            if (depth && !(s.depth < fb.depth_at(x, y))) continue;
            blend_pixel(row + x * 4, c.r, c.g, c.b, c.a);
        }
    }
    if (drawn > 0) return;
    // Too small to cover a pixel centre: one pixel, faded by the area it would cover.
    int x = int(std::floor(s.x)), y = int(std::floor(s.y));
    // This pixel did not come from the clipped spans, so its bounds need their own check before
    // the depth and colour reads.
    if (x < 0 || y < 0 || x >= fb.width() || y >= fb.height()) return;
    if (depth && !(s.depth < fb.depth_at(x, y))) return;
    float area = circle ? float(kPi) * r * r : s.size * s.size;
    // A square of size 0.5 covers 0.25 of a pixel and gets a quarter of its alpha. The cap matters
    // for a circle of size 1.2 centred on a pixel corner: it misses all centres, yet its area is
    // about 1.13.
    uint32_t a = to_byte(s.color.a * std::min(area, 1.f));
    blend_pixel(fb.color_row(y) + x * 4, c.r, c.g, c.b, a);
}

}  // namespace morsel::render
