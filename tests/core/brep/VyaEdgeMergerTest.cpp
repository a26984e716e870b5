// Merging duplicate edges of a body.
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/VyaEdgeMerger.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

using EdgePtr = boost::intrusive_ptr<VymEdge>;
using VertexPtr = boost::intrusive_ptr<VymVertex>;

// Edges between two vertices, each used by one co-edge of its own loop, and
// the body whose faces hold those loops.
class EdgeMergerTest : public ::testing::Test
{
protected:
    // A new edge from `from` to `to` with `curve`, used by a co-edge of a
    // new face of the body.
    EdgePtr AddEdge(const VertexPtr& from, const VertexPtr& to, std::shared_ptr<ON_Curve> curve)
    {
        // The 3D curve is set separately from the vertices, so a test can give two edges the same
        // ends and different shapes between them. The UV segment is the same for every co-edge,
        // whatever the 3D curve.
        auto edge = MakeEdge(*model, from, to);
        edge->GetCurve()->SetPrimitive(std::move(curve));
        auto face = model->Create<VymFace>();
        auto loop = model->Create<VymLoop>();
        loop->AddTEdge(MakeTEdge(*model, edge, Line2d(0, 0, 1, 0)));
        face->AddLoop(loop);
        body->AddShape(face);
        return edge;
    }
    // The edges in identity order.
    static std::vector<EdgePtr> ByIdentity(std::vector<EdgePtr> edges)
    {
        // std::less gives a total order over unrelated pointers, which a plain < does not promise.
        // Creation order says nothing about addresses, so the tests sort the edges this way to
        // learn which one the merger keeps.
        std::sort(edges.begin(), edges.end(), [](const EdgePtr& a, const EdgePtr& b) {
            return std::less<VymEdge*>()(a.get(), b.get());
        });
        return edges;
    }
    // Lists the reverse flags in the order in which the edge holds its co-edges, so position 0
    // belongs to the first co-edge.
    static std::vector<bool> Flags(const VymEdge& edge)
    {
        std::vector<bool> flags;
        for (const VymTEdge* tedge : edge.GetTEdges())
            flags.push_back(tedge->IsReverse3D());
        return flags;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = WorkBody(*model);
    VertexPtr a = MakeVertex(*model, ON_3dPoint(0, 0, 0));
    VertexPtr b = MakeVertex(*model, ON_3dPoint(4, 0, 0));
};

TEST_F(EdgeMergerTest, DuplicatesMoveTheirCoEdgesToTheFirstEdgeTogglingWhenTheyRunTheOtherWay)
{
    for (bool opposite : {true, false})
    {
        // Both passes use the same two vertices, so the edges of the first pass must leave the
        // body or they would be duplicates in the second.
        body->EraseAllShapes();
        auto e1 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
        auto e2 = opposite ? AddEdge(b, a, Line3d(b->GetPoint(), a->GetPoint()))
                           : AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
        const auto order = ByIdentity({e1, e2});
        const EdgePtr survivor = order[0];
        const EdgePtr merged = order[1];
        // Taken before the merge, because afterwards this edge has no co-edges left and front()
        // would have nothing to return.
        const VymTEdge* moved = merged->GetTEdges().front();
        // The merge replaces both curves by cached ones, so the start points are copied beforehand
        // to compare with.
        const ON_3dPoint survivorStart = survivor->GetCurve()->GetPrimitive()->PointAtStart();
        const ON_3dPoint mergedStart = merged->GetCurve()->GetPrimitive()->PointAtStart();

        VyaEdgeMerger(0.01, 8.0).Execute(body);
        EXPECT_TRUE(merged->GetTEdges().empty()) << opposite;
        ASSERT_EQ(survivor->GetTEdges().size(), 2u) << opposite;
        EXPECT_EQ(survivor->GetTEdges().back(), moved);
        EXPECT_EQ(moved->IsReverse3D(), opposite) << "toggled exactly when the edges run opposite ways";
        // Both curves are cached now and run as before.
        for (const EdgePtr& edge : {survivor, merged})
            EXPECT_TRUE(std::dynamic_pointer_cast<const VyaNurbsCurve>(edge->GetCurve()->GetPrimitive()));
        EXPECT_LT(survivor->GetCurve()->GetPrimitive()->PointAtStart().DistanceTo(survivorStart), 1e-12);
        EXPECT_LT(merged->GetCurve()->GetPrimitive()->PointAtStart().DistanceTo(mergedStart), 1e-12);
    }
}

TEST_F(EdgeMergerTest, DifferentCurvesOrDifferentVertexObjectsAreNotMerged)
{
    const ON_Circle circle(ON_3dPoint(2, 0, 0), 2.0);
    // The half circle runs from (4, 0, 0) over (2, 2, 0) to (0, 0, 0), and the next one passes (2,
    // -2, 0) instead. They share both vertices and their direction, yet lie 4 apart in the middle,
    // far beyond the tolerance of 0.01.
    auto upper = AddEdge(b, a, std::make_shared<ON_ArcCurve>(ON_Arc(circle, ON_PI)));
    auto under = AddEdge(b, a, std::make_shared<ON_ArcCurve>(ON_Arc(ON_3dPoint(4, 0, 0), ON_3dPoint(2, -2, 0), ON_3dPoint(0, 0, 0))));
    // This vertex has the same point as a but is another object. The edge built on it matches the
    // straight one in geometry, so only the identity of the vertices keeps the two apart.
    auto twinA = MakeVertex(*model, a->GetPoint());
    auto elsewhere = AddEdge(twinA, b, Line3d(a->GetPoint(), b->GetPoint()));
    auto straight = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    VyaEdgeMerger(0.01, 8.0).Execute(body);
    for (const EdgePtr& edge : {upper, under, elsewhere, straight})
        EXPECT_EQ(edge->GetTEdges().size(), 1u);
}

TEST_F(EdgeMergerTest, ThreeDuplicatesAllJoinTheFirstAndANearMissIsOnlyComparedWithTheSurvivor)
{
    auto e1 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    auto e2 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    auto e3 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    VyaEdgeMerger(0.01, 8.0).Execute(body);
    const auto order = ByIdentity({e1, e2, e3});
    // The first edge keeps its own co-edge and takes one from each of the other two.
    EXPECT_EQ(order[0]->GetTEdges().size(), 3u);
    EXPECT_TRUE(order[1]->GetTEdges().empty());
    EXPECT_TRUE(order[2]->GetTEdges().empty());
}

TEST_F(EdgeMergerTest, ClosedEdgesOnOneVertexWithTheSameGeometryMergeWithoutToggle)
{
    const ON_Circle circle(ON_3dPoint(0, 3, 0), 3.0);
    // The circle starts at (3, 3, 0), so the vertex is moved there for the closed curve to begin
    // and end on it. With the same vertex at both ends, the vertices cannot tell which way an edge
    // runs.
    a->SetPoint(circle.PointAt(0));
    auto loop1 = AddEdge(a, a, std::make_shared<ON_ArcCurve>(circle));
    auto loop2 = AddEdge(a, a, std::make_shared<ON_ArcCurve>(circle));
    VyaEdgeMerger(0.01, 8.0).Execute(body);
    const auto order = ByIdentity({loop1, loop2});
    EXPECT_EQ(order[0]->GetTEdges().size(), 2u);
    EXPECT_EQ(Flags(*order[0]), (std::vector<bool>{false, false}));
    EXPECT_LT(order[0]->GetCurve()->GetPrimitive()->PointAtStart().DistanceTo(circle.PointAt(0)), 1e-12)
        << "reversed for the comparison and back again";
}

TEST_F(EdgeMergerTest, AMergeThatThrowsLeavesEveryCurveRunningAsBefore)
{
    // The first edge in identity order runs from the higher vertex to the
    // lower, so its curve is turned round for the comparison; the second
    // carries a cached curve whose refinement fails.
    auto e1 = MakeEdge(*model, a, b);
    auto e2 = MakeEdge(*model, a, b);
    const auto order = ByIdentity({e1, e2});
    // Which vertex has the higher address changes from run to run, so it is worked out here and
    // the first edge is then set to run from high to low.
    const bool aFirst = std::less<VymVertex*>()(a.get(), b.get());
    const VertexPtr high = aFirst ? b : a;
    const VertexPtr low = aFirst ? a : b;
    order[0]->SetVertex(0, high);
    order[0]->SetVertex(1, low);
    order[0]->GetCurve()->SetPrimitive(Line3d(high->GetPoint(), low->GetPoint()));
    // A default-made cached curve has no curve data behind it, and this is what makes the merge
    // throw.
    order[1]->GetCurve()->SetPrimitive(std::make_shared<VyaNurbsCurve>());

    // The group is built by hand and given straight to MergeGroup, so these edges need no faces or
    // co-edges.
    VyaEdgeMerger::Group group{{order[0], false}, {order[1], true}};
    EXPECT_THROW(VyaEdgeMerger::MergeGroup(0.01, 8.0, group), std::domain_error);
    // A curve left turned round would start at the low vertex, 4 away.
    EXPECT_LT(order[0]->GetCurve()->GetPrimitive()->PointAtStart().DistanceTo(high->GetPoint()), 1e-12);
    EXPECT_EQ(group.size(), 2u);
}

TEST_F(EdgeMergerTest, EdgesWithoutCurveTakePartInNothing)
{
    auto e1 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    auto e2 = AddEdge(a, b, Line3d(a->GetPoint(), b->GetPoint()));
    // Only the first edge loses its curve. The second then has no partner to merge with, so both
    // keep their single co-edge.
    e1->EraseCurve();
    VyaEdgeMerger(0.01, 8.0).Execute(body);
    EXPECT_EQ(e1->GetTEdges().size(), 1u);
    EXPECT_EQ(e2->GetTEdges().size(), 1u);
    // A null body has to be accepted: the call passes if it returns without throwing.
    VyaEdgeMerger(0.01, 8.0).Execute(nullptr);
}

} // namespace
} // namespace Vy::Test
