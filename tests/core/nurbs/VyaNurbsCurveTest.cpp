// The NURBS curve classes with cached polylines.
#include "core/nurbs/VyaNurbsCurve.h"

#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/ExpectGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

using Vy::VyaNurbsCurve;
using Vy::VyaNurbsUVCurve;
using Vy::Test::ExpectNear;

namespace {

// Distance tolerance for most of the caches here. The bounds in the tests are built from it, such
// as half a chord's turn, so they follow when it changes.
const double kTol = 0.001;

// The third constructor argument is the second tolerance, the one GetSecondTole returns. Tests
// that change the curve take their own copy, so none of them share a cache.
VyaNurbsCurve CircleCurve()
{
    return VyaNurbsCurve(kTol, ON_ArcCurve(Shapes::TiltedCircle()), 1.0);
}

} // namespace

TEST(VyaNurbsCurve, PolylineFollowsTheCurveWithinTheTolerance)
{
    const ON_Circle circle = Shapes::TiltedCircle();
    const VyaNurbsCurve c = CircleCurve();
    EXPECT_EQ(c.GetDistTole(), kTol);
    EXPECT_FALSE(c.IsPointCurve());
    const std::vector<ON_3dPoint>& polyline = c.GetPolyline();
    ASSERT_GT(polyline.size(), 10u);
    // One Bezier piece lies under each chord: n vertices give n - 1 pieces, and piece i starts
    // exactly at vertex i. The loop below relies on this when it indexes both arrays with the same
    // i.
    ASSERT_EQ(c.GetBezierSegments().size(), polyline.size() - 1);
    // The vertices lie on the circle itself, to rounding. Only the chords between them may leave
    // it, by up to the tolerance.
    for (const ON_3dPoint& p : polyline)
        EXPECT_NEAR(Shapes::DistanceFromCircle(circle, p), 0.0, 1e-12);
    for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
        // The chord's middle lies within the tolerance of the circle.
        const ON_3dPoint mid = 0.5 * (polyline[i] + polyline[i + 1]);
        EXPECT_LE(Shapes::DistanceFromCircle(circle, mid), kTol);
        ON_3dPoint a;
        c.GetBezierSegments()[i]->GetCV(0, a);
        EXPECT_EQ(a, polyline[i]);
    }
    double length = 0.0;
    // Without a sub-domain the length is that of the cached polyline. Inscribed chords are shorter
    // than their arcs, so the sum must stay strictly below the circumference.
    ASSERT_TRUE(c.GetLength(&length));
    EXPECT_NEAR(length, circle.Circumference(), 2 * kTol * polyline.size());
    EXPECT_LT(length, circle.Circumference());
    // An arc curve runs over its length, and so does its NURBS form.
    const ON_Interval half(0.0, c.Domain().ParameterAt(0.5));
    EXPECT_NEAR(c.Domain().Length(), circle.Circumference(), 1e-12);
    // With a sub-domain the NURBS curve itself is measured, so the result may be held to 1e-8, a
    // bound that does not depend on kTol.
    ASSERT_TRUE(c.GetLength(&length, 1e-10, &half));
    EXPECT_NEAR(length, 0.5 * circle.Circumference(), 1e-8) << "the NURBS length with a sub-domain";
    EXPECT_TRUE(c.IsClosed());
    std::vector<double> params;
    c.GetPolylineParam(params);
    ASSERT_EQ(params.size(), polyline.size());
    // Polyline parameters are normalised to 0..1, whereas the curve's own domain runs over the arc
    // length checked above. The two must not be mixed.
    EXPECT_EQ(params.front(), 0.0);
    EXPECT_EQ(params.back(), 1.0);
}

TEST(VyaNurbsCurve, PointsByPolylineAndByBezier)
{
    const VyaNurbsCurve c = CircleCurve();
    const ON_Circle circle = Shapes::TiltedCircle();
    std::vector<double> params;
    c.GetPolylineParam(params);
    ExpectNear(c.GetPolyline().front(), c.GetPointByPolyline(0.0, nullptr), 0.0);
    ExpectNear(c.GetPolyline().back(), c.GetPointByPolyline(1.0, nullptr), 0.0);
    ExpectNear(c.GetPolyline()[3], c.GetPointByPolyline(params[3], nullptr), 1e-12);
    ON_3dVector tangent;
    // Within a segment the parameter is linear, so the mean of two neighbouring vertex parameters
    // gives the chord's midpoint. The tangent is the unit direction of that chord, not the tangent
    // of the circle.
    const ON_3dPoint p = c.GetPointByPolyline(0.5 * (params[3] + params[4]), &tangent);
    ExpectNear(0.5 * (c.GetPolyline()[3] + c.GetPolyline()[4]), p, 1e-12);
    ON_3dVector chord = c.GetPolyline()[4] - c.GetPolyline()[3];
    chord.Unitize();
    ExpectNear(chord, tangent, 1e-12);
    // The Bezier route evaluates the exact curve, so points between vertices lie on the circle to
    // 1e-12, where a point on a chord could be off by kTol.
    for (const double t : {0.0, 0.123, 0.5, 0.77, 1.0})
        EXPECT_NEAR(Shapes::DistanceFromCircle(circle, c.GetPointByBezier(t)), 0.0, 1e-12) << t;
}

TEST(VyaNurbsCurve, LocalClosestPointsWalkToTheNearestSegment)
{
    const VyaNurbsCurve c = CircleCurve();
    const ON_Circle circle = Shapes::TiltedCircle();
    // A point off the circle next to the circle point at angle 2.0.
    const ON_3dPoint on = circle.PointAt(2.0);
    // The offset is 0.3 outwards in the circle's plane and 0.2 along its normal. Neither shifts
    // the nearest circle point, so that stays `on`, at distance sqrt(0.09 + 0.04), about 0.36.
    const ON_3dPoint query = on + 0.3 * (on - circle.Center()) / circle.Radius() + 0.2 * circle.Normal();
    // Both searches take the foot perpendicular to a chord, not to the
    // tangent: along the curve they miss the exact foot by up to the query's
    // distance times the chord's largest turn, sqrt(2 kTol / radius).
    const double turn = std::sqrt(2 * kTol / circle.Radius());
    const double miss = query.DistanceTo(on) * turn;
    double t = -1.0;
    // The second argument is the parameter where the walk starts. Angle 2.0 corresponds to about
    // 2.0 / 6.283 = 0.318, so 0.25 starts a little before the target.
    ASSERT_TRUE(c.CalcLocalClosestPointByPolyline(query, 0.25, &t));
    // The extra kTol is needed because this point lies on a chord, which may itself be that far
    // from the circle. The Bezier result below does without it.
    EXPECT_LE(c.GetPointByPolyline(t, nullptr).DistanceTo(on), miss + kTol);
    double tb = -1.0;
    ASSERT_TRUE(c.CalcLocalClosestPointByBezier(1e-9, query, 0.25, &tb));
    const ON_3dPoint onBezier = c.GetPointByBezier(tb);
    EXPECT_NEAR(Shapes::DistanceFromCircle(circle, onBezier), 0.0, 1e-12);
    EXPECT_LE(onBezier.DistanceTo(on), miss);
    // Near the closest point, a step d along the curve changes the distance to the query only in
    // the order of d * d. The distances therefore agree much better than the positions do: miss *
    // turn instead of miss.
    EXPECT_NEAR(query.DistanceTo(onBezier), query.DistanceTo(on), miss * turn);
    // Started far away (a quarter turn back), the walk still reaches it.
    ASSERT_TRUE(c.CalcLocalClosestPointByBezier(1e-9, query, 2.0 / ON_2PI - 0.25, &tb));
    EXPECT_LE(c.GetPointByBezier(tb).DistanceTo(on), miss);
    // Beyond an end of an open curve the walk stops at that end.
    const VyaNurbsCurve line(kTol, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0)), 1.0);
    ASSERT_TRUE(line.CalcLocalClosestPointByPolyline(ON_3dPoint(9, 1, 0), 0.1, &t));
    EXPECT_EQ(t, 1.0);
    ASSERT_TRUE(line.CalcLocalClosestPointByPolyline(ON_3dPoint(-2, 1, 0), 0.9, &t));
    EXPECT_EQ(t, 0.0);
    // The foot of (1, 7, 0) is x = 1 on a line of length 4, hence 0.25. The walk gets there
    // backwards from 0.9.
    ASSERT_TRUE(line.CalcLocalClosestPointByPolyline(ON_3dPoint(1, 7, 0), 0.9, &t));
    EXPECT_NEAR(t, 0.25, 1e-15);
}

TEST(VyaNurbsCurve, ZeroLengthCurveIsAPointCurve)
{
    // Dimension 3, not rational, order 2, two control points. Both are set to the same place, so
    // the curve is valid but has no length.
    ON_NurbsCurve point(3, false, 2, 2);
    point.SetCV(0, ON_3dPoint(1, 2, 3));
    point.SetCV(1, ON_3dPoint(1, 2, 3));
    point.MakeClampedUniformKnotVector();
    const VyaNurbsCurve c(kTol, point, 1.0);
    EXPECT_TRUE(c.IsPointCurve());
    // A point curve still keeps two equal vertices with parameters 0 and 1, so code that reads the
    // front, the back or a pair of vertices needs no special case. It has no Bezier pieces,
    // though, as checked at the end.
    ASSERT_EQ(c.GetPolyline().size(), 2u);
    EXPECT_EQ(c.GetPolyline()[0], c.GetPolyline()[1]);
    std::vector<double> params;
    c.GetPolylineParam(params);
    EXPECT_EQ(params, (std::vector<double>{0.0, 1.0}));
    double length = -1.0;
    ASSERT_TRUE(c.GetLength(&length));
    EXPECT_EQ(length, 0.0);
    double t = -1.0;
    ASSERT_TRUE(c.CalcLocalClosestPointByPolyline(ON_3dPoint(5, 5, 5), 0.9, &t));
    // With no length there is no foot to compute: the answer is the middle parameter 0.5, whatever
    // start was given (here 0.9).
    EXPECT_EQ(t, 0.5);
    EXPECT_TRUE(c.GetBezierSegments().empty());
}

TEST(VyaNurbsCurve, RefineOnlyFinerAndCopiesKeepTheirSecondTolerance)
{
    VyaNurbsCurve c = CircleCurve();
    const std::size_t count = c.GetPolyline().size();
    // An equal tolerance and a coarser one both leave the cache and its recorded tolerance alone.
    // Only the call with kTol / 10 further down rebuilds it.
    c.RefinePolyline(kTol, 1.0);
    c.RefinePolyline(0.1, 1.0);
    EXPECT_EQ(c.GetPolyline().size(), count);
    EXPECT_EQ(c.GetDistTole(), kTol);
    c.RefinePolyline(kTol / 10, 1.0);
    EXPECT_GT(c.GetPolyline().size(), count);
    std::vector<double> unchanged = {42.0};
    // A default-constructed curve has no polyline, and the output vector is then left as it was,
    // not cleared. A caller that reuses a vector keeps its old values.
    VyaNurbsCurve().GetPolylineParam(unchanged);
    EXPECT_EQ(unchanged, std::vector<double>{42.0});

    // A copy of a VyaNurbsCurve keeps a cache that is fine enough.
    const VyaNurbsCurve copy(0.01, c, 0.5);
    EXPECT_EQ(copy.GetPolyline(), c.GetPolyline());
    EXPECT_EQ(copy.GetDistTole(), kTol / 10);
    // Assignment takes everything but the second tolerance, and owns its
    // Bezier pieces.
    VyaNurbsCurve assigned(0.1, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 0.7);
    assigned = c;
    EXPECT_EQ(assigned.GetSecondTole(), 0.7);
    EXPECT_EQ(assigned.GetPolyline(), c.GetPolyline());
    ASSERT_EQ(assigned.GetBezierSegments().size(), c.GetBezierSegments().size());
    // This compares pointers: equal addresses would mean two curves sharing, and later both
    // releasing, the same piece.
    EXPECT_NE(assigned.GetBezierSegments()[0], c.GetBezierSegments()[0]);
    std::unique_ptr<VyaNurbsCurve> dup(c.Duplicate());
    EXPECT_EQ(dup->GetPolyline(), c.GetPolyline());
    // Called through the base class, duplication must still give the derived type with its cache.
    // The Cast below returns null if only a base object came back.
    std::unique_ptr<ON_Object> object(static_cast<const ON_Object&>(c).Duplicate());
    EXPECT_NE(VyaNurbsCurve::Cast(object.get()), nullptr);
    EXPECT_STREQ(c.ClassId()->ClassName(), "VyaNurbsCurve");
    EXPECT_STREQ(c.ClassId()->BaseClassName(), "ON_NurbsCurve");
    EXPECT_EQ(ON_ClassId::ClassId("VyaNurbsCurve"), c.ClassId());
}

TEST(VyaNurbsCurve, CacheSurvivesTheTreeAndTransformRebuildsIt)
{
    VyaNurbsCurve c = CircleCurve();
    const std::vector<ON_3dPoint> before = c.GetPolyline();
    const ON_3dPoint bezier_mid = c.GetPointByBezier(0.4);
    // The cached Bezier pieces do not depend on the curve tree. After the tree is gone, evaluation
    // must give the very same point, hence the tolerance of 0.
    c.DestroyCurveTree();
    ExpectNear(bezier_mid, c.GetPointByBezier(0.4), 0.0);
    ON_Xform move;
    move.Translation(ON_3dVector(10, 0, -5));
    ASSERT_TRUE(c.Transform(move));
    // The rebuild must end with the tolerance the cache had before. A translation leaves the shape
    // alone, so the same number of vertices is expected, each one shifted.
    EXPECT_EQ(c.GetDistTole(), kTol);
    ASSERT_EQ(c.GetPolyline().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        ExpectNear(before[i] + ON_3dVector(10, 0, -5), c.GetPolyline()[i], 1e-12);
    ExpectNear(bezier_mid + ON_3dVector(10, 0, -5), c.GetPointByBezier(0.4), 1e-12);
}

// A tolerance from 2^53 on absorbs the + 1 that forces the rebuild: the
// moved curve must still move its cache.
TEST(VyaNurbsCurve, TransformRebuildsTheCacheWhateverTheTolerance)
{
    // 1e3 is the ordinary case, where adding 1 changes the value. Doubles near 1e16 are 2 apart,
    // so 1e16 + 1 rounds back to 1e16, and 1e20 absorbs it as well.
    for (const double tolerance : {1e3, 1e16, 1e20}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
        VyaNurbsCurve c(tolerance, ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 0)), 1.0);
        ON_Xform move;
        move.Translation(ON_3dVector(5, 0, 0));
        ASSERT_TRUE(c.Transform(move));
        EXPECT_EQ(c.GetDistTole(), tolerance);
        // However large the tolerance, both ends of the line stay in the polyline, and they show
        // whether the cache moved.
        ASSERT_EQ(c.GetPolyline().size(), 2u);
        ExpectNear(ON_3dPoint(5, 0, 0), c.GetPolyline().front(), 1e-12);
        ExpectNear(ON_3dPoint(6, 2, 0), c.GetPolyline().back(), 1e-12);
        ExpectNear(c.PointAt(c.Domain().Mid()), c.GetPointByBezier(0.5), 1e-12);
    }
}

TEST(VyaNurbsCurve, ReverseKeepsTheCacheConsistent)
{
    const VyaNurbsCurve original(kTol, ON_ArcCurve(Shapes::TiltedArcs()[2]), 1.0);
    VyaNurbsCurve c = original;
    ASSERT_TRUE(c.Reverse());
    const auto& a = original.GetPolyline();
    const auto& b = c.GetPolyline();
    ASSERT_EQ(a.size(), b.size());
    // Exact equality is intended: reversing may change the order of the vertices, but not a bit of
    // their coordinates.
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i], b[b.size() - 1 - i]);
    // Parameter t of the original is 1 - t of the reversed curve, so 0.93 is looked up at 0.07.
    // This holds for the Bezier pieces and for the polyline parameters, which must be reversed
    // together.
    for (const double t : {0.1, 0.5, 0.93}) {
        ExpectNear(original.GetPointByBezier(t), c.GetPointByBezier(1.0 - t), 1e-9);
        ExpectNear(original.GetPointByPolyline(t, nullptr), c.GetPointByPolyline(1.0 - t, nullptr), 1e-9);
    }
    ExpectNear(original.PointAtStart(), c.PointAtEnd(), 1e-14);
}

TEST(VyaNurbsCurve, SameGeometryComparesFirstPointWithFirstPoint)
{
    const VyaNurbsCurve a(kTol, ON_ArcCurve(Shapes::TiltedArcs()[1]), 1.0);
    const VyaNurbsCurve same(kTol, ON_ArcCurve(Shapes::TiltedArcs()[1]), 1.0);
    double distance = -1.0;
    EXPECT_TRUE(a.IsSameGeometry(same, &distance));
    // The ends match exactly; interior points are found again through a
    // normalised parameter and rebuilt on a chord, which costs rounding.
    EXPECT_NEAR(distance, 0.0, 1e-12);
    EXPECT_TRUE(a.IsSameGeometry(same, nullptr));
    // A finer cache of the same arc: its points lie on the arc, up to kTol
    // from the coarser chords, and the smaller tolerance decides.
    const VyaNurbsCurve finer(kTol / 4, ON_ArcCurve(Shapes::TiltedArcs()[1]), 1.0);
    // The smaller of the two tolerances decides, here 0.00025, while the measured distance may
    // reach 0.001. The outcome is therefore tied to the distance instead of being fixed as true or
    // false.
    const bool sameAsFiner = a.IsSameGeometry(finer, &distance);
    EXPECT_EQ(sameAsFiner, distance <= kTol / 4);
    EXPECT_GT(distance, 0.0);
    EXPECT_LE(distance, kTol);
    const VyaNurbsCurve coarser(4 * kTol, ON_ArcCurve(Shapes::TiltedArcs()[1]), 1.0);
    EXPECT_FALSE(finer.IsSameGeometry(coarser, nullptr)) << "the coarse chords leave the finer tolerance";
    EXPECT_TRUE(coarser.IsSameGeometry(coarser, nullptr));
    VyaNurbsCurve reversed = a;
    reversed.Reverse();
    // Points are matched in order, so an open arc and its reverse differ although they cover the
    // same set of points. The reported distance is the gap between the arc's two ends.
    EXPECT_FALSE(a.IsSameGeometry(reversed, nullptr));
    EXPECT_FALSE(a.IsSameGeometry(reversed, &distance));
    EXPECT_NEAR(distance, a.GetPolyline().front().DistanceTo(a.GetPolyline().back()), 1e-9);
    // A shifted copy is as far as its shift.
    VyaNurbsCurve shifted = a;
    ON_Xform move;
    move.Translation(ON_3dVector(0, 0, 0.25));
    shifted.Transform(move);
    EXPECT_FALSE(a.IsSameGeometry(shifted, &distance));
    EXPECT_NEAR(distance, 0.25, 1e-9);
}

TEST(VyaNurbsCurve, SetEndPointsMoveTheCacheOnly)
{
    VyaNurbsCurve c(kTol, ON_ArcCurve(Shapes::TiltedArcs()[0]), 1.0);
    const ON_3dPoint start = c.PointAtStart();
    // The end vertex and the outer end of the Bezier piece move together, so both ways of
    // evaluating the cache agree at 0 and 1. From here on the cache and the NURBS data differ at
    // the ends.
    ASSERT_TRUE(c.SetStartPoint(ON_3dPoint(7, 7, 7)));
    ASSERT_TRUE(c.SetEndPoint(ON_3dPoint(8, 8, 8)));
    EXPECT_EQ(c.GetPolyline().front(), ON_3dPoint(7, 7, 7));
    EXPECT_EQ(c.GetPolyline().back(), ON_3dPoint(8, 8, 8));
    ExpectNear(ON_3dPoint(7, 7, 7), c.GetPointByBezier(0.0), 1e-14);
    ExpectNear(ON_3dPoint(8, 8, 8), c.GetPointByBezier(1.0), 1e-14);
    ExpectNear(start, c.PointAtStart(), 0.0); // the NURBS data stay
}

TEST(VyaNurbsCurve, LocalParametersAtSegmentBoundaries)
{
    // The using-declarations make ConvertToLocalParam callable from the test and inherit the
    // constructors, so the real code runs unchanged.
    struct Probe : VyaNurbsCurve {
        using VyaNurbsCurve::ConvertToLocalParam;
        using VyaNurbsCurve::VyaNurbsCurve;
    };
    // The sides have lengths 1 and 3. Parameters run by length, so the middle vertex sits at 1 / 4
    // = 0.25.
    const Probe c(kTol, ON_PolylineCurve(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}), 1.0);
    std::size_t segment = 9;
    double local = -1.0;
    // The end of the curve belongs to the last segment with local value 1, not to a segment index
    // past the end.
    c.ConvertToLocalParam(1.0, segment, local);
    EXPECT_EQ(segment, 1u);
    EXPECT_EQ(local, 1.0);
    // An inner vertex belongs to the segment that starts there, with local value 0, not to the end
    // of the one before.
    c.ConvertToLocalParam(0.25, segment, local); // exactly the middle vertex
    EXPECT_EQ(segment, 1u);
    EXPECT_EQ(local, 0.0);
    // 0.125 of the total length 4 is 0.5, which is half of the first side. Parameters below 0, as
    // in the next call, are clamped to the start.
    c.ConvertToLocalParam(0.125, segment, local);
    EXPECT_EQ(segment, 0u);
    EXPECT_DOUBLE_EQ(local, 0.5);
    c.ConvertToLocalParam(-3.0, segment, local);
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(local, 0.0);
}

TEST(VyaNurbsCurve, CurveWithoutTreeIsRefused)
{
    // A try block is used so that the message can be compared too. FAIL reports the case where the
    // constructor returns normally.
    try {
        VyaNurbsCurve c(kTol, ON_NurbsCurve(), 1.0);
        FAIL() << "an empty curve has no tree";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "cannot create curve tree");
    }
}

TEST(VyaNurbsUVCurve, PolylineIsThePointsAndReverseKeepsParameterValues)
{
    const std::vector<ON_2dPoint> uv = {{0, 0}, {1, 0}, {1, 2}};
    VyaNurbsUVCurve c(0.01, uv, {0.0, 0.5, 1.0});
    ASSERT_EQ(c.GetPolyline().size(), 3u);
    EXPECT_EQ(c.GetPolyline()[2], ON_3dPoint(1, 2, 0));
    EXPECT_TRUE(c.GetBezierSegments().empty());
    EXPECT_EQ(c.CVCount(), 3);
    // 1.5 falls halfway along the second side, from (1, 0) to (1, 2). The domain therefore does
    // not run by length, which would give (1, 0.5).
    ExpectNear(ON_3dPoint(1, 1, 0), c.PointAt(1.5), 1e-15);
    double length = 0.0;
    ASSERT_TRUE(c.GetLength(&length));
    EXPECT_EQ(length, 3.0);
    ASSERT_TRUE(c.Reverse());
    // The edge parameters are reordered with the points, so (1, 2) still carries 1.0. After
    // Reverse they descend, and code that searches them must not assume rising values.
    EXPECT_EQ(c.GetEdgeParams(), (std::vector<double>{1.0, 0.5, 0.0}));
    EXPECT_EQ(c.GetPolyline().front(), ON_3dPoint(1, 2, 0));
    std::unique_ptr<VyaNurbsUVCurve> dup(c.Duplicate());
    EXPECT_EQ(dup->GetEdgeParams(), c.GetEdgeParams());
    EXPECT_STREQ(c.ClassId()->ClassName(), "VyaNurbsUVCurve");
    EXPECT_STREQ(c.ClassId()->BaseClassName(), "VyaNurbsCurve");
    EXPECT_NE(VyaNurbsCurve::Cast(&c), nullptr);

    // Equal points collapse to a point curve with two vertices. Only the first and last edge
    // parameters are kept; the 0.2 in between is dropped.
    const VyaNurbsUVCurve point(0.01, {{2, 3}, {2, 3}, {2, 3}}, {0.1, 0.2, 0.3});
    EXPECT_TRUE(point.IsPointCurve());
    EXPECT_EQ(point.GetEdgeParams(), (std::vector<double>{0.1, 0.3}));
    try {
        // Each point needs its own parameter. Three points with two parameters are refused with an
        // exception.
        VyaNurbsUVCurve bad(0.01, uv, {0.0, 1.0});
        FAIL() << "sizes differ";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "point num and parameter num is different.");
    }
}
