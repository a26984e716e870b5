/*
 * Checks ON_NurbsCurve against shapes with known answers, then checks its byte record. Circles
 * test rational evaluation, a cubic Bezier is compared with its closed formulas, and polylines
 * show spans and corners. The same curves then go through reversing, transforming, copying and
 * storing. Rational control points are held multiplied by their weight, and a curve has order +
 * point count - 2 knots; the builders and the record offsets depend on both.
 */
#include "ChunkedRecord.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"
#include "tests/support/ExpectGeometry.h"

#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Vy::Test::ExpectNear;

// The cosine of 45 degrees. It serves both as the middle weight of a quarter circle and as the
// coordinates of the arc's midpoint.
const double kHalfRoot2 = std::sqrt(0.5);

// The quarter of the unit circle from (1,0,0) to (0,1,0): a rational
// quadratic Bezier with middle weight sqrt(1/2), domain [0, 1].
ON_NurbsCurve QuarterCircle()
{
    ON_NurbsCurve c(3, true, 3, 3);
    c.SetCV(0, ON_4dPoint(1, 0, 0, 1));
    // The point is given already multiplied by its weight, so (w, w, 0, w) stands for the corner
    // (1, 1, 0).
    c.SetCV(1, ON_4dPoint(kHalfRoot2, kHalfRoot2, 0, kHalfRoot2));
    c.SetCV(2, ON_4dPoint(0, 1, 0, 1));
    // Order 3 with three points gives 3 + 3 - 2 = 4 knots: 0, 0, 1, 1.
    c.MakeClampedUniformKnotVector(1.0);
    return c;
}

// The whole unit circle as nine rational quadratic control points, domain
// [0, 4].
ON_NurbsCurve FullCircle()
{
    // Corners and edge midpoints of the square around the circle, in turn. The midpoints lie on
    // the circle and the first is repeated at the end to close it.
    const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
    ON_NurbsCurve c(3, true, 3, 9);
    for (int i = 0; i < 9; ++i) {
        // Odd indices are the corners, which take the smaller weight as in QuarterCircle.
        const double w = (i % 2) ? kHalfRoot2 : 1.0;
        c.SetCV(i, ON_4dPoint(w * xy[i][0], w * xy[i][1], 0, w));
    }
    // 3 + 9 - 2 = 10 knots. Doubling each whole number makes the quadratic pass through the
    // control point there, which splits the curve into four quarter arcs.
    const double knots[10] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 10; ++i)
        c.SetKnot(i, knots[i]);
    return c;
}

// Shared by the curve under test and the closed formulas below. The bounding box test also depends
// on these values.
const ON_3dPoint kBezier[4] = {{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, 0, -1}};

// A non-rational cubic Bezier on [0, 1].
ON_NurbsCurve CubicBezier()
{
    ON_NurbsCurve c;
    c.CreateClampedUniformNurbs(3, 4, 4, kBezier);
    return c;
}

ON_3dPoint BezierPoint(double t)
{
    // The Bernstein form: the four factors add up to 1, and t = 0 and t = 1 give the first and
    // last control points.
    const double s = 1 - t;
    return s * s * s * kBezier[0] + 3 * t * s * s * kBezier[1] + 3 * t * t * s * kBezier[2] + t * t * t * kBezier[3];
}

ON_3dVector BezierD1(double t)
{
    // The derivative of a cubic Bezier is 3 times the quadratic Bezier of the differences between
    // neighbouring control points.
    const double s = 1 - t;
    return 3 * (s * s * (kBezier[1] - kBezier[0]) + 2 * t * s * (kBezier[2] - kBezier[1]) +
                t * t * (kBezier[3] - kBezier[2]));
}

ON_3dVector BezierD2(double t)
{
    // a and b are the second differences at the start and at the end; the second derivative is 6
    // times the straight blend between them.
    const ON_3dVector a = (kBezier[2] - kBezier[1]) - (kBezier[1] - kBezier[0]);
    const ON_3dVector b = (kBezier[3] - kBezier[2]) - (kBezier[2] - kBezier[1]);
    return 6 * ((1 - t) * a + t * b);
}

// Point and derivatives at t as 3-D rows.
std::vector<ON_3dVector> Rows(const ON_Curve& c, double t, int der_count, int side = 0)
{
    const int dim = c.Dimension();
    // The rows are packed with a stride equal to the dimension. The vector starts at zero, so the
    // helper still returns defined values if the evaluation below fails.
    std::vector<double> v(static_cast<std::size_t>((der_count + 1) * dim));
    // An EXPECT, because a fatal assertion can be used only in functions that return void.
    EXPECT_TRUE(c.Evaluate(t, der_count, dim, v.data(), side));
    std::vector<ON_3dVector> rows;
    // Coordinates the curve lacks are filled with zero, so 1-D and 2-D curves give 3-D rows too.
    for (int k = 0; k <= der_count; ++k)
        rows.emplace_back(v[k * dim], dim > 1 ? v[k * dim + 1] : 0.0, dim > 2 ? v[k * dim + 2] : 0.0);
    return rows;
}

// Both ends and uneven points between them. For domains other than [0, 1] these are fractions that
// the tests map first.
const double kSamples[] = {0.0, 0.1, 0.25, 0.5, 0.7, 0.93, 1.0};

TEST(ONNurbsCurve, RationalQuarterCircleLiesOnTheCircle)
{
    const ON_NurbsCurve c = QuarterCircle();
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(c.Domain(), ON_Interval(0, 1));
    for (double t : kSamples) {
        const std::vector<ON_3dVector> r = Rows(c, t, 1);
        EXPECT_NEAR(r[0].Length(), 1.0, 1e-15) << t;
        // The radius alone does not say which arc is drawn; the signs confine it to the first
        // quadrant.
        EXPECT_GE(r[0].x, 0.0);
        EXPECT_GE(r[0].y, 0.0);
        EXPECT_EQ(r[0].z, 0.0);
        // The tangent of a circle is perpendicular to the radius.
        EXPECT_NEAR(r[0] * r[1], 0.0, 1e-14) << t;
    }
    EXPECT_EQ(c.PointAtStart(), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(c.PointAtEnd(), ON_3dPoint(0, 1, 0));
    // The blend factors are 0.25, 0.5 and 0.25, so x is 0.25 + 0.5 * 0.7071 = 0.6036 and w is
    // 0.8536; dividing gives 0.7071.
    ExpectNear(ON_3dPoint(kHalfRoot2, kHalfRoot2, 0), c.PointAt(0.5));
    // C'(0) = degree * w1/w0 * (P1 - P0) / span length.
    ExpectNear(ON_3dVector(0, 2 * kHalfRoot2, 0), c.DerivativeAt(0.0));
}

TEST(ONNurbsCurve, FullCircleThroughAllFourSpans)
{
    const ON_NurbsCurve c = FullCircle();
    ASSERT_TRUE(c.IsValid());
    // A step of 0.125 is exact in binary, so the loop hits each joint and ends on 4.0 itself, 33
    // points in all.
    for (double t = 0.0; t <= 4.0; t += 0.125)
        EXPECT_NEAR(ON_3dVector(c.PointAt(t)).Length(), 1.0, 1e-15) << t;
    // Each unit of the parameter is a quarter turn, so 2 is half way round and 3 is at the bottom.
    ExpectNear(ON_3dPoint(-1, 0, 0), c.PointAt(2.0));
    ExpectNear(ON_3dPoint(0, -1, 0), c.PointAt(3.0));
}

TEST(ONNurbsCurve, DegreeOneReproducesItsControlPolygon)
{
    const ON_3dPoint P[4] = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {-1, 3, 4}};
    ON_NurbsCurve c;
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 2, 4, P));
    // Order 2 with four points gives the knots 0, 1, 2, 3, so point i lies at parameter i.
    EXPECT_EQ(c.Domain(), ON_Interval(0, 3));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c.PointAt(i), P[i]) << i;
    for (int i = 0; i < 3; ++i) {
        ExpectNear(0.5 * (P[i] + P[i + 1]), c.PointAt(i + 0.5));
        // Asks for a second derivative, one more than the degree supports. As the knots are one
        // apart, the first derivative is simply the edge from P[i] to P[i + 1].
        const std::vector<ON_3dVector> r = Rows(c, i + 0.5, 2);
        ExpectNear(P[i + 1] - P[i], r[1]);
        // Above the degree every derivative is exactly zero.
        EXPECT_EQ(r[2], ON_3dVector::ZeroVector);
    }
    // At a corner the side picks the segment.
    ExpectNear(P[1] - P[0], Rows(c, 1.0, 1, -1)[1]);
    // At t = 1 a side of -1 uses the edge (2,0,0) that ends there, and +1 the edge (0,3,0) that
    // begins there.
    ExpectNear(P[2] - P[1], Rows(c, 1.0, 1, +1)[1]);
}

TEST(ONNurbsCurve, CubicMatchesBernsteinFormWithDerivatives)
{
    const ON_NurbsCurve c = CubicBezier();
    ASSERT_TRUE(c.IsValid());
    for (double t : kSamples) {
        // The tolerance grows with the order of the derivative, since each one multiplies and
        // subtracts values that already carry rounding.
        const std::vector<ON_3dVector> r = Rows(c, t, 3);
        ExpectNear(ON_3dVector(BezierPoint(t)), r[0], 1e-14);
        ExpectNear(BezierD1(t), r[1], 1e-13);
        ExpectNear(BezierD2(t), r[2], 1e-13);
        // The third derivative is the same at every t: 6 * ((4,0,-1) + 3 * (-2,0,-1)) = (-12, 0,
        // -24).
        const ON_3dVector d3 = 6 * ((kBezier[3] - kBezier[0]) + 3 * (kBezier[1] - kBezier[2]));
        ExpectNear(d3, r[3], 1e-12);
    }
}

TEST(ONNurbsCurve, RationalDerivativesAgreeWithFiniteDifferences)
{
    // A rational cubic with unequal weights and an interior knot.
    ON_NurbsCurve c(3, true, 4, 5);
    // Written as plain coordinates and a weight; the loop multiplies them into the form SetCV
    // expects.
    const double cv[5][4] = {{0, 0, 0, 1}, {1, 2, 0, 2}, {3, 1, 1, 0.5}, {4, 3, 0, 1.5}, {6, 0, 2, 1}};
    for (int i = 0; i < 5; ++i) {
        const double w = cv[i][3];
        c.SetCV(i, ON_4dPoint(w * cv[i][0], w * cv[i][1], w * cv[i][2], w));
    }
    // Seven knots, 0, 0, 0, 1, 2, 2, 2, so the domain is [0, 2] with one interior knot at 1.
    c.MakeClampedUniformKnotVector(1.0);
    ASSERT_TRUE(c.IsValid());
    // A central difference errs by about h squared from truncation and by rounding divided by h,
    // both well under the tolerances used here.
    const double h = 1e-5;
    // Two samples in each span, far enough from the knot that t - h and t + h stay in the same
    // span.
    for (double t : {0.2, 0.7, 1.3, 1.9}) {
        const std::vector<ON_3dVector> r = Rows(c, t, 2);
        const std::vector<ON_3dVector> lo = Rows(c, t - h, 1);
        const std::vector<ON_3dVector> hi = Rows(c, t + h, 1);
        ExpectNear((hi[0] - lo[0]) / (2 * h), r[1], 1e-6);
        // The second derivative is checked against differences of the first, which the line above
        // has just checked against points.
        ExpectNear((hi[1] - lo[1]) / (2 * h), r[2], 1e-5);
    }
}

TEST(ONNurbsCurve, EvaluateHonoursTheStrideAndReportsTheSpan)
{
    const ON_3dPoint P[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    ON_NurbsCurve c;
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 2, 3, P));
    // Room for two rows of four, one slot wider than the curve's three coordinates.
    double v[8];
    std::fill(std::begin(v), std::end(v), -9.0);
    int hint = 0;
    // 1.5 is half way along the second edge, so the point is (1, 0.5, 0) and the derivative (0, 1,
    // 0). The hint comes back as 1, the span that was used.
    ASSERT_TRUE(c.Evaluate(1.5, 1, 4, v, 0, &hint));
    EXPECT_EQ(hint, 1);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 0.5);
    EXPECT_EQ(v[3], -9.0); // the gap between rows is not touched
    EXPECT_EQ(v[5], 1.0);
    EXPECT_FALSE(c.Evaluate(1.5, 1, 2, v)); // stride below the dimension
    EXPECT_FALSE(c.Evaluate(1.5, -1, 3, v));
}

TEST(ONNurbsCurve, ReverseKeepsThePointsAndRunsBackwards)
{
    const ON_NurbsCurve curves[] = {QuarterCircle(), CubicBezier(), FullCircle()};
    for (const ON_NurbsCurve& original : curves) {
        ON_NurbsCurve reversed = original;
        ASSERT_TRUE(reversed.Reverse());
        const ON_Interval d = original.Domain();
        // As the domain is negated, the point at t moves to -t, and the derivative there changes
        // sign.
        EXPECT_EQ(reversed.Domain(), ON_Interval(-d[1], -d[0]));
        EXPECT_EQ(reversed.PointAtStart(), original.PointAtEnd());
        for (double x : kSamples) {
            // The samples are fractions, and FullCircle runs over [0, 4], so they are mapped to
            // its domain first.
            const double t = d.ParameterAt(x);
            ExpectNear(original.PointAt(t), reversed.PointAt(-t), 1e-14);
            ExpectNear(-1.0 * original.DerivativeAt(t), reversed.DerivativeAt(-t), 1e-13);
        }
        // Twice is the original again.
        ASSERT_TRUE(reversed.Reverse());
        // Compared exactly: negating knots and reordering points involves no rounding, so
        // reversing twice must restore the same values.
        EXPECT_EQ(reversed.m_knot, original.m_knot);
        EXPECT_EQ(reversed.m_cv, original.m_cv);
    }
    ON_NurbsCurve empty;
    EXPECT_FALSE(empty.Reverse());
}

TEST(ONNurbsCurve, SetDomainReparameterisesLinearly)
{
    const ON_NurbsCurve original = CubicBezier();
    ON_NurbsCurve c = original;
    // Stretching the domain from length 1 to 3 leaves the shape alone and divides the derivative
    // by 3.
    ASSERT_TRUE(c.SetDomain(2.0, 5.0));
    EXPECT_EQ(c.Domain(), ON_Interval(2, 5));
    for (double x : kSamples) {
        ExpectNear(original.PointAt(x), c.PointAt(2.0 + 3.0 * x), 1e-14);
        ExpectNear(original.DerivativeAt(x) / 3.0, c.DerivativeAt(2.0 + 3.0 * x), 1e-13);
    }
    EXPECT_FALSE(c.SetDomain(5.0, 2.0));
    EXPECT_FALSE(c.SetDomain(1.0, 1.0));
    // Both refused calls must leave the domain from the first call in place.
    EXPECT_EQ(c.Domain(), ON_Interval(2, 5));
}

TEST(ONNurbsCurve, TransformMovesEveryPoint)
{
    ON_Xform rotate;
    rotate.Rotation(0.4, ON_3dVector(1, 2, 3), ON_3dPoint(1, -1, 2));
    ON_Xform move;
    move.Translation(3, -2, 5);
    ON_Xform scale;
    scale.Scale(ON_3dPoint(1, 1, 1), 2.5);
    // A projective map (w depends on x) makes a polynomial curve rational.
    ON_Xform projective(1.0);
    // Makes w = 1 + 0.25 * x. The cubic's end (4, 0, -1) gets w = 2 and lands on (2, 0, -0.5).
    projective.m_xform[3][0] = 0.25;
    const ON_Xform xforms[] = {move * rotate, scale, projective};
    const ON_NurbsCurve curves[] = {QuarterCircle(), CubicBezier()};
    for (const ON_Xform& x : xforms) {
        for (const ON_NurbsCurve& original : curves) {
            ON_NurbsCurve moved = original;
            ASSERT_TRUE(moved.Transform(x));
            // The curve transforms its control points, while the expected side transforms the
            // evaluated point. The two agree under a projective map only if the weights are
            // carried along.
            for (double t : kSamples)
                ExpectNear(x * original.PointAt(t), moved.PointAt(t), 1e-13);
        }
    }
    ON_NurbsCurve cubic = CubicBezier();
    ASSERT_TRUE(cubic.Transform(projective));
    // After this map w varies from point to point, which a curve without weights cannot represent,
    // so the curve has to add them.
    EXPECT_TRUE(cubic.IsRational());
}

TEST(ONNurbsCurve, BoundingBoxHoldsTheCurve)
{
    const ON_NurbsCurve curves[] = {QuarterCircle(), CubicBezier(), FullCircle()};
    for (const ON_NurbsCurve& c : curves) {
        const ON_BoundingBox box = c.BoundingBox();
        ASSERT_TRUE(box.IsValid());
        const ON_Interval d = c.Domain();
        // Samples 101 points including both ends; the small margin allows for rounding in the
        // evaluation.
        for (int i = 0; i <= 100; ++i) {
            const ON_3dPoint p = c.PointAt(d.ParameterAt(i / 100.0));
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p[k], box.m_min[k] - 1e-15);
                EXPECT_LE(p[k], box.m_max[k] + 1e-15);
            }
        }
    }
    // The box of the Euclidean control points.
    const ON_BoundingBox quarter = QuarterCircle().BoundingBox();
    EXPECT_EQ(quarter.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(quarter.m_max, ON_3dPoint(1, 1, 0));
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // The box comes from the control points and may be larger than the curve: y reaches 2 here,
    // although the curve itself rises only to 1.5 at its middle.
    ASSERT_TRUE(CubicBezier().GetBBox(lo, hi));
    EXPECT_EQ(ON_3dPoint(lo[0], lo[1], lo[2]), ON_3dPoint(0, 0, -1));
    EXPECT_EQ(ON_3dPoint(hi[0], hi[1], hi[2]), ON_3dPoint(4, 2, 1));
    EXPECT_FALSE(ON_NurbsCurve().BoundingBox().IsValid());
}

TEST(ONNurbsCurve, DuplicateIsDeepAndKeepsTheClass)
{
    ON_NurbsCurve original = QuarterCircle();
    const std::unique_ptr<ON_Object> object(original.Duplicate());
    const std::unique_ptr<ON_Curve> curve(original.DuplicateCurve());
    // Both ways of copying have to give the full class, also when the result is held through a
    // base pointer.
    const ON_Object* copies[] = {object.get(), curve.get()};
    for (const ON_Object* copy : copies) {
        const ON_NurbsCurve* nurbs = ON_NurbsCurve::Cast(copy);
        ASSERT_NE(nurbs, nullptr);
        EXPECT_EQ(copy->ClassId(), original.ClassId());
        EXPECT_STREQ(copy->ClassId()->ClassName(), "ON_NurbsCurve");
    }
    // Edits a control point and a knot of the original after copying, so an array shared with the
    // copy would show.
    original.SetCV(1, ON_3dPoint(7, 7, 7));
    original.SetKnot(0, -5.0);
    const ON_NurbsCurve* copy = ON_NurbsCurve::Cast(object.get());
    ON_4dPoint cv;
    ASSERT_TRUE(copy->GetCV(1, cv));
    EXPECT_EQ(cv, ON_4dPoint(kHalfRoot2, kHalfRoot2, 0, kHalfRoot2));
    EXPECT_EQ(copy->Knot(0), 0.0);
}

TEST(ONNurbsCurve, ValidityTable)
{
    // A named change to a valid quarter circle and whether the curve is still valid after it.
    struct Case {
        const char* what;
        void (*change)(ON_NurbsCurve&);
        bool valid;
    };
    // The start has knots 0, 0, 1, 1 and three points of four values. Setting knot 2 to 5 gives 0,
    // 0, 5, 1, which decreases. A stride of 3 has no room for the weight, and order 4 needs at
    // least four points. Zero is allowed as an interior weight but not at an end.
    const Case cases[] = {
        {"as built", [](ON_NurbsCurve&) {}, true},
        {"knots decreasing", [](ON_NurbsCurve& c) { c.SetKnot(2, 5.0); }, false},
        {"knot not a number", [](ON_NurbsCurve& c) { c.SetKnot(0, std::numeric_limits<double>::quiet_NaN()); },
         false},
        {"control point not a number", [](ON_NurbsCurve& c) { c.CV(1)[1] = std::numeric_limits<double>::quiet_NaN(); },
         false},
        {"zero end weight", [](ON_NurbsCurve& c) { c.SetWeight(0, 0.0); }, false},
        {"negative end weight against a positive one", [](ON_NurbsCurve& c) { c.SetWeight(2, -1.0); }, false},
        {"zero interior weight", [](ON_NurbsCurve& c) { c.SetWeight(1, 0.0); }, true},
        {"knot array too short", [](ON_NurbsCurve& c) { c.m_knot.pop_back(); }, false},
        {"control points missing", [](ON_NurbsCurve& c) { c.m_cv.resize(4); }, false},
        {"stride below the point size", [](ON_NurbsCurve& c) { c.m_cv_stride = 3; }, false},
        {"order above the point count", [](ON_NurbsCurve& c) { c.m_order = 4; }, false},
    };
    for (const Case& k : cases) {
        // Each row starts from a fresh curve, so changes do not pile up.
        ON_NurbsCurve c = QuarterCircle();
        k.change(c);
        EXPECT_EQ(c.IsValid(), k.valid) << k.what;
    }
    EXPECT_FALSE(ON_NurbsCurve().IsValid());
    // A rational line of zero length.
    ON_NurbsCurve dot(3, true, 2, 2);
    // The stored values differ, (1,1,1,1) and (2,2,2,2), but both stand for the point (1,1,1).
    // Validity therefore has to compare the points after dividing by the weight.
    dot.SetCV(0, ON_3dPoint(1, 1, 1));
    dot.SetCV(1, ON_4dPoint(2, 2, 2, 2));
    dot.MakeClampedUniformKnotVector();
    EXPECT_FALSE(dot.IsValid());
}

TEST(ONNurbsCurve, ClosedWhenTheEndsMeetAroundSomething)
{
    // Five points, the last equal to the first; the open version leaves that one out.
    const ON_3dPoint square[5] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const ON_3dPoint open[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ON_3dPoint there_and_back[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    ON_NurbsCurve c;
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 2, 5, square));
    EXPECT_TRUE(c.IsClosed());
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 2, 4, open));
    EXPECT_FALSE(c.IsClosed());
    // Fewer than four control points never make a closed NURBS.
    ASSERT_TRUE(c.CreateClampedUniformNurbs(3, 2, 3, there_and_back));
    EXPECT_FALSE(c.IsClosed());
    EXPECT_TRUE(FullCircle().IsClosed());
    EXPECT_FALSE(QuarterCircle().IsClosed());
}

TEST(ONNurbsCurve, ControlPointAccessTable)
{
    // 2-D and rational, so each point takes three values, x, y and w, and there are 2 + 3 - 2 = 3
    // knots.
    ON_NurbsCurve c(2, true, 2, 3);
    EXPECT_EQ(c.CVSize(), 3);
    EXPECT_EQ(c.KnotCount(), 3);
    ASSERT_TRUE(c.SetCV(0, ON_3dPoint(1, 2, 99)));
    // A point set without a weight gets weight 1.
    EXPECT_EQ(c.Weight(0), 1.0);
    EXPECT_EQ(c.CV(0)[2], 1.0); // the z of a 2-D point is dropped
    ASSERT_TRUE(c.SetCV(1, ON_4dPoint(2, 4, 0, 2)));
    ON_3dPoint p;
    ASSERT_TRUE(c.GetCV(1, p));
    // Reading into a plain point divides by the weight: (2, 4) / 2 = (1, 2), with z filled in as
    // 0.
    EXPECT_EQ(p, ON_3dPoint(1, 2, 0));
    ASSERT_TRUE(c.SetWeight(2, 0.0));
    // With a weight of zero there is nothing to divide by, so the read is refused.
    EXPECT_FALSE(c.GetCV(2, p));
    EXPECT_EQ(c.CV(3), nullptr);
    EXPECT_EQ(c.CV(-1), nullptr);
    EXPECT_FALSE(c.SetCV(3, ON_3dPoint(0, 0, 0)));
    EXPECT_FALSE(c.SetKnot(3, 1.0));
    // An index out of range gives 0.0, which looks like a real knot, so callers must check the
    // index themselves.
    EXPECT_EQ(c.Knot(7), 0.0);

    ON_NurbsCurve plain(3, false, 2, 2);
    // A curve without weights stores the divided point: (2, 4, 6) / 2 = (1, 2, 3). A weight of
    // zero is therefore refused below.
    EXPECT_TRUE(plain.SetCV(0, ON_4dPoint(2, 4, 6, 2)));
    ASSERT_TRUE(plain.GetCV(0, p));
    EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
    EXPECT_FALSE(plain.SetCV(1, ON_4dPoint(2, 4, 6, 0)));
    // There is no slot for a weight, so the only one accepted is the implied 1.
    EXPECT_FALSE(plain.SetWeight(0, 2.0));
    EXPECT_TRUE(plain.SetWeight(0, 1.0));
    EXPECT_EQ(plain.Weight(0), 1.0);
}

TEST(ONNurbsCurve, CreateRefusesBadSizes)
{
    ON_NurbsCurve c = QuarterCircle();
    // Refused in turn: no dimension, an order below 2, and fewer points than the order.
    EXPECT_FALSE(c.Create(0, false, 2, 2));
    EXPECT_FALSE(c.Create(3, false, 1, 2));
    EXPECT_FALSE(c.Create(3, false, 3, 2));
    EXPECT_TRUE(c.IsValid()); // unchanged
    ASSERT_TRUE(c.Create(2, false, 3, 5));
    // Five points of two values make 10, and 3 + 5 - 2 gives 6 knots.
    EXPECT_EQ(c.m_cv.size(), 10u);
    EXPECT_EQ(c.m_knot.size(), 6u);
    EXPECT_EQ(c.m_cv_stride, 2);
}

TEST(ONNurbsCurve, EmptyCurveCannotBeEvaluated)
{
    const ON_NurbsCurve c;
    double v[6];
    EXPECT_FALSE(c.Evaluate(0.0, 1, 3, v));
    // With no domain or points to work from, Evaluate returns false and PointAt gives the unset
    // point.
    EXPECT_EQ(c.PointAt(0.0), ON_3dPoint::UnsetPoint);
    EXPECT_TRUE(c.Domain().IsEmptyInterval());
    EXPECT_FALSE(c.IsClosed());
}

// ---------------------------------------------------------------- records

// A line from (1,2,3) to (4,5,6) on [0, 1].
ON_NurbsCurve SmallLine()
{
    const ON_3dPoint P[2] = {{1, 2, 3}, {4, 5, 6}};
    ON_NurbsCurve c;
    c.CreateClampedUniformNurbs(3, 2, 2, P);
    return c;
}

// openNURBS's NURBS curve record: version 1.0, dim, is_rat, order,
// cv_count, two reserved ints, an empty bounding box, the knot count and
// knots, the control point count and control points.
const Bytes kSmallLineRecord = OnTest::RecordBytes()
                                   .Byte(0x10)
                                   .Int(3)
                                   .Int(0)
                                   .Int(2)
                                   .Int(2)
                                   .Int(0)
                                   .Int(0)
                                   .EmptyBox()
                                   .Int(2)
                                   .Doubles({0, 1})
                                   .Int(2)
                                   .Doubles({1, 2, 3, 4, 5, 6})
                                   .Get();

// The version byte, six ints and the box of six doubles come first: 1 + 24 + 48 = 73.
constexpr std::size_t kKnotCountAt = 1 + 6 * 4 + 48;
// Skips the knot count and two knots of eight bytes: 73 + 4 + 16 = 93. Valid only for the small
// line, since the number of knots moves it.
constexpr std::size_t kCvCountAt = kKnotCountAt + 4 + 16;

// Works on its own copy of the bytes, so the shared record stays intact. In the leading ints the
// dimension is at 1, the order at 9 and the point count at 13.
Bytes WithInt(Bytes bytes, std::size_t at, std::int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST(ONNurbsCurveRecord, WritesOpenNurbsBytes)
{
    bool ok = false;
    EXPECT_EQ(WriteRecord(SmallLine(), &ok), kSmallLineRecord);
    EXPECT_TRUE(ok);

    // With weights, each point is written as four values already multiplied by the weight, as the
    // curve holds them: the middle one has 0.7071 for x, y and w.
    const ON_NurbsCurve quarter = QuarterCircle();
    const Bytes rational = OnTest::RecordBytes()
                               .Byte(0x10)
                               .Int(3)
                               .Int(1)
                               .Int(3)
                               .Int(3)
                               .Int(0)
                               .Int(0)
                               .EmptyBox()
                               .Int(4)
                               .Doubles({0, 0, 1, 1})
                               .Int(3)
                               .Doubles({1, 0, 0, 1, kHalfRoot2, kHalfRoot2, 0, kHalfRoot2, 0, 1, 0, 1})
                               .Get();
    EXPECT_EQ(WriteRecord(quarter), rational);
}

TEST(ONNurbsCurveRecord, ReadsOpenNurbsBytes)
{
    ON_NurbsCurve c;
    ASSERT_TRUE(ReadRecord(kSmallLineRecord, c));
    const ON_NurbsCurve expected = SmallLine();
    EXPECT_EQ(c.m_dim, 3);
    EXPECT_EQ(c.m_is_rat, 0);
    EXPECT_EQ(c.m_order, 2);
    EXPECT_EQ(c.m_cv_count, 2);
    // The stride is not in the record; the reader sets it to the point size, three values without
    // weights.
    EXPECT_EQ(c.m_cv_stride, 3);
    EXPECT_EQ(c.m_knot, expected.m_knot);
    EXPECT_EQ(c.m_cv, expected.m_cv);
    EXPECT_TRUE(c.IsValid());
}

TEST(ONNurbsCurveRecord, RoundTripsThroughWriteObject)
{
    const ON_NurbsCurve curves[] = {QuarterCircle(), FullCircle(), CubicBezier()};
    // All three curves go into one archive and are read back in the same order, so a read that
    // took too few or too many bytes would spoil the next one.
    MemoryArchive a(ON::write);
    for (const ON_NurbsCurve& c : curves)
        ASSERT_TRUE(a.WriteObject(c));
    MemoryArchive r(ON::read, a.Bytes());
    for (const ON_NurbsCurve& c : curves) {
        ON_Object* raw = nullptr;
        ASSERT_EQ(r.ReadObject(&raw), 1);
        const std::unique_ptr<ON_Object> object(raw);
        const ON_NurbsCurve* back = ON_NurbsCurve::Cast(object.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_dim, c.m_dim);
        EXPECT_EQ(back->m_is_rat, c.m_is_rat);
        EXPECT_EQ(back->m_order, c.m_order);
        EXPECT_EQ(back->m_cv_count, c.m_cv_count);
        EXPECT_EQ(back->m_knot, c.m_knot);
        EXPECT_EQ(back->m_cv, c.m_cv);
    }
    // Shows that the last read, too, consumed exactly what had been written.
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONNurbsCurveRecord, TruncatedRecordsAreRefused)
{
    for (std::size_t n = 0; n < kSmallLineRecord.size(); ++n) {
        // Starts from a filled curve to show that a failed read empties it. This differs from
        // ON_LineCurve, which keeps its old values when a read fails.
        ON_NurbsCurve c = QuarterCircle();
        EXPECT_FALSE(ReadRecord(Bytes(kSmallLineRecord.begin(), kSmallLineRecord.begin() + n), c)) << n;
        EXPECT_EQ(c.m_cv_count, 0) << n; // left empty
        EXPECT_TRUE(c.m_cv.empty());
    }
}

TEST(ONNurbsCurveRecord, CorruptRecordsAreRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes newer = kSmallLineRecord;
    // Major version 2, minor 0; all other bytes are still valid.
    newer[0] = 0x20;
    // Each row changes one field of a good record, except the last. There 100000000 points of
    // order 2 do call for 100000000 knots, so comparing the counts with each other would accept
    // it. The dimensions near the int limit would overflow an int once multiplied by the point
    // count.
    const Case cases[] = {
        {"major version 2", newer},
        {"dimension 0", WithInt(kSmallLineRecord, 1, 0)},
        {"dimension at the int limit", WithInt(kSmallLineRecord, 1, 0x7FFFFFFF)},
        {"dimension far beyond the data", WithInt(kSmallLineRecord, 1, 0x7FFFFFF0)},
        {"order 1", WithInt(kSmallLineRecord, 9, 1)},
        {"fewer points than the order", WithInt(kSmallLineRecord, 13, 1)},
        {"knot count disagrees", WithInt(kSmallLineRecord, kKnotCountAt, 3)},
        {"knot count negative", WithInt(kSmallLineRecord, kKnotCountAt, -2)},
        {"knots absent", WithInt(kSmallLineRecord, kKnotCountAt, 0)},
        {"point count disagrees", WithInt(kSmallLineRecord, kCvCountAt, 1)},
        // Sizes that agree with each other but promise far more data than
        // the chunk holds.
        {"huge but consistent", WithInt(WithInt(kSmallLineRecord, 13, 100000000), kKnotCountAt, 100000000)},
    };
    for (const Case& k : cases) {
        ON_NurbsCurve c;
        EXPECT_FALSE(ReadRecord(k.bytes, c)) << k.what;
        // The curve must not keep the sizes from a refused record, or its counts would promise
        // points it does not have.
        EXPECT_EQ(c.m_cv_count, 0) << k.what;
    }
}

} // namespace
