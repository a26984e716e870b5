#include "core/exchange/RhinoGeometry.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PlaneSurface.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/opennurbs/ON_PolylineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

// A quarter of the circle of radius 2 about the origin in the xy plane,
// from (2, 0, 0) to (0, 2, 0), over the domain [0, 1].
ON_ArcCurve* QuarterArc()
{
    return new ON_ArcCurve(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 0), 2.0), ON_Interval(0.0, 0.5 * ON_PI)), 0.0, 1.0);
}

// A line from (0, -1, 0) to (2, 0, 0) over [0, 1], then QuarterArc over [1, 2].
ON_PolyCurve* LineThenArc()
{
    auto* curve = new ON_PolyCurve();
    curve->Append(new ON_LineCurve(ON_Line(ON_3dPoint(0, -1, 0), ON_3dPoint(2, 0, 0)), 0.0, 1.0));
    ON_ArcCurve* arc = QuarterArc();
    arc->SetDomain(1.0, 2.0);
    curve->Append(arc);
    return curve;
}

ON_NurbsCurve* Parabola()
{
    auto* curve = new ON_NurbsCurve(3, false, 3, 3);
    curve->SetCV(0, ON_3dPoint(0, 0, 0));
    curve->SetCV(1, ON_3dPoint(1, 2, 0));
    curve->SetCV(2, ON_3dPoint(2, 0, 1));
    for (int i = 0; i < 4; ++i)
        curve->SetKnot(i, i < 2 ? 0.0 : 3.0);
    return curve;
}

// Whether every point of `nurbs` lies on `curve` over `part`: compared at
// the same parameter where the NURBS form keeps the parameterisation, else
// by distance to the nearest of many points of the part.
void ExpectSamePointSet(const ON_Curve& curve, const ON_Interval& part, const ON_NurbsCurve& nurbs,
                        bool sameParameters)
{
    const ON_Interval d = nurbs.Domain();
    for (int i = 0; i <= 16; ++i) {
        const double t = d.ParameterAt(i / 16.0);
        const ON_3dPoint p = nurbs.PointAt(t);
        if (sameParameters) {
            ExpectNear(curve.PointAt(t), p, 1e-12);
            continue;
        }
        double nearest = 1e300;
        for (int k = 0; k <= 4096; ++k)
            nearest = std::min(nearest, curve.PointAt(part.ParameterAt(k / 4096.0)).DistanceTo(p));
        EXPECT_LT(nearest, 2e-3) << "at " << t;
    }
}

TEST(RhinoGeometry, EveryCurveClassHasItsNurbsForm)
{
    struct Case
    {
        std::string name;
        std::function<ON_Curve*()> make;
        bool sameParameters;
    };
    const std::vector<Case> cases = {
        {"line", [] { return new ON_LineCurve(ON_Line(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 6, 3)), 2.0, 7.0); }, true},
        {"polyline",
         [] {
             auto* p = new ON_PolylineCurve({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 1)});
             p->m_t = {0.0, 0.5, 3.0};
             return p;
         },
         true},
        {"nurbs", [] { return Parabola(); }, true},
        {"arc", [] { return QuarterArc(); }, false},
        {"line then arc", [] { return LineThenArc(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ON_Curve> curve(c.make());
        const std::unique_ptr<ON_NurbsCurve> nurbs = NurbsFormOfCurve(*curve);
        ASSERT_TRUE(nurbs);
        EXPECT_EQ(nurbs->Domain(), curve->Domain());
        ExpectNear(curve->PointAtStart(), nurbs->PointAtStart(), 1e-12);
        ExpectNear(curve->PointAtEnd(), nurbs->PointAtEnd(), 1e-12);
        ExpectSamePointSet(*curve, curve->Domain(), *nurbs, c.sameParameters);
    }
    // An empty curve has none.
    EXPECT_FALSE(NurbsFormOfCurve(ON_PolylineCurve()));
}

// An edge running over part of its curve becomes that part alone, in the
// edge's direction and with the edge's domain (else the part's).
TEST(RhinoGeometry, EdgesBecomeThePartOfTheirCurveTheyUse)
{
    struct Case
    {
        std::string name;
        std::function<ON_Curve*()> make;
        ON_Interval part;
        bool reversed;
        ON_Interval domain;
    };
    const std::vector<Case> cases = {
        {"whole line", [] { return new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0)); }, ON_Interval(),
         false, ON_Interval()},
        {"middle of a line", [] { return new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0)); },
         ON_Interval(0.25, 0.5), false, ON_Interval()},
        {"middle of an arc, reversed", [] { return QuarterArc(); }, ON_Interval(0.25, 0.75), true,
         ON_Interval(10.0, 11.0)},
        {"start of a nurbs curve", [] { return Parabola(); }, ON_Interval(0.0, 1.0), false, ON_Interval(0.0, 5.0)},
        {"across the join of a poly-curve", [] { return LineThenArc(); }, ON_Interval(0.5, 1.5), true, ON_Interval()},
        // A damaged file: the part reaches past the curve's end.
        {"past the end", [] { return QuarterArc(); }, ON_Interval(0.5, 3.0), false, ON_Interval()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ON_Curve> curve(c.make());
        ON_BrepEdge edge;
        edge.m_proxy_domain = c.part;
        edge.m_bReversed = c.reversed;
        edge.m_domain = c.domain;
        const std::unique_ptr<ON_NurbsCurve> nurbs = NurbsFormOfEdge(edge, *curve);
        ASSERT_TRUE(nurbs);
        const ON_Interval whole = curve->Domain();
        const ON_Interval used = c.part.IsValid()
                                     ? ON_Interval(std::max(whole[0], c.part[0]), std::min(whole[1], c.part[1]))
                                     : whole;
        EXPECT_EQ(nurbs->Domain(), c.domain.IsValid() ? c.domain : used);
        const ON_3dPoint from = curve->PointAt(used[c.reversed ? 1 : 0]);
        const ON_3dPoint to = curve->PointAt(used[c.reversed ? 0 : 1]);
        ExpectNear(from, nurbs->PointAtStart(), 1e-12);
        ExpectNear(to, nurbs->PointAtEnd(), 1e-12);
        ExpectSamePointSet(*curve, used, *nurbs, false);
    }
    // A part that misses the curve altogether gives nothing.
    const std::unique_ptr<ON_Curve> arc(QuarterArc());
    ON_BrepEdge edge;
    edge.m_proxy_domain = ON_Interval(2.0, 3.0);
    EXPECT_FALSE(NurbsFormOfEdge(edge, *arc));
}

// The length of the arc's part is measured, not the chord.
TEST(RhinoGeometry, ShortCurvesAreMeasuredAlongTheirPart)
{
    const std::unique_ptr<ON_Curve> arc(QuarterArc());
    const double quarter = 0.5 * ON_PI * 2.0;
    EXPECT_FALSE(IsShortCurve(*arc, quarter * 0.99));
    EXPECT_TRUE(IsShortCurve(*arc, quarter * 1.01));
    EXPECT_TRUE(IsShortCurve(*arc, ON_Interval(0.0, 0.1), quarter * 0.11));
    EXPECT_FALSE(IsShortCurve(*arc, ON_Interval(0.0, 0.1), quarter * 0.09));
}

TEST(RhinoGeometry, SurfacesOfEveryClassGiveNurbsFormsPolesAndSides)
{
    // A plane surface over [0, 2] x [0, 3].
    ON_PlaneSurface plane(ON_Plane(ON_3dPoint(0, 0, 1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    plane.SetExtents(0, ON_Interval(0, 2), true);
    plane.SetExtents(1, ON_Interval(0, 3), true);
    const std::unique_ptr<ON_NurbsSurface> flat = NurbsFormOfSurface(plane);
    ASSERT_TRUE(flat);
    for (const double u : {0.0, 0.5, 2.0})
        for (const double v : {0.0, 1.5, 3.0})
            ExpectNear(plane.PointAt(u, v), flat->PointAt(u, v), 1e-12);
    for (int side = 0; side < 4; ++side)
        EXPECT_FALSE(IsSingularSide(plane, side)) << side;
    const std::unique_ptr<ON_Curve> north = BoundaryIsoCurve(plane, 0, 3.0);
    ASSERT_TRUE(north);
    ExpectNear(ON_3dPoint(0, 3, 1), north->PointAtStart(), 1e-12);
    ExpectNear(ON_3dPoint(2, 3, 1), north->PointAtEnd(), 1e-12);
    EXPECT_FALSE(BoundaryIsoCurve(plane, 2, 0.0));

    // A cone: the profile starts on the axis, so its south side is a pole.
    ON_RevSurface cone;
    cone.m_curve = new ON_LineCurve(ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 0));
    const std::unique_ptr<ON_NurbsSurface> nurbs = NurbsFormOfSurface(cone);
    ASSERT_TRUE(nurbs);
    ExpectNear(ON_3dPoint(0, 0, 1), nurbs->PointAt(1.0, 0.0), 1e-12);
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(IsSingularSide(cone, side), side == 0) << side;
    EXPECT_FALSE(IsSingularSide(cone, 4));
    // An invalid surface has no NURBS form.
    EXPECT_FALSE(NurbsFormOfSurface(ON_RevSurface()));
}

} // namespace
} // namespace Vy::Test
