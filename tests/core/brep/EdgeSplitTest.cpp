// Edge splitting, separating shared vertices of different loops, and fitting
// vertices to curve ends.
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/EdgeSplit.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

using TEdgePtr = boost::intrusive_ptr<VymTEdge>;

// The copy holds owning pointers, so a snapshot taken before a split keeps its co-edges alive and
// unchanged while the loop is edited. Comparing two snapshots therefore compares object identity,
// not just equal shape.
std::vector<TEdgePtr> CoEdgesOf(const VymLoop& loop)
{
    return std::vector<TEdgePtr>(loop.GetTEdges().begin(), loop.GetTEdges().end());
}

// Where a co-edge starts in its own direction.
ON_3dPoint StartOf(const VymTEdge& tedge)
{
    // A reversed co-edge runs its edge from vertex 1 to vertex 0, so its start is the edge's
    // second vertex.
    return tedge.GetEdge()->GetVertex(tedge.IsReverse3D() ? 1 : 0)->GetPoint();
}

// Whether each co-edge of the loop ends where the next one starts.
bool IsChained(const VymLoop& loop)
{
    const auto tedges = CoEdgesOf(loop);
    // Vertices are compared by identity, so two separate vertices at the same point break the
    // chain. The modulo pairs the last co-edge with the first, which makes the check cover closure
    // too. An empty loop counts as chained.
    for (size_t k = 0; k < tedges.size(); ++k)
    {
        const auto& t = *tedges[k];
        const auto end = t.GetEdge()->GetVertex(t.IsReverse3D() ? 0 : 1);
        const auto& next = *tedges[(k + 1) % tedges.size()];
        if (end != next.GetEdge()->GetVertex(next.IsReverse3D() ? 1 : 0))
            return false;
    }
    return true;
}

TEST(SplitEdge, ForwardAndReversedCoEdgesAreReplacedInTheirPlacesByChainedPairs)
{
    // Two squares sharing edge 1-2: the left face runs it forwards, the right
    // face backwards.
    auto model = VymModel::CreateModel();
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                         ON_3dPoint(0, 1, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0)};
    // The left loop runs 1 to 2 as its co-edge 1. The right loop 1-4-5-2 runs 2 back to 1 as its
    // closing co-edge 3. That is why the pieces are looked for at places 1 and 2 on the left, and
    // 3 and 4 on the right.
    Polyhedron p = MakePolyhedron(*model, points, {{0, 1, 2, 3}, {1, 4, 5, 2}});
    const auto old = p.Edge(1, 2);
    boost::intrusive_ptr<VymVertex> vertex;
    boost::intrusive_ptr<VymEdge> first, second;
    // The edge runs from (1, 0, 0) to (1, 1, 0) and has length 1, so parameter 0.25 falls at (1,
    // 0.25, 0).
    ASSERT_TRUE(SplitEdge(old, 0.25, vertex, first, second));
    EXPECT_EQ(vertex->GetPoint(), ON_3dPoint(1, 0.25, 0));
    EXPECT_EQ(first->GetVertex(0), p.vertices[1]);
    EXPECT_EQ(first->GetVertex(1), vertex);
    EXPECT_EQ(second->GetVertex(0), vertex);
    EXPECT_EQ(second->GetVertex(1), p.vertices[2]);
    EXPECT_EQ(first->GetCurve()->GetPrimitive()->PointAtEnd(), vertex->GetPoint());
    EXPECT_EQ(second->GetCurve()->GetPrimitive()->PointAtStart(), vertex->GetPoint());

    const auto left = CoEdgesOf(*p.faces[0]->GetLoops().front());
    ASSERT_EQ(left.size(), 5u);
    EXPECT_EQ(left[1]->GetEdge(), first);
    EXPECT_EQ(left[2]->GetEdge(), second);
    EXPECT_FALSE(left[1]->IsReverse3D());
    EXPECT_FALSE(left[2]->IsReverse3D());

    // The reversed co-edge becomes (B, A): second then first, both reversed.
    const auto right = CoEdgesOf(*p.faces[1]->GetLoops().front());
    ASSERT_EQ(right.size(), 5u);
    EXPECT_EQ(right[3]->GetEdge(), second);
    EXPECT_EQ(right[4]->GetEdge(), first);
    EXPECT_TRUE(right[3]->IsReverse3D());
    EXPECT_TRUE(right[4]->IsReverse3D());
    // The first piece is reversed here, so it starts at its vertex 1, which is the new vertex.
    EXPECT_EQ(StartOf(*right[4]), vertex->GetPoint());
    EXPECT_TRUE(IsChained(*p.faces[0]->GetLoops().front()));
    EXPECT_TRUE(IsChained(*p.faces[1]->GetLoops().front()));
    EXPECT_EQ(right[3]->GetUVCurve(), nullptr) << "UV curves of the pieces are the caller's";
    // The old edge is left as it was, and holds no loop's co-edge any more.
    EXPECT_EQ(old->GetVertex(0), p.vertices[1]);
    // The old edge may still list co-edges after the split, so the check is that none of them
    // belongs to a loop, not that the list is empty.
    for (const VymTEdge* user : old->GetTEdges())
        EXPECT_EQ(user->GetLoop(), nullptr);
}

TEST(SplitEdge, ASecondSplitOfTheSameOldEdgeLeavesTheReplacedCoEdgesAlone)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    boost::intrusive_ptr<VymVertex> vertex;
    boost::intrusive_ptr<VymEdge> first, second;
    ASSERT_TRUE(SplitEdge(s.e[0], 0.5, vertex, first, second));
    // This snapshot is the loop after the first split, with edge 0 already replaced by its two
    // pieces.
    const auto afterFirst = CoEdgesOf(*s.loop);
    // The old edge still lists the replaced co-edge, which has no loop now.
    boost::intrusive_ptr<VymVertex> vertex2;
    boost::intrusive_ptr<VymEdge> first2, second2;
    ASSERT_TRUE(SplitEdge(s.e[0], 0.75, vertex2, first2, second2));
    // Identity comparison shows that the second split neither inserted nor swapped a co-edge. Its
    // own pieces exist but have no users, since no co-edge of the old edge was left in a loop.
    EXPECT_EQ(CoEdgesOf(*s.loop), afterFirst);
    EXPECT_EQ(first2->GetTEdges().size(), 0u);
}

TEST(SplitEdge, AnEdgeUsedTwiceInOneLoopHasBothUsesReplacedAndAnEdgeWithoutUsersStillSplits)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // Co-edge 2 now runs back along edge 0 (a seam-like double use).
    s.t[2]->SetEdge(s.e[0]);
    // Edge 0 is now used forwards at place 0 and backwards at place 2, so one split has to replace
    // two co-edges of the same loop without losing its place.
    s.t[2]->SetReverse3D(true);
    boost::intrusive_ptr<VymVertex> vertex;
    boost::intrusive_ptr<VymEdge> first, second;
    ASSERT_TRUE(SplitEdge(s.e[0], 0.5, vertex, first, second));
    const auto tedges = CoEdgesOf(*s.loop);
    ASSERT_EQ(tedges.size(), 6u);
    const std::vector<VymEdge*> edges{tedges[0]->GetEdge().get(), tedges[1]->GetEdge().get(),
                                      tedges[2]->GetEdge().get(), tedges[3]->GetEdge().get(),
                                      tedges[4]->GetEdge().get(), tedges[5]->GetEdge().get()};
    // Four co-edges with two replaced by pairs give six. The forward use becomes first, second;
    // the backward use becomes second, first; edges 1 and 3 keep their order between them.
    EXPECT_EQ(edges, (std::vector<VymEdge*>{first.get(), second.get(), s.e[1].get(), second.get(), first.get(),
                                            s.e[3].get()}));

    // This edge belongs to no loop, so the split has only vertices and curves to make. The output
    // pointers still hold the earlier results and are overwritten.
    auto loose = MakeEdge(*model, MakeVertex(*model, ON_3dPoint(0, 0, 5)), MakeVertex(*model, ON_3dPoint(4, 0, 5)));
    ASSERT_TRUE(SplitEdge(loose, 2.0, vertex, first, second)); // a line runs over its length
    EXPECT_EQ(vertex->GetPoint(), ON_3dPoint(2, 0, 5));
}

TEST(SplitEdge, AParameterOnAnEndOrMissingGeometryGivesFalse)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    const auto before = CoEdgesOf(*s.loop);
    // Edge 0 has length 1, so 0.0 and 1.0 are its ends and 2.0 lies beyond it. None of them leaves
    // two pieces with length.
    for (double t : {0.0, 1.0, 2.0})
    {
        boost::intrusive_ptr<VymVertex> vertex;
        // The outputs start out holding unrelated edges, so a failed split that cleared or
        // overwrote them would be noticed.
        boost::intrusive_ptr<VymEdge> first = s.e[2], second = s.e[3];
        EXPECT_FALSE(SplitEdge(s.e[0], t, vertex, first, second)) << t;
        ASSERT_TRUE(vertex) << "the vertex is made before the split is tried";
        EXPECT_EQ(vertex->GetPoint(), s.e[0]->GetCurve()->GetPrimitive()->PointAt(t));
        // The vertex handed back after a failure is attached to no edge, so the model's topology
        // is unaffected by it.
        EXPECT_TRUE(vertex->GetEdges().empty());
        EXPECT_EQ(first, s.e[2]);
        EXPECT_EQ(second, s.e[3]);
    }
    EXPECT_EQ(CoEdgesOf(*s.loop), before);

    // Without a curve there is no point to evaluate, so here, unlike in the loop above, not even
    // the vertex is made.
    s.c[1]->SetPrimitive(nullptr);
    boost::intrusive_ptr<VymVertex> vertex;
    boost::intrusive_ptr<VymEdge> first, second;
    EXPECT_FALSE(SplitEdge(s.e[1], 0.5, vertex, first, second));
    EXPECT_FALSE(vertex);
}

TEST(FitVertexToCurveTerminal, AVertexMovesToTheMeanOfTheCurveEndsMeetingThere)
{
    auto model = VymModel::CreateModel();
    auto centre = MakeVertex(*model, ON_3dPoint(0, 0, 0));
    // Three edges whose curves end near the vertex, at both kinds of end.
    auto a = MakeEdge(*model, centre, MakeVertex(*model, ON_3dPoint(5, 0, 0)));
    a->GetCurve()->SetPrimitive(Line3d(ON_3dPoint(0.3, 0, 0), ON_3dPoint(5, 0, 0)));
    // The centre is this edge's second vertex, so the end of its curve has to be used, where the
    // other two edges contribute their starts.
    auto b = MakeEdge(*model, MakeVertex(*model, ON_3dPoint(0, 5, 0)), centre);
    b->GetCurve()->SetPrimitive(Line3d(ON_3dPoint(0, 5, 0), ON_3dPoint(0, 0.6, 0)));
    auto c = MakeEdge(*model, centre, MakeVertex(*model, ON_3dPoint(0, 0, 5)));
    c->GetCurve()->SetPrimitive(Line3d(ON_3dPoint(0, 0, 0.9), ON_3dPoint(0, 0, 5)));
    FitVertexToCurveTerminal(centre);
    // The ends (0.3, 0, 0), (0, 0.6, 0) and (0, 0, 0.9) sum to (0.3, 0.6, 0.9), and a third of
    // that is (0.1, 0.2, 0.3). The vertex's old position is not counted: as a fourth point it
    // would give 0.075 in x. The tolerance only allows for rounding.
    EXPECT_LT(centre->GetPoint().DistanceTo(ON_3dPoint(0.1, 0.2, 0.3)), 1e-15);

    // With no edges there are no curve ends to average, so the vertex must stay where it is.
    auto lonely = MakeVertex(*model, ON_3dPoint(7, 7, 7));
    FitVertexToCurveTerminal(lonely);
    EXPECT_EQ(lonely->GetPoint(), ON_3dPoint(7, 7, 7));
}

TEST(SplitSharedVertexInDifferentLoop, ALaterLoopMovesToNewVerticesFittedToItsCurves)
{
    // An outer square 0-1-2-3 and an inner triangle touching it at vertex 0.
    auto model = VymModel::CreateModel();
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(4, 4, 0),
                                         ON_3dPoint(0, 4, 0), ON_3dPoint(1, 2, 0), ON_3dPoint(2, 1, 0)};
    Polyhedron outer = MakePolyhedron(*model, points, {{0, 1, 2, 3}});
    // A separate call gives the triangle its own vertices, even at point 0, so the sharing has to
    // be set up by hand below.
    Polyhedron inner = MakePolyhedron(*model, points, {{0, 4, 5}});
    // Use the outer square's vertex 0 in the inner loop too, and let the
    // inner curves end a little off it.
    for (const auto& [key, edge] : inner.edges)
    {
        // Both ends are tested, so the swap doesn't depend on which way an edge is stored.
        for (size_t end = 0; end < 2; ++end)
        {
            if (edge->GetVertex(end) == inner.vertices[0])
                edge->SetVertex(end, outer.vertices[0]);
        }
    }
    inner.Edge(0, 4)->GetCurve()->SetPrimitive(Line3d(ON_3dPoint(0.2, 0, 0), points[4]));
    inner.Edge(0, 5)->GetCurve()->SetPrimitive(Line3d(ON_3dPoint(0, 0.4, 0), points[5]));
    const auto face = outer.faces[0];
    // The triangle's loop is added after the square's, and this order decides which loop keeps the
    // shared vertex and which gets a new one.
    face->AddLoop(inner.faces[0]->GetLoops().front());

    SplitSharedVertexInDifferentLoop(face);
    const auto replacement = inner.Edge(0, 4)->GetVertex(0);
    EXPECT_NE(replacement, outer.vertices[0]);
    EXPECT_EQ(inner.Edge(0, 5)->GetVertex(0), replacement) << "one replacement per shared vertex";
    EXPECT_EQ(outer.Edge(0, 1)->GetVertex(0), outer.vertices[0]) << "the first loop keeps its vertices";
    // The inner curve ends (0.2, 0, 0) and (0, 0.4, 0) average to (0.1, 0.2, 0).
    EXPECT_LT(replacement->GetPoint().DistanceTo(ON_3dPoint(0.1, 0.2, 0)), 1e-15);
    // Both outer curves end at the origin. If the two inner ends were still counted, the mean of
    // four would be (0.05, 0.1, 0), so the inner edges must be detached before this vertex is
    // refitted.
    EXPECT_EQ(outer.vertices[0]->GetPoint(), ON_3dPoint(0, 0, 0)) << "refitted to the outer curves alone";
    // Only the square's edges 0-1 and 3-0 remain; the two triangle edges have left the vertex's
    // list.
    EXPECT_EQ(outer.vertices[0]->GetEdges().size(), 2u);
}

TEST(SplitSharedVertexInDifferentLoop, LoopsWithoutSharedVerticesAreLeftAlone)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    s.v[0]->SetPoint(ON_3dPoint(0.5, 0.5, 0.5)); // off its curves: a refit would move it
    SplitSharedVertexInDifferentLoop(s.face);
    EXPECT_EQ(s.v[0]->GetPoint(), ON_3dPoint(0.5, 0.5, 0.5));
    // A null face must be accepted; the call passes by returning at all.
    SplitSharedVertexInDifferentLoop(nullptr);
}

} // namespace
} // namespace Vy::Test
