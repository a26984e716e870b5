/*
 * Pins down how ON_Plane builds, moves and validates its frame, how ON_Line measures and
 * transforms, and how ON_Intersect relates a line to a plane or to another line. A plane holds an
 * origin, three axes and an equation that repeat part of the same information, so the cases check
 * that creation, flipping and transformation keep them in step and that IsValid notices when they
 * are not. EXPECT_EQ demands exactly equal coordinates, while ExpectNear and EXPECT_NEAR leave
 * room for rounding. No state is shared between the cases, so their order is free.
 */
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
    // The y axis is z cross x. For the normal (1,2,3), x runs along (0,3,-2), and (1,2,3) x
    // (0,3,-2) = (-13,2,3), whose length sqrt(182) is sqrt(14) * sqrt(13). Reversing the normal
    // from +Z to -Z negates x and leaves y alone, which keeps the frame right-handed.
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
    // A zero normal has no direction to unitise, so creation must report failure.
    ON_Plane bad;
    EXPECT_FALSE(bad.CreateFromNormal(ON_3dPoint::Origin, ON_3dVector::ZeroVector));
}

// The second direction only picks the side: (1,3,0) loses its part along x and becomes (0,3,0),
// then (0,1,0). The last equation coefficient is minus normal dot origin, here -(1 * 5) = -5.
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
    // The edges from the first point are (0,2,0) and (-1,0,0). Their cross product points along
    // +Z, and z cross x then gives y = (-1,0,0), so the order of the points decides which way the
    // normal faces.
    EXPECT_TRUE(p.CreateFromPoints(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 3, 1), ON_3dPoint(0, 1, 1)));
    EXPECT_EQ(p.origin, ON_3dPoint(1, 1, 1));
    ExpectNear(ON_3dVector(0, 1, 0), p.xaxis);
    ExpectNear(ON_3dVector(0, 0, 1), p.zaxis);
    ExpectNear(ON_3dVector(-1, 0, 0), p.yaxis);
    EXPECT_TRUE(p.IsValid());
    // All three points lie on one line, so the edges are parallel and no normal exists.
    EXPECT_FALSE(p.CreateFromPoints(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(3, 3, 3)));
}

TEST(ONPlane, FromEquationPutsTheOriginNearestTheWorldOrigin)
{
    // The nearest point is -d * n / |n|^2, which does not depend on how the equation is scaled:
    // {0,0,2,-10} gives 10 * 2 / 4 = 5, the same origin as {0,0,1,-5}. With d = 0 the plane passes
    // through the world origin.
    const struct {
        double e[4];
        ON_3dPoint origin;
    } cases[] = {
        {{0, 0, 1, -5}, {0, 0, 5}},
        {{0, 0, 2, -10}, {0, 0, 5}},
        {{1, 1, 0, -2}, {1, 1, 0}},
        {{3, 0, 4, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        ON_Plane plane;
        ASSERT_TRUE(plane.CreateFromEquation(c.e));
        EXPECT_TRUE(plane.IsValid());
        ExpectNear(plane.origin, c.origin, 1e-12);
        const ON_3dVector n(c.e[0], c.e[1], c.e[2]);
        // A unit vector dotted with n reaches n's full length only when both point the same way;
        // for (3,0,4) that is 5. A reversed z axis would give -5.
        EXPECT_NEAR(plane.zaxis * n, n.Length(), 1e-12) << "the normal is the equation's";
        EXPECT_NEAR(plane.xaxis * plane.zaxis, 0.0, 1e-12);
        // Every plane point satisfies the equation.
        const ON_3dPoint q = plane.PointAt(2.5, -1.5);
        EXPECT_NEAR(c.e[0] * q.x + c.e[1] * q.y + c.e[2] * q.z + c.e[3], 0.0, 1e-12);
    }
    const double nan = std::nan("");
    // The last two: tiny coefficients whose squares leave the range of
    // doubles would put the origin at infinity.
    const double degenerate[][4] = {{0, 0, 0, 1},   {nan, 0, 1, 0},     {0, 0, 1, nan},
                                    {INFINITY, 0, 1, 0}, {1e-160, 0, 0, 1}, {0, 1e-155, 0, -1}};
    for (const auto& e : degenerate) {
        ON_Plane plane;
        EXPECT_FALSE(plane.CreateFromEquation(e));
        // A default plane is valid, so this shows that a refused equation does not leave the
        // earlier frame in place: the plane itself becomes invalid.
        EXPECT_FALSE(plane.IsValid());
    }
}

TEST(ONPlane, EvaluationProjectionAndSignedDistance)
{
    const ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)); // x = (0,1,0), y = (0,0,1)
    EXPECT_EQ(p.PointAt(2, 3), ON_3dPoint(1, 4, 6));
    EXPECT_EQ(p.PointAt(2, 3, -1), ON_3dPoint(0, 4, 6));
    double s = 0, t = 0;
    // Relative to the origin the point is (8,2,3). Its parts along x and y are the parameters 2
    // and 3, and the remaining 8 along the normal is the distance checked below.
    EXPECT_TRUE(p.ClosestPointTo(ON_3dPoint(9, 4, 6), &s, &t));
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(t, 3.0);
    EXPECT_EQ(p.ClosestPointTo(ON_3dPoint(9, 4, 6)), ON_3dPoint(1, 4, 6));
    EXPECT_EQ(p.DistanceTo(ON_3dPoint(9, 4, 6)), 8.0);
    // Points behind the normal get a negative distance: x is -1 and the plane sits at x = 1, hence
    // -2.
    EXPECT_EQ(p.DistanceTo(ON_3dPoint(-1, 0, 0)), -2.0);
    EXPECT_EQ(p.plane_equation.ValueAt(ON_3dPoint(9, 4, 6)), 8.0);
    EXPECT_EQ(p.Normal(), ON_3dVector(1, 0, 0));
    EXPECT_EQ(p.Origin(), ON_3dPoint(1, 2, 3));
}

// Exchanging x and y reverses their cross product, so negating z keeps the frame right-handed. The
// equation changes sign as a whole, from (0,0,1,-2) to (0,0,-1,2), and still vanishes at the
// origin z = 2.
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
    // The axes from (1,2,3) are not exactly representable, so unitising them again could alter
    // their last bits. Exact equality after the identity guards against that drift.
    ON_Plane p(ON_3dPoint(1, 2, 3), ON_3dVector(1, 2, 3));
    const ON_Plane before = p;
    EXPECT_TRUE(p.Transform(ON_Xform::IdentityTransformation));
    EXPECT_EQ(p, before);
    EXPECT_EQ(p.plane_equation, before.plane_equation);

    ON_Plane q = ON_Plane::World_xy;
    ON_Xform r;
    // The rotation axis runs through (0,0,1), so the origin moves too: relative to it the origin
    // is (0,0,-1), which a quarter turn about x takes to (0,1,0), giving (0,1,1).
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
    // Bringing the equation up to date first leaves handedness as the sole reason for refusal.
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
    // The parameter is (5,4,0) . (2,0,0) / 4 = 2.5, not clamped to the segment. The next point
    // gives -2 / 4 = -0.5, which lands on x = 0, before the start.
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
    // Both ends of a default line coincide, so the tangent comes back as zero instead of the
    // result of dividing by a zero length.
    EXPECT_EQ(ON_Line().Tangent(), ON_3dVector::ZeroVector);
}

} // namespace

#include "platform/opennurbs/ON_Intersect.h"

namespace {

TEST(ONIntersect, ALineMeetsAPlaneWhereItsParameterSays)
{
    const ON_Plane tilted(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 1));
    // The parameter counts in line lengths from the start and may lie outside 0 to 1. The tilted
    // plane is x + y + z = 6, which the x axis reaches at 6. A line lying in the plane has no
    // single meeting point and therefore counts as a miss.
    const struct {
        const char* name;
        ON_Line line;
        ON_Plane plane;
        bool hits;
        double t;
    } cases[] = {
        {"down through z = 5", ON_Line({0, 0, 10}, {0, 0, 0}), ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)), true, 0.5},
        {"beyond the segment", ON_Line({0, 0, 0}, {0, 0, 1}), ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)), true, 5.0},
        {"tilted", ON_Line({0, 0, 0}, {1, 0, 0}), tilted, true, 6.0},
        {"parallel", ON_Line({0, 0, 0}, {1, 0, 0}), ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)), false, 0},
        {"in the plane", ON_Line({0, 0, 5}, {1, 0, 5}), ON_Plane(ON_3dPoint(0, 0, 5), ON_3dVector(0, 0, 1)), false, 0},
        {"no length", ON_Line({0, 0, 0}, {0, 0, 0}), ON_Plane(), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The marker -99 is no expected parameter, so finding it unchanged after a miss proves the
        // output was not written.
        double t = -99;
        EXPECT_EQ(ON_Intersect(c.line, c.plane, &t), c.hits);
        if (c.hits) {
            EXPECT_NEAR(t, c.t, 1e-12);
            EXPECT_NEAR(c.plane.DistanceTo(c.line.PointAt(t)), 0.0, 1e-12);
        } else {
            EXPECT_EQ(t, -99);
        }
    }
}

TEST(ONIntersect, TwoLinesGiveTheParametersOfTheirClosestPoints)
{
    double a = -99, b = -99;
    ASSERT_TRUE(ON_Intersect(ON_Line({0, 0, 0}, {2, 0, 0}), ON_Line({1, -1, 0}, {1, 1, 0}), &a, &b));
    EXPECT_NEAR(a, 0.5, 1e-12);
    EXPECT_NEAR(b, 0.5, 1e-12);
    // Skew: the closest points lie one above the other.
    ASSERT_TRUE(ON_Intersect(ON_Line({0, 0, 0}, {1, 0, 0}), ON_Line({3, 5, 1}, {3, 6, 1}), &a, &b));
    EXPECT_NEAR(a, 3.0, 1e-12);
    EXPECT_NEAR(b, -5.0, 1e-12);
    // The results above are still in a and b, so they are reset before the refusals: first
    // parallel lines, then one of zero length.
    a = b = -99;
    EXPECT_FALSE(ON_Intersect(ON_Line({0, 0, 0}, {1, 0, 0}), ON_Line({0, 1, 0}, {2, 1, 0}), &a, &b));
    EXPECT_FALSE(ON_Intersect(ON_Line({0, 0, 0}, {0, 0, 0}), ON_Line({0, 1, 0}, {2, 1, 0}), &a, &b));
    EXPECT_EQ(a, -99);
}

} // namespace
