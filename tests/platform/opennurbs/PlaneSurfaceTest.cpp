/*
 * Checks a flat rectangular surface against its plane, its parameter domains and its extents. A
 * parameter pair is mapped linearly from the domains onto the extents, and the result is read as
 * coordinates in the plane; the tests compute that mapping by hand and compare it on a grid of
 * samples. Transposing, transforming, bounding and copying are then checked against the untouched
 * surface. The second half pins the stored record: a version byte, the plane, the domains and,
 * from version 1.1 on, the extents.
 */
#include "ChunkedRecord.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"
#include "tests/support/ExpectGeometry.h"

#include "platform/opennurbs/ON_PlaneSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Vy::Test::ExpectNear;

// A tilted plane through (1, 2, 3).
ON_Plane Tilted()
{
    // The two vectors are neither unit length nor perpendicular (their dot product is 1), so the
    // tests compare with the axes stored in m_plane, not with these inputs.
    return ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1));
}

// The tilted plane's rectangle [-1, 3] x [2, 4], evaluated over [0,1] x [10, 20].
ON_PlaneSurface Rectangle()
{
    // The surface starts with [0, 1] for each domain and extent. SetExtents leaves the domain
    // alone here, so direction 0 keeps [0, 1]. Parameters (0.5, 15) are the middle of both domains
    // and land on plane coordinates (1, 3).
    ON_PlaneSurface srf(Tilted());
    srf.SetExtents(0, ON_Interval(-1, 3));
    srf.SetExtents(1, ON_Interval(2, 4));
    srf.SetDomain(1, 10, 20);
    return srf;
}

// Includes both ends of the interval. Used in pairs, these values also cover the four corners and
// the edges.
const double kSamples[] = {0.0, 0.2, 0.5, 0.9, 1.0};

TEST(ONPlaneSurface, FromAPlaneTheParametersArePlaneCoordinates)
{
    const ON_PlaneSurface srf(Tilted());
    ASSERT_TRUE(srf.IsValid());
    EXPECT_EQ(srf.Domain(0), ON_Interval(0, 1));
    EXPECT_EQ(srf.Extents(1), ON_Interval(0, 1));
    for (double s : kSamples)
        for (double t : kSamples) {
            ON_3dPoint p;
            ON_3dVector ds, dt;
            ASSERT_TRUE(srf.Ev1Der(s, t, p, ds, dt));
            // Domain and extents are both [0, 1], so the mapping is the identity and exact
            // comparison works.
            EXPECT_EQ(p, srf.m_plane.PointAt(s, t));
            EXPECT_EQ(ds, srf.m_plane.xaxis);
            EXPECT_EQ(dt, srf.m_plane.yaxis);
            ExpectNear(srf.m_plane.zaxis, srf.NormalAt(s, t));
        }
}

TEST(ONPlaneSurface, DomainMapsLinearlyOntoTheExtents)
{
    const ON_PlaneSurface srf = Rectangle();
    ASSERT_TRUE(srf.IsValid());
    for (double a : kSamples)
        for (double b : kSamples) {
            const double s = a;
            const double t = 10.0 + 10.0 * b;
            // Three coordinates for each of six results: the point, two first and three second
            // partials. Filling with -1 shows up a second partial that is left unwritten, which
            // zeros would hide.
            std::vector<double> v(18, -1.0);
            ASSERT_TRUE(srf.Evaluate(s, t, 2, 3, v.data()));
            ExpectNear(srf.m_plane.PointAt(-1.0 + 4.0 * a, 2.0 + 2.0 * b), ON_3dPoint(v[0], v[1], v[2]), 1e-14);
            // The derivative is scaled by extent length over domain length: 4 / 1 in the first
            // direction and 2 / 10 = 0.2 in the second.
            ExpectNear(4.0 * srf.m_plane.xaxis, ON_3dVector(v[3], v[4], v[5]), 1e-15);
            ExpectNear(0.2 * srf.m_plane.yaxis, ON_3dVector(v[6], v[7], v[8]), 1e-15);
            for (int k = 9; k < 18; ++k)
                EXPECT_EQ(v[k], 0.0); // second partials
        }
}

TEST(ONPlaneSurface, TransposeSwapsDirectionsAndFlipsTheNormal)
{
    const ON_PlaneSurface original = Rectangle();
    ON_PlaneSurface t = original;
    ASSERT_TRUE(t.Transpose());
    EXPECT_TRUE(t.IsValid());
    EXPECT_EQ(t.Domain(0), original.Domain(1));
    EXPECT_EQ(t.Extents(1), original.Extents(0));
    for (double a : kSamples)
        for (double b : kSamples) {
            const double s = a;
            const double u = 10.0 + 10.0 * b;
            // The same point is reached with the parameters swapped. The normal turns around
            // because the cross product of the two derivatives changes sign with their order.
            ExpectNear(original.PointAt(s, u), t.PointAt(u, s), 1e-14);
            ExpectNear(-1.0 * original.NormalAt(s, u), t.NormalAt(u, s), 1e-15);
        }
}

TEST(ONPlaneSurface, TransformMovesEveryPoint)
{
    ON_Xform rotate;
    rotate.Rotation(0.7, ON_3dVector(1, 0, 2), ON_3dPoint(0, 1, 0));
    ON_Xform move;
    move.Translation(5, 0, -1);
    ON_Xform scale;
    scale.Scale(ON_3dPoint(2, 2, 2), 3.0);
    // The product applies its right-hand factor first. The scale is uniform, so the rectangle
    // stays a rectangle and plane axes with longer extents can describe the result.
    const ON_Xform xforms[] = {move * rotate, scale, scale * rotate};
    for (const ON_Xform& x : xforms) {
        const ON_PlaneSurface original = Rectangle();
        ON_PlaneSurface moved = original;
        ASSERT_TRUE(moved.Transform(x));
        EXPECT_TRUE(moved.IsValid());
        // Transform changes the plane and the extents, not the domains, so the same parameters
        // still name the same material point.
        EXPECT_EQ(moved.Domain(1), original.Domain(1));
        for (double a : kSamples)
            for (double b : kSamples) {
                const double t = 10.0 + 10.0 * b;
                ExpectNear(x * original.PointAt(a, t), moved.PointAt(a, t), 1e-13);
            }
    }
    // A uniform scale by 3 stretches the extents by 3 about the new origin.
    ON_PlaneSurface scaled = Rectangle();
    ASSERT_TRUE(scaled.Transform(scale));
    // The lengths were 4 and 2, so a factor of 3 gives 12 and 6.
    EXPECT_NEAR(scaled.Extents(0).Length(), 12.0, 1e-13);
    EXPECT_NEAR(scaled.Extents(1).Length(), 6.0, 1e-13);
}

TEST(ONPlaneSurface, BoundingBoxIsTheBoxOfTheCorners)
{
    const ON_PlaneSurface srf = Rectangle();
    const ON_BoundingBox box = srf.BoundingBox();
    ASSERT_TRUE(box.IsValid());
    ON_BoundingBox corners;
    // The box is not yet valid at the first corner, so that call starts it; the later three calls
    // grow it.
    for (double x : {-1.0, 3.0})
        for (double y : {2.0, 4.0})
            corners.Set(srf.m_plane.PointAt(x, y), corners.IsValid());
    EXPECT_EQ(box.m_min, corners.m_min);
    EXPECT_EQ(box.m_max, corners.m_max);
    for (double a : kSamples)
        for (double b : kSamples) {
            const ON_3dPoint p = srf.PointAt(a, 10.0 + 10.0 * b);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(p[k], box.m_min[k] - 1e-14);
                EXPECT_LE(p[k], box.m_max[k] + 1e-14);
            }
        }
    // A surface with empty extents has no corners to bound.
    EXPECT_FALSE(ON_PlaneSurface().BoundingBox().IsValid());
}

TEST(ONPlaneSurface, DefaultIsEmptyAndRefusesBadIntervals)
{
    ON_PlaneSurface srf;
    EXPECT_FALSE(srf.IsValid());
    EXPECT_TRUE(srf.Domain(0).IsEmptyInterval());
    EXPECT_EQ(srf.m_plane, ON_Plane::World_xy);
    // Assigning a plane gives a usable surface at once, with the unit intervals that the last
    // check below still relies on for direction 1.
    srf = ON_Plane::World_xy;
    EXPECT_TRUE(srf.IsValid());
    // Refused in turn: a decreasing interval, a direction above 1, a domain of zero length and a
    // negative direction.
    EXPECT_FALSE(srf.SetExtents(0, ON_Interval(2, 1)));
    EXPECT_FALSE(srf.SetExtents(2, ON_Interval(0, 1)));
    EXPECT_FALSE(srf.SetDomain(0, 1, 1));
    EXPECT_FALSE(srf.SetDomain(-1, 0, 1));
    // Passing true sets the domain to the same interval, so parameters in this direction become
    // plane coordinates again: 6 maps to x = 6.
    ASSERT_TRUE(srf.SetExtents(0, ON_Interval(5, 7), true));
    EXPECT_EQ(srf.Domain(0), ON_Interval(5, 7));
    EXPECT_EQ(srf.PointAt(6, 0.5), ON_3dPoint(6, 0.5, 0));
}

TEST(ONPlaneSurface, DuplicateIsDeepAndKeepsTheClass)
{
    ON_PlaneSurface original = Rectangle();
    const std::unique_ptr<ON_Surface> copy(original.DuplicateSurface());
    const ON_PlaneSurface* plane = ON_PlaneSurface::Cast(copy.get());
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(copy->ClassId(), original.ClassId());
    // The original is changed after copying; if the two shared any of this state, the checks on
    // the copy would see the new values.
    original.SetExtents(0, ON_Interval(0, 100));
    original.m_plane.origin = ON_3dPoint(50, 50, 50);
    EXPECT_EQ(plane->Extents(0), ON_Interval(-1, 3));
    EXPECT_EQ(plane->m_plane.origin, ON_3dPoint(1, 2, 3));
}

// ---------------------------------------------------------------- records

// The world XY plane, domains [0,1] x [0,2], extents [-1,1] x [0,4]:
// version 1.1, the plane (origin, axes, equation), both domains, both
// extents.
ON_PlaneSurface SmallRectangle()
{
    ON_PlaneSurface srf(ON_Plane::World_xy);
    srf.SetDomain(1, 0, 2);
    srf.SetExtents(0, ON_Interval(-1, 1));
    srf.SetExtents(1, ON_Interval(0, 4));
    return srf;
}

// Sixteen doubles: the origin, the x, y and z axes, then the four equation coefficients. This must
// stay above kSmallRecord, which uses it while being initialized.
const Bytes kPlaneBytes = OnTest::RecordBytes()
                              .Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1})
                              .Doubles({0, 0, 1, 0})
                              .Get();

// The version byte holds the major number in its high half and the minor in its low half, so 0x11
// is 1.1. At 8 bytes a double the record has 1 + 128 + 32 + 32 = 193 bytes.
const Bytes kSmallRecord = OnTest::RecordBytes()
                               .Byte(0x11)
                               .Append(kPlaneBytes)
                               .Doubles({0, 1, 0, 2})
                               .Doubles({-1, 1, 0, 4})
                               .Get();

TEST(ONPlaneSurfaceRecord, WritesAndReadsOpenNurbsBytes)
{
    EXPECT_EQ(WriteRecord(SmallRectangle()), kSmallRecord);
    ON_PlaneSurface back;
    ASSERT_TRUE(ReadRecord(kSmallRecord, back));
    EXPECT_EQ(back.m_plane, ON_Plane::World_xy);
    EXPECT_EQ(back.Domain(0), ON_Interval(0, 1));
    EXPECT_EQ(back.Domain(1), ON_Interval(0, 2));
    EXPECT_EQ(back.Extents(0), ON_Interval(-1, 1));
    EXPECT_EQ(back.Extents(1), ON_Interval(0, 4));
}

TEST(ONPlaneSurfaceRecord, VersionOneZeroHasNoExtents)
{
    // 0x10 is version 1.0, which ends after the domains. Reading it must fill the extents from
    // them, hence [0, 1] and [0, 2] below.
    const Bytes old = OnTest::RecordBytes().Byte(0x10).Append(kPlaneBytes).Doubles({0, 1, 0, 2}).Get();
    ON_PlaneSurface back;
    ASSERT_TRUE(ReadRecord(old, back));
    EXPECT_EQ(back.Extents(0), ON_Interval(0, 1));
    EXPECT_EQ(back.Extents(1), ON_Interval(0, 2));
}

TEST(ONPlaneSurfaceRecord, RoundTripsThroughWriteObject)
{
    const ON_PlaneSurface original = Rectangle();
    MemoryArchive a(ON::write);
    ASSERT_TRUE(a.WriteObject(original));
    MemoryArchive r(ON::read, a.Bytes());
    ON_Object* raw = nullptr;
    ASSERT_EQ(r.ReadObject(&raw), 1);
    // The caller owns what ReadObject returns.
    const std::unique_ptr<ON_Object> object(raw);
    const ON_PlaneSurface* back = ON_PlaneSurface::Cast(object.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_plane, original.m_plane);
    // Stored as bits rather than recomputed, so the equation must come back exactly equal even for
    // a tilted plane.
    EXPECT_EQ(back->m_plane.plane_equation, original.m_plane.plane_equation);
    for (int dir = 0; dir < 2; ++dir) {
        EXPECT_EQ(back->Domain(dir), original.Domain(dir));
        EXPECT_EQ(back->Extents(dir), original.Extents(dir));
    }
}

TEST(ONPlaneSurfaceRecord, TruncatedAndNewerRecordsAreRefused)
{
    // Tries each shorter length, from empty to one byte missing. At 161 bytes the record ends just
    // after the domains, like a whole version 1.0 record, but its first byte still says 1.1, so it
    // must be refused.
    for (std::size_t n = 0; n < kSmallRecord.size(); ++n) {
        ON_PlaneSurface srf = Rectangle();
        EXPECT_FALSE(ReadRecord(Bytes(kSmallRecord.begin(), kSmallRecord.begin() + n), srf)) << n;
        // Nothing was taken from the partial record.
        EXPECT_EQ(srf.Extents(0), ON_Interval(-1, 3)) << n;
    }
    Bytes newer = kSmallRecord;
    // Major version 2: the rest of the record is complete and readable, so the version alone
    // causes the refusal.
    newer[0] = 0x21;
    ON_PlaneSurface srf;
    EXPECT_FALSE(ReadRecord(newer, srf));
}

} // namespace
