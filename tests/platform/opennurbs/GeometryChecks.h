// Property checks shared by the curve and surface tests: evaluation against
// finite differences, reversal, transformation, bounding boxes, deep
// duplicates and archive round trips. Each check reports through GoogleTest
// and names the case it was given.
#pragma once

#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Surface.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace OnTest {

using Vy::Test::ExpectNear;

// n + 1 parameters spread evenly over d, both ends included.
inline std::vector<double> Samples(const ON_Interval& d, int n = 16)
{
    std::vector<double> t;
    for (int i = 0; i <= n; ++i)
        t.push_back(d.ParameterAt(static_cast<double>(i) / n));
    return t;
}

// Parameters inside d away from any simple fraction, where piecewise curves
// have no breaks in the test cases.
inline std::vector<double> InteriorSamples(const ON_Interval& d)
{
    std::vector<double> t;
    for (const double f : {0.0731, 0.2917, 0.4403, 0.6181, 0.8649})
        t.push_back(d.ParameterAt(f));
    return t;
}

// Largest coordinate magnitude of the box, for tolerances relative to size.
inline double Size(const ON_BoundingBox& box)
{
    return std::max({1.0, box.m_min.MaximumCoordinate(), box.m_max.MaximumCoordinate()});
}

// ---------------------------------------------------------------- curves

// The first derivative agrees with a central difference of PointAt.
inline void ExpectCurveDerivativeMatchesDifference(const ON_Curve& curve, double tol)
{
    const ON_Interval d = curve.Domain();
    ASSERT_TRUE(d.IsIncreasing());
    const double h = 1e-6 * d.Length();
    for (const double t : InteriorSamples(d)) {
        ON_3dPoint p;
        ON_3dVector der;
        ASSERT_TRUE(curve.Ev1Der(t, p, der)) << "t = " << t;
        const ON_3dVector diff = (curve.PointAt(t + h) - curve.PointAt(t - h)) / (2.0 * h);
        ExpectNear(diff, der, tol);
        ExpectNear(curve.PointAt(t), p, 0.0);
    }
}

// Reverse: domain [-t1, -t0], the point at -t is the old point at t, and
// the derivative there is the old one negated (the old derivative from
// above is the new one from below, which matters at breaks).
inline void ExpectReverseFlipsDirection(const ON_Curve& curve, double tol)
{
    std::unique_ptr<ON_Curve> reversed(curve.DuplicateCurve());
    ASSERT_TRUE(reversed->Reverse());
    const ON_Interval d = curve.Domain();
    EXPECT_EQ(reversed->Domain(), ON_Interval(-d[1], -d[0]));
    ExpectNear(curve.PointAtStart(), reversed->PointAtEnd(), tol);
    ExpectNear(curve.PointAtEnd(), reversed->PointAtStart(), tol);
    for (const double t : Samples(d)) {
        ON_3dPoint p, q;
        ON_3dVector dp, dq;
        ASSERT_TRUE(curve.Ev1Der(t, p, dp, 1));
        ASSERT_TRUE(reversed->Ev1Der(-t, q, dq, -1));
        ExpectNear(p, q, tol);
        ExpectNear(-dp, dq, tol);
    }
}

// The transformed curve's points are the transformed points.
inline void ExpectTransformMovesPoints(const ON_Curve& curve, const ON_Xform& xform, double tol)
{
    std::unique_ptr<ON_Curve> moved(curve.DuplicateCurve());
    ASSERT_TRUE(moved->Transform(xform));
    EXPECT_EQ(moved->Domain(), curve.Domain());
    for (const double t : Samples(curve.Domain()))
        ExpectNear(xform * curve.PointAt(t), moved->PointAt(t), tol);
}

// The box is valid and holds densely sampled points (to rounding).
inline void ExpectCurveBoxHoldsPoints(const ON_Curve& curve)
{
    const ON_BoundingBox box = curve.BoundingBox();
    ASSERT_TRUE(box.IsValid());
    const double tol = 1e-12 * Size(box);
    for (const double t : Samples(curve.Domain(), 400)) {
        const ON_3dPoint p = curve.PointAt(t);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(p[i], box.m_min[i] - tol) << "t = " << t << ", coordinate " << i;
            EXPECT_LE(p[i], box.m_max[i] + tol) << "t = " << t << ", coordinate " << i;
        }
    }
    double boxmin[3] = {0, 0, 0};
    double boxmax[3] = {0, 0, 0};
    ASSERT_TRUE(curve.GetBBox(boxmin, boxmax));
    for (int i = 0; i < std::min(curve.Dimension(), 3); ++i) {
        EXPECT_EQ(boxmin[i], box.m_min[i]);
        EXPECT_EQ(boxmax[i], box.m_max[i]);
    }
}

// Duplicate gives a separate object of the same class that evaluates the
// same; moving it leaves the original alone.
inline void ExpectCurveDuplicateIsDeep(const ON_Curve& curve)
{
    std::unique_ptr<ON_Object> object(curve.Duplicate());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassId(), curve.ClassId());
    ON_Curve* copy = ON_Curve::Cast(object.get());
    ASSERT_NE(copy, nullptr);
    const std::vector<double> t = Samples(curve.Domain(), 8);
    std::vector<ON_3dPoint> before;
    for (const double ti : t) {
        before.push_back(curve.PointAt(ti));
        ExpectNear(before.back(), copy->PointAt(ti), 0.0);
    }
    ON_Xform shift;
    shift.Translation(10.0, -20.0, 30.0);
    ASSERT_TRUE(copy->Transform(shift));
    for (std::size_t i = 0; i < t.size(); ++i)
        ExpectNear(before[i], curve.PointAt(t[i]), 0.0);
}

// ---------------------------------------------------------------- surfaces

// Ds and Dt agree with central differences of PointAt, and NormalAt is the
// unit cross product.
inline void ExpectSurfaceDerivativesMatchDifferences(const ON_Surface& srf, double tol)
{
    const ON_Interval ds = srf.Domain(0);
    const ON_Interval dt = srf.Domain(1);
    ASSERT_TRUE(ds.IsIncreasing());
    ASSERT_TRUE(dt.IsIncreasing());
    const double hs = 1e-6 * ds.Length();
    const double ht = 1e-6 * dt.Length();
    for (const double s : InteriorSamples(ds)) {
        for (const double t : InteriorSamples(dt)) {
            ON_3dPoint p;
            ON_3dVector Ds, Dt;
            ASSERT_TRUE(srf.Ev1Der(s, t, p, Ds, Dt)) << s << ", " << t;
            ExpectNear((srf.PointAt(s + hs, t) - srf.PointAt(s - hs, t)) / (2 * hs), Ds, tol);
            ExpectNear((srf.PointAt(s, t + ht) - srf.PointAt(s, t - ht)) / (2 * ht), Dt, tol);
            ON_3dVector n = ON_CrossProduct(Ds, Dt);
            ASSERT_TRUE(n.Unitize());
            ExpectNear(n, srf.NormalAt(s, t), 1e-12);
        }
    }
}

inline void ExpectSurfaceBoxHoldsPoints(const ON_Surface& srf)
{
    const ON_BoundingBox box = srf.BoundingBox();
    ASSERT_TRUE(box.IsValid());
    const double tol = 1e-12 * Size(box);
    for (const double s : Samples(srf.Domain(0), 60)) {
        for (const double t : Samples(srf.Domain(1), 60)) {
            const ON_3dPoint p = srf.PointAt(s, t);
            for (int i = 0; i < 3; ++i) {
                EXPECT_GE(p[i], box.m_min[i] - tol) << s << ", " << t << ", coordinate " << i;
                EXPECT_LE(p[i], box.m_max[i] + tol) << s << ", " << t << ", coordinate " << i;
            }
        }
    }
}

inline void ExpectSurfaceTransformMovesPoints(const ON_Surface& srf, const ON_Xform& xform, double tol)
{
    std::unique_ptr<ON_Surface> moved(srf.DuplicateSurface());
    ASSERT_TRUE(moved->Transform(xform));
    for (const double s : Samples(srf.Domain(0), 8)) {
        for (const double t : Samples(srf.Domain(1), 8))
            ExpectNear(xform * srf.PointAt(s, t), moved->PointAt(s, t), tol);
    }
}

// Reverse(dir): that direction's domain [a, b] becomes [-b, -a], the other
// stays, the point at the negated parameter is the old point and the normal
// there is the old one turned around. Reversing again gives the old surface.
inline void ExpectSurfaceReverseFlipsDirection(const ON_Surface& srf, int dir, double tol)
{
    std::unique_ptr<ON_Surface> reversed(srf.DuplicateSurface());
    ASSERT_TRUE(reversed->Reverse(dir));
    const ON_Interval d = srf.Domain(dir);
    EXPECT_EQ(reversed->Domain(dir), ON_Interval(-d[1], -d[0]));
    EXPECT_EQ(reversed->Domain(1 - dir), srf.Domain(1 - dir));
    std::unique_ptr<ON_Surface> twice(reversed->DuplicateSurface());
    ASSERT_TRUE(twice->Reverse(dir));
    for (const double s : InteriorSamples(srf.Domain(0))) {
        for (const double t : InteriorSamples(srf.Domain(1))) {
            const double rs = dir == 0 ? -s : s;
            const double rt = dir == 1 ? -t : t;
            ExpectNear(srf.PointAt(s, t), reversed->PointAt(rs, rt), tol);
            ExpectNear(-srf.NormalAt(s, t), reversed->NormalAt(rs, rt), tol);
            ExpectNear(srf.PointAt(s, t), twice->PointAt(s, t), tol);
        }
    }
}

inline void ExpectSurfaceDuplicateIsDeep(const ON_Surface& srf)
{
    std::unique_ptr<ON_Object> object(srf.Duplicate());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassId(), srf.ClassId());
    ON_Surface* copy = ON_Surface::Cast(object.get());
    ASSERT_NE(copy, nullptr);
    const ON_3dPoint p = srf.PointAt(srf.Domain(0).Mid(), srf.Domain(1).Mid());
    ExpectNear(p, copy->PointAt(srf.Domain(0).Mid(), srf.Domain(1).Mid()), 0.0);
    ON_Xform shift;
    shift.Translation(10.0, -20.0, 30.0);
    ASSERT_TRUE(copy->Transform(shift));
    ExpectNear(p, srf.PointAt(srf.Domain(0).Mid(), srf.Domain(1).Mid()), 0.0);
}

// ---------------------------------------------------------------- records

// The bytes Write() puts out, outside any chunk.
inline Bytes RecordOf(const ON_Object& object)
{
    MemoryArchive archive(ON::write);
    EXPECT_TRUE(object.Write(archive));
    return archive.Bytes();
}

inline Bytes FrameOf(const ON_Object& object)
{
    MemoryArchive archive(ON::write);
    EXPECT_TRUE(archive.WriteObject(object));
    return archive.Bytes();
}

// ReadObject on bytes; nullptr unless it returned 1 with an object and
// consumed every byte.
inline std::unique_ptr<ON_Object> ReadFrame(const Bytes& bytes)
{
    MemoryArchive archive(ON::read, bytes);
    ON_Object* raw = nullptr;
    const int rc = archive.ReadObject(&raw);
    std::unique_ptr<ON_Object> object(raw);
    if (rc != 1 || !archive.AtEnd())
        object.reset();
    return object;
}

// WriteObject, ReadObject: an object of the same class whose frame is byte
// for byte the original's.
inline std::unique_ptr<ON_Object> ExpectRoundTrip(const ON_Object& object)
{
    const Bytes frame = FrameOf(object);
    std::unique_ptr<ON_Object> back = ReadFrame(frame);
    EXPECT_NE(back, nullptr);
    if (back) {
        EXPECT_EQ(back->ClassId(), object.ClassId());
        EXPECT_EQ(FrameOf(*back), frame);
    }
    return back;
}

// Every shorter prefix of a good record, framed as the class's object data,
// is refused by ReadObject (and nothing crashes).
inline void ExpectTruncatedRecordsRefused(const char* uuid_text, const RecordBytes& record)
{
    ASSERT_NE(ReadFrame(ObjectFrame(uuid_text, record)), nullptr) << "the full record must read";
    for (std::size_t n = 0; n < record.Get().size(); ++n)
        EXPECT_EQ(ReadFrame(ObjectFrame(uuid_text, record.Prefix(n))), nullptr) << "record cut to " << n << " bytes";
}

inline void ExpectTruncatedRecordsRefused(const char* uuid_text, const Bytes& record)
{
    ExpectTruncatedRecordsRefused(uuid_text, RecordBytes().Append(record));
}

} // namespace OnTest
