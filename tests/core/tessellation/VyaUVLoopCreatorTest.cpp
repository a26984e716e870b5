/*
 * These tests run VyaUVLoopCreator on small loops over a plane and a sphere and check the co-edges
 * and trim curves found in the loop afterwards. Each case builds a model and a loop, gives the
 * creator a NURBS surface and calls one of its two entries. A successful call puts new co-edges in
 * the loop, so the tests read it again through TEdgesOf instead of relying on the co-edges they
 * put in. UVCurveOf then reaches a co-edge's polyline, and Area joins the polylines into one
 * polygon whose sign tells which way the loop runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/geometry/SphereNurbsForm.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "core/tessellation/VyaUVLoopCreator.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/tessellation/TessellationBodies.h"

namespace Vy::Test {
namespace {

// A failed conversion is recorded but does not stop the test, since gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::shared_ptr<ON_NurbsSurface> NurbsOf(const ON_Surface& surface)
{
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    EXPECT_TRUE(surface.GetNurbForm(*nurbs));
    return nurbs;
}

// The copy can be indexed, and its counted pointers keep the co-edges alive even if the loop drops
// them later.
std::vector<boost::intrusive_ptr<VymTEdge>> TEdgesOf(const VymLoop& loop)
{
    return {loop.GetTEdges().begin(), loop.GetTEdges().end()};
}

// Casting to a reference throws std::bad_cast for a curve of another kind, so such a co-edge fails
// the test instead of being misread.
const VyaNurbsUVCurve& UVCurveOf(const VymTEdge& tedge)
{
    return dynamic_cast<const VyaNurbsUVCurve&>(*tedge.GetUVCurve()->GetPrimitive());
}

// Shoelace formula, positive when the loop runs counter-clockwise in u, v. For the unit square
// from (0,0) by (1,0), (1,1) and (0,1) the terms are 0, 1, 1, 0, so twice is 2 and the area 1.
double Area(const VymLoop& loop)
{
    double twice = 0.0;
    std::vector<ON_3dPoint> points;
    for (const auto& tedge : loop.GetTEdges())
    {
        const auto& polyline = UVCurveOf(*tedge).GetPolyline();
        // The last point of each polyline is left out because the next co-edge starts there.
        points.insert(points.end(), polyline.begin(), polyline.end() - 1);
    }
    for (size_t i = 0; i < points.size(); ++i)
        twice += points[i].x * points[(i + 1) % points.size()].y - points[i].y * points[(i + 1) % points.size()].x;
    return 0.5 * twice;
}

TEST(UVLoopCreation, DirectionalLoopGetsNewCoEdgesWithUVCurvesThroughTheCorners)
{
    auto model = VymModel::CreateModel();
    Square square = MakeSquare(*model);
    const VyaUVLoopCreator creator(1e-3, NurbsOf(ON_PlaneSurface(ON_Plane::World_xy)), 8.0);
    ASSERT_TRUE(creator.ExecuteForDirectionalLoop(square.loop));
    const auto tedges = TEdgesOf(*square.loop);
    ASSERT_EQ(tedges.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NE(tedges[i], square.t[i]) << "a new co-edge";
        EXPECT_EQ(tedges[i]->GetEdge(), square.e[i]);
        EXPECT_FALSE(tedges[i]->IsReverse3D());
        const auto& curve = UVCurveOf(*tedges[i]);
        ASSERT_EQ(curve.GetPolyline().size(), 2u);
        // On this plane u and v equal x and y, so the model corners serve directly as expected
        // parameters. The last co-edge wraps round to corner 0.
        EXPECT_NEAR(curve.GetPolyline().front().DistanceTo(kSquareCorners[i]), 0.0, 1e-6);
        EXPECT_NEAR(curve.GetPolyline().back().DistanceTo(kSquareCorners[(i + 1) % 4]), 0.0, 1e-6);
        EXPECT_EQ(curve.GetEdgeParams(), (std::vector<double>{0.0, 1.0}));
    }
    EXPECT_NEAR(Area(*square.loop), 1.0, 1e-9);
}

TEST(UVLoopCreation, NonDirectionalLoopTakesTheDirectionOfTheAreaSignAskedFor)
{
    for (const bool outer : {true, false})
    {
        auto model = VymModel::CreateModel();
        Square square = MakeSquare(*model);
        // In the outer pass the flags expected afterwards are the opposite of these, so a flag
        // carried over from the old co-edges would show.
        for (const auto& tedge : square.t)
            tedge->SetReverse3D(true); // ignored by this entry
        const VyaUVLoopCreator creator(1e-3, NurbsOf(ON_PlaneSurface(ON_Plane::World_xy)), 8.0);
        ASSERT_TRUE(creator.ExecuteForNonDirectionalLoop(square.loop, outer));
        const auto tedges = TEdgesOf(*square.loop);
        ASSERT_EQ(tedges.size(), 4u);
        EXPECT_NEAR(Area(*square.loop), outer ? 1.0 : -1.0, 1e-9);
        for (size_t i = 0; i < 4; ++i)
        {
            // The inner loop runs the edges backwards, in reverse order.
            EXPECT_EQ(tedges[i]->GetEdge(), square.e[outer ? i : 3 - i]);
            EXPECT_EQ(tedges[i]->IsReverse3D(), !outer);
        }
    }
}

// The edge starts and ends at the same vertex, so it closes in either direction and only the sign
// of the area can decide. The test sees the direction chosen, not the order of the tries.
TEST(UVLoopCreation, ClosedEdgeIsTriedReversedFirstThenForward)
{
    auto model = VymModel::CreateModel();
    auto vertex = MakeVertex(*model, ON_3dPoint(1, 0, 0));
    auto circle = CurveEdge(*model, std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0), 1.0)), vertex, vertex);
    auto plane = std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy);
    // The circle reaches from -1 to 1 both ways, so the plane is widened to hold it. Passing true
    // sets the domain along with the extents, which keeps u, v equal to x, y and the area
    // unscaled.
    plane->SetExtents(0, ON_Interval(-2, 2), true);
    plane->SetExtents(1, ON_Interval(-2, 2), true);
    for (const bool outer : {true, false})
    {
        auto loop = model->Create<VymLoop>();
        auto tedge = model->Create<VymTEdge>();
        tedge->SetEdge(circle);
        loop->AddTEdge(tedge);
        const VyaUVLoopCreator creator(1e-3, NurbsOf(*plane), 8.0);
        ASSERT_TRUE(creator.ExecuteForNonDirectionalLoop(loop, outer));
        const auto tedges = TEdgesOf(*loop);
        ASSERT_EQ(tedges.size(), 1u);
        EXPECT_EQ(tedges[0]->IsReverse3D(), !outer);
        // A polyline only approximates the circle: 64 equal chords would enclose about 3.1365,
        // within the 0.01 allowed, but 32 would enclose 3.1214 and fail.
        EXPECT_NEAR(std::fabs(Area(*loop)), ON_PI, 0.01);
        EXPECT_EQ(Area(*loop) > 0.0, outer);
    }

    // A single open edge does not close.
    auto other = MakeVertex(*model, ON_3dPoint(-1, 0, 0));
    auto open = MakeEdge(*model, vertex, other);
    auto loop = model->Create<VymLoop>();
    auto tedge = model->Create<VymTEdge>();
    tedge->SetEdge(open);
    loop->AddTEdge(tedge);
    const VyaUVLoopCreator creator(1e-3, NurbsOf(*plane), 8.0);
    EXPECT_FALSE(creator.ExecuteForNonDirectionalLoop(loop, true));
    EXPECT_EQ(TEdgesOf(*loop), (std::vector<boost::intrusive_ptr<VymTEdge>>{tedge})) << "the loop is left as it was";
}

TEST(UVLoopCreation, AVertexOnAPoleGetsADegenerateCoEdgeAlongTheCollapsedSide)
{
    auto model = VymModel::CreateModel();
    const PoleLoop fixture = MakePoleLoop(*model);
    const auto& loop = fixture.loop;
    auto sphere = std::make_shared<ON_NurbsSurface>(SphereNurbsForm(ON_3dPoint(0, 0, 0), 1.0));
    const VyaUVLoopCreator creator(1e-3, sphere, 8.0);
    ASSERT_TRUE(creator.ExecuteForDirectionalLoop(loop));
    const auto tedges = TEdgesOf(*loop);
    ASSERT_EQ(tedges.size(), 4u);
    EXPECT_TRUE(tedges[0]->IsDegenerate());
    EXPECT_FALSE(tedges[0]->GetEdge());
    const auto& pole0 = UVCurveOf(*tedges[0]);
    // There is no edge to run along, so both points of the curve carry the same edge parameter.
    EXPECT_EQ(pole0.GetEdgeParams(), (std::vector<double>{0.0, 0.0}));
    ASSERT_EQ(pole0.GetPolyline().size(), 2u);
    // The pole is a single point in space but a whole side of the parameter rectangle, the one at
    // the highest v.
    const double top = sphere->Domain(1).Max();
    EXPECT_NEAR(pole0.GetPolyline().front().y, top, 1e-9);
    EXPECT_NEAR(pole0.GetPolyline().back().y, top, 1e-9);
    // A counter-clockwise loop follows its top side towards lower u, which agrees with the
    // positive area checked at the end.
    EXPECT_GT(pole0.GetPolyline().front().x, pole0.GetPolyline().back().x) << "from the up edge's side to the down edge's";
    EXPECT_EQ(tedges[1]->GetEdge(), fixture.down);
    EXPECT_TRUE(tedges[1]->IsReverse3D());
    EXPECT_EQ(tedges[2]->GetEdge(), fixture.along);
    EXPECT_EQ(tedges[3]->GetEdge(), fixture.up);
    EXPECT_GT(Area(*loop), 0.0);
}

} // namespace
} // namespace Vy::Test
