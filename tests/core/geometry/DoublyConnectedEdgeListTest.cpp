// Building the half-edge list from triangles: twins, cycles, vertex links.
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/DoublyConnectedEdgeList.h"

namespace {

namespace Dcel = Vy::DoublyConnectedEdgeList;
using PointTraits = Dcel::Triangle_DoublyConnectedEdgeList_traits<ON_3dPoint>;
using IndexTraits = Dcel::Triangle_DoublyConnectedEdgeList_traits<size_t>;
using PolygonTraits = Dcel::Polygon_DoublyConnectedEdgeList_traits<ON_3dPoint>;
using Triangles = std::vector<Vy::VyaMeshPrimitive::TriangleIndex>;

// Valid corners are 0 to 4, and the tests use 5 as the first index out of range. Point 4 is a
// spare for a third triangle on an edge and for moving a half edge to.
const std::vector<ON_3dPoint> kPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}};

// Counts edges shared by two half edges and checks on the way that each twin points back. A pair
// is met once from either side, so the sum is halved: one shared edge adds 2 and returns 1.
template <class Traits>
size_t TwinPairs(const Dcel::Factory<Traits>& f)
{
    size_t twins = 0;
    for (const auto* h : f.m_halfEdges)
        if (h->m_pTwin)
        {
            EXPECT_EQ(h->m_pTwin->m_pTwin, h);
            ++twins;
        }
    return twins / 2;
}

// Every face a three-cycle of its own half edges; ids are positions.
template <class Traits>
void ExpectTriangleCycles(const Dcel::Factory<Traits>& f)
{
    for (size_t i = 0; i < f.m_faces.size(); ++i)
    {
        const auto* face = f.m_faces[i];
        EXPECT_EQ(face->m_nId, i);
        const auto* h = face->m_pHalfEdge;
        // Three steps must return to the start; the loop below then shows that the three half
        // edges share the face and that prev undoes next.
        EXPECT_EQ(h->m_pNext->m_pNext->m_pNext, h);
        for (int k = 0; k < 3; ++k, h = h->m_pNext)
        {
            EXPECT_EQ(h->m_pFace, face);
            EXPECT_EQ(h->m_pNext->m_pPrev, h);
        }
    }
    for (size_t i = 0; i < f.m_halfEdges.size(); ++i)
        EXPECT_EQ(f.m_halfEdges[i]->m_nId, i);
    for (const auto* v : f.m_vertices)
    {
        // A vertex that no triangle uses has no half edge, which is allowed; one that is set must
        // start at the vertex.
        if (v->m_pHalfEdge)
        {
            EXPECT_EQ(v->m_pHalfEdge->m_pOrigin, v);
        }
    }
}

TEST(DoublyConnectedEdgeList, SingleTriangle)
{
    Dcel::Factory<PointTraits> f;
    ASSERT_TRUE(Dcel::CreateFromTriangles<PointTraits>(kPoints, Triangles{{0, 1, 2}}, f));
    EXPECT_EQ(f.m_vertices.size(), kPoints.size()); // every point gets a vertex
    ASSERT_EQ(f.m_halfEdges.size(), 3u);
    ASSERT_EQ(f.m_faces.size(), 1u);
    EXPECT_EQ(TwinPairs(f), 0u);
    // Half edge k leaves corner k of the triangle, so here the positions of vertices and half
    // edges agree.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f.m_vertices[k]->m_pHalfEdge, f.m_halfEdges[k]);
    EXPECT_EQ(f.m_vertices[3]->m_pHalfEdge, nullptr);
    EXPECT_EQ(f.m_halfEdges[0]->m_pNext, f.m_halfEdges[1]);
    EXPECT_EQ(f.m_halfEdges[0]->m_pPrev, f.m_halfEdges[2]);
    ExpectTriangleCycles(f);
}

TEST(DoublyConnectedEdgeList, TwinsByUnorderedVertexPair)
{
    struct Case
    {
        Triangles triangles;
        bool built;
        size_t twins;
    };
    // Twins are matched by the two vertices whatever the direction. An edge has room for two half
    // edges only, so the third triangle on 1-2 makes the build return false.
    const Case cases[] = {
        {{{0, 1, 2}, {2, 1, 3}}, true, 1},            // shared edge, opposite directions
        {{{0, 1, 2}, {1, 2, 3}}, true, 1},            // shared edge, same direction
        {{{0, 1, 2}, {0, 1, 2}}, true, 3},            // the same triangle twice
        {{{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}, false, 0}, // a third triangle on 1-2
        {{}, true, 0},
    };
    for (const Case& c : cases)
    {
        Dcel::Factory<PointTraits> f;
        EXPECT_EQ(Dcel::CreateFromTriangles<PointTraits>(kPoints, c.triangles, f), c.built);
        // After a refused build the content of the factory is not examined.
        if (!c.built)
            continue;
        EXPECT_EQ(TwinPairs(f), c.twins);
        EXPECT_EQ(f.m_faces.size(), c.triangles.size());
        ExpectTriangleCycles(f);
    }
    // The same triangle twice: each edge pairs with its copy, both running
    // the same way.
    Dcel::Factory<PolygonTraits> f;
    // Each triangle adds three half edges in corner order, so half edge k of the first copy meets
    // k + 3 of the second.
    ASSERT_TRUE(Dcel::CreateFromTriangles<PolygonTraits>(kPoints, Triangles{{0, 1, 2}, {0, 1, 2}}, f));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(f.m_halfEdges[k]->m_pTwin, f.m_halfEdges[k + 3]);
        EXPECT_EQ(f.m_halfEdges[k]->m_pOrigin, f.m_halfEdges[k + 3]->m_pOrigin);
    }
}

TEST(DoublyConnectedEdgeList, IndexTraitsMakeVerticesOnFirstUse)
{
    Dcel::Factory<IndexTraits> f;
    // The corners themselves are the values, so no points are passed. Vertices appear in order of
    // first use, and 9 and 5 are reused by the second triangle, which leaves four. The corner 2^60
    // rules out a table sized by the largest index.
    ASSERT_TRUE(Dcel::CreateFromTriangles<IndexTraits>({}, Triangles{{5, 9, 7}, {9, 5, size_t(1) << 60}}, f));
    ASSERT_EQ(f.m_vertices.size(), 4u);
    const size_t values[] = {5, 9, 7, size_t(1) << 60};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(f.m_vertices[k]->m_value, values[k]);
        EXPECT_EQ(f.m_vertices[k]->m_nId, k);
    }
    EXPECT_EQ(TwinPairs(f), 1u);
    ExpectTriangleCycles(f);
}

TEST(DoublyConnectedEdgeList, VertexKeepsTheLastHalfEdgeMadeFromIt)
{
    // Half edges: 0: 0->1, 1: 1->2, 2: 2->0, 3: 2->1, 4: 1->3, 5: 3->2.
    Dcel::Factory<PointTraits> f;
    ASSERT_TRUE(Dcel::CreateFromTriangles<PointTraits>(kPoints, Triangles{{0, 1, 2}, {2, 1, 3}}, f));
    // Vertex 1 is left by half edges 1 and 4 and vertex 2 by 2 and 3; the higher number wins in
    // both cases.
    EXPECT_EQ(f.m_vertices[1]->m_pHalfEdge, f.m_halfEdges[4]);
    EXPECT_EQ(f.m_vertices[2]->m_pHalfEdge, f.m_halfEdges[3]);

    // Moving a vertex's half edge elsewhere hands the vertex twin.next when
    // that leaves the same vertex (twin of 2->1 is 1->2, next 2->0) ...
    f.m_halfEdges[3]->SetOrigin(f.m_vertices[4]);
    EXPECT_EQ(f.m_vertices[2]->m_pHalfEdge, f.m_halfEdges[2]);
    EXPECT_EQ(f.m_vertices[4]->m_pHalfEdge, f.m_halfEdges[3]);
    // ... and null without a twin.
    f.m_halfEdges[4]->SetOrigin(f.m_vertices[0]);
    // Half edge 1 still starts at vertex 1, but it is not searched for: only the path through the
    // twin is tried, and 1->3 has none.
    EXPECT_EQ(f.m_vertices[1]->m_pHalfEdge, nullptr);
}

TEST(DoublyConnectedEdgeList, CornerBeyondThePointsIsRefused)
{
    Dcel::Factory<PointTraits> f;
    // Index 5 is one past the last point. The corners 0 and 1 before it are valid, yet no half
    // edge may remain from them.
    EXPECT_THROW(Dcel::CreateFromTriangles<PointTraits>(kPoints, Triangles{{0, 1, 5}}, f), std::out_of_range);
    EXPECT_TRUE(f.m_halfEdges.empty());
}

} // namespace
