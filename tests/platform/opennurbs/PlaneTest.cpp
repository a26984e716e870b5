#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

#include <cmath>

namespace {

using Vy::Test::ExpectNear;

TEST(ONPlane, DefaultIsTheWorldXYPlane)
{
    const ON_Plane p;
    EXPECT_EQ(p, ON_Plane::World_xy);
    EXPECT_EQ(p.origin, ON_3dPoint::Origin);
    EXPECT_EQ(p.xaxis, ON_3dVector::XAxis);
    EXPECT_EQ(p.yaxis, ON_3dVector::YAxis);
    EXPECT_EQ(p.zaxis, ON_3dVector::ZAxis);
    EXPECT_EQ(p.plane_equation, ON_PlaneEquation(0, 0, 1, 0));
    EXPECT_TRUE(p.IsValid());
}

// ON_Plane(point, normal) must reproduce openNURBS's frames exactly: the
// x axis is the unitised ON_3dVector::PerpendicularTo of the normal.
TEST(ONPlane, FromNormalBuildsOpenNurbsFrames)
{
    const double r2 = 1.0 / std::sqrt(2.0);
    struct Case {
        ON_3dVector normal, x, y;
    };
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -3}, {-1, 0, 0}, {0, 1, 0}},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {0, 0, -1}, {1, 0, 0}},
        {{1, 1, 0}, {-r2, r2, 0}, {0, 0, 1}},
        {{1, 2, 3}, ON_3dVector(0, 3, -2) / std::sqrt(13.0), ON_3dVector(-13, 2, 3) / std::sqrt(182.0)},
    };
    for (const Case& c : cases) {
        const ON_3dPoint origin(1, -2, 3);
        const ON_Plane p(origin, c.normal);
        SCOPED_TRACE(testing::Message() << c.normal.x << "," << c.normal.y << "," << c.normal.z);
        ExpectNear(c.normal.UnitVector(), p.zaxis);
        ExpectNear(c.x, p.xaxis);
        ExpectNear(c.y, p.yaxis);
        EXPECT_EQ(p.origin, origin);
        EXPECT_TRUE(p.IsValid());
        EXPECT_NEAR(p.plane_equation.ValueAt(origin), 0.0, 1e-15);
    }
    ON_Plane bad;
    EXPECT_FALSE(bad.CreateFromNormal(ON_3dPoint::Origin, ON_3dVector::ZeroVector));
}

TEST(ONPlane, FromFrameOrthogonalisesTheSecondAxis)
{
    ON_Plane p;
    EXPECT_TRUE(p.CreateFromFrame(ON_3dPoint(0, 0, 5), ON_3dVector(2, 0, 0), ON_3dVector(1, 3, 0)));
    EXPECT_EQ(p.xaxis, ON_3dVector(1, 0, 0));
    EXPECT_EQ(p.yaxis, ON_3dVector(0, 1, 0));
    EXPECT_EQ(p.zaxis, ON_3dVector(0, 0, 1));
    EXPECT_EQ(p.plane_equation, ON_PlaneEquation(0, 0, 1, -5));
    // Y parallel to X spans no plane.
    EXPECT_FALSE(p.CreateFromFrame(ON_3dPoint::Origin, ON_3dVector(1, 1, 0), ON_3dVector(-2, -2, 0)));
}

TEST(ONPlane, FromPointsUsesTheFirstEdgeAsXAxis)
{
    ON_Plane p;
    EXPECT_TRUE(p.CreateFromPoints(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 3, 1), ON_3dPoint(0, 1, 1)));
    EXPECT_EQ(p.origin, ON_3dPoint(1, 1, 1));
    ExpectNear(ON_3dVector(0, 1, 0), p.xaxis);
    ExpectNear(ON_3dVector(0, 0, 1), p.zaxis);
    ExpectNear(ON_3dVector(-1, 0, 0), p.yaxis);
    EXPECT_TRUE(p.IsValid());
    EXPECT_FALSE(p.CreateFromPoints(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(3, 3, 3)));
}

TEST(ONPlane, EvaluationProjectionAndSignedDistance)
{
    const ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)); // x = (0,1,0), y = (0,0,1)
    EXPECT_EQ(p.PointAt(2, 3), ON_3dPoint(1, 4, 6));
    EXPECT_EQ(p.PointAt(2, 3, -1), ON_3dPoint(0, 4, 6));
    double s = 0, t = 0;
    EXPECT_TRUE(p.ClosestPointTo(ON_3dPoint(9, 4, 6), &s, &t));
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(t, 3.0);
    EXPECT_EQ(p.ClosestPointTo(ON_3dPoint(9, 4, 6)), ON_3dPoint(1, 4, 6));
    EXPECT_EQ(p.DistanceTo(ON_3dPoint(9, 4, 6)), 8.0);
    EXPECT_EQ(p.DistanceTo(ON_3dPoint(-1, 0, 0)), -2.0);
    EXPECT_EQ(p.plane_equation.ValueAt(ON_3dPoint(9, 4, 6)), 8.0);
    EXPECT_EQ(p.Normal(), ON_3dVector(1, 0, 0));
    EXPECT_EQ(p.Origin(), ON_3dPoint(1, 2, 3));
}

TEST(ONPlane, FlipSwapsAxesAndReversesTheNormal)
{
    ON_Plane p(ON_3dPoint(0, 0, 2), ON_3dVector::ZAxis);
    EXPECT_TRUE(p.Flip());
    EXPECT_EQ(p.xaxis, ON_3dVector::YAxis);
    EXPECT_EQ(p.yaxis, ON_3dVector::XAxis);
    EXPECT_EQ(p.zaxis, -ON_3dVector::ZAxis);
    EXPECT_EQ(p.plane_equation, ON_PlaneEquation(0, 0, -1, 2));
    EXPECT_TRUE(p.IsValid());
}

TEST(ONPlane, TransformMovesTheFrameAndKeepsIdentityExact)
{
    ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(1, 2, 3));
    const ON_Plane before = p;
    EXPECT_TRUE(p.Transform(ON_Xform::IdentityTransformation));
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.plane_equation, before.plane_equation);

    ON_Plane q = ON_Plane::World_xy;
    ON_Xform r;
    r.Rotation(0.5 * ON_PI, ON_3dVector::XAxis, ON_3dPoint(0, 0, 1));
    EXPECT_TRUE(q.Transform(r));
    ExpectNear(ON_3dPoint(0, 1, 1), q.origin);
    ExpectNear(ON_3dVector(1, 0, 0), q.xaxis);
    ExpectNear(ON_3dVector(0, 0, 1), q.yaxis);
    ExpectNear(ON_3dVector(0, -1, 0), q.zaxis);
    EXPECT_TRUE(q.IsValid());
}

TEST(ONPlane, InconsistentPlanesAreInvalid)
{
    ON_Plane skew = ON_Plane::World_xy;
    skew.yaxis = ON_3dVector(0.5, 1, 0);
    EXPECT_FALSE(skew.IsValid());
    ON_Plane stale = ON_Plane::World_xy;
    stale.origin = ON_3dPoint(0, 0, 1); // equation not updated
    EXPECT_FALSE(stale.IsValid());
    EXPECT_TRUE(stale.UpdateEquation());
    EXPECT_TRUE(stale.IsValid());
    ON_Plane left = ON_Plane::World_xy;
    left.zaxis = -left.zaxis;
    left.UpdateEquation();
    EXPECT_FALSE(left.IsValid()); // left-handed
}

TEST(ONLine, ParametersDistancesAndTransform)
{
    ON_Line line(ON_3dPoint(1, 0, 0), ON_3dPoint(3, 0, 0));
    EXPECT_TRUE(line.IsValid());
    EXPECT_EQ(line.Direction(), ON_3dVector(2, 0, 0));
    EXPECT_EQ(line.Tangent(), ON_3dVector(1, 0, 0));
    EXPECT_EQ(line.Length(), 2.0);
    EXPECT_EQ(line.PointAt(0.0), line.from);
    EXPECT_EQ(line.PointAt(1.0), line.to);
    EXPECT_EQ(line.PointAt(0.25), ON_3dPoint(1.5, 0, 0));
    double t = 0;
    EXPECT_TRUE(line.ClosestPointTo(ON_3dPoint(6, 4, 0), &t));
    EXPECT_EQ(t, 2.5); // beyond the end: the infinite line
    EXPECT_EQ(line.ClosestPointTo(ON_3dPoint(0, -1, 7)), ON_3dPoint(0, 0, 0));
    EXPECT_DOUBLE_EQ(line.DistanceTo(ON_3dPoint(2, 3, 4)), 5.0);
    EXPECT_EQ(line[0], line.from);
    EXPECT_EQ(line[1], line.to);
    line.Reverse();
    EXPECT_EQ(line.from, ON_3dPoint(3, 0, 0));
    ON_Xform move;
    move.Translation(0, 1, 0);
    EXPECT_TRUE(line.Transform(move));
    EXPECT_EQ(line.to, ON_3dPoint(1, 1, 0));
    EXPECT_FALSE(ON_Line(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1)).IsValid());
    EXPECT_EQ(ON_Line().Tangent(), ON_3dVector::ZeroVector);
}

} // namespace
