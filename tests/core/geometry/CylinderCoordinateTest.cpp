/*
 * Checks the conversion of points to a position along an axis, a distance from it and an angle
 * about it, and the way back. The two Convert overloads are mostly run as a pair, so an error in
 * either one shows up as a point that does not return to its start. Degenerate input, on the axis
 * or with a reference along it, is compared exactly.
 */
#include "core/geometry/CylinderCoordinate.h"

#include <cmath>

#include <gtest/gtest.h>

using Vy::CylinderCoordinate;
using Vy::Line3D;

namespace {
const double kPi = std::acos(-1.0);

void ExpectPointNear(const ON_3dPoint& a, const ON_3dPoint& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
} // namespace

TEST(CylinderCoordinate, ReferenceIsMadePerpendicularAndUnit)
{
    // Taking the axis part (0, 0, 5) away from (3, 0, 5) leaves (3, 0, 0), which is then scaled to
    // length one.
    const CylinderCoordinate cyl(Line3D(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 2)), ON_3dVector(3, 0, 5));
    EXPECT_EQ(cyl.Reference(), ON_3dVector(1, 0, 0));
}

TEST(CylinderCoordinate, AnglesTurnFromTheReferenceAboutTheAxis)
{
    // Axis z through (1, 1, 0), reference x: angle pi/2 points along z x x = y.
    const CylinderCoordinate cyl(Line3D(ON_3dPoint(1, 1, 0), ON_3dVector(0, 0, 1)), ON_3dVector(1, 0, 0));
    struct Case {
        ON_3dPoint point;
        double param, radius, angle;
    };
    // Offsets count from (1, 1, 0): the last point lies at (-1, -1, 0), so its radius is sqrt(2)
    // and its angle -3 pi/4, negative rather than 5 pi/4.
    const Case cases[] = {
        {ON_3dPoint(3, 1, 5), 5, 2, 0},
        {ON_3dPoint(1, 4, -1), -1, 3, kPi / 2},
        {ON_3dPoint(1, 0, 2), 2, 1, -kPi / 2},
        {ON_3dPoint(0, 0, 0), 0, std::sqrt(2.0), -3 * kPi / 4},
    };
    for (const Case& c : cases) {
        CylinderCoordinate::Coord coord;
        cyl.Convert(c.point, coord);
        EXPECT_NEAR(coord.param, c.param, 1e-15);
        EXPECT_NEAR(coord.radius, c.radius, 1e-15);
        EXPECT_NEAR(coord.angle, c.angle, 1e-15);
        ON_3dPoint back;
        cyl.Convert(coord, back);
        ExpectPointNear(back, c.point, 1e-14);
    }
}

TEST(CylinderCoordinate, RoundTripOnASlantedAxis)
{
    // The axis direction has length 3 and the reference is not perpendicular to it, so both need
    // adjusting before the round trip can close.
    const CylinderCoordinate cyl(Line3D(ON_3dPoint(-2, 3, 1), ON_3dVector(1, 2, 2)), ON_3dVector(0, 1, 0));
    const ON_3dPoint points[] = {ON_3dPoint(5, -1, 2), ON_3dPoint(0.5, 0.25, -7), ON_3dPoint(100, 200, 300)};
    for (const ON_3dPoint& p : points) {
        CylinderCoordinate::Coord c;
        cyl.Convert(p, c);
        EXPECT_GE(c.angle, -kPi);
        EXPECT_LE(c.angle, kPi);
        ON_3dPoint back;
        cyl.Convert(c, back);
        ExpectPointNear(back, p, 1e-12);
    }
}

TEST(CylinderCoordinate, PointOnTheAxisHasRadiusAndAngleZero)
{
    const CylinderCoordinate cyl(Line3D(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0)), ON_3dVector(0, 1, 0));
    CylinderCoordinate::Coord c;
    cyl.Convert(ON_3dPoint(4, 0, 0), c);
    EXPECT_EQ(c.param, 4.0);
    EXPECT_EQ(c.radius, 0.0);
    EXPECT_EQ(c.angle, 0.0);
}

TEST(CylinderCoordinate, ReferenceAlongTheAxisCollapsesToTheAxis)
{
    // Nothing perpendicular is left of this reference, and it must stay zero instead of becoming
    // NaN. Radius 5 and angle 1 then have no effect, and the point lands on the axis at param 2.
    const CylinderCoordinate cyl(Line3D(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)), ON_3dVector(0, 0, 3));
    EXPECT_EQ(cyl.Reference(), ON_3dVector(0, 0, 0));
    CylinderCoordinate::Coord c;
    c.param = 2.0;
    c.radius = 5.0;
    c.angle = 1.0;
    ON_3dPoint p;
    cyl.Convert(c, p);
    EXPECT_EQ(p, ON_3dPoint(0, 0, 2));
}
