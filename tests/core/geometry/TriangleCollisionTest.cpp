#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include <boost/numeric/conversion/cast.hpp>

#include "core/geometry/TriangleCollision.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/geometry/TriangleIntersection.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/geometry/VyaCollisionDetectionTriangleToTriangle.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/RandomTriangleSoup.h"

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using HealTest::MeshPtr;
using HealTest::TI;

using MeshCmdTest::RandomSoup;

std::array<ON_3dPoint, 3> Corners(const MeshPtr& mesh, size_t t)
{
    const auto& tri = (*mesh->GetVertexIndexArray())[t];
    const auto& v = *mesh->GetVertexArray();
    return {v[tri[0]], v[tri[1]], v[tri[2]]};
}

// Every pair tested by the exact test without any index: the engine's answer.
CollisionPairList BruteForce(const MeshPtr& a, const MeshPtr& b, bool self)
{
    CollisionPairList pairs;
    const size_t na = a->GetVertexIndexArray()->size();
    const size_t nb = b->GetVertexIndexArray()->size();
    for (size_t i = 0; i < na; ++i)
        for (size_t j = 0; j < (self ? i : nb); ++j)
        {
            const auto ta = Corners(a, i);
            const auto tb = Corners(b, j);
            const int r = TestTriangleIntersection(ta[0], ta[1], ta[2], tb[0], tb[1], tb[2]);
            if (r == 1 || (r == 2 && !self))
                pairs.emplace_back(i, j);
        }
    return pairs;
}

TEST(TriangleCollisionTest, SelfCollisionsOfARandomSoupMatchBruteForce)
{
    const MeshPtr soup = RandomSoup(7, 600, 10.0, 2.0);
    CollisionPairList pairs;
    CollectSelfCollisions(soup, pairs);
    const CollisionPairList expected = BruteForce(soup, soup, true);
    ASSERT_GT(expected.size(), 50u);
    EXPECT_EQ(expected, pairs);

    // The independent exact test of the geometry library agrees on every
    // pair: in general position nothing merely touches.
    size_t independent = 0;
    for (size_t i = 0; i < 600; ++i)
        for (size_t j = 0; j < i; ++j)
        {
            const auto ta = Corners(soup, i);
            const auto tb = Corners(soup, j);
            independent += Vy::VyaCollisionDetectionTriangleToTriangle(ta.data(), tb.data()) ? 1 : 0;
        }
    EXPECT_EQ(expected.size(), independent);
}

TEST(TriangleCollisionTest, PairCollisionsOfRandomSoupsMatchBruteForceInBothOrders)
{
    const MeshPtr small = RandomSoup(11, 150, 10.0, 2.5);
    const MeshPtr large = RandomSoup(12, 400, 10.0, 2.5);
    const CollisionPairList expected = BruteForce(small, large, false);
    ASSERT_GT(expected.size(), 20u);

    CollisionPairList smallFirst;
    CollectMeshPairCollisions(small, large, smallFirst); // the smaller mesh is indexed
    EXPECT_EQ(expected, smallFirst);

    CollisionPairList largeFirst;
    CollectMeshPairCollisions(large, small, largeFirst);
    CollisionPairList swapped;
    for (const auto& [i, j] : expected)
        swapped.emplace_back(j, i);
    std::sort(swapped.begin(), swapped.end());
    EXPECT_EQ(swapped, largeFirst);
}

TEST(TriangleCollisionTest, ResultsDoNotDependOnTheThreadCount)
{
    const MeshPtr soup = RandomSoup(3, 2000, 20.0, 2.0);
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    CollisionPairList serial;
    CollectSelfCollisions(soup, serial);
    omp_set_num_threads(std::max(4, threads));
    CollisionPairList parallel;
    CollectSelfCollisions(soup, parallel);
    omp_set_num_threads(threads);
    ASSERT_FALSE(serial.empty());
    EXPECT_EQ(serial, parallel);
}

TEST(TriangleCollisionTest, ClosedMeshHasNoSelfCollisions)
{
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(1, 2, 3), 2.0, 3);
    CollisionPairList pairs;
    CollectSelfCollisions(sphere, pairs);
    EXPECT_TRUE(pairs.empty());
    CollectSelfCollisions(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)), pairs);
    EXPECT_TRUE(pairs.empty());
}

// Triangle 0 lies in the floor; triangle 1 pierces it without sharing a
// vertex; triangle 2 lies far away.
MeshPtr CrossingPair()
{
    return MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1.5, 1, 1}, {1, 1.5, 1}, {9, 9, 9}, {10, 9, 9},
                     {9, 10, 9}},
                    {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
}

TEST(TriangleCollisionTest, CrossingTrianglesAreCountedAndColoured)
{
    MeshPtr mesh = CrossingPair();
    CollisionPairList pairs;
    EXPECT_EQ(1u, CountSelfCollidingTriangles(mesh, pairs));
    ASSERT_EQ((CollisionPairList{{1, 0}}), pairs);

    const auto colors = mesh->GetColorArray();
    ASSERT_TRUE(colors);
    EXPECT_EQ((std::vector<ON_Color>{ON_Color(0, 255, 0, 255), ON_Color(255, 127, 0, 255),
                                     ON_Color(255, 0, 127, 255)}),
              *colors);
    const auto index = mesh->GetColorIndexArray();
    ASSERT_TRUE(index);
    EXPECT_EQ((std::vector<size_t>{2, 1, 0}), std::get<Vy::VyaMeshPrimitive::kPerTriangle>(*index));
}

TEST(TriangleCollisionTest, ATriangleInSeveralPairsKeepsTheColourOfTheLastPair)
{
    // Triangle 1 pierces the floor triangle 0; the level triangle 2 at
    // z = 0.5 cuts triangle 1 but lies apart from 0. Pairs (1, 0) and (2, 1):
    // triangle 1 is first in one and second in the later one.
    MeshPtr chain = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1.5, 1, 1}, {1, 1.5, 1}, {1.1, 1.1, 0.5},
                              {3, 1.1, 0.5}, {1.1, 3, 0.5}},
                             {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
    CollisionPairList pairs;
    EXPECT_EQ(2u, CountSelfCollidingTriangles(chain, pairs));
    ASSERT_EQ((CollisionPairList{{1, 0}, {2, 1}}), pairs);
    EXPECT_EQ((std::vector<size_t>{2, 2, 1}),
              std::get<Vy::VyaMeshPrimitive::kPerTriangle>(*chain->GetColorIndexArray()));
    EXPECT_EQ(2u, CountDistinctTriangles(pairs, false));
}

TEST(TriangleCollisionTest, TrianglesSharingAVertexIndexAreNeverPaired)
{
    // The second triangle uses vertex 0 of the first and pierces it.
    const MeshPtr folded = MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1.5, 1.5, -1}, {1.5, 1.5, 1}}, {{0, 1, 2}, {0, 3, 4}});
    const auto a = Corners(folded, 0);
    const auto b = Corners(folded, 1);
    ASSERT_EQ(1, TestTriangleIntersection(b[0], b[1], b[2], a[0], a[1], a[2]));
    CollisionPairList pairs;
    CollectSelfCollisions(folded, pairs);
    EXPECT_TRUE(pairs.empty());

    // The same shape with a vertex position repeated under a new index is tested.
    const MeshPtr unwelded =
        MakeMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1.5, 1.5, -1}, {1.5, 1.5, 1}, {0, 0, 0}}, {{0, 1, 2}, {5, 3, 4}});
    CollectSelfCollisions(unwelded, pairs);
    EXPECT_EQ((CollisionPairList{{1, 0}}), pairs);
}

TEST(TriangleCollisionTest, VertexWithManyTrianglesExcludesAllOfThem)
{
    // Eight triangles around the z-axis share vertex 0 and cross each other
    // along the axis; a ring triangle at z = 0.5 crosses all eight.
    std::vector<ON_3dPoint> points{{0, 0, 0}};
    std::vector<TI> triangles;
    for (int k = 0; k < 8; ++k)
    {
        const double angle = 0.3 + k * 3.14159265358979 / 8.0;
        points.emplace_back(std::cos(angle), std::sin(angle), 1.0);
        points.emplace_back(-std::cos(angle), -std::sin(angle), 1.0);
        triangles.emplace_back(0, points.size() - 2, points.size() - 1);
    }
    points.insert(points.end(), {{0.11, 0.13, 0.5}, {-0.2, 0.17, 0.5}, {0.05, -0.2, 0.5}});
    triangles.emplace_back(points.size() - 3, points.size() - 2, points.size() - 1);
    const MeshPtr fan = MakeMesh(points, triangles);

    const VertexTriangleTable table(*fan);
    EXPECT_TRUE(table.IsOverflow(0));
    EXPECT_FALSE(table.IsOverflow(1));
    std::vector<unsigned> around;
    table.AppendTriangles(0, around);
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}), around);

    const auto first = Corners(fan, 0);
    const auto second = Corners(fan, 3);
    ASSERT_EQ(1, TestTriangleIntersection(second[0], second[1], second[2], first[0], first[1], first[2]));

    CollisionPairList pairs;
    CollectSelfCollisions(fan, pairs);
    CollisionPairList expected;
    for (size_t k = 0; k < 8; ++k)
        expected.emplace_back(8, k);
    EXPECT_EQ(expected, pairs);
}

TEST(TriangleCollisionTest, SelfCollisionsOfAWeldedSoupPassOverExactlyTheTrianglesAroundItsCorners)
{
    // Corners drawn from a small pool of vertices: every triangle shares
    // indices with many others (some repeat a corner, some a whole triangle)
    // and crosses many it shares none with. The judge tests every lower pair
    // that the vertex-triangle table does not list at the query's corners.
    std::mt19937 random(21);
    std::uniform_real_distribution<double> place(0.0, 4.0);
    std::vector<ON_3dPoint> points;
    for (int v = 0; v < 150; ++v)
        points.emplace_back(place(random), place(random), place(random));
    std::uniform_int_distribution<size_t> vertex(0, points.size() - 1);
    std::vector<TI> triangles;
    for (size_t t = 0; t < 1200; ++t)
    {
        const size_t a = vertex(random);
        triangles.emplace_back(a, vertex(random), t % 97 == 0 ? a : vertex(random));
        if (t % 101 == 0)
            triangles.push_back(triangles[t / 2]);
    }
    const MeshPtr soup = MakeMesh(points, triangles);

    const VertexTriangleTable table(*soup);
    CollisionPairList expected;
    for (size_t i = 0; i < triangles.size(); ++i)
    {
        std::vector<unsigned> around;
        for (int corner = 0; corner < 3; ++corner)
            table.AppendTriangles(triangles[i][corner], around);
        std::sort(around.begin(), around.end());
        const auto ta = Corners(soup, i);
        for (size_t j = 0; j < i; ++j)
        {
            if (std::binary_search(around.begin(), around.end(), static_cast<unsigned>(j)))
                continue;
            const auto tb = Corners(soup, j);
            if (TestTriangleIntersection(ta[0], ta[1], ta[2], tb[0], tb[1], tb[2]) == 1)
                expected.emplace_back(i, j);
        }
    }
    ASSERT_GT(expected.size(), 1000u);

    CollisionPairList pairs;
    CollectSelfCollisions(soup, pairs);
    EXPECT_EQ(expected, pairs);
    CollisionPairList withTable;
    QueryTriangleOctreeCollisions(soup, nullptr, &table, withTable);
    EXPECT_EQ(expected, withTable);
    // Self mode belongs to one mesh.
    CollisionPairList refused;
    EXPECT_THROW(QueryTriangleOctreeCollisions(soup, MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), &table,
                                               refused),
                 std::invalid_argument);
}

TEST(TriangleCollisionTest, ANodeHoldingHundredsOfTrianglesFindsEveryPair)
{
    // 250 crossing triangles in a cluster smaller than the octree splits (the
    // far triangle makes the root a million times larger; up to
    // kDenseNodeSize triangles stay together there), so one node holds them
    // all and is queried in several groups; a triangle with a NaN corner sits
    // among them (it crosses nothing, and nothing may be lost beside it).
    MeshPtr cluster = RandomSoup(31, 250, 1e-3, 4e-4);
    std::vector<ON_3dPoint> points = *cluster->GetVertexArray();
    std::vector<TI> triangles = *cluster->GetVertexIndexArray();
    const size_t base = points.size();
    points.insert(points.end(), {{1000, 1000, 1000}, {1001, 1000, 1000}, {1000, 1001, 1000}});
    triangles.emplace_back(base, base + 1, base + 2);
    points[triangles[150][1]].y = std::numeric_limits<double>::quiet_NaN();
    const MeshPtr mesh = MakeMesh(points, triangles);

    const TriangleOctree octree(mesh, 0.001);
    size_t largest = 0;
    for (std::vector<const LooseOctreeNode*> stack{octree.GetRoot()}; !stack.empty();)
    {
        const LooseOctreeNode* node = stack.back();
        stack.pop_back();
        largest = std::max(largest, node->m_elements.size());
        for (const LooseOctreeNode* child : node->m_children)
            if (child)
                stack.push_back(child);
    }
    ASSERT_GT(largest, 200u);

    CollisionPairList expected = BruteForce(mesh, mesh, true);
    ASSERT_GT(expected.size(), 100u);
    for (const auto& [i, j] : expected)
        ASSERT_TRUE(i != 150 && j != 150);
    CollisionPairList pairs;
    CollectSelfCollisions(mesh, pairs);
    EXPECT_EQ(expected, pairs);
}

TEST(TriangleCollisionTest, TouchingCountsBetweenMeshesButNotInsideOne)
{
    // Two boxes stacked face to face.
    const MeshPtr lower = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const MeshPtr upper = MakeBox(ON_3dPoint(0, 0, 1), ON_3dPoint(1, 1, 2));
    CollisionPairList pairs;
    CollectMeshPairCollisions(lower, upper, pairs);
    EXPECT_FALSE(pairs.empty());
    EXPECT_EQ(pairs, BruteForce(lower, upper, false));

    // The same contact inside one mesh (two unwelded boxes) is not counted.
    std::vector<ON_3dPoint> points = *lower->GetVertexArray();
    std::vector<TI> triangles = *lower->GetVertexIndexArray();
    const size_t shift = points.size();
    for (const auto& p : *upper->GetVertexArray())
        points.push_back(p);
    for (const auto& t : *upper->GetVertexIndexArray())
        triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    CollisionPairList self;
    CollectSelfCollisions(MakeMesh(points, triangles), self);
    EXPECT_TRUE(self.empty());
}

TEST(TriangleCollisionTest, CheckMeshCollisionMarksBothMeshesOrClearsTheirColours)
{
    MeshPtr a = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    MeshPtr b = MakeBox(ON_3dPoint(0.7, 0.6, 0.5), ON_3dPoint(2.9, 2.8, 2.7));
    CollisionPairList pairs;
    CheckMeshCollision({a, b}, pairs);
    ASSERT_FALSE(pairs.empty());
    EXPECT_EQ((std::vector<ON_Color>{ON_Color(0, 255, 0, 255), ON_Color(255, 127, 0, 255)}), *a->GetColorArray());
    EXPECT_EQ((std::vector<ON_Color>{ON_Color(0, 0, 255, 255), ON_Color(255, 0, 127, 255)}), *b->GetColorArray());
    const auto& indexA = std::get<0>(*a->GetColorIndexArray());
    const auto& indexB = std::get<0>(*b->GetColorIndexArray());
    for (size_t t = 0; t < 12; ++t)
    {
        const bool inA = std::any_of(pairs.begin(), pairs.end(), [t](const auto& p) { return p.first == t; });
        const bool inB = std::any_of(pairs.begin(), pairs.end(), [t](const auto& p) { return p.second == t; });
        EXPECT_EQ(inA ? 1u : 0u, indexA[t]);
        EXPECT_EQ(inB ? 1u : 0u, indexB[t]);
    }

    // Moved apart: no pairs, and the marks are gone.
    MeshPtr far = MakeBox(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6));
    CollisionPairList none;
    CheckMeshCollision({a, far}, none);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(a->GetColorArray());
    EXPECT_FALSE(a->GetColorIndexArray());
    EXPECT_FALSE(far->GetColorArray());
}

TEST(TriangleCollisionTest, CountsDistinctMembers)
{
    const CollisionPairList pairs = {{5, 1}, {5, 2}, {7, 1}, {9, 3}, {5, 3}};
    EXPECT_EQ(3u, CountDistinctTriangles(pairs, true));
    EXPECT_EQ(3u, CountDistinctTriangles(pairs, false));
    EXPECT_EQ(0u, CountDistinctTriangles({}, true));
}

TEST(TriangleCollisionTest, RejectsBrokenInput)
{
    CollisionPairList pairs;
    EXPECT_THROW(CheckMeshCollision({}, pairs), std::invalid_argument);
    EXPECT_THROW(CheckMeshCollision({CrossingPair(), CrossingPair(), CrossingPair()}, pairs), std::invalid_argument);
    EXPECT_THROW(CollectSelfCollisions(nullptr, pairs), std::invalid_argument);
    const MeshPtr broken = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
    EXPECT_THROW(CollectSelfCollisions(broken, pairs), std::out_of_range);
    EXPECT_THROW(CollectMeshPairCollisions(CrossingPair(), broken, pairs), std::out_of_range);
    EXPECT_THROW(CollectMeshPairCollisions(broken, CrossingPair(), pairs), std::out_of_range);
    CollectSelfCollisions(MakeMesh({}, {}), pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST(TriangleCollisionTest, RunsWhileADistanceTreeLivesOnThisOrAnotherThread)
{
    // Octrees own their mesh: a live distance tree neither blocks nor breaks a
    // collision query, on its own thread or on another.
    const TriangleDistanceTree tree(HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2), DistanceMode::Signed);
    CollisionPairList here;
    CollectSelfCollisions(CrossingPair(), here);
    EXPECT_EQ((CollisionPairList{{1, 0}}), here);

    auto elsewhere = std::async(std::launch::async, [] {
        CollisionPairList pairs;
        CollectSelfCollisions(CrossingPair(), pairs);
        return pairs;
    });
    ASSERT_EQ(std::future_status::ready, elsewhere.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ((CollisionPairList{{1, 0}}), elsewhere.get());
    const double outside = tree.Distance(ON_3dPoint(2, 0, 0));
    EXPECT_LT(outside, -0.99);
    EXPECT_GT(outside, -1.1);
}

TEST(TriangleCollisionTest, ConcurrentQueriesFromManyThreadsAgree)
{
    const MeshPtr soup = RandomSoup(5, 800, 10.0, 2.0);
    CollisionPairList expected;
    CollectSelfCollisions(soup, expected);
    std::vector<std::future<CollisionPairList>> runs;
    for (int n = 0; n < 4; ++n)
        runs.push_back(std::async(std::launch::async, [&soup] {
            CollisionPairList pairs;
            CollectSelfCollisions(soup, pairs);
            return pairs;
        }));
    for (auto& run : runs)
        EXPECT_EQ(expected, run.get());
}

TEST(TriangleCollisionTest, PaddedBoxGrowsByOneHundredMillionth)
{
    const ON_BoundingBox box = GetPaddedTriangleBox(ON_3dPoint(1, 5, 2), ON_3dPoint(3, 4, 2), ON_3dPoint(2, 6, 2));
    EXPECT_DOUBLE_EQ(1 - 1e-8, box.m_min.x);
    EXPECT_DOUBLE_EQ(4 - 1e-8, box.m_min.y);
    EXPECT_DOUBLE_EQ(2 - 1e-8, box.m_min.z);
    EXPECT_DOUBLE_EQ(3 + 1e-8, box.m_max.x);
    EXPECT_DOUBLE_EQ(6 + 1e-8, box.m_max.y);
    EXPECT_DOUBLE_EQ(2 + 1e-8, box.m_max.z);
}

// Triangles of a model of nanometres: the margin shrinks with them, so two
// triangles five sizes apart are no candidates (a margin of 1e-8 made them
// touch, and a mesh of them had every pair searched), while a pair that
// crosses is still found.
TEST(TriangleCollisionTest, TinyTrianglesKeepAMarginOfTheirOwnSize)
{
    const double s = 1e-9;
    const ON_BoundingBox box = GetPaddedTriangleBox(ON_3dPoint(0, 0, 0), ON_3dPoint(s, 0, 0), ON_3dPoint(0, s, 0));
    EXPECT_DOUBLE_EQ(-1e-3 * s, box.m_min.x);
    EXPECT_DOUBLE_EQ(s + 1e-3 * s, box.m_max.y);

    const auto triangleAt = [&](double x) { return MakeMesh({{x, 0, 0}, {x + s, 0, 0}, {x, s, s}}, {{0, 1, 2}}); };
    CollisionPairList apart;
    CollectMeshPairCollisions(triangleAt(0), triangleAt(6 * s), apart);
    EXPECT_TRUE(apart.empty());
    CollisionPairList crossing;
    CollectMeshPairCollisions(triangleAt(0),
                              MakeMesh({{0.3 * s, -s, 0.2 * s}, {0.3 * s, s, 0.2 * s}, {0.3 * s, 0, -s}}, {{0, 1, 2}}),
                              crossing);
    EXPECT_EQ(crossing.size(), 1u);
}

} // namespace

namespace {

// Two sheets of a (nx x ny)-cell triangulated grid, welded each: the
// horizontal one at z = 0 and a vertical one at x = xCut, its rows of
// corners zShift above whole numbers.
MeshPtr CrossedSheets(size_t nx, size_t ny, double xCut, double zShift)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    const auto sheet = [&](auto at) {
        const size_t base = points.size();
        for (size_t j = 0; j <= ny; ++j)
            for (size_t i = 0; i <= nx; ++i)
                points.push_back(at(static_cast<double>(i), static_cast<double>(j)));
        for (size_t j = 0; j < ny; ++j)
            for (size_t i = 0; i < nx; ++i) {
                const size_t a = base + j * (nx + 1) + i;
                triangles.emplace_back(a, a + 1, a + nx + 2);
                triangles.emplace_back(a, a + nx + 2, a + nx + 1);
            }
    };
    sheet([](double u, double v) { return ON_3dPoint(u, v, 0.0); });
    sheet([&](double u, double v) { return ON_3dPoint(xCut, v - 0.5, u - static_cast<double>(nx) / 2 + zShift); });
    return MakeMesh(std::move(points), std::move(triangles));
}

// A welded sheet of (nx x ny) cells, each split into two triangles, with
// corners at origin + i u + j v.
MeshPtr Sheet(size_t nx, size_t ny, const ON_3dPoint& origin, const ON_3dVector& u, const ON_3dVector& v)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (size_t j = 0; j <= ny; ++j)
        for (size_t i = 0; i <= nx; ++i)
            points.push_back(origin + u * static_cast<double>(i) + v * static_cast<double>(j));
    for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i) {
            const size_t a = j * (nx + 1) + i;
            triangles.emplace_back(a, a + 1, a + nx + 2);
            triangles.emplace_back(a, a + nx + 2, a + nx + 1);
        }
    return MakeMesh(std::move(points), std::move(triangles));
}

// Triangles of no area among a sheet's: each cell's diagonal taken again as
// a triangle with its midpoint, and a corner repeated three times.
MeshPtr WithDegenerateTriangles(const MeshPtr& sheet)
{
    std::vector<ON_3dPoint> points = *sheet->GetVertexArray();
    std::vector<TI> triangles(sheet->GetVertexIndexArray()->begin(), sheet->GetVertexIndexArray()->end());
    const size_t count = triangles.size();
    for (size_t t = 0; t < count; t += 7) {
        const TI diagonal = triangles[t];
        points.push_back((points[diagonal[0]] + points[diagonal[2]]) * 0.5);
        triangles.emplace_back(diagonal[0], points.size() - 1, diagonal[2]);
        triangles.emplace_back(diagonal[1], diagonal[1], diagonal[1]);
    }
    return MakeMesh(std::move(points), std::move(triangles));
}

MeshPtr Merged(const std::vector<MeshPtr>& parts)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (const MeshPtr& part : parts) {
        const size_t shift = points.size();
        points.insert(points.end(), part->GetVertexArray()->begin(), part->GetVertexArray()->end());
        for (const auto& t : *part->GetVertexIndexArray())
            triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    }
    return MakeMesh(std::move(points), std::move(triangles));
}

// The mesh with every coordinate multiplied by `factor`.
MeshPtr Scaled(const MeshPtr& mesh, double factor)
{
    std::vector<ON_3dPoint> points = *mesh->GetVertexArray();
    for (ON_3dPoint& p : points)
        p = ON_3dPoint(p.x * factor, p.y * factor, p.z * factor);
    return MakeMesh(std::move(points), *mesh->GetVertexIndexArray());
}

// The self-collision pairs the octree search finds in a mesh the grid takes
// (4096 triangles and more).
CollisionPairList OctreeSelfPairs(const MeshPtr& mesh)
{
    EXPECT_GE(mesh->GetVertexIndexArray()->size(), 4096u);
    const VertexTriangleTable table(*mesh);
    CollisionPairList pairs;
    QueryTriangleOctreeCollisions(mesh, nullptr, &table, pairs);
    return pairs;
}

// The grid search finds these pairs, on one thread and on several.
void ExpectTheGridFinds(const MeshPtr& mesh, const CollisionPairList& expected)
{
    const int threads = omp_get_max_threads();
    for (int team : {1, std::max(4, threads)}) {
        omp_set_num_threads(team);
        CollisionPairList grid;
        CollectSelfCollisions(mesh, grid);
        omp_set_num_threads(threads);
        EXPECT_EQ(expected, grid) << team << " threads";
    }
}

} // namespace

// Large meshes of triangles of about one size (what marching cubes makes) are
// searched over a uniform grid: the pairs must be those of the octree search,
// which the tests above hold against brute force, on one thread or many.
TEST(TriangleCollisionTest, LargeMeshesOfEvenTrianglesFindTheOctreesPairs)
{
    struct Case
    {
        const char* name;
        MeshPtr mesh;
        bool crossing; // some pairs cross (not merely touch)
    };
    const Case cases[] = {
        {"soup of small triangles", RandomSoup(21, 4200, 26.0, 1.5), true},
        {"two welded spheres through each other",
         Merged({HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 4),
                 HealTest::MakeSphere(ON_3dPoint(0.9, 0.3, 0.1), 0.8, 3)}),
         true},
        // Corners on whole numbers: boxes that only touch, edges on edges.
        {"crossed sheets on whole numbers", CrossedSheets(40, 26, 20.0, 0.0), false},
        {"crossed sheets between whole numbers", CrossedSheets(40, 26, 20.5, 0.25), true},
        // More cells in one layer than one pass of the layers' radix sort
        // tells apart.
        {"wide crossed sheets", CrossedSheets(90, 40, 45.5, 0.25), true},
        // A few long triangles among many small ones.
        {"small and long triangles", Merged({RandomSoup(22, 4100, 26.0, 1.0), RandomSoup(23, 20, 30.0, 25.0)}), true},
        // Neighbours in one plane that share no vertex index: overlapping
        // (crossing edges, corners inside), lying on each other, and only
        // touching at corners and along edges.
        {"coplanar sheets overlapping by part of a cell",
         Merged({Sheet(46, 45, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Sheet(46, 45, {0.5, 0.25, 0}, {1, 0, 0}, {0, 1, 0})}),
         true},
        {"coincident sheets",
         Merged({Sheet(46, 45, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Sheet(46, 45, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})}),
         false},
        {"coplanar sheets one cell apart",
         Merged({Sheet(46, 45, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Sheet(46, 45, {1, 1, 0}, {1, 0, 0}, {0, 1, 0})}),
         false},
        // Tilted planes far from the origin, where the corners' rounding
        // leaves the two sheets only nearly in one plane.
        {"tilted coplanar sheets far from the origin",
         Merged({Sheet(46, 45, {3.0e5, -2.0e5, 1.0e5}, {0.7, 0.3, 0.2}, {-0.2, 0.6, 0.5}),
                 Sheet(46, 45,
                       ON_3dPoint(3.0e5, -2.0e5, 1.0e5) + ON_3dVector(0.7, 0.3, 0.2) * 0.5 +
                           ON_3dVector(-0.2, 0.6, 0.5) * 0.25,
                       {0.7, 0.3, 0.2}, {-0.2, 0.6, 0.5})}),
         true},
        {"crossed sheets far from the origin",
         Merged({Sheet(46, 45, {1.0e6, 1.0e6, 1.0e6}, {1, 0, 0}, {0, 1, 0}),
                 Sheet(46, 45, {1.0e6 + 20.5, 1.0e6 - 0.5, 1.0e6 - 20.25}, {0, 0, 1}, {0, 1, 0})}),
         true},
        // Triangles whose sides' cross products lie around the ends of the
        // range of normal numbers (about 1e-300 and 1e300), where the search
        // asks whether a triangle has area the long way (the small ones lie
        // within the exact test's tolerance of each other: touching only).
        {"soup of triangles a 1e-150th of the size", Scaled(RandomSoup(24, 4200, 26.0, 1.5), 4e-151), false},
        {"soup of triangles 1e150 times the size", Scaled(RandomSoup(25, 4200, 26.0, 1.5), 3e149), true},
        // Collinear and collapsed triangles never collide.
        {"sheets with triangles of no area",
         Merged({WithDegenerateTriangles(Sheet(40, 40, {0, 0, 0}, {1, 0, 0}, {0, 1, 0})),
                 WithDegenerateTriangles(Sheet(40, 40, {0.5, 0.5, 0}, {1, 0, 0}, {0, 1, 0}))}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionPairList octree = OctreeSelfPairs(c.mesh);
        if (c.crossing) {
            ASSERT_FALSE(octree.empty());
        }
        ExpectTheGridFinds(c.mesh, octree);
    }
}

namespace {

// A welded sheet of unit cells normal to axis `normal` at coordinate 0, and
// probes beside it: triangles parallel to the sheet, each overlapping sheet
// triangles with crossing edges, off the sheet by each of `gaps` on either
// side (within the exact test's tolerance they cross). Half of the probes
// come before the sheet's triangles in the mesh and half after, so that
// along the normal the higher triangle's padded box meets the lower one's
// tight box at each of its two sides, from each of the two. `probes`
// receives the probes' triangle numbers, four for each gap in its order.
MeshPtr SheetWithNearMisses(int normal, const std::vector<double>& gaps, std::vector<size_t>& probes)
{
    ON_3dVector u(0, 0, 0), v(0, 0, 0), n(0, 0, 0);
    u[(normal + 1) % 3] = 1.0;
    v[(normal + 2) % 3] = 1.0;
    n[normal] = 1.0;
    const MeshPtr sheet = Sheet(46, 45, ON_3dPoint(0, 0, 0), u, v);
    // Probes before the sheet's triangles [0] and after them [1].
    std::vector<ON_3dPoint> points[2];
    std::vector<TI> triangles[2];
    std::vector<std::pair<int, size_t>> made;
    for (const double gap : gaps)
        for (const double side : {1.0, -1.0})
            for (const int list : {0, 1}) {
                // A cell's lower right triangle moved by half a cell and a
                // quarter of one, apart from the other probes.
                const size_t place = made.size();
                const ON_3dPoint corner = ON_3dPoint(0, 0, 0) + u * (3.5 + 7.0 * static_cast<double>(place % 6)) +
                                          v * (5.25 + 12.0 * static_cast<double>(place / 6)) + n * (side * gap);
                const size_t base = points[list].size();
                for (const ON_3dVector& step : {u * 0.0, u, u + v})
                    points[list].push_back(corner + step);
                made.emplace_back(list, triangles[list].size());
                triangles[list].emplace_back(base, base + 1, base + 2);
            }
    probes.clear();
    for (const auto& [list, at] : made)
        probes.push_back(list == 0 ? at : triangles[0].size() + sheet->GetVertexIndexArray()->size() + at);
    return Merged({MakeMesh(points[0], triangles[0]), sheet, MakeMesh(points[1], triangles[1])});
}

// Stars of triangles at the corners of the cells of the self-collision grid
// (n x n x n corners inside it, the first and last cells included). All
// triangles of a star pass through one point a quarter cell beyond its
// corner, so every two of them cross; their lowest corners lie, along each
// axis, one of: well below the cell boundary, a little above it but with
// the padded box below (where counting the tight box would put it in the
// next cell), with the padded box on it, or clear above it. So the pairs of
// a star join every cell to each of its 26 neighbours, at every boundary.
// The grid is the one the search lays over these triangles: its cells begin
// at the lowest padded corner and are 1.01 times the widest padded box wide,
// plus a billionth of the largest coordinate. A ruler triangle at the origin,
// wider than any of a star, fixes the first two; the farthest star fixes the
// last, so the width is found again until it stays.
MeshPtr StarsOnCellBoundaries(size_t n)
{
    constexpr double pad = 1e-8;
    const double lo = 0.0 - pad;
    const double widest = (1.0 + pad) - (0.0 - pad);
    const double offsets[] = {-0.35, 0.5 * pad, pad, 2 * pad};   // of a lowest corner from a boundary
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    double edge = widest * 1.01;
    for (bool settled = false; !settled;) {
        points = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
        triangles = {TI(0, 1, 2)};
        for (size_t star = 0; star < n * n * n; ++star) {
            const std::array<size_t, 3> corner{1 + star % n, 1 + star / n % n, 1 + star / (n * n)};
            ON_3dPoint boundary, centre;
            for (int k = 0; k < 3; ++k) {
                boundary[k] = lo + static_cast<double>(corner[static_cast<size_t>(k)]) * edge;
                centre[k] = boundary[k] + 0.25;
            }
            for (size_t choice = 0; choice < 64; ++choice) {
                ON_3dPoint low;
                for (int k = 0; k < 3; ++k)
                    low[k] = boundary[k] + offsets[(choice >> (2 * k)) & 3];
                // Corner k lies at low[k] along axis k and `s` beyond the
                // centre along the others, `s` such that the centre lies
                // inside: sum of s / (centre - low + s) over the axes is 1.
                double s0 = 0.0, s1 = 1.0;
                for (int step = 0; step < 60; ++step) {
                    const double s = 0.5 * (s0 + s1);
                    double sum = 0.0;
                    for (int k = 0; k < 3; ++k)
                        sum += s / (centre[k] - low[k] + s);
                    (sum < 1.0 ? s0 : s1) = s;
                }
                const size_t base = points.size();
                for (int k = 0; k < 3; ++k) {
                    ON_3dPoint p(centre.x + s0, centre.y + s0, centre.z + s0);
                    p[k] = low[k];
                    points.push_back(p);
                }
                triangles.emplace_back(base, base + 1, base + 2);
            }
        }
        double magnitude = 0.0;
        for (const TI& t : triangles)
            for (int k = 0; k < 3; ++k) {
                const double a = points[t[0]][k], b = points[t[1]][k], c = points[t[2]][k];
                magnitude = std::max({magnitude, std::fabs(std::min({a, b, c}) - pad), std::fabs(std::max({a, b, c}) + pad)});
            }
        const double next = widest * 1.01 + 1e-9 * magnitude;
        settled = next == edge;
        edge = next;
    }
    return MakeMesh(std::move(points), std::move(triangles));
}

} // namespace

// The grid search against the octree search where the two could part: a
// triangle beside another at a gap of 0, 1e-9 and exactly the pad of 1e-8
// along each axis, on either side and from either triangle as the higher,
// and triangles whose boxes begin just below, on and just above every layer
// and cell boundary, pairs joining every cell to each of its neighbours, the
// first and the last ones included. Every probe is in a pair of the octree
// search, and the grid finds the same pairs on one thread and on several.
TEST(TriangleCollisionTest, NearMissesAndTrianglesAtCellBoundariesFindTheOctreesPairs)
{
    struct Case
    {
        std::string name;
        MeshPtr mesh;
        std::vector<size_t> probes;   // each in some pair
        std::vector<size_t> apart;    // each in none
    };
    std::vector<Case> cases;
    for (int normal = 0; normal < 3; ++normal) {
        Case c{"near misses beside a sheet normal to axis " + std::to_string(normal), nullptr, {}, {}};
        std::vector<size_t> probes;
        c.mesh = SheetWithNearMisses(normal, {0.0, 1e-9, 1e-8, 2e-8}, probes);
        // Within the pad they are candidates and cross; beyond it, not.
        c.probes.assign(probes.begin(), probes.begin() + 12);
        c.apart.assign(probes.begin() + 12, probes.end());
        cases.push_back(std::move(c));
    }
    {
        Case c{"stars on the cell boundaries", StarsOnCellBoundaries(4), {}, {}};
        for (size_t t = 1; t < c.mesh->GetVertexIndexArray()->size(); ++t)
            c.probes.push_back(t);
        cases.push_back(std::move(c));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CollisionPairList octree = OctreeSelfPairs(c.mesh);
        std::vector<bool> paired(c.mesh->GetVertexIndexArray()->size(), false);
        for (const auto& [i, j] : octree)
            paired[i] = paired[j] = true;
        for (size_t probe : c.probes)
            ASSERT_TRUE(paired[probe]) << "probe " << probe << " crosses nothing";
        for (size_t probe : c.apart)
            ASSERT_FALSE(paired[probe]) << "probe " << probe << " beyond the pad";
        ExpectTheGridFinds(c.mesh, octree);
    }
}
