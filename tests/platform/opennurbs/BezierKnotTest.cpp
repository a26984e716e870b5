// Bezier pieces, the B-spline basis and the knot operations: each keeps the
// shape it starts from.
#include "AnalyticShapes.h"
#include "GeometryChecks.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_EvaluateNurbs.h"
#include "platform/opennurbs/ON_Knot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Vy::Test::ExpectNear;

// The curves the knot operations are tried on.
std::vector<ON_NurbsCurve> Curves()
{
    // The braced return copies each curve into the vector, so the local circle may go out of scope
    // afterwards.
    ON_NurbsCurve circle;
    Shapes::TiltedCircle().GetNurbForm(circle);
    return {Shapes::WavyCubic(), Shapes::UnclampedRational(), circle};
}

// Points and derivatives are compared at equal parameters, so a curve with the same trace but a
// different parametrization fails too. The ASSERT leaves only this helper; the calling test goes
// on with its next statement.
void ExpectSameShape(const ON_NurbsCurve& a, const ON_NurbsCurve& b, double tol)
{
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(a.Domain(), b.Domain());
    for (const double t : OnTest::Samples(a.Domain(), 60)) {
        ExpectNear(a.PointAt(t), b.PointAt(t), tol);
        // Derivatives get a thousand times the point tolerance, for instance 1e-10 where points
        // must agree to 1e-13.
        ExpectNear(a.DerivativeAt(t), b.DerivativeAt(t), 1e3 * tol);
    }
}

// A rational cubic Bezier (homogeneous control points).
ON_BezierCurve RationalCubic()
{
    // The CVs hold x, y and z already multiplied by the weight: (2, 4, 1, 2) stands for the point
    // (1, 2, 0.5) with weight 2, and (1.5, -0.5, 0, 0.5) for (3, -1, 0) with weight 0.5.
    ON_BezierCurve b(3, true, 4);
    b.SetCV(0, ON_4dPoint(0, 0, 0, 1));
    b.SetCV(1, ON_4dPoint(2, 4, 1, 2));
    b.SetCV(2, ON_4dPoint(1.5, -0.5, 0, 0.5));
    b.SetCV(3, ON_4dPoint(4, 1, 2, 1));
    return b;
}

} // namespace

TEST(ONBezierCurve, DerivativesAgreeWithDifferencesAndSplitHalvesMatch)
{
    const ON_BezierCurve b = RationalCubic();
    const double h = 1e-6;
    // At t = 0 and t = 1 the central difference steps 1e-6 outside [0, 1], so this also relies on
    // PointAt extending the polynomial beyond its ends.
    for (const double t : {0.0, 0.13, 0.5, 0.77, 1.0}) {
        const ON_3dVector diff = (b.PointAt(t + h) - b.PointAt(t - h)) / (2 * h);
        ExpectNear(diff, b.DerivativeAt(t), 1e-7);
    }
    ON_BezierCurve left;
    ON_BezierCurve right;
    // Each half is parametrized over [0, 1] again. With u = 0.25 the left half matches the
    // original at 0.075 and the right half at 0.475.
    ASSERT_TRUE(b.Split(0.3, left, right));
    for (const double u : {0.0, 0.25, 0.6, 1.0}) {
        ExpectNear(b.PointAt(0.3 * u), left.PointAt(u), 1e-14);
        ExpectNear(b.PointAt(0.3 + 0.7 * u), right.PointAt(u), 1e-14);
    }
    ON_BezierCurve trimmed = b;
    // The samples u = 0, 0.3 and 1 map to t = -0.5, 0.1 and 1.5. On the extended curve the weight
    // goes from -2.9375 at t = -0.5 to 1 at t = 0 and is zero near t = -0.21, so a sample near u =
    // 0.145 would divide by almost zero.
    ASSERT_TRUE(trimmed.Trim(-0.5, 1.5)); // extends past both ends
    for (const double u : {0.0, 0.3, 1.0})
        ExpectNear(b.PointAt(-0.5 + 2.0 * u), trimmed.PointAt(u), 1e-13);
    ON_BezierCurve reversed = b;
    ASSERT_TRUE(reversed.Reverse());
    ExpectNear(b.PointAt(0.2), reversed.PointAt(0.8), 1e-14);
    // A cut at an end would leave one half with no length, so both end parameters must be refused.
    EXPECT_FALSE(b.Split(0.0, left, right));
    EXPECT_FALSE(b.Split(1.0, left, right));
}

TEST(ONBezierSurface, SplitInEitherDirectionKeepsThePatch)
{
    ON_NurbsSurface n = Shapes::WavyPatch();
    ON_BezierSurface patch;
    ASSERT_TRUE(n.ConvertSpanToBezier(1, 1, patch));
    // The fourth coordinate written on the next line exists only once the patch is rational. The
    // new weight changes the shape, which does no harm because all later checks compare against
    // this changed patch.
    ASSERT_TRUE(patch.MakeRational());
    patch.CV(1, 1)[3] = 2.0; // a real weight
    for (int dir = 0; dir < 2; ++dir) {
        ON_BezierSurface lo;
        ON_BezierSurface hi;
        ASSERT_TRUE(patch.Split(dir, 0.4, lo, hi));
        for (const double a : {0.0, 0.3, 1.0})
            for (const double b : {0.0, 0.55, 1.0}) {
                // Here a runs along the split direction and b along the other, and a is rescaled
                // to the piece it is used on. For dir = 0, a = 0.3 and b = 0.55, the low piece at
                // (0.3, 0.55) matches the patch at (0.12, 0.55), and the high piece matches it at
                // (0.58, 0.55).
                const double s0 = dir == 0 ? 0.4 * a : b;
                const double t0 = dir == 0 ? b : 0.4 * a;
                const double s1 = dir == 0 ? 0.4 + 0.6 * a : b;
                const double t1 = dir == 0 ? b : 0.4 + 0.6 * a;
                ExpectNear(patch.PointAt(s0, t0), lo.PointAt(dir == 0 ? a : b, dir == 0 ? b : a), 1e-13);
                ExpectNear(patch.PointAt(s1, t1), hi.PointAt(dir == 0 ? a : b, dir == 0 ? b : a), 1e-13);
            }
    }
    ON_BezierCurve row;
    // The first argument is the direction the row runs in, the second the control point index in
    // the other direction. Only the first and last rows lie on the surface as edge curves, which
    // is why these two are compared with PointAt.
    ASSERT_TRUE(patch.GetRow(0, 0, row));
    for (const double s : {0.0, 0.4, 1.0})
        ExpectNear(patch.PointAt(s, 0.0), row.PointAt(s), 1e-14);
    ASSERT_TRUE(patch.GetRow(1, patch.Order(0) - 1, row));
    for (const double t : {0.0, 0.4, 1.0})
        ExpectNear(patch.PointAt(1.0, t), row.PointAt(t), 1e-14);
}

TEST(ONEvaluateNurbsBasis, PartitionOfUnityAndAgreementWithTheCurve)
{
    for (const ON_NurbsCurve& c : Curves()) {
        const int order = c.Order();
        // The basis fills a triangle in an order by order array, highest degree first: degree d
        // starts at (order - 1 - d) * order and has d + 1 entries. For order 4 the cubic values
        // start at 0 and the single degree 0 value is at 12.
        std::vector<double> N(static_cast<std::size_t>(order * order));
        for (const double t : OnTest::Samples(c.Domain(), 37)) {
            // The same offset serves twice: it moves the knot pointer to the span's first knot and
            // selects the first of the control points that act on t.
            const int span = ON_NurbsSpanIndex(order, c.CVCount(), c.m_knot.data(), t);
            ASSERT_TRUE(ON_EvaluateNurbsBasis(order, c.m_knot.data() + span, t, N.data()));
            // Every degree's row sums to 1.
            for (int d = 0; d < order; ++d) {
                double sum = 0.0;
                for (int j = 0; j <= d; ++j)
                    sum += N[static_cast<std::size_t>((order - 1 - d) * order + j)];
                EXPECT_NEAR(sum, 1.0, 1e-14);
            }
            // The sum is built in homogeneous form and divided by the weight once at the end;
            // dividing each control point first would give a wrong point on the rational curves.
            ON_4dPoint h(0, 0, 0, 0);
            for (int j = 0; j < order; ++j) {
                ON_4dPoint cv;
                c.GetCV(span + j, cv);
                EXPECT_GE(N[static_cast<std::size_t>(j)], -1e-15);
                h = h + cv * N[static_cast<std::size_t>(j)];
            }
            ExpectNear(c.PointAt(t), ON_3dPoint(h.x / h.w, h.y / h.w, h.z / h.w), 1e-13);
        }
    }
    // For order 3 the active span lies between the second and third of the four knots, here 1 and
    // 1. It has no length, so the evaluation must refuse it.
    double N[9];
    const double empty_span[4] = {0, 1, 1, 2};
    EXPECT_FALSE(ON_EvaluateNurbsBasis(3, empty_span, 1.0, N));
}

TEST(ONEvaluateNurbsBasis, DerivativesAgreeWithDifferences)
{
    // For order 4 the active span is [1, 2], and t - h and t + h both stay inside it, so both
    // evaluations use the same polynomial piece.
    const double knot[6] = {0, 0.5, 1, 2, 3, 3.5};
    const double t = 1.3;
    const double h = 1e-6;
    double D[3 * 4];
    double plus[16];
    double minus[16];
    ASSERT_TRUE(ON_EvaluateNurbsBasisDerivatives(4, knot, 2, t, D));
    ASSERT_TRUE(ON_EvaluateNurbsBasis(4, knot, t + h, plus));
    ASSERT_TRUE(ON_EvaluateNurbsBasis(4, knot, t - h, minus));
    // D holds rows of four: values, first derivatives, second derivatives. D[4 + j] is therefore
    // the first derivative of function j.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(D[4 + j], (plus[j] - minus[j]) / (2 * h), 1e-7);
}

TEST(ONNurbsCurveKnots, InsertKnotClampAndRaiseKeepTheShape)
{
    for (const ON_NurbsCurve& c : Curves()) {
        const ON_Interval d = c.Domain();
        ON_NurbsCurve inserted = c;
        // Order - 1 is full multiplicity, and each inserted knot adds one control point: three for
        // a cubic.
        ASSERT_TRUE(inserted.InsertKnot(d.ParameterAt(0.37), c.Order() - 1));
        EXPECT_EQ(inserted.CVCount(), c.CVCount() + c.Order() - 1);
        ExpectSameShape(c, inserted, 1e-13);

        ON_NurbsCurve clamped = c;
        ASSERT_TRUE(clamped.ClampEnd(2));
        EXPECT_TRUE(clamped.IsClamped(2));
        ExpectSameShape(c, clamped, 1e-13);
        // Once the start is clamped the first control point lies on the curve, so it must equal
        // the start point.
        ON_3dPoint first;
        clamped.GetCV(0, first);
        ExpectNear(c.PointAtStart(), first, 1e-13);

        ON_NurbsCurve raised = c;
        // The argument is the degree wanted, not the amount to add.
        ASSERT_TRUE(raised.IncreaseDegree(c.Degree() + 2));
        EXPECT_EQ(raised.Order(), c.Order() + 2);
        ExpectSameShape(c, raised, 1e-12);
    }
    ON_NurbsCurve c = Shapes::WavyCubic();
    EXPECT_FALSE(c.InsertKnot(-1.0, 1)); // outside the domain
    EXPECT_FALSE(c.IncreaseDegree(1));   // lower than the degree
}

TEST(ONNurbsCurveKnots, SpansAsBeziersAndSplitsMatchTheCurve)
{
    for (const ON_NurbsCurve& c : Curves()) {
        int pieces = 0;
        for (int span = 0; span <= c.CVCount() - c.Order(); ++span) {
            // Span i lies between knots i + order - 2 and i + order - 1, so for order 4 span 0
            // runs from knot 2 to knot 3. Repeated knots give empty spans, which have no Bezier
            // form and are left out of SpanCount.
            const ON_Interval d(c.Knot(span + c.Order() - 2), c.Knot(span + c.Order() - 1));
            ON_BezierCurve b;
            if (!(d[0] < d[1])) {
                EXPECT_FALSE(c.ConvertSpanToBezier(span, b));
                continue;
            }
            ++pieces;
            ASSERT_TRUE(c.ConvertSpanToBezier(span, b));
            for (const double u : {0.0, 0.3, 0.71, 1.0})
                ExpectNear(c.PointAt(d.ParameterAt(u)), b.PointAt(u), 1e-13);
        }
        EXPECT_EQ(pieces, c.SpanCount());
        const double t = c.Domain().ParameterAt(0.42);
        ON_Curve* left = nullptr;
        ON_Curve* right = nullptr;
        ASSERT_TRUE(c.Split(t, left, right));
        // Split hands over two new curves through the null pointers; the unique_ptrs take
        // ownership so that both are freed. The halves keep the original parameters, so the same x
        // is used on both sides below.
        std::unique_ptr<ON_Curve> l(left), r(right);
        EXPECT_EQ(l->Domain(), ON_Interval(c.Domain()[0], t));
        EXPECT_EQ(r->Domain(), ON_Interval(t, c.Domain()[1]));
        for (const double x : OnTest::Samples(l->Domain(), 10))
            ExpectNear(c.PointAt(x), l->PointAt(x), 1e-13);
        for (const double x : OnTest::Samples(r->Domain(), 10))
            ExpectNear(c.PointAt(x), r->PointAt(x), 1e-13);
    }
}

TEST(ONNurbsSurfaceKnots, ClampInsertRaiseAndSpansKeepTheSurface)
{
    ON_NurbsSurface torus;
    ASSERT_TRUE(Shapes::Torus().GetNurbForm(torus));
    for (const ON_NurbsSurface& s : {Shapes::WavyPatch(), torus}) {
        for (int dir = 0; dir < 2; ++dir) {
            ON_NurbsSurface changed = s;
            // Both changes are applied in one direction before comparing, so the degree is raised
            // on a knot vector that already has the extra knot.
            ASSERT_TRUE(changed.InsertKnot(dir, s.Domain(dir).ParameterAt(0.3), 1));
            ASSERT_TRUE(changed.IncreaseDegree(dir, s.Degree(dir) + 1));
            ASSERT_TRUE(changed.IsValid());
            EXPECT_EQ(changed.Order(dir), s.Order(dir) + 1);
            for (const double u : OnTest::Samples(s.Domain(0), 9))
                for (const double v : OnTest::Samples(s.Domain(1), 9))
                    ExpectNear(s.PointAt(u, v), changed.PointAt(u, v), 1e-12);
        }
        const ON_NurbsSurface& n = s;
        ON_BezierSurface patch;
        ASSERT_TRUE(n.ConvertSpanToBezier(0, 0, patch));
        const ON_Interval du(n.Knot(0, n.Order(0) - 2), n.Knot(0, n.Order(0) - 1));
        const ON_Interval dv(n.Knot(1, n.Order(1) - 2), n.Knot(1, n.Order(1) - 1));
        for (const double a : {0.0, 0.4, 1.0})
            for (const double b : {0.0, 0.7, 1.0})
                ExpectNear(n.PointAt(du.ParameterAt(a), dv.ParameterAt(b)), patch.PointAt(a, b), 1e-13);
    }
    // An unclamped direction clamps without a change of shape.
    ON_NurbsSurface s = Shapes::WavyPatch();
    // Evenly spaced knots have no repeats at the ends, which leaves direction 0 unclamped. They
    // also change the surface, so the reference below is s after this loop and not the shape it
    // started as.
    const double unclamped[8] = {-2, -1, 0, 1, 2, 3, 4, 5};
    for (int i = 0; i < 8; ++i)
        s.SetKnot(0, i, unclamped[i]);
    ASSERT_FALSE(s.IsClamped(0, 0));
    ON_NurbsSurface clamped = s;
    ASSERT_TRUE(clamped.ClampEnd(0, 2));
    EXPECT_TRUE(clamped.IsClamped(0, 2));
    EXPECT_EQ(clamped.Domain(0), s.Domain(0));
    for (const double u : OnTest::Samples(s.Domain(0), 9))
        for (const double v : OnTest::Samples(s.Domain(1), 9))
            ExpectNear(s.PointAt(u, v), clamped.PointAt(u, v), 1e-12);
}
