#include "core/geometry/LinePlaneIntersection.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

namespace {

TEST(IntersectLineWithPlane, TheParameterOfTheCrossing)
{
    double t = -1.0;
    EXPECT_TRUE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 3)),
                                           ON_PlaneEquation(0, 0, 1, 0), t));
    EXPECT_EQ(t, 0.25);
    EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, 2), ON_3dPoint(1, 0, 2)),
                                            ON_PlaneEquation(0, 0, 1, 0), t));
    EXPECT_EQ(t, 0.5) << "parallel, both ends as near";
}

// Ends near the largest double, whose values' difference overflows: the
// crossing is still where it lies (it read 0, the start, for a line from
// -DBL_MAX to DBL_MAX through the plane at its middle).
TEST(IntersectLineWithPlane, EndsNearTheLargestDouble)
{
    const double big = std::numeric_limits<double>::max();
    double t = -1.0;
    EXPECT_TRUE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -big), ON_3dPoint(0, 0, big)),
                                           ON_PlaneEquation(0, 0, 1, 0), t));
    EXPECT_EQ(t, 0.5);
    EXPECT_TRUE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, big), ON_3dPoint(0, 0, -big / 2)),
                                           ON_PlaneEquation(0, 0, 1, 0), t));
    EXPECT_NEAR(t, 2.0 / 3.0, 1e-15);
}

// A line or a plane that is not finite meets nothing: false with a parameter
// that is a number, never true with a NaN one that callers would go on with.
TEST(IntersectLineWithPlane, ALineOrAPlaneThatIsNotFiniteMeetsNothing)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
    {
        double t = -1.0;
        EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(bad, 0, 1)),
                                                ON_PlaneEquation(0, 0, 1, 0), t))
            << "an end at " << bad;
        EXPECT_TRUE(std::isfinite(t)) << t;
        t = -1.0;
        EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, bad), ON_3dPoint(0, 0, 1)),
                                                ON_PlaneEquation(0, 0, 1, 0), t))
            << "a start at " << bad;
        EXPECT_TRUE(std::isfinite(t)) << t;
        for (int k = 0; k < 4; ++k)
        {
            ON_PlaneEquation plane(0, 0, 1, 0);
            (k == 0 ? plane.x : k == 1 ? plane.y : k == 2 ? plane.z : plane.d) = bad;
            t = -1.0;
            EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 1)), plane, t))
                << "coefficient " << k << " at " << bad;
            EXPECT_TRUE(std::isfinite(t)) << t;
        }
    }
}

} // namespace
