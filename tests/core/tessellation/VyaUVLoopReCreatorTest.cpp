/*
 * These tests check how VyaUVLoopReCreator renews the trim curves of a loop, when it leaves them
 * alone and which loops it turns down. The creator's two flags force the work and keep the old
 * curve ends, while the flag given to Execute says which way the loop has to run. Most cases note
 * the co-edges or curves beforehand and compare pointers afterwards, which tells a new object from
 * one that was kept. Unlike a loop creator that puts in new co-edges, this one keeps those of the
 * square and the cylinder and exchanges only their curves; a pole still adds a degenerate co-edge.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/geometry/SphereNurbsForm.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "core/tessellation/VyaUVLoopReCreator.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/tessellation/TessellationBodies.h"

namespace Vy::Test {
namespace {

// The plane is a temporary, but the NURBS form is a surface of its own and outlives it. Its u and
// v equal x and y, so model corners can be compared with curve ends.
std::shared_ptr<const ON_NurbsSurface> PlaneNurbs()
{
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    EXPECT_TRUE(ON_PlaneSurface(ON_Plane::World_xy).GetNurbForm(*nurbs));
    return nurbs;
}

// The result is a snapshot, so one taken before Execute can be compared with one taken after it.
std::vector<boost::intrusive_ptr<VymTEdge>> TEdgesOf(const VymLoop& loop)
{
    return {loop.GetTEdges().begin(), loop.GetTEdges().end()};
}

TEST(UVLoopReCreation, ForcedSquareGetsNewTrimCurvesThroughItsCorners)
{
    auto model = VymModel::CreateModel();
    Square square = MakeSquare(*model);
    const VyaUVLoopReCreator creator(true, false, 1e-3, PlaneNurbs(), 8.0);
    ASSERT_EQ(creator.Execute(true, square.loop), VyaUVLoopReCreator::Success);
    const auto tedges = TEdgesOf(*square.loop);
    ASSERT_EQ(tedges.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(tedges[i], square.t[i]) << "the co-edges stay, in order";
        EXPECT_FALSE(tedges[i]->IsReverse3D());
        // Pointers are compared, so an old curve object merely refilled with new points would fail
        // here.
        EXPECT_NE(tedges[i]->GetUVCurve(), square.uv[i]);
        // The pointer cast gives null for a curve of another kind, and the check below then ends
        // the test before it is used. The pointer does not own the curve, so the co-edge has to
        // keep it meanwhile.
        const auto* curve = dynamic_cast<const VyaNurbsUVCurve*>(tedges[i]->GetUVCurve()->GetPrimitive().get());
        ASSERT_TRUE(curve);
        const auto& polyline = curve->GetPolyline();
        ASSERT_GE(polyline.size(), 2u);
        EXPECT_LT(polyline.front().DistanceTo(kSquareCorners[i]), 1e-4);
        EXPECT_LT(polyline.back().DistanceTo(kSquareCorners[(i + 1) % 4]), 1e-4);
        // The ends are compared exactly: the curve has to cover the edge's whole range from 0 to
        // 1, not nearly all of it.
        EXPECT_EQ(curve->GetEdgeParams().front(), 0.0);
        EXPECT_EQ(curve->GetEdgeParams().back(), 1.0);
    }
}

TEST(UVLoopReCreation, LoopRunningTheWrongWayIsInvalidAndLeftAlone)
{
    auto model = VymModel::CreateModel();
    Square square = MakeSquare(*model);
    const VyaUVLoopReCreator creator(true, false, 1e-3, PlaneNurbs(), 8.0);
    // The square runs counter-clockwise, as its acceptance with true in the test above shows, so
    // asking with false must be refused.
    EXPECT_EQ(creator.Execute(false, square.loop), VyaUVLoopReCreator::LoopInvalid);
    // A refused loop keeps all four old curves, so a caller never finds it half renewed.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(square.t[i]->GetUVCurve(), square.uv[i]);
}

TEST(UVLoopReCreation, FineCachedTrimCurvesNeedNoReCreation)
{
    auto model = VymModel::CreateModel();
    Square square = MakeSquare(*model);
    // The forced run comes first to give the square NURBS trim curves made to 1e-3, which are
    // finer than the 1e-2 asked for below.
    const VyaUVLoopReCreator forced(true, false, 1e-3, PlaneNurbs(), 8.0);
    ASSERT_EQ(forced.Execute(true, square.loop), VyaUVLoopReCreator::Success);
    std::vector<boost::intrusive_ptr<VymUVCurve>> curves;
    for (const auto& tedge : square.loop->GetTEdges())
        curves.push_back(tedge->GetUVCurve());
    // Not forced, curves at least as fine as asked: nothing changes.
    const VyaUVLoopReCreator lazy(false, false, 1e-2, PlaneNurbs(), 8.0);
    // A forced run with false turns this square down as invalid. Success here therefore also shows
    // that the direction is not judged when the curves are good enough to stay.
    EXPECT_EQ(lazy.Execute(false, square.loop), VyaUVLoopReCreator::Success);
    size_t i = 0;
    for (const auto& tedge : square.loop->GetTEdges())
        EXPECT_EQ(tedge->GetUVCurve(), curves[i++]);
}

// Trim curves that all are NURBS trim curves lend their ends to the new
// curves when terminals are kept: each new curve starts and ends where its
// old one did. Otherwise the ends are the corners projected afresh, and so
// they are when one co-edge has a trim curve of another kind.
TEST(UVLoopReCreation, KeptTerminalsComeFromExistingNurbsTrimCurves)
{
    struct Case
    {
        bool keepTerminals;
        bool allNurbs;
        double expectedStartU;  // of co-edge 0, whose old curve starts at u = 0.002
    };
    // The third case shows that keeping the ends is all or nothing: co-edge 0 does have a NURBS
    // trim curve, yet its start is not used because co-edge 2 has none.
    for (const Case c : {Case{true, true, 0.002}, Case{false, true, 0.0}, Case{true, false, 0.0}})
    {
        auto model = VymModel::CreateModel();
        Square square = MakeSquare(*model);
        for (size_t i = 0; i < 4; ++i)
        {
            if (!c.allNurbs && i == 2)
                continue;  // keeps its straight line
            ON_2dPoint a(kSquareCorners[i].x, kSquareCorners[i].y);
            const ON_2dPoint b(kSquareCorners[(i + 1) % 4].x, kSquareCorners[(i + 1) % 4].y);
            // Only the start of co-edge 0 moves, while co-edge 3 still ends at the corner, so the
            // old loop has a gap of 0.002 in u. An end borrowed from the neighbouring co-edge
            // would thus show up in the checks below.
            if (i == 0)
                a.x += 0.002;
            auto uv = model->Create<VymUVCurve>();
            uv->SetPrimitive(std::make_shared<VyaNurbsUVCurve>(1e-3, std::vector<ON_2dPoint>{a, b},
                                                               std::vector<double>{0.0, 1.0}));
            square.t[i]->SetUVCurve(uv);
        }
        const VyaUVLoopReCreator creator(true, c.keepTerminals, 1e-3, PlaneNurbs(), 8.0);
        ASSERT_EQ(creator.Execute(true, square.loop), VyaUVLoopReCreator::Success);
        const auto tedges = TEdgesOf(*square.loop);
        ASSERT_EQ(tedges.size(), 4u);
        const auto* first = dynamic_cast<const VyaNurbsUVCurve*>(tedges[0]->GetUVCurve()->GetPrimitive().get());
        const auto* last = dynamic_cast<const VyaNurbsUVCurve*>(tedges[3]->GetUVCurve()->GetPrimitive().get());
        ASSERT_TRUE(first && last);
        // The two flags are printed as digits on failure, so 10 means the case with kept ends and
        // one curve of another kind.
        EXPECT_NEAR(first->GetPolyline().front().x, c.expectedStartU, 1e-9) << c.keepTerminals << c.allNurbs;
        EXPECT_NEAR(last->GetPolyline().back().x, 0.0, 1e-9) << "co-edge 3's old curve ends at the corner";
        EXPECT_NEAR(first->GetPolyline().back().x, 1.0, 1e-9);
    }
}

// Both candidate loops acceptable and no co-edge with an edge to choose
// between them cannot happen: without kept terminals the candidates come from
// co-edges with edges only, and with them there is a single candidate. A loop
// of degenerate co-edges only therefore is invalid.
TEST(UVLoopReCreation, ALoopOfDegenerateCoEdgesOnlyIsInvalid)
{
    auto model = VymModel::CreateModel();
    auto loop = model->Create<VymLoop>();
    auto tedge = model->Create<VymTEdge>();
    // Neither an edge nor a trim curve is set, so the creator has nothing to take points from.
    tedge->SetDegenerate(true);
    loop->AddTEdge(tedge);
    const VyaUVLoopReCreator creator(true, false, 1e-3, PlaneNurbs(), 8.0);
    EXPECT_EQ(creator.Execute(true, loop), VyaUVLoopReCreator::LoopInvalid);
    EXPECT_EQ(TEdgesOf(*loop), (std::vector<boost::intrusive_ptr<VymTEdge>>{tedge}));
}

// Both uses of the seam edge have the same points in space, and each of these points lies at the
// lowest as well as the highest u. Projection alone cannot tell the sides apart; the run of the
// loop has to.
TEST(UVLoopReCreation, SeamEdgeUsedTwiceTakesBothSidesOfTheSeam)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    MakeCylinder(*model, *body, 1.0, 2.0);
    // The cast is unchecked and relies on MakeCylinder putting the side face first in the body.
    const auto side = boost::intrusive_ptr<VymFace>(static_cast<VymFace*>(body->GetShapes().front().get()));
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    ASSERT_TRUE(side->GetSurface()->GetPrimitive()->GetNurbForm(*nurbs));
    const auto loop = side->GetLoops().front();
    const auto before = TEdgesOf(*loop);
    const VyaUVLoopReCreator creator(true, false, 1e-3, nurbs, 8.0);
    ASSERT_EQ(creator.Execute(true, loop), VyaUVLoopReCreator::Success);
    const auto after = TEdgesOf(*loop);
    ASSERT_EQ(after, before);
    const ON_Interval U = nurbs->Domain(0);
    // Each curve is summed up to its own last point, so no closing step is needed as long as the
    // curves meet end to start. Only the sign matters here, so the sum is not halved.
    double twiceArea = 0.0;
    std::vector<double> seamU;
    for (const auto& tedge : after)
    {
        const auto* curve = dynamic_cast<const VyaNurbsUVCurve*>(tedge->GetUVCurve()->GetPrimitive().get());
        ASSERT_TRUE(curve);
        const auto& p = curve->GetPolyline();
        for (size_t i = 0; i + 1 < p.size(); ++i)
            twiceArea += p[i].x * p[i + 1].y - p[i].y * p[i + 1].x;
        // Co-edges 1 and 3 share the seam edge, so two values are collected, in loop order.
        if (tedge->GetEdge() == before[1]->GetEdge())
            seamU.push_back(p.front().x);
    }
    EXPECT_GT(twiceArea, 0.0);
    ASSERT_EQ(seamU.size(), 2u);
    EXPECT_NEAR(seamU[0], U.Max(), 1e-6) << "the first use runs up the high side";
    EXPECT_NEAR(seamU[1], U.Min(), 1e-6) << "the second use runs down the low side";
    // The seam is followed along its edge on the way up and against it on the way down.
    EXPECT_FALSE(after[1]->IsReverse3D());
    EXPECT_TRUE(after[3]->IsReverse3D());
}

TEST(UVLoopReCreation, ALoopThroughAPoleGetsADegenerateCoEdgeThere)
{
    auto model = VymModel::CreateModel();
    const auto loop = MakePoleLoop(*model).loop;
    auto sphere = std::make_shared<ON_NurbsSurface>(SphereNurbsForm(ON_3dPoint(0, 0, 0), 1.0));
    const VyaUVLoopReCreator creator(true, false, 1e-3, sphere, 8.0);
    ASSERT_EQ(creator.Execute(true, loop), VyaUVLoopReCreator::Success);
    const auto tedges = TEdgesOf(*loop);
    ASSERT_EQ(tedges.size(), 4u);
    // The degenerate co-edge is searched for, since its place in the loop is not what this test
    // fixes.
    size_t degenerate = 0;
    const double top = sphere->Domain(1).Max();
    for (const auto& tedge : tedges)
    {
        if (!tedge->IsDegenerate())
            continue;
        ++degenerate;
        EXPECT_FALSE(tedge->GetEdge());
        const auto* curve = dynamic_cast<const VyaNurbsUVCurve*>(tedge->GetUVCurve()->GetPrimitive().get());
        ASSERT_TRUE(curve);
        for (const auto& p : curve->GetPolyline())
            EXPECT_NEAR(p.y, top, 1e-6) << "along the collapsed side";
    }
    // Without this count a loop with no degenerate co-edge would pass, as the checks above would
    // not run at all.
    EXPECT_EQ(degenerate, 1u);
}

} // namespace
} // namespace Vy::Test
