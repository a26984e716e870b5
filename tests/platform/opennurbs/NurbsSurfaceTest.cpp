/*
 * Checks NURBS surfaces against shapes whose points can be computed independently, then checks the
 * byte record they are stored in. Three builders supply the surfaces: a non-rational bilinear
 * patch, a rational quarter cylinder and an uneven rational patch. The first two have the domain
 * [0,1] in both directions, so samples serve directly as parameters, while the third needs them
 * mapped through its domain. The record tests start from one hand-built byte string for the
 * bilinear patch, which is compared with the written bytes, read back, cut short and altered at
 * fixed offsets.
 */
#include "ChunkedRecord.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"
#include "tests/support/ExpectGeometry.h"

#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Vy::Test::ExpectNear;

const double kHalfRoot2 = std::sqrt(0.5);

// The first index follows s, the second t. The corners do not lie in one plane, so the mixed
// partial is not zero: (0,2,-1) - (0,2,1) = (0,0,-2).
const ON_3dPoint kCorner[2][2] = {{{0, 0, 0}, {0, 2, 1}}, {{3, 0, 0}, {3, 2, -1}}};

// The bilinear patch through the four corners, on [0,1] x [0,1].
ON_NurbsSurface Bilinear()
{
    ON_NurbsSurface s(3, false, 2, 2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            s.SetCV(i, j, kCorner[i][j]);
    s.MakeClampedUniformKnotVector(0);
    s.MakeClampedUniformKnotVector(1);
    return s;
}

// Works from the corners alone, so the expected values do not depend on ON_NurbsSurface. At (0.5,
// 0.5) it gives the mean of the corners, (1.5, 1, 0).
ON_3dPoint BilinearPoint(double s, double t)
{
    return (1 - s) * (1 - t) * kCorner[0][0] + (1 - s) * t * kCorner[0][1] + s * (1 - t) * kCorner[1][0] +
           s * t * kCorner[1][1];
}

// A quarter of the unit cylinder: s runs along the rational quarter circle
// from (1,0) to (0,1), t along the axis from z = 0 to z = 2.
ON_NurbsSurface QuarterCylinder()
{
    ON_NurbsSurface srf(3, true, 3, 2, 3, 2);
    const double xyw[3][3] = {{1, 0, 1}, {1, 1, kHalfRoot2}, {0, 1, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) {
            const double w = xyw[i][2];
            // An ON_4dPoint is homogeneous, so x, y and z go in already multiplied by w. Without
            // that the middle points would land at about (1.41, 1.41) instead of (1, 1).
            srf.SetCV(i, j, ON_4dPoint(w * xyw[i][0], w * xyw[i][1], w * 2.0 * j, w));
        }
    srf.MakeClampedUniformKnotVector(0);
    srf.MakeClampedUniformKnotVector(1);
    return srf;
}

// A rational biquadratic-by-cubic patch with uneven weights and knots.
ON_NurbsSurface Wavy()
{
    ON_NurbsSurface srf(3, true, 3, 4, 4, 5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            const double w = 0.5 + 0.25 * ((i + 2 * j) % 3);
            srf.SetCV(i, j, ON_4dPoint(w * i, w * j, w * std::sin(i + 0.7 * j), w));
        }
    srf.MakeClampedUniformKnotVector(0, 0.5);
    srf.MakeClampedUniformKnotVector(1, 1.0);
    // Order 4 with five points gives 4 + 5 - 2 = 7 knots: indices 0 to 2 are the start, 4 to 6 the
    // end, and 3 is the one in between, moved from 1 to 1.3.
    srf.SetKnot(1, 3, 1.3); // uneven interior knots
    return srf;
}

// Rows of the point and all partials to total order der_count.
std::vector<ON_3dVector> Rows(const ON_Surface& srf, double s, double t, int der_count, int quadrant = 0)
{
    // The partials form a triangle: 1 + 2 + 3 = 6 rows for der_count 2, in the order point, Ds,
    // Dt, Dss, Dst, Dtt.
    const std::size_t n = static_cast<std::size_t>((der_count + 1) * (der_count + 2) / 2);
    std::vector<double> v(3 * n);
    EXPECT_TRUE(srf.Evaluate(s, t, der_count, 3, v.data(), quadrant));
    std::vector<ON_3dVector> rows;
    for (std::size_t k = 0; k < n; ++k)
        rows.emplace_back(v[3 * k], v[3 * k + 1], v[3 * k + 2]);
    return rows;
}

const double kSamples[] = {0.0, 0.15, 0.5, 0.8, 1.0};

TEST(ONNurbsSurface, BilinearPatchInterpolatesItsCorners)
{
    const ON_NurbsSurface srf = Bilinear();
    ASSERT_TRUE(srf.IsValid());
    for (double s : kSamples)
        for (double t : kSamples) {
            const std::vector<ON_3dVector> r = Rows(srf, s, t, 2);
            ExpectNear(ON_3dVector(BilinearPoint(s, t)), r[0]);
            ExpectNear((1 - t) * (kCorner[1][0] - kCorner[0][0]) + t * (kCorner[1][1] - kCorner[0][1]), r[1]);
            ExpectNear((1 - s) * (kCorner[0][1] - kCorner[0][0]) + s * (kCorner[1][1] - kCorner[1][0]), r[2]);
            EXPECT_EQ(r[3], ON_3dVector::ZeroVector); // Dss
            ExpectNear((kCorner[1][1] - kCorner[1][0]) - (kCorner[0][1] - kCorner[0][0]), r[4]);
            EXPECT_EQ(r[5], ON_3dVector::ZeroVector); // Dtt
        }
}

TEST(ONNurbsSurface, RationalQuarterCylinderLiesOnTheCylinder)
{
    const ON_NurbsSurface srf = QuarterCylinder();
    ASSERT_TRUE(srf.IsValid());
    for (double s : kSamples)
        for (double t : kSamples) {
            const ON_3dPoint p = srf.PointAt(s, t);
            // This holds only if the weights take effect: with equal weights the quadratic would
            // pass through (0.75, 0.75) at s = 0.5, at radius 1.06.
            EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-15);
            EXPECT_NEAR(p.z, 2.0 * t, 1e-15);
            // The normal is radial.
            const ON_3dVector n = srf.NormalAt(s, t);
            // (x, y, 0) has length 1 here, so the product is the cosine of the angle to the
            // radius; fabs accepts a normal pointing in or out.
            EXPECT_NEAR(std::fabs(n * ON_3dVector(p.x, p.y, 0)), 1.0, 1e-14);
            EXPECT_NEAR(n.z, 0.0, 1e-15);
        }
    ExpectNear(ON_3dPoint(kHalfRoot2, kHalfRoot2, 1), srf.PointAt(0.5, 0.5));
}

TEST(ONNurbsSurface, PartialsAgreeWithFiniteDifferences)
{
    const ON_NurbsSurface srf = Wavy();
    ASSERT_TRUE(srf.IsValid());
    const double h = 1e-5;
    const ON_Interval ds = srf.Domain(0);
    const ON_Interval dt = srf.Domain(1);
    // These fractions keep s - h and s + h inside the domain and on one side of the interior knot
    // at 0.5; across it the second s partial of a degree 2 surface may jump.
    for (double a : {0.1, 0.45, 0.9})
        for (double b : {0.2, 0.55, 0.85}) {
            const double s = ds.ParameterAt(a);
            const double t = dt.ParameterAt(b);
            const std::vector<ON_3dVector> r = Rows(srf, s, t, 2);
            const std::vector<ON_3dVector> s0 = Rows(srf, s - h, t, 1), s1 = Rows(srf, s + h, t, 1);
            const std::vector<ON_3dVector> t0 = Rows(srf, s, t - h, 1), t1 = Rows(srf, s, t + h, 1);
            ExpectNear((s1[0] - s0[0]) / (2 * h), r[1], 1e-6);
            ExpectNear((t1[0] - t0[0]) / (2 * h), r[2], 1e-6);
            // Second partials are checked by differences of the evaluated first ones. Dst is
            // reached twice, as the t change of Ds and as the s change of Dt, and both must match
            // row 4.
            ExpectNear((s1[1] - s0[1]) / (2 * h), r[3], 1e-5);
            ExpectNear((t1[1] - t0[1]) / (2 * h), r[4], 1e-5);
            ExpectNear((s1[2] - s0[2]) / (2 * h), r[4], 1e-5);
            ExpectNear((t1[2] - t0[2]) / (2 * h), r[5], 1e-5);
        }
}

TEST(ONNurbsSurface, TransposeSwapsTheParametersAndFlipsTheNormal)
{
    const ON_NurbsSurface surfaces[] = {Bilinear(), QuarterCylinder(), Wavy()};
    for (const ON_NurbsSurface& original : surfaces) {
        ON_NurbsSurface t = original;
        // The transposed surface at (u, s) is the original at (s, u), so the first partials trade
        // places and their cross product, the normal, changes sign.
        ASSERT_TRUE(t.Transpose());
        EXPECT_TRUE(t.IsValid());
        EXPECT_EQ(t.Domain(0), original.Domain(1));
        EXPECT_EQ(t.Domain(1), original.Domain(0));
        for (double a : kSamples)
            for (double b : kSamples) {
                const double s = original.Domain(0).ParameterAt(a);
                const double u = original.Domain(1).ParameterAt(b);
                ExpectNear(original.PointAt(s, u), t.PointAt(u, s), 1e-14);
                if (a > 0 && a < 1 && b > 0 && b < 1)
                    ExpectNear(-1.0 * original.NormalAt(s, u), t.NormalAt(u, s), 1e-12);
            }
    }
}

TEST(ONNurbsSurface, TransformMovesEveryPoint)
{
    ON_Xform rotate;
    rotate.Rotation(1.1, ON_3dVector(0, 1, 1), ON_3dPoint(2, 0, 0));
    ON_Xform move;
    move.Translation(-1, 4, 2);
    ON_Xform projective(1.0);
    // The last row makes w = 1 + 0.2 * y, so a point at y = 2 is divided by 1.4. The bilinear
    // patch has no weights of its own, so its image needs them to stay exact.
    projective.m_xform[3][1] = 0.2;
    const ON_Xform xforms[] = {move * rotate, projective};
    const ON_NurbsSurface surfaces[] = {Bilinear(), QuarterCylinder()};
    for (const ON_Xform& x : xforms)
        for (const ON_NurbsSurface& original : surfaces) {
            ON_NurbsSurface moved = original;
            ASSERT_TRUE(moved.Transform(x));
            for (double s : kSamples)
                for (double t : kSamples)
                    ExpectNear(x * original.PointAt(s, t), moved.PointAt(s, t), 1e-13);
        }
}

TEST(ONNurbsSurface, BoundingBoxHoldsTheSurface)
{
    const ON_NurbsSurface surfaces[] = {Bilinear(), QuarterCylinder(), Wavy()};
    for (const ON_NurbsSurface& srf : surfaces) {
        const ON_BoundingBox box = srf.BoundingBox();
        ASSERT_TRUE(box.IsValid());
        for (int i = 0; i <= 20; ++i)
            for (int j = 0; j <= 20; ++j) {
                const ON_3dPoint p =
                    srf.PointAt(srf.Domain(0).ParameterAt(i / 20.0), srf.Domain(1).ParameterAt(j / 20.0));
                for (int k = 0; k < 3; ++k) {
                    // With positive weights a surface point is a weighted mean of control points,
                    // so a box around those holds the surface; the margin only absorbs rounding.
                    EXPECT_GE(p[k], box.m_min[k] - 1e-15);
                    EXPECT_LE(p[k], box.m_max[k] + 1e-15);
                }
            }
    }
    const ON_BoundingBox box = QuarterCylinder().BoundingBox();
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 2));
}

TEST(ONNurbsSurface, SetDomainReparameterisesOneDirection)
{
    const ON_NurbsSurface original = Wavy();
    ON_NurbsSurface srf = original;
    ASSERT_TRUE(srf.SetDomain(1, -2.0, 2.0));
    EXPECT_EQ(srf.Domain(1), ON_Interval(-2, 2));
    EXPECT_EQ(srf.Domain(0), original.Domain(0));
    const ON_Interval d = original.Domain(1);
    // The map is linear: the fraction 0.15 is 0.3 in the original [0, 2] and -1.4 in the new [-2,
    // 2].
    for (double a : kSamples)
        ExpectNear(original.PointAt(0.3, d.ParameterAt(a)), srf.PointAt(0.3, -2.0 + 4.0 * a), 1e-13);
    EXPECT_FALSE(srf.SetDomain(2, 0.0, 1.0));
    EXPECT_FALSE(srf.SetDomain(0, 1.0, 0.0));
}

TEST(ONNurbsSurface, DuplicateIsDeepAndKeepsTheClass)
{
    ON_NurbsSurface original = QuarterCylinder();
    const std::unique_ptr<ON_Surface> copy(original.DuplicateSurface());
    const ON_NurbsSurface* nurbs = ON_NurbsSurface::Cast(copy.get());
    ASSERT_NE(nurbs, nullptr);
    EXPECT_EQ(copy->ClassId(), original.ClassId());
    const ON_3dPoint before = nurbs->PointAt(0.5, 0.5);
    // CV(1, 1) has influence at (0.5, 0.5), so a copy sharing its arrays with the original would
    // show a moved point here.
    original.SetCV(1, 1, ON_3dPoint(9, 9, 9));
    original.SetKnot(0, 0, -3.0);
    EXPECT_EQ(nurbs->PointAt(0.5, 0.5), before);
    EXPECT_EQ(nurbs->Knot(0, 0), 0.0);
}

TEST(ONNurbsSurface, ValidityTable)
{
    struct Case {
        const char* what;
        void (*change)(ON_NurbsSurface&);
        bool valid;
    };
    // Apart from the first, an entry breaks one rule of the valid 3 x 2 surface. Its m_cv needs 6
    // points * 4 doubles = 24, so 5 is too few; equal strides would put CV(1, 0) and CV(0, 1) in
    // the same place.
    const Case cases[] = {
        {"as built", [](ON_NurbsSurface&) {}, true},
        {"s knots decreasing", [](ON_NurbsSurface& s) { s.SetKnot(0, 0, 2.0); }, false},
        {"t knots decreasing", [](ON_NurbsSurface& s) { s.SetKnot(1, 1, -1.0); }, false},
        {"coordinate unset", [](ON_NurbsSurface& s) { s.CV(0, 1)[2] = ON_UNSET_VALUE; }, false},
        {"points missing", [](ON_NurbsSurface& s) { s.m_cv.resize(5); }, false},
        {"strides overlapping", [](ON_NurbsSurface& s) { s.m_cv_stride[0] = s.m_cv_stride[1]; }, false},
        {"t order above the count", [](ON_NurbsSurface& s) { s.m_order[1] = 3; }, false},
    };
    for (const Case& k : cases) {
        ON_NurbsSurface s = QuarterCylinder();
        k.change(s);
        EXPECT_EQ(s.IsValid(), k.valid) << k.what;
    }
    EXPECT_FALSE(ON_NurbsSurface().IsValid());
    double v[3];
    EXPECT_FALSE(ON_NurbsSurface().Evaluate(0, 0, 0, 3, v));
}

TEST(ONNurbsSurface, ControlPointAccess)
{
    ON_NurbsSurface s(3, true, 2, 3, 2, 4);
    EXPECT_EQ(s.CVCount(), 8);
    EXPECT_EQ(s.CVSize(), 4);
    EXPECT_EQ(s.KnotCount(0), 2);
    EXPECT_EQ(s.KnotCount(1), 5);
    EXPECT_EQ(s.Order(1), 3);
    EXPECT_EQ(s.Degree(1), 2);
    ASSERT_TRUE(s.SetCV(1, 3, ON_4dPoint(2, 4, 6, 2)));
    ON_3dPoint p;
    // GetCV divides by the weight, so (2, 4, 6) with weight 2 comes back as (1, 2, 3).
    ASSERT_TRUE(s.GetCV(1, 3, p));
    EXPECT_EQ(p, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(s.Weight(1, 3), 2.0);
    // j varies fastest: 1 * (4 points * 4 doubles) + 3 * 4 = 28.
    EXPECT_EQ(s.CV(1, 3), s.m_cv.data() + 28);
    EXPECT_EQ(s.CV(2, 0), nullptr);
    EXPECT_EQ(s.CV(0, 4), nullptr);
    EXPECT_FALSE(s.SetKnot(2, 0, 1.0));
    EXPECT_EQ(s.Order(2), 0);
}

// ---------------------------------------------------------------- records

// The bilinear patch's record: version 1.0, dim, is_rat, both orders, both
// counts, two reserved ints, an empty box, each knot vector with its count,
// the point count (all points) and the points with j varying fastest.
const Bytes kBilinearRecord = OnTest::RecordBytes()
                                  .Byte(0x10)
                                  .Int(3)
                                  .Int(0)
                                  .Int(2)
                                  .Int(2)
                                  .Int(2)
                                  .Int(2)
                                  .Int(0)
                                  .Int(0)
                                  .EmptyBox()
                                  .Int(2)
                                  .Doubles({0, 1})
                                  .Int(2)
                                  .Doubles({0, 1})
                                  .Int(4)
                                  .Doubles({0, 0, 0, 0, 2, 1, 3, 0, 0, 3, 2, -1})
                                  .Get();

// Byte offsets into kBilinearRecord. The version byte, eight ints and a box of six doubles put the
// first knot count at 1 + 32 + 48 = 81; a count and two doubles take 20 bytes, so the next two are
// at 101 and 121. They must follow any change to that record.
constexpr std::size_t kKnot0CountAt = 1 + 8 * 4 + 48;
constexpr std::size_t kKnot1CountAt = kKnot0CountAt + 4 + 16;
constexpr std::size_t kPointCountAt = kKnot1CountAt + 4 + 16;

// Takes the bytes by value, so the caller's record stays untouched and calls can be nested. memcpy
// is used because at need not be a multiple of 4; at + 4 must not pass the end.
Bytes WithInt(Bytes bytes, std::size_t at, std::int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

TEST(ONNurbsSurfaceRecord, WritesAndReadsOpenNurbsBytes)
{
    EXPECT_EQ(WriteRecord(Bilinear()), kBilinearRecord);
    ON_NurbsSurface back;
    ASSERT_TRUE(ReadRecord(kBilinearRecord, back));
    const ON_NurbsSurface expected = Bilinear();
    EXPECT_EQ(back.m_cv, expected.m_cv);
    EXPECT_EQ(back.m_knot[0], expected.m_knot[0]);
    EXPECT_EQ(back.m_knot[1], expected.m_knot[1]);
    EXPECT_EQ(back.m_cv_stride[0], 6);
    EXPECT_EQ(back.m_cv_stride[1], 3);
    EXPECT_TRUE(back.IsValid());
}

TEST(ONNurbsSurfaceRecord, TransposedSurfaceWritesItsPointsInItsOwnOrder)
{
    ON_NurbsSurface t = Bilinear();
    ASSERT_TRUE(t.Transpose());
    // CV(i, j) of the transposed patch is the original's CV(j, i).
    const Bytes expected = OnTest::RecordBytes()
                               .Byte(0x10)
                               .Int(3)
                               .Int(0)
                               .Int(2)
                               .Int(2)
                               .Int(2)
                               .Int(2)
                               .Int(0)
                               .Int(0)
                               .EmptyBox()
                               .Int(2)
                               .Doubles({0, 1})
                               .Int(2)
                               .Doubles({0, 1})
                               .Int(4)
                               .Doubles({0, 0, 0, 3, 0, 0, 0, 2, 1, 3, 2, -1})
                               .Get();
    // Against kBilinearRecord only the second and third points change places, since both
    // directions have the same order, count and knots. The writer has to go by (i, j), whatever
    // the layout of m_cv.
    EXPECT_EQ(WriteRecord(t), expected);
}

TEST(ONNurbsSurfaceRecord, RoundTripsThroughWriteObject)
{
    ON_NurbsSurface transposed = Wavy();
    transposed.Transpose();
    const ON_NurbsSurface surfaces[] = {QuarterCylinder(), Wavy(), transposed};
    MemoryArchive a(ON::write);
    for (const ON_NurbsSurface& s : surfaces)
        ASSERT_TRUE(a.WriteObject(s));
    MemoryArchive r(ON::read, a.Bytes());
    for (const ON_NurbsSurface& s : surfaces) {
        ON_Object* raw = nullptr;
        ASSERT_EQ(r.ReadObject(&raw), 1);
        const std::unique_ptr<ON_Object> object(raw);
        const ON_NurbsSurface* back = ON_NurbsSurface::Cast(object.get());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->IsValid());
        for (double a : kSamples)
            for (double b : kSamples) {
                const double u = s.Domain(0).ParameterAt(a);
                const double v = s.Domain(1).ParameterAt(b);
                EXPECT_EQ(back->PointAt(u, v), s.PointAt(u, v));
            }
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(ONNurbsSurfaceRecord, TruncatedRecordsAreRefused)
{
    // Tries the lengths 0 to 220 of the 221 bytes, so the cut falls inside fields as well as
    // between them.
    for (std::size_t n = 0; n < kBilinearRecord.size(); ++n) {
        // Starts from a filled surface, so the checks below show that a failed read empties it and
        // leaves no old or half-read points.
        ON_NurbsSurface s = Bilinear();
        EXPECT_FALSE(ReadRecord(Bytes(kBilinearRecord.begin(), kBilinearRecord.begin() + n), s)) << n;
        EXPECT_TRUE(s.m_cv.empty()) << n;
        EXPECT_EQ(s.m_cv_count[0], 0) << n;
    }
}

TEST(ONNurbsSurfaceRecord, CorruptRecordsAreRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes newer = kBilinearRecord;
    // The high four bits hold the major version: 0x10 is 1.0, 0x20 is 2.0.
    newer[0] = 0x20;
    // Offsets 1, 9, 17 and 21 are dim, the s order, the s count and the t count. In the huge case
    // the knot counts fit the point counts, as 2 + 50000 - 2 = 50000, but one such knot vector
    // alone needs 400000 bytes and the record has 221.
    const Case cases[] = {
        {"major version 2", newer},
        {"dimension negative", WithInt(kBilinearRecord, 1, -3)},
        {"dimension far beyond the data", WithInt(kBilinearRecord, 1, 0x7FFFFFF0)},
        {"s order 1", WithInt(kBilinearRecord, 9, 1)},
        {"t count below the order", WithInt(kBilinearRecord, 21, 1)},
        {"s knot count disagrees", WithInt(kBilinearRecord, kKnot0CountAt, 3)},
        {"t knots absent", WithInt(kBilinearRecord, kKnot1CountAt, 0)},
        {"point count disagrees", WithInt(kBilinearRecord, kPointCountAt, 2)},
        // 50000 x 50000 points, far beyond the data.
        {"huge but consistent", WithInt(WithInt(WithInt(WithInt(kBilinearRecord, 17, 50000), 21, 50000),
                                                kKnot0CountAt, 50000),
                                        kKnot1CountAt, 50000)},
    };
    for (const Case& k : cases) {
        ON_NurbsSurface s;
        EXPECT_FALSE(ReadRecord(k.bytes, s)) << k.what;
        EXPECT_TRUE(s.m_cv.empty()) << k.what;
    }
}

} // namespace
