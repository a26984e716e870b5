/*
 * Exercises a surface made by adding two curves: the point at (s, t) is the first curve at s plus
 * the second curve at t plus a constant base point. Profile() and Sweep() supply a curved, bent
 * example, and the tests compare its points, derivatives, boxes and copies with values worked out
 * from the two curves. The storage tests build records by hand with SumRecord() and LineRecord(),
 * compare them with what the surface writes, and feed broken ones to the reader. Ownership matters
 * throughout, because the surface holds its curves through raw pointers.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_SumSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace OnTest;

// Class ids are spelled out here instead of being asked from the classes, so a changed id fails
// the record tests.
constexpr const char* kSumSurfaceUuid = "C4CD5359-446D-4690-9FF5-29059732472B";
constexpr const char* kLineCurveUuid = "4ED7D4DB-E947-11d3-BFE5-0010830122F0";

// An arc of radius 2 about (1, 2, 0) on a tilted plane, between angles 0.5 and 3.0. Tests call it
// again whenever they need the same curve that Sweep() was built from.
ON_ArcCurve Profile()
{
    return ON_ArcCurve(ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(1, 2, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 1)), 2.0),
                              ON_Interval(0.5, 3.0)));
}

// Profile swept along a bent path that starts at (5, 5, 5).
ON_SumSurface Sweep()
{
    ON_SumSurface srf;
    ON_PolylineCurve path({{5, 5, 5}, {5, 7, 6}, {8, 7, 9}});
    // Both arguments are gone once this function returns, so the surface must hold copies of
    // curves passed by reference. EXPECT is used because ASSERT cannot return from a function that
    // has a result.
    EXPECT_TRUE(srf.Create(Profile(), path));
    return srf;
}

TEST(ONSumSurface, DefaultHasNoCurves)
{
    const ON_SumSurface srf;
    EXPECT_EQ(srf.m_curve[0], nullptr);
    EXPECT_EQ(srf.m_curve[1], nullptr);
    EXPECT_EQ(srf.m_basepoint, ON_3dVector(0, 0, 0));
    EXPECT_FALSE(srf.IsValid());
    EXPECT_EQ(srf.Dimension(), 0);
    EXPECT_FALSE(srf.Domain(0).IsValid());
    // Without curves there is no base point to fall back on: the answer is the unset point, which
    // cannot be mistaken for the origin.
    EXPECT_EQ(srf.PointAt(0, 0), ON_3dPoint::UnsetPoint);
    EXPECT_FALSE(srf.BoundingBox().IsValid());
}

TEST(ONSumSurface, ExtrusionAddsTheVectorAlongALine)
{
    const ON_ArcCurve profile = Profile();
    // The length is 5 (a 3-4-5 triangle), which is why the second domain is expected to be [0, 5]:
    // the line is parameterised by length. At t = 1 the offset is v / 5 = (0, 0.6, 0.8).
    const ON_3dVector v(0, 3, 4);
    ON_SumSurface srf;
    ASSERT_TRUE(srf.Create(profile, v));
    ASSERT_TRUE(srf.IsValid());
    const ON_LineCurve* line = ON_LineCurve::Cast(srf.m_curve[1]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->m_line.from, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(line->m_line.to, ON_3dPoint(0, 3, 4));
    EXPECT_EQ(srf.Domain(1), ON_Interval(0, 5));
    EXPECT_EQ(srf.Domain(0), profile.Domain());
    for (const double s : Samples(profile.Domain(), 5)) {
        for (const double t : {0.0, 1.0, 5.0})
            ExpectNear(profile.PointAt(s) + (t / 5.0) * v, srf.PointAt(s, t), 1e-14);
    }
    // The box is the profile's box and its translate.
    ON_BoundingBox expected = profile.BoundingBox();
    expected.Union(ON_BoundingBox(expected.m_min + v, expected.m_max + v));
    EXPECT_EQ(srf.m_bbox.m_min, expected.m_min);
    EXPECT_EQ(srf.m_bbox.m_max, expected.m_max);

    // A zero vector gives no line to sweep along. The refused call also drops the curves of the
    // earlier success, so the surface ends up empty and does not keep its old shape.
    EXPECT_FALSE(srf.Create(profile, ON_3dVector(0, 0, 0)));
    EXPECT_EQ(srf.m_curve[0], nullptr);
    auto kept = std::make_unique<ON_ArcCurve>(profile);
    // The pointer overload takes ownership only when it succeeds. If it kept or deleted the curve
    // on failure, the unique_ptr would delete it a second time.
    EXPECT_FALSE(srf.Create(kept.get(), ON_3dVector(0, 0, 0))); // ownership stays here
    EXPECT_FALSE(srf.Create(nullptr, v));
}

TEST(ONSumSurface, SweepStartsAtTheProfileAndFollowsThePath)
{
    const ON_ArcCurve profile = Profile();
    const ON_SumSurface srf = Sweep();
    ASSERT_TRUE(srf.IsValid());
    // The base point is minus the path's start, so the path contributes nothing at t = 0 and the
    // surface begins exactly on the profile, wherever the path lies.
    EXPECT_EQ(srf.m_basepoint, ON_3dVector(-5, -5, -5));
    const ON_Curve& path = *srf.m_curve[1];
    for (const double s : Samples(profile.Domain(), 4)) {
        ExpectNear(profile.PointAt(s), srf.PointAt(s, 0.0), 1e-14);
        for (const double t : Samples(path.Domain(), 4))
            ExpectNear(profile.PointAt(s) + (path.PointAt(t) - ON_3dPoint(5, 5, 5)), srf.PointAt(s, t), 1e-14);
    }
    ON_SumSurface pointers;
    auto kept = std::make_unique<ON_ArcCurve>(profile);
    EXPECT_FALSE(pointers.Create(kept.get(), nullptr)); // ownership stays here
    ON_Curve* a = new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0));
    ON_Curve* b = new ON_LineCurve(ON_3dPoint(2, 2, 2), ON_3dPoint(2, 3, 2));
    // On success the surface adopts these very pointers without copying, so the test must not
    // delete them.
    ASSERT_TRUE(pointers.Create(a, b));
    EXPECT_EQ(pointers.m_curve[0], a);
    EXPECT_EQ(pointers.m_curve[1], b);
}

TEST(ONSumSurface, PartialsAreTheCurveDerivatives)
{
    const ON_SumSurface srf = Sweep();
    const ON_Curve& c0 = *srf.m_curve[0];
    const ON_Curve& c1 = *srf.m_curve[1];
    for (const double s : InteriorSamples(srf.Domain(0))) {
        for (const double t : InteriorSamples(srf.Domain(1))) {
            // Two derivative orders with a stride of 3 give six vectors for the surface (point,
            // Ds, Dt, Dss, Dst, Dtt), hence 18 doubles, and three for a curve, hence 9.
            double v[18] = {}, a[9] = {}, b[9] = {};
            ASSERT_TRUE(srf.Evaluate(s, t, 2, 3, v));
            ASSERT_TRUE(c0.Evaluate(s, 2, 3, a));
            ASSERT_TRUE(c1.Evaluate(t, 2, 3, b));
            // The tolerance is zero because the other curve and the base point are constant along
            // s, so the curve's own derivative must come through unchanged. The mixed partial
            // vanishes since no term depends on both parameters.
            ExpectNear(ON_3dVector(a[3], a[4], a[5]), ON_3dVector(v[3], v[4], v[5]), 0.0);     // Ds
            ExpectNear(ON_3dVector(b[3], b[4], b[5]), ON_3dVector(v[6], v[7], v[8]), 0.0);     // Dt
            ExpectNear(ON_3dVector(a[6], a[7], a[8]), ON_3dVector(v[9], v[10], v[11]), 0.0);   // Dss
            ExpectNear(ON_3dVector(0, 0, 0), ON_3dVector(v[12], v[13], v[14]), 0.0);           // Dst
            ExpectNear(ON_3dVector(b[6], b[7], b[8]), ON_3dVector(v[15], v[16], v[17]), 0.0);  // Dtt
        }
    }
    ExpectSurfaceDerivativesMatchDifferences(srf, 1e-7);
}

TEST(ONSumSurface, QuadrantPicksTheSideOfEachCurve)
{
    ON_SumSurface srf;
    // Both polylines have their corner at parameter 1, and a segment takes one unit of parameter
    // whatever its length. The second segment of the first curve therefore has derivative (0, 2,
    // 0), not a unit vector.
    ASSERT_TRUE(srf.Create(ON_PolylineCurve({{0, 0, 0}, {1, 0, 0}, {1, 2, 0}}),
                           ON_PolylineCurve({{0, 0, 0}, {0, 0, 1}, {0, 3, 1}})));
    // At (1, 1) the derivative depends on the side it is taken from. Quadrant 2, for example,
    // takes s from below, giving the first segment's (1, 0, 0), and t from above, giving (0, 3,
    // 0).
    const struct {
        int quadrant;
        ON_3dVector ds, dt;
    } cases[] = {
        {0, {0, 2, 0}, {0, 3, 0}},  // from above in both
        {1, {0, 2, 0}, {0, 3, 0}},
        {2, {1, 0, 0}, {0, 3, 0}},  // s from below
        {3, {1, 0, 0}, {0, 0, 1}},
        {4, {0, 2, 0}, {0, 0, 1}},  // t from below
    };
    for (const auto& c : cases) {
        ON_3dPoint p;
        ON_3dVector ds, dt;
        ASSERT_TRUE(srf.Ev1Der(1.0, 1.0, p, ds, dt, c.quadrant));
        EXPECT_EQ(ds, c.ds) << "quadrant " << c.quadrant;
        EXPECT_EQ(dt, c.dt) << "quadrant " << c.quadrant;
    }
}

TEST(ONSumSurface, TransposeExchangesTheCurves)
{
    const ON_SumSurface srf = Sweep();
    ON_SumSurface transposed = Sweep();
    ASSERT_TRUE(transposed.Transpose());
    EXPECT_EQ(transposed.Domain(0), srf.Domain(1));
    for (const double s : InteriorSamples(srf.Domain(0))) {
        for (const double t : InteriorSamples(srf.Domain(1))) {
            ExpectNear(srf.PointAt(s, t), transposed.PointAt(t, s), 1e-14);
            // Swapping the parameters swaps the factors of the cross product behind the normal, so
            // it points the other way.
            ExpectNear(-srf.NormalAt(s, t), transposed.NormalAt(t, s), 1e-14);
        }
    }
}

TEST(ONSumSurface, DomainsAreTheCurveDomains)
{
    ON_SumSurface srf = Sweep();
    ASSERT_TRUE(srf.SetDomain(0, 10, 11));
    // The surface stores no domain of its own: setting one reparameterises the curve, and Domain()
    // reads it back from there. Decreasing intervals, directions other than 0 and 1, and a surface
    // without curves are refused.
    EXPECT_EQ(srf.m_curve[0]->Domain(), ON_Interval(10, 11));
    ASSERT_TRUE(srf.SetDomain(1, -1, 0));
    EXPECT_EQ(srf.Domain(1), ON_Interval(-1, 0));
    EXPECT_FALSE(srf.SetDomain(1, 0, -1));
    EXPECT_FALSE(srf.SetDomain(2, 0, 1));
    EXPECT_FALSE(srf.Domain(2).IsValid());
    EXPECT_FALSE(ON_SumSurface().SetDomain(0, 0, 1));
}

TEST(ONSumSurface, TransformMovesPointsForAnyAffineMap)
{
    ON_Xform spin, stretch, move, mirror;
    spin.Rotation(0.8, ON_3dVector(1, 2, -1), ON_3dPoint(0, 1, 1));
    stretch.Scale(2.0, 0.5, 3.0);
    move.Translation(-2, 1, 4);
    mirror.Mirror(ON_3dPoint(1, 1, 1), ON_3dVector(1, -2, 0.5));
    // An arc stays an arc only under similarities; polylines follow any
    // affine map.
    ON_SumSurface ruled;
    ASSERT_TRUE(ruled.Create(ON_PolylineCurve({{0, 0, 0}, {1, 2, 0}, {3, 2, 1}}),
                             ON_PolylineCurve({{4, 4, 4}, {4, 5, 7}, {6, 5, 8}})));
    // The stretch scales the axes unequally, so it is tried on the polyline surface alone. The
    // sweep below, with its arc, gets only the rigid motion and the mirror.
    for (const ON_Xform& x : {move * spin, stretch * spin, mirror * move})
        ExpectSurfaceTransformMovesPoints(ruled, x, 1e-12);
    for (const ON_Xform& x : {move * spin, mirror * move})
        ExpectSurfaceTransformMovesPoints(Sweep(), x, 1e-12);
    ON_SumSurface moved = Sweep();
    // Clearing the box first shows that Transform() works it out from the curves and does not
    // merely move the stored one.
    moved.ClearBoundingBox();
    ASSERT_TRUE(moved.Transform(move));
    EXPECT_TRUE(moved.m_bbox.IsValid()); // recomputed
    EXPECT_FALSE(ON_SumSurface().Transform(move));
}

TEST(ONSumSurface, BoundingBoxHoldsTheSurfaceAndIsCached)
{
    ON_SumSurface srf = Sweep();
    ExpectSurfaceBoxHoldsPoints(srf);
    srf.ClearBoundingBox();
    EXPECT_FALSE(srf.m_bbox.IsValid());
    // s and t vary independently, so the extremes add up. The path's box runs from (5, 5, 5) to
    // (8, 7, 9); with the base point (-5, -5, -5) it leaves the profile's minimum alone and adds
    // (3, 2, 4) to its maximum.
    const ON_BoundingBox a = srf.m_curve[0]->BoundingBox();
    const ON_BoundingBox b = srf.m_curve[1]->BoundingBox();
    const ON_BoundingBox box = srf.BoundingBox();
    EXPECT_FALSE(srf.m_bbox.IsValid()); // computing does not store
    ExpectNear(a.m_min + b.m_min + srf.m_basepoint, box.m_min, 1e-15);
    ExpectNear(a.m_max + b.m_max + srf.m_basepoint, box.m_max, 1e-15);
    ExpectSurfaceBoxHoldsPoints(srf);
}

TEST(ONSumSurface, DuplicateAndCopiesOwnTheirCurves)
{
    const ON_SumSurface srf = Sweep();
    ExpectSurfaceDuplicateIsDeep(srf);
    ON_SumSurface copy(srf);
    // Shared pointers would be deleted by both surfaces, so a copy needs curves of its own.
    EXPECT_NE(copy.m_curve[0], srf.m_curve[0]);
    EXPECT_NE(copy.m_curve[1], srf.m_curve[1]);
    ON_SumSurface assigned;
    assigned = srf;
    EXPECT_NE(assigned.m_curve[1], srf.m_curve[1]);
    ExpectNear(srf.PointAt(1, 1), assigned.PointAt(1, 1), 0.0);
    // Self-assignment must not release the curves before copying from them.
    assigned = assigned;
    ExpectNear(srf.PointAt(1, 1), assigned.PointAt(1, 1), 0.0);
    assigned.Destroy();
    EXPECT_EQ(assigned.m_curve[0], nullptr);
}

// Version, basepoint, box, then the two curve frames.
RecordBytes SumRecord(unsigned char version, std::initializer_list<double> box, const Bytes& c0, const Bytes& c1)
{
    // The base point is fixed at zero, so this fits only surfaces whose second curve starts at the
    // origin, or empty ones. The upper four bits of the version byte are the major version.
    return RecordBytes().Byte(version).Doubles({0, 0, 0}).Doubles(box).Nested(c0).Nested(c1);
}

// The domain is written as [0, length], so the caller must pass the length that matches the ends:
// (1, 2, 3) to (4, 6, 3) differs by (3, 4, 0) and needs 5.
Bytes LineRecord(std::initializer_list<double> ends, double length)
{
    return RecordBytes().Byte(0x10).Doubles(ends).Doubles({0, length}).Int(3).Get();
}

TEST(ONSumSurface, RecordHoldsBasepointBoxAndBothCurves)
{
    // An empty surface still writes all its fields. Its box has minimum x 1 above maximum x -1,
    // which marks it as empty, and null frames hold the places of the curves.
    EXPECT_EQ(RecordOf(ON_SumSurface()),
              SumRecord(0x10, {1, 0, 0, -1, 0, 0}, NullObjectFrame(), NullObjectFrame()).Get());
    ON_SumSurface srf;
    ASSERT_TRUE(srf.Create(ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3)), ON_3dVector(0, 0, 2)));
    // The first line's box is (1, 2, 3) to (4, 6, 3); the extrusion by (0, 0, 2) lifts the maximum
    // z to 5.
    const RecordBytes expected = SumRecord(0x10, {1, 2, 3, 4, 6, 5},
                                           ObjectFrame(kLineCurveUuid, LineRecord({1, 2, 3, 4, 6, 3}, 5)),
                                           ObjectFrame(kLineCurveUuid, LineRecord({0, 0, 0, 0, 0, 2}, 2)));
    EXPECT_EQ(RecordOf(srf), expected.Get());
    EXPECT_EQ(FrameOf(srf), ObjectFrame(kSumSurfaceUuid, expected));
}

TEST(ONSumSurface, WriteObjectReadObjectRoundTrip)
{
    const ON_SumSurface srf = Sweep();
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(srf);
    const ON_SumSurface* sum = ON_SumSurface::Cast(back.get());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->m_basepoint, srf.m_basepoint);
    EXPECT_EQ(sum->m_bbox.m_max, srf.m_bbox.m_max);
    ExpectNear(srf.PointAt(1, 1), sum->PointAt(1, 1), 0.0);
    // Null curve frames are legitimate, so an empty surface reads back as an empty surface, not as
    // a failure.
    back = ExpectRoundTrip(ON_SumSurface());
    ASSERT_NE(ON_SumSurface::Cast(back.get()), nullptr);
    EXPECT_EQ(ON_SumSurface::Cast(back.get())->m_curve[0], nullptr);
}

TEST(ONSumSurface, ReadingRefusesDamagedRecords)
{
    const Bytes line = ObjectFrame(kLineCurveUuid, LineRecord({1, 2, 3, 4, 6, 3}, 5));
    const Bytes box = RecordBytes().Doubles({1, 2, 3, 4, 6, 5}).Get();
    ExpectTruncatedRecordsRefused(kSumSurfaceUuid, SumRecord(0x10, {1, 2, 3, 4, 6, 5}, line, line));
    // Apart from the fault it is named for, a case uses well-formed parts. The revolved surface is
    // a properly framed object, but it is not a curve, so the reader has to check the kind of
    // object it gets and not just that one was read.
    const struct {
        const char* name;
        RecordBytes record;
    } cases[] = {
        {"major version 2", SumRecord(0x20, {1, 2, 3, 4, 6, 5}, line, line)},
        {"second curve missing", SumRecord(0x10, {1, 2, 3, 4, 6, 5}, line, {})},
        {"surface as curve", SumRecord(0x10, {1, 2, 3, 4, 6, 5}, line, FrameOf(ON_RevSurface()))},
        {"unknown class", SumRecord(0x10, {1, 2, 3, 4, 6, 5}, ObjectFrame("01234567-89AB-CDEF-0123-456789ABCDEF", box), line)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFrame(ObjectFrame(kSumSurfaceUuid, c.record)), nullptr);
    }
}

} // namespace
