// The engine's own maths functions: rotations, easing, the camera and the renderer use them so
// that poses, contacts and pixels are the same whichever C library the build has. Their float
// forms must be the correctly rounded floats (so the native traces stay what they were), and the
// portable double text conversions must give exactly what the standard calls give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "engine/detmath.hpp"
#include "engine/std_compat.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

// The float nearest the true value; a long double reference decides it except within a hair of
// a halfway point, where either neighbour is accepted.
bool correctly_rounded(float got, long double exact) {
    float nearest = static_cast<float>(exact);
    if (got == nearest) return true;
    float other = std::nextafter(nearest, got);
    long double mid = (static_cast<long double>(nearest) + other) / 2;
    return other == got && std::fabs(static_cast<double>(exact - mid)) < 1e-15 * std::fabs(static_cast<double>(exact));
}

}  // namespace

TEST(DetMath, FloatFormsAreTheCorrectlyRoundedFloats) {
    struct Case {
        const char* name;
        float lo, hi;
        float (*det)(float);
        long double (*exact)(long double);
    };
    const Case cases[] = {
        {"sin", -40, 40, det_sinf, [](long double x) { return sinl(x); }},
        {"cos", -40, 40, det_cosf, [](long double x) { return cosl(x); }},
        {"tan", -1.5f, 1.5f, det_tanf, [](long double x) { return tanl(x); }},
        {"asin", -1, 1, det_asinf, [](long double x) { return asinl(x); }},
        {"acos", -1, 1, det_acosf, [](long double x) { return acosl(x); }},
        {"exp2", -30, 30, det_exp2f, [](long double x) { return exp2l(x); }},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        std::uniform_real_distribution<float> in(c.lo, c.hi);
        int wrong = 0;
        float first_wrong = 0;
        for (int i = 0; i < 200000; ++i) {
            float x = i < 3 ? (i == 0 ? c.lo : i == 1 ? c.hi : 0.f) : in(rng);
            if (!correctly_rounded(c.det(x), c.exact(x)) && wrong++ == 0) first_wrong = x;
        }
        EXPECT_EQ(wrong, 0) << c.name << " first at " << first_wrong;
    }
    std::uniform_real_distribution<float> u(-3, 3);
    int wrong = 0;
    for (int i = 0; i < 200000; ++i) {
        float y = u(rng), x = u(rng);
        wrong += !correctly_rounded(det_atan2f(y, x), atan2l(y, x));
    }
    EXPECT_EQ(wrong, 0) << "atan2";
    // The edges the callers meet: whole turns, the axes, clamped arcs.
    EXPECT_EQ(det_sinf(0), 0.f);
    EXPECT_EQ(det_cosf(0), 1.f);
    EXPECT_EQ(det_atan2f(0, -1), static_cast<float>(kPi));
    EXPECT_EQ(det_atan2f(0, 0), 0.f);
    EXPECT_EQ(det_acosf(1.5f), 0.f);
    EXPECT_EQ(det_asinf(-2), -static_cast<float>(kPi / 2));
    EXPECT_EQ(det_exp2f(10), 1024.f);
    EXPECT_EQ(det_exp2f(-1), 0.5f);
}

TEST(StdCompat, PortableDoubleTextIsExactlyTheStandardCalls) {
    std::mt19937_64 rng(5);
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  1e22,
                                  1e23,
                                  5e-324,
                                  2.2250738585072014e-308,
                                  1.7976931348623157e308,
                                  -0.0,
                                  123456789012345678.0,
                                  0.000123};
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) values.push_back(d);
    }
    for (double v : values) {
        char a[64], b[64];
        auto ra = std::to_chars(a, a + sizeof a, v, std::chars_format::scientific);
        auto rb = compat::portable_to_chars_scientific(b, b + sizeof b, v);
        ASSERT_EQ(std::string(a, ra.ptr), std::string(b, rb.ptr)) << v;
        double x = 0, y = 0;
        auto fa = std::from_chars(a, ra.ptr, x);
        auto fb = compat::portable_from_chars_double(a, ra.ptr, y);
        ASSERT_EQ(fa.ec, fb.ec);
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << a;
    }
    // Text the JSON reader may hand over, including what the standard call refuses or stops at.
    for (std::string t : {"12.5", "-0.5e3", "1e400", "-1e400", "1e-400", "4.9e-324", "0x1p3", "1.5abc", "+1", " 1",
                          ".5", "-", "e5", "inf", "nan", "1e", "7."}) {
        double x = -1, y = -1;
        auto fa = std::from_chars(t.data(), t.data() + t.size(), x);
        auto fb = compat::portable_from_chars_double(t.data(), t.data() + t.size(), y);
        EXPECT_EQ(fa.ec, fb.ec) << t;
        EXPECT_EQ(fa.ptr - t.data(), fb.ptr - t.data()) << t;
        if (fa.ec == std::errc()) { EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << t; }
    }
}
