/*
 * Checks ON_PolylineCurve, whose state is two parallel arrays, points in m_pline and one parameter
 * per point in m_t, plus the dimension m_dim. The first tests set these fields and compare
 * validity, evaluation, domain changes, reversal and closedness with values worked out by hand,
 * many of them on the shared Staircase curve. The later ones compare the written record with bytes
 * assembled by RecordBytes, read curves back, and offer damaged records that must yield no object.
 * Each test builds its own curves, so none depends on another having run.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OnTest;

constexpr const char* kPolylineCurveUuid = "4ED7D4E6-E947-11d3-BFE5-0010830122F0";

// Three segments along x, y and z, over [0, 1], [1, 4], [4, 6].
ON_PolylineCurve Staircase()
{
    // The constructor numbers the points 0, 1, 2, 3; the next line replaces that with uneven
    // spans. Segment lengths 2, 3 and 4 over spans 1, 3 and 2 give speeds 2, 1 and 2, so a
    // derivative that ignored the parameters would show.
    ON_PolylineCurve curve({{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {2, 3, 4}});
    curve.m_t = {0, 1, 4, 6};
    return curve;
}

TEST(ONPolylineCurve, PointsGetConsecutiveParameters)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const ON_PolylineCurve curve(points);
    EXPECT_EQ(curve.m_pline, points);
    EXPECT_EQ(curve.m_t, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(curve.PointCount(), 3);
    EXPECT_EQ(curve.Dimension(), 3);
    EXPECT_EQ(curve.Domain(), ON_Interval(0, 2));
    EXPECT_TRUE(curve.IsValid());

    // Assigning a point list has to replace the whole state: the stale dimension 2 goes back to 3
    // and parameters appear where there were none.
    ON_PolylineCurve flat;
    flat.m_dim = 2;
    flat = points;
    EXPECT_EQ(flat.m_dim, 3);
    EXPECT_EQ(flat.m_t.size(), 3u);
}

TEST(ONPolylineCurve, ValidityNeedsMatchingIncreasingParameters)
{
    const struct {
        const char* name;
        std::vector<ON_3dPoint> points;
        std::vector<double> t;
        int dim;
        bool valid;
    } cases[] = {
        {"two points", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, 3, true},
        {"2-D", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, 2, true},
        {"one point", {{0, 0, 0}}, {0}, 3, false},
        {"empty", {}, {}, 3, false},
        {"fewer parameters", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1}, 3, false},
        {"repeated parameter", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 1}, 3, false},
        {"decreasing parameters", {{0, 0, 0}, {1, 0, 0}}, {1, 0}, 3, false},
        {"unset point", {{0, 0, 0}, ON_3dPoint::UnsetPoint}, {0, 1}, 3, false},
        {"dimension 4", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fields are set one by one because the point constructor would supply matching
        // parameters and dimension 3, and the bad combinations could not arise.
        ON_PolylineCurve curve;
        curve.m_pline = c.points;
        curve.m_t = c.t;
        curve.m_dim = c.dim;
        EXPECT_EQ(curve.IsValid(), c.valid);
    }
}

TEST(ONPolylineCurve, EvaluatesEachSegmentLinearly)
{
    const ON_PolylineCurve curve = Staircase();
    const struct {
        const char* name;
        // Parameters outside [0, 6] extend the nearest end segment: t = 7 is one unit past the end
        // at speed 2, so z becomes 4 + 2 = 6.
        double t;
        // Matters only at a break: at t = 1 a negative side takes the first segment's derivative
        // (2, 0, 0), while 0 and 1 take the second's (0, 1, 0). The point is the same either way.
        int side;
        ON_3dPoint point;
        // The segment's difference vector over its parameter span, as in (0, 3, 0) / 3 = (0, 1, 0)
        // for the second.
        ON_3dVector derivative;
    } cases[] = {
        {"start", 0.0, 0, {0, 0, 0}, {2, 0, 0}},
        {"inside the first", 0.25, 0, {0.5, 0, 0}, {2, 0, 0}},
        {"break, default side", 1.0, 0, {2, 0, 0}, {0, 1, 0}},
        {"break from above", 1.0, 1, {2, 0, 0}, {0, 1, 0}},
        {"break from below", 1.0, -1, {2, 0, 0}, {2, 0, 0}},
        {"inside the second", 2.5, 0, {2, 1.5, 0}, {0, 1, 0}},
        {"second break from below", 4.0, -1, {2, 3, 0}, {0, 1, 0}},
        {"end", 6.0, 0, {2, 3, 4}, {0, 0, 2}},
        {"end from below", 6.0, -1, {2, 3, 4}, {0, 0, 2}},
        {"before the start", -1.0, 0, {-2, 0, 0}, {2, 0, 0}},
        {"after the end", 7.0, 0, {2, 3, 6}, {0, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for the point and two derivatives at a stride of 3. The second derivative of a
        // straight segment has to be exactly zero, hence the tolerance 0.0 below.
        double v[9] = {};
        ASSERT_TRUE(curve.Evaluate(c.t, 2, 3, v, c.side));
        ExpectNear(c.point, ON_3dPoint(v[0], v[1], v[2]), 1e-15);
        ExpectNear(c.derivative, ON_3dVector(v[3], v[4], v[5]), 1e-15);
        ExpectNear(ON_3dVector(0, 0, 0), ON_3dVector(v[6], v[7], v[8]), 0.0);
    }
    EXPECT_EQ(curve.PointAtEnd(), ON_3dPoint(2, 3, 4));
}

TEST(ONPolylineCurve, EvaluateRefusesInconsistentArrays)
{
    ON_PolylineCurve curve = Staircase();
    double v[6] = {};
    // Leaves four points with three parameters. Each call below has to notice the mismatch itself,
    // since nothing rechecks the public arrays when they are edited.
    curve.m_t.pop_back();
    EXPECT_FALSE(curve.Evaluate(1.0, 1, 3, v));
    EXPECT_FALSE(curve.Domain().IsValid());
    EXPECT_FALSE(curve.Reverse());
    ON_PolylineCurve single;
    // The counts agree here, but one point makes no segment. PointAt has no success flag, so it
    // reports the failure as UnsetPoint.
    single.m_pline = {{1, 1, 1}};
    single.m_t = {0};
    EXPECT_FALSE(single.Evaluate(0.0, 0, 3, v));
    EXPECT_EQ(single.PointAt(0.0), ON_3dPoint::UnsetPoint);
}

TEST(ONPolylineCurve, SetDomainMapsEveryParameter)
{
    ON_PolylineCurve curve = Staircase();
    // Maps [0, 6] linearly onto [10, 22], a factor of 2: 1 becomes 10 + 2 = 12 and 4 becomes 10 +
    // 8 = 18.
    ASSERT_TRUE(curve.SetDomain(10, 22));
    EXPECT_EQ(curve.m_t, (std::vector<double>{10, 12, 18, 22}));
    EXPECT_EQ(curve.PointAt(18), ON_3dPoint(2, 3, 0));
    // An empty or decreasing interval is refused and must leave m_t as the first call set it.
    EXPECT_FALSE(curve.SetDomain(5, 5));
    EXPECT_FALSE(curve.SetDomain(5, 4));
    EXPECT_EQ(curve.m_t, (std::vector<double>{10, 12, 18, 22}));
}

TEST(ONPolylineCurve, ReverseReversesPointsAndNegatesParameters)
{
    ON_PolylineCurve curve = Staircase();
    ASSERT_TRUE(curve.Reverse());
    EXPECT_EQ(curve.m_pline, (std::vector<ON_3dPoint>{{2, 3, 4}, {2, 3, 0}, {2, 0, 0}, {0, 0, 0}}));
    // Reversing the order alone would make the parameters decrease; negating them as well keeps
    // them increasing, and the point once at t is now at -t.
    EXPECT_EQ(curve.m_t, (std::vector<double>{-6, -4, -1, 0}));
}

TEST(ONPolylineCurve, ClosedNeedsALoopOfAtLeastFourPoints)
{
    // Coinciding ends are not enough: three points only go there and back, and four equal points
    // enclose nothing. A gap of 1e-13 between the ends already counts as open.
    const struct {
        const char* name;
        std::vector<ON_3dPoint> points;
        bool closed;
    } cases[] = {
        {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}, true},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, true},
        {"there and back", {{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, false},
        {"all one point", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
        {"open", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, false},
        {"nearly closed", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1e-13, 0}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ON_PolylineCurve(c.points).IsClosed(), c.closed);
    }
}

TEST(ONPolylineCurve, ReverseTransformBoxAndDuplicateHoldForEveryKind)
{
    ON_PolylineCurve flat({{1, 1, 0}, {3, 0, 0}, {4, 2, 0}, {2, 5, 0}});
    flat.m_dim = 2;
    flat.m_t = {0, 0.5, 2, 2.25};
    ON_Xform spin, move, planar;
    spin.Rotation(0.9, ON_3dVector(1, 1, 1), ON_3dPoint(1, 0, 0));
    move.Translation(3, 2, 1);
    // Turning about the z axis keeps the 2-D curve in its plane, which the general rotation used
    // for the staircase would not.
    planar.Rotation(-0.5, ON_3dVector::ZAxis, ON_3dPoint(1, 2, 0));
    const struct {
        const char* name;
        ON_PolylineCurve curve;
        ON_Xform xform;
    } cases[] = {
        {"staircase", Staircase(), move * spin},
        {"2-D", flat, planar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectCurveDerivativeMatchesDifference(c.curve, 1e-8);
        ExpectReverseFlipsDirection(c.curve, 1e-14);
        ExpectTransformMovesPoints(c.curve, c.xform, 1e-13);
        ExpectCurveBoxHoldsPoints(c.curve);
        ExpectCurveDuplicateIsDeep(c.curve);
    }
    EXPECT_EQ(flat.BoundingBox().m_min, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(flat.BoundingBox().m_max, ON_3dPoint(4, 5, 0));
}

// The record of the polyline (1,2,3)-(4,5,6) over [0, 1].
Bytes TwoPointRecord()
{
    // The byte 0x10 is version 1.0. The whole record takes 1 + 4 + 48 + 4 + 16 + 4 = 77 bytes.
    return RecordBytes().Byte(0x10).Int(2).Doubles({1, 2, 3, 4, 5, 6}).Int(2).Doubles({0, 1}).Int(3).Get();
}

TEST(ONPolylineCurve, RecordIsVersionPointsParametersAndDimension)
{
    const ON_PolylineCurve curve({{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(RecordOf(curve), TwoPointRecord());
    EXPECT_EQ(FrameOf(curve), ObjectFrame(kPolylineCurveUuid, TwoPointRecord()));
    EXPECT_EQ(RecordOf(ON_PolylineCurve()), RecordBytes().Byte(0x10).Int(0).Int(0).Int(3).Get());
}

TEST(ONPolylineCurve, WriteObjectReadObjectRoundTrip)
{
    ON_PolylineCurve curve = Staircase();
    // The points still leave the xy plane, so the comparison also shows that z is stored whatever
    // the dimension says.
    curve.m_dim = 2;
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(curve);
    const ON_PolylineCurve* polyline = ON_PolylineCurve::Cast(back.get());
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->m_pline, curve.m_pline);
    EXPECT_EQ(polyline->m_t, curve.m_t);
    EXPECT_EQ(polyline->m_dim, 2);

    // Many points.
    std::vector<ON_3dPoint> many;
    for (int i = 0; i < 1500; ++i)
        many.emplace_back(i, i * 0.5, -i);
    // Reassigning back destroys the first object, so polyline dangles from here on.
    back = ExpectRoundTrip(ON_PolylineCurve(many));
    ASSERT_NE(ON_PolylineCurve::Cast(back.get()), nullptr);
    EXPECT_EQ(ON_PolylineCurve::Cast(back.get())->m_pline, many);
}

TEST(ONPolylineCurve, ReadingRefusesDamagedRecords)
{
    ExpectTruncatedRecordsRefused(kPolylineCurveUuid, TwoPointRecord());
    const struct {
        const char* name;
        // The huge counts claim 0x7FFFFFFF items, which at 24 bytes a point is over 51 billion
        // bytes, while the record holds a single point.
        Bytes record;
    } cases[] = {
        {"major version 2", RecordBytes().Byte(0x20).Int(2).Doubles({1, 2, 3, 4, 5, 6}).Int(2).Doubles({0, 1}).Int(3).Get()},
        {"fewer parameters than points",
         RecordBytes().Byte(0x10).Int(2).Doubles({1, 2, 3, 4, 5, 6}).Int(1).Doubles({0}).Int(3).Get()},
        {"negative point count", RecordBytes().Byte(0x10).Int(-2).Int(0).Int(3).Get()},
        {"negative parameter count", RecordBytes().Byte(0x10).Int(0).Int(-1).Int(3).Get()},
        {"huge point count", RecordBytes().Byte(0x10).Int(0x7FFFFFFF).Doubles({1, 2, 3}).Int(1).Doubles({0}).Int(3).Get()},
        {"huge parameter count", RecordBytes().Byte(0x10).Int(1).Doubles({1, 2, 3}).Int(0x7FFFFFFF).Doubles({0}).Int(3).Get()},
        {"dimension 5", RecordBytes().Byte(0x10).Int(2).Doubles({1, 2, 3, 4, 5, 6}).Int(2).Doubles({0, 1}).Int(5).Get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // ObjectFrame works out lengths and CRC for the damaged bytes too, so the frame is well
        // formed and the refusal has to come from the record's content.
        EXPECT_EQ(ReadFrame(ObjectFrame(kPolylineCurveUuid, c.record)), nullptr);
    }
}

TEST(ONPolylineCurve, ArraysAreReadOnlyInsideAChunk)
{
    // Outside any chunk nothing bounds a count, so nothing is read for it.
    MemoryArchive r(ON::read, TwoPointRecord());
    // These are the bytes a valid curve writes, so the absence of a surrounding chunk is what
    // makes Read fail.
    ON_PolylineCurve curve;
    EXPECT_FALSE(curve.Read(r));
    EXPECT_TRUE(curve.m_pline.empty());
}

} // namespace
