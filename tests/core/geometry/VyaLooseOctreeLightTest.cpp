#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <random>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "core/geometry/VyaLooseOctreeLight.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/RandomTriangleSoup.h"
#include "tests/support/ExpectGeometry.h"

namespace {

using HealTest::MakeMesh;
using HealTest::MeshPtr;
using HealTest::TI;

// `count` small triangles spread over [0, size]^3 (or packed into a cell of
// side `size` at `at`).
MeshPtr SmallTriangles(size_t count, double size, const ON_3dPoint& at = ON_3dPoint(0, 0, 0), unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, size);
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    const double side = size * 1e-3;
    for (size_t t = 0; t < count; ++t)
    {
        const ON_3dPoint p = at + ON_3dVector(place(random), place(random), place(random));
        points.insert(points.end(), {p, p + ON_3dVector(side, 0, 0), p + ON_3dVector(0, side, 0)});
        triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    return MakeMesh(points, triangles);
}

MeshPtr Concatenate(const MeshPtr& a, const MeshPtr& b)
{
    std::vector<ON_3dPoint> points = *a->GetVertexArray();
    std::vector<TI> triangles = *a->GetVertexIndexArray();
    const size_t shift = points.size();
    points.insert(points.end(), b->GetVertexArray()->begin(), b->GetVertexArray()->end());
    for (const auto& t : *b->GetVertexIndexArray())
        triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    return MakeMesh(points, triangles);
}

struct TreeFacts
{
    std::vector<int> timesSeen;      // per element
    std::vector<int> depthOf;        // per element
    std::vector<const LooseOctreeNode*> nodeOf;
    int maxDepth = 0;
};

TreeFacts Survey(const TriangleOctree& tree)
{
    TreeFacts facts;
    const size_t n = tree.GetTriangleCount();
    facts.timesSeen.assign(n, 0);
    facts.depthOf.assign(n, -1);
    facts.nodeOf.assign(n, nullptr);
    std::function<void(const LooseOctreeNode&, int)> walk = [&](const LooseOctreeNode& node, int depth) {
        facts.maxDepth = std::max(facts.maxDepth, depth);
        for (unsigned e : node.m_elements)
        {
            ++facts.timesSeen.at(e);
            facts.depthOf[e] = depth;
            facts.nodeOf[e] = &node;
            EXPECT_TRUE(Includes(node.m_box, tree.GetElement(e).GetBoundingBox()) || depth == 0);
        }
        for (const LooseOctreeNode* child : node.m_children)
            if (child)
            {
                EXPECT_TRUE(Includes(node.m_box, child->m_box) || depth == 0);
                walk(*child, depth + 1);
            }
    };
    walk(*tree.GetRoot(), 0);
    return facts;
}

TEST(VyaLooseOctreeLightTest, FiftyTrianglesMakeOneLeafAndFiftyOneASplit)
{
    const TriangleOctree fifty(SmallTriangles(50, 10.0), 0.001);
    EXPECT_EQ(50u, fifty.GetRoot()->m_elements.size());
    for (const LooseOctreeNode* child : fifty.GetRoot()->m_children)
        EXPECT_EQ(nullptr, child);

    const TriangleOctree fiftyOne(SmallTriangles(51, 10.0), 0.001);
    const auto& children = fiftyOne.GetRoot()->m_children;
    EXPECT_TRUE(std::any_of(children.begin(), children.end(), [](const auto* c) { return c != nullptr; }));
    const TreeFacts facts = Survey(fiftyOne);
    for (int seen : facts.timesSeen)
        EXPECT_EQ(1, seen);
}

TEST(VyaLooseOctreeLightTest, EveryElementSitsOnceInsideItsNodesBox)
{
    const MeshPtr mesh = SmallTriangles(5000, 100.0);
    const TriangleOctree tree(mesh, 0.001);
    ASSERT_EQ(5000u, tree.GetTriangleCount());
    const TreeFacts facts = Survey(tree);
    for (size_t e = 0; e < 5000; ++e)
    {
        EXPECT_EQ(1, facts.timesSeen[e]);
        EXPECT_EQ(e, tree.GetElement(static_cast<unsigned>(e)).GetTriangleIndex());
        const auto corners = tree.GetCorners(e);
        const ON_BoundingBox& box = tree.GetElement(static_cast<unsigned>(e)).GetBoundingBox();
        for (const auto& c : corners)
            EXPECT_TRUE(box.IsPointIn(c));
    }
    EXPECT_GT(facts.maxDepth, 1);
    // Leaves hold at most 50 elements here (nothing is near the size limit).
    std::function<void(const LooseOctreeNode&)> leaves = [&](const LooseOctreeNode& node) {
        bool leaf = true;
        for (const auto* child : node.m_children)
            if (child)
            {
                leaf = false;
                leaves(*child);
            }
        if (leaf)
        {
            EXPECT_LE(node.m_elements.size(), 50u);
        }
    };
    leaves(*tree.GetRoot());
}

void CollectSubtree(const LooseOctreeNode& node, std::vector<unsigned>& out)
{
    out.insert(out.end(), node.m_elements.begin(), node.m_elements.end());
    for (const LooseOctreeNode* child : node.m_children)
        if (child)
            CollectSubtree(*child, out);
}

int OctantOf(const ON_3dPoint& centre, const ON_BoundingBox& box)
{
    const ON_3dPoint e = box.Center();
    return (centre.x > e.x ? 1 : 0) | (centre.y > e.y ? 2 : 0) | (centre.z > e.z ? 4 : 0);
}

// At every split node: an element stays there only when the loose box of its
// octant does not hold it; everything below child k has octant k and fits
// loose box k; a child with at most 50 elements keeps that loose box, a
// larger one takes the union of its elements' boxes. Children are never
// empty, nodes of at most 50 elements are leaves, every node lists its
// elements in ascending order and knows the smallest below it. Counts the split nodes and the elements kept
// at them.
void CheckPlacementRules(const TriangleOctree& tree, size_t& splitNodes, size_t& keptAtInnerNodes)
{
    const double threshold = tree.GetRoot()->m_box.Diagonal().LengthSquared() * 1e-6;
    std::function<void(const LooseOctreeNode&)> check = [&](const LooseOctreeNode& node) {
        EXPECT_TRUE(std::is_sorted(node.m_elements.begin(), node.m_elements.end()));
        std::vector<unsigned> subtree;
        CollectSubtree(node, subtree);
        EXPECT_EQ(subtree.empty() ? UINT32_MAX : *std::min_element(subtree.begin(), subtree.end()),
                  node.m_nFirstElement);
        const bool hasChild = std::any_of(node.m_children.begin(), node.m_children.end(),
                                          [](const LooseOctreeNode* c) { return c != nullptr; });
        if (subtree.size() <= 50)
        {
            EXPECT_FALSE(hasChild);
            return;
        }
        ASSERT_GT(node.m_box.Diagonal().LengthSquared(), threshold) << "no node here is too small to split";
        ++splitNodes;
        const auto boxes = TriangleOctree::ComputeLooseChildBoxes(node);
        const ON_3dPoint centre = node.m_box.Center();
        for (unsigned e : node.m_elements)
        {
            const ON_BoundingBox& box = tree.GetElement(e).GetBoundingBox();
            EXPECT_FALSE(Includes(boxes[OctantOf(centre, box)], box)) << "element " << e << " fits a child";
            ++keptAtInnerNodes;
        }
        for (int k = 0; k < 8; ++k)
        {
            const LooseOctreeNode* child = node.m_children[k];
            if (!child)
                continue;
            std::vector<unsigned> below;
            CollectSubtree(*child, below);
            ASSERT_FALSE(below.empty());
            ON_BoundingBox united;
            for (unsigned e : below)
            {
                const ON_BoundingBox& box = tree.GetElement(e).GetBoundingBox();
                EXPECT_EQ(k, OctantOf(centre, box));
                EXPECT_TRUE(Includes(boxes[k], box));
                united.Union(box);
            }
            const ON_BoundingBox& expected = below.size() <= 50 ? boxes[k] : united;
            EXPECT_EQ(expected.m_min, child->m_box.m_min);
            EXPECT_EQ(expected.m_max, child->m_box.m_max);
            check(*child);
        }
    };
    check(*tree.GetRoot());
}

TEST(VyaLooseOctreeLightTest, ElementsSitAtTheDeepestNodeWhoseLooseChildBoxHoldsThem)
{
    // Small triangles and long ones, which straddle centre planes.
    const MeshPtr small = MeshCmdTest::RandomSoup(3, 3600, 100.0, 0.3);
    const MeshPtr large = MeshCmdTest::RandomSoup(4, 400, 100.0, 30.0);
    const TriangleOctree tree(Concatenate(small, large), 0.001);
    size_t splitNodes = 0;
    size_t keptAtInnerNodes = 0;
    CheckPlacementRules(tree, splitNodes, keptAtInnerNodes);
    EXPECT_GT(splitNodes, 10u);
    EXPECT_GT(keptAtInnerNodes, 50u); // the long triangles straddle centre planes
}

// A mesh large enough that the elements are filled and the root's list is
// split in chunks on several threads: the same rules hold, the root's box is
// the union of all element boxes, and every element sits in the tree once.
TEST(VyaLooseOctreeLightTest, ALargeMeshSplitOnSeveralThreadsFollowsTheSameRules)
{
    const MeshPtr small = MeshCmdTest::RandomSoup(5, 90000, 100.0, 0.5);
    const MeshPtr large = MeshCmdTest::RandomSoup(6, 3000, 100.0, 40.0);
    const TriangleOctree tree(Concatenate(large, small), 0.001);
    ASSERT_EQ(93000u, tree.GetTriangleCount());
    size_t splitNodes = 0;
    size_t keptAtInnerNodes = 0;
    CheckPlacementRules(tree, splitNodes, keptAtInnerNodes);
    EXPECT_GT(keptAtInnerNodes, 1000u);
    ON_BoundingBox united;
    for (unsigned e = 0; e < 93000u; ++e)
    {
        EXPECT_EQ(e, tree.GetElement(e).GetTriangleIndex());
        united.Union(tree.GetElement(e).GetBoundingBox());
    }
    EXPECT_EQ(united.m_min, tree.GetRoot()->m_box.m_min);
    EXPECT_EQ(united.m_max, tree.GetRoot()->m_box.m_max);
    const TreeFacts facts = Survey(tree);
    EXPECT_EQ(0, std::count_if(facts.timesSeen.begin(), facts.timesSeen.end(), [](int n) { return n != 1; }));
}

TEST(VyaLooseOctreeLightTest, TrianglesPackedBelowTheMinimumCellStayTogether)
{
    // 60 triangles inside a cell of 1e-5, the whole mesh 100 across.
    const MeshPtr packed = SmallTriangles(60, 1e-5, ON_3dPoint(50, 50, 50));
    const MeshPtr far = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {100, 100, 100}, {99, 100, 100}, {100, 99, 100}},
                                 {{0, 1, 2}, {3, 4, 5}});
    const TriangleOctree tree(Concatenate(far, packed), 0.001);
    const TreeFacts facts = Survey(tree);
    const LooseOctreeNode* node = facts.nodeOf[2];
    for (size_t e = 2; e < 62; ++e)
        EXPECT_EQ(node, facts.nodeOf[e]);
}

TEST(VyaLooseOctreeLightTest, ThousandsOfTrianglesPackedBelowTheMinimumCellAreStillSplit)
{
    // A scan with one stray triangle far away: the root spans 1e4 (so the
    // minimum cell is 10 across) and all 5,000 scan triangles lie within 1.
    // Kept in one node, every query near the scan would test all of them.
    const MeshPtr scan = SmallTriangles(5000, 1.0);
    const MeshPtr stray = MakeMesh({{1e4, 1e4, 1e4}, {1e4 + 1, 1e4, 1e4}, {1e4, 1e4 + 1, 1e4}}, {{0, 1, 2}});
    for (const MeshPtr& mesh : {Concatenate(scan, stray), Concatenate(stray, scan)})
    {
        const TriangleOctree tree(mesh, 0.001);
        const TreeFacts facts = Survey(tree);
        std::map<const LooseOctreeNode*, size_t> held;
        for (const LooseOctreeNode* node : facts.nodeOf)
            ++held[node];
        size_t most = 0;
        for (const auto& [node, count] : held)
            most = std::max(most, count);
        EXPECT_LE(most, TriangleOctree::kDenseNodeSize);
        EXPECT_EQ(0, std::count_if(facts.timesSeen.begin(), facts.timesSeen.end(), [](int n) { return n != 1; }));
    }
}

TEST(VyaLooseOctreeLightTest, LongTriangleStaysAtTheNodeItCrosses)
{
    const MeshPtr small = SmallTriangles(100, 10.0);
    const MeshPtr across = MakeMesh({{0, 0, 0}, {10, 10, 10}, {0, 10, 0}}, {{0, 1, 2}});
    const TriangleOctree tree(Concatenate(small, across), 0.001);
    const auto& own = tree.GetRoot()->m_elements;
    EXPECT_NE(own.end(), std::find(own.begin(), own.end(), 100u));
}

TEST(VyaLooseOctreeLightTest, CoincidentOrCollapsedTrianglesStopTheSubdivision)
{
    std::vector<TI> same(500, TI(0, 1, 2));
    const TriangleOctree coincident(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, same), 0.001);
    EXPECT_EQ(500u, Survey(coincident).timesSeen.size());

    const TriangleOctree point(MakeMesh({{3, 3, 3}}, std::vector<TI>(500, TI(0, 0, 0))), 0.001);
    const TreeFacts facts = Survey(point);
    EXPECT_LE(facts.maxDepth, TriangleOctree::kMaxDepth);
    for (int seen : facts.timesSeen)
        EXPECT_EQ(1, seen);

    // Collapsed triangles beside ordinary ones.
    const MeshPtr mixed = Concatenate(SmallTriangles(100, 10.0), MakeMesh({{3, 3, 3}}, std::vector<TI>(300, TI(0, 0, 0))));
    const TreeFacts mixedFacts = Survey(TriangleOctree(mixed, 0.001));
    EXPECT_LE(mixedFacts.maxDepth, TriangleOctree::kMaxDepth);
}

TEST(VyaLooseOctreeLightTest, LooseChildBoxesOverlapByOneTwentiethOfTheDiagonal)
{
    LooseOctreeNode node;
    node.m_box = ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 20, 40));
    const auto boxes = TriangleOctree::ComputeLooseChildBoxes(node);
    // Code 0: the upper half of every axis, widened by 0.05 of the diagonal.
    Vy::Test::ExpectNear(ON_3dPoint(4.5, 9, 18), boxes[0].m_min, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(10, 20, 40), boxes[0].m_max, 1e-12);
    // Code 7: the lower halves.
    Vy::Test::ExpectNear(ON_3dPoint(0, 0, 0), boxes[7].m_min, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(5.5, 11, 22), boxes[7].m_max, 1e-12);
    // Code 5: lower x and z, upper y.
    Vy::Test::ExpectNear(ON_3dPoint(0, 9, 0), boxes[5].m_min, 1e-12);
    Vy::Test::ExpectNear(ON_3dPoint(5.5, 20, 22), boxes[5].m_max, 1e-12);
}

// Meshes whose single-precision boxes differ from their tight boxes: far
// from the origin (a float step there is 1/128), with triangles smaller than
// that step, flat along an axis, sharing corners, coincident, on both sides
// of zero, beyond the float range, and with corners without position.
std::vector<std::pair<std::string, MeshPtr>> RoundingMeshes()
{
    std::vector<std::pair<std::string, MeshPtr>> meshes;
    meshes.emplace_back("small triangles far away", SmallTriangles(3000, 0.5, ON_3dPoint(1e5 + 0.1, -3e5, 7e4)));
    meshes.emplace_back("sphere far away", HealTest::MakeSphere(ON_3dPoint(-2e5 + 1.0 / 3, 1e5, 3e5), 40.0, 4));
    meshes.emplace_back("sphere at the origin", HealTest::MakeSphere(ON_3dPoint(0.1, -0.2, 0.3), 1.0 / 3, 4));
    // As read from STL: every coordinate a float (here a multiple of 1/512
    // below 2^15), so every box is kept as it is.
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(3e4 + 0.1, -0.2, 0.3), 20.0, 4);
    std::vector<ON_3dPoint> floats = *sphere->GetVertexArray();
    for (ON_3dPoint& p : floats)
        for (int k = 0; k < 3; ++k)
            p[k] = std::ldexp(std::round(std::ldexp(p[k], 9)), -9);
    meshes.emplace_back("float coordinates", MakeMesh(floats, *sphere->GetVertexIndexArray()));
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(-1.0, 1.0);
    for (size_t t = 0; t < 400; ++t)
    {
        const ON_3dPoint p(1e6 + place(random), place(random) * 1e-3, 3e5 + place(random));
        const size_t n = points.size();
        switch (t % 4)
        {
        case 0: // flat in z, one corner shared with the next triangle
            points.insert(points.end(), {p, p + ON_3dVector(1e-4, 0, 0), p + ON_3dVector(0, 1e-4, 0)});
            break;
        case 1: // below a float step at 1e6
            points.insert(points.end(), {p, p + ON_3dVector(1e-3, 1e-3, 0), p + ON_3dVector(0, 1e-3, 1e-3)});
            break;
        case 2: // collapsed to a point
            points.insert(points.end(), {p, p, p});
            break;
        default: // long, across zero in y
            points.insert(points.end(), {p, p + ON_3dVector(3, -0.5, 1), p + ON_3dVector(-2, 0.5, 0)});
            break;
        }
        triangles.emplace_back(n, n + 1, n + 2);
    }
    triangles.emplace_back(0, 4, 8);
    triangles.emplace_back(0, 4, 8);
    points.insert(points.end(), {{1e150, 0, 0}, {-1e150, 1, 0}, {0, 1e-300, 1e39}, {std::nan(""), 1, 1}});
    const size_t n = points.size();
    triangles.emplace_back(n - 4, n - 3, n - 2);
    triangles.emplace_back(n - 4, n - 1, 0);
    triangles.emplace_back(n - 1, n - 4, 0);
    meshes.emplace_back("mixed triangles far away", MakeMesh(points, triangles));
    return meshes;
}

// The octree that keeps its boxes in single precision has the nodes of the
// one that keeps them in double precision (the same boxes, the same lists in
// the same order), and each element's box holds the triangle's tight box
// with every bound the nearest float on its outside.
TEST(VyaLooseOctreeLightTest, SinglePrecisionBoxesLeaveTheNodesAsTheyAreAndHoldTheTightBoxes)
{
    for (const auto& [name, mesh] : RoundingMeshes())
    {
        const TriangleOctree exact(mesh, 0.001);
        const CompactTriangleOctree compact(mesh, 0.001);
        ASSERT_EQ(exact.GetTriangleCount(), compact.GetTriangleCount()) << name;
        size_t nodes = 0;
        std::function<void(const LooseOctreeNode&, const LooseOctreeNode&)> same =
            [&](const LooseOctreeNode& a, const LooseOctreeNode& b) {
                ++nodes;
                ASSERT_EQ(a.m_elements, b.m_elements) << name;
                ASSERT_EQ(a.m_nFirstElement, b.m_nFirstElement) << name;
                for (int k = 0; k < 3; ++k)
                {
                    ASSERT_EQ(a.m_box.m_min[k], b.m_box.m_min[k]) << name;
                    ASSERT_EQ(a.m_box.m_max[k], b.m_box.m_max[k]) << name;
                }
                for (size_t c = 0; c < 8; ++c)
                {
                    ASSERT_EQ(a.m_children[c] == nullptr, b.m_children[c] == nullptr) << name;
                    if (a.m_children[c])
                        same(*a.m_children[c], *b.m_children[c]);
                }
            };
        same(*exact.GetRoot(), *compact.GetRoot());
        EXPECT_GT(nodes, 1u) << name;
        size_t rounded = 0;
        for (unsigned e = 0; e < compact.GetTriangleCount(); ++e)
        {
            size_t roundedHere = 0;
            ASSERT_EQ(e, compact.GetElement(e).GetTriangleIndex());
            const ON_BoundingBox tight = exact.GetElement(e).GetBoundingBox();
            const ON_BoundingBox kept = compact.GetElement(e).GetBoundingBox();
            for (int k = 0; k < 3; ++k)
            {
                const double lo = tight.m_min[k];
                const double hi = tight.m_max[k];
                if (std::isnan(lo) || std::isnan(hi))
                {
                    EXPECT_EQ(std::isnan(lo), std::isnan(kept.m_min[k])) << name << ", element " << e;
                    EXPECT_EQ(std::isnan(hi), std::isnan(kept.m_max[k])) << name << ", element " << e;
                    continue;
                }
                const auto below = static_cast<float>(kept.m_min[k]);
                const auto above = static_cast<float>(kept.m_max[k]);
                ASSERT_LE(kept.m_min[k], lo) << name << ", element " << e;
                ASSERT_GE(kept.m_max[k], hi) << name << ", element " << e;
                ASSERT_GT(static_cast<double>(std::nextafter(below, std::numeric_limits<float>::infinity())), lo)
                    << name << ", element " << e;
                ASSERT_LT(static_cast<double>(std::nextafter(above, -std::numeric_limits<float>::infinity())), hi)
                    << name << ", element " << e;
                roundedHere += kept.m_min[k] != lo || kept.m_max[k] != hi;
            }
            const bool nan = std::isnan(tight.m_min.x + tight.m_min.y + tight.m_min.z + tight.m_max.x +
                                        tight.m_max.y + tight.m_max.z);
            EXPECT_EQ(roundedHere == 0 && !nan, compact.GetElement(e).HoldsTightBox()) << name << ", element " << e;
            rounded += roundedHere;
        }
        EXPECT_EQ(rounded == 0, std::string(name) == "float coordinates") << name;
    }
}

TEST(VyaLooseOctreeLightTest, EmptyMeshGivesAnEmptyRoot)
{
    const TriangleOctree tree(MakeMesh({}, {}), 0.001);
    ASSERT_NE(nullptr, tree.GetRoot());
    EXPECT_FALSE(tree.GetRoot()->m_box.IsValid());
    EXPECT_TRUE(tree.GetRoot()->m_elements.empty());
}

TEST(VyaLooseOctreeLightTest, RejectsMissingMeshAndVertices)
{
    EXPECT_THROW(TriangleOctree(nullptr, 0.001), std::invalid_argument);
    EXPECT_THROW(TriangleOctree(MakeMesh({{0, 0, 0}}, {{0, 0, 1}}), 0.001), std::out_of_range);
}

TEST(VyaLooseOctreeLightTest, OctreesOverDifferentMeshesLiveSideBySide)
{
    const MeshPtr a = SmallTriangles(200, 10.0, ON_3dPoint(0, 0, 0), 1);
    const MeshPtr b = SmallTriangles(300, 10.0, ON_3dPoint(100, 0, 0), 2);
    const TriangleOctree first(a, 0.001);
    const TriangleOctree second(b, 0.001);
    EXPECT_EQ(200u, first.GetTriangleCount());
    EXPECT_EQ(300u, second.GetTriangleCount());
    EXPECT_EQ((*a->GetVertexArray())[3], first.GetCorners(1)[0]);
    EXPECT_EQ((*b->GetVertexArray())[3], second.GetCorners(1)[0]);
}

} // namespace
