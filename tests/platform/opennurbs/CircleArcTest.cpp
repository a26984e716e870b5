/*
 * Checks circles and arcs against points worked out by hand, and an arc's bounding box against a
 * dense sampling of the arc. Most cases build on SideCircle, whose tilted plane and off-origin
 * centre expose mistakes that a unit circle in world XY would hide, such as swapped axes or a
 * forgotten centre. An arc is used as a circle plus an increasing angle interval, so operations
 * that run it backwards must flip the circle and not the interval. The return values matter as
 * much as the geometry, since some calls report false yet still leave a usable arc.
 */
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

#include <cmath>

namespace {

using Vy::Test::ExpectNear;

// A circle of radius 2 about (1,-2,3) in the plane with normal +x
// (plane x axis = +y, y axis = +z).
ON_Circle SideCircle()
{
    return ON_Circle(ON_Plane(ON_3dPoint(1, -2, 3), ON_3dVector::XAxis), 2.0);
}

TEST(ONCircle, DefaultIsTheUnitCircleInWorldXY)
{
    const ON_Circle c;
    EXPECT_EQ(c.radius, 1.0);
    EXPECT_EQ(c.plane, ON_Plane::World_xy);
    EXPECT_TRUE(c.IsValid());
}

TEST(ONCircle, PointsTangentsAndDerivativesFollowTheAngle)
{
    // On this circle PointAt(t) is (1, -2 + 2 cos t, 3 + 2 sin t), because angle 0 points along +y
    // and a quarter turn along +z. At t = pi/2 that gives (1, -2, 5).
    const ON_Circle c = SideCircle();
    struct Case {
        double t;
        ON_3dPoint point;
        ON_3dVector tangent;
    };
    const Case cases[] = {
        {0.0, {1, 0, 3}, {0, 0, 1}},
        {0.5 * ON_PI, {1, -2, 5}, {0, -1, 0}},
        {ON_PI, {1, -4, 3}, {0, 0, -1}},
        {1.5 * ON_PI, {1, -2, 1}, {0, 1, 0}},
        {0.25 * ON_PI, {1, -2 + std::sqrt(2.0), 3 + std::sqrt(2.0)}, ON_3dVector(0, -1, 1) / std::sqrt(2.0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.t);
        ExpectNear(k.point, c.PointAt(k.t));
        ExpectNear(k.tangent, c.TangentAt(k.t));
        // The derivative carries the radius, so it is twice the unit tangent. Order 0 is the
        // offset from the centre without the centre itself, and order 2 is that offset negated.
        ExpectNear(2.0 * k.tangent, c.DerivativeAt(1, k.t));
        ExpectNear(k.point - c.Center(), c.DerivativeAt(0, k.t));
        ExpectNear(c.Center() - k.point, c.DerivativeAt(2, k.t));
        ExpectNear(c.DerivativeAt(1, k.t), c.DerivativeAt(5, k.t)); // period 4 in d
    }
    EXPECT_EQ(c.Radius(), 2.0);
    EXPECT_EQ(c.Diameter(), 4.0);
    EXPECT_DOUBLE_EQ(c.Circumference(), 4.0 * ON_PI);
    EXPECT_EQ(c.Normal(), ON_3dVector::XAxis);
}

TEST(ONCircle, ClosestPointParameterIsInZeroToTwoPi)
{
    const ON_Circle c = SideCircle();
    double t = -1.0;
    // The offset (49, 0, -10) loses its part along the +x normal and leaves plane coordinates (0,
    // -10). An arctangent would give -pi/2, so the result has to be shifted by a full turn to 3
    // pi/2 to stay in range.
    EXPECT_TRUE(c.ClosestPointTo(ON_3dPoint(50, -2, -7), &t)); // straight "below" in plane coordinates
    EXPECT_NEAR(t, 1.5 * ON_PI, 1e-15);
    ExpectNear(ON_3dPoint(1, -2, 1), c.ClosestPointTo(ON_3dPoint(50, -2, -7)));
    // Every point of the circle is equally close here, so there is no unique answer. The call
    // still succeeds and settles on angle 0, and the overload that returns a point must agree with
    // it.
    EXPECT_TRUE(c.ClosestPointTo(ON_3dPoint(-3, -2, 3), &t)); // projects onto the centre
    EXPECT_EQ(t, 0.0);
    ExpectNear(c.PointAt(0.0), c.ClosestPointTo(ON_3dPoint(-3, -2, 3)));
}

TEST(ONCircle, ConstructorsPlaceTheCentre)
{
    const ON_Circle a(ON_3dPoint(4, 5, 6), 3.0);
    EXPECT_EQ(a.Center(), ON_3dPoint(4, 5, 6));
    EXPECT_EQ(a.plane.xaxis, ON_3dVector::XAxis);
    EXPECT_EQ(a.plane.zaxis, ON_3dVector::ZAxis);
    EXPECT_TRUE(a.IsValid());
    // The plane is built through the origin and the centre is given separately. Moving the origin
    // alone would leave the stored plane equation describing y = 0 instead of y = 8, and IsValid
    // would then fail.
    const ON_Circle b(ON_Plane(ON_3dPoint::Origin, ON_3dVector::YAxis), ON_3dPoint(7, 8, 9), 1.0);
    EXPECT_EQ(b.Center(), ON_3dPoint(7, 8, 9));
    EXPECT_EQ(b.Normal(), ON_3dVector::YAxis);
    EXPECT_TRUE(b.plane.IsValid()); // equation moved with the origin
    EXPECT_FALSE(ON_Circle(ON_3dPoint::Origin, 0.0).IsValid());
    EXPECT_FALSE(ON_Circle(ON_3dPoint::Origin, -1.0).IsValid());
}

TEST(ONCircle, ThroughThreePointsFindsCentreAndOrientation)
{
    const ON_Circle c(ON_3dPoint(3, 0, 1), ON_3dPoint(0, 3, 1), ON_3dPoint(-3, 0, 1));
    ASSERT_TRUE(c.IsValid());
    ExpectNear(ON_3dPoint(0, 0, 1), c.Center());
    EXPECT_NEAR(c.radius, 3.0, 1e-15);
    ExpectNear(ON_3dVector(1, 0, 0), c.plane.xaxis); // toward the first point
    ExpectNear(ON_3dVector(0, 0, 1), c.Normal());     // first -> second -> third counter-clockwise
    ON_Circle bad;
    // The three points lie on the line y = x, so no circle passes through them. Create reports
    // this and leaves radius 0, which also makes the circle invalid.
    EXPECT_FALSE(bad.Create(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(2, 2, 0)));
    EXPECT_EQ(bad.radius, 0.0);
}

TEST(ONCircle, TransformScalesTheRadius)
{
    ON_Circle c = SideCircle();
    ON_Xform s;
    s.Scale(ON_3dPoint(1, -2, 3), 3.0);
    EXPECT_TRUE(c.Transform(s));
    EXPECT_NEAR(c.radius, 6.0, 1e-14);
    ExpectNear(ON_3dPoint(1, -2, 3), c.Center());

    ON_Circle r = SideCircle();
    ON_Xform rot;
    rot.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(5, 5, 5));
    // Computed before Transform, which overwrites r. Afterwards the moved circle must give the
    // same point at the same angle, so the axes have to turn along with the centre.
    const ON_3dPoint p = rot * r.PointAt(1.1);
    EXPECT_TRUE(r.Transform(rot));
    EXPECT_EQ(r.radius, 2.0); // rigid motions leave the radius bit for bit
    ExpectNear(p, r.PointAt(1.1));

    // A squash in the circle's plane keeps the area: sqrt(1 * 4) = 2.
    ON_Circle e;
    ON_Xform squash;
    squash.Scale(1.0, 4.0, 1.0);
    EXPECT_TRUE(e.Transform(squash));
    EXPECT_NEAR(e.radius, 2.0, 1e-14);
}

TEST(ONCircle, ReverseRunsTheOtherWay)
{
    ON_Circle c = SideCircle();
    const ON_3dPoint p = c.PointAt(0.3);
    // The x axis stays while the y axis and the normal flip, so the point at angle t moves to
    // angle -t.
    EXPECT_TRUE(c.Reverse());
    ExpectNear(p, c.PointAt(-0.3));
    EXPECT_EQ(c.Normal(), -ON_3dVector::XAxis);
    EXPECT_TRUE(c.IsValid());
}

TEST(ONArc, DefaultIsAFullUnitCircle)
{
    const ON_Arc a;
    EXPECT_EQ(a.m_angle, ON_Interval(0.0, ON_2PI));
    EXPECT_EQ(a.radius, 1.0);
    EXPECT_TRUE(a.IsValid());
    EXPECT_DOUBLE_EQ(a.Length(), ON_2PI);
}

TEST(ONArc, EndPointsAngleAndLength)
{
    // A quarter turn on radius 2, so the length is 2 * pi/2 = pi. The domain is the angle interval
    // itself and is not rescaled to start at 0.
    const ON_Arc a(SideCircle(), ON_Interval(0.5 * ON_PI, ON_PI));
    EXPECT_TRUE(a.IsValid());
    EXPECT_DOUBLE_EQ(a.AngleRadians(), 0.5 * ON_PI);
    EXPECT_DOUBLE_EQ(a.AngleDegrees(), 90.0);
    EXPECT_EQ(a.Domain(), ON_Interval(0.5 * ON_PI, ON_PI));
    ExpectNear(ON_3dPoint(1, -2, 5), a.StartPoint());
    ExpectNear(ON_3dPoint(1, -4, 3), a.EndPoint());
    ExpectNear(a.PointAt(0.75 * ON_PI), a.MidPoint());
    EXPECT_DOUBLE_EQ(a.Length(), ON_PI);
}

TEST(ONArc, CreateRepairsBogusIntervalsButReportsThem)
{
    ON_Arc a;
    const ON_Circle c = SideCircle();
    const ON_3dPoint s = c.PointAt(1.0);
    const ON_3dPoint e = c.PointAt(0.2);
    // False here means that the input was repaired, not that the arc is unusable. On the reversed
    // circle the angles 1.0 and 0.2 become -1.0 and -0.2, which increase, so the arc still runs
    // from s to e.
    EXPECT_FALSE(a.Create(c, ON_Interval(1.0, 0.2))); // decreasing
    EXPECT_TRUE(a.m_angle.IsIncreasing());
    ExpectNear(s, a.StartPoint()); // same path, reversed circle
    ExpectNear(e, a.EndPoint());
    // 7.0 exceeds a full turn of about 6.283, so the sweep is cut to 2 pi and the call reports
    // false.
    EXPECT_FALSE(a.Create(c, ON_Interval(0.0, 7.0))); // longer than a full turn
    EXPECT_DOUBLE_EQ(a.AngleRadians(), ON_2PI);
    EXPECT_FALSE(a.Create(c, 0.0)); // no angle
    EXPECT_TRUE(a.Create(ON_Plane::World_xy, ON_3dPoint(1, 1, 0), 2.0, 1.0));
    EXPECT_EQ(a.Center(), ON_3dPoint(1, 1, 0));
    EXPECT_EQ(a.m_angle, ON_Interval(0.0, 1.0));
}

TEST(ONArc, ThroughThreePointsStartsAtTheFirstAndEndsAtTheLast)
{
    const ON_3dPoint P(2, 0, 0), Q(0, 2, 0), R(-2, 0, 0);
    // The middle point fixes the direction of travel. Q is also the arc's midpoint here because it
    // lies a quarter turn from both P and R; in general it need not be.
    const ON_Arc a(P, Q, R);
    ASSERT_TRUE(a.IsValid());
    ExpectNear(ON_3dPoint(0, 0, 0), a.Center());
    ExpectNear(P, a.StartPoint());
    ExpectNear(Q, a.MidPoint());
    ExpectNear(R, a.EndPoint());
    EXPECT_NEAR(a.AngleRadians(), ON_PI, 1e-14);
    // Clockwise order gives the other half, traversed the same way.
    const ON_Arc b(R, Q, P);
    ExpectNear(R, b.StartPoint());
    ExpectNear(Q, b.MidPoint());
    ExpectNear(P, b.EndPoint());
    ON_Arc bad;
    EXPECT_FALSE(bad.Create(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(2, 0, 0)));
    EXPECT_FALSE(bad.IsValid());
}

TEST(ONArc, SetAngleKeepsTheStartPoint)
{
    ON_Arc a(SideCircle(), ON_Interval(0.5, 1.0));
    const ON_3dPoint start = a.StartPoint();
    EXPECT_TRUE(a.SetAngleRadians(2.0));
    EXPECT_EQ(a.m_angle, ON_Interval(0.5, 2.5));
    ExpectNear(start, a.StartPoint());
    // A negative sweep runs from 0.5 back to -0.5 on the original circle. The interval must stay
    // increasing, so the circle is reversed instead and the sweep is stored as +1.0.
    EXPECT_TRUE(a.SetAngleRadians(-1.0)); // the other way round
    ExpectNear(start, a.StartPoint());
    ExpectNear(SideCircle().PointAt(-0.5), a.EndPoint());
    EXPECT_TRUE(a.m_angle.IsIncreasing());
    EXPECT_DOUBLE_EQ(a.AngleRadians(), 1.0);
    const ON_Arc before = a;
    // Unlike Create, the setters refuse a bad angle and leave the arc as it was. Both a sweep
    // beyond a full turn and a decreasing interval are rejected.
    EXPECT_FALSE(a.SetAngleRadians(7.0));
    EXPECT_EQ(a.m_angle, before.m_angle);
    EXPECT_FALSE(a.SetAngleIntervalRadians(ON_Interval(2.0, 1.0)));
    EXPECT_TRUE(a.SetAngleIntervalRadians(ON_Interval(-1.0, 1.0)));
    EXPECT_EQ(a.m_angle, ON_Interval(-1.0, 1.0));
}

TEST(ONArc, ReverseKeepsThePointsAndSwapsTheEnds)
{
    // The ends are saved first because Reverse works in place.
    ON_Arc a(SideCircle(), ON_Interval(0.5, 2.0));
    const ON_3dPoint s = a.StartPoint();
    const ON_3dPoint e = a.EndPoint();
    EXPECT_TRUE(a.Reverse());
    ExpectNear(e, a.StartPoint());
    ExpectNear(s, a.EndPoint());
    EXPECT_TRUE(a.IsValid());
}

} // namespace

TEST(ONArc, BoundingBoxIsTheTightBoxOfTheArcsPoints)
{
    // Each arc's box against a dense sampling of its points: the box must
    // hold every sample and come within the sampling's spacing of them.
    const ON_Plane tilted(ON_3dPoint(1, -2, 3), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1));
    // The arcs differ in where their extremes fall. The quarter arc reaches its extremes at its
    // end points, while "over the top" has its largest y of 1 inside the interval at pi/2, which a
    // box of the two ends alone would miss.
    const struct {
        const char* name;
        ON_Arc arc;
    } cases[] = {
        {"quarter in XY", ON_Arc(ON_Plane(), 2.0, 0.5 * ON_PI)},
        {"over the top", ON_Arc(ON_Circle(ON_Plane(), 1.0), ON_Interval(0.25 * ON_PI, 0.75 * ON_PI))},
        {"across angle 0", ON_Arc(ON_Circle(ON_Plane(), 1.0), ON_Interval(-0.5, 0.5))},
        {"three quarters tilted", ON_Arc(ON_Circle(tilted, 1.5), ON_Interval(1.0, 1.0 + 1.5 * ON_PI))},
        {"full circle tilted", ON_Arc(ON_Circle(tilted, 0.5), 2.0 * ON_PI)},
        {"small arc", ON_Arc(ON_Circle(tilted, 3.0), ON_Interval(2.0, 2.1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ON_BoundingBox box;
        ASSERT_TRUE(c.arc.BoundingBox(box));
        ON_BoundingBox sampled;
        const int n = 20000;
        for (int i = 0; i <= n; ++i)
            sampled.Set(c.arc.PointAt(c.arc.Domain().ParameterAt(double(i) / n)), true);
        const double spacing = c.arc.Length() / n;
        for (int k = 0; k < 3; ++k) {
            // These two bounds require the box to contain the samples, with 1e-12 for rounding.
            // The two after them stop it from being too large: samples can fall short of a true
            // extreme, but by less than one step along the arc.
            EXPECT_LE(box.m_min[k], sampled.m_min[k] + 1e-12);
            EXPECT_GE(box.m_max[k], sampled.m_max[k] - 1e-12);
            EXPECT_NEAR(box.m_min[k], sampled.m_min[k], spacing);
            EXPECT_NEAR(box.m_max[k], sampled.m_max[k], spacing);
        }
    }
    ON_BoundingBox untouched(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    // Radius 0 makes the arc invalid. BoundingBox must then return false without writing to the
    // caller's box.
    ON_Arc invalid(ON_Circle(ON_Plane(), 0.0), 1.0);
    EXPECT_FALSE(invalid.BoundingBox(untouched));
    EXPECT_EQ(untouched.m_min.x, 7.0);
}
