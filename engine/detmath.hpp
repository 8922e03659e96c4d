// Sine, cosine, tangent, arc sine/cosine/tangent and 2^x built from + - * / and sqrt only (all
// exactly rounded by IEEE), so poses, contacts and pixels do not depend on the C library: glibc,
// musl and the browser's libc give different last bits. Accurate to about 1e-15 in double, so a
// float made from one is almost always the correctly rounded float. Not for hot inner loops.
// Pure functions, any frame phase.
#pragma once
#include "engine/render/exact_fp.hpp"

namespace morsel::render {

inline constexpr double kPi = 3.14159265358979323846;

// Radians in, any range that fits a double comfortably (|x| < 1e6).
constexpr double det_sin(double x) {
    MORSEL_EXACT_FP
    // Reduce to [-pi, pi], then to [-pi/2, pi/2] by symmetry, then a Taylor series.
    double k = x / (2 * kPi);
    long long n = static_cast<long long>(k < 0 ? k - 0.5 : k + 0.5);
    x -= static_cast<double>(n) * 2 * kPi;
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    double x2 = x * x, term = x, sum = x;
    for (int i = 1; i <= 9; ++i) {
        term *= -x2 / ((2 * i) * (2 * i + 1));
        sum += term;
    }
    return sum;
}

constexpr double det_cos(double x) { return det_sin(x + kPi / 2); }

// Angle of (x, y) in radians, -pi..pi, like atan2(y, x).
constexpr double det_atan2(double y, double x) {
    MORSEL_EXACT_FP
    if (x == 0 && y == 0) return 0;
    double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    bool swap = ay > ax;
    double t = swap ? ax / ay : ay / ax;  // 0..1
    // Shift by pi/6 when t is past tan(pi/12) so the series converges fast.
    constexpr double kSqrt3 = 1.7320508075688772935;
    double base = 0;
    if (t > 0.2679491924311227) {
        t = (t * kSqrt3 - 1) / (kSqrt3 + t);
        base = kPi / 6;
    }
    double t2 = t * t, term = t, sum = t;
    for (int i = 1; i <= 14; ++i) {
        term *= -t2;
        sum += term / (2 * i + 1);
    }
    double a = base + sum;
    if (swap) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

constexpr double det_sqrt_or_zero(double x) {
    // Newton from above; constexpr where std::sqrt is not, and exact enough for the arc functions.
    if (!(x > 0)) return 0;
    double r = x > 1 ? x : 1;
    for (int i = 0; i < 200; ++i) {
        double n = 0.5 * (r + x / r);
        if (n >= r) break;
        r = n;
    }
    return r;
}

// x in -1..1 (clamped), result in radians.
constexpr double det_asin(double x) {
    MORSEL_EXACT_FP
    x = x < -1 ? -1 : (x > 1 ? 1 : x);
    return det_atan2(x, det_sqrt_or_zero((1 - x) * (1 + x)));
}
constexpr double det_acos(double x) {
    MORSEL_EXACT_FP
    x = x < -1 ? -1 : (x > 1 ? 1 : x);
    return det_atan2(det_sqrt_or_zero((1 - x) * (1 + x)), x);
}

constexpr double det_tan(double x) { return det_sin(x) / det_cos(x); }

// 2 to the power x, for |x| < 1000.
constexpr double det_exp2(double x) {
    MORSEL_EXACT_FP
    if (x < -1000) return 0;
    long long n = static_cast<long long>(x < 0 ? x - 1 : x);  // floor, but constexpr
    if (static_cast<double>(n) + 1 <= x) ++n;
    double f = (x - static_cast<double>(n)) * 0.69314718055994530942;  // 0 <= f < ln 2
    double term = 1, sum = 1;
    for (int i = 1; i <= 20; ++i) {
        term *= f / i;
        sum += term;
    }
    // Scaling by powers of two is exact.
    for (; n > 0; --n) sum *= 2;
    for (; n < 0; ++n) sum *= 0.5;
    return sum;
}

// Float forms for the engine's float maths: computed in double, rounded once.
constexpr float det_sinf(float x) { return static_cast<float>(det_sin(x)); }
constexpr float det_cosf(float x) { return static_cast<float>(det_cos(x)); }
constexpr float det_tanf(float x) { return static_cast<float>(det_tan(x)); }
constexpr float det_asinf(float x) { return static_cast<float>(det_asin(x)); }
constexpr float det_acosf(float x) { return static_cast<float>(det_acos(x)); }
constexpr float det_atan2f(float y, float x) { return static_cast<float>(det_atan2(y, x)); }
constexpr float det_exp2f(float x) { return static_cast<float>(det_exp2(x)); }

}  // namespace morsel::render
