/*
 * Checks ON_RevSurface, which turns a profile curve about an axis: m_t is the parameter interval
 * mapped onto the angles in m_angle, and a flag swaps the two surface directions. Cylinder and
 * Sphere have points and normals known in closed form, while Vase is a general case for comparing
 * a surface with its transposed, transformed or copied self. The surface owns m_curve, so the
 * builders hand over a curve made with new, and a test that replaces one deletes the old one
 * first. The record tests nest a line curve's complete object frame inside the surface's record,
 * then compare bytes, read them back and try damaged ones.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace OnTest;

constexpr const char* kRevSurfaceUuid = "A16220D3-163B-11d4-8000-0010830122F0";
// The profile has its own class uuid because it is stored as a complete object inside the
// surface's record.
constexpr const char* kLineCurveUuid = "4ED7D4DB-E947-11d3-BFE5-0010830122F0";

// The unit cylinder of height 2 about the z axis: profile (1,0,0)-(1,0,2).
ON_RevSurface Cylinder()
{
    ON_RevSurface srf;
    // Axis and angles stay at their defaults, the z axis and a full turn. The line is parametrized
    // by length, so the second domain is [0, 2].
    srf.m_curve = new ON_LineCurve(ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 2));
    return srf;
}

// The sphere of radius 2 about the origin: a half circle from the south
// pole through (2, 0, 0) to the north pole, by arc length.
ON_RevSurface Sphere()
{
    // With these plane axes the angle 0 lies at (0, 0, -2), a quarter turn at (2, 0, 0) and a half
    // turn at (0, 0, 2). Running from south to north makes Ds x Dt point outward.
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, -1), ON_3dVector(1, 0, 0));
    ON_RevSurface srf;
    srf.m_curve = new ON_ArcCurve(ON_Arc(ON_Circle(plane, 2.0), ON_PI));
    return srf;
}

// A part turn of a bent profile about a tilted axis.
ON_RevSurface Vase()
{
    ON_RevSurface srf;
    srf.m_curve = new ON_ArcCurve(
        ON_Arc(ON_Circle(ON_Plane(ON_3dPoint(3, 0, 1), ON_3dVector(1, 0, 1), ON_3dVector(0, 1, 0)), 1.5), 2.0));
    srf.m_axis = ON_Line(ON_3dPoint(0, 1, -1), ON_3dPoint(0.5, 1, 3));
    srf.m_angle.Set(0.3, 2.2);
    // Differs from m_angle on purpose: 1.9 radians over a parameter length of 2 scale Ds by 0.95.
    // On the full-turn surfaces the two intervals agree, and mixing them up would go unnoticed.
    srf.m_t.Set(-1, 1);
    return srf;
}

TEST(ONRevSurface, DefaultIsAFullTurnAboutZWithoutProfile)
{
    const ON_RevSurface srf;
    EXPECT_EQ(srf.m_curve, nullptr);
    EXPECT_EQ(srf.m_axis.from, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(srf.m_axis.to, ON_3dPoint(0, 0, 1));
    EXPECT_EQ(srf.m_angle, ON_Interval(0, ON_2PI));
    EXPECT_EQ(srf.m_t, ON_Interval(0, ON_2PI));
    EXPECT_FALSE(srf.m_bTransposed);
    EXPECT_FALSE(srf.m_bbox.IsValid());
    EXPECT_FALSE(srf.IsValid());
    EXPECT_EQ(srf.Dimension(), 3);
    EXPECT_EQ(srf.ObjectType(), ON::surface_object);
    EXPECT_EQ(srf.Domain(0), ON_Interval(0, ON_2PI));
    // The second direction takes its domain from the profile, so without one there is no valid
    // domain and evaluation fails, which PointAt reports as UnsetPoint.
    EXPECT_FALSE(srf.Domain(1).IsValid());
    EXPECT_EQ(srf.PointAt(0, 0), ON_3dPoint::UnsetPoint);
    EXPECT_FALSE(srf.BoundingBox().IsValid());
}

TEST(ONRevSurface, CylinderPointsPartialsAndNormals)
{
    const ON_RevSurface srf = Cylinder();
    ASSERT_TRUE(srf.IsValid());
    EXPECT_EQ(srf.Domain(1), ON_Interval(0, 2));
    for (const double s : {0.0, 0.7, ON_HALFPI, 3.0, 5.5}) {
        for (const double t : {0.0, 0.5, 2.0}) {
            SCOPED_TRACE(testing::Message() << "s " << s << " t " << t);
            // Derivatives up to order 2 in two parameters make six vectors of three doubles.
            double v[18] = {};
            ASSERT_TRUE(srf.Evaluate(s, t, 2, 3, v));
            const ON_3dVector radial(std::cos(s), std::sin(s), 0);
            ExpectNear(ON_3dPoint(radial.x, radial.y, t), ON_3dPoint(v[0], v[1], v[2]), 1e-15);
            ExpectNear(ON_3dVector(-radial.y, radial.x, 0), ON_3dVector(v[3], v[4], v[5]), 1e-15);  // Ds
            ExpectNear(ON_3dVector(0, 0, 1), ON_3dVector(v[6], v[7], v[8]), 1e-15);                 // Dt
            ExpectNear(-radial, ON_3dVector(v[9], v[10], v[11]), 1e-15);                          // Dss
            ExpectNear(ON_3dVector(0, 0, 0), ON_3dVector(v[12], v[13], v[14]), 1e-15);            // Dst
            ExpectNear(ON_3dVector(0, 0, 0), ON_3dVector(v[15], v[16], v[17]), 1e-15);            // Dtt
            // Ds x Dt = (-sin s, cos s, 0) x (0, 0, 1) = (cos s, sin s, 0), so the normal points
            // away from the axis.
            ExpectNear(radial, srf.NormalAt(s, t), 1e-15);
        }
    }
}

TEST(ONRevSurface, SpherePointsAndPoleNormals)
{
    const ON_RevSurface srf = Sphere();
    ASSERT_TRUE(srf.IsValid());
    const ON_Interval d1 = srf.Domain(1);
    for (const double s : Samples(srf.Domain(0), 7)) {
        for (const double t : Samples(d1, 6)) {
            const ON_3dPoint p = srf.PointAt(s, t);
            EXPECT_NEAR(p.DistanceTo(ON_3dPoint(0, 0, 0)), 2.0, 1e-14);
            // A point on the sphere divided by the radius 2 is its outward unit normal. The poles
            // are left to the checks after the loop, as Ds x Dt vanishes there.
            if (t != d1[0] && t != d1[1])
                ExpectNear(ON_3dVector(p) / 2.0, srf.NormalAt(s, t), 1e-14);
        }
        // At the poles the turn stands still (Ds = 0); the normal is the
        // limit of the nearby normals.
        ExpectNear(ON_3dVector(0, 0, -1), srf.NormalAt(s, d1[0]), 1e-14);
        ExpectNear(ON_3dVector(0, 0, 1), srf.NormalAt(s, d1[1]), 1e-14);
    }
}

TEST(ONRevSurface, AngleParameterIsMappedOntoTheAngleInterval)
{
    ON_RevSurface srf = Cylinder();
    srf.m_angle.Set(ON_HALFPI, ON_PI);
    srf.m_t.Set(0, 1);
    ON_3dPoint p;
    ON_3dVector ds, dt;
    ASSERT_TRUE(srf.Ev1Der(0.5, 1.0, p, ds, dt));
    // s = 0.5 is halfway through [0, 1], so the angle is halfway from pi/2 to pi, which is 0.75
    // pi.
    const double a = 0.75 * ON_PI;
    ExpectNear(ON_3dPoint(std::cos(a), std::sin(a), 1), p, 1e-15);
    // The factor is the chain rule's: the angle grows by pi/2 while the parameter grows by 1.
    ExpectNear(ON_HALFPI * ON_3dVector(-std::sin(a), std::cos(a), 0), ds, 1e-15);
    ExpectSurfaceDerivativesMatchDifferences(srf, 1e-8);
    ExpectSurfaceDerivativesMatchDifferences(Vase(), 1e-7);
}

TEST(ONRevSurface, TransposeSwapsTheParameters)
{
    const ON_RevSurface srf = Vase();
    ON_RevSurface transposed = Vase();
    ASSERT_TRUE(transposed.Transpose());
    EXPECT_TRUE(transposed.m_bTransposed);
    EXPECT_EQ(transposed.Domain(0), srf.Domain(1));
    EXPECT_EQ(transposed.Domain(1), srf.Domain(0));
    for (const double s : InteriorSamples(srf.Domain(0))) {
        for (const double t : InteriorSamples(srf.Domain(1))) {
            double a[18], b[18];
            ASSERT_TRUE(srf.Evaluate(s, t, 2, 3, a));
            ASSERT_TRUE(transposed.Evaluate(t, s, 2, 3, b));
            // Rows: P, Ds, Dt, Dss, Dst, Dtt; transposing swaps s and t.
            const int swap_of[6] = {0, 2, 1, 5, 4, 3};
            // Row 1 of a (Ds) is compared with row 2 of b (Dt), and row 3 with row 5; the point
            // and Dst stay in place. The tolerance 0.0 demands identical values, not merely close
            // ones.
            for (int row = 0; row < 6; ++row)
                ExpectNear(ON_3dVector(a[3 * row], a[3 * row + 1], a[3 * row + 2]),
                           ON_3dVector(b[3 * swap_of[row]], b[3 * swap_of[row] + 1], b[3 * swap_of[row] + 2]), 0.0);
            // Exchanging the factors of a cross product changes its sign, so transposing turns the
            // surface over.
            ExpectNear(-srf.NormalAt(s, t), transposed.NormalAt(t, s), 1e-15);
        }
    }
    ASSERT_TRUE(transposed.SetDomain(0, 5, 6)); // the profile's direction now
    EXPECT_EQ(transposed.m_curve->Domain(), ON_Interval(5, 6));
    // Direction 1 is now the turn: only the parameter interval m_t changes, where the call for
    // direction 0 changed the domain of the profile itself.
    ASSERT_TRUE(transposed.SetDomain(1, 7, 8));
    EXPECT_EQ(transposed.m_t, ON_Interval(7, 8));
    EXPECT_FALSE(transposed.SetDomain(1, 8, 8));
}

TEST(ONRevSurface, SetAngleRadiansKeepsATurnOfAtMostTwoPi)
{
    const struct {
        double a0, a1;
        bool ok;
        ON_Interval angle;
    } cases[] = {
        {0.5, 2.0, true, {0.5, 2.0}},
        {1.0, 1.0, true, {1.0, 1.0 + ON_2PI}},    // no turn: a full one
        {1.0, 9.0, true, {1.0, 1.0 + ON_2PI}},    // more than a turn: one turn
        {2.0, 1.0, false, {0.0, ON_2PI}},         // unchanged
    };
    for (const auto& c : cases) {
        // A new surface for each row, so the refused row can expect the default angles [0, 2pi] as
        // the unchanged value.
        ON_RevSurface srf;
        EXPECT_EQ(srf.SetAngleRadians(c.a0, c.a1), c.ok) << c.a0 << " " << c.a1;
        EXPECT_EQ(srf.m_angle, c.angle) << c.a0 << " " << c.a1;
    }
}

TEST(ONRevSurface, ValidityTable)
{
    ON_RevSurface flat_profile = Cylinder();
    ON_LineCurve* flat = new ON_LineCurve(ON_2dPoint(1, 0), ON_2dPoint(1, 2));
    // The surface owns its profile; overwriting the pointer without this delete would leak the
    // line made by Cylinder.
    delete flat_profile.m_curve;
    flat_profile.m_curve = flat;
    ON_RevSurface no_axis = Cylinder();
    no_axis.m_axis.to = no_axis.m_axis.from;
    ON_RevSurface too_far = Cylinder();
    // 7 is just above 2pi, about 6.283, so the surface would overlap itself.
    too_far.m_angle.Set(0, 7);
    ON_RevSurface no_turn = Cylinder();
    no_turn.m_angle.Set(1, 1);
    ON_RevSurface backwards = Cylinder();
    backwards.m_t.Set(1, 0);
    const struct {
        const char* name;
        // A temporary such as Cylinder() bound to this reference by the braced initializer lives
        // as long as cases. Giving the struct a constructor would end that and leave the
        // references dangling.
        const ON_RevSurface& srf;
        bool valid;
    } cases[] = {
        {"cylinder", Cylinder(), true},
        {"vase", Vase(), true},
        {"no profile", ON_RevSurface(), false},
        {"2-D profile", flat_profile, false},
        {"degenerate axis", no_axis, false},
        {"turn above 2pi", too_far, false},
        {"no turn", no_turn, false},
        {"decreasing parameters", backwards, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.srf.IsValid(), c.valid) << c.name;
}

TEST(ONRevSurface, TransformMovesPointsAndKeepsMirrorImages)
{
    ON_Xform spin, scale, move, mirror;
    spin.Rotation(0.8, ON_3dVector(1, 2, -1), ON_3dPoint(0, 1, 1));
    // One factor for all directions keeps circles circular. Unequal factors would in general make
    // the sections elliptic, which no turned profile can represent.
    scale.Scale(ON_3dPoint(1, 0, 0), 1.5);
    move.Translation(-2, 1, 4);
    // A mirror reverses the sense of turning. Mapping only the profile and the two axis points
    // would run the angles the wrong way round, so this case needs more than moving the parts.
    mirror.Mirror(ON_3dPoint(1, 1, 1), ON_3dVector(1, -2, 0.5));
    for (const ON_Xform& x : {move * spin * scale, mirror, mirror * spin}) {
        ExpectSurfaceTransformMovesPoints(Vase(), x, 1e-12);
        ExpectSurfaceTransformMovesPoints(Sphere(), x, 1e-12);
    }
    ON_RevSurface mirrored = Cylinder();
    ASSERT_TRUE(mirrored.Transform(mirror));
    EXPECT_TRUE(mirrored.IsValid());
    EXPECT_TRUE(mirrored.m_bbox.IsValid()); // recomputed
    // Without a profile there is nothing to move, and Transform has to report failure.
    EXPECT_FALSE(ON_RevSurface().Transform(move));
}

TEST(ONRevSurface, BoundingBoxHoldsTheSurface)
{
    for (const ON_RevSurface& srf : {Cylinder(), Sphere(), Vase()})
        ExpectSurfaceBoxHoldsPoints(srf);
    const ON_BoundingBox box = Cylinder().BoundingBox();
    ExpectNear(ON_3dPoint(-1, -1, 0), box.m_min, 1e-15);
    ExpectNear(ON_3dPoint(1, 1, 2), box.m_max, 1e-15);

    // A half turn of a profile on the axis side.
    ON_RevSurface half = Cylinder();
    half.m_angle.Set(0, ON_PI);
    // From 0 to pi the turn takes x from 1 to -1 while y stays between 0 and 1. The box of a full
    // turn would start at y = -1 instead.
    ExpectNear(ON_3dPoint(-1, 0, 0), half.BoundingBox().m_min, 1e-15);
    ExpectNear(ON_3dPoint(1, 1, 2), half.BoundingBox().m_max, 1e-15);
}

TEST(ONRevSurface, CachedBoxIsUsedUntilCleared)
{
    ON_RevSurface srf = Cylinder();
    (void)srf.BoundingBox();
    EXPECT_FALSE(srf.m_bbox.IsValid()); // computing does not store
    // Deliberately far too large: the true corner is (1, 1, 2), so getting (5, 5, 5) back shows
    // that the stored box was used and not a computed one.
    srf.m_bbox = ON_BoundingBox(ON_3dPoint(-5, -5, -5), ON_3dPoint(5, 5, 5));
    EXPECT_EQ(srf.BoundingBox().m_max, ON_3dPoint(5, 5, 5));
    srf.ClearBoundingBox();
    EXPECT_EQ(srf.BoundingBox().m_max.z, 2.0);
}

TEST(ONRevSurface, DuplicateAndCopiesOwnTheirProfile)
{
    const ON_RevSurface srf = Vase();
    ExpectSurfaceDuplicateIsDeep(srf);
    ON_RevSurface copy(srf);
    // Different pointers matter because each surface deletes its own profile; a shared one would
    // be deleted twice.
    EXPECT_NE(copy.m_curve, srf.m_curve);
    // Starts with a profile of another type, so the assignment has to replace a curve and not just
    // fill a null pointer.
    ON_RevSurface assigned = Cylinder();
    assigned = srf;
    EXPECT_NE(assigned.m_curve, srf.m_curve);
    EXPECT_EQ(assigned.m_angle, srf.m_angle);
    ExpectNear(srf.PointAt(0.2, 0.5), assigned.PointAt(0.2, 0.5), 0.0);
    // Destroy returns the surface to its default state, the parameter interval included, rather
    // than only dropping the profile.
    assigned.Destroy();
    EXPECT_EQ(assigned.m_curve, nullptr);
    EXPECT_EQ(assigned.m_t, ON_Interval(0, ON_2PI));
}

Bytes LineRecord()
{
    // From (1, 2, 3) to (4, 6, 3) the differences are 3, 4 and 0, so the length and the end of the
    // domain are 5. The profile set in the record test below uses the same points and has to
    // change with these.
    return RecordBytes().Byte(0x10).Doubles({1, 2, 3, 4, 6, 3}).Doubles({0, 5}).Int(3).Get();
}

// Version 2.0: axis, angles, parameters, box, transposed, curve flag,
// curve.
RecordBytes RevRecord(unsigned char version, bool with_parameters, unsigned char have_curve, const Bytes& curve)
{
    RecordBytes r;
    // Axis and angles are those of a default surface, so the result matches only surfaces that
    // leave these fields alone.
    r.Byte(version).Doubles({0, 0, 0, 0, 0, 1}).Doubles({0, ON_2PI});
    if (with_parameters)
        r.Doubles({0, ON_2PI});
    // Nested keeps the profile's frame out of the CRC of the surrounding data chunk. The flag is
    // passed apart from the curve bytes so that a record can announce a profile it does not hold.
    r.EmptyBox().Int(0).Byte(have_curve).Nested(curve);
    return r;
}

TEST(ONRevSurface, RecordHoldsAxisIntervalsBoxFlagAndProfile)
{
    ON_RevSurface srf;
    // Without a profile the record ends at the flag 0, and no null object frame follows.
    EXPECT_EQ(RecordOf(srf), RevRecord(0x20, true, 0, {}).Get());
    srf.m_curve = new ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3));
    const RecordBytes expected = RevRecord(0x20, true, 1, ObjectFrame(kLineCurveUuid, LineRecord()));
    EXPECT_EQ(RecordOf(srf), expected.Get());
    EXPECT_EQ(FrameOf(srf), ObjectFrame(kRevSurfaceUuid, expected));
}

TEST(ONRevSurface, WriteObjectReadObjectRoundTrip)
{
    ON_RevSurface srf = Vase();
    // Transposing and moving first give the flag and the stored box values that differ from the
    // defaults, so losing either in the record would show.
    srf.Transpose();
    ON_Xform move;
    move.Translation(1, 2, 3);
    srf.Transform(move); // fills the cached box
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(srf);
    const ON_RevSurface* rev = ON_RevSurface::Cast(back.get());
    ASSERT_NE(rev, nullptr);
    EXPECT_TRUE(rev->m_bTransposed);
    EXPECT_EQ(rev->m_angle, srf.m_angle);
    EXPECT_EQ(rev->m_t, srf.m_t);
    EXPECT_EQ(rev->m_bbox.m_min, srf.m_bbox.m_min);
    // The nested frame carries the class uuid, which is how the profile comes back as an arc and
    // not as some other curve.
    ASSERT_NE(ON_ArcCurve::Cast(rev->m_curve), nullptr);
    ExpectNear(srf.PointAt(0.1, 0.2), rev->PointAt(0.1, 0.2), 0.0);
    ExpectRoundTrip(ON_RevSurface());
}

TEST(ONRevSurface, ReadsVersionOneRecords)
{
    // Version 1.0 has no parameter interval, so the angle interval has to serve as both, as the
    // check on m_t shows.
    std::unique_ptr<ON_Object> back =
        ReadFrame(ObjectFrame(kRevSurfaceUuid, RevRecord(0x10, false, 1, ObjectFrame(kLineCurveUuid, LineRecord()))));
    const ON_RevSurface* rev = ON_RevSurface::Cast(back.get());
    ASSERT_NE(rev, nullptr);
    EXPECT_EQ(rev->m_t, rev->m_angle);
    EXPECT_NE(ON_LineCurve::Cast(rev->m_curve), nullptr);
}

TEST(ONRevSurface, ReadingRefusesDamagedRecords)
{
    const Bytes line = ObjectFrame(kLineCurveUuid, LineRecord());
    ExpectTruncatedRecordsRefused(kRevSurfaceUuid, RevRecord(0x20, true, 1, line));
    const struct {
        const char* name;
        // Kept as RecordBytes because plain Bytes forget which part is nested. The CRC would then
        // cover the profile's frame too, and a row could be refused for that instead of for its
        // own damage.
        RecordBytes record;
    } cases[] = {
        {"major version 3", RevRecord(0x30, true, 1, line)},
        {"major version 0", RevRecord(0x00, true, 1, line)},
        {"announced profile missing", RevRecord(0x20, true, 1, {})},
        {"null profile", RevRecord(0x20, true, 1, NullObjectFrame())},
        {"surface as profile", RevRecord(0x20, true, 1, FrameOf(Cylinder()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last two rows hold well-formed frames in the profile's place, but a null object and
        // a surface are not curves, so the whole surface has to be refused.
        EXPECT_EQ(ReadFrame(ObjectFrame(kRevSurfaceUuid, c.record)), nullptr);
    }
}

} // namespace
