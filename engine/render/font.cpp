// The UI font: Comfortaa Bold (OFL, content/fonts), built into the engine and rasterised by
// stb_truetype into cached coverage masks. Any phase may ask; the cache only grows.
// stb_truetype's glyph path uses + - * /, sqrt, floor and ceil only, so masks are the same
// everywhere; its signed-distance path (the only user of pow, cos and acos) is never called.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "engine/render/text.hpp"

// Stubs for the libm calls the unused distance-field code names, so none is linked in.
namespace {
double stbtt_unused(double) { return 0; }
double stbtt_unused2(double, double) { return 0; }
}  // namespace
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_pow(x, y) stbtt_unused2(x, y)
#define STBTT_fmod(x, y) stbtt_unused2(x, y)
#define STBTT_cos(x) stbtt_unused(x)
#define STBTT_acos(x) stbtt_unused(x)
#define STBTT_assert(x) ((void)0)
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb/stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace morsel::render {

extern const uint8_t kUiFont[];
extern const size_t kUiFont_size;

namespace {

struct Face {
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, gap = 0;  // font units
    bool ok = false;
    std::mutex mu;
    std::unordered_map<uint64_t, Glyph> glyphs, outlines;
    std::unordered_map<uint64_t, int> kerns;

    Face() {
        if (kUiFont_size == 0 || !stbtt_InitFont(&info, kUiFont, stbtt_GetFontOffsetForIndex(kUiFont, 0))) return;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        ok = ascent > descent;
    }
    float scale(int px) const { return float(px) / float(ascent - descent); }
};

Face& face() {
    static Face f;
    return f;
}

uint64_t key(char32_t cp, int px, int extra = 0) {
    return (uint64_t(cp) << 32) | (uint64_t(uint32_t(px) & 0xFFFF) << 16) | uint64_t(uint32_t(extra) & 0xFFFF);
}

// A hollow box for characters the font lacks, so a missing letter still takes its place.
Glyph fallback_glyph(int px) {
    Glyph g;
    g.fallback = true;
    g.w = std::max(3, px * 5 / 10);
    g.h = std::max(4, px * 7 / 10);
    g.x0 = std::max(1, px / 16);
    g.y0 = -g.h;
    g.advance = g.w + 2 * g.x0;
    int t = std::max(1, px / 14);
    g.coverage.assign(size_t(g.w * g.h), 0);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (x < t || y < t || x >= g.w - t || y >= g.h - t) g.coverage[size_t(y * g.w + x)] = 255;
    return g;
}

Glyph rasterise(Face& f, char32_t cp, int px) {
    int index = f.ok ? stbtt_FindGlyphIndex(&f.info, int(cp)) : 0;
    if (index == 0 && cp == U' ') {
        Glyph space;
        space.advance = std::max(1, px / 4);
        return space;
    }
    if (index == 0) return fallback_glyph(px);
    float s = f.scale(px);
    Glyph g;
    int adv = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&f.info, index, &adv, &lsb);
    g.advance = int(std::floor(float(adv) * s + 0.5f));
    int x0, y0, x1, y1;
    stbtt_GetGlyphBitmapBox(&f.info, index, s, s, &x0, &y0, &x1, &y1);
    g.w = std::max(0, x1 - x0);
    g.h = std::max(0, y1 - y0);
    g.x0 = x0;
    g.y0 = y0;
    if (g.w > 0 && g.h > 0) {
        g.coverage.assign(size_t(g.w * g.h), 0);
        stbtt_MakeGlyphBitmap(&f.info, g.coverage.data(), g.w, g.h, g.w, s, s, index);
    }
    return g;
}

// The glyph's mask grown by `radius` pixels with a soft edge: the ink of an outline.
Glyph dilate(const Glyph& g, float radius) {
    int r = int(std::ceil(radius));
    Glyph o;
    o.w = g.w + 2 * r;
    o.h = g.h + 2 * r;
    o.x0 = g.x0 - r;
    o.y0 = g.y0 - r;
    o.advance = g.advance;
    o.fallback = g.fallback;
    if (g.w == 0 || g.h == 0) return o;
    int n = 2 * r + 1;
    std::vector<uint32_t> weight(size_t(n * n));
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            float d = std::sqrt(float(dx * dx + dy * dy));
            float wgt = std::clamp(radius + 0.5f - d, 0.f, 1.f);
            weight[size_t((dy + r) * n + dx + r)] = uint32_t(wgt * 255.f + 0.5f);
        }
    o.coverage.assign(size_t(o.w * o.h), 0);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) {
            uint32_t best = 0;
            for (int dy = -r; dy <= r; ++dy) {
                int sy = y - r + dy;
                if (sy < 0 || sy >= g.h) continue;
                for (int dx = -r; dx <= r; ++dx) {
                    int sx = x - r + dx;
                    if (sx < 0 || sx >= g.w) continue;
                    uint32_t v = g.coverage[size_t(sy * g.w + sx)] * weight[size_t((dy + r) * n + dx + r)];
                    best = std::max(best, v);
                }
            }
            o.coverage[size_t(y * o.w + x)] = uint8_t((best + 127) / 255);
        }
    return o;
}

}  // namespace

FontMetrics font_metrics(int px) {
    Face& f = face();
    px = std::max(1, px);
    if (!f.ok) return {px * 8 / 10, px * 2 / 10, px};
    float s = f.scale(px);
    int asc = int(std::floor(float(f.ascent) * s + 0.5f));
    int desc = int(std::floor(float(-f.descent) * s + 0.5f));
    int line = int(std::floor(float(f.ascent - f.descent + f.gap) * s + 0.5f));
    return {asc, desc, std::max(line, asc + desc)};
}

const Glyph& glyph(char32_t cp, int px) {
    Face& f = face();
    px = std::clamp(px, 1, 2000);
    std::lock_guard lock(f.mu);
    auto [it, fresh] = f.glyphs.try_emplace(key(cp, px));
    if (fresh) it->second = rasterise(f, cp, px);
    return it->second;
}

const Glyph& outline_glyph(char32_t cp, int px, float radius) {
    const Glyph& g = glyph(cp, px);
    Face& f = face();
    int q = std::clamp(int(std::floor(radius * 4 + 0.5f)), 1, 400);  // quarter pixels
    std::lock_guard lock(f.mu);
    auto [it, fresh] = f.outlines.try_emplace(key(cp, std::clamp(px, 1, 2000), q));
    if (fresh) it->second = dilate(g, float(q) / 4);
    return it->second;
}

int kerning(char32_t a, char32_t b, int px) {
    Face& f = face();
    if (!f.ok || a == 0 || b == 0) return 0;
    std::lock_guard lock(f.mu);
    uint64_t k = (uint64_t(a) << 40) ^ (uint64_t(b) << 16) ^ uint64_t(uint32_t(px) & 0xFFFF);
    auto [it, fresh] = f.kerns.try_emplace(k);
    if (fresh) {
        int ga = stbtt_FindGlyphIndex(&f.info, int(a)), gb = stbtt_FindGlyphIndex(&f.info, int(b));
        int units = ga && gb ? stbtt_GetGlyphKernAdvance(&f.info, ga, gb) : 0;
        it->second = int(std::floor(float(units) * f.scale(px) + 0.5f));
    }
    return it->second;
}

void trim_glyph_cache() {
    // Text that shrinks or grows in a tween asks for many sizes; past this the cache starts over.
    constexpr size_t kMost = 8192;
    Face& f = face();
    std::lock_guard lock(f.mu);
    if (f.glyphs.size() + f.outlines.size() + f.kerns.size() <= kMost) return;
    f.glyphs.clear();
    f.outlines.clear();
    f.kerns.clear();
}

bool font_has(char32_t cp) {
    Face& f = face();
    return f.ok && stbtt_FindGlyphIndex(&f.info, int(cp)) != 0;
}

}  // namespace morsel::render
