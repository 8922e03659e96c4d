// Distance-field drawing for the interface kit: every edge is covered by how far its pixel
// centre lies from the shape (half a pixel of ramp), so UI shapes are smooth at any size and the
// same everywhere (floats through + - * / and sqrt only). Runs in the 2D pass.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/ui_kit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "engine/render/blend.hpp"
#include "engine/render/detmath.hpp"

namespace morsel::render {

namespace {

using detail::blend_pixel;
using detail::pixel_box;
using detail::pixel_span;
using detail::PixelBox;
using detail::Span;

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Signed distance from (x, y) to a box of half size (hx, hy) centred at the origin, corners rounded by r.
float round_box(float x, float y, float hx, float hy, float r) {
    // The box is shrunk by r, measured with sharp corners, then grown back by r, which rounds
    // them. The first term is the distance outside and the second the depth inside, so at most one
    // is non-zero. With half size (10, 5) and r 2, the point (12, 0) gives 4 - 2 = 2 outside, and
    // the origin gives -3 - 2 = -5, the depth to the nearer side.
    float qx = std::fabs(x) - hx + r, qy = std::fabs(y) - hy + r;
    float out = length(std::max(qx, 0.f), std::max(qy, 0.f));
    return out + std::min(std::max(qx, qy), 0.f) - r;
}

// Takes a distance in pixels: -0.5 or deeper is fully covered, 0 is half, 0.5 or farther is
// nothing. Distances in other units must be scaled first, as draw_icon does.
float coverage(float d) { return std::clamp(0.5f - d, 0.f, 1.f); }

// Coverage scales alpha alone, so the colour passed in must not already be multiplied by it.
void blend(uint8_t* d, Color c, float cov) {
    Rgba8 b = to_rgba8({c.r, c.g, c.b, c.a * cov});
    blend_pixel(d, b.r, b.g, b.b, b.a);
}

// A rounded box in pixels: centre, half size, radius.
struct RBox {
    float cx, cy, hx, hy, r;
    float at(float x, float y) const { return round_box(x - cx, y - cy, hx, hy, r); }
};
// The inset comes off the half sizes and the radius alike, so inner and outer corners share their
// centres. A 40 x 20 rect with radius 8 and inset 3 becomes half size 17 x 7, radius 5. An inset
// too large for the rect leaves a zero-size box, not a negative one.
RBox rbox(Rect r, float radius, float inset = 0) {
    float hx = std::max(0.f, r.w * 0.5f - inset), hy = std::max(0.f, r.h * 0.5f - inset);
    float rad = std::clamp(radius - inset, 0.f, std::min(hx, hy));
    return {r.x + r.w * 0.5f, r.y + r.h * 0.5f, hx, hy, rad};
}

}  // namespace

void draw_panel(Framebuffer& fb, const PanelDraw& p) {
    const Rect& r = p.rect;
    // Written as a negated comparison so that NaN sizes leave here too. The clamps below rely on
    // it: their upper limits must not be below zero.
    if (!(r.w > 0) || !(r.h > 0)) return;
    float radius = std::clamp(p.radius, 0.f, std::min(r.w, r.h) * 0.5f);
    float edge = std::clamp(p.edge, 0.f, r.h * 0.5f);
    float border = std::clamp(p.border, 0.f, std::min(r.w, r.h) * 0.5f);
    Color bottom = p.bottom_color.value_or(p.color);
    // Rows and columns farther than this from every edge are plain face colour.
    float margin = std::max(radius, border) + 1.f;
    // One row: pixels in `mid` all look like its first (along a straight side only y matters,
    // and anything nearer a corner is deeper inside than any ramp), the rest one by one.
    // Rows of the band between the corners differ only by x: `sides`, when given, keeps the first
    // such row's side pixels for the others.
    auto shade_row = [&](uint8_t* row, Span xs, Span mid, auto&& pixel, auto&& hidden, std::vector<Rgba8>* sides) {
        // `mid` may reach past the visible columns or be empty. With columns 10 to 50 and mid 0 to
        // 30, the run becomes 10 to 30. In a shape too narrow for a middle, mlo equals mhi and the
        // whole row is shaded pixel by pixel.
        int mlo = std::clamp(mid.lo, xs.lo, xs.hi), mhi = std::clamp(mid.hi, mlo, xs.hi);
        auto put = [&](int x, Rgba8 c) {
            if (c.a) blend_pixel(row + x * 4, c.r, c.g, c.b, c.a);
        };
        // The stored row holds n side pixels plus one end marker, so an empty list counts as fresh
        // even when n is 0. Only the length is compared, so the caller must clear the list
        // whenever the shape or its colours change.
        size_t n = size_t(mlo - xs.lo) + size_t(xs.hi - mhi);
        bool fresh = sides && sides->size() != n + 1;
        if (fresh) sides->clear();
        size_t k = 0;
        // Filling and reading go in the same left-to-right order, left side then right side, so k
        // finds the right pixel without storing its x.
        auto side = [&](int x) {
            if (!sides) return put(x, pixel(x));
            if (fresh) sides->push_back(pixel(x));
            put(x, (*sides)[k++]);
        };
        for (int x = xs.lo; x < mlo; ++x) side(x);
        if (mlo < mhi) {
            // Shaded once for the whole run. `hidden` is asked only here, so side pixels are drawn
            // even beneath an opaque face.
            Rgba8 c = pixel(mlo);
            for (int x = mlo; x < mhi; ++x)
                if (!hidden(x)) put(x, c);
        }
        for (int x = mhi; x < xs.hi; ++x) side(x);
        if (fresh) sides->push_back({});  // marks the row complete
    };
    std::vector<Rgba8> sides;
    auto shaded = [](Color c, float cov) { return to_rgba8({c.r, c.g, c.b, c.a * cov}); };
    if (p.shadow_color.a > 0) {
        // At least one pixel, which keeps the division by blur defined and the edge still smooth.
        float blur = std::max(p.shadow_blur, 1.f);
        Rect s{r.x + p.shadow_x, r.y + p.shadow_y, r.w, r.h};
        RBox box = rbox(s, radius);
        // Where an opaque face will cover the shadow, it is not drawn at all.
        float sm = std::max(radius, blur * 0.5f) + 1.f;
        // One translucent part is enough to let the shadow show through, so each part that is
        // present must have full alpha. A clip also turns the shortcut off.
        bool opaque = p.color.a >= 1 && bottom.a >= 1 && (border <= 0 || p.border_color.a >= 1) &&
                      (edge <= 0 || p.edge_color.a >= 1) && !p.clip;
        Span face_x = pixel_span(r.x + margin, r.x + r.w - margin, fb.width());
        Span mid = pixel_span(s.x + sm, s.x + s.w - sm, fb.width());
        // Grown by the full blur on each side, though the ramp already reaches zero at half of it.
        PixelBox b = pixel_box(fb, {s.x - blur, s.y - blur, s.w + 2 * blur, s.h + 2 * blur}, p.clip);
        for (int y = b.y.lo; y < b.y.hi; ++y) {
            float py = float(y) + 0.5f;
            // Stops short of the lip and of the margin, where rounded corners and soft edges leave
            // some of the shadow visible.
            bool covered = opaque && py > r.y + margin && py < r.y + r.h - edge - margin;
            // In these rows the top and bottom are deeper than the ramp reaches and the corners
            // play no part, so a side pixel depends on x alone and one stored row serves them all.
            bool band = py > s.y + sm && py < s.y + s.h - sm;
            shade_row(
                fb.color_row(y), b.x, mid,
                [&](int x) {
                    // Opacity falls from 1 at half a blur inside the edge to 0 at half a blur
                    // outside, eased at both ends by the next line. With blur 8, a distance of 2
                    // gives a = 0.25 and then 0.0625 * 2.5, about 0.16.
                    float a = std::clamp(0.5f - box.at(float(x) + 0.5f, py) / blur, 0.f, 1.f);
                    return shaded(p.shadow_color, a * a * (3 - 2 * a));
                },
                [&](int x) { return covered && x >= face_x.lo && x < face_x.hi; }, band ? &sides : nullptr);
        }
    }
    // Three nested shapes: the outline including the lip, the face without the lip, and the face
    // inside its border. With height 40 and edge 4, the face is 36 tall and the lip shows in the 4
    // pixels beneath it.
    RBox outer = rbox(r, radius);
    RBox face = rbox({r.x, r.y, r.w, r.h - edge}, radius);
    RBox inner = rbox({r.x, r.y, r.w, r.h - edge}, radius, border);
    Span mid = pixel_span(r.x + margin, r.x + r.w - margin, fb.width());
    PixelBox b = pixel_box(fb, r, p.clip);
    // The shadow's stored row could have the same length as the body's and would then be painted
    // as the face.
    sides.clear();
    for (int y = b.y.lo; y < b.y.hi; ++y) {
        float py = float(y) + 0.5f;
        // A gradient changes the fill from row to row, so a stored row would be wrong for the next
        // one.
        bool band = !p.bottom_color && py > r.y + margin && py < r.y + r.h - edge - margin;
        // Runs over the face height only. With height 50 and edge 10, t is 0.5 at 20 pixels down
        // and stays 1 from 40 on, behind the lip.
        float t = std::clamp((py - r.y) / std::max(1.f, r.h - edge), 0.f, 1.f);
        Color fill = lerp(p.color, bottom, t);
        shade_row(
            fb.color_row(y), b.x, mid,
            [&](int x) {
                float px = float(x) + 0.5f;
                float a = coverage(outer.at(px, py));
                if (a <= 0) return Rgba8{};
                Color c = fill;
                // Order matters: outside `inner` the fill gives way to the border, then outside
                // `face` both give way to the lip. Swapped, the border colour would cover the lip,
                // which also lies outside `inner`.
                if (border > 0) c = lerp(p.border_color, c, coverage(inner.at(px, py)));
                if (edge > 0) c = lerp(p.edge_color, c, coverage(face.at(px, py)));
                return shaded(c, a);
            },
            [](int) { return false; }, band ? &sides : nullptr);
    }
}

// ---- icons ----

namespace {

struct V2 {
    float x, y;
};

// Clamping h to the ends gives the stroke round caps. From (0, 0) to (10, 0) with r 2, the point
// (13, 4) is nearest the end, so 5 - 2 = 3. The ends must differ, or the division is 0 / 0.
float segment(V2 p, V2 a, V2 b, float r) {
    float bx = b.x - a.x, by = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    float h = std::clamp((px * bx + py * by) / (bx * bx + by * by), 0.f, 1.f);
    return length(px - bx * h, py - by * h) - r;
}

float circle(V2 p, V2 c, float r) { return length(p.x - c.x, p.y - c.y) - r; }

// Signed distance to a closed polygon (negative inside, by the crossing rule).
template <size_t N>
float polygon(V2 p, const std::array<V2, N>& v) {
    // Kept squared until the return, so the loop needs no square root.
    float d = (p.x - v[0].x) * (p.x - v[0].x) + (p.y - v[0].y) * (p.y - v[0].y);
    bool inside = false;
    // j trails i and starts at the last vertex, which includes the closing edge.
    for (size_t i = 0, j = N - 1; i < N; j = i, ++i) {
        float ex = v[j].x - v[i].x, ey = v[j].y - v[i].y, wx = p.x - v[i].x, wy = p.y - v[i].y;
        float h = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.f, 1.f);
        float bx = wx - ex * h, by = wy - ey * h;
        d = std::min(d, bx * bx + by * by);
        // Counts edges crossed to the right of p; an odd count means inside. The strict test on
        // one end and not the other counts a shared vertex consistently and rejects horizontal
        // edges, so the division is not by zero.
        if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x)
            inside = !inside;
    }
    return inside ? -std::sqrt(d) : std::sqrt(d);
}

const std::array<V2, 10>& star_points() {
    static const std::array<V2, 10> pts = [] {
        std::array<V2, 10> out{};
        for (int i = 0; i < 10; ++i) {
            // Steps of 36 degrees from straight up (y is down), alternating tip and notch radius.
            // The first tip lands at (0.5, 0.04).
            double a = -kPi / 2 + double(i) * kPi / 5, rad = i % 2 ? 0.21 : 0.5;
            out[size_t(i)] = {float(0.5 + rad * det_cos(a)), float(0.54 + rad * det_sin(a))};
        }
        return out;
    }();
    return pts;
}

constexpr Color hex(uint32_t v, float a = 1) {
    return {float((v >> 16) & 255) / 255.f, float((v >> 8) & 255) / 255.f, float(v & 255) / 255.f, a};
}
constexpr Color kGold = hex(0xFFC531), kGoldRim = hex(0xD99A12), kOutline = hex(0x2B1D14), kSkin = hex(0xF7CBA8),
                kWhite{1, 1, 1, 1}, kMetal = hex(0x9AA0AA), kShine{1, 1, 1, 0.55f};

struct Layer {
    float d;  // unit distance, negative inside
    Color color;
};

// The layers of an icon at a point of its unit square (y down), back to front.
int icon_layers(Icon icon, V2 p, Layer* out) {
    switch (icon) {
        case Icon::circle: out[0] = {circle(p, {0.5f, 0.5f}, 0.48f), kWhite}; return 1;
        case Icon::coin: {
            out[0] = {circle(p, {0.5f, 0.5f}, 0.48f), kGoldRim};
            // Smaller than the rim and set slightly higher, so the rim shows 0.04 thick at the top
            // and 0.10 at the bottom.
            out[1] = {circle(p, {0.5f, 0.47f}, 0.41f), kGold};
            // The absolute distance to a circle less a half width is a ring, here 0.05 wide around
            // radius 0.3.
            out[2] = {std::fabs(circle(p, {0.5f, 0.47f}, 0.3f)) - 0.025f, kGoldRim};
            out[3] = {segment(p, {0.5f, 0.34f}, {0.5f, 0.6f}, 0.055f), kGoldRim};
            out[4] = {segment(p, {0.3f, 0.3f}, {0.36f, 0.24f}, 0.035f), kShine};
            return 5;
        }
        case Icon::star: {
            float d = polygon(p, star_points());
            // Subtracting from a distance grows the shape and adding shrinks it, so the rim shows
            // as a band 0.055 wide around the gold.
            out[0] = {d - 0.035f, kGoldRim};
            out[1] = {d + 0.02f, kGold};
            out[2] = {segment(p, {0.36f, 0.5f}, {0.42f, 0.42f}, 0.03f), kShine};
            return 3;
        }
        case Icon::lock: {
            // Taking the larger distance intersects the ring with the half plane above y 0.36. The
            // legs carry on from there at x 0.5 -/+ 0.19 with the same half width, so the join is
            // seamless.
            float ring = std::max(std::fabs(circle(p, {0.5f, 0.36f}, 0.19f)) - 0.06f, p.y - 0.36f);
            float legs = std::min(segment(p, {0.31f, 0.36f}, {0.31f, 0.52f}, 0.06f),
                                  segment(p, {0.69f, 0.36f}, {0.69f, 0.52f}, 0.06f));
            float body = round_box(p.x - 0.5f, p.y - 0.68f, 0.31f, 0.23f, 0.07f);
            // The union of the parts, grown by 0.03 and drawn first, so only its rim stays visible
            // around them.
            out[0] = {std::min(std::min(ring, legs), body) - 0.03f, kOutline};
            out[1] = {std::min(ring, legs), kMetal};
            out[2] = {body, kGold};
            out[3] = {std::min(circle(p, {0.5f, 0.64f}, 0.065f), segment(p, {0.5f, 0.64f}, {0.5f, 0.77f}, 0.03f)),
                      kOutline};
            return 4;
        }
        case Icon::play: {
            static const std::array<V2, 3> tri{V2{0.3f, 0.2f}, V2{0.82f, 0.5f}, V2{0.3f, 0.8f}};
            // Growing the triangle by 0.04 also rounds its corners.
            out[0] = {polygon(p, tri) - 0.04f, kWhite};
            return 1;
        }
        case Icon::check:
            out[0] = {std::min(segment(p, {0.18f, 0.52f}, {0.4f, 0.74f}, 0.085f),
                               segment(p, {0.4f, 0.74f}, {0.84f, 0.26f}, 0.085f)),
                      kWhite};
            return 1;
        case Icon::arrow: {
            static const std::array<V2, 3> head{V2{0.5f, 0.2f}, V2{0.88f, 0.5f}, V2{0.5f, 0.8f}};
            out[0] = {std::min(segment(p, {0.14f, 0.5f}, {0.6f, 0.5f}, 0.09f), polygon(p, head) - 0.03f), kWhite};
            return 1;
        }
        case Icon::hand: {
            // Pointing up: the index finger, the curled fingers beside it, the palm and the thumb.
            float finger = segment(p, {0.44f, 0.13f}, {0.44f, 0.55f}, 0.085f);
            float curled = std::min(std::min(segment(p, {0.6f, 0.47f}, {0.6f, 0.56f}, 0.075f),
                                             segment(p, {0.72f, 0.52f}, {0.72f, 0.6f}, 0.07f)),
                                    segment(p, {0.8f, 0.6f}, {0.8f, 0.66f}, 0.06f));
            float palm = round_box(p.x - 0.57f, p.y - 0.71f, 0.24f, 0.19f, 0.12f);
            float thumb = segment(p, {0.37f, 0.72f}, {0.24f, 0.56f}, 0.075f);
            float hand = std::min(std::min(finger, curled), std::min(palm, thumb));
            out[0] = {hand - 0.035f, kOutline};
            out[1] = {hand, kSkin};
            // A thin contour around one curled finger, drawn over the skin because the union above
            // merges the fingers into one patch.
            out[2] = {std::fabs(segment(p, {0.6f, 0.47f}, {0.6f, 0.56f}, 0.075f)) - 0.012f, hex(0xE0A582)};
            return 3;
        }
    }
    // Reached only by a value outside the enum; no layers means draw_icon paints nothing.
    return 0;
}

}  // namespace

std::optional<Icon> parse_icon(std::string_view name) {
    static constexpr std::pair<std::string_view, Icon> kNames[] = {
        {"circle", Icon::circle}, {"coin", Icon::coin},   {"star", Icon::star},   {"lock", Icon::lock},
        {"play", Icon::play},     {"check", Icon::check}, {"arrow", Icon::arrow}, {"hand", Icon::hand}};
    for (auto& [n, i] : kNames)
        if (n == name) return i;
    return std::nullopt;
}

void draw_icon(Framebuffer& fb, Icon icon, Rect rect, Color tint, const std::optional<Rect>& clip) {
    float s = std::min(rect.w, rect.h);
    if (!(s > 0) || !(tint.a > 0)) return;
    float x0 = rect.x + (rect.w - s) * 0.5f, y0 = rect.y + (rect.h - s) * 0.5f;
    PixelBox b = pixel_box(fb, {x0, y0, s, s}, clip);
    // Must hold the longest list icon_layers writes, which is the coin's five.
    Layer layers[8];
    for (int y = b.y.lo; y < b.y.hi; ++y) {
        uint8_t* row = fb.color_row(y);
        for (int x = b.x.lo; x < b.x.hi; ++x) {
            // The pixel centre in the icon's unit square, where the shapes are defined.
            V2 p{(float(x) + 0.5f - x0) / s, (float(y) + 0.5f - y0) / s};
            int n = icon_layers(icon, p, layers);
            // Layers composite among themselves first, then the result over the frame.
            float r = 0, g = 0, bl = 0, a = 0;
            for (int i = 0; i < n; ++i) {
                // Scaling by s turns unit distance into pixels, so the soft edge stays one pixel
                // wide whatever the icon's size.
                float c = coverage(layers[i].d * s) * layers[i].color.a;
                if (c <= 0) continue;
                // The sums are weighted by coverage, starting from transparent black.
                r = r * (1 - c) + layers[i].color.r * c;
                g = g * (1 - c) + layers[i].color.g * c;
                bl = bl * (1 - c) + layers[i].color.b * c;
                a = a * (1 - c) + c;
            }
            if (a <= 0) continue;
            // Dividing by a takes the weighting back out; without it the soft edges would darken,
            // since blend applies a again. The tint's alpha fades the finished icon as a whole, so
            // lower layers do not show through upper ones.
            blend(row + x * 4, {r / a * tint.r, g / a * tint.g, bl / a * tint.b, tint.a}, a);
        }
    }
}

// ---- nine-slice ----

void draw_nine_slice(Framebuffer& fb, const Texture& tex, Rect rect, float border, float border_px, Color tint,
                     const std::optional<Rect>& clip) {
    // A texture with fewer than four bytes for each texel draws nothing, so the reads below stay
    // inside the buffer.
    if (tex.width <= 0 || tex.height <= 0 || tex.rgba.size() < size_t(tex.width) * size_t(tex.height) * 4) return;
    if (!(rect.w > 0) || !(rect.h > 0)) return;
    float tw = float(tex.width), th = float(tex.height);
    // Neither border may pass half the short side, so opposite corners meet at most and do not
    // overlap.
    float bt = std::clamp(border, 0.f, std::min(tw, th) * 0.5f);
    float bp = std::clamp(border_px, 0.f, std::min(rect.w, rect.h) * 0.5f);
    // Screen offset within the rect to a texel coordinate, one axis.
    auto map = [&](float o, float size, float tsize) {
        // With 32 texels, borders of 8 texels and 16 pixels, and a size of 100: offset 8 maps to
        // texel 4, offset 50 to 8 + 34 / 68 * 16 = 16, and offset 92 to 32 - 4 = 28. Without a
        // border the whole texture stretches evenly.
        if (bp <= 0) return o / size * tsize;
        if (o < bp) return o / bp * bt;
        if (o > size - bp) return tsize - (size - o) / bp * bt;
        float mid = size - 2 * bp;
        // When the two borders fill the rect there is no middle, and the guard avoids dividing by
        // zero.
        return bt + (mid > 0 ? (o - bp) / mid : 0.f) * (tsize - 2 * bt);
    };
    PixelBox b = pixel_box(fb, rect, clip);
    // The column mapping is the same in each row, so it is worked out once.
    std::vector<float> us(size_t(std::max(0, b.x.hi - b.x.lo)));
    for (int x = b.x.lo; x < b.x.hi; ++x) us[size_t(x - b.x.lo)] = map(float(x) + 0.5f - rect.x, rect.w, tw);
    auto texel = [&](int x, int y, int c) {
        // Filtering reaches one texel past the border of the texture; clamping repeats the
        // outermost texel there.
        x = std::clamp(x, 0, tex.width - 1);
        y = std::clamp(y, 0, tex.height - 1);
        return float(tex.rgba[(size_t(y) * size_t(tex.width) + size_t(x)) * 4 + size_t(c)]);
    };
    for (int y = b.y.lo; y < b.y.hi; ++y) {
        uint8_t* row = fb.color_row(y);
        // Texel centres lie at half coordinates, so the shift makes whole numbers fall on centres.
        // Floor, unlike a plain cast, keeps the weight right below zero: -0.3 gives texel -1 and
        // fraction 0.7.
        float v = map(float(y) + 0.5f - rect.y, rect.h, th) - 0.5f;
        int ty = int(std::floor(v));
        float fy = v - float(ty);
        for (int x = b.x.lo; x < b.x.hi; ++x) {
            float u = us[size_t(x - b.x.lo)] - 0.5f;
            int tx = int(std::floor(u));
            float fx = u - float(tx);
            float c[4];
            for (int k = 0; k < 4; ++k) {
                float top = texel(tx, ty, k) * (1 - fx) + texel(tx + 1, ty, k) * fx;
                float bot = texel(tx, ty + 1, k) * (1 - fx) + texel(tx + 1, ty + 1, k) * fx;
                c[k] = (top * (1 - fy) + bot * fy) / 255.f;
            }
            // The filtered texture alpha goes in as coverage and so multiplies the tint's alpha.
            blend(row + x * 4, {c[0] * tint.r, c[1] * tint.g, c[2] * tint.b, tint.a}, c[3]);
        }
    }
}

}  // namespace morsel::render
