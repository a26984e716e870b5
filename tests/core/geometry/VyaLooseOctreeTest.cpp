#include "core/geometry/VyaLooseOctree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "GeometryTestMeshes.h"
#include "core/geometry/VyaLooseOctreeTriangle.h"
#include "tests/support/BruteForceDistances.h"

using Vy::VyaLooseOctree;
using Vy::VyaLooseOctreeTriangle;

namespace {

// An element that is its box; its distance is the distance to the box.
struct BoxElement
{
    ON_BoundingBox box;

    BoxElement() = default;
    BoxElement(const ON_3dPoint& lo, const ON_3dPoint& hi) : box(lo, hi) {}
    explicit BoxElement(const ON_3dPoint& p) : box(p, p) {}
    const ON_BoundingBox& GetBoundingBox() const { return box; }
    double DistanceTo(const ON_3dPoint& point, double) const { return point.DistanceTo(box.ClosestPoint(point)); }
};

using BoxTree = VyaLooseOctree<BoxElement>;

size_t ChildCount(const BoxTree::Node& node)
{
    size_t count = 0;
    for (const auto* child : node.m_children)
        count += child != nullptr;
    return count;
}

int Depth(const BoxTree::Node& node)
{
    int depth = 0;
    for (const auto* child : node.m_children)
        if (child)
            depth = std::max(depth, 1 + Depth(*child));
    return depth;
}

// Random small triangles in [-1, 1]^3 (fixed seed), as one mesh.
boost::intrusive_ptr<Vy::VyaMesh> RandomTriangles(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(-1.0, 1.0), spread(-0.1, 0.1);
    std::vector<ON_3dPoint> vertices;
    Vy::Test::Triangles triangles;
    for (size_t t = 0; t < count; ++t)
    {
        const ON_3dPoint first(place(random), place(random), place(random));
        vertices.push_back(first);
        for (int k = 0; k < 2; ++k)
            vertices.emplace_back(first.x + spread(random), first.y + spread(random), first.z + spread(random));
        triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    return Vy::Test::MeshOf(triangles, vertices);
}

// One element for each of the mesh's first `count` triangles.
std::vector<VyaLooseOctreeTriangle> ElementsOf(const Vy::VyaMesh& mesh, size_t count)
{
    std::vector<VyaLooseOctreeTriangle> elements;
    for (size_t t = 0; t < count; ++t)
        elements.emplace_back(&mesh, t);
    return elements;
}

// The nearest distance by trying every live element.
double BruteForce(const std::vector<VyaLooseOctreeTriangle>& elements, const std::vector<bool>& live,
                  const ON_3dPoint& p, size_t& index)
{
    double best = std::numeric_limits<double>::max();
    index = BoxTree::npos;
    for (size_t i = 0; i < elements.size(); ++i)
        if (live[i])
        {
            const double d = elements[i].DistanceTo(p, best);
            if (d < best)
            {
                best = d;
                index = i;
            }
        }
    return best;
}

} // namespace

TEST(VyaLooseOctree, NearestElementAgreesWithBruteForce)
{
    const auto mesh = RandomTriangles(3000, 5);
    const std::vector<VyaLooseOctreeTriangle> elements = ElementsOf(*mesh, 3000);
    VyaLooseOctree<VyaLooseOctreeTriangle> tree;
    tree.Build(elements);
    const std::vector<bool> live(elements.size(), true);

    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    for (int q = 0; q < 300; ++q)
    {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
        size_t expectedIndex;
        const double expected = BruteForce(elements, live, p, expectedIndex);
        double distance = -1;
        const size_t index = tree.FindNearest(p, distance);
        ASSERT_EQ(distance, expected) << q;
        EXPECT_EQ(index, expectedIndex) << q;
    }
}

TEST(VyaLooseOctree, TrianglesWithoutAreaAreMeasuredToTheirSides)
{
    // Zero-area triangles (two corners equal in each placement, or three on
    // a line): the nearest search must find the distance to their sides;
    // with coinciding first corners the distance kernel measured to the first
    // corner instead, too far for a fifth of the queries.
    std::mt19937 random(31);
    std::uniform_real_distribution<double> place(-1.0, 1.0), spread(-0.3, 0.3);
    std::vector<ON_3dPoint> vertices;
    Vy::Test::Triangles triangles;
    for (size_t t = 0; t < 1500; ++t) {
        const ON_3dPoint a(place(random), place(random), place(random));
        const ON_3dVector d(spread(random), spread(random), spread(random));
        const ON_3dPoint b = a + d;
        const ON_3dPoint corners[4][3] = {{a, a, b}, {a, b, b}, {b, a, b}, {a, a + 2.0 * d, b}};
        for (const ON_3dPoint& c : corners[t % 4])
            vertices.push_back(c);
        triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    const auto mesh = Vy::Test::MeshOf(triangles, vertices);
    const std::vector<VyaLooseOctreeTriangle> elements = ElementsOf(*mesh, triangles.size());
    VyaLooseOctree<VyaLooseOctreeTriangle> tree;
    tree.Build(elements);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    for (int q = 0; q < 300; ++q) {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
        double expected = std::numeric_limits<double>::max();
        for (const auto& t : triangles)
            expected = std::min(expected, Vy::Test::DistanceToSides(p, vertices[t[0]], vertices[t[1]], vertices[t[2]]));
        double distance = -1;
        tree.FindNearest(p, distance);
        ASSERT_NEAR(distance, expected, 1e-12) << q;
    }
}

TEST(VyaLooseOctree, APointWithoutPositionFindsNothing)
{
    // A NaN point was answered as lying on triangle 0 at distance 0 (the
    // distance of a NaN vector reads as 0); it has no nearest element.
    const auto mesh = RandomTriangles(300, 3);
    const std::vector<VyaLooseOctreeTriangle> elements = ElementsOf(*mesh, 300);
    VyaLooseOctree<VyaLooseOctreeTriangle> tree;
    tree.Build(elements);
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    for (const ON_3dPoint& p : {ON_3dPoint(nan, nan, nan), ON_3dPoint(nan, 0, 0), ON_3dPoint(0, 0, nan),
                                ON_3dPoint(inf, 0, 0), ON_3dPoint(0, -inf, 0)}) {
        double distance = -1;
        EXPECT_EQ(tree.FindNearest(p, distance), BoxTree::npos) << p.x << " " << p.y << " " << p.z;
        EXPECT_EQ(distance, std::numeric_limits<double>::max());
        EXPECT_FALSE(std::isfinite(elements[0].DistanceTo(p, 1.0)));
    }
}

TEST(VyaLooseOctree, InsertAndRemoveKeepTheAnswersRight)
{
    const auto mesh = RandomTriangles(800, 3);
    std::vector<VyaLooseOctreeTriangle> all;
    for (size_t t = 0; t < 800; ++t)
        all.emplace_back(mesh.get(), t);
    // Build from the first half, insert the second, remove every third.
    VyaLooseOctree<VyaLooseOctreeTriangle> tree;
    tree.Build(std::vector<VyaLooseOctreeTriangle>(all.begin(), all.begin() + 400));
    for (size_t t = 400; t < 800; ++t)
        ASSERT_EQ(tree.Insert(all[t]), t);
    std::vector<bool> live(800, true);
    for (size_t t = 0; t < 800; t += 3)
    {
        tree.Remove(t);
        live[t] = false;
    }
    std::mt19937 random(4);
    std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
    for (int q = 0; q < 200; ++q)
    {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
        size_t expectedIndex;
        const double expected = BruteForce(all, live, p, expectedIndex);
        double distance;
        const size_t index = tree.FindNearest(p, distance);
        ASSERT_EQ(distance, expected) << q;
        EXPECT_TRUE(live[index]);
    }
}

TEST(VyaLooseOctree, CoincidentElementsStopAtTheDepthLimit)
{
    // Many copies of one triangle, and many elements shrunk to one point:
    // building and inserting end, and the nearest is found.
    const auto mesh = Vy::Test::MeshOf({{0, 1, 2}}, {{0, 0, 0}, {1e-9, 0, 0}, {0, 1e-9, 0}});
    std::vector<VyaLooseOctreeTriangle> copies(500, VyaLooseOctreeTriangle(mesh.get(), 0));
    VyaLooseOctree<VyaLooseOctreeTriangle> triangles;
    triangles.Build(copies);
    triangles.Insert(copies[0]);
    double distance;
    EXPECT_LT(triangles.FindNearest(ON_3dPoint(0, 0, 3), distance), 501u);
    EXPECT_DOUBLE_EQ(distance, 3.0);

    std::vector<BoxElement> points(300, BoxElement(ON_3dPoint(0.5, 0.5, 0.5)));
    points.emplace_back(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0.2)); // gives the root its size
    BoxTree tree;
    tree.Build(points);
    for (int i = 0; i < 50; ++i)
        tree.Insert(BoxElement(ON_3dPoint(0.5, 0.5, 0.5)));
    EXPECT_LE(Depth(*tree.GetRoot()), BoxTree::kMaxDepth);
    EXPECT_GE(Depth(*tree.GetRoot()), 10); // the points did sink
    EXPECT_NE(tree.FindNearest(ON_3dPoint(0.5, 0.5, 4), distance), 300u);
    EXPECT_DOUBLE_EQ(distance, 3.5);
}

TEST(VyaLooseOctree, ElementsSinkIntoTheChildThatHoldsThemEntirely)
{
    BoxTree tree;
    tree.Build({BoxElement(ON_3dPoint(0, 0, 0))});
    EXPECT_EQ(tree.GetRoot()->m_indices, std::vector<size_t>{0});
    EXPECT_EQ(ChildCount(*tree.GetRoot()), 0u);

    // Two small boxes in opposite corners go to two children.
    tree.Build({BoxElement(ON_3dPoint(0, 0, 0), ON_3dPoint(0.1, 0.1, 0.1)),
                BoxElement(ON_3dPoint(0.9, 0.9, 0.9), ON_3dPoint(1, 1, 1))});
    EXPECT_TRUE(tree.GetRoot()->m_indices.empty());
    EXPECT_EQ(ChildCount(*tree.GetRoot()), 2u);
    EXPECT_NE(tree.GetRoot()->m_children[7], nullptr); // the low corner: below the centre on every axis
    EXPECT_NE(tree.GetRoot()->m_children[0], nullptr);

    // A box as large as the whole cell fits no child and stays in the root.
    tree.Build({BoxElement(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), BoxElement(ON_3dPoint(0.2, 0.2, 0.2)),
                BoxElement(ON_3dPoint(0.8, 0.8, 0.8))});
    EXPECT_EQ(tree.GetRoot()->m_indices, std::vector<size_t>{0});
}

TEST(VyaLooseOctree, RemovedSlotIsReusedAndEmptyNodesArePruned)
{
    std::vector<BoxElement> boxes;
    for (int i = 0; i < 8; ++i)
        boxes.emplace_back(ON_3dPoint(i, i, i), ON_3dPoint(i + 0.01, i + 0.01, i + 0.01));
    BoxTree tree;
    tree.Build(boxes);
    tree.Remove(5);
    EXPECT_THROW(tree.Remove(5), std::runtime_error);
    EXPECT_THROW(tree.Remove(8), std::runtime_error);
    EXPECT_EQ(tree.Insert(BoxElement(ON_3dPoint(3, 3, 3.5))), 5u);
    EXPECT_EQ(tree.Insert(BoxElement(ON_3dPoint(9, 9, 9))), 8u);

    // Removing everything prunes every node but the root.
    for (size_t i = 0; i < 9; ++i)
        tree.Remove(i);
    EXPECT_EQ(ChildCount(*tree.GetRoot()), 0u);
    EXPECT_TRUE(tree.GetRoot()->m_indices.empty());
    double distance = 0;
    EXPECT_EQ(tree.FindNearest(ON_3dPoint(0, 0, 0), distance), BoxTree::npos);
    EXPECT_EQ(distance, std::numeric_limits<double>::max());
}

TEST(VyaLooseOctree, EmptyTreesAnswerNothingAndAcceptInsertions)
{
    double distance = 0;
    BoxTree never;
    try
    {
        never.FindNearest(ON_3dPoint(0, 0, 0), distance);
        ADD_FAILURE() << "a search before any build must fail";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Tree is empty");
    }
    EXPECT_THROW(never.Remove(0), std::runtime_error);
    // Insert before any Build.
    EXPECT_EQ(never.Insert(BoxElement(ON_3dPoint(1, 1, 1))), 0u);
    EXPECT_EQ(never.Insert(BoxElement(ON_3dPoint(5, 5, 5))), 1u);
    EXPECT_EQ(never.FindNearest(ON_3dPoint(4, 4, 4), distance), 1u);
    EXPECT_DOUBLE_EQ(distance, std::sqrt(3.0));

    BoxTree built;
    built.Build({});
    distance = 0;
    EXPECT_EQ(built.FindNearest(ON_3dPoint(0, 0, 0), distance), BoxTree::npos);
    EXPECT_EQ(distance, std::numeric_limits<double>::max());
    EXPECT_EQ(built.Insert(BoxElement(ON_3dPoint(2, 0, 0))), 0u);
    EXPECT_EQ(built.FindNearest(ON_3dPoint(0, 0, 0), distance), 0u);
    EXPECT_DOUBLE_EQ(distance, 2.0);
}

TEST(VyaLooseOctree, SecondBuildReplacesTheWholeContent)
{
    BoxTree tree;
    tree.Build({BoxElement(ON_3dPoint(0, 0, 0)), BoxElement(ON_3dPoint(1, 0, 0)), BoxElement(ON_3dPoint(2, 0, 0))});
    tree.Remove(1);
    tree.Build({BoxElement(ON_3dPoint(10, 0, 0)), BoxElement(ON_3dPoint(20, 0, 0))});
    EXPECT_EQ(tree.GetElements().size(), 2u);
    double distance;
    EXPECT_EQ(tree.FindNearest(ON_3dPoint(0, 0, 0), distance), 0u);
    EXPECT_DOUBLE_EQ(distance, 10.0);
    // The removed slot of the first content is gone: the next index is 2.
    EXPECT_EQ(tree.Insert(BoxElement(ON_3dPoint(0, 0, 1))), 2u);
    EXPECT_THROW(tree.Remove(3), std::runtime_error);
    tree.Remove(0);
    EXPECT_EQ(tree.FindNearest(ON_3dPoint(0, 0, 0), distance), 2u);
    EXPECT_DOUBLE_EQ(distance, 1.0);
}

TEST(VyaLooseOctree, ElementWhoseBoxHoldsThePointIsAlwaysMeasured)
{
    // A hollow shell: its box holds the query point (box distance 0) while the
    // shell itself is 3 away; a point element elsewhere is farther.
    struct Element : BoxElement
    {
        double shell = -1; // fixed distance of a shell; -1 for a point element
        Element(const ON_3dPoint& lo, const ON_3dPoint& hi, double d) : BoxElement(lo, hi), shell(d) {}
        explicit Element(const ON_3dPoint& p) : BoxElement(p) {}
        double DistanceTo(const ON_3dPoint& point, double limit) const
        {
            return shell >= 0 ? shell : BoxElement::DistanceTo(point, limit);
        }
    };
    VyaLooseOctree<Element> tree;
    tree.Build({Element(ON_3dPoint(9, 9, 9)), Element(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10), 3.0),
                Element(ON_3dPoint(1, 1, 1))});
    double distance;
    EXPECT_EQ(tree.FindNearest(ON_3dPoint(5, 5, 5), distance), 1u);
    EXPECT_EQ(distance, 3.0);
}
