/*
 * Checks the searches that report zero-area triangles and free edges, first on bare meshes and
 * then on model shapes, where the defects also become selection records. An edge is free when its
 * uses in one direction do not cancel those in the other. Small meshes have counts worked out by
 * hand; large random and grid meshes are compared with a plain walk over the sorted edge table, on
 * one thread and on at least four. The tests that change the OpenMP thread count put the old one
 * back before they assert. Results are compared as ordered lists, so the sort order is checked
 * too.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "tests/app/heal/HealTestMeshes.h"

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using HealTest::MeshPtr;
using HealTest::TI;

// Without a list only the count is asked for. A list that is passed gets the edges appended, so it
// must start empty where it is compared whole.
size_t FreeEdgesOf(const MeshPtr& mesh, std::vector<MeshEdgePair>* edges = nullptr)
{
    return CollectFreeEdges(mesh, edges);
}

// The Find functions take shapes of a model, the Collect functions bare meshes; this wraps a mesh
// for the former.
boost::intrusive_ptr<Vy::VymMesh> ShapeOf(const boost::intrusive_ptr<Vy::VymModel>& model, const MeshPtr& mesh)
{
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
    return shape;
}

TEST(MeshDefectFindersTest, FindsZeroAreaTriangles)
{
    struct Case
    {
        std::string name;
        std::vector<ON_3dPoint> points;
        bool degenerate;
    };
    // In the last two cases the edges from the first corner are (1, 0, 0) and (1, d, 0), with the
    // cross product (0, 0, d), so d alone decides the side of the limit. It stands in a coordinate
    // of its own, where adding it to 1 cannot round it away.
    const std::vector<Case> cases = {
        {"ordinary", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
        {"collinear", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}}, true},
        {"two corners equal", {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, true},
        // |cross|^2 = (1e-16)^2 / 2 and 2 (1e-16)^2 around the limit 1e-32.
        {"just below the limit", {{0, 0, 0}, {1, 0, 0}, {1, 1e-16 / std::sqrt(2.0), 0}}, true},
        {"just above the limit", {{0, 0, 0}, {1, 0, 0}, {1, 1e-16 * std::sqrt(2.0), 0}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<size_t> triangles;
        EXPECT_EQ(c.degenerate ? 1u : 0u, CollectDegenerateTriangles(MakeMesh(c.points, {{0, 1, 2}}), triangles, nullptr));
    }
    // Repeated indices are degenerate whatever the positions.
    std::vector<size_t> triangles;
    EXPECT_EQ(1u, CollectDegenerateTriangles(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 1}}), triangles, nullptr));
}

TEST(MeshDefectFindersTest, DegenerateEdgesAreMergedAndSorted)
{
    // (a, a, b): the pairs (a, a) and (a, b) once each.
    std::vector<MeshEdgePair> edges;
    std::vector<size_t> triangles;
    CollectDegenerateTriangles(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, {{2, 2, 1}}), triangles, &edges);
    // Pairs hold the smaller index first, so the triangle's (2, 1) and (1, 2) both become {1, 2}
    // and merge.
    EXPECT_EQ((std::vector<MeshEdgePair>{{1, 2}, {2, 2}}), edges);

    // Two collinear triangles sharing the edge 1-2 mark it once; the healthy
    // triangle marks nothing.
    edges.clear();
    triangles.clear();
    // Triangles 0 and 2 lie on the x axis and give 0-1, 1-2, 0-2 and 1-2, 1-3, 2-3: six pairs,
    // five after merging. Vertex 4 belongs to the healthy triangle alone, so a pair with it would
    // show a wrong mark.
    const MeshPtr mesh =
        MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 4}, {2, 1, 3}});
    EXPECT_EQ(2u, CollectDegenerateTriangles(mesh, triangles, &edges));
    EXPECT_EQ((std::vector<size_t>{0, 2}), triangles);
    EXPECT_EQ((std::vector<MeshEdgePair>{{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}}), edges);
}

TEST(MeshDefectFindersTest, DegenerateListDoesNotDependOnTheThreadCount)
{
    // A fixed seed gives both runs and every repetition the same sequence of numbers.
    std::mt19937 random(4);
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (size_t t = 0; t < 20000; ++t)
    {
        const double x = static_cast<double>(t);
        // Each triangle has three corners of its own. With a y of 0 the third corner falls on the
        // first and the area is zero, which happens for about one in three, some 6700 of 20000;
        // the bound of 5000 below leaves room for chance.
        points.insert(points.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, (random() % 3 == 0) ? 0.0 : 1.0, 0}});
        triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    const MeshPtr mesh = MakeMesh(points, triangles);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    std::vector<size_t> serial;
    CollectDegenerateTriangles(mesh, serial, nullptr);
    // At least four threads are asked for even where the default is fewer, so that the run differs
    // from the serial one.
    omp_set_num_threads(std::max(4, threads));
    std::vector<size_t> parallel;
    CollectDegenerateTriangles(mesh, parallel, nullptr);
    // The setting outlives this test, so it is put back for those that follow.
    omp_set_num_threads(threads);
    EXPECT_GT(serial.size(), 5000u);
    EXPECT_EQ(serial, parallel);
    EXPECT_TRUE(std::is_sorted(parallel.begin(), parallel.end()));
}

TEST(MeshDefectFindersTest, CountsUnbalancedEdgesAsFree)
{
    const MeshPtr cube = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    EXPECT_EQ(0u, FreeEdgesOf(cube));
    std::vector<MeshEdgePair> edges;
    // In the closed box each edge is used once each way. Taking one triangle out leaves its three
    // edges with a single use each.
    EXPECT_EQ(3u, FreeEdgesOf(HealTest::WithoutTriangles(cube, {4}), &edges));
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));

    struct Case
    {
        std::string name;
        std::vector<TI> triangles;
        // Vertex pairs out of balance, each counted once however large the imbalance. Two
        // triangles running 0-1 the same way give it a balance of 2, which is one free edge, and
        // with the four outer edges 5. Three triangles give 1 - 1 + 1 = 1, so 0-1 is free again
        // and joins six outer edges to make 7.
        size_t free;
    };
    // Vertices 0 and 1 form the edge under test; 2 to 5 are the far corners.
    const std::vector<Case> cases = {
        {"one triangle", {{0, 1, 2}}, 3},
        {"two triangles, opposite ways", {{0, 1, 2}, {1, 0, 3}}, 4},
        {"two triangles, the same way", {{0, 1, 2}, {0, 1, 3}}, 5},
        {"three triangles", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, 7},
        {"four triangles, two each way", {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {1, 0, 5}}, 8},
        {"an edge from a vertex to itself", {{0, 0, 2}}, 0},
        {"a vertex-to-itself edge beside a triangle", {{0, 0, 2}, {0, 1, 2}}, 3},
    };
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.free, FreeEdgesOf(MakeMesh(points, c.triangles)));
    }
    std::vector<MeshEdgePair> selfEdges;
    // Triangle (0, 0, 2) runs 0-2 and back, which cancels, and the other runs 2-0 once more, so
    // 0-2 stays free with 0-1 and 1-2. The pair 0-0 is left out.
    FreeEdgesOf(MakeMesh(points, {{0, 0, 2}, {0, 1, 2}}), &selfEdges);
    EXPECT_EQ((std::vector<MeshEdgePair>{{0, 1}, {0, 2}, {1, 2}}), selfEdges);
}

// The free edges as the sorted edge table shows them: the records of each
// vertex pair walked together, their directions summed.
std::vector<MeshEdgePair> FreeEdgesByEdgeTable(const MeshPtr& mesh)
{
    std::vector<MeshEdgePair> free;
    const Vy::VyaMeshEdgeTable table(mesh);
    for (const Vy::VyaMeshEdgeTable::Edge* edge = table.GetFrontEdge(); edge;)
    {
        // The key is copied because the inner loop moves the edge on. That loop is also what
        // advances the outer one: it stops at the first record of the next pair, or at null after
        // the last.
        const uint64_t key = edge->m_nKey;
        int balance = 0;
        for (; edge && edge->m_nKey == key; edge = table.GetNextEdge(*edge))
            balance += Vy::VyaMeshEdgeTable::IsReversed(*edge) ? -1 : 1;
        // The key holds the smaller vertex in its upper 32 bits and the larger in the lower, so
        // 0x0000000200000005 is the pair 2-5. Ascending keys therefore give pairs sorted by first
        // and then second vertex, the order the tests expect of the search.
        const auto smaller = static_cast<uint32_t>(key >> 32);
        const auto larger = static_cast<uint32_t>(key & 0xFFFFFFFFu);
        // A single record from a vertex to itself has a balance of 1 or -1, yet it is no free edge
        // and has to be excluded by its ends.
        if (balance != 0 && smaller != larger)
            free.emplace_back(smaller, larger);
    }
    return free;
}

TEST(MeshDefectFindersTest, FreeEdgesAreThoseTheEdgeTableShowsOnAnyThreadCount)
{
    struct Case
    {
        std::string name;
        size_t vertices;  // corners drawn from this many vertices
        size_t triangles; // below 4096 the count runs on one thread
        int repeatEvery;  // every n-th triangle repeats a corner (0: none)
    };
    // Few vertices: every pair is used many times, both ways, in any balance.
    const std::vector<Case> cases = {
        {"dense, small", 12, 300, 7},
        {"dense, large", 40, 30000, 11},
        {"sparse, large", 20000, 30000, 0},
        {"vertices beyond those used", 100000, 5000, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::mt19937 random(static_cast<unsigned>(c.triangles + c.vertices));
        // The cap of 30000 matters for the last case alone: its random corners stay in the first
        // 30000 of 100000 vertices, leaving a long stretch that no triangle uses below the box.
        std::uniform_int_distribution<size_t> vertex(0, std::min<size_t>(c.vertices, 30000) - 1);
        std::vector<TI> triangles;
        for (size_t t = 0; t < c.triangles; ++t)
        {
            const size_t a = vertex(random);
            const size_t b = vertex(random);
            // A repeated corner makes (a, b, a), whose a-b and b-a cancel, leaving only the pair
            // a-a, which must not be reported.
            triangles.emplace_back(a, b, c.repeatEvery && t % c.repeatEvery == 0 ? a : vertex(random));
        }
        // A closed box far up the vertex array, so its edges balance.
        const size_t base = c.vertices - 8;
        const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
        for (const auto& t : *box->GetVertexIndexArray())
            triangles.emplace_back(base + t[0], base + t[1], base + t[2]);
        // All points coincide, so a search that joined vertices by position would fail: edges are
        // told apart by index alone.
        const MeshPtr mesh = MakeMesh(std::vector<ON_3dPoint>(c.vertices, ON_3dPoint(0, 0, 0)), triangles);

        const std::vector<MeshEdgePair> expected = FreeEdgesByEdgeTable(mesh);
        // Two empty lists would agree without proving anything.
        ASSERT_FALSE(expected.empty());
        const int threads = omp_get_max_threads();
        for (int count : {1, std::max(4, threads)})
        {
            omp_set_num_threads(count);
            std::vector<MeshEdgePair> edges{{7, 9}};
            const size_t found = CollectFreeEdges(mesh, &edges);
            // Put back before the assertions, since a failing ASSERT leaves the test at once.
            omp_set_num_threads(threads);
            EXPECT_EQ(expected.size(), found);
            ASSERT_FALSE(edges.empty());
            EXPECT_EQ(MeshEdgePair(7, 9), edges.front()); // appended after what the list held
            EXPECT_EQ(expected, std::vector<MeshEdgePair>(edges.begin() + 1, edges.end()));
        }
    }
}

TEST(MeshDefectFindersTest, FreeEdgesOfAMeshSearchedInSeveralVertexRangesAreThoseTheEdgeTableShows)
{
    // A grid of 2.9 million triangles (more corners than one range's buckets
    // hold, so the vertices are searched range by range) with holes, a
    // triangle turned over and a pair repeated: edges cross from one range's
    // vertices into the next at every row.
    constexpr size_t kColumns = 1201, kRows = 1210;
    std::vector<TI> triangles;
    std::mt19937 random(5);
    std::uniform_int_distribution<int> hole(0, 999);
    for (size_t r = 0; r + 1 < kRows; ++r)
        for (size_t c = 0; c + 1 < kColumns; ++c) {
            // Each cell is split along the diagonal from v to v + kColumns + 1, which its two
            // triangles run in opposite directions. Turning the second one over makes both run it
            // the same way, so the diagonal becomes free, as do sides shared with a neighbour.
            const size_t v = r * kColumns + c;
            if (hole(random) != 0)
                triangles.emplace_back(v, v + 1, v + kColumns + 1);
            if (hole(random) == 0)
                triangles.emplace_back(v, v + kColumns, v + kColumns + 1); // turned over
            else if (hole(random) != 0)
                triangles.emplace_back(v, v + kColumns + 1, v + kColumns);
        }
    // The second copy adds one more use to each of its edges in the same direction, so those
    // balanced by a neighbour become free.
    triangles.emplace_back(triangles[1000]);
    const MeshPtr mesh = MakeMesh(std::vector<ON_3dPoint>(kColumns * kRows, ON_3dPoint(0, 0, 0)), triangles);
    const std::vector<MeshEdgePair> expected = FreeEdgesByEdgeTable(mesh);
    // The rim alone has 2 * (1200 + 1209) = 4818 edges, of which the holes take only a few.
    ASSERT_GT(expected.size(), 1000u);
    const int threads = omp_get_max_threads();
    for (int count : {1, std::max(4, threads)}) {
        omp_set_num_threads(count);
        std::vector<MeshEdgePair> edges;
        const size_t found = CollectFreeEdges(mesh, &edges);
        omp_set_num_threads(threads);
        EXPECT_EQ(expected.size(), found);
        EXPECT_EQ(expected, edges);
    }
}

TEST(MeshDefectFindersTest, ShapeFindersSumOverMeshesAndSkipEmptyOnes)
{
    const auto model = Vy::VymModel::CreateModel();
    const MeshPtr cube = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    // One missing triangle frees 3 edges. The two missing from the second open box share an edge
    // that vanishes with them, leaving 3 + 3 - 2 = 4, so the sum is 7.
    const auto open1 = ShapeOf(model, HealTest::WithoutTriangles(cube, {0}));
    const auto closed = ShapeOf(model, cube);
    const auto open2 = ShapeOf(model, HealTest::WithoutTriangles(cube, {0, 1}));
    const auto empty = ShapeOf(model, MakeMesh({}, {}));
    // This shape has no mesh set at all, unlike the one before it, whose mesh has no triangles.
    // Both must count as zero.
    const auto none = model->Create<Vy::VymMesh>();
    EXPECT_EQ(7u, FindMeshFreeEdges({open1, closed, open2, empty, none}, nullptr));
    EXPECT_EQ(0u, FindMeshFreeEdges({}, nullptr));

    std::vector<size_t> triangles;
    EXPECT_EQ(0u, FindDegenerateTriangles(closed, triangles, nullptr));
    EXPECT_EQ(0u, FindDegenerateTriangles(empty, triangles, nullptr));
    EXPECT_EQ(0u, FindDegenerateTriangles(none, triangles, nullptr));
    const auto flat = ShapeOf(model, MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 2, 1}}));
    EXPECT_EQ(2u, FindDegenerateTriangles(flat, triangles, nullptr));
}

// The edges of a record's portion.
std::vector<MeshEdgePair> MarkedEdges(const Vy::VyvSelectionInfo& record)
{
    std::vector<MeshEdgePair> edges;
    // The cast gives null for a missing portion or one of another kind. The list is then empty,
    // and the caller's comparison fails instead of the test crashing.
    if (auto portion = std::dynamic_pointer_cast<Vy::VyvMeshSelectionEdgePortion>(record.m_portion))
        for (const auto& pair : portion->m_elements)
            edges.emplace_back(pair.first, pair.second);
    return edges;
}

TEST(MeshDefectFindersTest, MarksGiveOneEdgeRecordPerMeshWithDefects)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto closed = ShapeOf(model, MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    std::vector<Vy::VyvSelectionInfo> selections;
    // Nothing to mark: no record.
    EXPECT_EQ(0u, FindMeshFreeEdges({closed}, &selections));
    std::vector<size_t> triangles;
    EXPECT_EQ(0u, FindDegenerateTriangles(closed, triangles, &selections));
    EXPECT_TRUE(selections.empty());

    // Two open meshes around a closed one: one record each, in order.
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const auto open = ShapeOf(model, HealTest::WithoutTriangles(box, {0}));
    const auto open2 = ShapeOf(model, HealTest::WithoutTriangles(box, {0, 1}));
    // The first hangs under a moved instance.
    auto body = model->Create<Vy::VymBody>();
    body->AddShape(open);
    auto instance = model->Create<Vy::VymInstance>();
    ON_Xform shift;
    shift.Translation(1, 0, 0);
    instance->SetTransform(shift);
    instance->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    EXPECT_EQ(3u + 4u, FindMeshFreeEdges({open, closed, open2}, &selections));
    // An ASSERT, because the lines below index both records.
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0].m_shape, open);
    EXPECT_EQ(selections[1].m_shape, open2);
    std::vector<MeshEdgePair> free;
    // Edges are pairs of vertex indices, so the same box outside any instance gives the expected
    // list; the shift has no part in it.
    FreeEdgesOf(HealTest::WithoutTriangles(box, {0}), &free);
    EXPECT_EQ(MarkedEdges(selections[0]), free);
    EXPECT_EQ(MarkedEdges(selections[1]).size(), 4u);
    // The path starts below the root instance: it names the added instance and nothing else.
    EXPECT_EQ(selections[0].m_instancePath, Vy::VyvSelectionInfo::InstancePath{instance}) << "the moved instance";
    EXPECT_TRUE(selections[1].m_instancePath.empty()) << "a shape in no body has no path";

    // A degenerate triangle (a, a, b) marks (a, a) and (a, b); a second one
    // sharing (a, b) does not repeat it.
    selections.clear();
    // The first triangle gives 0-0 and 0-1, the second, flat but with three different corners,
    // 0-1, 0-2 and 1-2. Merged, that is four pairs in one record.
    const auto flat = ShapeOf(model, MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 1}, {1, 0, 2}}));
    EXPECT_EQ(2u, FindDegenerateTriangles(flat, triangles, &selections));
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(MarkedEdges(selections[0]), (std::vector<MeshEdgePair>{{0, 0}, {0, 1}, {0, 2}, {1, 2}}));
}

TEST(MeshDefectFindersTest, RejectsTrianglesNamingMissingVertices)
{
    std::vector<size_t> triangles;
    // The mesh has vertex 0 only, so indices 1 and 2 point past its end. Both searches must throw
    // rather than read there, the edge search even when only the count is wanted.
    const MeshPtr broken = MakeMesh({{0, 0, 0}}, {{0, 1, 2}});
    EXPECT_THROW(CollectDegenerateTriangles(broken, triangles, nullptr), std::out_of_range);
    EXPECT_THROW(CollectFreeEdges(broken, nullptr), std::out_of_range);
}

} // namespace
