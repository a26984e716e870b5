/*
 * Checks arc curves from construction to storage: domains, points, derivatives and boxes are
 * compared with values worked out by hand from the circle, and helpers shared with other curve
 * tests cover reversal, transformation and duplication. Storage is tested by building the expected
 * record of the default unit circle byte by byte, comparing it with what the curve writes, and
 * then reading altered copies of it. The same record builder serves both directions, with the
 * version and dimension open to change.
 */
#include "GeometryChecks.h"
#include "MemoryArchive.h"
#include "RecordBytes.h"

#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace OnTest;

// Stands in the frame around each record built here; the written frame is compared with it, so it
// has to equal the class id the curve writes.
constexpr const char* kArcCurveUuid = "CF33BE2A-09B4-11d4-BFFB-0010830122F0";

// The product applies from right to left: scale, then rotate, then shift. The scale is the same in
// all directions, which keeps a circle a circle; an uneven one would give an ellipse that an arc
// cannot hold.
ON_Xform SimilarityXform()
{
    ON_Xform rotation, scale, shift;
    rotation.Rotation(-0.4, ON_3dVector(2, -1, 3), ON_3dPoint(0, 1, -1));
    scale.Scale(ON_3dPoint(1, 1, 1), 0.75);
    shift.Translation(5, -6, 7);
    return shift * rotation * scale;
}

// Turns about a z-parallel axis and shifts only in x and y, so a 2-D curve stays in the plane z =
// 0.
ON_Xform PlanarXform()
{
    ON_Xform rotation, shift;
    rotation.Rotation(2.0, ON_3dVector::ZAxis, ON_3dPoint(-1, 3, 0));
    shift.Translation(1, 1, 0);
    return shift * rotation;
}

// A plane through origin whose normal leans away from the z axis.
ON_Plane TiltedPlane(const ON_3dPoint& origin)
{
    // The two directions are perpendicular (-1 + 1 + 0 = 0), so making them unit vectors does not
    // turn either; their cross product is (2, -2, 2).
    return ON_Plane(origin, ON_3dVector(1, 1, 0), ON_3dVector(-1, 1, 2));
}

TEST(ONArcCurve, ConstructorsSetArcDomainAndDimension)
{
    struct Case {
        std::string name;
        ON_ArcCurve curve;
        double radius;
        ON_Interval angle;
        ON_Interval domain;
        bool closed;
    };
    const ON_Circle circle(ON_3dPoint(1, 2, 3), 2.0);
    // Without a given domain the parameter runs by arc length, radius times angle: this half
    // circle gets [0, 2 * pi], the full circle [0, 4 * pi].
    const ON_Arc half(circle, ON_PI);
    ON_ArcCurve assigned;
    // Assigning an arc also resets the domain to its length, 2 * (1.5 - 0.5) = 2.
    assigned = ON_Arc(circle, ON_Interval(0.5, 1.5));
    // Starts as a one-radian arc on [0, 1], so the assignment of the circle has to replace both
    // the angle and the domain to pass.
    ON_ArcCurve assigned_circle(ON_Arc(circle, 1.0), 0, 1);
    assigned_circle = circle;
    const std::vector<Case> cases = {
        {"default unit circle", ON_ArcCurve(), 1.0, {0, ON_2PI}, {0, ON_2PI}, true},
        {"arc by arc length", ON_ArcCurve(half), 2.0, {0, ON_PI}, {0, 2 * ON_PI}, false},
        {"circle by arc length", ON_ArcCurve(circle), 2.0, {0, ON_2PI}, {0, 4 * ON_PI}, true},
        {"arc and domain", ON_ArcCurve(half, -1, 1), 2.0, {0, ON_PI}, {-1, 1}, false},
        {"circle and domain", ON_ArcCurve(circle, 3, 4), 2.0, {0, ON_2PI}, {3, 4}, true},
        {"assigned arc", assigned, 2.0, {0.5, 1.5}, {0, 2.0}, false},
        {"assigned circle", assigned_circle, 2.0, {0, ON_2PI}, {0, 4 * ON_PI}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.curve.m_arc.radius, c.radius);
        EXPECT_EQ(c.curve.m_arc.m_angle, c.angle);
        EXPECT_NEAR(c.curve.Domain()[0], c.domain[0], 1e-15);
        EXPECT_NEAR(c.curve.Domain()[1], c.domain[1], 1e-14);
        EXPECT_EQ(c.curve.Dimension(), 3);
        EXPECT_TRUE(c.curve.IsValid());
        EXPECT_EQ(c.curve.IsClosed(), c.closed);
    }
    // An empty domain and a zero radius each make the curve invalid, though the constructor
    // accepts them.
    EXPECT_FALSE(ON_ArcCurve(half, 1, 1).IsValid());
    EXPECT_FALSE(ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 0.0), 1.0)).IsValid());
}

TEST(ONArcCurve, PointsAndDerivativesFollowTheCircle)
{
    const ON_Plane plane = TiltedPlane(ON_3dPoint(1, 2, 3));
    const ON_Arc arc(ON_Circle(plane, 2.0), ON_Interval(ON_PI / 6, ON_PI));
    const ON_ArcCurve curve(arc, 0.0, 1.0);
    // The angle runs from pi/6 to pi while t runs from 0 to 1, so by the chain rule each
    // derivative gains another factor of sweep.
    const double sweep = 5 * ON_PI / 6; // d angle / d t
    for (const double u : {0.0, 0.1, 0.25, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(u);
        const double a = ON_PI / 6 + u * sweep;
        const ON_3dVector radial = std::cos(a) * plane.xaxis + std::sin(a) * plane.yaxis;
        const ON_3dVector along = -std::sin(a) * plane.xaxis + std::cos(a) * plane.yaxis;
        // Three doubles each for the point, the first and the second derivative, packed with a
        // stride of 3.
        double v[9] = {};
        ASSERT_TRUE(curve.Evaluate(u, 2, 3, v));
        ExpectNear(plane.origin + 2.0 * radial, ON_3dPoint(v[0], v[1], v[2]), 1e-14);
        ExpectNear(2.0 * sweep * along, ON_3dVector(v[3], v[4], v[5]), 1e-14);
        ExpectNear(-2.0 * sweep * sweep * radial, ON_3dVector(v[6], v[7], v[8]), 1e-13);
        EXPECT_NEAR(curve.PointAt(u).DistanceTo(plane.origin), 2.0, 1e-14);
    }
}

TEST(ONArcCurve, QuarterTurnsAreExact)
{
    // A full turn over [0, 4] puts each quarter on a whole parameter: t = 1 is 90 degrees, the
    // point (1e6, -1e6 + 3, 5). The comparison allows no tolerance, and t = 4 has to meet t = 0
    // exactly.
    const ON_ArcCurve circle(ON_Circle(ON_3dPoint(1e6, -1e6, 5), 3.0), 0.0, 4.0);
    const struct {
        double t;
        ON_3dPoint point;
    } cases[] = {
        {0.0, {1e6 + 3, -1e6, 5}},
        {1.0, {1e6, -1e6 + 3, 5}},
        {2.0, {1e6 - 3, -1e6, 5}},
        {3.0, {1e6, -1e6 - 3, 5}},
        {4.0, {1e6 + 3, -1e6, 5}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(circle.PointAt(c.t), c.point) << "t = " << c.t;
}

TEST(ONArcCurve, BoundingBoxIsTheArcsExactBox)
{
    // The sine and cosine of 45 degrees. The arc from 45 to 135 degrees ends at height h but
    // reaches 1 in between, so the ends alone do not give the box. The one from 270 to 405 degrees
    // crosses angle 0, which brings in x = 1. The tilted circle's y axis becomes (0, h, h), hence
    // the extent 2 * h.
    const double h = std::sqrt(0.5);
    const struct {
        const char* name;
        ON_ArcCurve curve;
        ON_BoundingBox box;
    } cases[] = {
        {"full circle", ON_ArcCurve(ON_Circle(ON_3dPoint(1, 2, 3), 2.0)), {{-1, 0, 3}, {3, 4, 3}}},
        {"first quadrant", ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_HALFPI)), {{0, 0, 0}, {1, 1, 0}}},
        {"top", ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_Interval(ON_PI / 4, 3 * ON_PI / 4))),
         {{-h, h, 0}, {h, 1, 0}}},
        {"through the seam", ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 1.0), ON_Interval(1.5 * ON_PI, 2.25 * ON_PI))),
         {{0, -1, 0}, {1, h, 0}}},
        {"tilted circle", ON_ArcCurve(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 1)), 2.0)),
         {{-2, -2 * h, -2 * h}, {2, 2 * h, 2 * h}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ON_BoundingBox box = c.curve.BoundingBox();
        ExpectNear(c.box.m_min, box.m_min, 1e-15);
        ExpectNear(c.box.m_max, box.m_max, 1e-15);
        ExpectCurveBoxHoldsPoints(c.curve);
    }
    ON_ArcCurve flat(ON_Circle(TiltedPlane(ON_3dPoint(0, 0, 4)), 1.0));
    // With dimension 2 the z coordinate drops out: the box is flat at 0 although the circle is
    // tilted and centered at z = 4.
    flat.m_dim = 2;
    EXPECT_EQ(flat.BoundingBox().m_min.z, 0.0);
    EXPECT_EQ(flat.BoundingBox().m_max.z, 0.0);
    EXPECT_FALSE(ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 0), -1.0)).BoundingBox().IsValid());
}

TEST(ONArcCurve, ReverseTransformBoxAndDuplicateHoldForEveryKind)
{
    // Lies in z = 0 and is paired with the planar transform, since a 2-D curve cannot follow a
    // move out of that plane.
    ON_ArcCurve flat(ON_Arc(ON_Circle(ON_3dPoint(2, 1, 0), 1.5), ON_Interval(-1, 2)));
    flat.m_dim = 2;
    const struct {
        const char* name;
        ON_ArcCurve curve;
        ON_Xform xform;
    } cases[] = {
        {"tilted arc", ON_ArcCurve(ON_Arc(ON_Circle(TiltedPlane(ON_3dPoint(1, 2, 3)), 2.0), ON_Interval(0.3, 4.0))),
         SimilarityXform()},
        {"circle with own domain", ON_ArcCurve(ON_Circle(ON_3dPoint(0, 0, 1), 0.5), -3, 2), SimilarityXform()},
        {"2-D arc", flat, PlanarXform()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Looser than the other tolerances because a difference quotient only approximates the
        // derivative.
        ExpectCurveDerivativeMatchesDifference(c.curve, 1e-8);
        ExpectReverseFlipsDirection(c.curve, 1e-13);
        ExpectTransformMovesPoints(c.curve, c.xform, 1e-13);
        ExpectCurveBoxHoldsPoints(c.curve);
        ExpectCurveDuplicateIsDeep(c.curve);
    }
}

// The record of the default unit circle.
Bytes UnitCircleRecord(unsigned char version = 0x10, int dim = 3)
{
    // One version byte, 30 doubles and a four-byte int make 245 bytes. The three points on the
    // circle lie at 0, 90 and 180 degrees; they are computed with cos and sin and not typed as 0
    // and 1, because cos(ON_HALFPI) is a tiny nonzero number and the record is compared bit for
    // bit.
    return RecordBytes()
        .Byte(version)
        .Doubles({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}) // plane and its equation
        .Doubles({1})                                           // radius
        .Doubles({1, 0, 0, std::cos(ON_HALFPI), std::sin(ON_HALFPI), 0, std::cos(ON_PI), std::sin(ON_PI), 0})
        .Doubles({0, ON_2PI})  // angles
        .Doubles({0, ON_2PI})  // domain
        .Int(dim)
        .Get();
}

TEST(ONArcCurve, RecordIsVersionArcDomainAndDimension)
{
    EXPECT_EQ(RecordOf(ON_ArcCurve()), UnitCircleRecord());
    EXPECT_EQ(FrameOf(ON_ArcCurve()), ObjectFrame(kArcCurveUuid, UnitCircleRecord()));
}

TEST(ONArcCurve, WriteObjectReadObjectRoundTrip)
{
    // Each value differs from the default curve's, and the domain [10, 11] is not the arc length
    // 0.25 * 2 = 0.5, so a field lost on the way cannot come back right by chance.
    ON_ArcCurve curve(ON_Arc(ON_Circle(TiltedPlane(ON_3dPoint(-1, 0, 2)), 0.25), ON_Interval(1, 3)), 10, 11);
    curve.m_dim = 2;
    std::unique_ptr<ON_Object> back = ExpectRoundTrip(curve);
    const ON_ArcCurve* arc = ON_ArcCurve::Cast(back.get());
    ASSERT_NE(arc, nullptr);
    EXPECT_EQ(arc->m_arc.plane, curve.m_arc.plane);
    EXPECT_EQ(arc->m_arc.radius, 0.25);
    EXPECT_EQ(arc->m_arc.m_angle, ON_Interval(1, 3));
    EXPECT_EQ(arc->m_t, ON_Interval(10, 11));
    EXPECT_EQ(arc->m_dim, 2);
}

TEST(ONArcCurve, ReadingRefusesDamagedRecords)
{
    ExpectTruncatedRecordsRefused(kArcCurveUuid, UnitCircleRecord());
    // The high four bits are the major version: 2 is too new and 0 is no version, so both are
    // refused.
    EXPECT_EQ(ReadFrame(ObjectFrame(kArcCurveUuid, UnitCircleRecord(0x20))), nullptr);
    EXPECT_EQ(ReadFrame(ObjectFrame(kArcCurveUuid, UnitCircleRecord(0x00))), nullptr);
    // A later minor version reads; an impossible dimension is read as 3.
    for (const int dim : {0, 4, -2}) {
        std::unique_ptr<ON_Object> back = ReadFrame(ObjectFrame(kArcCurveUuid, UnitCircleRecord(0x11, dim)));
        ASSERT_NE(ON_ArcCurve::Cast(back.get()), nullptr) << dim;
        EXPECT_EQ(ON_ArcCurve::Cast(back.get())->m_dim, 3);
    }
}

} // namespace
