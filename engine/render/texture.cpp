// Mip chains, pattern generators and the texel read. Patterns use + - * / only (and the lattice
// hash), so the same source makes the same bytes everywhere.
// Before the includes, so inline maths from headers is compiled unfused here too.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
#include "engine/render/texture.hpp"
#include "engine/render/hash.hpp"

#include <algorithm>
#include <cstring>

namespace morsel::render {

namespace {

// Makes surface pictures from a TextureSource and prepares them for sampling. make_pattern runs
// pattern_at at each texel centre, with x and y in tile units from 0 to 1; the patterns build on
// noise2 and fbm, whose randomness comes from hashing lattice cells with the seed. build_mips then
// stretches a picture to power-of-two sides and halves it down to 1x1, and mip_level picks a level
// from that chain. Nothing is kept between calls. Lattice indices are wrapped before hashing
// wherever a pattern has to join up with itself at the tile's edge.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    return mix32(x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu);
}

// Floor without the maths library. The cast truncates towards zero, so negatives are corrected:
// -1.25 casts to -1, which is above it, and becomes -2. v must fit an int.
int ifloor(float v) {
    int i = static_cast<int>(v);
    return i - (static_cast<float>(i) > v ? 1 : 0);
}
// Measured from the floor, so negatives wrap upwards: -0.25 gives 0.75.
float frac(float v) { return v - static_cast<float>(ifloor(v)); }
// Remainder that is never negative for n > 0: with n = 5, -1 gives 4. A plain % would give -1.
int wrap(int i, int n) { return ((i % n) + n) % n; }
// Cubic ease with zero slope at both ends, which hides the cell edges in noise2; 0.25 gives
// 0.15625.
float smooth01(float t) {
    t = std::clamp(t, 0.f, 1.f);
    return t * t * (3 - 2 * t);
}
// Needs a below b; equal bounds would divide by zero.
float smoothstep(float a, float b, float x) { return smooth01((x - a) / (b - a)); }
// The clamp matters, as callers pass weights that can leave 0..1, such as noise * 0.4 - 0.1.
Color mix(Color a, Color b, float t) { return lerp(a, b, std::clamp(t, 0.f, 1.f)); }

// Value noise wrapping every px cells across and py cells down.
float noise2(float x, float y, int px, int py, uint32_t seed) {
    // A period below 1 would make wrap divide by zero.
    px = std::max(1, px), py = std::max(1, py);
    int ix = ifloor(x), iy = ifloor(y);
    float fx = smooth01(x - float(ix)), fy = smooth01(y - float(iy));
    // The far corner wraps as well: with px = 4 and x = 3.5 the corners are columns 3 and 0, so
    // the right edge blends into the left.
    int x0 = wrap(ix, px), y0 = wrap(iy, py), x1 = wrap(ix + 1, px), y1 = wrap(iy + 1, py);
    float a = unit_float(hash3(uint32_t(x0), uint32_t(y0), seed)),
          b = unit_float(hash3(uint32_t(x1), uint32_t(y0), seed));
    float c = unit_float(hash3(uint32_t(x0), uint32_t(y1), seed)),
          d = unit_float(hash3(uint32_t(x1), uint32_t(y1), seed));
    float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return top + (bottom - top) * fy;
}

// Four octaves of value noise, `period` lattice cells across the tile at the coarsest.
float fbm(float x, float y, int period, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < 4; ++o) {
        // Coordinates and period double together, so each octave still repeats at the tile's edge.
        // The seed offset keeps octaves from sharing a lattice.
        sum += amp * noise2(x * float(period), y * float(period), period, period, seed + uint32_t(o) * 101u);
        norm += amp;
        amp *= 0.5f;
        period *= 2;
    }
    // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that restores the full
    // range of the noise.
    return sum / norm;
}

// Grain running along u: dark lines where the warped rings wrap round.
Color wood_at(const TextureSource& s, float x, float y, float rings, uint32_t seed) {
    float warp = fbm(x, y, 2, seed) * 0.9f;
    // Gives 2 * rings lines across the tile, bent by the warp. Twice a whole number of rings is
    // whole, so y = 0 and y = 1 meet.
    float f = frac(y * rings * 2 + warp);
    // Peaks at 1 where f wraps, then fades out by 0.12 on one side and over the last 0.06 on the
    // other, so each line has a soft and a sharp flank.
    float line = std::max(1 - smoothstep(0.f, 0.12f, f), smoothstep(0.94f, 1.f, f));
    // Fibres: noise stretched along the grain (many rows, few columns), so it streaks along u.
    float fibre = noise2(x * 4, y * 64, 4, 64, seed + 11) * 0.5f + noise2(x * 8, y * 128, 8, 128, seed + 13) * 0.5f;
    float tone = fbm(x, y, 2, seed + 7);
    // The weight runs from about -0.15 to 1.1 and mix clamps it; tone and fibre both at 0.5 give
    // 0.475.
    Color c = mix(s.colors[0], s.colors[1], tone * 0.9f + fibre * 0.35f - 0.15f);
    return mix(c, s.colors[2], line * 0.45f);
}

// Colour of one point of the tile. texel is the width of one texel in tile units and sets how wide
// edges are blended, so they stay smooth at any size.
Color pattern_at(const TextureSource& s, float x, float y, float texel) {
    const int n = std::max(1, s.count);
    const uint32_t seed = s.seed;
    const std::string& p = s.pattern;
    if (p == "wood") return wood_at(s, x, y, float(n), seed);
    if (p == "planks") {
        // Whole part is the board, the rest the position across it: y = 0.6 with 4 boards gives
        // board 2 at 0.4.
        float row = y * float(n);
        int b = ifloor(row);
        float in = row - float(b);
        // Each board gets its own seed, so the grain does not run on from one to the next.
        uint32_t bs = seed + uint32_t(b) * 977u;
        // Slides each board along by a random amount, which staggers the end joints.
        float shift = unit_float(hash3(uint32_t(b), 0, seed));
        float ux = frac(x + shift);
        Color c = wood_at(s, ux, in / float(n) + float(b) * 0.37f, 3, bs);
        c = mix(c, s.colors[1], unit_float(hash3(uint32_t(b), 1, seed)) * 0.35f);
        float gap = std::min(in, 1 - in) * (1.f / float(n));  // distance to the board's edge, tile units
        float joint = std::min(ux, 1 - ux);
        float edge = std::min(gap, joint);
        // Gap colour within half a texel of an edge, pure wood from two texels on.
        return mix(s.colors[2], c, smoothstep(texel * 0.5f, texel * 2.f, edge));
    }
    if (p == "bricks") {
        // Five rows become six, with three bricks in each.
        int rows = n + (n & 1);  // even, so the staggered rows still tile
        int per_row = std::max(1, rows / 2);
        float row = y * float(rows);
        int r = ifloor(row);
        float col = x * float(per_row) + ((r & 1) ? 0.5f : 0.f);
        // In a shifted row the half brick at the right edge wraps to column 0, so it takes the
        // same tone as the half at the left edge that completes it.
        int c = wrap(ifloor(col), per_row);
        float fy = row - float(r), fx = frac(col);
        float mortar = 0.07f;
        float dy = std::min(fy, 1 - fy), dx = std::min(fx, 1 - fx) * float(rows) / float(per_row) * 0.5f;
        float d = std::min(dx, dy);
        float tone = unit_float(hash3(uint32_t(c), uint32_t(r), seed));
        Color brick = mix(s.colors[0], s.colors[2], tone * 0.45f);
        brick = mix(brick, s.colors[2], fbm(x, y, 8, seed) * 0.4f - 0.1f);
        // With 4 rows at 256 texels, mortar holds up to 0.07 and brick is full from 0.07 + 4 * 1.5
        // / 256, about 0.093.
        float m = smoothstep(mortar, mortar + texel * float(rows) * 1.5f, d);
        return mix(s.colors[1], brick, m);
    }
    if (p == "stripes" || p == "checks") {
        auto band = [&](float t) {
            float f = frac(t * float(n));
            float w = texel * float(n) * 0.75f;
            // Off in the first half of a period and on in the second. The falling ramp ends
            // exactly at 1, so it meets the zero at the start of the next period.
            return smoothstep(0.5f - w, 0.5f + w, f) * (1 - smoothstep(1 - 2 * w, 1.f, f));
        };
        float a = band(x);
        if (p == "stripes") return mix(s.colors[0], s.colors[1], a);
        float b = band(y);
        // Crossing bands give three tones: colour 0 where neither is on, colour 1 where one is,
        // colour 2 where both are.
        Color cloth = mix(mix(s.colors[0], s.colors[1], a), mix(s.colors[1], s.colors[2], a), b);
        // A little weave, so it reads as cloth.
        float weave = (wrap(ifloor(x * float(s.size)), 2) ^ wrap(ifloor(y * float(s.size)), 2)) ? 0.96f : 1.f;
        return {cloth.r * weave, cloth.g * weave, cloth.b * weave, cloth.a};
    }
    if (p == "crumb") {
        float pores = fbm(x, y, 8 * n, seed);
        // High noise lightens towards or tints with colour 2, low noise below opens pores in
        // colour 1; values from 0.4 to 0.55 keep plain colour 0.
        Color c = mix(s.colors[0], s.colors[2], smoothstep(0.55f, 0.75f, pores) * 0.6f);
        return mix(c, s.colors[1], (1 - smoothstep(0.3f, 0.4f, pores)) * 0.8f);
    }
    if (p == "cheese") {
        // Jittered holes, one chance per cell; cells wrap so holes cross the tile's edge cleanly.
        float gx = x * float(n), gy = y * float(n);
        int cx = ifloor(gx), cy = ifloor(gy);
        float hole = 0, rim = 0;
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox) {
                // Only the hash uses the wrapped cell. The centre below uses the unwrapped one, so
                // distances stay right across the tile's edge.
                int hx = wrap(cx + ox, n), hy = wrap(cy + oy, n);
                uint32_t h = hash3(uint32_t(hx), uint32_t(hy), seed);
                // About a third of the cells have no hole.
                if (unit_float(h) < 0.35f) continue;
                float px = float(cx + ox) + 0.2f + 0.6f * unit_float(h * 3u + 1),
                      py = float(cy + oy) + 0.2f + 0.6f * unit_float(h * 5u + 2);
                // The radius is at most 0.34 and the rim ends near 1.22 radii, about 0.42 of a
                // cell. With centres 0.2 or more inside their cell, a hole reaches no further than
                // the next cell, so 3x3 cells are enough.
                float rad = 0.12f + 0.22f * unit_float(h * 7u + 3);
                float ddx = gx - px, ddy = gy - py;
                float d2 = (ddx * ddx + ddy * ddy) / (rad * rad);
                hole = std::max(hole, 1 - smoothstep(0.8f, 1.f, d2));
                rim = std::max(rim, 1 - smoothstep(1.f, 1.5f, d2));
            }
        Color c = mix(s.colors[0], s.colors[2], fbm(x, y, 4, seed + 3) * 0.25f);
        // rim - hole is non-zero only around the hole's border, for squared distances between 0.8
        // and 1.5, and peaks at 1.
        c = mix(c, s.colors[2], (rim - hole) * 0.5f);
        return mix(c, s.colors[1], hole);
    }
    if (p == "marbling") {
        float v = fbm(x, y, std::max(1, n / 2), seed) * 2 - 1;
        // Folding the noise about its middle makes veins run along the contour where it crosses
        // 0.5.
        v = v < 0 ? -v : v;
        float vein = 1 - smoothstep(0.03f, 0.09f, v);
        Color c = mix(s.colors[0], s.colors[2], fbm(x, y, 8, seed + 5) * 0.3f);
        return mix(c, s.colors[1], vein);
    }
    // Names not matched above end here as well.
    return mix(s.colors[0], s.colors[1], fbm(x, y, n, seed));  // "noise"
}

// Pictures of any size become the next power of two up on each side (at most 2048), by
// nearest-texel stretching, so the texel read can wrap with a mask.
Texture to_power_of_two(Texture t) {
    // 300 becomes 512; 3000 stops at 2048, so larger pictures are shrunk.
    auto up = [](int v) {
        int p = 1;
        while (p < v && p < 2048) p *= 2;
        return p;
    };
    int w = up(t.width), h = up(t.height);
    if (w == t.width && h == t.height) return t;
    Texture out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // 64-bit products avoid overflow, and x < w keeps sx below the old width: 511 * 300 /
            // 512 gives 299.
            int sx = int(int64_t(x) * t.width / w), sy = int(int64_t(y) * t.height / h);
            std::memcpy(&out.rgba[(size_t(y) * w + x) * 4], &t.rgba[(size_t(sy) * t.width + sx) * 4], 4);
        }
    return out;
}

}  // namespace

float tile_noise(float x, float y, int period, uint32_t seed) { return noise2(x, y, period, period, seed); }

Texture make_pattern(const TextureSource& s) {
    if (s.pattern == "image") return s.image ? *s.image : Texture{};
    // Rounds up to a power of two from 8 to 1024: 100 gives 128.
    int size = 8;
    while (size < s.size && size < 1024) size *= 2;
    Texture t{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
    const float texel = 1.f / float(size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The half texel matches the sampler, which puts texel centres at half-integers.
            Color c = pattern_at(s, (float(x) + 0.5f) * texel, (float(y) + 0.5f) * texel, texel);
            uint8_t* d = t.rgba.data() + (size_t(y) * size + x) * 4;
            auto byte = [](float v) { return uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
            d[0] = byte(c.r), d[1] = byte(c.g), d[2] = byte(c.b), d[3] = byte(c.a);
        }
    return t;
}

MipTexture build_mips(Texture base) {
    MipTexture m;
    // Bad dimensions or a byte count that does not match them give a chain without levels, for
    // which empty() is true.
    if (base.width <= 0 || base.height <= 0 || base.rgba.size() != size_t(base.width) * base.height * 4) return m;
    m.levels.push_back(to_power_of_two(std::move(base)));
    while (m.levels.back().width > 1 || m.levels.back().height > 1) {
        const Texture& a = m.levels.back();
        Texture b{std::max(1, a.width / 2), std::max(1, a.height / 2), {}};
        b.rgba.resize(size_t(b.width) * b.height * 4);
        for (int y = 0; y < b.height; ++y)
            for (int x = 0; x < b.width; ++x) {
                // The clamp matters once a side is down to 1: both reads then hit the same texel,
                // as when 2x1 becomes 1x1.
                int x0 = std::min(2 * x, a.width - 1), x1 = std::min(2 * x + 1, a.width - 1);
                int y0 = std::min(2 * y, a.height - 1), y1 = std::min(2 * y + 1, a.height - 1);
                for (int ch = 0; ch < 4; ++ch) {
                    auto at = [&](int px, int py) { return uint32_t(a.rgba[(size_t(py) * a.width + px) * 4 + ch]); };
                    // Adding 2 rounds to nearest: 10, 11, 11, 11 sum to 43 and give 11, not 10.
                    b.rgba[(size_t(y) * b.width + x) * 4 + ch] =
                        uint8_t((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        // May move the levels in memory, so a must not be used after this.
        m.levels.push_back(std::move(b));
    }
    return m;
}

int mip_level(const MipTexture& t, double texels, double pixels) {
    int level = 0, last = static_cast<int>(t.levels.size()) - 1;
    // No area, or NaN, takes the smallest level; a chain without levels gives 0.
    if (!(pixels > 0)) return std::max(0, last);
    // Each level has a quarter of the texels: a ratio of 64 falls to 16, then 4, and stops at
    // level 2, where 2x2 texels share a pixel.
    double ratio = texels / pixels;  // texels per pixel, squared
    while (ratio > 4 && level < last) ratio /= 4, ++level;
    return level;
}

}  // namespace morsel::render
