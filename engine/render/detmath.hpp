// Sine, cosine and arc tangent built from + - * / only, so pixels do not depend on the C library.
// Accurate to about 1e-12 (sin, cos) and 1e-9 (atan2) in double; not meant for hot inner loops.
// Used while building meshes and matrices and by radial fills; pure functions, any frame phase.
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
    for (int i = 1; i <= 8; ++i) {
        term *= -t2;
        sum += term / (2 * i + 1);
    }
    double a = base + sum;
    if (swap) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    return y < 0 ? -a : a;
}

}  // namespace morsel::render
