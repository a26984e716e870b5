// Where one mesh departs from another: nearest-triangle distances of vertex
// and edge samples against a brute-force search.
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/MeshDiff.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "mesh/VyaMesh.h"

namespace Vy::Test {
namespace {

using Mesh = boost::intrusive_ptr<VyaMesh>;
using Triangle = VyaMeshPrimitive::TriangleIndex;

// Takes both arrays over by move. Triangle indices count into the vertex list and are not checked
// here, so a test must pass indices that fit, or an empty list of triangles.
Mesh MakeMesh(std::vector<ON_3dPoint> vertices, std::vector<Triangle> triangles)
{
    Mesh mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(vertices)));
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
    return mesh;
}

// A random triangle soup of n triangles in the unit cube around `centre`.
Mesh RandomMesh(std::mt19937& random, size_t n, const ON_3dPoint& centre, double spread)
{
    std::uniform_real_distribution<double> coordinate(-spread, spread);
    std::vector<ON_3dPoint> vertices;
    std::vector<Triangle> triangles;
    for (size_t i = 0; i < n; ++i)
    {
        // The order in which the three arguments draw their numbers is left to the compiler, so
        // the same seed may give other shapes elsewhere. Tests must compare with computed
        // distances, not with stored ones.
        const ON_3dPoint base = centre + ON_3dVector(coordinate(random), coordinate(random), coordinate(random));
        for (int k = 0; k < 3; ++k)
            vertices.push_back(base + 0.2 * ON_3dVector(coordinate(random), coordinate(random), coordinate(random)));
        // Each triangle first gets three vertices of its own: triangle 2 is (6, 7, 8).
        triangles.emplace_back(3 * i, 3 * i + 1, 3 * i + 2);
    }
    // Share some vertices so that edges are shared as well.
    for (size_t i = 1; i < n; i += 3)
        triangles[i][0] = triangles[i - 1][1];
    // By now triangle 1 has become (1, 4, 5) after triangle 0 with (0, 1, 2), so vertex 3 belongs
    // to no triangle. Such leftovers test that unused vertices are not sampled.
    return MakeMesh(std::move(vertices), std::move(triangles));
}

double BruteForceDistance(const VyaMeshPrimitive& target, const ON_3dPoint& p)
{
    // Stays at the largest double when the target has no triangles, the same value the check
    // reports for an empty target.
    double best = std::numeric_limits<double>::max();
    const auto& v = *target.GetVertexArray();
    for (const Triangle& t : *target.GetVertexIndexArray())
        best = std::min(best, p.DistanceTo(VyaClosestPointOnTriangle(p, v[t[0]], v[t[1]], v[t[2]], nullptr, nullptr)));
    return best;
}

TEST(CheckMeshDist, EverySampleFartherThanTheToleranceIsReportedWithItsTrueDistance)
{
    // One generator serves all rounds, so each round goes on from where the last one stopped and
    // gets different meshes, while a rerun of the same build repeats them.
    std::mt19937 random(19);
    for (int round = 0; round < 4; ++round)
    {
        const Mesh source = RandomMesh(random, 60, ON_3dPoint(0, 0, 0), 1.0);
        const Mesh target = RandomMesh(random, 200, ON_3dPoint(0.3, 0, 0), 1.0);
        const double tol = 0.15;
        const size_t count = 3;
        std::vector<MeshDiff> diffs;
        CheckMeshDist(tol, source, target, count, diffs);

        // The expected records in order: used vertices, then each distinct
        // edge's samples.
        std::vector<MeshDiff> expected;
        const auto& sv = *source->GetVertexArray();
        std::vector<bool> used(sv.size());
        std::vector<std::pair<size_t, size_t>> edges;
        for (const Triangle& t : *source->GetVertexIndexArray())
        {
            for (int k = 0; k < 3; ++k)
            {
                used[t[k]] = true;
                // The smaller index goes first, so an edge met in both directions gives the same
                // pair: triangle (1, 4, 5) yields (1, 4), (4, 5) and (1, 5), the last one turned
                // round from (5, 1).
                edges.emplace_back(std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3]));
            }
        }
        for (size_t i = 0; i < sv.size(); ++i)
        {
            // An unused vertex gets distance 0, which can never exceed the tolerance, so it drops
            // out without a separate test. The triangle index 0 in the expected records is a
            // filler: several triangles can be equally near, so the index is not compared.
            const double d = used[i] ? BruteForceDistance(*target, sv[i]) : 0.0;
            if (d > tol)
                expected.emplace_back(i, 0, d);
        }
        // Sorting does two jobs: std::unique removes only neighbouring duplicates, and the records
        // are later compared position by position, so edges must come by smaller index, then by
        // larger.
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        for (const auto& [a, b] : edges)
        {
            for (size_t j = 0; j < count; ++j)
            {
                // With three samples this gives 0.25, 0.5 and 0.75. The ends 0 and 1 are left out
                // because the vertex records already cover them.
                const double t = double(j + 1) / double(count + 1);
                const double d = BruteForceDistance(*target, (1 - t) * sv[a] + t * sv[b]);
                if (d > tol)
                    expected.emplace_back(a, b, 0, t, d);
            }
        }
        // Stops the test on a mismatch, as the loop below uses the same index for both lists.
        ASSERT_EQ(diffs.size(), expected.size()) << round;
        for (size_t k = 0; k < diffs.size(); ++k)
        {
            EXPECT_EQ(diffs[k].GetFirstVertex(), expected[k].GetFirstVertex());
            EXPECT_EQ(diffs[k].GetSecondVertex(), expected[k].GetSecondVertex());
            // Compared exactly, which holds because quarters have no rounding error in binary.
            EXPECT_EQ(diffs[k].GetParameter(), expected[k].GetParameter());
            EXPECT_NEAR(diffs[k].GetDistance(), expected[k].GetDistance(), 1e-12);
            // The record's triangle is a nearest one: its point is that far.
            const ON_3dPoint src = diffs[k].GetSrcPoint(source);
            EXPECT_NEAR(src.DistanceTo(diffs[k].GetDstPoint(source, target)), expected[k].GetDistance(), 1e-12);
        }
    }
}

TEST(CheckMeshDist, SamplesAtTheToleranceUnusedVerticesAndSharedEdgesFollowTheRules)
{
    // Target: the unit square in z = 0 as two triangles. Source: two
    // triangles sharing the edge 0-1, lifted to z = 1 and z = 0.5, and a far
    // vertex used by no triangle.
    const Mesh target = MakeMesh({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 1, 0)},
                                 {Triangle(0, 1, 2), Triangle(0, 2, 3)});
    const Mesh source = MakeMesh({ON_3dPoint(0, 0, 1), ON_3dPoint(1, 1, 1), ON_3dPoint(1, 0, 0.5),
                                  ON_3dPoint(0, 1, 0.5), ON_3dPoint(50, 50, 50)},
                                 {Triangle(0, 1, 2), Triangle(1, 0, 3)});
    // A record already in the list, to show that the call adds behind it instead of clearing the
    // list.
    std::vector<MeshDiff> diffs{MeshDiff(99, 0, 9.0)};
    CheckMeshDist(0.5, source, target, 1, diffs);
    ASSERT_GE(diffs.size(), 1u);
    EXPECT_EQ(diffs.front().GetFirstVertex(), 99u) << "records are appended";
    std::vector<std::pair<size_t, size_t>> samples;
    for (size_t k = 1; k < diffs.size(); ++k)
        samples.emplace_back(diffs[k].GetFirstVertex(), diffs[k].GetSecondVertex());
    // Vertices 2 and 3 sit exactly at the tolerance and are not reported;
    // vertex 4 is used by no triangle. Edge midpoints: (0,1) at z 1, (0,2)
    // and (1,2) at 0.75, (0,3) and (1,3) at 0.75; the shared edge once.
    const std::vector<std::pair<size_t, size_t>> expected{{0, 0}, {1, 1}, {0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}};
    EXPECT_EQ(samples, expected);
    // Index 3 is the sample of the shared edge: the old record is at 0 and vertices 0 and 1 are at
    // 1 and 2. One sample per edge puts it at 1/2.
    EXPECT_EQ(diffs[3].GetParameter(), 0.5);
    EXPECT_EQ(diffs[3].GetSrcPoint(source), ON_3dPoint(0.5, 0.5, 1));
    EXPECT_EQ(diffs[3].GetDistance(), 1.0);

    std::vector<MeshDiff> vertexOnly;
    // With no edge samples only vertices 0 and 1 remain, both at distance 1.
    CheckMeshDist(0.5, source, target, 0, vertexOnly);
    EXPECT_EQ(vertexOnly.size(), 2u);
    std::vector<MeshDiff> identical;
    CheckMeshDist(1e-6, target, target, 4, identical);
    EXPECT_TRUE(identical.empty());
}

TEST(CheckMeshDist, ADegenerateSourceTriangleSamplesOnItsVertexAndAnEmptyTargetReportsEverything)
{
    // The sides of triangle (0, 0, 1) are (0, 0), (0, 1) and (1, 0), which leave two distinct
    // edges. All samples lie 2 above the target, far over the tolerance.
    const Mesh source = MakeMesh({ON_3dPoint(0, 0, 2), ON_3dPoint(1, 0, 2)}, {Triangle(0, 0, 1)});
    const Mesh target = MakeMesh({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}, {Triangle(0, 1, 2)});
    std::vector<MeshDiff> diffs;
    CheckMeshDist(0.1, source, target, 2, diffs);
    // Vertices 0, 1; edge (0, 0) twice; edge (0, 1) twice.
    ASSERT_EQ(diffs.size(), 6u);
    EXPECT_EQ(diffs[2].GetFirstVertex(), 0u);
    EXPECT_EQ(diffs[2].GetSecondVertex(), 0u);
    EXPECT_EQ(diffs[2].GetSrcPoint(source), ON_3dPoint(0, 0, 2));

    const Mesh empty = MakeMesh({}, {});
    std::vector<MeshDiff> all;
    CheckMeshDist(0.1, source, empty, 0, all);
    ASSERT_EQ(all.size(), 2u);
    // Index 0 is reported although the target has no triangle 0, so the distance must be looked at
    // before the index is used. Asking for the target point throws, as checked below.
    EXPECT_EQ(all[0].GetTriangle(), 0u);
    EXPECT_EQ(all[0].GetDistance(), std::numeric_limits<double>::max());
    try
    {
        all[0].GetDstPoint(source, empty);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid vector<T> subscript");
    }
}

TEST(CheckMeshDist, ATargetTriangleWithoutAreaIsMeasuredToItsSides)
{
    // Target triangle (0,0,0), (0,0,0), (2,0,0): the samples lie 1, sqrt(2)
    // and 2 from it (to its side, not to its first corner), so they are
    // within a tolerance just above their distance.
    const Mesh target = MakeMesh({ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0)}, {Triangle(0, 0, 1)});
    // The distances follow from the side between x = 0 and x = 2. Sample (1, 1, 0) is 1 from (1,
    // 0, 0) but sqrt(2) from the first corner; (3, 1, 0) is nearest to the end (2, 0, 0); (1.5, 0,
    // 2) lies 2 above the side but 2.5 from the corner.
    const struct
    {
        ON_3dPoint sample;
        double distance;
    } cases[] = {{{1, 1, 0}, 1.0}, {{3, 1, 0}, std::sqrt(2.0)}, {{1.5, 0, 2}, 2.0}};
    for (const auto& c : cases) {
        // The triangle (0, 0, 0) is there only to make the vertex count as used; without it the
        // sample would be skipped.
        const Mesh source = MakeMesh({c.sample}, {Triangle(0, 0, 0)});
        std::vector<MeshDiff> within;
        // The two calls close in on the distance from both sides, 1e-9 above and below, so a
        // measurement to the wrong corner would show up in the first one.
        CheckMeshDist(c.distance + 1e-9, source, target, 0, within);
        EXPECT_TRUE(within.empty()) << c.sample.x << " " << c.sample.y << " " << c.sample.z;
        std::vector<MeshDiff> beyond;
        CheckMeshDist(c.distance - 1e-9, source, target, 0, beyond);
        ASSERT_EQ(beyond.size(), 1u);
        EXPECT_NEAR(beyond[0].GetDistance(), c.distance, 1e-12);
    }
}

TEST(CheckMeshDist, ASampleWithoutPositionIsReportedNotPassed)
{
    // A NaN vertex lay "on triangle 0 at distance 0", inside every tolerance.
    const Mesh target = MakeMesh({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}, {Triangle(0, 1, 2)});
    const Mesh source = MakeMesh({ON_3dPoint(std::nan(""), 0, 0)}, {Triangle(0, 0, 0)});
    std::vector<MeshDiff> diffs;
    CheckMeshDist(0.1, source, target, 0, diffs);
    ASSERT_EQ(diffs.size(), 1u);
    // The same largest double that an empty target gives, so a sample without position exceeds any
    // ordinary tolerance.
    EXPECT_EQ(diffs[0].GetDistance(), std::numeric_limits<double>::max());
}

TEST(CheckMeshDist, RecordsOrderByDistanceOnly)
{
    const MeshDiff near(5, 1, 0.2);
    // The longer form describes an edge sample: two vertices, triangle, parameter and distance.
    // The shorter one above describes a vertex: vertex, triangle and distance.
    const MeshDiff far(1, 2, 3, 0.5, 0.7);
    EXPECT_TRUE(near < far);
    EXPECT_FALSE(far < near);
    // Equal distances with different vertices and triangles: neither record is less, so sorting
    // leaves the order of such ties open.
    EXPECT_FALSE(near < MeshDiff(9, 9, 0.2));
    MeshDiff copy = far;
    copy = near;
    EXPECT_EQ(copy.GetTriangle(), 1u);
    // A vertex record holds its vertex in both places, so assigning it over an edge record must
    // replace the second vertex 2 by 5.
    EXPECT_EQ(copy.GetSecondVertex(), 5u);
}

} // namespace
} // namespace Vy::Test
