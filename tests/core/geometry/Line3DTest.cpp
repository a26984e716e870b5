/*
 * Checks infinite lines given by an origin and a direction: the parameter of the point nearest to
 * a point, the closest parameters of two lines, and their common perpendicular. Parameters are
 * distances along the unit direction, so expected values can be worked out by hand. Outputs are
 * preset to recognisable values before the calls that must fail, which shows that a false result
 * leaves them alone.
 */
#include "core/geometry/Line3D.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using Vy::Line3D;

namespace {
const double kDegree = std::acos(-1.0) / 180.0;
}

TEST(Line3D, DirectionIsMadeUnit)
{
    const Line3D line(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 4));
    EXPECT_EQ(line.Direction(), ON_3dVector(0, 0, 1));
    // With the given length of 4 kept, parameter 2.5 would land at z = 13 instead of 5.5.
    EXPECT_EQ(line.ParameterToPoint(2.5), ON_3dPoint(1, 2, 5.5));
    double t = 0.0;
    EXPECT_TRUE(line.CalcNearestPoint(ON_3dPoint(7, 7, -1), t));
    // The offset from the origin is (6, 5, -4); its dot product with (0, 0, 1) gives -4, so
    // parameters may be negative.
    EXPECT_EQ(t, -4.0);
    // A zero vector has no unit form and must stay zero rather than turn into NaN through a
    // division by its length.
    const Line3D zero(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 0));
    EXPECT_EQ(zero.Direction(), ON_3dVector(0, 0, 0));
}

TEST(Line3D, ClosestPairOfSkewLines)
{
    const Line3D xAxis(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    const Line3D other(ON_3dPoint(0, 1, 5), ON_3dVector(0, 1, 0));
    double t = 9.0;
    double s = 9.0;
    ASSERT_TRUE(xAxis.CalcNearestPoint(other, t, s));
    EXPECT_EQ(t, 0.0);
    // The second line starts at y = 1 and meets the plane y = 0 one unit backwards, at (0, 0, 5),
    // straight above the origin.
    EXPECT_EQ(s, -1.0);
    Line3D perpendicular;
    ASSERT_TRUE(xAxis.CreateBothPrpLine(other, perpendicular));
    EXPECT_EQ(perpendicular.Origin(), ON_3dPoint(0, 0, 0));
    // The perpendicular starts on the line it is called on and points towards the other one.
    EXPECT_EQ(perpendicular.Direction(), ON_3dVector(0, 0, 1));
}

TEST(Line3D, ClosestPairAgainstBruteForceInDoublePrecision)
{
    // Far from the origin and nearly parallel (0.2 degree): single precision
    // would lose most digits here.
    const double angle = 0.2 * kDegree;
    const Line3D a(ON_3dPoint(1000.125, -2000.5, 3000.25), ON_3dVector(1, 0, 0));
    const Line3D b(ON_3dPoint(1003.0, -1999.0, 3002.0), ON_3dVector(std::cos(angle), std::sin(angle), 0.0));
    double t = 0.0;
    double s = 0.0;
    ASSERT_TRUE(a.CalcNearestPoint(b, t, s));
    // The connecting segment is perpendicular to both lines.
    const ON_3dVector gap = b.ParameterToPoint(s) - a.ParameterToPoint(t);
    // The product of two vectors is their dot product, zero when they are perpendicular.
    EXPECT_NEAR(gap * a.Direction(), 0.0, 1e-9);
    EXPECT_NEAR(gap * b.Direction(), 0.0, 1e-9);
    EXPECT_NEAR(gap.Length(), 1.75, 1e-9); // the lines lie in the planes z = 3000.25 and z = 3002
    // b crosses the height y = -2000.5 at parameter -1.5 / sin(angle).
    EXPECT_NEAR(s, -1.5 / std::sin(angle), 1e-6);
}

TEST(Line3D, ParallelWithinATenthOfADegree)
{
    const Line3D base(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    struct Case {
        double degrees;
        bool parallel;
    };
    // Opposite directions count as parallel too: 179.95 is 0.05 degrees from a half turn, while
    // 179.8 is 0.2 away and passes the limit.
    const Case cases[] = {{0.0, true}, {0.05, true}, {0.099, true}, {0.2, false}, {45.0, false},
                          {179.95, true}, {180.0, true}, {179.8, false}};
    for (const Case& c : cases) {
        const double angle = c.degrees * kDegree;
        const Line3D other(ON_3dPoint(0, 1, 1), ON_3dVector(std::cos(angle), std::sin(angle), 0));
        EXPECT_EQ(base.IsParallel(other), c.parallel) << c.degrees;
        double t = 42.0;
        double s = 43.0;
        EXPECT_EQ(base.CalcNearestPoint(other, t, s), !c.parallel) << c.degrees;
        if (c.parallel) {
            EXPECT_EQ(t, 42.0) << "outputs untouched";
            EXPECT_EQ(s, 43.0);
        }
        Line3D out(ON_3dPoint(7, 7, 7), ON_3dVector(1, 0, 0));
        EXPECT_EQ(base.CreateBothPrpLine(other, out), !c.parallel);
        if (c.parallel) {
            EXPECT_EQ(out.Origin(), ON_3dPoint(7, 7, 7));
        }
    }
    const Line3D zero(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 0));
    // A line without a direction counts as parallel.
    EXPECT_TRUE(base.IsParallel(zero));
}

// A line whose origin or direction is not finite has no closest pair with
// another: false, nothing written, no perpendicular (it answered true with
// NaN parameters, and the perpendicular through a NaN point).
TEST(Line3D, ALineThatIsNotFiniteHasNoClosestPair)
{
    const Line3D xAxis(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), inf, -inf})
    {
        // The bad number sits once in the origin and once in the direction, the latter reaching
        // the constructor's scaling to unit length.
        for (const Line3D& broken : {Line3D(ON_3dPoint(0, bad, 5), ON_3dVector(0, 1, 0)),
                                     Line3D(ON_3dPoint(0, 1, 5), ON_3dVector(bad, 1, 0))})
        {
            double t = 9.0;
            double s = 9.0;
            EXPECT_FALSE(xAxis.CalcNearestPoint(broken, t, s)) << bad;
            EXPECT_FALSE(broken.CalcNearestPoint(xAxis, t, s)) << bad;
            // NaN equals nothing, so this also catches a NaN written to the output.
            EXPECT_EQ(t, 9.0);
            EXPECT_EQ(s, 9.0);
            Line3D perpendicular(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1));
            EXPECT_FALSE(xAxis.CreateBothPrpLine(broken, perpendicular)) << bad;
            EXPECT_EQ(perpendicular.Origin(), ON_3dPoint(1, 2, 3));
        }
    }
}
