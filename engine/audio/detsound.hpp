// Maths for sound built from + - * / and exact scaling only, so every machine makes the same
// samples: a sine table, 2^x and log2 by series, and a small seeded noise generator of its own
// (the game's shared generator is never touched by sound).
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/detmath.hpp"

namespace morsel::audio {

// 2^x; |x| < 1000.
inline double det_exp2(double x) {
    MORSEL_EXACT_FP
    double n = std::floor(x);  // floor is exact everywhere
    static constexpr double kInv[15] = {0,      1,      1. / 2,  1. / 3,  1. / 4,  1. / 5,  1. / 6, 1. / 7,
                                        1. / 8, 1. / 9, 1. / 10, 1. / 11, 1. / 12, 1. / 13, 1. / 14};
    double f = (x - n) * 0.69314718055994530942;
    double term = 1, sum = 1;
    for (int i = 1; i <= 14; ++i) {
        term *= f * kInv[i];
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

// log2(x) for x > 0.
inline double det_log2(double x) {
    MORSEL_EXACT_FP
    int e = 0;
    double m = std::frexp(x, &e);  // exact: m in [0.5, 1)
    double z = (m - 1) / (m + 1), z2 = z * z, term = z, sum = 0;
    for (int i = 0; i < 20; ++i) {
        sum += term / (2 * i + 1);
        term *= z2;
    }
    return e + 2 * sum * 1.44269504088896340736;
}

inline double det_pow(double base, double y) { return det_exp2(det_log2(base) * y); }
inline double semitones(double st) { return det_exp2(st / 12); }

// One cycle of sine, read with linear interpolation from a 32-bit phase.
class SineTable {
public:
    static constexpr int kBits = 11, kSize = 1 << kBits;
    SineTable() {
        for (int i = 0; i <= kSize; ++i)
            t_[static_cast<size_t>(i)] = static_cast<float>(render::det_sin(2 * render::kPi * i / kSize));
    }
    float at(uint32_t phase) const {
        uint32_t i = phase >> (32 - kBits);
        float f = static_cast<float>(phase & ((1u << (32 - kBits)) - 1)) * (1.f / (1u << (32 - kBits)));
        float a = t_[i], b = t_[i + 1];
        return a + (b - a) * f;
    }

private:
    std::array<float, kSize + 1> t_{};
};
const SineTable& sine_table();

// xorshift32 with a 64-bit seed folded in; never zero.
class Noise {
public:
    explicit Noise(uint64_t seed) : s_(static_cast<uint32_t>(seed ^ (seed >> 32)) | 1u) {}
    uint32_t next_u32() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    // Uniform in [-1, 1).
    float next() { return static_cast<float>(static_cast<int32_t>(next_u32())) * (1.f / 2147483648.f); }
    // Uniform in [0, 1).
    float unit() { return static_cast<float>(next_u32() >> 8) * (1.f / 16777216.f); }

private:
    uint32_t s_;
};

// FNV-1a, so a clip's noise is seeded by its name and layer.
inline uint64_t hash_name(std::string_view s, uint64_t salt = 0) {
    uint64_t h = 1469598103934665603ULL ^ salt;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
}

}  // namespace morsel::audio
