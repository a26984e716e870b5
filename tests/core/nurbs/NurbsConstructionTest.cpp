// Interpolating NURBS construction: curves through points, surfaces through
// iso-curves, tubes through circles.
#include "core/nurbs/NurbsConstruction.h"

#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/ExpectGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <boost/make_shared.hpp>

using namespace Vy;
using Vy::Test::ExpectNear;

namespace {

using Pairs = std::vector<std::pair<double, ON_4dPoint>>;

// Samples one fixed space curve at the given parameters, keeping their order and any repeats, so
// the failure tests can hand over unsorted, equal or NaN parameters unchanged. Each point is made
// from a 3-D point and so has weight 1.
Pairs Wave(const std::vector<double>& parameters)
{
    Pairs points;
    for (const double t : parameters)
        points.emplace_back(t, ON_4dPoint(ON_3dPoint(std::cos(t), std::sin(2 * t), 0.1 * t)));
    return points;
}

// Compares in 3-D: each homogeneous point is divided by its weight before it is held against the
// evaluated curve, so no weight may be zero. An invalid curve ends this helper only; the calling
// test carries on.
void ExpectThroughEveryPoint(const ON_NurbsCurve& c, const Pairs& points, double tol)
{
    ASSERT_TRUE(c.IsValid());
    for (const auto& [t, Q] : points)
        ExpectNear(ON_3dPoint(Q.x / Q.w, Q.y / Q.w, Q.z / Q.w), c.PointAt(t), tol);
}

} // namespace

TEST(CreateNurbsCurveFromPassPoint, OrderFollowsThePointCount)
{
    const std::vector<double> all = {0.0, 0.7, 1.5, 2.0, 3.1, 3.3, 4.0};
    // Indexed by the point count, so the first two entries are fillers that the loop from 2 never
    // reads. The order is the count capped at 4: two points give a line, three a parabola, four or
    // more a cubic.
    const int expected_order[] = {0, 0, 2, 3, 4, 4, 4, 4};
    for (std::size_t n = 2; n <= all.size(); ++n) {
        const Pairs points = Wave(std::vector<double>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)));
        const auto c = CreateNurbsCurveFromPassPoint(points);
        ASSERT_TRUE(c) << n;
        EXPECT_EQ(c->Order(), expected_order[n]);
        // Interpolation without end conditions has one control point for each point passed.
        EXPECT_EQ(c->CVCount(), static_cast<int>(n));
        EXPECT_TRUE(c->IsRational());
        ExpectThroughEveryPoint(*c, points, 1e-12);
        for (int i = 0; i < c->CVCount(); ++i)
            EXPECT_NEAR(c->Weight(i), 1.0, 1e-12) << "plain points keep weight 1";
    }
    // The map form sorts by key.
    std::map<double, ON_4dPoint> map;
    for (const auto& [t, Q] : Wave({2.0, 0.0, 1.0}))
        map.emplace(t, Q);
    const auto fromMap = CreateNurbsCurveFromPassPoint(map);
    ASSERT_TRUE(fromMap);
    // Wave depends on the parameter alone, so this is the same set of points in ascending order,
    // although they were put into the map as 2, 0, 1.
    ExpectThroughEveryPoint(*fromMap, Wave({0.0, 1.0, 2.0}), 1e-12);
}

TEST(CreateNurbsCurveFromPassPoint, UnevenParametersStayInTheBand)
{
    // Parameter sets whose stretched averages would put a basis function
    // outside the band of the collocation matrix; run under
    // AddressSanitizer to see that nothing is written outside its storage.
    const std::vector<std::vector<double>> sets = {
        {0, 0.01, 0.02, 0.03, 10, 10.01, 10.02},
        {0, 1, 1.001, 1.002, 1.003, 1.004, 50},
        {-5, -4.999, 3, 3.0001, 3.0002, 7, 7.5, 100},
        {0, 1e-6, 2e-6, 1, 2, 3, 3 + 1e-6},
    };
    for (const auto& parameters : sets) {
        const Pairs points = Wave(parameters);
        const auto c = CreateNurbsCurveFromPassPoint(points);
        ASSERT_TRUE(c) << parameters.size();
        // Looser than the 1e-12 used for moderate spacing, since gaps as small as 1e-6 beside gaps
        // of 1 or more make the linear system less well conditioned.
        ExpectThroughEveryPoint(*c, points, 1e-7);
    }
    // The fixed seed lets a failing round be repeated; the round number in the message tells which
    // one it was.
    std::mt19937 random(20240607);
    std::uniform_real_distribution<double> gap(1e-4, 5.0);
    for (int round = 0; round < 50; ++round) {
        std::vector<double> parameters = {0.0};
        // Sizes run from 5 to 24 points, and each comes up at least twice in the 50 rounds.
        const int n = 5 + round % 20;
        // About one gap in four is shrunk a thousandfold, down to about 1e-7 at the smallest. Gaps
        // stay positive, so the parameters strictly increase, as the construction demands.
        for (int i = 1; i < n; ++i)
            parameters.push_back(parameters.back() + gap(random) * (random() % 4 == 0 ? 1e-3 : 1.0));
        const Pairs points = Wave(parameters);
        const auto c = CreateNurbsCurveFromPassPoint(points);
        ASSERT_TRUE(c) << "round " << round;
        ExpectThroughEveryPoint(*c, points, 1e-6);
    }
}

TEST(CreateNurbsCurveFromPassPoint, HomogeneousPointsAndFailures)
{
    // Homogeneous points are interpolated in 4-D: their weights come back.
    Pairs points = {{0.0, ON_4dPoint(1, 0, 0, 1)}, {1.0, ON_4dPoint(1, 1, 0, 0.5)}, {2.0, ON_4dPoint(0, 2, 0, 1)}};
    const auto c = CreateNurbsCurveFromPassPoint(points);
    ASSERT_TRUE(c);
    // The middle point has weight 0.5, so the curve is expected at (2, 2, 0) for parameter 1, not
    // at (1, 1, 0).
    ExpectThroughEveryPoint(*c, points, 1e-12);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Pairs{}));
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Pairs{{0.0, ON_4dPoint(1, 1, 1, 1)}}));
    // Parameters must strictly increase. An equal pair, a step back and a repeat in the middle of
    // a longer list are each refused.
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Wave({1.0, 1.0})));
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Wave({2.0, 1.0, 3.0})));
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Wave({0.0, 1.0, 1.0, 2.0, 3.0})));
    // NaN compares false with everything, so a test that only looks for a parameter not above its
    // predecessor by "<=" would let it through.
    EXPECT_FALSE(CreateNurbsCurveFromPassPoint(Wave({0.0, nan, 2.0})));
}

TEST(CreateNurbsCurveFromPassPointTangent, PassesThePointsAndLeavesAlongTheTangents)
{
    // Two points are the smallest case: with the two tangents they give four conditions, just
    // enough for a cubic.
    for (const auto& parameters : {std::vector<double>{0, 1}, std::vector<double>{0, 0.5, 2, 2.2, 4}}) {
        const Pairs points = Wave(parameters);
        // Start tangent first, then end tangent. Weight 0 marks them as directions, and their
        // lengths, 5 and the root of 2, differ on purpose from 1.
        const ON_4dPoint tangents[2] = {ON_4dPoint(0, 0, 5, 0), ON_4dPoint(1, 1, 0, 0)};
        const auto c = CreateNurbsCurveFromPassPointTangent(points, tangents);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->Order(), 4);
        EXPECT_EQ(c->CVCount(), static_cast<int>(points.size()) + 2);
        ExpectThroughEveryPoint(*c, points, 1e-12);
        // Derivatives are unitized before comparing, so only the direction at each end is checked,
        // not the speed.
        ON_3dVector start = c->DerivativeAt(parameters.front());
        ON_3dVector end = c->DerivativeAt(parameters.back());
        start.Unitize();
        end.Unitize();
        ExpectNear(ON_3dVector(0, 0, 1), start, 1e-12);
        ExpectNear(ON_3dVector(std::sqrt(0.5), std::sqrt(0.5), 0), end, 1e-12);
    }
    const ON_4dPoint tangents[2] = {ON_4dPoint(1, 0, 0, 0), ON_4dPoint(1, 0, 0, 0)};
    EXPECT_FALSE(CreateNurbsCurveFromPassPointTangent(Wave({0.0}), tangents));
    EXPECT_FALSE(CreateNurbsCurveFromPassPointTangent(Wave({0.0, 1.0}), nullptr));
}

TEST(CreateNurbsSurfaceFromIsoCurve, InterpolatesTheCurvesAcrossTheFamily)
{
    // The key is the curve's place across the family and becomes the surface's first parameter;
    // the curve's own parameter becomes the second.
    std::map<double, boost::shared_ptr<ON_NurbsCurve>> curves;
    for (const double v : {0.0, 1.0, 2.5, 3.0}) {
        auto c = boost::make_shared<ON_NurbsCurve>(Shapes::WavyCubic());
        // Shifting every control point by the same vector moves the whole curve and leaves its
        // knots alone, so the family stays compatible. For v = 2.5 the shift is 6.25 in y and 2.5
        // in z.
        for (int i = 0; i < c->CVCount(); ++i) {
            ON_3dPoint p;
            c->GetCV(i, p);
            c->SetCV(i, ON_3dPoint(p.x, p.y + v * v, p.z + v));
        }
        curves.emplace(v, c);
    }
    for (const bool tangents : {false, true}) {
        const auto s = CreateNurbsSurfaceFromIsoCurve(curves, tangents);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->IsValid());
        for (const auto& [v, curve] : curves)
            for (const double t : {0.0, 0.4, 1.3, 2.9})
                ExpectNear(curve->PointAt(t), s->PointAt(v, t), 1e-10);
    }
    // Different knot values: refused, even for equal shapes.
    auto other = boost::make_shared<ON_NurbsCurve>(Shapes::WavyCubic());
    other->SetDomain(0.0, 6.0);
    auto moved = curves;
    // 5.0 is a new key, so the curve joins the four others instead of replacing one. The map copy
    // shares the curves but leaves the original family as it was.
    moved[5.0] = other;
    EXPECT_FALSE(CreateNurbsSurfaceFromIsoCurve(moved, false));
    EXPECT_FALSE(CreateNurbsSurfaceFromIsoCurve({{0.0, curves.begin()->second}}, false));
}

TEST(CreateTube, ThroughParallelCirclesIsACylinderLeavingAtRightAngles)
{
    const ON_Plane bottom(ON_3dPoint(0, 0, -1), ON_3dVector(0, 0, 1));
    const ON_Plane top(ON_3dPoint(0, 0, 3), ON_3dVector(0, 0, 1));
    const auto tube = CreateTubeFromCenterNormalArray({bottom, top}, 2.0);
    ASSERT_TRUE(tube);
    ASSERT_TRUE(tube->IsValid());
    const ON_Interval across = tube->Domain(0);
    // The domain across the tube is the distance between the centres: from z = -1 to z = 3 is 4.
    EXPECT_EQ(across, ON_Interval(0.0, 4.0));
    for (const double s : {across[0], across[1]})
        for (const double t : {0.0, 1.0, 2.5, 5.0})
            EXPECT_NEAR(Shapes::DistanceFromCylinder(tube->PointAt(s, t)), 0.0, 1e-12);
    for (const double t : {0.3, 2.0, 4.4}) {
        ON_3dPoint p;
        ON_3dVector ds;
        ON_3dVector dt;
        ASSERT_TRUE(tube->Ev1Der(across[0], t, p, ds, dt));
        // At the first circle the derivative across the tube has no part in the circle's plane and
        // points towards the second one.
        EXPECT_NEAR(ds.x, 0.0, 1e-12);
        EXPECT_NEAR(ds.y, 0.0, 1e-12);
        EXPECT_GT(ds.z, 0.0);
    }
    // Equal radii along a straight axis: every point stays on the cylinder.
    for (const double s : {0.5, 1.7, 3.2})
        for (const double t : {0.3, 2.0, 4.4})
            EXPECT_NEAR(Shapes::DistanceFromCylinder(tube->PointAt(s, t)), 0.0, 1e-9);
    // Circles about one centre leave no distance to run across, even though their radii differ.
    EXPECT_FALSE(CreateTubeFromCircleArray({ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_Circle(ON_3dPoint(0, 0, 0), 2.0)}));
    EXPECT_FALSE(CreateTubeFromCenterNormalArray({bottom, top}, -1.0));
    EXPECT_FALSE(CreateTubeFromCenterNormalArray({bottom}, 1.0));
}
