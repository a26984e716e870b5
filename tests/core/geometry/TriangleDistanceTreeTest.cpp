#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "core/geometry/TriangleDistanceTree.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/support/BruteForceDistances.h"

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using HealTest::MeshPtr;
using HealTest::TI;

template <class F>
std::string MessageOf(F&& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

std::string BuildError(const MeshPtr& mesh, DistanceMode mode)
{
    return MessageOf([&] { TriangleDistanceTree tree(mesh, mode); });
}

// The distance from p to the nearest of the triangles, one by one.
double BruteForceDistance(const std::vector<ON_3dPoint>& points, const std::vector<TI>& triangles, const ON_3dPoint& p)
{
    double best = std::numeric_limits<double>::max();
    for (const auto& t : triangles)
        best = std::min(best, p.DistanceTo(Vy::VyaClosestPointOnTriangle(p, points[t[0]], points[t[1]], points[t[2]],
                                                                        nullptr, nullptr)));
    return best;
}

// The tree's distances at `count` random points of the cube [lo, hi]^3 are
// those of the triangles taken one by one.
void ExpectDistancesOfTriangles(const TriangleDistanceTree& tree, const std::vector<ON_3dPoint>& points,
                                const std::vector<TI>& triangles, double lo, double hi, int count)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(lo, hi);
    for (int k = 0; k < count; ++k)
    {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
        EXPECT_NEAR(BruteForceDistance(points, triangles, p), tree.Distance(p), 1e-12);
    }
}

TEST(TriangleDistanceTreeTest, RefusesMeshesItCannotMeasure)
{
    const MeshPtr empty = MakeMesh({}, {});
    EXPECT_EQ("ポリゴンが空です", BuildError(empty, DistanceMode::Signed));
    EXPECT_EQ("ポリゴンが空です", BuildError(empty, DistanceMode::Unsigned));

    const MeshPtr collinear = MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
    EXPECT_EQ("縮退三角形が存在します", BuildError(collinear, DistanceMode::Signed));

    const MeshPtr single = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    EXPECT_EQ("フリーエッジが存在します", BuildError(single, DistanceMode::Signed));
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    EXPECT_EQ("フリーエッジが存在します",
              BuildError(HealTest::WithoutTriangles(box, {10, 11}), DistanceMode::Signed));

    // Two triangles running their shared edge the same way.
    const MeshPtr sameWay = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}, {2, 1, 3}});
    EXPECT_EQ("多重エッジが存在します", BuildError(sameWay, DistanceMode::Signed));

    EXPECT_THROW(TriangleDistanceTree(box, static_cast<DistanceMode>(2)), std::invalid_argument);
    EXPECT_THROW(TriangleDistanceTree(nullptr, DistanceMode::Unsigned), std::invalid_argument);
}

TEST(TriangleDistanceTreeTest, SignedDistanceToACubeIsNegativeOutsideAndPositiveInside)
{
    const TriangleDistanceTree tree(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2)), DistanceMode::Signed);
    struct Case
    {
        std::string name;
        ON_3dPoint point;
        double expected;
    };
    const std::vector<Case> cases = {
        {"off the middle of a face", {1.0, 1.1, 2.5}, -0.5},
        {"off the middle of an edge", {2.3, 1.0, 2.4}, -0.5},
        {"off a corner", {-1.0, -1.0, -1.0}, -std::sqrt(3.0)},
        {"off a corner, nearly along a face", {-0.1, 0.0, 2.0}, -0.1},
        {"centre", {1.0, 1.0, 1.0}, 1.0},
        {"inside near a face", {1.0, 0.2, 1.3}, 0.2},
        {"inside near an edge", {0.1, 0.15, 1.0}, 0.1},
        {"on a face", {1.0, 0.5, 2.0}, 0.0},
        {"on an edge", {2.0, 0.7, 0.0}, 0.0},
        {"on a corner", {2.0, 2.0, 2.0}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.expected, tree.Distance(c.point), 1e-12);
    }
}

TEST(TriangleDistanceTreeTest, SignedDistanceToASphereMatchesInsideAndOutside)
{
    const ON_3dPoint centre(1, -2, 0.5);
    const MeshPtr sphere = HealTest::MakeSphere(centre, 3.0, 3);
    const TriangleDistanceTree tree(sphere, DistanceMode::Signed);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> coordinate(-5.0, 5.0);
    int checked = 0;
    for (int n = 0; n < 2000; ++n)
    {
        const ON_3dPoint p = centre + ON_3dVector(coordinate(random), coordinate(random), coordinate(random));
        const double r = p.DistanceTo(centre);
        if (std::fabs(r - 3.0) < 0.1)
            continue; // too near the facets to tell by the sphere
        const double d = tree.Distance(p);
        EXPECT_EQ(r < 3.0, d > 0.0) << "at radius " << r;
        ++checked;
    }
    EXPECT_GT(checked, 1500);
}

// An L-shaped prism (the square [0,2]^2 without its quarter [1,2]^2, from
// z = 0 to 1), closed and wound counter-clockwise seen from outside: it has
// a concave edge along x = y = 1 and saddle corners at its ends.
MeshPtr MakeLPrism()
{
    const double outline[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    std::vector<ON_3dPoint> points;
    for (double z : {0.0, 1.0})
        for (const auto& p : outline)
            points.emplace_back(p[0], p[1], z);
    std::vector<TI> triangles;
    // Caps: a fan from the reflex corner 3.
    for (size_t a : {4u, 5u, 0u, 1u})
    {
        const size_t b = (a + 1) % 6;
        triangles.emplace_back(3, b, a);         // bottom, facing -z
        triangles.emplace_back(9, a + 6, b + 6); // top, facing +z
    }
    for (size_t i = 0; i < 6; ++i)
    {
        const size_t j = (i + 1) % 6;
        triangles.emplace_back(i, j, j + 6);
        triangles.emplace_back(i, j + 6, i + 6);
    }
    return MakeMesh(points, triangles);
}

TEST(TriangleDistanceTreeTest, SignedDistanceToANonConvexSolidFollowsItsConcaveEdge)
{
    const MeshPtr prism = MakeLPrism();
    const TriangleDistanceTree tree(prism, DistanceMode::Signed);
    const auto inside = [](const ON_3dPoint& p) {
        return p.z > 0 && p.z < 1 && p.x > 0 && p.y > 0 && p.x < 2 && p.y < 2 && (p.x < 1 || p.y < 1);
    };
    // Inside near the concave edge the closest point lies on that edge.
    EXPECT_NEAR(0.1 * std::sqrt(2.0), tree.Distance(ON_3dPoint(0.9, 0.9, 0.5)), 1e-12);
    EXPECT_NEAR(-0.2, tree.Distance(ON_3dPoint(1.2, 1.3, 0.5)), 1e-12);

    std::mt19937 random(17);
    std::uniform_real_distribution<double> coordinate(-0.5, 2.5);
    int checked = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random) * 0.6 - 0.1);
        const double nearest = BruteForceDistance(*prism->GetVertexArray(), *prism->GetVertexIndexArray(), p);
        if (nearest < 1e-9)
            continue;
        SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y << ", " << p.z);
        EXPECT_NEAR(inside(p) ? nearest : -nearest, tree.Distance(p), 1e-12);
        ++checked;
    }
    EXPECT_GT(checked, 2900);
}

TEST(TriangleDistanceTreeTest, UnsignedDistanceIsTheMinimumOverAllTriangles)
{
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 2);
    // An open, non-manifold soup: the sphere with extra loose triangles.
    std::vector<ON_3dPoint> points = *sphere->GetVertexArray();
    std::vector<TI> triangles = *sphere->GetVertexIndexArray();
    points.insert(points.end(), {{3, 0, 0}, {4, 1, 0}, {3, 1, 1}, {0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0.2}});
    const size_t n = points.size();
    triangles.emplace_back(n - 6, n - 5, n - 4);
    triangles.emplace_back(n - 3, n - 2, n - 1);
    const MeshPtr soup = MakeMesh(points, triangles);
    const TriangleDistanceTree tree(soup, DistanceMode::Unsigned);
    ExpectDistancesOfTriangles(tree, points, triangles, -6.0, 6.0, 300);
}

// A bound on the distance only prunes the search: with a bound above the
// distance (tight or loose), one below it (too small: the search must start
// again) or none at all, the answer is the same, sign included.
TEST(TriangleDistanceTreeTest, ABoundOnTheDistanceNeverChangesTheAnswer)
{
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 3);
    const MeshPtr box = MakeBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1));
    struct Case
    {
        const char* name;
        MeshPtr mesh;
        DistanceMode mode;
    };
    const Case cases[] = {{"sphere, signed", sphere, DistanceMode::Signed},
                          {"sphere, unsigned", sphere, DistanceMode::Unsigned},
                          {"box, signed", box, DistanceMode::Signed}};
    const double factors[] = {1.0, 1.0 + 1e-12, 1.5, 100.0, 0.5, 0.0};
    std::mt19937 random(4);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TriangleDistanceTree tree(c.mesh, c.mode);
        for (int k = 0; k < 200; ++k)
        {
            const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
            const double d = tree.Distance(p);
            for (double factor : factors)
                EXPECT_EQ(tree.Distance(p, std::fabs(d) * factor), d) << "bound factor " << factor;
            EXPECT_EQ(tree.Distance(p, std::numeric_limits<double>::infinity()), d);
        }
    }
}

// The square of the distance from p to the nearest triangle, one by one,
// each measured as the tree measures a triangle (bit for bit).
double BruteForceSquaredDistance(const std::vector<ON_3dPoint>& points, const std::vector<TI>& triangles,
                                 const ON_3dPoint& p)
{
    double best = std::numeric_limits<double>::max();
    for (const auto& t : triangles)
        best = std::min(best, TriangleDistanceTree::SquaredDistanceToTriangle(p, points[t[0]], points[t[1]],
                                                                              points[t[2]]));
    return best;
}

// Far from the origin a triangle's box is kept a float step (1/128 at 1e5)
// larger than its corners: the searches still find the nearest triangle, so
// every distance is the one of the triangles taken one by one, bit for bit,
// the tree's and the block search's alike, and the signed tree keeps its
// sign. The points lie near and on the triangles (their corners, their
// boxes' faces, between triangles smaller than a float step) and far away.
TEST(TriangleDistanceTreeTest, FarFromTheOriginEveryDistanceIsTheNearestTrianglesToTheBit)
{
    struct Case
    {
        const char* name;
        ON_3dPoint centre;
        double radius;
        int levels;
    };
    const Case cases[] = {{"sphere far away", ON_3dPoint(1e5 + 1.0 / 3, -3e5, 7e4), 2.0, 3},
                          {"small sphere farther", ON_3dPoint(-2e6, 1e6 + 0.1, 4e5), 0.05, 2},
                          {"sphere across the origin", ON_3dPoint(0.1, -0.2, 1.0 / 3), 1.0, 3}};
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MeshPtr sphere = HealTest::MakeSphere(c.centre, c.radius, c.levels);
        const std::vector<ON_3dPoint>& points = *sphere->GetVertexArray();
        const std::vector<TI>& triangles = *sphere->GetVertexIndexArray();
        const TriangleDistanceTree unsignedTree(sphere, DistanceMode::Unsigned);
        const TriangleDistanceTree signedTree(sphere, DistanceMode::Signed);
        std::vector<ON_3dPoint> probes;
        for (const auto& t : triangles)
        {
            const ON_3dPoint& a = points[t[0]];
            const ON_3dPoint& b = points[t[1]];
            const ON_3dPoint& d = points[t[2]];
            probes.push_back(a);
            probes.push_back((a + b + d) / 3.0);
            ON_BoundingBox box(a, a);
            box.Set(b, true);
            box.Set(d, true);
            probes.push_back(box.m_min);
            probes.push_back(ON_3dPoint(box.m_max.x, box.m_min.y, 0.5 * (box.m_min.z + box.m_max.z)));
            probes.push_back(box.m_max + ON_3dVector(1e-9, 0, 0) * c.radius);
            probes.push_back(c.centre + (a - c.centre) * (1.0 + 0.3 * unit(random)));
        }
        for (int k = 0; k < 50; ++k)
            probes.push_back(c.centre + ON_3dVector(unit(random), unit(random), unit(random)) * (20.0 * c.radius));

        std::vector<TriangleDistanceTree::CandidateQuery> queries;
        for (const ON_3dPoint& p : probes)
        {
            const double expected = std::sqrt(BruteForceSquaredDistance(points, triangles, p));
            ASSERT_EQ(expected, unsignedTree.Distance(p)) << p.x << " " << p.y << " " << p.z;
            const double signedDistance = signedTree.Distance(p);
            ASSERT_EQ(expected, std::fabs(signedDistance)) << p.x << " " << p.y << " " << p.z;
            // Well away from the surface the side is plain (the facets lie
            // within 2 % of the radius of the sphere).
            const double r = (p - c.centre).Length() / c.radius;
            if (r < 0.9 || r > 1.05) {
                ASSERT_EQ(r > 1.0, signedDistance < 0.0) << p.x << " " << p.y << " " << p.z;
            }
        }

        // The block search over blocks of neighbouring probes.
        for (size_t first = 0; first + 24 <= probes.size(); first += 24)
        {
            ON_BoundingBox block;
            for (size_t k = first; k < first + 24; ++k)
                block.Set(probes[k], k > first);
            const ON_3dPoint middle = block.Center();
            queries.clear();
            for (size_t k = first; k < first + 24; ++k)
                queries.push_back({probes[k], (probes[k] - middle).Length() * (1.0 + 1e-12)});
            const double reach = unsignedTree.Distance(middle) + 0.5 * block.Diagonal().Length() * (1.0 + 1e-12);
            std::vector<unsigned> candidates;
            unsignedTree.CollectCandidates(block, reach, candidates);
            std::vector<double> boxDistances;
            unsignedTree.OrderCandidatesFrom(middle, candidates, &boxDistances);
            std::vector<double> found(queries.size());
            unsignedTree.UnsignedDistancesAmong(queries, candidates, &boxDistances, found);
            for (size_t k = 0; k < queries.size(); ++k)
                ASSERT_EQ(std::sqrt(BruteForceSquaredDistance(points, triangles, queries[k].point)), found[k])
                    << "block from probe " << first << ", point " << k;
        }
    }
}

TEST(TriangleDistanceTreeTest, UnsignedModeMeasuresDegenerateTrianglesAsSegments)
{
    // A healthy triangle, a collinear one and one collapsed to a point.
    const MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {8, 0, 0}, {0, 0, 9}},
                                  {{0, 1, 2}, {3, 4, 5}, {6, 6, 6}});
    const TriangleDistanceTree tree(mesh, DistanceMode::Unsigned);
    EXPECT_NEAR(1.0, tree.Distance(ON_3dPoint(7, 1, 0)), 1e-12);  // over the segment 5..8
    EXPECT_NEAR(1.0, tree.Distance(ON_3dPoint(9, 0, 0)), 1e-12);  // beyond its end
    EXPECT_NEAR(0.5, tree.Distance(ON_3dPoint(0, 0, 8.5)), 1e-12); // near the point
    EXPECT_NEAR(0.25, tree.Distance(ON_3dPoint(0.2, 0.2, 0.25)), 1e-12);
    EXPECT_EQ("縮退三角形が存在します", BuildError(mesh, DistanceMode::Signed));
}

TEST(TriangleDistanceTreeTest, SliversWithANormalAreMeasuredNoFartherThanTheirSides)
{
    // Slivers a billionth as high as they are long have a normal, so they
    // were measured by the region walk, which near their corners picked a
    // wrong edge: the distance came out larger than that to the sides, which
    // lie on the sliver. Every answer must be no larger than the nearest side
    // and no smaller than the sides less the height.
    std::mt19937 random(41);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const auto point = [&] { return ON_3dPoint(unit(random), unit(random), unit(random)); };
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (int t = 0; t < 200; ++t) {
        const ON_3dPoint a = 4.0 * point();
        const ON_3dVector d = point() - ON_3dPoint(0, 0, 0);
        points.insert(points.end(), {a, a + d, a + unit(random) * d + 1e-9 * (point() - ON_3dPoint(0, 0, 0))});
        triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    const TriangleDistanceTree tree(MakeMesh(points, triangles), DistanceMode::Unsigned);
    for (int k = 0; k < 3000; ++k) {
        // Close to a corner: a millionth of a sliver's length.
        const ON_3dPoint p = points[random() % points.size()] + 1e-6 * (point() - ON_3dPoint(0, 0, 0));
        double sides = std::numeric_limits<double>::max();
        for (const TI& t : triangles)
            sides = std::min(sides, Vy::Test::DistanceToSides(p, points[t[0]], points[t[1]], points[t[2]]));
        const double distance = tree.Distance(p);
        ASSERT_LE(distance, sides + 1e-15) << k;
        ASSERT_GE(distance, sides - 1e-8) << k;
    }
}

TEST(TriangleDistanceTreeTest, CornersWithoutPositionAreDegenerateAndNeverNearest)
{
    const MeshPtr box = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
    {
        SCOPED_TRACE(bad);
        std::vector<ON_3dPoint> points = *box->GetVertexArray();
        const std::vector<TI> triangles = *box->GetVertexIndexArray();
        points[0].y = bad;
        const MeshPtr broken = MakeMesh(points, triangles);
        std::vector<TI> positioned;
        std::copy_if(triangles.begin(), triangles.end(), std::back_inserter(positioned),
                     [](const TI& t) { return t[0] != 0 && t[1] != 0 && t[2] != 0; });
        // Signed: its edges would have no convexity, so its sides would be
        // guessed; refused like a triangle without area.
        EXPECT_EQ("縮退三角形が存在します", BuildError(broken, DistanceMode::Signed));

        // Unsigned: measured against the triangles that have positions.
        ExpectDistancesOfTriangles(TriangleDistanceTree(broken, DistanceMode::Unsigned), points, positioned,
                                   -1.0, 2.0, 200);
    }
}

TEST(TriangleDistanceTreeTest, OpenMeshesAreMeasuredWithoutSign)
{
    const MeshPtr open = HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {10, 11});
    const TriangleDistanceTree tree(open, DistanceMode::Unsigned);
    EXPECT_NEAR(0.5, tree.Distance(ON_3dPoint(0.5, 0.5, 0.5)), 1e-12);
    EXPECT_NEAR(std::sqrt(1.25), tree.Distance(ON_3dPoint(0.5, 0.5, 2.0)), 1e-12); // to the open rim
}

TEST(TriangleDistanceTreeTest, CopiesShareTheOctreeAndManyTreesLiveAtOnce)
{
    const TriangleDistanceTree first(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), DistanceMode::Signed);
    const TriangleDistanceTree second(MakeBox(ON_3dPoint(10, 0, 0), ON_3dPoint(11, 1, 1)),
                                      DistanceMode::Unsigned);
    const TriangleDistanceTree copy = first;
    EXPECT_EQ(first.GetOctree(), copy.GetOctree());
    EXPECT_EQ(12u, first.GetOctree()->GetTriangleCount());
    EXPECT_NEAR(-1.0, copy.Distance(ON_3dPoint(2, 0.5, 0.5)), 1e-12);
    EXPECT_NEAR(8.0, second.Distance(ON_3dPoint(2, 0.5, 0.5)), 1e-12);
    EXPECT_NEAR(0.5, first.Distance(ON_3dPoint(0.5, 0.5, 0.5)), 1e-12);
}

TEST(TriangleDistanceTreeTest, RejectsPointsWithoutPosition)
{
    const TriangleDistanceTree tree(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), DistanceMode::Signed);
    EXPECT_THROW(tree.Distance(ON_3dPoint(std::nan(""), 0, 0)), std::invalid_argument);
    EXPECT_THROW(tree.Distance(ON_3dPoint(std::numeric_limits<double>::infinity(), 0, 0)), std::invalid_argument);
}

} // namespace

TEST(TriangleDistanceTreeTest, TheInPlaceTriangleDistanceIsTheClosestPointsBitForBit)
{
    // Every region of a regular, an obtuse and a sliver triangle, triangles
    // with a zero-length edge and with all corners equal, at points on a
    // lattice (region borders included) and at random points.
    struct Triangle
    {
        const char* name;
        ON_3dPoint a, b, c;
    };
    const Triangle triangles[] = {
        {"regular", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"obtuse, tilted", {0.1, 0.2, 0.3}, {2.3, 0.4, -0.7}, {1.1, 0.35, 0.1}},
        {"sliver", {0, 0, 0}, {1e3, 1e-3, 0}, {2e3, 3e-3, 1e-9}},
        {"a = b", {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1.5, -0.25, 0.75}},
        {"b = c", {0.3, 0.1, 0.2}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}},
        {"a = b = c", {0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}},
    };
    std::mt19937 random(14);
    std::uniform_real_distribution<double> coordinate(-3.0, 3.0);
    for (const Triangle& t : triangles) {
        std::vector<ON_3dPoint> points;
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j)
                for (int k = -2; k <= 2; ++k)
                    points.emplace_back(0.5 * i, 0.5 * j, 0.5 * k);
        for (int i = 0; i < 3000; ++i)
            points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        points.insert(points.end(), {t.a, t.b, t.c, 0.5 * (t.a + t.b), (t.a + t.b + t.c) / 3.0});
        size_t different = 0;
        for (const ON_3dPoint& p : points) {
            const ON_3dPoint q = Vy::VyaClosestPointOnTriangle(p, t.a, t.b, t.c, nullptr, nullptr);
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            const double expected = dx * dx + dy * dy + dz * dz;
            different += TriangleDistanceTree::SquaredDistanceToTriangle(p, t.a, t.b, t.c) != expected;
        }
        EXPECT_EQ(different, 0u) << t.name;
    }
}

// The block search: points of a block share one candidate list, each point
// ending its own search where its offset allows. Every value must be the
// tree's own, bit for bit, for points spread over the block (offsets from 0 to
// the half diagonal), with the candidates ordered (early ends) or in octree
// order (no early end), among small and large, zero-area and unplaced
// triangles; a point without candidates is refused.
TEST(TriangleDistanceTreeTest, PointsSharingACandidateListGetTheTreesDistances)
{
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 3);
    std::vector<ON_3dPoint> points = *sphere->GetVertexArray();
    std::vector<TI> triangles = *sphere->GetVertexIndexArray();
    const size_t n = points.size();
    points.insert(points.end(), {{-4, -4, 0.5}, {4, -4, 0.5}, {0, 5, 0.6},      // large, across the sphere
                                 {0.2, 0.1, 2.3}, {1.2, 0.6, 2.3}, {0.7, 0.35, 2.3}, // zero area
                                 {0.1, 0.1, 2.2}, {0.3, 0.1, 2.2}, {std::nan(""), 0.0, 2.2}});
    triangles.emplace_back(n, n + 1, n + 2);
    triangles.emplace_back(n + 3, n + 4, n + 5);
    triangles.emplace_back(n + 6, n + 7, n + 8);
    triangles.emplace_back(n + 8, n + 6, n + 7);   // the unplaced corner first: its box has NaN bounds
    const TriangleDistanceTree tree(MakeMesh(points, triangles), DistanceMode::Unsigned);

    std::mt19937 random(21);
    std::uniform_real_distribution<double> place(-3.0, 3.0);
    std::uniform_real_distribution<double> size(0.05, 1.2);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int block = 0; block < 150; ++block)
    {
        const ON_3dPoint lo(place(random), place(random), place(random));
        const ON_3dVector extent(size(random), size(random), size(random));
        std::vector<TriangleDistanceTree::CandidateQuery> queries;
        const ON_3dPoint middle = lo + 0.5 * extent;
        for (int k = 0; k < 40; ++k)
        {
            const ON_3dPoint p(lo.x + unit(random) * extent.x, lo.y + unit(random) * extent.y,
                               lo.z + unit(random) * extent.z);
            queries.push_back({p, (p - middle).Length()});
        }
        queries.push_back({middle, 0.0});
        const double reach = tree.Distance(middle) + 0.5 * extent.Length();
        std::vector<unsigned> candidates;
        tree.CollectCandidates(ON_BoundingBox(lo, lo + extent), reach, candidates);
        std::vector<double> found(queries.size());
        std::vector<unsigned> ordered = candidates;
        std::vector<double> boxDistances;
        tree.OrderCandidatesFrom(middle, ordered, &boxDistances);
        tree.UnsignedDistancesAmong(queries, ordered, &boxDistances, found);
        std::vector<double> unordered(queries.size());
        tree.UnsignedDistancesAmong(queries, candidates, nullptr, unordered);
        // Wanted only within a bound: the candidates within it of the box
        // give each point within it its distance, the others infinity.
        const double within = 0.3 + 0.5 * unit(random);
        std::vector<unsigned> near;
        tree.CollectCandidates(ON_BoundingBox(lo, lo + extent), within, near);
        tree.OrderCandidatesFrom(middle, near, &boxDistances);
        std::vector<double> bounded(queries.size());
        tree.UnsignedDistancesAmong(queries, near, &boxDistances, bounded, within);
        for (size_t k = 0; k < queries.size(); ++k)
        {
            const double expected = tree.Distance(queries[k].point);
            ASSERT_EQ(expected, found[k]) << "block " << block << ", point " << k;
            ASSERT_EQ(expected, unordered[k]) << "block " << block << ", point " << k;
            if (expected <= within) {
                ASSERT_EQ(expected, bounded[k]) << "block " << block << ", point " << k;
            } else if (bounded[k] != expected) {
                ASSERT_EQ(std::numeric_limits<double>::infinity(), bounded[k]) << "block " << block << ", point " << k;
            }
        }
    }

    std::vector<double> one(1);
    const TriangleDistanceTree::CandidateQuery query{ON_3dPoint(0, 0, 0), 0.0};
    EXPECT_THROW(tree.UnsignedDistancesAmong({&query, 1}, {}, nullptr, one), std::invalid_argument);
    std::vector<double> two(2);
    EXPECT_THROW(tree.UnsignedDistancesAmong({&query, 1}, {0u}, nullptr, two), std::invalid_argument);
}

// A blade: a tetrahedron whose edge AB is very sharp (the faces at it stand
// 6 degrees apart), so that around it the offset from the edge often points
// against one face's normal: only the edge's own normal, the sum of both
// faces', tells the side there, whichever of its triangles is found. Every point near the blade gets the
// sign of the exact inside test.
TEST(TriangleDistanceTreeTest, SignedDistanceAroundABladeEdgeFollowsTheEdgeOnBothFaces)
{
    const std::vector<ON_3dPoint> corners = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0.05}, {0.5, 1, -0.05}};
    const ON_3dPoint centroid = 0.25 * (corners[0] + corners[1] + corners[2] + corners[3]);
    std::vector<TI> faces = {{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {0, 2, 3}};
    for (TI& f : faces)   // wound counter-clockwise seen from outside
        if (ON_CrossProduct(corners[f[1]] - corners[f[0]], corners[f[2]] - corners[f[0]]) *
                (corners[f[0]] - centroid) < 0.0)
            std::swap(f[1], f[2]);
    const TriangleDistanceTree tree(MakeMesh(corners, faces), DistanceMode::Signed);
    const auto inside = [&](const ON_3dPoint& p) {
        for (const TI& f : faces)
            if (ON_CrossProduct(corners[f[1]] - corners[f[0]], corners[f[2]] - corners[f[0]]) * (p - corners[f[0]]) >=
                0.0)
                return false;
        return true;
    };
    std::mt19937 random(6);
    std::uniform_real_distribution<double> along(-0.1, 1.1);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * ON_PI);
    std::uniform_real_distribution<double> radius(1e-4, 0.2);
    int outside = 0;
    for (int n = 0; n < 4000; ++n)
    {
        // Around the edge AB (the x axis).
        const double a = angle(random);
        const double r = radius(random);
        const ON_3dPoint p(along(random), r * std::cos(a), r * std::sin(a));
        const double nearest = BruteForceDistance(corners, faces, p);
        if (nearest < 1e-9)
            continue;
        SCOPED_TRACE(::testing::Message() << "at " << p.x << ", " << p.y << ", " << p.z);
        EXPECT_NEAR(inside(p) ? nearest : -nearest, tree.Distance(p), 1e-12);
        outside += !inside(p);
    }
    EXPECT_GT(outside, 3000);
}

namespace {

// A torus about the z axis through `centre` (radii 0.75 and 0.25) of 16 x 8
// quadrilaterals, each cut along a diagonal, wound counter-clockwise seen
// from outside: its faces meet at convex, concave and nearly flat edges.
MeshPtr MakeTorus(const ON_3dPoint& centre)
{
    constexpr size_t kRings = 16;
    constexpr size_t kSides = 8;
    std::vector<ON_3dPoint> points;
    for (size_t i = 0; i < kRings; ++i)
        for (size_t j = 0; j < kSides; ++j)
        {
            const double u = 2 * ON_PI * double(i) / kRings;
            const double v = 2 * ON_PI * double(j) / kSides;
            const double r = 0.75 + 0.25 * std::cos(v);
            points.push_back(centre + ON_3dVector(r * std::cos(u), r * std::sin(u), 0.25 * std::sin(v)));
        }
    const auto at = [](size_t i, size_t j) { return (i % kRings) * kSides + j % kSides; };
    std::vector<TI> triangles;
    for (size_t i = 0; i < kRings; ++i)
        for (size_t j = 0; j < kSides; ++j)
        {
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return MakeMesh(points, triangles);
}

// Whether p lies inside a closed mesh facing out: its winding number there,
// the solid angles of the triangles seen from p summed in long double (the
// differences of doubles up to 1e8 are exact in it), is 1 inside and 0
// outside.
bool InsideByWindingNumber(const std::vector<ON_3dPoint>& points, const std::vector<TI>& triangles,
                           const ON_3dPoint& p)
{
    using Vector = std::array<long double, 3>;
    const auto from = [&p](const ON_3dPoint& q) {
        return Vector{static_cast<long double>(q.x) - p.x, static_cast<long double>(q.y) - p.y,
                      static_cast<long double>(q.z) - p.z};
    };
    const auto dot = [](const Vector& a, const Vector& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    long double sum = 0;
    for (const TI& t : triangles)
    {
        const Vector a = from(points[t[0]]);
        const Vector b = from(points[t[1]]);
        const Vector c = from(points[t[2]]);
        const long double la = std::sqrt(dot(a, a));
        const long double lb = std::sqrt(dot(b, b));
        const long double lc = std::sqrt(dot(c, c));
        const long double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                                a[2] * (b[0] * c[1] - b[1] * c[0]);
        sum += 2 * std::atan2(det, la * lb * lc + dot(a, b) * lc + dot(b, c) * la + dot(c, a) * lb);
    }
    return sum / (4 * std::acos(-1.0L)) > 0.5L;
}

} // namespace

// A point whose foot lies on one triangle a little way beside an edge is
// nearly as near to the neighbour's edge: farther by a^2 / 2h for a foot a
// from the edge at a height h, less than the rounding of the coordinates far
// from the origin, where either triangle may come out the nearer. Whichever
// is found, the point keeps its side: points 0.1 behind and 0.1 and 0.4 in
// front of every triangle of a torus (0.4 reaches into its hole), their feet
// 1e-6 and 1e-4 inside each edge, with the torus at the origin and far away,
// each against the winding number.
TEST(TriangleDistanceTreeTest, PointsBesideAnEdgeKeepTheirSideWhicheverNeighbourIsFoundNearest)
{
    for (double far : {0.0, 1e5, 1e8})
    {
        SCOPED_TRACE(::testing::Message() << "torus at " << far);
        const MeshPtr torus = MakeTorus(ON_3dPoint(far, -far, far));
        const std::vector<ON_3dPoint>& points = *torus->GetVertexArray();
        const std::vector<TI>& triangles = *torus->GetVertexIndexArray();
        const TriangleDistanceTree tree(torus, DistanceMode::Signed);
        int wrong = 0;
        int checked = 0;
        for (const TI& t : triangles)
        {
            const ON_3dVector normal =
                ON_CrossProduct(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]).UnitVector();
            for (int j = 0; j < 3; ++j)
            {
                const ON_3dPoint& from = points[t[j]];
                const ON_3dPoint& to = points[t[(j + 1) % 3]];
                const ON_3dVector inward = ON_CrossProduct(normal, to - from).UnitVector();
                for (double a : {1e-6, 1e-4})
                    for (double h : {0.1, -0.1, 0.4})
                    {
                        const ON_3dPoint p = 0.5 * (from + to) + a * inward + h * normal;
                        const bool inside = InsideByWindingNumber(points, triangles, p);
                        const double d = tree.Distance(p);
                        if (inside != (d > 0.0) && ++wrong <= 5)
                            ADD_FAILURE() << "at " << p.x - far << ", " << p.y + far << ", " << p.z - far << " ("
                                          << (inside ? "inside" : "outside") << "): " << d;
                        ++checked;
                    }
            }
        }
        EXPECT_EQ(0, wrong) << "of " << checked;
    }
}
