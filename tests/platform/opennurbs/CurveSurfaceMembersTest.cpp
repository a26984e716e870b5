// Lengths, linearity, splitting, iso-curves, singular sides, seams, sizes
// and ruled surfaces against analytic shapes.
#include "AnalyticShapes.h"
#include "GeometryChecks.h"

#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using Vy::Test::ExpectNear;

} // namespace

TEST(ONCurveMembers, LengthsOfAnalyticCurves)
{
    // The length is 5 (legs 3 and 4) over a domain of length 10, so the speed is 0.5. The part
    // from 2 to 7 therefore measures 2.5, which shows that the sub-interval is read in curve
    // parameters and not in distance.
    const ON_LineCurve line(ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3)), 0.0, 10.0);
    double length = 0.0;
    ASSERT_TRUE(line.GetLength(&length));
    EXPECT_DOUBLE_EQ(length, 5.0);
    const ON_Interval half(2.0, 7.0);
    ASSERT_TRUE(line.GetLength(&length, 1e-8, &half));
    EXPECT_DOUBLE_EQ(length, 2.5);

    for (const ON_Arc& arc : Shapes::TiltedArcs()) {
        const ON_ArcCurve curve(arc);
        ASSERT_TRUE(curve.GetLength(&length));
        EXPECT_NEAR(length, arc.Length(), 1e-12);
        // The NURBS form measures the same arc by quadrature.
        ON_NurbsCurve n;
        // A rational curve does not run along an arc at constant speed, so its length has to be
        // integrated. The comparison scales with the arc's length and is looser than the requested
        // 1e-10.
        ASSERT_TRUE(curve.GetNurbForm(n));
        ASSERT_TRUE(n.GetLength(&length, 1e-10));
        EXPECT_NEAR(length, arc.Length(), 1e-9 * arc.Length());
    }
    const ON_PolyCurve pc = Shapes::LineArcLine();
    ASSERT_TRUE(pc.GetLength(&length, 1e-10));
    // The sum over the segments: 2, a quarter turn of radius 1 or an equal length, and sqrt(10).
    EXPECT_NEAR(length, 2.0 + ON_HALFPI + std::sqrt(10.0), 1e-9);
    ON_PolylineCurve pl(std::vector<ON_3dPoint>{{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    ASSERT_TRUE(pl.GetLength(&length));
    EXPECT_DOUBLE_EQ(length, 7.0);
    // The polyline's domain gives each segment one unit. From 0.5 to 2 it covers half of the
    // 3-long segment and all of the 4-long one, 1.5 + 4 = 5.5.
    const ON_Interval tail(0.5, 2.0);
    ASSERT_TRUE(pl.GetLength(&length, 1e-8, &tail));
    EXPECT_DOUBLE_EQ(length, 5.5);
    // An interval that reaches outside the domain is refused, not clipped.
    const ON_Interval outside(-1.0, 1.0);
    EXPECT_FALSE(pl.GetLength(&length, 1e-8, &outside));
}

TEST(ONCurveMembers, SecondDerivativeOfACircleIsCentripetal)
{
    // The domain from 0 to 2 pi makes the parameter equal to the angle. With another domain the
    // second derivative would gain a scale factor and no longer equal the vector to the centre.
    const ON_ArcCurve circle(Shapes::TiltedCircle(), 0.0, ON_2PI);
    for (const double t : {0.0, 0.7, 2.9}) {
        ON_3dPoint p;
        ON_3dVector d1;
        ON_3dVector d2;
        ASSERT_TRUE(circle.Ev2Der(t, p, d1, d2));
        const ON_3dVector inward = circle.m_arc.Center() - p;
        ExpectNear(inward, d2, 1e-13); // unit angular speed
        // The speed is constant, so the second derivative has no part along the first.
        EXPECT_NEAR(d1 * d2, 0.0, 1e-13);
    }
}

TEST(ONCurveMembers, LinearityTable)
{
    // Three dimensions, not rational, order 3, four control points. The points are unevenly spaced
    // but advance steadily along x = y = z, which is enough to count as linear.
    ON_NurbsCurve collinear(3, false, 3, 4);
    const ON_3dPoint on_line[4] = {{0, 0, 0}, {1, 1, 1}, {1.5, 1.5, 1.5}, {3, 3, 3}};
    for (int i = 0; i < 4; ++i)
        collinear.SetCV(i, on_line[i]);
    collinear.MakeClampedUniformKnotVector();
    // Copied after the knots are set, so this curve and the next differ from the straight one in a
    // single control point.
    ON_NurbsCurve folded = collinear;
    // All control points are still on the line, so a test of distance alone would accept this
    // curve. Linearity also requires them to advance in order.
    folded.SetCV(1, ON_3dPoint(4, 4, 4)); // runs past the end and back
    ON_NurbsCurve bent = collinear;
    // This moves the point about 0.08 off the line, too far for the default tolerance but within
    // the 0.2 used at the end.
    bent.SetCV(2, ON_3dPoint(1.5, 1.5, 1.6));
    struct Case {
        const char* name;
        std::unique_ptr<ON_Curve> curve;
        bool linear;
    };
    // A line of zero length has no direction and is reported as not linear. Each entry owns its
    // curve.
    Case cases[] = {
        {"line", std::make_unique<ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)), true},
        {"point-like line", std::make_unique<ON_LineCurve>(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1)), false},
        {"collinear NURBS", std::make_unique<ON_NurbsCurve>(collinear), true},
        {"folded NURBS", std::make_unique<ON_NurbsCurve>(folded), false},
        {"bent NURBS", std::make_unique<ON_NurbsCurve>(bent), false},
        {"arc", std::make_unique<ON_ArcCurve>(Shapes::TiltedArcs()[0]), false},
        {"straight polyline",
         std::make_unique<ON_PolylineCurve>(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}), true},
        {"zigzag polyline",
         std::make_unique<ON_PolylineCurve>(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 1, 0}, {3, 0, 0}}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.curve->IsLinear(), c.linear) << c.name;
    EXPECT_TRUE(bent.IsLinear(0.2)) << "within a coarse tolerance";
}

TEST(ONCurveMembers, ShortCurves)
{
    const ON_LineCurve tiny(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1 + 1e-13));
    EXPECT_TRUE(tiny.IsShort(1e-12));
    const ON_ArcCurve arc(Shapes::TiltedArcs()[0]);
    double estimate = 0.0;
    // The estimate is filled in even when the answer is false, and must then be close to the true
    // length.
    EXPECT_FALSE(arc.IsShort(1e-12, nullptr, &estimate));
    EXPECT_NEAR(estimate, Shapes::TiltedArcs()[0].Length(), 1e-6);
    ON_NurbsCurve collapsed(3, true, 3, 3); // every control point the same
    for (int i = 0; i < 3; ++i)
        collapsed.SetCV(i, ON_4dPoint(2, 2, 2, 1));
    collapsed.MakeClampedUniformKnotVector();
    EXPECT_TRUE(collapsed.IsShort(1e-12));
}

TEST(ONCurveMembers, SplitEveryCurveClass)
{
    std::vector<std::unique_ptr<ON_Curve>> curves;
    curves.push_back(std::make_unique<ON_LineCurve>(ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 0)), 1.0, 3.0));
    // The domain from -1 to 1 differs from the arc's angles, so a split must convert the parameter
    // to an angle before cutting.
    curves.push_back(std::make_unique<ON_ArcCurve>(Shapes::TiltedArcs()[2], -1.0, 1.0));
    curves.push_back(
        std::make_unique<ON_PolylineCurve>(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 1}}));
    curves.push_back(std::make_unique<ON_PolyCurve>(Shapes::LineArcLine()));
    curves.push_back(std::make_unique<ON_NurbsCurve>(Shapes::WavyCubic()));
    for (const auto& curve : curves) {
        SCOPED_TRACE(curve->ClassId()->ClassName());
        const ON_Interval d = curve->Domain();
        for (const double f : {0.3, 0.5}) {
            const double t = d.ParameterAt(f);
            // Null on entry asks Split to create the parts. The caller then owns them, so they go
            // into unique_ptr right after the call.
            ON_Curve* left = nullptr;
            ON_Curve* right = nullptr;
            ASSERT_TRUE(curve->Split(t, left, right));
            std::unique_ptr<ON_Curve> l(left), r(right);
            EXPECT_EQ(l->ClassId(), curve->ClassId());
            // Compared exactly: both parts take the split parameter itself as their new end,
            // without a round trip through other units. Keeping the original parameters is also
            // what lets the loops below compare points at the same x.
            EXPECT_EQ(l->Domain(), ON_Interval(d[0], t));
            EXPECT_EQ(r->Domain(), ON_Interval(t, d[1]));
            for (const double x : OnTest::Samples(l->Domain(), 8))
                ExpectNear(curve->PointAt(x), l->PointAt(x), 1e-12);
            for (const double x : OnTest::Samples(r->Domain(), 8))
                ExpectNear(curve->PointAt(x), r->PointAt(x), 1e-12);
        }
        // In place: the curve itself receives one part (either side).
        for (int side = 0; side < 2; ++side) {
            // Works on a copy because an in-place split overwrites the curve, and the original is
            // still needed for comparison.
            std::unique_ptr<ON_Curve> copy(curve->DuplicateCurve());
            ON_Curve* self = copy.get();
            ON_Curve* other = nullptr;
            const double t = d.ParameterAt(0.4);
            // Side 0 keeps the left part in the curve itself and side 1 the right part. Split has
            // to read everything it needs before it overwrites its own object, in either order.
            ASSERT_TRUE(side == 0 ? copy->Split(t, self, other) : copy->Split(t, other, self)) << side;
            std::unique_ptr<ON_Curve> o(other);
            EXPECT_EQ(self, copy.get());
            EXPECT_EQ(copy->Domain(), side == 0 ? ON_Interval(d[0], t) : ON_Interval(t, d[1]));
            EXPECT_EQ(o->Domain(), side == 0 ? ON_Interval(t, d[1]) : ON_Interval(d[0], t));
            for (const ON_Curve* part : {copy.get(), o.get()})
                for (const double x : OnTest::Samples(part->Domain(), 8))
                    ExpectNear(curve->PointAt(x), part->PointAt(x), 1e-12);
            ON_Curve* both = copy.get();
            EXPECT_FALSE(copy->Split(copy->Domain().Mid(), both, both)) << "one curve cannot take both parts";
        }
        ON_Curve* left = nullptr;
        ON_Curve* right = nullptr;
        // A split at an end would leave an empty part, and one past the end has no meaning. Both
        // are refused, and left stays null, so there is nothing to delete.
        EXPECT_FALSE(curve->Split(d[0], left, right));
        EXPECT_FALSE(curve->Split(d[1] + 1.0, left, right));
        EXPECT_EQ(left, nullptr);
        ON_LineCurve wrong_class;
        ON_Curve* given = &wrong_class;
        // A part given by the caller must have the class of the curve being split. Line curves are
        // skipped because the supplied object would match them.
        if (!ON_LineCurve::Cast(curve.get())) {
            EXPECT_FALSE(curve->Split(d.Mid(), given, right));
        }
    }
}

TEST(ONCurveMembers, SetEndPointsMoveOnlyThatEnd)
{
    ON_NurbsCurve c = Shapes::UnclampedRational();
    // Taken before the ends move, so that the later comparison shows that the middle of the curve
    // stayed where it was.
    const ON_3dPoint middle = c.PointAt(c.Domain().Mid());
    ASSERT_TRUE(c.SetStartPoint(ON_3dPoint(-1, -1, -1)));
    ASSERT_TRUE(c.SetEndPoint(ON_3dPoint(9, 9, 9)));
    ExpectNear(ON_3dPoint(-1, -1, -1), c.PointAtStart(), 1e-13);
    ExpectNear(ON_3dPoint(9, 9, 9), c.PointAtEnd(), 1e-13);
    ExpectNear(middle, c.PointAt(c.Domain().Mid()), 1e-12);
    ON_PolyCurve pc = Shapes::LineArcLine();
    ASSERT_TRUE(pc.SetEndPoint(ON_3dPoint(3, 5, 1)));
    // The tolerance is zero: the new end must be met exactly, not just approached.
    ExpectNear(ON_3dPoint(3, 5, 1), pc.PointAtEnd(), 0.0);
    // An arc has no freedom to move one end on its own, so the request fails.
    EXPECT_FALSE(ON_ArcCurve(Shapes::TiltedArcs()[0]).SetStartPoint(ON_3dPoint(0, 0, 0)));
}

// ------------------------------------------------------------------ surfaces

TEST(ONSurfaceMembers, IsoCurvesFollowTheSurface)
{
    ON_NurbsSurface nurbs_sphere;
    // The same sphere is tested again in NURBS form, where iso-curves come from control points and
    // not from rotating a profile.
    ASSERT_TRUE(Shapes::Sphere().GetNurbForm(nurbs_sphere));
    std::vector<std::unique_ptr<ON_Surface>> surfaces;
    surfaces.push_back(std::make_unique<ON_PlaneSurface>(Shapes::TiltedRectangle()));
    surfaces.push_back(std::make_unique<ON_RevSurface>(Shapes::Torus()));
    surfaces.push_back(std::make_unique<ON_RevSurface>(Shapes::Cone()));
    surfaces.push_back(std::make_unique<ON_SumSurface>(Shapes::HalfPipe()));
    surfaces.push_back(std::make_unique<ON_NurbsSurface>(Shapes::WavyPatch()));
    surfaces.push_back(std::make_unique<ON_NurbsSurface>(nurbs_sphere));
    for (const auto& srf : surfaces) {
        SCOPED_TRACE(srf->ClassId()->ClassName());
        for (int dir = 0; dir < 2; ++dir) {
            const ON_Interval d = srf->Domain(dir);
            // The direction held constant. Its two ends are included below because on the sphere
            // and the cone they can be poles, where the iso-curve shrinks to a point but must
            // still be returned with the full domain.
            const ON_Interval o = srf->Domain(1 - dir);
            for (const double c : {o[0], o.ParameterAt(0.37), o[1]}) {
                std::unique_ptr<ON_Curve> iso(srf->IsoCurve(dir, c));
                ASSERT_NE(iso, nullptr);
                EXPECT_EQ(iso->Domain(), d);
                for (const double x : OnTest::Samples(d, 8)) {
                    // dir names the parameter that varies, so the constant goes second for dir 0
                    // and first for dir 1.
                    const ON_3dPoint expected = dir == 0 ? srf->PointAt(x, c) : srf->PointAt(c, x);
                    ExpectNear(expected, iso->PointAt(x), 1e-12);
                }
            }
        }
    }
}

TEST(ONSurfaceMembers, IsoCurveOffTheDomainStillComes)
{
    // Callers ask for the iso-curve at 0.5 only to learn the other domain.
    const ON_RevSurface cylinder = Shapes::Cylinder();
    ON_NurbsSurface nurbs;
    ASSERT_TRUE(cylinder.GetNurbForm(nurbs));
    // Moves the second domain to 10..20, which puts the constant 0.5 outside it. The result must
    // still be a curve with the first direction's domain.
    ASSERT_TRUE(nurbs.SetDomain(1, 10.0, 20.0));
    std::unique_ptr<ON_Curve> iso(nurbs.IsoCurve(0, 0.5));
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(iso->Domain(), nurbs.Domain(0));
    std::unique_ptr<ON_Curve> plane_iso(Shapes::TiltedRectangle().IsoCurve(1, -3.0));
    ASSERT_NE(plane_iso, nullptr);
    EXPECT_EQ(plane_iso->Domain(), ON_Interval(5.0, 7.0));
    // Only directions 0 and 1 exist; another value gives null.
    EXPECT_EQ(nurbs.IsoCurve(2, 0.5), nullptr);
}

TEST(ONSurfaceMembers, SingularSidesClosedDirectionsAndSeams)
{
    ON_NurbsSurface nurbs_sphere;
    ASSERT_TRUE(Shapes::Sphere().GetNurbForm(nurbs_sphere));
    ON_NurbsSurface nurbs_torus;
    ASSERT_TRUE(Shapes::Torus().GetNurbForm(nurbs_torus));
    ON_RevSurface transposed_cone = Shapes::Cone();
    // Swaps the two parameters, so the apex moves from the north side (largest t) to the east side
    // (largest s), and the closed direction changes from 0 to 1.
    transposed_cone.Transpose();
    struct Case {
        const char* name;
        std::unique_ptr<ON_Surface> surface;
        bool singular[4]; // south, east, north, west
        bool closed[2];
    };
    // An empty pair of braces sets all four sides to not singular. The rotational shapes close in
    // direction 0, and the torus closes in both.
    Case cases[] = {
        {"plane", std::make_unique<ON_PlaneSurface>(Shapes::TiltedRectangle()), {}, {false, false}},
        {"cylinder", std::make_unique<ON_RevSurface>(Shapes::Cylinder()), {}, {true, false}},
        {"cone", std::make_unique<ON_RevSurface>(Shapes::Cone()), {false, false, true, false}, {true, false}},
        {"transposed cone", std::make_unique<ON_RevSurface>(transposed_cone), {false, true, false, false},
         {false, true}},
        {"sphere", std::make_unique<ON_RevSurface>(Shapes::Sphere()), {true, false, true, false}, {true, false}},
        {"NURBS sphere", std::make_unique<ON_NurbsSurface>(nurbs_sphere), {true, false, true, false}, {true, false}},
        {"torus", std::make_unique<ON_RevSurface>(Shapes::Torus()), {}, {true, true}},
        {"NURBS torus", std::make_unique<ON_NurbsSurface>(nurbs_torus), {}, {true, true}},
        {"half pipe", std::make_unique<ON_SumSurface>(Shapes::HalfPipe()), {}, {false, false}},
        {"patch", std::make_unique<ON_NurbsSurface>(Shapes::WavyPatch()), {}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int side = 0; side < 4; ++side)
            EXPECT_EQ(c.surface->IsSingular(side), c.singular[side]) << "side " << side;
        for (int dir = 0; dir < 2; ++dir)
            EXPECT_EQ(c.surface->IsClosed(dir), c.closed[dir]) << "dir " << dir;
        double s0, s1, t0, t1;
        ASSERT_TRUE(c.surface->GetDomain(0, &s0, &s1));
        ASSERT_TRUE(c.surface->GetDomain(1, &t0, &t1));
        // The result is a bit set: 1 for the seam of direction 0 and 2 for direction 1. At this
        // corner the torus gives 3 and the cylinder 1; the sphere also gives 1, although the
        // corner lies on its north pole.
        const int expected_corner = (c.closed[0] ? 1 : 0) + (c.closed[1] ? 2 : 0);
        EXPECT_EQ(c.surface->IsAtSeam(s0, t1), expected_corner);
        // Halfway along s and at the start of t, only a seam of direction 1 can be met.
        EXPECT_EQ(c.surface->IsAtSeam(0.5 * (s0 + s1), t0), c.closed[1] ? 2 : 0);
        EXPECT_EQ(c.surface->IsAtSeam(0.5 * (s0 + s1), 0.5 * (t0 + t1)), 0);
    }
    EXPECT_FALSE(Shapes::Cylinder().GetDomain(2, nullptr, nullptr));
}

TEST(ONSurfaceMembers, SurfaceSizes)
{
    double w = 0.0;
    double h = 0.0;
    ASSERT_TRUE(Shapes::TiltedRectangle().GetSurfaceSize(&w, &h));
    EXPECT_DOUBLE_EQ(w, 4.0);
    EXPECT_DOUBLE_EQ(h, 2.0);
    ASSERT_TRUE(Shapes::Cylinder().GetSurfaceSize(&w, &h));
    // The size is an estimate from chords. Eight chords of 2 * 2 * sin(pi/8) add up to about
    // 12.25, slightly under the circumference of 12.57.
    EXPECT_NEAR(w, 8 * 2 * 2.0 * std::sin(ON_PI / 8), 1e-12); // 8 chords of the circle
    EXPECT_NEAR(h, 4.0, 1e-12);
    ON_NurbsSurface nurbs;
    ASSERT_TRUE(Shapes::Cylinder().GetNurbForm(nurbs));
    ASSERT_TRUE(nurbs.GetSurfaceSize(&w, &h));
    // For a NURBS surface the estimate follows the control polygon, a square with side 4, and so
    // exceeds the true circumference. The same cylinder thus reports different sizes in its two
    // forms.
    EXPECT_NEAR(w, 16.0, 1e-12); // the square control polygon around radius 2
    EXPECT_NEAR(h, 4.0, 1e-12);
    // A caller who needs one size may pass null for the other.
    ASSERT_TRUE(nurbs.GetSurfaceSize(nullptr, &h));
}

TEST(ONSurfaceMembers, RuledSurfacesOfLinesAndCircles)
{
    ON_NurbsSurface plane;
    ASSERT_TRUE(plane.CreateRuledSurface(ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0)),
                                         ON_LineCurve(ON_3dPoint(0, 3, 1), ON_3dPoint(4, 3, 1))));
    ASSERT_TRUE(plane.IsValid());
    // Halfway between the line midpoints (2, 0, 0) and (2, 3, 1).
    ExpectNear(ON_3dPoint(2, 1.5, 0.5), plane.PointAt(plane.Domain(0).Mid(), 0.5), 1e-14);

    // Two circles of one radius at different heights: a cylinder.
    const ON_ArcCurve bottom(ON_Circle(ON_3dPoint(0, 0, -1), 2.0));
    const ON_ArcCurve top(ON_Circle(ON_3dPoint(0, 0, 3), 2.0));
    ON_NurbsSurface cylinder;
    ASSERT_TRUE(cylinder.CreateRuledSurface(bottom, top));
    // The second parameter runs from 0 on the first curve to 1 on the second, so the height is -1
    // + 4t, for example 0.2 at t = 0.3.
    EXPECT_EQ(cylinder.Domain(1), ON_Interval(0, 1));
    for (const double s : OnTest::Samples(cylinder.Domain(0), 20))
        for (const double t : {0.0, 0.3, 1.0}) {
            const ON_3dPoint p = cylinder.PointAt(s, t);
            EXPECT_NEAR(Shapes::DistanceFromCylinder(p), 0.0, 1e-13);
            EXPECT_NEAR(p.z, -1.0 + 4.0 * t, 1e-13);
        }
    EXPECT_TRUE(cylinder.IsClosed(0));

    // A line and a cubic with interior knots: the rulings join equal
    // normalised parameters.
    const ON_NurbsCurve wavy = Shapes::WavyCubic();
    // Differs from the cubic in degree, knots and domain, so both have to be brought to a common
    // form before they can be joined.
    const ON_LineCurve line(ON_Line(ON_3dPoint(0, 5, 0), ON_3dPoint(6, 5, 0)), -2.0, 2.0);
    ON_NurbsSurface ruled;
    ASSERT_TRUE(ruled.CreateRuledSurface(wavy, line));
    for (const double f : {0.0, 0.21, 0.5, 0.9, 1.0}) {
        // The same fraction f is applied to each curve's own domain. At f = 0.21 the line is at
        // parameter -1.16 and at the point (1.26, 5, 0), which is where the ruling from the cubic
        // must end.
        const double s = ruled.Domain(0).ParameterAt(f);
        ExpectNear(wavy.PointAt(wavy.Domain().ParameterAt(f)), ruled.PointAt(s, 0.0), 1e-12);
        ExpectNear(line.PointAt(line.Domain().ParameterAt(f)), ruled.PointAt(s, 1.0), 1e-12);
    }
    ON_NurbsSurface unchanged = Shapes::WavyPatch();
    // An empty polycurve has no NURBS form to rule with. The call fails and the target keeps its
    // six control points in the first direction.
    EXPECT_FALSE(unchanged.CreateRuledSurface(wavy, ON_PolyCurve()));
    EXPECT_EQ(unchanged.CVCount(0), 6);
}
