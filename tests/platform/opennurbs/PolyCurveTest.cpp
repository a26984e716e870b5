/*
 * Exercises ON_PolyCurve as an owning chain of curve segments, each occupying its own stretch of
 * one shared parameter range. Small fixtures build an open chain of line, arc and polyline and a
 * closed square, and the cases append to, evaluate, reparametrise, reverse, copy and transform
 * them. The storage cases compose records byte by byte, compare them with what is written, and
 * feed back damaged ones to see them refused. A failed operation is expected to leave the existing
 * segments and domains as they were.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace OnTest;

// These class ids head the object frames assembled by hand below, so they must match the ids the
// classes write.
constexpr const char* kPolyCurveUuid = "4ED7D4E0-E947-11d3-BFE5-0010830122F0";
constexpr const char* kLineCurveUuid = "4ED7D4DB-E947-11d3-BFE5-0010830122F0";

// The quarter circle about (2, 1, 0) from (2, 0, 0) to (3, 1, 0), by arc
// length.
ON_ArcCurve* TurnArc()
{
    // With x = (0,-1,0) and y = (1,0,0), angle 0 lies at (2,0,0) and a quarter turn at (3,1,0).
    // The arc leaves along +X, in line with the segment before it, and on a unit circle the angle
    // equals the arc length.
    const ON_Plane plane(ON_3dPoint(2, 1, 0), ON_3dVector(0, -1, 0), ON_3dVector(1, 0, 0));
    return new ON_ArcCurve(ON_Arc(ON_Circle(plane, 1.0), ON_HALFPI));
}

// A line over [0, 2], a quarter circle over [2, 2 + pi/2] and a polyline
// over [2 + pi/2, 4 + pi/2], end to end.
ON_PolyCurve Chain()
{
    ON_PolyCurve chain;
    // A successful Append takes over the pointer, so nothing is deleted here. The order matters,
    // since each segment must begin where the previous one ended.
    EXPECT_TRUE(chain.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0))));
    EXPECT_TRUE(chain.Append(TurnArc()));
    // The polyline has one unit of parameter per edge. Its first edge is 2 long, so the speed
    // there is 2, and on the second edge it is 1.
    EXPECT_TRUE(chain.Append(new ON_PolylineCurve({{3, 1, 0}, {3, 3, 0}, {4, 3, 0}})));
    return chain;
}

ON_PolyCurve Square()
{
    const ON_3dPoint p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    ON_PolyCurve square;
    // The modulo sends the last edge from (0,1,0) back to (0,0,0), which closes the square.
    for (int i = 0; i < 4; ++i)
        square.Append(new ON_LineCurve(p[i], p[(i + 1) % 4]));
    return square;
}

TEST(ONPolyCurve, AppendChainsTheSegmentParameters)
{
    const ON_PolyCurve chain = Chain();
    ASSERT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.SegmentDomain(0), ON_Interval(0, 2));
    EXPECT_EQ(chain.SegmentDomain(1), ON_Interval(2, 2 + ON_HALFPI));
    EXPECT_EQ(chain.SegmentDomain(2), ON_Interval(2 + ON_HALFPI, 4 + ON_HALFPI));
    EXPECT_EQ(chain.Domain(), ON_Interval(0, 4 + ON_HALFPI));
    // The segment keeps its concrete class inside the chain. Indexes below zero or at the count
    // yield null, and the matching domain is an invalid interval, not the nearest segment's.
    EXPECT_NE(ON_ArcCurve::Cast(chain.SegmentCurve(1)), nullptr);
    EXPECT_EQ(chain.SegmentCurve(-1), nullptr);
    EXPECT_EQ(chain.SegmentCurve(3), nullptr);
    EXPECT_FALSE(chain.SegmentDomain(3).IsValid());
    EXPECT_EQ(chain.Dimension(), 3);
    EXPECT_TRUE(chain.IsValid());

    // The first segment keeps its own domain.
    ON_PolyCurve single;
    // The line's own domain [5,7] stays as it is. Segments appended later are shifted instead, as
    // the arc above starts at 2 rather than 0.
    ASSERT_TRUE(single.Append(new ON_LineCurve(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 5, 7)));
    EXPECT_EQ(single.Domain(), ON_Interval(5, 7));
}

TEST(ONPolyCurve, AppendRefusesWhatItCannotChain)
{
    ON_PolyCurve chain = Chain();
    // An empty domain [1,1] would add no stretch of parameter. The unique_ptr keeps ownership
    // because a refused Append does not take the curve; if it did, the line would be deleted
    // twice.
    auto empty_domain = std::make_unique<ON_LineCurve>(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), 1, 1);
    EXPECT_FALSE(chain.Append(nullptr));
    EXPECT_FALSE(chain.Append(&chain));
    EXPECT_FALSE(chain.Append(empty_domain.get())); // ownership stays here
    EXPECT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.Domain(), ON_Interval(0, 4 + ON_HALFPI));
}

TEST(ONPolyCurve, EvaluationDispatchesToTheSegments)
{
    const ON_PolyCurve chain = Chain();
    const double h = std::sqrt(0.5);
    const double b = 2 + ON_HALFPI; // start of the polyline
    // At a joint the side chooses which neighbour answers: at b the arc gives derivative (0,1,0)
    // and the polyline (0,2,0), though the point is the same. The polyline's inner corner follows
    // the same rule. Before the start the first line is extended, so t = -1 gives (-1,0,0).
    const struct {
        const char* name;
        double t;
        int side;
        ON_3dPoint point;
        ON_3dVector derivative;
    } cases[] = {
        {"on the line", 0.5, 0, {0.5, 0, 0}, {1, 0, 0}},
        {"line to arc", 2.0, 0, {2, 0, 0}, {1, 0, 0}},
        {"middle of the arc", 2 + ON_PI / 4, 0, {2 + h, 1 - h, 0}, {h, h, 0}},
        {"arc end from below", b, -1, {3, 1, 0}, {0, 1, 0}},
        {"polyline start from above", b, 1, {3, 1, 0}, {0, 2, 0}},
        {"polyline inner break from below", b + 1, -1, {3, 3, 0}, {0, 2, 0}},
        {"polyline inner break from above", b + 1, 1, {3, 3, 0}, {1, 0, 0}},
        {"end", b + 2, 0, {4, 3, 0}, {1, 0, 0}},
        {"before the start", -1.0, 0, {-1, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ON_3dPoint p;
        ON_3dVector d;
        ASSERT_TRUE(chain.Ev1Der(c.t, p, d, c.side));
        ExpectNear(c.point, p, 1e-15);
        ExpectNear(c.derivative, d, 1e-15);
    }
    EXPECT_EQ(chain.PointAtStart(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(chain.PointAtEnd(), ON_3dPoint(4, 3, 0));
}

TEST(ONPolyCurve, DerivativesFollowTheChainRuleAfterSetDomain)
{
    ON_PolyCurve chain = Chain();
    // L is the length of the old domain, so shrinking the range to [0,1] divides parameters by L,
    // and the arc that began at 2 begins at 2 / L.
    const double L = 4 + ON_HALFPI;
    ASSERT_TRUE(chain.SetDomain(0, 1));
    EXPECT_EQ(chain.Domain(), ON_Interval(0, 1));
    EXPECT_NEAR(chain.SegmentDomain(1)[0], 2 / L, 1e-16);
    // In the arc, d/du = L d/dt and d2/du2 = L^2 d2/dt2.
    const double u = (2 + ON_PI / 3) / L;
    // Two derivatives with a stride of 3 fill nine doubles: the point in v[0] to v[2], the first
    // derivative in v[3] to v[5] and the second in v[6] to v[8].
    double v[9] = {};
    ASSERT_TRUE(chain.Evaluate(u, 2, 3, v));
    const double a = ON_PI / 3;
    const ON_3dVector X(0, -1, 0), Y(1, 0, 0);
    ExpectNear(ON_3dPoint(2, 1, 0) + std::cos(a) * X + std::sin(a) * Y, ON_3dPoint(v[0], v[1], v[2]), 1e-14);
    ExpectNear(L * (-std::sin(a) * X + std::cos(a) * Y), ON_3dVector(v[3], v[4], v[5]), 1e-13);
    ExpectNear(-L * L * (std::cos(a) * X + std::sin(a) * Y), ON_3dVector(v[6], v[7], v[8]), 1e-12);
    ExpectCurveDerivativeMatchesDifference(chain, 1e-7);

    // A domain without length cannot be stretched onto, and an empty polycurve has no parameters
    // to rescale, so both calls must fail.
    EXPECT_FALSE(chain.SetDomain(1, 1));
    EXPECT_FALSE(ON_PolyCurve().SetDomain(0, 1));
}

TEST(ONPolyCurve, ValidityNeedsAJoinedChainOfOneDimension)
{
    ON_PolyCurve gap;
    gap.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    // The offset of 1e-6 in y is small but still counts as a gap, so segments have to meet more
    // closely than that.
    gap.Append(new ON_LineCurve(ON_3dPoint(1, 1e-6, 0), ON_3dPoint(2, 0, 0)));
    ON_PolyCurve mixed;
    mixed.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    mixed.Append(new ON_LineCurve(ON_2dPoint(1, 0), ON_2dPoint(2, 0)));
    ON_PolyCurve loop_and_tail;
    loop_and_tail.Append(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 1, 0), 1.0)));
    loop_and_tail.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    ON_PolyCurve circle;
    circle.Append(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 1, 0), 1.0)));
    const struct {
        const char* name;
        // A temporary such as Chain() bound to this reference while the array is brace-initialised
        // lives as long as the array, so the loop below may use it.
        const ON_PolyCurve& curve;
        bool valid;
    } cases[] = {
        {"chain", Chain(), true},
        {"one closed segment", circle, true},
        {"square", Square(), true},
        {"empty", ON_PolyCurve(), false},
        {"gap", gap, false},
        {"mixed dimensions", mixed, false},
        {"closed segment among others", loop_and_tail, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.curve.IsValid(), c.valid);
    }
}

TEST(ONPolyCurve, ClosedWhenTheChainReturnsToItsStart)
{
    ON_PolyCurve circle;
    circle.Append(new ON_ArcCurve(ON_Circle(ON_3dPoint(0, 1, 0), 1.0)));
    ON_PolyCurve there_and_back;
    there_and_back.Append(new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)));
    there_and_back.Append(new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 0)));
    EXPECT_TRUE(Square().IsClosed());
    EXPECT_TRUE(circle.IsClosed());
    EXPECT_FALSE(Chain().IsClosed());
    // Closure needs no enclosed area: running out to (1,0,0) and straight back is enough.
    EXPECT_TRUE(there_and_back.IsClosed()); // ends meet and it leaves its start
    EXPECT_FALSE(ON_PolyCurve().IsClosed());
}

TEST(ONPolyCurve, ReverseReversesTheSegmentsAndTheirOrder)
{
    ON_PolyCurve chain = Chain();
    ASSERT_TRUE(chain.Reverse());
    EXPECT_NE(ON_PolylineCurve::Cast(chain.SegmentCurve(0)), nullptr);
    EXPECT_NE(ON_LineCurve::Cast(chain.SegmentCurve(2)), nullptr);
    // Reversal maps a parameter t to -t, so the whole range becomes [-4 - pi/2, 0]. The polyline,
    // last before, now comes first, and the line that covered [0,2] ends the chain over [-2,0].
    EXPECT_EQ(chain.SegmentDomain(0), ON_Interval(-4 - ON_HALFPI, -2 - ON_HALFPI));
    EXPECT_EQ(chain.SegmentDomain(2), ON_Interval(-2, 0));
    EXPECT_EQ(chain.PointAtStart(), ON_3dPoint(4, 3, 0));
    EXPECT_TRUE(chain.IsValid());
    EXPECT_FALSE(ON_PolyCurve().Reverse());
}

TEST(ONPolyCurve, CopiesOwnTheirSegments)
{
    const ON_PolyCurve chain = Chain();
    ON_PolyCurve copy(chain);
    for (int i = 0; i < chain.Count(); ++i) {
        // Different pointers with equal class ids show that segments were duplicated by their real
        // type. Shared pointers would be freed by both owners.
        EXPECT_NE(copy.SegmentCurve(i), chain.SegmentCurve(i));
        EXPECT_EQ(copy.SegmentCurve(i)->ClassId(), chain.SegmentCurve(i)->ClassId());
    }
    ON_PolyCurve assigned = Square();
    assigned = chain;
    EXPECT_EQ(assigned.Count(), 3);
    EXPECT_EQ(assigned.Domain(), chain.Domain());
    // Self-assignment must not free the segments before copying them, or the count would drop or
    // the copy would read freed memory.
    assigned = assigned;
    EXPECT_EQ(assigned.Count(), 3);
    assigned.Destroy();
    EXPECT_EQ(assigned.Count(), 0);
    EXPECT_FALSE(assigned.Domain().IsValid());
}

TEST(ONPolyCurve, ReverseTransformBoxAndDuplicateHold)
{
    ON_Xform spin, move;
    spin.Rotation(0.9, ON_3dVector(1, -1, 2), ON_3dPoint(1, 0, 0));
    move.Translation(3, 2, 1);
    const ON_PolyCurve chain = Chain();
    ExpectCurveDerivativeMatchesDifference(chain, 1e-8);
    ExpectReverseFlipsDirection(chain, 1e-14);
    // The product applies the rotation first and the translation after it.
    ExpectTransformMovesPoints(chain, move * spin, 1e-13);
    ExpectCurveBoxHoldsPoints(chain);
    ExpectCurveDuplicateIsDeep(chain);
    const ON_BoundingBox box = chain.BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(4, 3, 0));
}

Bytes LineRecord()
{
    // A version byte is followed by the two end points, the domain and the dimension. The ends
    // differ by (3,4,0), whose length 5 matches the domain [0,5].
    return RecordBytes().Byte(0x10).Doubles({1, 2, 3, 4, 6, 3}).Doubles({0, 5}).Int(3).Get();
}

// Version, count, two reserved ints, an empty box, the parameters, then
// each segment's object frame.
RecordBytes PolyRecord(int count, std::initializer_list<double> params, const std::vector<Bytes>& frames)
{
    RecordBytes r;
    // The parameter count is taken from the list and not from the segment count, so that the
    // damaged cases can make the two disagree. A sound record has one more parameter than
    // segments.
    r.Byte(0x10).Int(count).Int(0).Int(0).EmptyBox().Int(static_cast<int>(params.size())).Doubles(params);
    for (const Bytes& f : frames)
        r.Nested(f);
    return r;
}

TEST(ONPolyCurve, RecordHoldsCountParametersAndSegmentObjects)
{
    ON_PolyCurve single;
    single.Append(new ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3)));
    const RecordBytes expected = PolyRecord(1, {0, 5}, {ObjectFrame(kLineCurveUuid, LineRecord())});
    EXPECT_EQ(RecordOf(single), expected.Get());
    EXPECT_EQ(FrameOf(single), ObjectFrame(kPolyCurveUuid, expected));
    // An empty polycurve still writes the full header, with both counts zero.
    EXPECT_EQ(RecordOf(ON_PolyCurve()), PolyRecord(0, {}, {}).Get());
}

TEST(ONPolyCurve, WriteObjectReadObjectRoundTrip)
{
    ON_PolyCurve chain = Chain();
    // A domain of [-1,1] does not follow from the segments' own lengths, so it comes back only if
    // the stored parameters are used.
    chain.SetDomain(-1, 1);
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(chain);
    const ON_PolyCurve* poly = ON_PolyCurve::Cast(back.get());
    ASSERT_NE(poly, nullptr);
    ASSERT_EQ(poly->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(poly->SegmentDomain(i), chain.SegmentDomain(i));
        EXPECT_EQ(poly->SegmentCurve(i)->ClassId(), chain.SegmentCurve(i)->ClassId());
    }
    // The tolerance of zero demands the very same points, since storing doubles should lose
    // nothing.
    for (const double t : Samples(chain.Domain()))
        ExpectNear(chain.PointAt(t), poly->PointAt(t), 0.0);
    // An empty polycurve is not valid, yet it has to survive being read.
    ASSERT_NE(ReadFrame(FrameOf(ON_PolyCurve())), nullptr);

    // A polycurve inside a polycurve.
    ON_PolyCurve outer;
    outer.Append(new ON_PolyCurve(Square()));
    // Assigning to back destroys the first object read, so poly must not be used beyond this
    // point.
    back = ExpectRoundTrip(outer);
    ASSERT_NE(ON_PolyCurve::Cast(back.get()), nullptr);
    EXPECT_NE(ON_PolyCurve::Cast(ON_PolyCurve::Cast(back.get())->SegmentCurve(0)), nullptr);
}

TEST(ONPolyCurve, ReadingRefusesDamagedRecords)
{
    const Bytes line = ObjectFrame(kLineCurveUuid, LineRecord());
    ExpectTruncatedRecordsRefused(kPolyCurveUuid, PolyRecord(2, {0, 5, 10}, {line, line}));
    const Bytes whole_line = LineRecord();
    // The full record has 69 bytes: one for the version, 64 for eight doubles and four for the
    // dimension. Cutting at 60 ends it inside the upper bound of the domain.
    const Bytes cut_line(whole_line.begin(), whole_line.begin() + 60);
    // The cases break one rule at a time where they can: counts that disagree with the data, a
    // segment that is null, not a curve, of unknown class or cut short, and a major version, held
    // in the upper half of the version byte, that is not 1.
    const struct {
        const char* name;
        RecordBytes record;
    } cases[] = {
        {"count above the segments", PolyRecord(2, {0, 5, 10}, {line})},
        {"count below the parameters", PolyRecord(1, {0, 5, 10}, {line})},
        {"no parameters", PolyRecord(1, {}, {line})},
        {"negative count", PolyRecord(-1, {}, {})},
        {"huge count", PolyRecord(0x7FFFFFFF, {0, 5}, {line})},
        {"null segment", PolyRecord(1, {0, 5}, {NullObjectFrame()})},
        {"surface segment", PolyRecord(1, {0, 5}, {FrameOf(ON_RevSurface())})},
        {"unknown class", PolyRecord(1, {0, 5}, {ObjectFrame("01234567-89AB-CDEF-0123-456789ABCDEF", LineRecord())})},
        {"damaged segment", PolyRecord(1, {0, 5}, {ObjectFrame(kLineCurveUuid, cut_line)})},
        {"major version 2", RecordBytes().Byte(0x20).Int(0).Int(0).Int(0).EmptyBox().Int(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFrame(ObjectFrame(kPolyCurveUuid, c.record)), nullptr);
    }
}

TEST(ONPolyCurve, FailedReadKeepsTheOldSegments)
{
    ON_PolyCurve chain = Chain();
    const Bytes line = ObjectFrame(kLineCurveUuid, LineRecord());
    // The record promises two segments but holds one, so reading fails only after a good segment
    // has been taken in. That is the moment when replacing the old contents too early would show.
    MemoryArchive r(ON::read, ObjectFrame(kPolyCurveUuid, PolyRecord(2, {0, 5, 10}, {line})));
    unsigned int typecode = 0;
    int length = 0;
    // Step into the frame's data chunk and call Read there, as ReadObject
    // would.
    ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
    ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
    ASSERT_TRUE(r.EndRead3dmChunk());
    ASSERT_TRUE(r.BeginRead3dmChunk(&typecode, &length));
    EXPECT_FALSE(chain.Read(r));
    EXPECT_EQ(chain.Count(), 3);
    EXPECT_EQ(chain.Domain(), ON_Interval(0, 4 + ON_HALFPI));
}

} // namespace
