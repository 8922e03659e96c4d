// Integer source-over blending shared by the 2D and text drawing. Internal to engine/render.
// Exact rounding of x / 255, so results do not depend on the compiler's float choices.
#pragma once
#include <cmath>
#include <cstdint>

#include <optional>

#include "engine/render/framebuffer.hpp"
#include "engine/render/overlay.hpp"

namespace morsel::render::detail {

inline uint32_t div255(uint32_t x) { return ((x + 128) * 257) >> 16; }  // round(x / 255), x <= 65025

// Blends straight-alpha (r, g, b, a) over the pixel at d.
inline void blend_pixel(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 0) return;
    if (a == 255) {
        d[0] = uint8_t(r);
        d[1] = uint8_t(g);
        d[2] = uint8_t(b);
        d[3] = 255;
        return;
    }
    uint32_t ia = 255 - a;
    d[0] = uint8_t(div255(r * a + d[0] * ia));
    d[1] = uint8_t(div255(g * a + d[1] * ia));
    d[2] = uint8_t(div255(b * a + d[2] * ia));
    d[3] = uint8_t(div255(a * 255 + d[3] * ia));
}

// Pixel span [lo, hi) whose centres fall in [a, b).
struct Span {
    int lo, hi;
};
inline Span pixel_span(float a, float b, int limit) {
    float lo = std::floor(a + 0.5f), hi = std::floor(b + 0.5f);
    // Written so NaN falls to an empty span.
    lo = !(lo >= 0) ? 0 : (lo > float(limit) ? float(limit) : lo);
    hi = !(hi >= lo) ? lo : (hi > float(limit) ? float(limit) : hi);
    return {int(lo), int(hi)};
}

// The pixels whose centres lie in `r`, cut to the framebuffer and to `clip` (overlay.cpp).
struct PixelBox {
    Span x, y;
    bool empty() const { return x.lo >= x.hi || y.lo >= y.hi; }
};
PixelBox pixel_box(const Framebuffer& fb, Rect r, const std::optional<Rect>& clip);

}  // namespace morsel::render::detail
