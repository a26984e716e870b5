/*
 * Checks points, normals and validity of cones and cylinders against hand-computed values. Both
 * are parameterised by an angle around the axis and a height along it, but a cone measures height
 * from its apex and a cylinder from the plane of its circle. Neither evaluation stops at the ends
 * of the shape, so heights beyond the base or below the circle are tested too. Signs get special
 * attention: negative heights and radii are accepted and decide which way the normal points.
 */
#include "platform/opennurbs/ON_Cone.h"
#include "platform/opennurbs/ON_Cylinder.h"

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

#include <cmath>

namespace {

using Vy::Test::ExpectNear;

TEST(ONCone, ApexIsThePlaneOriginAndTheBaseIsAtHeight)
{
    const ON_Plane side(ON_3dPoint(1, 2, 3), ON_3dVector::XAxis); // x = +y, y = +z
    // The height 4 runs along +x from the apex at (1, 2, 3), so the base centre is (5, 2, 3).
    // Halfway up, at height 2, the ring radius is half of 2, which puts the quarter-turn point at
    // (3, 2, 4).
    const ON_Cone cone(side, 4.0, 2.0);
    EXPECT_TRUE(cone.IsValid());
    EXPECT_EQ(cone.ApexPoint(), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(cone.Axis(), ON_3dVector::XAxis);
    EXPECT_EQ(cone.BasePoint(), ON_3dPoint(5, 2, 3));
    const ON_Circle base = cone.BaseCircle();
    EXPECT_EQ(base.Center(), ON_3dPoint(5, 2, 3));
    EXPECT_EQ(base.radius, 2.0);
    EXPECT_EQ(base.Normal(), ON_3dVector::XAxis);
    ExpectNear(ON_3dPoint(5, 4, 3), cone.PointAt(0.0, 4.0));
    ExpectNear(ON_3dPoint(3, 2, 4), cone.PointAt(0.5 * ON_PI, 2.0));
    EXPECT_FALSE(ON_Cone(side, 0.0, 2.0).IsValid());
    EXPECT_FALSE(ON_Cone(side, 4.0, 0.0).IsValid());
    EXPECT_FALSE(ON_Cone().IsValid());
}

TEST(ONCone, RingRadiusScalesWithHeight)
{
    // The ring radius is height * 1/2. At height -2 it becomes -1, which puts the angle 0 point on
    // the -x side.
    const ON_Cone cone(ON_Plane::World_xy, 2.0, 1.0);
    struct Case {
        double angle, height;
        ON_3dPoint point;
    };
    const Case cases[] = {
        {0.0, 0.0, {0, 0, 0}},       {1.3, 0.0, {0, 0, 0}},         // the apex for every angle
        {0.0, 2.0, {1, 0, 2}},       {ON_PI, 2.0, {-1, 0, 2}},      // base ring
        {0.5 * ON_PI, 1.0, {0, 0.5, 1}}, {0.0, 4.0, {2, 0, 4}},     // beyond the base
        {0.0, -2.0, {-1, 0, -2}},                                   // the other nappe
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " " << c.height);
        ExpectNear(c.point, cone.PointAt(c.angle, c.height));
    }
    // openNURBS's rule for a flat (height 0) cone: the apex at height 0, the
    // full radius anywhere else.
    const ON_Cone flat(ON_Plane::World_xy, 0.0, 3.0);
    // The usual ratio radius / height would divide by zero here, so the two outcomes have to be
    // chosen separately.
    EXPECT_EQ(flat.PointAt(0.0, 0.0), ON_3dPoint(0, 0, 0));
    ExpectNear(ON_3dPoint(3, 0, 1), flat.PointAt(0.0, 1.0));
}

TEST(ONCone, NormalsMatchOpenNurbsForPositiveRadius)
{
    // A ruling of the first cone runs along (1, 0, 2). The vector (2, 0, -1) is perpendicular to
    // it and has length sqrt(5), hence the divisor.
    const double s5 = std::sqrt(5.0);
    struct Case {
        double height, radius, angle;
        ON_3dVector normal;
    };
    const Case cases[] = {
        {2.0, 1.0, 0.0, ON_3dVector(2, 0, -1) / s5},         // outward, toward the apex side
        {2.0, 1.0, 0.5 * ON_PI, ON_3dVector(0, 2, -1) / s5},
        {2.0, 1.0, ON_PI, ON_3dVector(-2, 0, -1) / s5},
        {-2.0, 1.0, 0.0, ON_3dVector(-2, 0, -1) / s5},       // base below the apex: toward the axis
        {1.0, 1.0, 0.25 * ON_PI, ON_3dVector(0.5, 0.5, -std::sqrt(0.5))},
    };
    for (const Case& c : cases) {
        const ON_Cone cone(ON_Plane::World_xy, c.height, c.radius);
        SCOPED_TRACE(testing::Message() << c.height << " " << c.radius << " " << c.angle);
        for (double h : {0.5, 1.0, 3.0}) // constant along a ruling
            ExpectNear(c.normal, cone.NormalAt(c.angle, h));
    }
}

TEST(ONCone, NormalIsPerpendicularToTheSurfaceAtThePoint)
{
    const ON_Plane tilted(ON_3dPoint(1, -1, 2), ON_3dVector(1, 2, 2));
    for (double radius : {1.5, -1.5}) {
        for (double height : {3.0, -3.0}) {
            const ON_Cone cone(tilted, height, radius);
            for (double angle : {0.0, 0.7, 2.0, 4.5}) {
                // Takes the sign of the height, so the ring lies between the apex and the base
                // whichever side the base is on.
                const double h = 0.6 * height;
                const ON_3dPoint p = cone.PointAt(angle, h);
                const ON_3dVector n = cone.NormalAt(angle, h);
                const ON_3dVector ruling = p - cone.ApexPoint();
                // A chord between two angles placed evenly around this one is parallel to the
                // ring's tangent. Its length is only about 1.8e-6, so coordinate rounding is
                // magnified when it is normalised, which is why the check below allows 1e-9
                // instead of 1e-14.
                const ON_3dVector along_ring = cone.PointAt(angle + 1e-6, h) - cone.PointAt(angle - 1e-6, h);
                SCOPED_TRACE(testing::Message() << radius << " " << height << " " << angle);
                EXPECT_NEAR(n.Length(), 1.0, 1e-15);
                EXPECT_NEAR(n * ruling, 0.0, 1e-14);
                EXPECT_NEAR(n * along_ring.UnitVector(), 0.0, 1e-9);
                // Away from the axis for a base above the apex, whatever the
                // sign of the radius.
                const ON_3dVector radial = ruling - (ruling * cone.Axis()) * cone.Axis();
                if (height > 0.0)
                    EXPECT_GT(n * radial, 0.0);
                else
                    EXPECT_LT(n * radial, 0.0);
            }
        }
    }
}

ON_Circle BaseCircle()
{
    // Centred off the origin, with axis +z and radius 2, so angle 0 lies at (3, 2, 3).
    return ON_Circle(ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector::ZAxis), 2.0);
}

TEST(ONCylinder, CreateOrdersTheHeights)
{
    const ON_Cylinder up(BaseCircle(), 3.0);
    EXPECT_EQ(up.height[0], 0.0);
    EXPECT_EQ(up.height[1], 3.0);
    EXPECT_EQ(up.Height(), 3.0);
    EXPECT_TRUE(up.IsFinite());
    EXPECT_TRUE(up.IsValid());
    // The heights are kept in increasing order, so -2 becomes the range from -2 to 0 and Height()
    // stays positive.
    const ON_Cylinder down(BaseCircle(), -2.0);
    EXPECT_EQ(down.height[0], -2.0);
    EXPECT_EQ(down.height[1], 0.0);
    EXPECT_EQ(down.Height(), 2.0);
    // Equal heights stand for an infinite cylinder. It is valid but not finite, so callers must
    // test both.
    const ON_Cylinder infinite(BaseCircle(), 0.0);
    EXPECT_FALSE(infinite.IsFinite());
    EXPECT_TRUE(infinite.IsValid());
    EXPECT_FALSE(ON_Cylinder(ON_Circle(ON_3dPoint::Origin, 0.0), 1.0).IsValid());
    const ON_Cylinder empty;
    EXPECT_FALSE(empty.IsFinite());
    EXPECT_EQ(up.Axis(), ON_3dVector::ZAxis);
    EXPECT_EQ(up.Center(), ON_3dPoint(1, 2, 3));
}

TEST(ONCylinder, PointsAndRadialNormals)
{
    const ON_Cylinder cyl(BaseCircle(), 3.0);
    struct Case {
        double s, t;
        ON_3dPoint point;
        ON_3dVector normal;
    };
    // The cosine and sine of 45 degrees. At 1.25 pi both are negative, which gives the offset -2 *
    // r2 in x and y.
    const double r2 = std::sqrt(0.5);
    const Case cases[] = {
        {0.0, 0.0, {3, 2, 3}, {1, 0, 0}},
        {0.0, 1.5, {3, 2, 4.5}, {1, 0, 0}},
        {0.5 * ON_PI, -1.0, {1, 4, 2}, {0, 1, 0}},
        {ON_PI, 3.0, {-1, 2, 6}, {-1, 0, 0}},
        {1.25 * ON_PI, 2.0, {1 - 2 * r2, 2 - 2 * r2, 5}, {-r2, -r2, 0}},
    };
    // The second parameter is a height above the circle's plane, not a fraction. The case at -1
    // lies below the range from 0 to 3 and is still evaluated.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.t);
        ExpectNear(c.point, cyl.PointAt(c.s, c.t));
        ExpectNear(c.normal, cyl.NormalAt(c.s, c.t));
    }
}

TEST(ONCylinder, NormalPointsAwayFromTheAxisOnTiltedAndReversedCircles)
{
    const ON_Circle side(ON_Plane(ON_3dPoint(1, -2, 3), ON_3dVector::XAxis), 2.0);
    const ON_Cylinder cyl(side, 5.0);
    ExpectNear(ON_3dPoint(1, 0, 3), cyl.PointAt(0.0, 0.0));
    ExpectNear(ON_3dPoint(4, -2, 5), cyl.PointAt(0.5 * ON_PI, 3.0));
    ExpectNear(ON_3dVector(0, 1, 0), cyl.NormalAt(0.0, 2.0));
    ExpectNear(ON_3dVector(0, 0, 1), cyl.NormalAt(0.5 * ON_PI, 2.0));

    ON_Circle negative = BaseCircle();
    // The normal flips together with the point, so it still leads away from the axis: the point at
    // angle 0 moves to x = 1 - 2 = -1 and its normal is -x.
    negative.radius = -2.0; // points land on the opposite side
    const ON_Cylinder flipped(negative, 1.0);
    ExpectNear(ON_3dPoint(-1, 2, 3), flipped.PointAt(0.0, 0.0));
    ExpectNear(ON_3dVector(-1, 0, 0), flipped.NormalAt(0.0, 0.0));
}

} // namespace
