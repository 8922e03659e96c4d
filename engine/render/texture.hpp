// Textures for 3D surfaces: mip chains, patterns made from a TextureSource (wood, planks, bricks,
// stripes, checks, crumb, cheese, marbling, noise) and bilinear sampling in fixed point, so a
// texel lands the same on every machine. Built at load or first draw; sampling is pure.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/assets.hpp"
#include "engine/render/exact_fp.hpp"

namespace morsel::render {

// Level 0 is the picture (stretched to powers of two on each side); each next level halves both sides (at least 1) with
// a 2x2 box filter.
struct MipTexture {
    std::vector<Texture> levels;
    bool empty() const { return levels.empty() || levels[0].width == 0 || levels[0].height == 0; }
};

MipTexture build_mips(Texture base);

// The tile a source describes: its image, or its pattern at size x size (power of two, 8..1024).
Texture make_pattern(const TextureSource& source);

// Which level to read when `texels` of level 0 land on `pixels` of screen (areas, any units).
int mip_level(const MipTexture& t, double texels, double pixels);

// Bilinear read of `level` at (u, v), wrapping around; 0..255 per channel, straight alpha.
// Inline: the rasterizer runs it once per textured pixel.
// A level's pixels as raw pointers, for the rasterizer's inner loop to keep in registers.
struct TexelGrid {
    const uint8_t* rgba = nullptr;
    uint32_t width = 1, height = 1;  // powers of two
    static TexelGrid of(const Texture& t) { return {t.rgba.data(), uint32_t(t.width), uint32_t(t.height)}; }
};

inline void sample_bilinear(const TexelGrid& t, float u, float v, uint32_t out[4]) {
    MORSEL_EXACT_FP
    // 8 bits of sub-texel position; texel centres at half-integers; wrapping is a mask.
    constexpr int kFrac = 8;
    float fu = u * float(t.width * (1u << kFrac)) - float(1 << (kFrac - 1));
    float fv = v * float(t.height * (1u << kFrac)) - float(1 << (kFrac - 1));
    // Far coordinates wrap anyway: fold them into range before the conversion.
    constexpr float kLimit = 1 << 28;
    fu = fu > kLimit ? kLimit : (fu < -kLimit ? -kLimit : fu);
    fv = fv > kLimit ? kLimit : (fv < -kLimit ? -kLimit : fv);
    int32_t iu = static_cast<int32_t>(fu), iv = static_cast<int32_t>(fv);
    iu -= static_cast<float>(iu) > fu;
    iv -= static_cast<float>(iv) > fv;
    const uint32_t mx = t.width - 1, my = t.height - 1;
    uint32_t wx = uint32_t(iu) & ((1u << kFrac) - 1), wy = uint32_t(iv) & ((1u << kFrac) - 1);
    uint32_t x0 = uint32_t(iu >> kFrac) & mx, y0 = uint32_t(iv >> kFrac) & my;
    uint32_t x1 = (x0 + 1) & mx, y1 = (y0 + 1) & my;
    const uint8_t* r0 = t.rgba + size_t(y0) * t.width * 4;
    const uint8_t* r1 = t.rgba + size_t(y1) * t.width * 4;
    const uint8_t *a = r0 + x0 * 4, *b = r0 + x1 * 4, *c = r1 + x0 * 4, *d = r1 + x1 * 4;
    uint32_t ix = (1u << kFrac) - wx, iy = (1u << kFrac) - wy;
#if defined(__SSE2__)
    // The same integer sums, four channels at once: pairs of texels times pairs of weights
    // across, then down in float, where every value is a whole number below 2^24 and so exact.
    auto pair = [](const uint8_t* p, const uint8_t* q) {
        int32_t pw, qw;
        std::memcpy(&pw, p, 4);
        std::memcpy(&qw, q, 4);
        return _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(pw), _mm_cvtsi32_si128(qw)), _mm_setzero_si128());
    };
    const __m128i across = _mm_set1_epi32(int32_t(ix | (wx << 16)));
    __m128 top = _mm_cvtepi32_ps(_mm_madd_epi16(pair(a, b), across));
    __m128 bottom = _mm_cvtepi32_ps(_mm_madd_epi16(pair(c, d), across));
    __m128 sum =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(float(iy))), _mm_mul_ps(bottom, _mm_set1_ps(float(wy)))),
                   _mm_set1_ps(float(1u << (2 * kFrac - 1))));
    __m128i texel = _mm_cvttps_epi32(_mm_mul_ps(sum, _mm_set1_ps(1.f / float(1u << (2 * kFrac)))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), texel);
#else
    for (int ch = 0; ch < 4; ++ch) {
        uint32_t top = a[ch] * ix + b[ch] * wx, bottom = c[ch] * ix + d[ch] * wx;
        out[ch] = (top * iy + bottom * wy + (1u << (2 * kFrac - 1))) >> (2 * kFrac);
    }
#endif
}
inline void sample_bilinear(const Texture& t, float u, float v, uint32_t out[4]) {
    sample_bilinear(TexelGrid::of(t), u, v, out);
}

// Nearest texel at (u, v), wrapping: for minified surfaces, where the mip level has already done
// the filtering.
inline void sample_nearest(const TexelGrid& t, float u, float v, uint32_t out[4]) {
    MORSEL_EXACT_FP
    constexpr float kLimit = 1 << 28;
    float fu = u * float(t.width), fv = v * float(t.height);
    fu = fu > kLimit ? kLimit : (fu < -kLimit ? -kLimit : fu);
    fv = fv > kLimit ? kLimit : (fv < -kLimit ? -kLimit : fv);
    int32_t iu = static_cast<int32_t>(fu), iv = static_cast<int32_t>(fv);
    iu -= static_cast<float>(iu) > fu;
    iv -= static_cast<float>(iv) > fv;
    const uint8_t* p = t.rgba + (size_t(uint32_t(iv) & (t.height - 1)) * t.width + (uint32_t(iu) & (t.width - 1))) * 4;
    out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
}

// Seamless value noise in 0..1 over a `period` x `period` lattice: same inputs, same number.
float tile_noise(float x, float y, int period, uint32_t seed);

}  // namespace morsel::render
