// Component-wise closeness of vectors, shared by the engine tests.
#pragma once
#include <gtest/gtest.h>

#include "engine/math.hpp"

namespace morsel::test_support {

inline void expect_near(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace morsel::test_support
