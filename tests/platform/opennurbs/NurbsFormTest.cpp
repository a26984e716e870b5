// NURBS forms of every curve and surface class against the exact shapes.
#include "AnalyticShapes.h"
#include "GeometryChecks.h"

#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using Vy::Test::ExpectNear;

// Every point of the NURBS form at the samples is the curve's own point
// (same parameterisation).
void ExpectSameCurve(const ON_Curve& curve, const ON_NurbsCurve& nurbs, double tol)
{
    // A failed ASSERT returns from this helper only, so the calling test carries on; it keeps the
    // sampling below from evaluating an invalid curve.
    ASSERT_TRUE(nurbs.IsValid());
    EXPECT_EQ(nurbs.Domain(), curve.Domain());
    for (const double t : OnTest::Samples(curve.Domain(), 40))
        ExpectNear(curve.PointAt(t), nurbs.PointAt(t), tol);
}

// The NURBS form runs over the same domain from the same start to the same
// end, and each of its points lies on the curve's circle.
void ExpectOnCircle(const ON_ArcCurve& curve, const ON_NurbsCurve& nurbs, double tol)
{
    ASSERT_TRUE(nurbs.IsValid());
    EXPECT_EQ(nurbs.Domain(), curve.Domain());
    ExpectNear(curve.PointAtStart(), nurbs.PointAtStart(), tol);
    ExpectNear(curve.PointAtEnd(), nurbs.PointAtEnd(), tol);
    // A rational quadratic does not run along an arc at the arc's own speed, so point-for-point
    // comparison is possible only at the ends; in between only the distance to the circle counts.
    for (const double t : OnTest::Samples(curve.Domain(), 40))
        EXPECT_NEAR(Shapes::DistanceFromCircle(curve.m_arc, nurbs.PointAt(t)), 0.0, tol) << "t = " << t;
}

} // namespace

// Pins the exact layout. Four quarter arcs of degree 2 sharing their end points give 4 * 2 + 1 = 9
// control points, and the knot vector has order + count - 2 = 3 + 9 - 2 = 10 entries.
TEST(ONNurbsForm, CircleIsOpenNurbsNinePointForm)
{
    const ON_Circle circle = Shapes::TiltedCircle();
    ON_NurbsCurve c;
    // The return value tells two kinds of form apart in these tests: 2 where only the shape is
    // matched, 1 where the parameter is kept as well.
    ASSERT_EQ(circle.GetNurbForm(c), 2);
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(c.Order(), 3);
    EXPECT_EQ(c.CVCount(), 9);
    EXPECT_TRUE(c.IsRational());
    // Doubled interior knots make the degree 2 pieces meet at a control point on the circle, here
    // at the quarter turns.
    const double knots[10] = {0, 0, ON_HALFPI, ON_HALFPI, ON_PI, ON_PI, 1.5 * ON_PI, 1.5 * ON_PI, ON_2PI, ON_2PI};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(c.Knot(i), knots[i], 1e-15) << i;
    // Even control points lie on the circle with weight 1; odd ones are the corners where
    // neighbouring end tangents meet and carry cos(45 degrees) = sqrt(0.5).
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(c.Weight(i), (i % 2) ? std::sqrt(0.5) : 1.0, 1e-15) << i;
    // At the quarter turns the parameter is the angle.
    for (int k = 0; k <= 4; ++k)
        ExpectNear(circle.PointAt(k * ON_HALFPI), c.PointAt(k * ON_HALFPI), 1e-14);
    for (const double t : OnTest::Samples(c.Domain(), 64))
        EXPECT_NEAR(Shapes::DistanceFromCircle(circle, c.PointAt(t)), 0.0, 1e-14);
    EXPECT_TRUE(c.IsClosed());
}

TEST(ONNurbsForm, ArcsOfOneToFourSpansLieOnTheirCircle)
{
    // Relies on the order of TiltedArcs(), which has to list the arcs from one span upwards: 3, 5,
    // 7 and then 9 control points are expected.
    int spans = 1;
    for (const ON_Arc& arc : Shapes::TiltedArcs()) {
        ON_NurbsCurve c;
        ASSERT_EQ(arc.GetNurbForm(c), 2);
        EXPECT_EQ(c.CVCount(), 2 * spans + 1) << "arc " << spans;
        EXPECT_EQ(c.Domain(), arc.Domain());
        ExpectNear(arc.StartPoint(), c.PointAtStart(), 1e-14);
        ExpectNear(arc.EndPoint(), c.PointAtEnd(), 1e-14);
        for (const double t : OnTest::Samples(c.Domain(), 50))
            EXPECT_NEAR(Shapes::DistanceFromCircle(arc, c.PointAt(t)), 0.0, 1e-14);
        ++spans;
    }
    // An arc of radius zero has no form: the call returns 0 and leaves its target as it was, so
    // the seven control points of the cubic are still there.
    ON_NurbsCurve unchanged = Shapes::WavyCubic();
    EXPECT_EQ(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 0.0), 1.0).GetNurbForm(unchanged), 0);
    EXPECT_EQ(unchanged.CVCount(), 7);
}

TEST(ONNurbsForm, EveryCurveClass)
{
    for (const ON_Arc& arc : Shapes::TiltedArcs()) {
        // The domain [-2, 5] is longer than a full turn of about 6.28, so it cannot be the angle
        // range; the form has to take over the curve's own domain.
        const ON_ArcCurve curve(arc, -2.0, 5.0);
        ON_NurbsCurve c;
        ASSERT_EQ(curve.GetNurbForm(c), 2);
        ExpectOnCircle(curve, c, 1e-14);
        EXPECT_EQ(curve.HasNurbForm(), 2);
    }
    {
        const ON_LineCurve line(ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(-4, 0, 8)), 2.0, 7.5);
        ON_NurbsCurve c;
        ASSERT_EQ(line.GetNurbForm(c), 1);
        EXPECT_EQ(c.Order(), 2);
        ExpectSameCurve(line, c, 1e-14);
    }
    {
        ON_PolylineCurve pl(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {3, 2, 1}});
        pl.SetDomain(-1, 1);
        ON_NurbsCurve c;
        ASSERT_EQ(pl.GetNurbForm(c), 1);
        ExpectSameCurve(pl, c, 1e-14);
    }
    {
        const ON_NurbsCurve n = Shapes::UnclampedRational();
        ON_NurbsCurve c;
        ASSERT_EQ(n.GetNurbForm(c), 1);
        // Tolerance zero: a NURBS curve is its own form, so the points must come out identical.
        ExpectSameCurve(n, c, 0.0);
    }
}

TEST(ONNurbsForm, PolyCurveJoinsItsSegmentsAtOneDegree)
{
    const ON_PolyCurve pc = Shapes::LineArcLine();
    ON_NurbsCurve c;
    ASSERT_EQ(pc.GetNurbForm(c), 2);
    ASSERT_TRUE(c.IsValid());
    // One NURBS curve has a single order, so the lines must be raised to the arc's degree 2 and
    // become rational with it.
    EXPECT_EQ(c.Order(), 3);
    EXPECT_TRUE(c.IsRational());
    EXPECT_EQ(c.Domain(), pc.Domain());
    // Lines keep their parameterisation; the arc's points lie on its circle.
    for (int seg : {0, 2}) {
        const ON_Interval d = pc.SegmentDomain(seg);
        for (const double t : OnTest::Samples(d, 10))
            ExpectNear(pc.PointAt(t), c.PointAt(t), 1e-13);
    }
    const ON_ArcCurve* arc = ON_ArcCurve::Cast(pc.SegmentCurve(1));
    ASSERT_NE(arc, nullptr);
    for (const double t : OnTest::Samples(pc.SegmentDomain(1), 20))
        EXPECT_NEAR(Shapes::DistanceFromCircle(arc->m_arc, c.PointAt(t)), 0.0, 1e-13);
    // A sub-domain keeps that part only.
    const ON_Interval part(1.0, pc.Domain()[1] - 1.0);
    ON_NurbsCurve trimmed;
    ASSERT_TRUE(pc.GetNurbForm(trimmed, 0.0, &part));
    EXPECT_EQ(trimmed.Domain(), part);
    // Comparing with the untrimmed form at equal parameters works only while both cuts fall in the
    // lines; a cut inside the arc would give that piece a parameter of its own.
    for (const double t : OnTest::Samples(part, 20))
        ExpectNear(c.PointAt(t), trimmed.PointAt(t), 1e-12);
}

TEST(ONNurbsForm, PlaneAndSumSurfaces)
{
    {
        const ON_PlaneSurface plane = Shapes::TiltedRectangle();
        ON_NurbsSurface n;
        ASSERT_EQ(plane.GetNurbForm(n), 1);
        ASSERT_TRUE(n.IsValid());
        for (const double s : OnTest::Samples(plane.Domain(0), 6))
            for (const double t : OnTest::Samples(plane.Domain(1), 6))
                ExpectNear(plane.PointAt(s, t), n.PointAt(s, t), 1e-14);
    }
    {
        const ON_SumSurface pipe = Shapes::HalfPipe();
        ON_NurbsSurface n;
        ASSERT_EQ(pipe.GetNurbForm(n), 2);
        ASSERT_TRUE(n.IsValid());
        EXPECT_EQ(n.Domain(0), pipe.Domain(0));
        EXPECT_EQ(n.Domain(1), pipe.Domain(1));
        for (const double s : OnTest::Samples(n.Domain(0), 12))
            for (const double t : OnTest::Samples(n.Domain(1), 6)) {
                const ON_3dPoint p = n.PointAt(s, t);
                EXPECT_NEAR(Shapes::DistanceFromHalfPipe(p), 0.0, 1e-14);
                // The extrusion direction keeps its parameterisation.
                EXPECT_NEAR(p.z, pipe.PointAt(s, t).z, 1e-14);
            }
    }
}

TEST(ONNurbsForm, RevolutionsLieOnTheirAnalyticShapes)
{
    struct Case {
        const char* name;
        ON_RevSurface surface;
        double (*distance)(const ON_3dPoint&);
    };
    Case cases[] = {
        {"cylinder", Shapes::Cylinder(), Shapes::DistanceFromCylinder},
        {"sphere", Shapes::Sphere(), Shapes::DistanceFromSphere},
        {"torus", Shapes::Torus(), Shapes::DistanceFromTorus},
    };
    for (Case& c : cases) {
        for (bool transposed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (transposed ? " transposed" : ""));
            ON_RevSurface srf = c.surface;
            if (transposed)
                srf.Transpose();
            ON_NurbsSurface n;
            ASSERT_EQ(srf.GetNurbForm(n), 2);
            ASSERT_TRUE(n.IsValid());
            EXPECT_EQ(n.Domain(0), srf.Domain(0));
            EXPECT_EQ(n.Domain(1), srf.Domain(1));
            for (const double s : OnTest::Samples(n.Domain(0), 16))
                for (const double t : OnTest::Samples(n.Domain(1), 16))
                    EXPECT_NEAR(c.distance(n.PointAt(s, t)), 0.0, 1e-13);
            // Along a profile whose own NURBS form keeps its parameter, the
            // parameter is kept: at the angle 0 both give the profile's point.
            const int profile_dir = transposed ? 0 : 1;
            // A profile whose own form is of kind 2 shifts points along itself, so points at equal
            // parameters need not agree and the comparison is skipped.
            if (srf.m_curve->HasNurbForm() != 1)
                continue;
            for (const double x : OnTest::Samples(n.Domain(profile_dir), 8)) {
                const double s = transposed ? x : n.Domain(0)[0];
                const double t = transposed ? n.Domain(1)[0] : x;
                ExpectNear(srf.PointAt(s, t), n.PointAt(s, t), 1e-13);
            }
        }
    }
}

TEST(ONNurbsForm, PartTurnAboutATiltedAxisFollowsTheSurface)
{
    ON_RevSurface srf;
    srf.m_curve = new ON_LineCurve(ON_3dPoint(3, 0, 1), ON_3dPoint(2, 1, 4));
    srf.m_axis = ON_Line(ON_3dPoint(0, 1, -1), ON_3dPoint(0.5, 1, 3));
    // The sweep of 2.2 - 0.3 = 1.9 radians is more than a quarter turn and starts away from angle
    // zero, while m_t sets the parameter range independently of the angles.
    srf.m_angle.Set(0.3, 2.2);
    srf.m_t.Set(-1, 1);
    ON_NurbsSurface n;
    ASSERT_EQ(srf.GetNurbForm(n), 2);
    // Each NURBS point is at the profile point's distance from the axis, at
    // the same height along it; the corners are exact.
    const ON_3dVector Z = srf.m_axis.Tangent();
    // Removes the part of d along the axis and measures the rest; this needs Z to be a unit
    // vector.
    auto radius = [&](const ON_3dPoint& x) {
        const ON_3dVector d = x - srf.m_axis.from;
        return (d - (d * Z) * Z).Length();
    };
    for (const double s : OnTest::Samples(n.Domain(0), 10))
        for (const double t : OnTest::Samples(n.Domain(1), 5)) {
            const ON_3dPoint p = n.PointAt(s, t);
            // For the same s, p and q may sit at different angles, but height and radius depend on
            // t alone, and the straight profile keeps its t.
            const ON_3dPoint q = srf.PointAt(s, t);
            EXPECT_NEAR((p - srf.m_axis.from) * Z, (q - srf.m_axis.from) * Z, 1e-13);
            EXPECT_NEAR(radius(p), radius(q), 1e-13);
        }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            ExpectNear(srf.PointAt(srf.m_t[i], n.Domain(1)[j]), n.PointAt(n.Domain(0)[i], n.Domain(1)[j]), 1e-13);
}

// A part of an arc (alone or inside a polycurve) is the arc between the
// points the curve has at the part's ends, not the NURBS form cut at the
// same numbers (its parameter is not the arc's).
TEST(ONNurbsForm, PartsOfArcsAndPolycurvesAreCutFromTheCurveItself)
{
    // An arc of three spans (a closed one cannot be part of a chain).
    const ON_Arc arc = Shapes::TiltedArcs()[2];
    const ON_ArcCurve curve(arc, 0.0, 1.0);
    ON_PolyCurve chain;
    // Runs from one unit above the arc's start down to that start, so the chain is the line on [0,
    // 1] followed by the arc on [1, 2].
    chain.Append(new ON_LineCurve(ON_Line(curve.PointAtStart() + ON_3dVector(0, 0, 1), curve.PointAtStart()), 0.0, 1.0));
    chain.Append(curve.DuplicateCurve());
    // The parts are an arc cut at both ends, an arc cut only at its end, a piece across the joint
    // at 1, one inside the chain's arc and one inside its line.
    const struct
    {
        const ON_Curve* curve;
        ON_Interval part;
    } cases[] = {
        {&curve, ON_Interval(0.1, 0.7)},
        {&curve, ON_Interval(0.0, 0.3)},
        {&chain, ON_Interval(0.5, 1.4)},
        {&chain, ON_Interval(1.2, 1.9)},
        {&chain, ON_Interval(0.25, 0.75)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part[0]);
        ON_NurbsCurve nurbs;
        // Expected is 2 as soon as the part contains some of the arc. The last case, [0.25, 0.75],
        // ends before the joint at 1, so it is only a line and gives 1.
        ASSERT_EQ(c.curve->GetNurbForm(nurbs, 0.0, &c.part), c.curve == &curve ? 2 : c.part[1] > 1.0 ? 2 : 1);
        ASSERT_TRUE(nurbs.IsValid());
        EXPECT_EQ(nurbs.Domain(), c.part);
        ExpectNear(c.curve->PointAt(c.part[0]), nurbs.PointAtStart(), 1e-12);
        ExpectNear(c.curve->PointAt(c.part[1]), nurbs.PointAtEnd(), 1e-12);
        for (const double t : OnTest::Samples(c.part, 20)) {
            if (t < (c.curve == &curve ? 0.0 : 1.0))
                continue; // on the line of the chain
            EXPECT_NEAR(Shapes::DistanceFromCircle(arc, nurbs.PointAt(t)), 0.0, 1e-12) << "t = " << t;
        }
    }
    // Parts reaching outside the domain have none.
    ON_NurbsCurve none;
    // [0.5, 1.5] leaves the arc's domain [0, 1], and [1.5, 2.5] below leaves the chain's [0, 2]; a
    // request that is only partly covered gets 0 and is not clipped.
    const ON_Interval outside(0.5, 1.5);
    EXPECT_EQ(curve.GetNurbForm(none, 0.0, &outside), 0);
    const ON_Interval beyond(1.5, 2.5);
    EXPECT_EQ(chain.GetNurbForm(none, 0.0, &beyond), 0);
}
