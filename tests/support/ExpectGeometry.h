/*
 * Checks that two points or vectors agree within an absolute tolerance on each axis, the point
 * overload passing through the vector one.
 */
#pragma once
// Component-wise comparisons of openNURBS points and vectors for tests.

#include <gtest/gtest.h>

#include "platform/opennurbs/ON_Point.h"

namespace Vy::Test {

inline void ExpectNear(const ON_3dVector& expected, const ON_3dVector& actual, double tol = 1e-14)
{
    // EXPECT lets y and z be reported even after x differs.
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

inline void ExpectNear(const ON_3dPoint& expected, const ON_3dPoint& actual, double tol = 1e-14)
{
    ExpectNear(ON_3dVector(expected.x, expected.y, expected.z), ON_3dVector(actual.x, actual.y, actual.z), tol);
}

} // namespace Vy::Test
