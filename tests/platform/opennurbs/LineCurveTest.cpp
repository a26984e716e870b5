/*
 * Checks ON_LineCurve as geometry and as a stored record. The geometry tests build short lines
 * whose lengths are whole numbers, such as 3-4-5 triangles, so expected domains, points and
 * derivatives can be worked out by hand. The record tests take their bytes from LineRecord, which
 * spells the layout out field by field, and compare them with what the curve writes or feed
 * altered copies back to the reader. Each test builds its own curves, so the tests can run in any
 * order.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OnTest;

// ObjectFrame puts this class id in front of a record. The reader picks the class to create from
// it, so it must match the id that ON_LineCurve writes.
constexpr const char* kLineCurveUuid = "4ED7D4DB-E947-11d3-BFE5-0010830122F0";

// A rigid motion with a uniform scale, about a point off the origin.
ON_Xform SimilarityXform()
{
    ON_Xform rotation, scale, shift;
    rotation.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(1, -1, 2));
    scale.Scale(ON_3dPoint(0, 1, 0), 2.5);
    shift.Translation(-3, 4, 5);
    // The product applies from right to left: scale about (0,1,0), then rotate, then shift.
    // Another order would still be a similarity, but a different one.
    return shift * rotation * scale;
}

// Rotation about the z axis and a shift in the plane: keeps 2-D curves 2-D.
ON_Xform PlanarXform()
{
    ON_Xform rotation, shift;
    // The axis is parallel to z and the shift below has no z part, so a point with z = 0 keeps z =
    // 0.
    rotation.Rotation(1.1, ON_3dVector::ZAxis, ON_3dPoint(2, 1, 0));
    shift.Translation(-3, 4, 0);
    return shift * rotation;
}

TEST(ONLineCurve, ConstructorsSetLineDomainAndDimension)
{
    // One constructed curve with the line, domain, dimension and validity it must report.
    struct Case {
        std::string name;
        ON_LineCurve curve;
        ON_Line line;
        ON_Interval domain;
        int dim;
        bool valid;
    };
    // Starts as a 2-D curve on [0, 1], so the assignment has to replace the dimension and the
    // domain as well as the line.
    ON_LineCurve reassigned(ON_2dPoint(0, 0), ON_2dPoint(1, 0));
    reassigned = ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 2));
    // The ends differ by about 1e-11, far above double rounding at 1, so the line is valid
    // although it is too short to give its length as the domain.
    const ON_Line tiny(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1 + 1e-11));
    // Without an explicit domain the curve runs over [0, length]: (0,0) to (3,4) gives [0, 5] and
    // (0,0,0) to (0,6,8) gives [0, 10]. A line with no usable length falls back to [0, 1].
    const std::vector<Case> cases = {
        {"default", ON_LineCurve(), ON_Line(), {0, 1}, 3, false},
        {"2-D points", ON_LineCurve(ON_2dPoint(0, 0), ON_2dPoint(3, 4)),
         ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)), {0, 5}, 2, true},
        {"3-D points", ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 5)),
         ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 5)), {0, 2}, 3, true},
        {"line", ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 6, 8))),
         ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 6, 8)), {0, 10}, 3, true},
        {"tiny line gets the unit domain", ON_LineCurve(tiny), tiny, {0, 1}, 3, true},
        {"degenerate line", ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 3)),
         ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 3)), {0, 1}, 3, false},
        {"line and domain", ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 2, 7),
         ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), {2, 7}, 3, true},
        {"decreasing domain is kept but invalid", ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 7, 2),
         ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), {7, 2}, 3, false},
        {"assigned line is 3-D", reassigned, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 2)), {0, 2}, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.curve.m_line.from, c.line.from);
        EXPECT_EQ(c.curve.m_line.to, c.line.to);
        EXPECT_EQ(c.curve.Domain(), c.domain);
        EXPECT_EQ(c.curve.Dimension(), c.dim);
        EXPECT_EQ(c.curve.IsValid(), c.valid);
        // Holds for the degenerate line too: its ends coincide, yet it does not count as closed.
        EXPECT_FALSE(c.curve.IsClosed());
        EXPECT_EQ(c.curve.ObjectType(), ON::curve_object);
    }
}

TEST(ONLineCurve, EvaluatesLinearlyOverItsDomain)
{
    // The line is 5 long and so is the domain, which makes the speed one: the first derivative is
    // (3,4,0) / 5 = (0.6, 0.8, 0) at every parameter.
    const ON_LineCurve curve(ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3)), 2, 7);
    // A point is from + (t - 2) / 5 * (to - from). For t = 3 the fraction is 0.2, giving (1 + 0.6,
    // 2 + 0.8, 3). Fractions below 0 or above 1 extrapolate and are not clamped.
    const struct {
        double t;
        ON_3dPoint point;
    } cases[] = {
        {2.0, {1, 2, 3}},       // start, exactly
        {7.0, {4, 6, 3}},       // end, exactly
        {4.5, {2.5, 4, 3}},     // middle
        {3.0, {1.6, 2.8, 3}},   // a fifth of the way
        {9.5, {5.5, 8, 3}},     // beyond the end, on the extended line
        {-0.5, {-0.5, 0, 3}},   // before the start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // Three rows of three values: the point, the first derivative and the second derivative.
        double v[9] = {};
        ASSERT_TRUE(curve.Evaluate(c.t, 2, 3, v));
        ExpectNear(c.point, ON_3dPoint(v[0], v[1], v[2]), 1e-15);
        ExpectNear(ON_3dVector(0.6, 0.8, 0), ON_3dVector(v[3], v[4], v[5]), 1e-15);
        // A tolerance of zero: the second derivative of a line has to be exactly zero, not merely
        // small.
        ExpectNear(ON_3dVector(0, 0, 0), ON_3dVector(v[6], v[7], v[8]), 0.0);
    }
    // Compared without tolerance, because the ends must come back as stored, with no rounding from
    // the interpolation.
    EXPECT_EQ(curve.PointAtStart(), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(curve.PointAtEnd(), ON_3dPoint(4, 6, 3));
    ExpectNear(ON_3dVector(0.6, 0.8, 0), curve.TangentAt(5.0), 1e-15);
}

TEST(ONLineCurve, TwoDimensionalCurveWritesTwoCoordinatesPerRow)
{
    ON_LineCurve curve(ON_2dPoint(0, 0), ON_2dPoint(3, 4));
    curve.m_line.from.z = 5.0; // ignored by a 2-D curve
    // The marker value shows which slots are written. With a stride of 3 and two coordinates per
    // row, slots 2 and 5 must keep it.
    double v[6] = {-9, -9, -9, -9, -9, -9};
    ASSERT_TRUE(curve.Evaluate(5.0, 1, 3, v));
    EXPECT_EQ(v[0], 3.0);
    EXPECT_EQ(v[1], 4.0);
    EXPECT_EQ(v[2], -9.0); // untouched
    EXPECT_DOUBLE_EQ(v[3], 0.6);
    EXPECT_DOUBLE_EQ(v[4], 0.8);
    EXPECT_EQ(v[5], -9.0);
    // PointAt returns a 3-D point, so it has to supply z = 0 itself and not pass on the 5 stored
    // in the line. The bounding box below follows the same rule.
    EXPECT_EQ(curve.PointAt(0.0), ON_3dPoint(0, 0, 0));
    const ON_BoundingBox box = curve.BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(3, 4, 0));
}

TEST(ONLineCurve, EvaluateRefusesWhatItCannotFill)
{
    const ON_LineCurve curve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    double v[6] = {};
    EXPECT_FALSE(curve.Evaluate(0.5, 0, 2, v)); // stride below the dimension
    EXPECT_FALSE(curve.Evaluate(0.5, -1, 3, v));
    EXPECT_FALSE(curve.Evaluate(0.5, 0, 3, nullptr));
    // The domain [1, 1] has no length, so no fraction along the line can be computed from a
    // parameter.
    const ON_LineCurve empty_domain(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 1, 1);
    EXPECT_FALSE(empty_domain.Evaluate(1.0, 0, 3, v));
    // PointAt has no status to return and reports the failure as the unset point.
    EXPECT_EQ(empty_domain.PointAt(1.0), ON_3dPoint::UnsetPoint);
}

TEST(ONLineCurve, SetDomainAcceptsOnlyIncreasingIntervals)
{
    ON_LineCurve curve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0));
    // An empty and a decreasing interval are both refused and leave the domain at [0, 2]. The
    // constructor differs: it keeps a decreasing domain and the curve is then invalid.
    EXPECT_FALSE(curve.SetDomain(3, 3));
    EXPECT_FALSE(curve.SetDomain(4, 3));
    EXPECT_EQ(curve.Domain(), ON_Interval(0, 2));
    EXPECT_TRUE(curve.SetDomain(ON_Interval(10, 20)));
    EXPECT_EQ(curve.Domain(), ON_Interval(10, 20));
    // 15 is halfway through [10, 20], so the point is halfway along the line of length 2.
    EXPECT_EQ(curve.PointAt(15), ON_3dPoint(1, 0, 0));
    double t0 = 0, t1 = 0;
    EXPECT_TRUE(curve.GetDomain(&t0, &t1));
    EXPECT_EQ(t0, 10);
    EXPECT_EQ(t1, 20);
}

TEST(ONLineCurve, ReverseTransformBoxAndDuplicateHoldForEveryKind)
{
    // The 2-D curve needs the planar transform, since the other one would move it out of its
    // plane. The third curve is 5 long over a domain of length 2.5, so its speed is 2 and a check
    // that assumed unit speed would fail.
    const struct {
        const char* name;
        ON_LineCurve curve;
        ON_Xform xform;
    } cases[] = {
        {"3-D", ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(-4, 6, 0.5)), SimilarityXform()},
        {"2-D", ON_LineCurve(ON_2dPoint(1, 2), ON_2dPoint(-4, 6)), PlanarXform()},
        {"own domain", ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 3, 4)), -2, 0.5), SimilarityXform()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This tolerance is the loosest because a difference quotient carries truncation and
        // cancellation error; the other checks compare directly computed points.
        ExpectCurveDerivativeMatchesDifference(c.curve, 1e-8);
        ExpectReverseFlipsDirection(c.curve, 1e-14);
        ExpectTransformMovesPoints(c.curve, c.xform, 1e-13);
        ExpectCurveBoxHoldsPoints(c.curve);
        ExpectCurveDuplicateIsDeep(c.curve);
    }
}

TEST(ONLineCurve, ReverseSwapsEndsAndNegatesDomain)
{
    // Negating the domain keeps each point at the negated parameter: (1,0,0) lies at 1 before and
    // at -1, the new end, afterwards.
    ON_LineCurve curve(ON_Line(ON_3dPoint(1, 0, 0), ON_3dPoint(3, 0, 0)), 1, 4);
    ASSERT_TRUE(curve.Reverse());
    EXPECT_EQ(curve.m_line.from, ON_3dPoint(3, 0, 0));
    EXPECT_EQ(curve.m_line.to, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(curve.Domain(), ON_Interval(-4, -1));
}

// The record of the line (1,2,3)-(4,6,3) over [0, 5], 3-D.
Bytes LineRecord(unsigned char version = 0x10, int dim = 3)
{
    // The version byte holds the major number in its high four bits and the minor in the low four,
    // so 0x10 is 1.0. The domain [0, 5] is the length of (3,4,0), which lets a curve built from
    // the two points alone match the record.
    return RecordBytes().Byte(version).Doubles({1, 2, 3, 4, 6, 3}).Doubles({0, 5}).Int(dim).Get();
}

TEST(ONLineCurve, RecordIsVersionLineDomainAndDimension)
{
    const ON_LineCurve curve(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3));
    EXPECT_EQ(RecordOf(curve), LineRecord());
    EXPECT_EQ(FrameOf(curve), ObjectFrame(kLineCurveUuid, LineRecord()));
}

TEST(ONLineCurve, WriteObjectReadObjectRoundTrip)
{
    // The line is about 7.8 long, so the domain set next cannot be recovered from the ends; it
    // must come from the record. The dimension of 2 must survive as well, although the line is
    // stored with three coordinates per end.
    ON_LineCurve curve(ON_2dPoint(-1, 2), ON_2dPoint(5, 7));
    curve.SetDomain(0.25, 0.75);
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(curve);
    const ON_LineCurve* line = ON_LineCurve::Cast(back.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_line.from, curve.m_line.from);
    EXPECT_EQ(line->m_line.to, curve.m_line.to);
    EXPECT_EQ(line->m_t, curve.m_t);
    EXPECT_EQ(line->m_dim, 2);
}

TEST(ONLineCurve, ReadingRefusesDamagedRecords)
{
    ExpectTruncatedRecordsRefused(kLineCurveUuid, LineRecord());
    // A later minor version is readable, while another major version is not. The dimensions 7 and
    // -1 are refused.
    const struct {
        const char* name;
        Bytes record;
        bool accepted;
    } cases[] = {
        {"later minor version", LineRecord(0x13), true},
        {"2-D", LineRecord(0x10, 2), true},
        {"major version 2", LineRecord(0x20), false},
        {"major version 0", LineRecord(0x00), false},
        {"dimension 7", LineRecord(0x10, 7), false},
        {"dimension -1", LineRecord(0x10, -1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFrame(ObjectFrame(kLineCurveUuid, c.record)) != nullptr, c.accepted);
    }
}

TEST(ONLineCurve, FailedReadLeavesTheCurveUnchanged)
{
    ON_LineCurve curve(ON_3dPoint(9, 9, 9), ON_3dPoint(9, 9, 10));
    // The dimension is the last field, so the reader refuses this record after it has already read
    // a good line and domain. None of those values may have reached the curve by then.
    Bytes record = LineRecord(0x10, 7);
    MemoryArchive archive(ON::read, record);
    // Read takes the bare record, so the bytes carry no object frame or class id here.
    EXPECT_FALSE(curve.Read(archive));
    EXPECT_EQ(curve.m_line.from, ON_3dPoint(9, 9, 9));
    EXPECT_EQ(curve.m_t, ON_Interval(0, 1));
    EXPECT_EQ(curve.m_dim, 3);
}

} // namespace
