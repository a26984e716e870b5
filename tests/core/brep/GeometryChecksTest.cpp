// The five geometry checks, each on an element built to fail it.
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/brep/FullBoundaryFace.h"
#include "core/brep/GeometryChecks.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/brep/BrepShapes.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"

namespace Vy::Test {
namespace {

// The NURBS form of the world xy plane, for checks that take a NURBS surface. A point over the
// patch lies as far from it as its z, so a test can read the expected distance straight from the
// coordinates.
ON_NurbsSurface UnitPlane()
{
    ON_NurbsSurface nurbs;
    ON_PlaneSurface(ON_Plane::World_xy).GetNurbForm(nurbs);
    return nurbs;
}

// Runs a check with and without its out-value; both answers must agree.
template <class Check>
std::pair<bool, double> Measure(Check&& check)
{
    // A start value that no test expects: a check that returned without writing its out-value
    // would hand back 12345 and fail the comparison with -1 or a measured distance.
    double out = 12345.0;
    const bool with = check(&out);
    // The check runs a second time, without an out-value, so the callable passed in must not
    // change the element it measures.
    EXPECT_EQ(check(nullptr), with) << "the answer does not depend on the out-value";
    return {with, out};
}

TEST(CheckEdgeVertex, MeasuresTheFartherEndAgainstTheToleranceStrictly)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // Vertices 0.3 from both ends of edge 0's curve.
    s.c[0]->SetPrimitive(Line3d(ON_3dPoint(0, 0, 0.3), ON_3dPoint(1, 0, -0.3)));
    const boost::intrusive_ptr<const VymEdge> edge = s.e[0];
    // Both ends are exactly 0.3 off, so a tolerance of 0.3 must fail and 0.31 must pass: the
    // distance has to be below the tolerance, not equal to it.
    auto r = Measure([&](double* d) { return CheckEdgeVertex(0.3, edge, d); });
    EXPECT_FALSE(r.first);
    EXPECT_NEAR(r.second, 0.3, 1e-15);
    EXPECT_TRUE(Measure([&](double* d) { return CheckEdgeVertex(0.31, edge, d); }).first);

    // From here on a part is missing. The tolerance of 1.0 is wide, so the failure comes from the
    // missing part, and -1 says that nothing was measured.
    s.e[1]->EraseCurve();
    r = Measure([&](double* d) { return CheckEdgeVertex(1.0, s.e[1], d); });
    EXPECT_FALSE(r.first);
    EXPECT_EQ(r.second, -1.0);
    s.e[2]->EraseVertex(1);
    EXPECT_EQ(Measure([&](double* d) { return CheckEdgeVertex(1.0, s.e[2], d); }), std::make_pair(false, -1.0));
    EXPECT_EQ(Measure([&](double* d) { return CheckEdgeVertex(1.0, nullptr, d); }), std::make_pair(false, -1.0));
}

TEST(CheckEdgeVertex, AVertexThatIsNotFiniteFailsWhicheverEndItIs)
{
    // A corrupt vertex has no distance to its curve: it must not pass as
    // lying on it, whether it starts or ends the edge.
    for (int end : {0, 1})
    {
        auto model = VymModel::CreateModel();
        Square s = MakeSquare(*model);
        // Both ends are tried because a maximum taken with a plain comparison treats its arguments
        // differently: std::max(0.0, NaN) gives 0, while std::max(NaN, 0.0) gives NaN.
        s.e[0]->GetVertex(end)->SetPoint(ON_3dPoint(std::nan(""), 0, 0));
        const auto r = Measure([&](double* d) { return CheckEdgeVertex(0.1, s.e[0], d); });
        EXPECT_FALSE(r.first) << end;
        // NaN equals nothing, itself included, so an ordinary equality test could not confirm it
        // here.
        EXPECT_TRUE(std::isnan(r.second)) << end << ": " << r.second;
    }
}

TEST(CheckCurveSurface, MeasuresTheCurvesGreatestDistanceFromTheSurface)
{
    ON_NurbsSurface plane = UnitPlane();
    struct Case
    {
        // Height of the line above the plane, which is also its greatest distance from it: the
        // line runs parallel to the plane and stays over the patch.
        double lift;
        bool pass;
    };
    for (const Case& c : {Case{0.0, true}, Case{0.05, true}, Case{0.5, false}})
    {
        VyaNurbsCurve curve(0.01, ON_LineCurve(ON_3dPoint(0.1, 0.2, c.lift), ON_3dPoint(0.9, 0.7, c.lift)), 1.0);
        const auto r = Measure([&](double* d) { return CheckCurveSurface(0.1, plane, curve, d); });
        EXPECT_EQ(r.first, c.pass) << c.lift;
        if (c.pass)
        {
            // Below the tolerance only the bound is checked; the reported value need not be the
            // true distance.
            EXPECT_LT(r.second, 0.1) << c.lift;
        }
        else
        {
            EXPECT_NEAR(r.second, c.lift, 1e-9) << "above the tolerance the distance is exact";
        }
    }
}

TEST(CheckSeem, AFaceUsingAnEdgeTwiceMustLieOnASurfaceClosedAcrossIt)
{
    auto model = VymModel::CreateModel();
    // No edge used twice: passes without measuring.
    Square s = MakeSquare(*model);
    // Here -1 comes with a passing answer, so the out-value alone does not tell failure from
    // nothing to measure; the returned bool has to be read as well.
    EXPECT_EQ(Measure([&](double* g) { return CheckSeem(0.01, s.face, g); }), std::make_pair(true, -1.0));

    // A cylinder's full-boundary face uses its seam twice and is closed.
    boost::intrusive_ptr<VymFace> cylinder;
    CreateFullBoundaryFace(Shapes::Cylinder(), model, cylinder);
    auto r = Measure([&](double* g) { return CheckSeem(0.01, cylinder, g); });
    EXPECT_TRUE(r.first);
    // A gap of zero or more shows that the seam was really measured, since -1 would also lie below
    // 1e-9.
    EXPECT_GE(r.second, 0.0);
    EXPECT_LT(r.second, 1e-9);

    // The square using one edge twice on its open plane: the gap is the
    // plane's size.
    s.t[2]->SetEdge(s.e[0]);
    r = Measure([&](double* g) { return CheckSeem(0.01, s.face, g); });
    EXPECT_FALSE(r.first);
    EXPECT_NEAR(r.second, 1.0, 1e-9);

    // A surface collapsed to one point is singular on all sides.
    auto point = std::make_shared<ON_NurbsSurface>(3, false, 2, 2, 2, 2);
    // The constructor only makes room for the knots of this 2 by 2 bilinear patch, so both
    // directions need their values before the surface can be evaluated.
    point->MakeClampedUniformKnotVector(0);
    point->MakeClampedUniformKnotVector(1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            point->SetCV(i, j, ON_3dPoint(1, 2, 3));
    s.surface->SetPrimitive(point);
    EXPECT_EQ(Measure([&](double* g) { return CheckSeem(0.01, s.face, g); }), std::make_pair(false, 1e12));

    // The face still uses edge 0 twice from the step above, so there is a seam to check but no
    // surface to measure it on.
    s.face->EraseSurface();
    EXPECT_EQ(Measure([&](double* g) { return CheckSeem(0.01, s.face, g); }), std::make_pair(false, -1.0));
    EXPECT_EQ(Measure([&](double* g) { return CheckSeem(0.01, nullptr, g); }), std::make_pair(false, -1.0));
}

TEST(CheckSurfaceWidth, TheNarrowerSizeMustExceedTheTolerance)
{
    ON_PlaneSurface strip(ON_Plane::World_xy);
    strip.SetExtents(0, ON_Interval(0, 3));
    // The strip is 3 by 0.5, so the narrower size is 0.5 and lies in the second direction.
    strip.SetExtents(1, ON_Interval(0, 0.5));
    ON_NurbsSurface nurbs;
    ASSERT_TRUE(strip.GetNurbForm(nurbs));
    auto r = Measure([&](double* w) { return CheckSurfaceWidth(0.5, nurbs, w); });
    EXPECT_FALSE(r.first) << "equal to the tolerance fails";
    EXPECT_NEAR(r.second, 0.5, 1e-12);
    EXPECT_TRUE(Measure([&](double* w) { return CheckSurfaceWidth(0.4, nurbs, w); }).first);
    ON_NurbsSurface empty;
    EXPECT_EQ(Measure([&](double* w) { return CheckSurfaceWidth(0.4, empty, w); }), std::make_pair(false, -1.0));
}

TEST(CheckIntersectLoop, ASoundFacePassesAndHandsOutItsSurface)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    std::shared_ptr<ON_NurbsSurface> surface;
    // The null face goes first, while the pointer is still empty, so the next line can show that a
    // refused call hands out nothing.
    EXPECT_FALSE(CheckIntersectLoop(0.01, nullptr, &surface));
    EXPECT_FALSE(surface);
    EXPECT_TRUE(CheckIntersectLoop(0.01, s.face, &surface));
    EXPECT_TRUE(surface);
}

} // namespace
} // namespace Vy::Test
