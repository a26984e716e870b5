// The point indexes (kd-tree, kd-table, octree) against a brute-force box
// query, and their defined behaviour on edge cases.
#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/VyaKdTable.h"
#include "core/geometry/VyaKdTree.h"
#include "core/geometry/VyaOctree.h"

namespace {

using Vy::VyaKdTable;
using Vy::VyaKdTree;
using Vy::VyaOctree;

ON_BoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return ON_BoundingBox(ON_3dPoint(x0, y0, z0), ON_3dPoint(x1, y1, z1));
}

// Every point inside the box (boundary included), as 3-D points, sorted.
template <class T>
std::vector<ON_3dPoint> BruteForce(const std::vector<T>& points, const ON_BoundingBox& box, bool useZ)
{
    std::vector<ON_3dPoint> found;
    for (const T& p : points)
    {
        const ON_3dPoint q = Vy::PointIndex::AsPoint3d(p);
        if (q.x >= box.m_min.x && q.x <= box.m_max.x && q.y >= box.m_min.y && q.y <= box.m_max.y &&
            (!useZ || (q.z >= box.m_min.z && q.z <= box.m_max.z)))
            found.push_back(q);
    }
    std::sort(found.begin(), found.end());
    return found;
}

template <class T>
std::vector<ON_3dPoint> Sorted3d(const std::vector<T>& points)
{
    std::vector<ON_3dPoint> out;
    for (const T& p : points)
        out.push_back(Vy::PointIndex::AsPoint3d(p));
    std::sort(out.begin(), out.end());
    return out;
}

// Random points on a coarse lattice, so that many coordinates repeat and
// boxes often touch points exactly, and random boxes with lattice corners.
struct RandomScene
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_BoundingBox> boxes;
    explicit RandomScene(unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> coordinate(-10, 10);
        const auto c = [&] { return coordinate(random) * 0.1; };
        for (int i = 0; i < 3000; ++i)
            points.emplace_back(c(), c(), c());
        for (int i = 0; i < 200; ++i)
        {
            ON_BoundingBox box;
            box.Set(ON_3dPoint(c(), c(), c()), false);
            box.Set(ON_3dPoint(c(), c(), c()), true);
            boxes.push_back(box);
        }
        boxes.push_back(Box(-5, -5, -5, 5, 5, 5)); // beyond every point
        boxes.push_back(Box(3, 3, 3, 4, 4, 4));    // outside them all
    }
};

TEST(PointIndexes, ThreeDimensionalQueriesMatchBruteForce)
{
    const RandomScene scene(7);
    VyaKdTree<ON_3dPoint, 3> kdTree;
    kdTree.Build(scene.points);
    VyaOctree<ON_3dPoint, 8> octree8;
    octree8.Build(scene.points);
    VyaOctree<ON_3dPoint, 1> octree1;
    octree1.Build(scene.points);
    VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> table({7, 5, 3});
    table.Build(scene.points);
    VyaKdTable<ON_3dPoint, 3, Vy::SmallIndexVector> smallTable({10, 10, 10});
    smallTable.Build(scene.points);
    for (const ON_BoundingBox& box : scene.boxes)
    {
        const auto expected = BruteForce(scene.points, box, true);
        std::vector<ON_3dPoint> a, b, c, d, e;
        kdTree.BoxSearch(a, box);
        octree8.BoxSearch(b, box);
        octree1.BoxSearch(c, box);
        table.BoxSearch(d, box);
        smallTable.BoxSearch(e, box);
        EXPECT_EQ(Sorted3d(a), expected);
        EXPECT_EQ(Sorted3d(b), expected);
        EXPECT_EQ(Sorted3d(c), expected);
        EXPECT_EQ(Sorted3d(d), expected);
        EXPECT_EQ(Sorted3d(e), expected);
    }
}

TEST(PointIndexes, TwoDimensionalQueriesMatchBruteForce)
{
    const RandomScene scene(11);
    std::vector<ON_2dPoint> points;
    for (const ON_3dPoint& p : scene.points)
        points.emplace_back(p.x, p.y);
    VyaKdTree<ON_2dPoint, 2> kdTree;
    kdTree.Build(points);
    VyaOctree<ON_2dPoint, 8> octree;
    octree.Build(points);
    VyaKdTable<ON_2dPoint, 2, std::vector<size_t>> table({6, 9});
    table.Build(points);
    for (ON_BoundingBox box : scene.boxes)
    {
        // The tree and the octree test (x, y, 0): a z range without 0 finds
        // nothing there; the table ignores z.
        std::vector<ON_2dPoint> a, c;
        std::vector<ON_3dPoint> b;
        kdTree.BoxSearch(a, box);
        octree.BoxSearch(b, box);
        table.BoxSearch(c, box);
        const bool zHasZero = box.m_min.z <= 0.0 && box.m_max.z >= 0.0;
        const auto inXY = BruteForce(points, box, false);
        EXPECT_EQ(Sorted3d(a), zHasZero ? inXY : std::vector<ON_3dPoint>{});
        EXPECT_EQ(Sorted3d(b), zHasZero ? inXY : std::vector<ON_3dPoint>{});
        EXPECT_EQ(Sorted3d(c), inXY);
    }
}

TEST(PointIndexes, SearchesAppendAndEmptyIndexesFindNothing)
{
    const std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 1, 1}};
    const ON_BoundingBox all = Box(-1, -1, -1, 2, 2, 2);
    const std::vector<ON_3dPoint> earlier = {{9, 9, 9}};

    VyaKdTree<ON_3dPoint, 3> kdTree;
    VyaOctree<ON_3dPoint, 8> octree;
    VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> table({2, 2, 2});
    std::vector<ON_3dPoint> out = earlier;
    // Never built.
    kdTree.BoxSearch(out, all);
    octree.BoxSearch(out, all);
    table.BoxSearch(out, all);
    EXPECT_EQ(out, earlier);
    // Built from nothing.
    kdTree.Build({});
    octree.Build({});
    table.Build({});
    EXPECT_EQ(kdTree.GetRoot(), nullptr);
    ASSERT_NE(octree.GetRoot(), nullptr);
    EXPECT_TRUE(octree.GetRoot()->m_indices.empty());
    kdTree.BoxSearch(out, all);
    octree.BoxSearch(out, all);
    table.BoxSearch(out, all);
    EXPECT_EQ(out, earlier);
    // Built: results go behind what the vector held.
    kdTree.Build(points);
    kdTree.BoxSearch(out, all);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], earlier[0]);
}

TEST(PointIndexes, SecondBuildReplacesTheContent)
{
    const std::vector<ON_3dPoint> first = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    const std::vector<ON_3dPoint> second = {{10, 10, 10}, {11, 10, 10}};
    const ON_BoundingBox everywhere = Box(-100, -100, -100, 100, 100, 100);
    VyaKdTree<ON_3dPoint, 3> kdTree;
    VyaOctree<ON_3dPoint, 1> octree;
    VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> table({4, 1, 1});
    kdTree.Build(first);
    octree.Build(first);
    table.Build(first);
    kdTree.Build(second);
    octree.Build(second);
    // A second table build starts from empty buckets: the old indices would
    // name points the table no longer has.
    table.Build(second);
    std::vector<ON_3dPoint> a, b, c;
    kdTree.BoxSearch(a, everywhere);
    octree.BoxSearch(b, everywhere);
    table.BoxSearch(c, everywhere);
    EXPECT_EQ(Sorted3d(a), second);
    EXPECT_EQ(Sorted3d(b), second);
    EXPECT_EQ(Sorted3d(c), second);
}

TEST(KdTree, BoxTouchingTheSplitCoordinateFindsEqualPointsOnBothSides)
{
    // Five points share x = 1: the median split puts some on each side.
    std::vector<ON_3dPoint> points;
    for (int i = 0; i < 5; ++i)
        points.emplace_back(1.0, double(i), 0.0);
    for (int i = 0; i < 6; ++i)
        points.emplace_back(double(i) - 3.0, 0.5, 0.0);
    VyaKdTree<ON_3dPoint, 3> tree;
    tree.Build(points);
    ASSERT_NE(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.GetRoot()->m_nAxis, 0);
    std::vector<ON_3dPoint> out;
    tree.BoxSearch(out, Box(1, -10, -1, 1, 10, 1));
    EXPECT_EQ(Sorted3d(out), BruteForce(points, Box(1, -10, -1, 1, 10, 1), true));
    EXPECT_EQ(out.size(), 6u); // five on the column and (1, 0.5, 0) of the row
}

TEST(Octree, CentreCoordinatesGoLowAndEqualPointsStayTogether)
{
    // Box [0, 2]^3, centre (1, 1, 1): (1, 1, 1) lies in octant 0, (2, 1, 1)
    // in octant 1 (only x above the centre).
    VyaOctree<ON_3dPoint, 1> octree;
    octree.Build({{0, 0, 0}, {2, 2, 2}, {1, 1, 1}, {2, 1, 1}});
    const auto* root = octree.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->m_indices.empty());
    ASSERT_NE(root->m_children[0], nullptr);
    ASSERT_NE(root->m_children[1], nullptr);
    ASSERT_NE(root->m_children[7], nullptr);
    EXPECT_EQ(root->m_children[1]->m_indices, std::vector<size_t>{3});
    EXPECT_EQ(root->m_children[7]->m_indices, std::vector<size_t>{1});
    EXPECT_EQ(root->m_children[1]->m_box.m_min, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(root->m_children[1]->m_box.m_max, ON_3dPoint(2, 1, 1));
    EXPECT_EQ(root->m_children[1]->m_pParent, root);

    // 1000 identical points stay in one node even with a leaf capacity of 1.
    VyaOctree<ON_3dPoint, 1> same;
    same.Build(std::vector<ON_3dPoint>(1000, ON_3dPoint(0.5, 0.5, 0.5)));
    EXPECT_EQ(same.GetRoot()->m_indices.size(), 1000u);
}

TEST(Octree, PointsCloserThanHalvedBoxesCanResolveStopAtTheDepthLimit)
{
    // Two points 1e-15 apart under a unit box cannot be told apart by
    // halving within the limit: the build must end and still find both.
    using Tree = VyaOctree<ON_3dPoint, 1>;
    std::vector<ON_3dPoint> points = {{0, 0, 0}, {1, 1, 1}, {0.3, 0.3, 0.3}, {0.3 + 1e-15, 0.3, 0.3}};
    Tree tree;
    tree.Build(points);
    int depth = 0;
    const Tree::Node* node = tree.GetRoot();
    while (node && node->m_indices.empty())
    {
        const Tree::Node* next = nullptr;
        for (const auto& child : node->m_children)
            if (child && child->m_indices.size() != 1)
                next = child.get();
        node = next;
        ++depth;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_indices.size(), 2u);
    EXPECT_LE(depth, Tree::kMaxDepth);
    std::vector<ON_3dPoint> out;
    tree.BoxSearch(out, Box(0.2, 0.2, 0.2, 0.4, 0.4, 0.4));
    EXPECT_EQ(out.size(), 2u);
}

TEST(KdTable, CellsScalesAndClamping)
{
    // All points share z: that axis has scale 0 and everything is in z cell 0.
    VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> table({4, 2, 3});
    table.Build({{0, 0, 5}, {4, 2, 5}, {1, 1, 5}, {3.999, 0.5, 5}});
    EXPECT_EQ(table.GetScale(), ON_3dPoint(1.0, 1.0, 0.0));
    const auto& buckets = table.GetBuckets();
    ASSERT_EQ(buckets.size(), 24u);
    EXPECT_EQ(buckets[0], std::vector<size_t>{0});          // (0, 0, 0)
    EXPECT_EQ(buckets[3 + 4 * 1], std::vector<size_t>{1});  // maximum -> last cells
    EXPECT_EQ(buckets[1 + 4 * 1], std::vector<size_t>{2});  // (1, 1): y = 1 * scale 1 -> cell 1
    EXPECT_EQ(buckets[3], std::vector<size_t>{3});          // 3.999 truncates to 3
    // A box far larger than the table is clamped and still tested exactly.
    std::vector<ON_3dPoint> out;
    table.BoxSearch(out, Box(-50, -50, 4, 1, 50, 6));
    EXPECT_EQ(Sorted3d(out), (std::vector<ON_3dPoint>{{0, 0, 5}, {1, 1, 5}}));
    out.clear();
    table.BoxSearch(out, Box(-50, -50, 6, 50, 50, 7)); // z misses every point
    EXPECT_TRUE(out.empty());
}

TEST(KdTable, CountsWithAZeroAreRefused)
{
    using Table3 = VyaKdTable<ON_3dPoint, 3, std::vector<size_t>>;
    using Table2 = VyaKdTable<ON_2dPoint, 2, std::vector<size_t>>;
    for (const auto& counts : {std::array<size_t, 3>{0, 1, 1}, std::array<size_t, 3>{3, 3, 0}})
    {
        try
        {
            Table3 table(counts);
            ADD_FAILURE() << "a table without cells must be refused";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "empty table size");
        }
    }
    EXPECT_THROW(Table2(std::array<size_t, 2>{5, 0}), std::runtime_error);
    EXPECT_THROW(Table3(std::array<size_t, 3>{size_t(1) << 40, size_t(1) << 40, 1}), std::length_error);
}

} // namespace
