// Bezier evaluation, straightness and nearest points on single pieces, and
// the 2-D line operations beside them.
#include "core/geometry/VyaLine2D.h"
#include "core/nurbs/BezierEvaluation.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/ExpectGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using Vy::SmallVector32;
using Vy::Test::ExpectNear;

namespace {

// A rational biquadratic patch of the sphere around a pole: its row at v = 0
// collapses into the south pole.
ON_BezierSurface PolePatch()
{
    ON_NurbsSurface sphere;
    Shapes::Sphere().GetNurbForm(sphere);
    ON_BezierSurface patch;
    sphere.ConvertSpanToBezier(0, 0, patch);
    return patch;
}

// A rational bicubic-by-quadratic patch with real weights.
ON_BezierSurface WeightedPatch()
{
    ON_BezierSurface p(3, true, 4, 3);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) {
            const double w = 1.0 + 0.3 * i - 0.2 * j + 0.1 * i * j;
            const ON_3dPoint x(i, j, std::sin(i + 0.5 * j));
            p.SetCV(i, j, ON_4dPoint(x.x * w, x.y * w, x.z * w, w));
        }
    return p;
}

void Frame(const ON_BezierSurface& p, double u, double v, ON_3dPoint& point, ON_3dVector& du, ON_3dVector& dv,
           ON_3dVector& normal)
{
    Vy::CalcPointNormal(&p, ON_2dPoint(u, v), &point, &du, &dv, &normal);
}

} // namespace

TEST(CalcPointNormal, DerivativesAgreeWithDifferencesAlsoOnThePatchSides)
{
    const ON_BezierSurface p = WeightedPatch();
    const double h = 1e-6;
    // Inside, and on the sides u = 0, u = 1, v = 0, v = 1 away from corners
    // (where the power form of the derivative would divide 0 by 0).
    const double uv[][2] = {{0.3, 0.6}, {0.0, 0.4}, {1.0, 0.7}, {0.45, 0.0}, {0.8, 1.0}};
    for (const auto& at : uv) {
        ON_3dPoint P;
        ON_3dVector du, dv, n;
        Frame(p, at[0], at[1], P, du, dv, n);
        ExpectNear(p.PointAt(at[0], at[1]), P, 1e-13);
        const double u0 = std::max(0.0, at[0] - h), u1 = std::min(1.0, at[0] + h);
        const double v0 = std::max(0.0, at[1] - h), v1 = std::min(1.0, at[1] + h);
        ExpectNear((p.PointAt(u1, at[1]) - p.PointAt(u0, at[1])) / (u1 - u0), du, 1e-5);
        ExpectNear((p.PointAt(at[0], v1) - p.PointAt(at[0], v0)) / (v1 - v0), dv, 1e-5);
        ON_3dVector expected = ON_CrossProduct(du, dv);
        expected.Unitize();
        ExpectNear(expected, n, 1e-12);
        EXPECT_TRUE(std::isfinite(du.x) && std::isfinite(dv.y));
    }
}

TEST(CalcPointNormal, FlatCentreCornersAndNullOutputs)
{
    ON_BezierSurface flat(3, false, 2, 2);
    flat.SetCV(0, 0, ON_3dPoint(0, 0, 1));
    flat.SetCV(1, 0, ON_3dPoint(2, 0, 1));
    flat.SetCV(0, 1, ON_3dPoint(0, 4, 1));
    flat.SetCV(1, 1, ON_3dPoint(2, 4, 1));
    ON_3dPoint P;
    ON_3dVector n;
    Vy::CalcPointNormal(&flat, ON_2dPoint(0.5, 0.5), &P, nullptr, nullptr, &n);
    ExpectNear(ON_3dPoint(1, 2, 1), P, 1e-15);
    ExpectNear(ON_3dVector(0, 0, 1), n, 1e-15);
    const ON_BezierSurface p = WeightedPatch();
    ON_3dPoint corner;
    ON_3dVector du, dv;
    Vy::CalcPointNormal(&p, ON_2dPoint(1.0 - 1e-9, 1e-9), &corner, &du, &dv, &n);
    ON_3dPoint cv;
    p.GetCV(3, 0, cv);
    EXPECT_EQ(corner, cv) << "exactly the corner control point";
    ON_3dPoint next;
    p.GetCV(2, 0, next);
    EXPECT_EQ(du, next - cv);
    Vy::CalcPointNormal(&p, ON_2dPoint(0.3, 0.3), nullptr, nullptr, nullptr, nullptr);
    Vy::CalcPointNormal(nullptr, ON_2dPoint(0.3, 0.3), &P, nullptr, nullptr, &n);
}

TEST(CalcPointNormal, CollapsedSideStillHasAFiniteOutwardNormal)
{
    const ON_BezierSurface pole = PolePatch();
    for (const double u : {0.1, 0.5, 0.9})
        for (const double v : {0.0, 1e-9, 1e-4, 0.02}) {
            ON_3dPoint P;
            ON_3dVector n;
            Vy::CalcPointNormal(&pole, ON_2dPoint(u, v), &P, nullptr, nullptr, &n);
            ASSERT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z)) << u << " " << v;
            EXPECT_NEAR(n.Length(), 1.0, 1e-12);
            // The sphere's outward normal at the south pole region is nearly -z;
            // every answer must at least face away from the centre.
            EXPECT_GT(n * ON_3dVector(P), 0.0) << u << " " << v;
        }
}

TEST(EvaluateBezierCurve, EndsAndInterior)
{
    ON_BezierCurve b(3, true, 3);
    b.SetCV(0, ON_4dPoint(1, 0, 0, 1));
    b.SetCV(1, ON_4dPoint(std::sqrt(0.5), std::sqrt(0.5), 0, std::sqrt(0.5)));
    b.SetCV(2, ON_4dPoint(0, 1, 0, 1));
    SmallVector32<ON_4dPoint> cvs(3);
    for (int i = 0; i < 3; ++i)
        b.GetCV(i, cvs[static_cast<std::size_t>(i)]);
    EXPECT_EQ(Vy::EvaluateBezierCurve(cvs, 0.0), ON_3dPoint(1, 0, 0));
    EXPECT_EQ(Vy::EvaluateBezierCurve(cvs, 1.0), ON_3dPoint(0, 1, 0));
    for (const double t : {0.2, 0.5, 0.9}) {
        ExpectNear(b.PointAt(t), Vy::EvaluateBezierCurve(cvs, t), 1e-15);
        EXPECT_NEAR(ON_3dVector(Vy::EvaluateBezierCurve(cvs, t)).Length(), 1.0, 1e-15);
    }
}

// Pieces of high degree (a curve of any order can come from a file): the
// degree-n control points of y = x^2 over x in [0, 1] are (i / n,
// i (i - 1) / (n (n - 1))), so every point must lie on the parabola at x = t.
// Binomial coefficients above row 67 no longer fit in 64 bits.
TEST(EvaluateBezierCurve, HighDegreeStaysOnTheParabola)
{
    for (const int n : {20, 67, 68, 70, 99, 100, 150}) {
        SCOPED_TRACE(testing::Message() << "degree " << n);
        SmallVector32<ON_4dPoint> cvs;
        SmallVector32<ON_3dPoint> points;
        for (int i = 0; i <= n; ++i) {
            const ON_3dPoint p(double(i) / n, double(i) * (i - 1) / (double(n) * (n - 1)), 0.0);
            cvs.push_back(ON_4dPoint(p.x, p.y, p.z, 1.0));
            points.push_back(p);
        }
        for (const double t : {1e-12, 0.3, 0.5, 0.77, 1.0 - 1e-12}) {
            ON_3dPoint q;
            ASSERT_NO_THROW(q = Vy::EvaluateBezierCurve(cvs, t));
            ExpectNear(ON_3dPoint(t, t * t, 0.0), q, 1e-12);
        }
        // The parabola leaves its chord by 1 / (4 sqrt 2) = 0.177 at x = 1/2.
        double argmax = -1.0;
        bool linear = true;
        ASSERT_NO_THROW(linear = Vy::IsBezierCurveLinear(0.15, points, {}, argmax, 1.0));
        EXPECT_FALSE(linear);
        ASSERT_NO_THROW(linear = Vy::IsBezierCurveLinear(0.2, points, {}, argmax, 1.0));
        EXPECT_TRUE(linear);
        // The same piece with every weight 2 (homogeneous points) is the
        // same curve.
        SmallVector32<ON_3dPoint> doubled;
        for (const ON_3dPoint& p : points)
            doubled.push_back(2.0 * p);
        const SmallVector32<double> weights(points.size(), 2.0);
        EXPECT_FALSE(Vy::IsBezierCurveLinear(0.15, doubled, weights, argmax, 1.0));
        EXPECT_TRUE(Vy::IsBezierCurveLinear(0.2, doubled, weights, argmax, 1.0));
        // A patch of that degree in u, flat in v.
        ON_BezierSurface patch(3, false, n + 1, 2);
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j < 2; ++j)
                patch.SetCV(i, j, ON_3dPoint(points[std::size_t(i)].x, points[std::size_t(i)].y, j));
        ON_3dPoint point;
        ON_3dVector du, dv, normal;
        ASSERT_NO_THROW(Frame(patch, 0.3, 0.4, point, du, dv, normal));
        ExpectNear(ON_3dPoint(0.3, 0.09, 0.4), point, 1e-12);
        ExpectNear(ON_3dVector(1.0, 0.6, 0.0), du, 1e-10);
    }
}

// The straightness test of pieces of degree 30 to 70 with irregular
// control points about the chord: the answer must follow the bound
// D(t) = sum B_i(t) L_i and the curve's own distance C(t) <= D(t), both
// evaluated here by de Casteljau and sampled densely: a tolerance below the
// curve's largest distance is not linear, one just above the bound's largest
// value is.
TEST(IsBezierCurveLinear, HighDegreeFollowsItsBound)
{
    auto casteljau = [](std::vector<double> b, double t) {
        for (std::size_t k = 1; k < b.size(); ++k)
            for (std::size_t i = 0; i + k < b.size(); ++i)
                b[i] = (1 - t) * b[i] + t * b[i + 1];
        return b[0];
    };
    for (const int n : {30, 40, 50, 60, 70}) {
        for (int seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE(testing::Message() << "degree " << n << ", seed " << seed);
            SmallVector32<ON_3dPoint> points;
            std::vector<double> heights;
            std::vector<double> distances;
            for (int i = 0; i <= n; ++i) {
                const double y = i == 0 || i == n ? 0.0 : 0.05 * std::sin(seed * i * i + 0.3 * i);
                points.push_back(ON_3dPoint(double(i) / n, y, 0.0));
                heights.push_back(y);
                distances.push_back(std::fabs(y));
            }
            double curve = 0.0;
            double bound = 0.0;
            for (int s = 0; s <= 2000; ++s) {
                curve = std::max(curve, std::fabs(casteljau(heights, s / 2000.0)));
                bound = std::max(bound, casteljau(distances, s / 2000.0));
            }
            double argmax = -1.0;
            EXPECT_FALSE(Vy::IsBezierCurveLinear(0.999 * curve, points, {}, argmax, 1.0));
            EXPECT_TRUE(Vy::IsBezierCurveLinear(1.001 * bound, points, {}, argmax, 1.0));
        }
    }
}

TEST(IsBezierCurveLinear, Table)
{
    const double tol = 0.01;
    struct Case {
        const char* name;
        SmallVector32<ON_3dPoint> points;
        SmallVector32<double> weights;
        double ratio;
        bool linear;
    };
    const Case cases[] = {
        {"two points", {{0, 0, 0}, {5, 1, 0}}, {}, 1.0, true},
        {"straight evenly spaced cubic", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {}, 1.0, true},
        {"middle points 2 tol off", {{0, 0, 0}, {1, 0.02, 0}, {2, 0.02, 0}, {3, 0, 0}}, {}, 1.0, false},
        {"middle point within the bound", {{0, 0, 0}, {1, 0.012, 0}, {2, 0, 0}, {3, 0, 0}}, {}, 1.0, true},
        {"long polygon with ratio 0.5", {{0, 0, 0}, {5, 0, 0}, {-2, 0, 0}, {1, 0, 0}}, {}, 0.5, false},
        {"same polygon, ratio off", {{0, 0, 0}, {5, 0, 0}, {-2, 0, 0}, {1, 0, 0}}, {}, 1.0, true},
        // Homogeneous points: a weight of 2 on a point of the line.
        {"rational straight", {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}}, {1, 2, 1}, 1.0, true},
        {"rational bent", {{0, 0, 0}, {2, 0.2, 0}, {2, 0, 0}}, {1, 2, 1}, 1.0, false},
        // A closed piece is measured from its first point: a loop along the
        // x axis is not a line.
        {"closed loop along x", {{0, 0, 0}, {3, 0, 0}, {3, 0.001, 0}, {0, 0, 0}}, {}, 1.0, false},
        {"closed piece within tolerance", {{0, 0, 0}, {0.003, 0, 0}, {0, 0.002, 0}, {0, 0, 0}}, {}, 1.0, true},
    };
    for (const Case& c : cases) {
        double argmax = -1.0;
        EXPECT_EQ(Vy::IsBezierCurveLinear(tol, c.points, c.weights, argmax, c.ratio), c.linear) << c.name;
    }
}

TEST(CalcNearestPointOnLinierBezierCurve, ClampsAndConverges)
{
    SmallVector32<ON_4dPoint> line = {ON_4dPoint(0, 0, 0, 1), ON_4dPoint(1, 0.01, 0, 1), ON_4dPoint(2, 0, 0, 1)};
    double t = 0.5;
    ON_3dPoint nearest;
    ASSERT_TRUE(Vy::CalcNearestPointOnLinierBezierCurve(1e-9, ON_3dPoint(5, 1, 0), line, t, nearest));
    EXPECT_EQ(t, 1.0);
    EXPECT_EQ(nearest, ON_3dPoint(2, 0, 0));
    t = 0.9;
    ASSERT_TRUE(Vy::CalcNearestPointOnLinierBezierCurve(1e-9, ON_3dPoint(0.7, 3, 0), line, t, nearest));
    EXPECT_NEAR(nearest.x, 0.7, 1e-6);
    // A point chord: no direction to step along.
    SmallVector32<ON_4dPoint> loop = {ON_4dPoint(1, 1, 1, 1), ON_4dPoint(2, 1, 1, 1), ON_4dPoint(1, 1, 1, 1)};
    EXPECT_FALSE(Vy::CalcNearestPointOnLinierBezierCurve(1e-9, ON_3dPoint(0, 0, 0), loop, t, nearest));
}

TEST(CalcNearestPointOnLinierBezierCurve, FastStartNeverOscillates)
{
    // Near its start the curve runs 2.6 times faster than its chord: a chord
    // step overshoots by more than it gains (even scaled by 0.8), so plain
    // steps swing ever wider.
    SmallVector32<ON_4dPoint> fast = {ON_4dPoint(0, 0, 0, 1), ON_4dPoint(0.97, 0, 0, 1), ON_4dPoint(0.98, 0, 0, 1),
                                      ON_4dPoint(1, 0, 0, 1)};
    for (const double start : {0.0, 0.5, 1.0}) {
        double t = start;
        ON_3dPoint nearest;
        ASSERT_TRUE(Vy::CalcNearestPointOnLinierBezierCurve(1e-10, ON_3dPoint(0.15, 0.5, 0), fast, t, nearest))
            << "from " << start;
        EXPECT_NEAR(nearest.x, 0.15, 1e-8);
        // nearest is the point at the last step's start: within one step
        // (below the tolerance, at most 2.6 times faster) of C(t).
        ExpectNear(Vy::EvaluateBezierCurve(fast, t), nearest, 2.6e-10);
    }
}

TEST(VyaLine2D, IntersectionAndPerpendicularFoot)
{
    const Vy::VyaLine2D xAxis(ON_2dPoint(0, 0), ON_2dVector(1, 0));
    const Vy::VyaLine2D yAxisAtOne(ON_2dPoint(1, 0), ON_2dVector(0, 1));
    double t = -1.0;
    double s = -1.0;
    ASSERT_TRUE(xAxis.CalcIntersection(yAxisAtOne, &t, &s));
    EXPECT_DOUBLE_EQ(t, 1.0);
    EXPECT_DOUBLE_EQ(s, 0.0);
    EXPECT_FALSE(xAxis.CalcIntersection(Vy::VyaLine2D(ON_2dPoint(0, 1), ON_2dVector(2, 0)), &t, &s));
    ON_2dPoint foot(9, 9);
    double distance = 0.0;
    ASSERT_TRUE(xAxis.CalcPrpPoint(ON_2dPoint(0, 1), &foot, &t, &distance));
    EXPECT_EQ(foot, ON_2dPoint(0, 0));
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(distance, 1.0);
    ASSERT_TRUE(xAxis.CalcPrpPoint(ON_2dPoint(0, -1), nullptr, nullptr, &distance));
    EXPECT_EQ(distance, -1.0);
    ASSERT_TRUE(Vy::VyaLine2D(ON_2dPoint(1, 1), ON_2dVector(2, 2)).CalcPrpPoint(ON_2dPoint(3, 1), &foot, &t, nullptr));
    EXPECT_EQ(foot, ON_2dPoint(2, 2));
    EXPECT_EQ(t, 0.5);
    EXPECT_FALSE(Vy::VyaLine2D(ON_2dPoint(1, 1), ON_2dVector(0, 0)).CalcPrpPoint(ON_2dPoint(3, 1), &foot, &t, nullptr));
}
