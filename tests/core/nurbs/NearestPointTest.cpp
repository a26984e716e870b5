#include "core/nurbs/NearestPoint.h"

#include "core/geometry/BoundedNodeQueue.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/nurbs/CurveAndSurfaceTrees.h"
#include "core/nurbs/VyaNeighborCurveNodeFinder.h"
#include "core/nurbs/VyaNeighborSurfaceNodeFinder.h"
#include "platform/opennurbs/ON_BezierCurve.h"
#include "platform/opennurbs/ON_BezierSurface.h"
#include "platform/opennurbs/ON_CurveTree.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_SurfaceTree.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/geometry/GeometryTestMeshes.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// ------------------------------------------------------------- curve trees

// A polyline as a curve tree: leaf i is the straight segment from vertex i to
// vertex i + 1 over the parameters [i, i + 1]; inner nodes halve the leaf
// range, their boxes enclose their children's.
class PolylineTree {
public:
    explicit PolylineTree(const std::vector<ON_3dPoint>& vertices)
    {
        for (size_t i = 0; i + 1 < vertices.size(); ++i)
            m_segments.emplace_back(std::vector<ON_3dPoint>{vertices[i], vertices[i + 1]});
        m_root = Build(0, m_segments.size(), nullptr);
    }

    const ON_CurveTreeNode* Root() const { return m_root; }
    const ON_CurveTreeNode* Leaf(size_t i) const { return m_leaves[i]; }

private:
    ON_CurveTreeNode* Build(size_t first, size_t last, ON_CurveTreeNode* parent)
    {
        ON_CurveTreeNode& node = m_nodes.emplace_back();
        node.m_up = parent;
        node.m_domain = ON_Interval(static_cast<double>(first), static_cast<double>(last));
        if (last - first == 1) {
            node.m_bez = &m_segments[first];
            node.m_bbox = m_segments[first].BoundingBox();
            m_leaves.push_back(&node);
            return &node;
        }
        const size_t middle = (first + last) / 2;
        node.m_down[0] = Build(first, middle, &node);
        node.m_down[1] = Build(middle, last, &node);
        node.m_bbox = node.m_down[0]->m_bbox;
        node.m_bbox.Union(node.m_down[1]->m_bbox);
        return &node;
    }

    std::deque<ON_BezierCurve> m_segments;
    std::deque<ON_CurveTreeNode> m_nodes;
    std::vector<const ON_CurveTreeNode*> m_leaves;
    ON_CurveTreeNode* m_root = nullptr;
};

// A staircase (0,0) (2,0) (2,2) (4,2) (4,4): parameters 0 to 4 at the vertices.
std::vector<ON_3dPoint> Staircase()
{
    return {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 2, 0), ON_3dPoint(4, 2, 0), ON_3dPoint(4, 4, 0)};
}

// ----------------------------------------------------------- surface trees

// A leaf patch over the bilinear corners C00, C10, C11, C01 in a plane with
// the given normal; its control net is the 2 x 2 net of those corners.
struct LeafPatch {
    ON_BezierSurface bez;
    ON_3dPoint corners[4];
    ON_3dVector normal;
};

LeafPatch Patch(const ON_3dPoint& c00, const ON_3dPoint& c10, const ON_3dPoint& c11, const ON_3dPoint& c01,
                const ON_3dVector& normal)
{
    LeafPatch patch{ON_BezierSurface(3, false, 2, 2), {c00, c10, c11, c01}, normal};
    patch.bez.SetCV(0, 0, c00);
    patch.bez.SetCV(1, 0, c10);
    patch.bez.SetCV(1, 1, c11);
    patch.bez.SetCV(0, 1, c01);
    return patch;
}

// A root with two leaves: split in u (root [0, 2] x [0, 1], leaf i over
// [i, i + 1] x [0, 1]) or in v (root [0, 1] x [0, 2], leaf i over
// [0, 1] x [i, i + 1]).
struct TwoLeafSurface {
    LeafPatch patches[2];
    ON_SurfaceTreeNode root;
    ON_SurfaceTreeNode leaves[2];

    TwoLeafSurface(const LeafPatch& first, const LeafPatch& second, bool splitInV = false)
        : patches{first, second}
    {
        const int split = splitInV ? 1 : 0;
        root.m_split_dir = split;
        root.m_domain[split] = ON_Interval(0, 2);
        root.m_domain[1 - split] = ON_Interval(0, 1);
        for (int i = 0; i < 2; ++i) {
            ON_SurfaceTreeNode& leaf = leaves[i];
            leaf.m_up = &root;
            leaf.m_domain[split] = ON_Interval(i, i + 1);
            leaf.m_domain[1 - split] = ON_Interval(0, 1);
            leaf.m_bez = &patches[i].bez;
            std::copy(patches[i].corners, patches[i].corners + 4, leaf.m_corners);
            leaf.m_normal = patches[i].normal;
            for (const ON_3dPoint& c : patches[i].corners)
                leaf.m_bbox.Set(c, true);
            root.m_down[i] = &leaf;
            root.m_bbox.Union(leaf.m_bbox);
        }
    }
    TwoLeafSurface(const TwoLeafSurface&) = delete;
};

const ON_3dVector kUp(0, 0, 1);

// A triangle-shaped leaf whose edge u = 1 has collapsed into one point (a
// pole): C10 = C11 = (2, 0, 0).
LeafPatch PoleLeaf()
{
    return Patch(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 2, 0), kUp);
}

// A square leaf far away, pruned by its box.
LeafPatch FarLeaf()
{
    return Patch(ON_3dPoint(0, 0, 100), ON_3dPoint(1, 0, 100), ON_3dPoint(1, 1, 100), ON_3dPoint(0, 1, 100), kUp);
}

} // namespace

// ----------------------------------------------------------- bounded queue

TEST(BoundedNodeQueue, FirstInFirstOutWithinItsCapacity)
{
    auto queue = std::make_unique<Vy::BoundedNodeQueue<int>>();
    std::vector<int> values(Vy::BoundedNodeQueue<int>::kCapacity + 1);
    // Wrap the ring around once before filling it.
    for (int round = 0; round < 3; ++round) {
        queue->Push(&values[0]);
        queue->Pop();
    }
    for (size_t i = 0; i < Vy::BoundedNodeQueue<int>::kCapacity; ++i)
        queue->Push(&values[i]);
    try {
        queue->Push(&values.back());
        FAIL() << "a push onto a full ring must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "full in queue::push");
    }
    for (size_t i = 0; i < Vy::BoundedNodeQueue<int>::kCapacity; ++i) {
        ASSERT_EQ(queue->Front(), &values[i]);
        queue->Pop();
    }
    EXPECT_TRUE(queue->Empty());
    try {
        queue->Front();
        FAIL() << "reading an empty ring must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "empty in queue::front");
    }
}

// ------------------------------------------------------------ curve search

TEST(NearestPointOnCurve, CornersOfAPolyline)
{
    const PolylineTree tree(Staircase());
    struct Case {
        ON_3dPoint p;
        double t;
        double distance;
    };
    const Case cases[] = {
        {ON_3dPoint(3, -1, 0), 1.0, std::sqrt(2.0)},  // outside the corner (2, 0)
        {ON_3dPoint(1, 3, 0), 2.0, std::sqrt(2.0)},   // outside the corner (2, 2)
        {ON_3dPoint(2, 2, 0), 2.0, 0.0},              // on the curve
        {ON_3dPoint(5, 1, 1), 3.0, std::sqrt(3.0)},   // outside the corner (4, 2), off the plane
    };
    for (const Case& c : cases) {
        double t = -1.0;
        double distance = -1.0;
        ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-6, c.p, tree.Root(), t, distance, nullptr, 100.0));
        EXPECT_EQ(t, c.t);
        EXPECT_DOUBLE_EQ(distance, c.distance);
        // With a finder of the caller's.
        const Vy::VyaNeighborCurveNodeFinder finder(1e-6, tree.Root());
        t = -1.0;
        ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-6, c.p, tree.Root(), t, distance, &finder, 100.0));
        EXPECT_EQ(t, c.t);
    }
}

TEST(NearestPointOnCurve, NothingWithinTheSearchRadius)
{
    const PolylineTree tree(Staircase());
    double t = 42.0;
    double distance = 0.0;
    EXPECT_FALSE(Vy::CalcNearestPointOnCurve(1e-6, ON_3dPoint(3, -1, 0), tree.Root(), t, distance, nullptr, 1.0));
    EXPECT_EQ(t, 42.0) << "t untouched";
    EXPECT_EQ(distance, 1.0) << "the last bound";
    EXPECT_FALSE(Vy::CalcNearestPointOnCurve(1e-6, ON_3dPoint(3, -1, 0), nullptr, t, distance, nullptr, 5.0));
    EXPECT_EQ(t, 42.0);
    EXPECT_EQ(distance, 5.0);
}

TEST(NearestPointOnCurve, InteriorFootIsRefinedOnTheSegment)
{
    // One segment from (0, 0) to (1, 0) and a point 3 above its middle.
    const PolylineTree tree({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)});
    double t = 0.0;
    double distance = 0.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-6, ON_3dPoint(0.5, 3, 0), tree.Root(), t, distance, nullptr, 10.0));
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_NEAR(distance, 3.0, 1e-12);
}

TEST(NearestPointOnCurve, CurveEndEndsTheWalkOfAnOpenCurve)
{
    // The nearest point is the curve's end, the end of the searched subtree:
    // the finder has no leaf beyond the end of an open curve.
    const PolylineTree tree(Staircase());
    double t = 0.0;
    double distance = 0.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-6, ON_3dPoint(5, 5, 0), tree.Root(), t, distance, nullptr, 100.0));
    EXPECT_EQ(t, 4.0);
    EXPECT_DOUBLE_EQ(distance, std::sqrt(2.0));
}

TEST(NearestPointOnCurve, LevelsBeyondTheRingAreStillSearchedCompletely)
{
    // 2^14 segments zigzagging between the radii 2 and 1 around the query
    // point: every box reaches within 1 of it and beyond 2, so no node is
    // pruned and the deepest level (16384 nodes) overflows the ring of 10000.
    // Every segment's nearest point is its inner end, at distance 1.
    const size_t segments = 16384;
    std::vector<ON_3dPoint> vertices;
    const double step = 2.0 * std::acos(-1.0) / static_cast<double>(segments + 1);
    for (size_t i = 0; i <= segments; ++i) {
        const double r = (i % 2 == 0) ? 2.0 : 1.0;
        const double a = step * static_cast<double>(i);
        vertices.emplace_back(r * std::cos(a), r * std::sin(a), 0.0);
    }
    const PolylineTree tree(vertices);
    double t = -1.0;
    double distance = -1.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-9, ON_3dPoint(0, 0, 0), tree.Root(), t, distance, nullptr, 10.0));
    EXPECT_NEAR(distance, 1.0, 1e-12);
    const double rounded = std::round(t);
    EXPECT_EQ(t, rounded) << "a vertex parameter";
    EXPECT_EQ(static_cast<size_t>(rounded) % 2, 1u) << "an inner vertex";
}

TEST(NeighborFinders, RememberTheRootOfTheTree)
{
    const PolylineTree tree(Staircase());
    const Vy::VyaNeighborCurveNodeFinder finder(1e-3, tree.Leaf(2));
    EXPECT_EQ(finder.Root(), tree.Root());
    EXPECT_EQ(finder.Tolerance(), 1e-3);
    EXPECT_EQ(finder.FindNeighborNode(tree.Leaf(2), 1), tree.Leaf(3));
    EXPECT_EQ(finder.FindNeighborNode(tree.Leaf(3), 1), nullptr) << "an open curve ends";
    TwoLeafSurface surface(PoleLeaf(), FarLeaf());
    const Vy::VyaNeighborSurfaceNodeFinder surfaceFinder(1e-3, &surface.leaves[1]);
    EXPECT_EQ(surfaceFinder.Root(), &surface.root);
    EXPECT_EQ(surfaceFinder.FindNeighborNode(&surface.leaves[1], 0, 0), &surface.leaves[0]);
    EXPECT_EQ(surfaceFinder.FindNeighborNode(&surface.leaves[1], 0, 1), nullptr) << "not closed";
}

// ---------------------------------------------------------- surface search

TEST(NearestPointOnSurface, CollapsedEdgeUsesItsPoint)
{
    // q = (3, 0.2, 0) lies beyond the pole edge u = 1 of the first leaf: the
    // edge's parameter is 0.5 and its point C11 = (2, 0, 0).
    TwoLeafSurface surface(PoleLeaf(), FarLeaf());
    ON_2dPoint uv(-1, -1);
    double distance = -1.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-3, ON_3dPoint(3, 0.2, 0.5), &surface.root, uv, distance, nullptr,
                                              50.0));
    EXPECT_EQ(uv, ON_2dPoint(1.0, 0.5)); // leaf parameters (1, 0.5) in the leaf's domain [0,1] x [0,1]
    EXPECT_DOUBLE_EQ(distance, std::sqrt(1.29));
}

TEST(NearestPointOnSurface, CollapsedEdgeAtTheLowSide)
{
    // The same triangle with its edge v = 0 collapsed into C00 = C10 = (0, 0, 0).
    const LeafPatch leaf =
        Patch(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 0), ON_3dPoint(0, 2, 0), kUp);
    // The leaf lies over v in [1, 2], so its side v = 0 is inside the tree.
    TwoLeafSurface surface(FarLeaf(), leaf, true);
    ON_2dPoint uv;
    double distance = 0.0;
    // q = (0.5, -1): b0 = -0.5 and b1 = -0.125 (the v = 0 side), a0 = 0.5
    // (the degenerate edge's parameter).
    ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-3, ON_3dPoint(0.5, -1, 0), &surface.root, uv, distance, nullptr,
                                              50.0));
    EXPECT_EQ(uv, ON_2dPoint(0.5, 1.0)); // leaf parameters (0.5, 0) in the leaf's domain [0,1] x [1,2]
    EXPECT_DOUBLE_EQ(distance, std::sqrt(1.25));
}

TEST(NearestPointOnSurface, NothingWithinTheSearchRadius)
{
    TwoLeafSurface surface(PoleLeaf(), FarLeaf());
    ON_2dPoint uv(7, 7);
    double distance = 0.0;
    EXPECT_FALSE(Vy::CalcNearestPointOnSurface(1e-3, ON_3dPoint(1, 0.5, 20), &surface.root, uv, distance, nullptr,
                                               10.0));
    EXPECT_EQ(uv, ON_2dPoint(7, 7));
    EXPECT_EQ(distance, 10.0);
}

TEST(NearestPointOnSurface, InteriorPointBySteppingOnThePatch)
{
    // Above the triangle-shaped leaf S(u, v) = (2u, 2v(1 - u)): the foot
    // (0.5, 0.5) has u = 1/4, v = 1/3.
    TwoLeafSurface surface(PoleLeaf(), FarLeaf());
    ON_2dPoint uv;
    double distance = 0.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-6, ON_3dPoint(0.5, 0.5, 1), &surface.root, uv, distance, nullptr,
                                              10.0));
    EXPECT_NEAR(uv.x, 0.25, 1e-6);
    EXPECT_NEAR(uv.y, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(distance, 1.0, 1e-9);
}

// ------------------------------------------------------------- bisection

TEST(NearestCurveParameterByBisection, StraightLine)
{
    const auto line = std::make_shared<const ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 0, 0));
    struct Case {
        ON_3dPoint p;
        double tol;
        double expected;
        double accuracy;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {ON_3dPoint(3.3, 1, 0), 1e-3, 3.3, 1e-3},
        {ON_3dPoint(-2, 1, 0), 1e-3, 0.0, 0.0},    // nearest the start: exactly the start
        {ON_3dPoint(12, -1, 0), 1e-3, 10.0, 0.0},  // beyond the end: exactly the end
        // tol 0 ends where halving stops; near the minimum the compared
        // distances differ only in the square of the offset, so the
        // parameter is resolved to about the root of the machine epsilon.
        {ON_3dPoint(7.25, 0, 3), 0.0, 7.25, 1e-7},
        {ON_3dPoint(7.25, 0, 3), -1.0, 7.25, 1e-7},
        {ON_3dPoint(7.25, 0, 3), nan, 7.25, 1e-7},
    };
    for (const Case& c : cases) {
        const double t = Vy::CalcNearestCurveParmeterByBisection(c.tol, c.p, line);
        EXPECT_NEAR(t, c.expected, c.accuracy) << c.p.x << " tol " << c.tol;
    }
    EXPECT_THROW(Vy::CalcNearestCurveParmeterByBisection(1e-3, ON_3dPoint(0, 0, 0), nullptr), std::invalid_argument);
}

// ------------------------------------------------------------------ meshes

TEST(NearestPointOnMesh, PointAgainstBruteForce)
{
    // Points around and inside the unit cube.
    const auto mesh = Vy::Test::UnitCube();
    const auto& vertices = *mesh->GetVertexArray();
    const auto& triangles = *mesh->GetVertexIndexArray();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.0, 2.0);
    for (int n = 0; n < 300; ++n) {
        const ON_3dPoint p(coordinate(random), coordinate(random), coordinate(random));
        double best = std::numeric_limits<double>::max();
        size_t bestTriangle = 0;
        for (size_t i = 0; i < triangles.size(); ++i) {
            const auto& tri = triangles[i];
            const double d = p.DistanceTo(Vy::VyaClosestPointOnTriangle(p, vertices[tri[0]], vertices[tri[1]],
                                                                        vertices[tri[2]], nullptr, nullptr));
            if (d < best) {
                best = d;
                bestTriangle = i;
            }
        }
        size_t triangle = 999;
        const ON_3dPoint nearest = Vy::CalcNearestPointOnMesh(p, *mesh, &triangle);
        EXPECT_EQ(triangle, bestTriangle);
        EXPECT_DOUBLE_EQ(nearest.DistanceTo(p), best);
    }
}

TEST(NearestPointOnMesh, StartValuesWhenNothingIsFound)
{
    const auto cube = Vy::Test::UnitCube();
    size_t triangle = 77;
    const ON_3dPoint far(2e12, 0, 0);
    EXPECT_EQ(Vy::CalcNearestPointOnMesh(far, *cube, &triangle), far);
    EXPECT_EQ(triangle, 77u);
    boost::intrusive_ptr<Vy::VyaMesh> bare(new Vy::VyaMesh);
    EXPECT_EQ(Vy::CalcNearestPointOnMesh(ON_3dPoint(1, 2, 3), *bare, &triangle), ON_3dPoint(1, 2, 3));
    const ON_Line line(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 5, 5));
    double t = 9.0;
    EXPECT_EQ(Vy::CalcNearestPointOnMesh(line, *bare, &triangle, &t), line.from);
    EXPECT_EQ(triangle, 77u);
    EXPECT_EQ(t, 9.0);
    EXPECT_EQ(Vy::CalcNearestPointOnMesh(ON_3dPoint(0.5, 0.5, 0.1), *cube, nullptr).z, 0.0) << "null output allowed";
}

TEST(NearestPointOnMesh, APointOrLineWithoutPositionFindsNothing)
{
    // A NaN point lay on the first triangle at distance 0 (the length of a
    // NaN vector reads as 0): it finds no triangle, like a point too far.
    const auto cube = Vy::Test::UnitCube();
    const double nan = std::nan("");
    for (const ON_3dPoint& p : {ON_3dPoint(nan, 0, 0), ON_3dPoint(0.5, 0.5, nan), ON_3dPoint(nan, nan, nan)}) {
        size_t triangle = 77;
        const ON_3dPoint found = Vy::CalcNearestPointOnMesh(p, *cube, &triangle);
        EXPECT_EQ(triangle, 77u);
        EXPECT_EQ(std::memcmp(&found, &p, sizeof p), 0) << "the point itself";
        double t = 9.0;
        triangle = 77;
        Vy::CalcNearestPointOnMesh(ON_Line(p, ON_3dPoint(2, 2, 2)), *cube, &triangle, &t);
        EXPECT_EQ(triangle, 77u);
        EXPECT_EQ(t, 9.0);
    }
}

TEST(NearestPointOnMesh, CornerIndexBeyondTheVerticesIsRefused)
{
    const auto broken = Vy::Test::MeshOf({{0, 1, 5}}, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    EXPECT_THROW(Vy::CalcNearestPointOnMesh(ON_3dPoint(0, 0, 1), *broken, nullptr), std::out_of_range);
    EXPECT_THROW(Vy::CalcNearestPointOnMesh(ON_Line(ON_3dPoint(0, 0, 1), ON_3dPoint(0, 0, 2)), *broken, nullptr,
                                            nullptr),
                 std::out_of_range);
}

TEST(NearestPointOnTriangle, PointNearestToThePlaneHit)
{
    const ON_3dPoint corners[3] = {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 2, 0)};
    struct Case {
        ON_Line line;
        double t;
        ON_3dPoint nearest;
    };
    const Case cases[] = {
        // through the interior: the hit itself
        {ON_Line(ON_3dPoint(0.5, 0.5, -1), ON_3dPoint(0.5, 0.5, 1)), 0.5, ON_3dPoint(0.5, 0.5, 0)},
        // beside the triangle: the triangle point nearest the plane hit
        {ON_Line(ON_3dPoint(3, 3, 4), ON_3dPoint(3, 3, 2)), 2.0, ON_3dPoint(1, 1, 0)},
        // below the outside of a corner: that corner
        {ON_Line(ON_3dPoint(-1, -1, 2), ON_3dPoint(-1, -1, 1)), 2.0, ON_3dPoint(0, 0, 0)},
        // parallel to the plane: no hit, the line's middle t = 0.5 at (3, 0.5)
        {ON_Line(ON_3dPoint(1, 0.5, 3), ON_3dPoint(5, 0.5, 3)), 0.5, ON_3dPoint(2, 0, 0)},
    };
    for (const Case& c : cases) {
        double t = -9.0;
        const ON_3dPoint nearest = Vy::CalcNearestPointOnTriangle(c.line, corners, &t);
        EXPECT_DOUBLE_EQ(t, c.t);
        EXPECT_NEAR(nearest.DistanceTo(c.nearest), 0.0, 1e-15);
    }
}

TEST(NearestPointOnMesh, LineAgainstTheTriangleRule)
{
    const auto cube = Vy::Test::UnitCube(3.0); // the cube [3,4]^3
    const auto& vertices = *cube->GetVertexArray();
    const auto& triangles = *cube->GetVertexIndexArray();
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(0.0, 7.0);
    for (int n = 0; n < 200; ++n) {
        const ON_Line line(ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)),
                           ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)));
        double best = 1e12;
        size_t bestTriangle = 999;
        double bestT = 0.0;
        for (size_t i = 0; i < triangles.size() && best >= 1e-12; ++i) {
            const ON_3dPoint corners[3] = {vertices[triangles[i][0]], vertices[triangles[i][1]],
                                           vertices[triangles[i][2]]};
            double t = 0.0;
            const ON_3dPoint c = Vy::CalcNearestPointOnTriangle(line, corners, &t);
            const double d = c.DistanceTo(line.PointAt(t));
            if (d < best) {
                best = d;
                bestTriangle = i;
                bestT = t;
            }
        }
        size_t triangle = 999;
        double t = -1.0;
        const ON_3dPoint nearest = Vy::CalcNearestPointOnMesh(line, *cube, &triangle, &t);
        EXPECT_EQ(triangle, bestTriangle);
        EXPECT_EQ(t, bestT);
        EXPECT_DOUBLE_EQ(nearest.DistanceTo(line.PointAt(t)), best);
    }
    // A line through the cube meets it: distance 0 at the first triangle hit
    // in index order (the bottom face z = 3, triangle 0 or 1).
    size_t triangle = 999;
    double t = 0.0;
    const ON_3dPoint hit = Vy::CalcNearestPointOnMesh(ON_Line(ON_3dPoint(3.3, 3.4, 0), ON_3dPoint(3.3, 3.4, 1)), *cube,
                                                      &triangle, &t);
    EXPECT_EQ(triangle, 0u);
    EXPECT_DOUBLE_EQ(t, 3.0);
    EXPECT_NEAR(hit.DistanceTo(ON_3dPoint(3.3, 3.4, 3)), 0.0, 1e-12);
}

// ------------------------------------------------ searches on real NURBS trees

namespace {

ON_NurbsCurve NurbsCurveOf(const ON_Curve& c)
{
    ON_NurbsCurve n;
    c.GetNurbForm(n);
    return n;
}

ON_NurbsSurface NurbsSurfaceOf(const ON_Surface& s)
{
    ON_NurbsSurface n;
    s.GetNurbForm(n);
    return n;
}

} // namespace

TEST(NearestPointOnCurveTree, CircleAgainstTheExactFoot)
{
    const ON_Circle circle = Shapes::TiltedCircle();
    const ON_NurbsCurve c = NurbsCurveOf(ON_ArcCurve(circle));
    ASSERT_TRUE(Vy::CreateCurveTree(1e-3, c, 1.0));
    const ON_CurveTreeNode* root = c.CurveTree()->m_root;
    for (const double angle : {0.3, 1.7, 3.0, 4.4, 6.1}) {
        const ON_3dPoint on = circle.PointAt(angle);
        const ON_3dPoint p = on + 0.7 * (on - circle.Center()) / circle.Radius() + 0.4 * circle.Normal();
        double t = 0.0;
        double distance = 0.0;
        ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-9, p, root, t, distance, nullptr, 1e12)) << angle;
        // Leaves are straight within 1e-3: the foot is taken perpendicular
        // to a leaf's chord, which turns from the tangent by at most
        // sqrt(2e-3 / radius); the distance is right to second order.
        const double turn = std::sqrt(2e-3 / circle.Radius());
        EXPECT_NEAR(distance, std::hypot(0.7, 0.4), std::hypot(0.7, 0.4) * turn * turn) << angle;
        EXPECT_LE(c.PointAt(t).DistanceTo(on), std::hypot(0.7, 0.4) * turn) << angle;
    }
    // A point on the curve is found at distance 0.
    double t = 0.0;
    double distance = 1.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-9, c.PointAt(2.2), root, t, distance, nullptr, 1e12));
    EXPECT_NEAR(distance, 0.0, 1e-9);
}

TEST(NearestPointOnCurveTree, SeamOfAClosedCurveIsCrossedThroughTheFinder)
{
    const ON_Circle circle = Shapes::TiltedCircle();
    const ON_NurbsCurve c = NurbsCurveOf(ON_ArcCurve(circle));
    ASSERT_TRUE(Vy::CreateCurveTree(1e-3, c, 1.0));
    const ON_CurveTreeNode* root = c.CurveTree()->m_root;
    // Start the walk at the last leaf; the nearest point lies just past the
    // seam at angle 0.05.
    const ON_CurveTreeNode* last = root->LastLeaf();
    const ON_3dPoint on = circle.PointAt(0.05);
    const ON_3dPoint p = on + 0.01 * circle.Normal();
    double t = 0.0;
    double distance = 0.0;
    ASSERT_TRUE(Vy::CalcNearestPointOnCurve(1e-9, p, last, t, distance, nullptr, 0.5));
    EXPECT_NEAR(distance, 0.01, 1e-7);
    EXPECT_NEAR(c.PointAt(t).DistanceTo(on), 0.0, 1e-6);
}

TEST(NearestPointOnSurfaceTree, AnalyticSurfacesAgainstTheExactFoot)
{
    struct Case {
        const char* name;
        ON_NurbsSurface surface;
        double (*distance)(const ON_3dPoint&);
    };
    const Case cases[] = {
        {"cylinder", NurbsSurfaceOf(Shapes::Cylinder()), Shapes::DistanceFromCylinder},
        {"sphere", NurbsSurfaceOf(Shapes::Sphere()), Shapes::DistanceFromSphere},
        {"torus", NurbsSurfaceOf(Shapes::Torus()), Shapes::DistanceFromTorus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Vy::CreateSurfaceTree(1e-4, c.surface, nullptr));
        const ON_SurfaceTreeNode* root = c.surface.SurfaceTree()->m_root;
        for (const double fu : {0.1, 0.45, 0.8})
            for (const double fv : {0.3, 0.6}) {
                const double u = c.surface.Domain(0).ParameterAt(fu);
                const double v = c.surface.Domain(1).ParameterAt(fv);
                ON_3dPoint on;
                ON_3dVector n;
                ASSERT_TRUE(c.surface.EvNormal(u, v, on, n));
                const ON_3dPoint p = on + 0.05 * n;
                ON_2dPoint uv;
                double distance = 0.0;
                ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-8, p, root, uv, distance, nullptr, 1e12));
                EXPECT_NEAR(distance, 0.05, 1e-4);
                const ON_3dPoint found = c.surface.PointAt(uv.x, uv.y);
                EXPECT_NEAR(c.distance(found), 0.0, 1e-9);
                EXPECT_NEAR(found.DistanceTo(on), 0.0, 1e-3);
            }
    }
}

TEST(NearestPointOnSurfaceTree, PolesOfASphereAreMeasuredOnTheSurface)
{
    // The tree keeps its leaves' corners in each leaf's plane, up to the
    // flatness (1e-4) off the surface; a leaf's collapsed edge at a pole must
    // still be measured at the patch's own point there, as everywhere else.
    const ON_NurbsSurface sphere = NurbsSurfaceOf(Shapes::Sphere());
    ASSERT_TRUE(Vy::CreateSurfaceTree(1e-4, sphere, nullptr));
    const ON_SurfaceTreeNode* root = sphere.SurfaceTree()->m_root;
    for (const double z : {-3.0, -1.5, 1.5, 3.0}) {
        const ON_3dPoint p(0, 0, z);
        ON_2dPoint uv;
        double distance = -1.0;
        ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-8, p, root, uv, distance, nullptr, 1e12)) << z;
        EXPECT_NEAR(distance, Shapes::DistanceFromSphere(p), 1e-12) << z;
        EXPECT_NEAR(sphere.PointAt(uv.x, uv.y).DistanceTo(p), distance, 1e-12) << z;
    }
}

TEST(NearestPointOnSurfaceTree, FarFromTheOriginTheSamePointsAreFound)
{
    // A tolerance finer than the doubles resolve where the surface lies (at
    // 1e8 they are 1.5e-8 apart) cannot be met; the steps on a leaf end where
    // positions are resolved instead of giving the leaf up (the search then
    // kept a point of another leaf, up to 5e-3 farther than the nearest).
    const ON_NurbsSurface near = NurbsSurfaceOf(Shapes::Torus());
    ASSERT_TRUE(Vy::CreateSurfaceTree(1e-4, near, nullptr));
    for (const double far : {1e6, 1e7, 1e8}) {
        SCOPED_TRACE(far);
        ON_NurbsSurface moved = near;
        ON_Xform shift(1.0);
        shift.Translation(far, -far, far);
        moved.Transform(shift);
        ASSERT_TRUE(Vy::CreateSurfaceTree(1e-4, moved, nullptr));
        for (const ON_3dPoint& p : {ON_3dPoint(1.3, 0.3, 1.2), ON_3dPoint(2.1, -0.6, 0.2), ON_3dPoint(-1.1, 1.7, -0.4),
                                    ON_3dPoint(0.4, 2.2, 0.1)}) {
            ON_2dPoint uv, vw;
            double d = 0.0, e = 0.0;
            ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-9, p, near.SurfaceTree()->m_root, uv, d, nullptr, 1e12));
            ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-9, shift * p, moved.SurfaceTree()->m_root, vw, e, nullptr,
                                                      1e12));
            EXPECT_NEAR(e, d, 64 * DBL_EPSILON * 2 * far) << p.x << " " << p.y << " " << p.z;
            EXPECT_NEAR(Shapes::DistanceFromTorus(p), d, 1e-4); // the leaves are flat within 1e-4
        }
    }
}

TEST(NearestPointOnSurfaceTree, ScaledTheSameDistancesAreFound)
{
    // Leaves near a cone's apex or a sphere's pole are small: at a thousandth
    // of the size every side shorter than 1e-6 counted as collapsed, and a
    // point on the cone 1e-5 from its apex was found 1e-7 away (4e-12 at full
    // size), a whole leaf's width around the axis off, which the re-created
    // trim curves of such a cone then carried. At a hundred-thousandth a
    // leaf side's chord under 1e-6 was refused by the step along it, which
    // left the nearest point at the origin: a point inside the torus was
    // found 0.374 away instead of 1.143. The distances scale with the
    // surface.
    const ON_RevSurface cone = Shapes::Cone();
    const ON_RevSurface sphere = Shapes::Sphere();
    const ON_RevSurface torus = Shapes::Torus();
    const std::pair<const char*, const ON_Surface*> surfaces[] = {
        {"cone", &cone}, {"sphere", &sphere}, {"torus", &torus}};
    for (const auto& [name, surface] : surfaces) {
        const ON_NurbsSurface unit = NurbsSurfaceOf(*surface);
        ASSERT_TRUE(Vy::CreateSurfaceTree(1e-3, unit, nullptr));
        for (const double scale : {1e-5, 1e-3, 1e3}) {
            ON_NurbsSurface scaled = unit;
            ON_Xform by(scale);
            by.m_xform[3][3] = 1.0;
            scaled.Transform(by);
            ASSERT_TRUE(Vy::CreateSurfaceTree(1e-3 * scale, scaled, nullptr));
            std::vector<ON_3dPoint> points{ON_3dPoint(0.3, 0.2, 0.1), ON_3dPoint(1.3, 0.3, 1.2)};
            for (const double fu : {0.0, 0.13, 0.5})
                for (const double fv : {0.0, 0.002, 0.01, 0.3, 0.99, 1.0})
                    for (const double off : {0.0, 0.05}) {
                        ON_3dPoint on;
                        ON_3dVector n;
                        ASSERT_TRUE(
                            unit.EvNormal(unit.Domain(0).ParameterAt(fu), unit.Domain(1).ParameterAt(fv), on, n));
                        points.push_back(on + off * n);
                    }
            for (const ON_3dPoint& p : points) {
                ON_2dPoint uv;
                double d = 0.0, e = 0.0;
                ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-3, p, unit.SurfaceTree()->m_root, uv, d, nullptr, 1e12));
                ASSERT_TRUE(Vy::CalcNearestPointOnSurface(1e-3 * scale, by * p, scaled.SurfaceTree()->m_root, uv, e,
                                                          nullptr, 1e12 * scale));
                EXPECT_NEAR(e / scale, d, 1e-9)
                    << name << " scaled by " << scale << " at " << p.x << ", " << p.y << ", " << p.z;
            }
        }
    }
}
