// The geometry entries other code hands coordinates and tolerances to,
// run on a model and on its twin (moved far out, scaled, mirrored, given in
// another order): the twin's result, mapped back, is the model's
// (tests/support/Invariance.h). Each entry also meets non-finite and
// extreme input, which it refuses or answers with nothing; it never crashes,
// hangs or answers as if the input were sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/geometry/BandPolygon.h"
#include "core/geometry/DelaunayInterpolatorImple.h"
#include "core/geometry/DelaunayTriangulator.h"
#include "core/geometry/Line3D.h"
#include "core/geometry/LineIntersection.h"
#include "core/geometry/LinePlaneIntersection.h"
#include "core/geometry/PlanarFaceTriangulation.h"
#include "core/geometry/PointRelations.h"
#include "core/geometry/PolygonArea.h"
#include "core/geometry/ProjectedLoops.h"
#include "core/geometry/RobustPredicates.h"
#include "core/geometry/SegmentTriangleCrossing.h"
#include "core/geometry/TriangleCollision.h"
#include "core/geometry/VyaCalcProjectionAreaByRasterize.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/geometry/TriangleIntersection.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/geometry/VyaClustering.h"
#include "core/geometry/VyaCollisionDetectionTriangleToTriangle.h"
#include "core/geometry/VyaKdTable.h"
#include "core/geometry/VyaKdTree.h"
#include "core/geometry/VyaLooseOctree.h"
#include "core/geometry/VyaLooseOctreeTriangle.h"
#include "core/geometry/VyaOctree.h"
#include "core/geometry/VyaPointsStatistics.h"
#include "core/geometry/VyaPolygonSlicer.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Matrix.h"
#include "platform/opennurbs/ON_Plane.h"
#include "tests/support/Invariance.h"
#include "tests/support/TestMeshes.h"

namespace {

using namespace Vy::Test::Invariance;
using Vy::VyaMeshPrimitive;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Models

// A sphere of radius 1 a little off the origin (320 triangles, closed,
// facing out).
MeshPtr Sphere() { return TestMeshes::MakeSphere(ON_3dPoint(0.25, -0.125, 0.375), 1.0, 2); }

// Points spread over the box [-2, 2]^3 around the sphere (a Halton sequence:
// the same points on every platform).
std::vector<ON_3dPoint> QueryPoints(size_t n)
{
    auto halton = [](size_t i, unsigned base) {
        double f = 1.0, r = 0.0;
        for (size_t k = i + 1; k > 0; k /= base)
        {
            f /= base;
            r += f * double(k % base);
        }
        return r;
    };
    std::vector<ON_3dPoint> points;
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(4.0 * halton(i, 2) - 2.0, 4.0 * halton(i, 3) - 2.0, 4.0 * halton(i, 5) - 2.0);
    return points;
}

std::vector<ON_2dPoint> Flat(const std::vector<ON_3dPoint>& points)
{
    std::vector<ON_2dPoint> out;
    for (const ON_3dPoint& p : points)
        out.emplace_back(p.x, p.y);
    return out;
}

const VyaMeshPrimitive::VertexArray& Vertices(const MeshPtr& mesh) { return *mesh->GetVertexArray(); }
const VyaMeshPrimitive::TriangleIndexArray& Triangles(const MeshPtr& mesh) { return *mesh->GetVertexIndexArray(); }

// The box under the relation (a mirror swaps the x bounds).
ON_BoundingBox TwinBox(const ON_BoundingBox& box, const Relation& r)
{
    ON_BoundingBox out;
    out.Set(r.Apply(box.m_min), false);
    out.Set(r.Apply(box.m_max), true);
    return out;
}

// ---------------------------------------------------------------------------
// Roads

// The point of a triangle nearest to a point, over triangles of every shape
// the meshes hold: ordinary, needle, and one of no area.
void ClosestPointOnTriangle(const Relation& r)
{
    const std::vector<std::array<ON_3dPoint, 3>> triangles = {
        {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0.1, 0), ON_3dPoint(0.2, 0.9, 0.3)},
        {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0.5, 1e-4, 0)},
        {ON_3dPoint(-0.5, 0.5, 0.5), ON_3dPoint(0.5, -0.5, 0.25), ON_3dPoint(0.0, 0.0, 0.375)},
    };
    const std::vector<ON_3dPoint> queries = QueryPoints(40);
    for (const auto& t : triangles)
    {
        const double size = std::max({t[0].DistanceTo(t[1]), t[1].DistanceTo(t[2]), t[2].DistanceTo(t[0])});
        for (const ON_3dPoint& q : queries)
        {
            const ON_3dPoint base = Vy::VyaClosestPointOnTriangle(q, t[0], t[1], t[2], nullptr, nullptr);
            ON_3dPoint twin;
            if (r.kind == Kind::Permute) // the corners in another turn
                twin = Vy::VyaClosestPointOnTriangle(q, t[r.seed % 3], t[(r.seed + 1) % 3], t[(r.seed + 2) % 3],
                                                     nullptr, nullptr);
            else
                twin = Vy::VyaClosestPointOnTriangle(r.Apply(q), r.Apply(t[0]), r.Apply(t[1]), r.Apply(t[2]),
                                                     nullptr, nullptr);
            EXPECT_TRUE(SamePoint(base, twin, r, size + 4.0, 1e-14));
        }
    }
}

void ClosestPointOnTriangleRefuses()
{
    // A pure kernel: whatever it answers for a NaN point is NaN, never a
    // point of the triangle that looks sound.
    for (double bad : NonFiniteValues())
    {
        const ON_3dPoint p = Vy::VyaClosestPointOnTriangle(ON_3dPoint(bad, 0.5, 0.5), ON_3dPoint(0, 0, 0),
                                                           ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), nullptr, nullptr);
        if (std::isnan(bad))
        {
            EXPECT_FALSE(IsFinite(p)) << "a NaN point has no nearest point";
        }
    }
}

// Distances from points to a closed mesh (signed) and to the same as a soup
// (unsigned).
void DistanceTree(const Relation& r, DistanceMode mode)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    const TriangleDistanceTree baseTree(model, mode);
    const TriangleDistanceTree twinTree(twin, mode);
    const double size = ModelSize(*model);
    for (const ON_3dPoint& q : QueryPoints(200))
    {
        const double base = baseTree.Distance(q);
        const double moved = twinTree.Distance(r.Apply(q));
        EXPECT_TRUE(SameMeasure(base, moved, r, 1, size, 1e-13)) << "at " << q.x << ", " << q.y << ", " << q.z;
    }
}
void UnsignedDistanceTree(const Relation& r) { DistanceTree(r, DistanceMode::Unsigned); }
void SignedDistanceTree(const Relation& r) { DistanceTree(r, DistanceMode::Signed); }

void DistanceTreeRefuses()
{
    const MeshPtr model = Sphere();
    for (DistanceMode mode : {DistanceMode::Signed, DistanceMode::Unsigned})
    {
        const TriangleDistanceTree tree(model, mode);
        for (double bad : NonFiniteValues())
            EXPECT_THROW(tree.Distance(ON_3dPoint(0.5, bad, 0.5)), std::invalid_argument);
        for (double far : ExtremeValues())
        {
            // Far beyond the squares' range: refused, never a distance of 0 or inf.
            try
            {
                const double d = tree.Distance(ON_3dPoint(far, 0, 0));
                EXPECT_TRUE(std::isfinite(d) && std::fabs(d) > 1e199) << "distance " << d << " from " << far;
            }
            catch (const std::invalid_argument&)
            {
            }
        }
    }
    // A mesh with a NaN corner: signed mode refuses it; unsigned mode
    // measures the other triangles.
    MeshPtr broken = Sphere();
    (*broken->GetModifiableVertexArray())[0].x = kNaN;
    EXPECT_THROW(TriangleDistanceTree(broken, DistanceMode::Signed), std::runtime_error);
    const TriangleDistanceTree soup(broken, DistanceMode::Unsigned);
    EXPECT_TRUE(std::isfinite(soup.Distance(ON_3dPoint(3, 0, 0))));
}

// Box queries of the point indexes: the twin's box finds the twin's points.
template <class Index>
void PointBoxSearch(const Relation& r, Index& baseIndex, Index& twinIndex)
{
    const std::vector<ON_3dPoint> points = QueryPoints(500);
    baseIndex.Build(points);
    twinIndex.Build(Twin(points, r));
    const double size = ModelSize(points);
    for (const ON_BoundingBox& box : {ON_BoundingBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(0.5, 1, 0.25)),
                                      ON_BoundingBox(ON_3dPoint(-0.2, -2, -2), ON_3dPoint(0.3, 2, 2)),
                                      ON_BoundingBox(ON_3dPoint(-3, -3, -3), ON_3dPoint(3, 3, 3))})
    {
        std::vector<ON_3dPoint> base, found;
        baseIndex.BoxSearch(base, box);
        twinIndex.BoxSearch(found, r.kind == Kind::Permute ? box : TwinBox(box, r));
        ASSERT_EQ(base.size(), found.size()) << "points in the box";
        std::vector<ON_3dPoint> back;
        for (const ON_3dPoint& p : found)
            back.push_back(r.Unapply(p));
        auto less = [](const ON_3dPoint& a, const ON_3dPoint& b) {
            return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
        };
        std::sort(base.begin(), base.end(), less);
        std::sort(back.begin(), back.end(), less);
        for (size_t i = 0; i < base.size(); ++i)
            EXPECT_TRUE(SamePoint(base[i], r.Apply(back[i]), r, size, 1e-15));
    }
}
void KdTreeBoxSearch(const Relation& r)
{
    Vy::VyaKdTree<ON_3dPoint, 3> base, twin;
    PointBoxSearch(r, base, twin);
}
void KdTableBoxSearch(const Relation& r)
{
    Vy::VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> base({8, 8, 8}), twin({8, 8, 8});
    PointBoxSearch(r, base, twin);
}
void PointOctreeBoxSearch(const Relation& r)
{
    Vy::VyaOctree<ON_3dPoint, 4> base, twin;
    // VyaOctree answers into 3-D points whatever it holds.
    const std::vector<ON_3dPoint> points = QueryPoints(500);
    base.Build(points);
    twin.Build(Twin(points, r));
    const ON_BoundingBox box(ON_3dPoint(-1, -1, -1), ON_3dPoint(0.5, 1, 0.25));
    std::vector<ON_3dPoint> a, b;
    base.BoxSearch(a, box);
    twin.BoxSearch(b, r.kind == Kind::Permute ? box : TwinBox(box, r));
    EXPECT_EQ(a.size(), b.size());
}

void PointIndexesRefuse()
{
    // A NaN point is in no box; the others are found as before. Never a crash
    // or a hang (the octree halves boxes of NaN size).
    std::vector<ON_3dPoint> points = QueryPoints(100);
    const ON_BoundingBox all(ON_3dPoint(-3, -3, -3), ON_3dPoint(3, 3, 3));
    for (double bad : NonFiniteValues())
        for (double extreme : ExtremeValues())
        {
            std::vector<ON_3dPoint> input = points;
            input[10].y = bad;
            input[20].z = extreme;
            Vy::VyaKdTree<ON_3dPoint, 3> tree;
            tree.Build(input);
            std::vector<ON_3dPoint> found;
            tree.BoxSearch(found, all);
            EXPECT_EQ(found.size(), 98u) << "kd-tree, " << bad << " and " << extreme;
            Vy::VyaKdTable<ON_3dPoint, 3, std::vector<size_t>> table({4, 4, 4});
            table.Build(input);
            found.clear();
            table.BoxSearch(found, all);
            EXPECT_EQ(found.size(), 98u) << "kd-table, " << bad << " and " << extreme;
            Vy::VyaOctree<ON_3dPoint, 1> octree;
            octree.Build(input);
            found.clear();
            octree.BoxSearch(found, all);
            EXPECT_EQ(found.size(), 98u) << "octree, " << bad << " and " << extreme;
        }
}

// The triangle of a mesh nearest to a point, through the loose octree of
// triangle elements.
void LooseOctreeNearestTriangle(const Relation& r)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    auto build = [](const MeshPtr& mesh, Vy::VyaLooseOctree<Vy::VyaLooseOctreeTriangle>& tree) {
        std::vector<Vy::VyaLooseOctreeTriangle> elements;
        for (size_t t = 0; t < mesh->GetVertexIndexArray()->size(); ++t)
            elements.emplace_back(mesh.get(), t);
        tree.Build(elements);
    };
    Vy::VyaLooseOctree<Vy::VyaLooseOctreeTriangle> baseTree, twinTree;
    build(model, baseTree);
    build(twin, twinTree);
    const double size = ModelSize(*model);
    for (const ON_3dPoint& q : QueryPoints(100))
    {
        double base = 0.0, moved = 0.0;
        baseTree.FindNearest(q, base);
        twinTree.FindNearest(r.Apply(q), moved);
        EXPECT_TRUE(SameMeasure(base, moved, r, 1, size, 1e-13));
    }
}

void LooseOctreeRefuses()
{
    const MeshPtr model = Sphere();
    std::vector<Vy::VyaLooseOctreeTriangle> elements;
    for (size_t t = 0; t < model->GetVertexIndexArray()->size(); ++t)
        elements.emplace_back(model.get(), t);
    Vy::VyaLooseOctree<Vy::VyaLooseOctreeTriangle> tree;
    tree.Build(elements);
    for (double bad : NonFiniteValues())
    {
        double distance = 0.0;
        size_t found = Vy::VyaLooseOctree<Vy::VyaLooseOctreeTriangle>::npos;
        try
        {
            found = tree.FindNearest(ON_3dPoint(bad, 0, 0), distance);
        }
        catch (const std::invalid_argument&)
        {
            continue;
        }
        EXPECT_EQ(found, (Vy::VyaLooseOctree<Vy::VyaLooseOctreeTriangle>::npos))
            << "a point at " << bad << " is near no triangle (distance " << distance << ")";
    }
}

// Colliding triangle pairs of two overlapping spheres, and of one mesh that
// holds both. Stated bound: the exact test's tolerance is one absolute
// length (1e-5, the same at every size), within which triangles touch
// (pairs) or do not cross (self); the spheres are 100 across, so that under
// a scale of 1e-3 their triangles still lie farther apart than that
// wherever they do not cross.
void Collisions(const Relation& r)
{
    const MeshPtr a = TestMeshes::MakeSphere(ON_3dPoint(25, 0, 0), 100.0, 2);
    const MeshPtr b = TestMeshes::MakeSphere(ON_3dPoint(100, 50, 12.5), 75, 2);
    CollisionPairList base, twin;
    CollectMeshPairCollisions(a, b, base);
    CollectMeshPairCollisions(Twin(*a, r), Twin(*b, r), twin);
    EXPECT_FALSE(base.empty());
    EXPECT_EQ(base.size(), twin.size()) << "pairs of two meshes";

    std::vector<ON_3dPoint> points = Vertices(a);
    std::vector<VyaMeshPrimitive::TriangleIndex> triangles = Triangles(a);
    for (const auto& t : Triangles(b))
        triangles.emplace_back(t[0] + points.size(), t[1] + points.size(), t[2] + points.size());
    points.insert(points.end(), Vertices(b).begin(), Vertices(b).end());
    const MeshPtr both = TestMeshes::MakeMesh(points, triangles);
    CollisionPairList self, selfTwin;
    CollectSelfCollisions(both, self);
    CollectSelfCollisions(Twin(*both, r), selfTwin);
    EXPECT_EQ(base.size(), self.size());
    EXPECT_EQ(self.size(), selfTwin.size()) << "pairs inside one mesh";
}

void CollisionsRefuse()
{
    // A triangle with a NaN or far corner collides with nothing; the others
    // are found as before.
    const MeshPtr a = TestMeshes::MakeSphere(ON_3dPoint(0.25, 0, 0), 1.0, 2);
    const MeshPtr b = TestMeshes::MakeSphere(ON_3dPoint(1.0, 0.5, 0.125), 0.75, 2);
    CollisionPairList base;
    CollectMeshPairCollisions(a, b, base);
    std::vector<double> bad = NonFiniteValues();
    for (double v : ExtremeValues())
        bad.push_back(v);
    for (double v : bad)
    {
        const MeshPtr broken = Twin(*b, Translate(0));
        (*broken->GetModifiableVertexArray())[100].y = v;
        CollisionPairList pairs, self;
        CollectMeshPairCollisions(a, broken, pairs);
        CollectSelfCollisions(broken, self);
        if (std::isfinite(v)) // a spike far out: its triangles may cross anything; the run ends
            continue;
        EXPECT_LE(pairs.size(), base.size()) << "a corner at " << v;
        for (const auto& p : pairs)
        {
            const auto& t = Triangles(broken)[p.second];
            EXPECT_TRUE(t[0] != 100 && t[1] != 100 && t[2] != 100) << "the triangle with a corner at " << v;
        }
        EXPECT_TRUE(self.empty()) << "a sphere does not cross itself; a corner at " << v;
    }
}

// The exact pair test on pairs that cross, touch or lie apart. Stated bound:
// its tolerance is one absolute number (1e-5) compared alike with lengths,
// with cross products (areas) and with dot products, so the relations hold
// for triangles whose sides stay far above it and whose areas stay far above
// it under a scale of 1e-3: sides of 100 here (0.1 scaled, areas of 1e-2).
void TriangleIntersection(const Relation& r)
{
    using T = std::array<ON_3dPoint, 3>;
    auto big = [](std::initializer_list<ON_3dPoint> corners) {
        T t;
        size_t k = 0;
        for (const ON_3dPoint& p : corners)
            t[k++] = ON_3dPoint(100 * p.x, 100 * p.y, 100 * p.z);
        return t;
    };
    const T base = big({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    const std::vector<std::pair<T, int>> cases = {
        {big({ON_3dPoint(0.2, 0.2, -0.5), ON_3dPoint(0.3, 0.2, 0.5), ON_3dPoint(0.25, 0.3, 0.5)}), 1},
        {big({ON_3dPoint(0.2, 0.2, 0.0), ON_3dPoint(0.3, 0.2, 0.5), ON_3dPoint(0.25, 0.3, 0.5)}), 2},
        {big({ON_3dPoint(0.2, 0.2, 0.1), ON_3dPoint(0.3, 0.2, 0.5), ON_3dPoint(0.25, 0.3, 0.5)}), 0},
        {big({ON_3dPoint(0.5, 0.5, -0.5), ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 0.0)}), 2},
        {big({ON_3dPoint(0.7, 0.7, -0.5), ON_3dPoint(0.7, 0.7, 0.5), ON_3dPoint(1.5, 1.5, 0.0)}), 0},
        {big({ON_3dPoint(0.2, -0.5, 0.0), ON_3dPoint(0.3, 0.5, 0.0), ON_3dPoint(1.5, 0.2, 0.0)}), 1},
    };
    for (const auto& [other, expected] : cases)
    {
        const int model = TestTriangleIntersection(base[0], base[1], base[2], other[0], other[1], other[2]);
        if (expected != 2) // (what counts as touching is the test's own to say)
        {
            EXPECT_EQ(model, expected);
        }
        int twin = 0;
        if (r.kind == Kind::Permute)
            twin = TestTriangleIntersection(other[r.seed % 3], other[(r.seed + 1) % 3], other[(r.seed + 2) % 3],
                                            base[(r.seed + 1) % 3], base[(r.seed + 2) % 3], base[r.seed % 3]);
        else
            twin = TestTriangleIntersection(r.Apply(base[0]), r.Apply(base[1]), r.Apply(base[2]), r.Apply(other[0]),
                                            r.Apply(other[1]), r.Apply(other[2]));
        EXPECT_EQ(model, twin) << "case " << expected;
    }
}

void TriangleIntersectionRefuses()
{
    for (double bad : NonFiniteValues())
    {
        const int a = TestTriangleIntersection(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0),
                                               ON_3dPoint(0.2, 0.2, -0.5), ON_3dPoint(bad, 0.2, 0.5),
                                               ON_3dPoint(0.25, 0.3, 0.5));
        EXPECT_EQ(a, 0) << "a corner at " << bad;
        const int b = TestTriangleIntersection(ON_3dPoint(bad, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0),
                                               ON_3dPoint(0.2, 0.2, -0.5), ON_3dPoint(0.3, 0.2, 0.5),
                                               ON_3dPoint(0.25, 0.3, 0.5));
        EXPECT_EQ(b, 0) << "a corner at " << bad;
    }
}

// Exact segment crossings and the exact predicates, on coordinates every
// relation keeps exact (multiples of 1/8, translated by whole numbers,
// scaled by 1e3), ties included; under a scale of 1e-3 and a mirror only
// the cases without ties (the tie breaking shifts every point by the same
// (e, e^2, e^3), which a mirror turns and an inexact scale moves).
void ExactPredicates(const Relation& r)
{
    const ON_3dPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case
    {
        ON_3dPoint p, q;
        bool tie;
    };
    const std::vector<Case> cases = {
        {ON_3dPoint(0.25, 0.25, -1), ON_3dPoint(0.25, 0.25, 1), false},
        {ON_3dPoint(0.25, 0.25, 1), ON_3dPoint(0.375, 0.125, 2), false},
        {ON_3dPoint(2, 2, -1), ON_3dPoint(2, 2, 1), false},
        {ON_3dPoint(0.5, 0.5, -1), ON_3dPoint(0.5, 0.5, 1), true}, // through the edge bc
        {ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 1), true},         // through the corner a
        {ON_3dPoint(0.25, 0.25, 0), ON_3dPoint(0.25, 0.25, 1), true}, // from the face
    };
    const bool exact = r.kind == Kind::Translate || (r.kind == Kind::Scale && r.amount == 1e3) ||
                       r.kind == Kind::Permute;
    for (const Case& k : cases)
    {
        if (k.tie && !exact)
            continue;
        const int base = Vy::ShiftedSegmentCrossing(k.p, k.q, a, b, c);
        int twin = 0;
        if (r.kind == Kind::Permute) // the triangle's corners in another turn
            twin = Vy::ShiftedSegmentCrossing(k.p, k.q, b, c, a);
        else
            twin = Vy::ShiftedSegmentCrossing(r.Apply(k.p), r.Apply(k.q), r.Apply(a), r.Apply(b), r.Apply(c));
        EXPECT_EQ(base, r.FlipsOrientation() ? -twin : twin)
            << "segment " << k.p.x << " " << k.p.y << " " << k.p.z << " to " << k.q.x << " " << k.q.y << " " << k.q.z;
    }
    namespace P = Vy::RobustPredicates;
    const ON_2dPoint u(0, 0), v(1, 0), w(0, 1);
    for (const ON_2dPoint& d : {ON_2dPoint(0.5, 0.5), ON_2dPoint(1, 1), ON_2dPoint(0.25, 0.25), ON_2dPoint(2, 2)})
    {
        if (!exact && (d.x == 0.5 || d.x == 1))
            continue; // on the line or on the circle: ties
        const int sign = r.FlipsOrientation() ? -1 : 1;
        const bool permute = r.kind == Kind::Permute;
        EXPECT_EQ(P::Orient2d(u, v, d), sign * (permute ? P::Orient2d(v, d, u) : P::Orient2d(r.Apply(u), r.Apply(v), r.Apply(d))));
        EXPECT_EQ(P::InCircle(u, v, w, d),
                  sign * (permute ? P::InCircle(v, w, u, d) : P::InCircle(r.Apply(u), r.Apply(v), r.Apply(w), r.Apply(d))));
    }
}

void ExactPredicatesRefuse()
{
    // Coordinates must be finite: the callers refuse the rest; the
    // predicates themselves refuse them or answer, never with a signal.
    namespace P = Vy::RobustPredicates;
    auto ends = [](const std::function<void()>& call) {
        try
        {
            call();
        }
        catch (const std::exception&)
        {
        }
    };
    for (double bad : NonFiniteValues())
    {
        ends([&] { (void)P::Orient2d(ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(bad, 1)); });
        ends([&] { (void)P::InCircle(ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(0, 1), ON_2dPoint(bad, 1)); });
        ends([&] {
            (void)P::Orient3d(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(0, bad, 1));
        });
        ends([&] {
            (void)Vy::ShiftedSegmentCrossing(ON_3dPoint(0.25, 0.25, -1), ON_3dPoint(0.25, bad, 1),
                                             ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0));
        });
    }
}

// Signed area of polygons in the plane: slivers and small squares.
void PolygonArea(const Relation& r)
{
    const std::vector<std::vector<ON_2dPoint>> polygons = {
        {ON_2dPoint(0, 0), ON_2dPoint(1e-3, 1e-6), ON_2dPoint(0, 2e-6)},
        {ON_2dPoint(0, 0), ON_2dPoint(1e-3, 0), ON_2dPoint(1e-3, 1e-3), ON_2dPoint(0, 1e-3)},
        {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0.5, 0.25), ON_2dPoint(0, 1)},
    };
    for (const auto& polygon : polygons)
    {
        const double size = ModelSize(polygon);
        const double base = Vy::CalcPolygonArea(ON_3dVector(0, 0, 1), polygon);
        const double twin = Vy::CalcPolygonArea(ON_3dVector(0, 0, 1), Twin(polygon, r));
        if (r.kind == Kind::Permute) // another order is another polygon; its first point may move
        {
            std::vector<ON_2dPoint> turned(polygon.begin() + 1, polygon.end());
            turned.push_back(polygon.front());
            EXPECT_TRUE(SameMeasure(base, Vy::CalcPolygonArea(ON_3dVector(0, 0, 1), turned), r, 2, size, 1e-14));
            continue;
        }
        EXPECT_TRUE(SameMeasure(base, twin, r, 2, size, 1e-14, r.FlipsOrientation() ? -1.0 : 1.0))
            << "polygon of " << polygon.size() << " points";
    }
}

void PolygonAreaRefuses()
{
    for (double bad : NonFiniteValues())
    {
        const double area = Vy::CalcPolygonArea(ON_3dVector(0, 0, 1),
                                                {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(bad, 1)});
        EXPECT_FALSE(std::isfinite(area)) << "a polygon with a point at " << bad << " has no area";
    }
}

// Where points lie relative to a polygon (the tolerance a squared distance,
// so it goes with the square of the scale).
void PointInPolygon(const Relation& r)
{
    const std::vector<ON_2dPoint> polygon = {ON_2dPoint(0, 0),   ON_2dPoint(1, 0),    ON_2dPoint(1, 1),
                                             ON_2dPoint(0.5, 0.25), ON_2dPoint(0, 1)};
    const double tol = 1e-12;
    for (const ON_2dPoint& p : Flat(QueryPoints(100)))
    {
        const ON_2dPoint q(p.x * 0.4 + 0.5, p.y * 0.4 + 0.5);
        const int base = Vy::GetRelationOfPointToPolygon(tol, q, polygon);
        int twin = 0;
        if (r.kind == Kind::Permute)
        {
            std::vector<ON_2dPoint> turned(polygon.begin() + 2, polygon.end());
            turned.insert(turned.end(), polygon.begin(), polygon.begin() + 2);
            twin = Vy::GetRelationOfPointToPolygon(tol, q, turned);
        }
        else
            twin = Vy::GetRelationOfPointToPolygon(tol * r.Factor(2), r.Apply(q), Twin(polygon, r));
        EXPECT_EQ(base, twin) << "point " << q.x << ", " << q.y;
    }
}

void PointInPolygonRefuses()
{
    const std::vector<ON_2dPoint> polygon = {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0, 1)};
    for (double bad : NonFiniteValues())
    {
        EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-12, ON_2dPoint(bad, 0.5), polygon), -1) << bad;
        std::vector<ON_2dPoint> broken = polygon;
        broken[2].y = bad;
        EXPECT_EQ(Vy::GetRelationOfPointToPolygon(1e-12, ON_2dPoint(0.5, 0.5), broken), -1) << bad;
    }
}

// The section of the sphere by a plane: closed loops of the same length.
double SectionLength(const Vy::VyaPolygonSlicer& slicer)
{
    double length = 0.0;
    for (const auto& [points, closed] : slicer.GetPolyline())
    {
        for (size_t i = 0; i + 1 < points.size(); ++i)
            length += points[i].m_point.DistanceTo(points[i + 1].m_point);
        if (closed && !points.empty())
            length += points.back().m_point.DistanceTo(points.front().m_point);
    }
    return length;
}

// The plane is also given through another of its points, far out on it.
void PolygonSlicer(const Relation& r)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    const ON_Plane plane(ON_3dPoint(0.1, 0.2, 0.3), ON_3dVector(0.3, -0.2, 1.0));
    const ON_Plane twinPlane(r.Apply(plane.origin), r.ApplyToVector(plane.zaxis));
    const double tolerance = 1e-9;
    const Vy::VyaPolygonSlicer base(tolerance, Vertices(model), Triangles(model), plane);
    const Vy::VyaPolygonSlicer moved(tolerance * r.LengthFactor(), Vertices(twin), Triangles(twin),
                                     r.kind == Kind::Permute ? plane : twinPlane);
    ASSERT_EQ(base.GetPolyline().size(), 1u);
    ASSERT_EQ(moved.GetPolyline().size(), 1u);
    EXPECT_TRUE(base.GetPolyline()[0].second && moved.GetPolyline()[0].second) << "closed sections";
    EXPECT_TRUE(SameMeasure(SectionLength(base), SectionLength(moved), r, 1, ModelSize(*model), 1e-13));

    // The same plane given by another of its points, far out on it: the
    // same section (the plane has no place of its own but the plane).
    const ON_Plane far(twinPlane.origin + 1e5 * twinPlane.xaxis - 1e5 * twinPlane.yaxis, twinPlane.zaxis);
    const Vy::VyaPolygonSlicer again(tolerance * r.LengthFactor(), Vertices(twin), Triangles(twin),
                                     r.kind == Kind::Permute ? ON_Plane(plane.origin + 1e5 * plane.xaxis, plane.zaxis)
                                                             : far);
    ASSERT_EQ(again.GetPolyline().size(), 1u);
    // Stated bound: the far origin is held to the doubles near 1e5, so the
    // plane it gives lies up to half their step off the plane given beside
    // the model; a section of this sphere changes its length by less than
    // 2 pi times such a shift.
    const double shift = 0.5 * DBL_EPSILON * (1e5 + Reach(ModelSize(*model), r) * r.LengthFactor());
    EXPECT_NEAR(SectionLength(moved), SectionLength(again), ON_2PI * shift + 1e-13 * ModelSize(*model) * r.LengthFactor())
        << "the plane through a point of it 1e5 away";
}

void PolygonSlicerRefuses()
{
    const MeshPtr model = Sphere();
    for (double bad : NonFiniteValues())
    {
        // A plane that is not finite cuts nothing.
        const Vy::VyaPolygonSlicer a(1e-9, Vertices(model), Triangles(model),
                                     ON_Plane(ON_3dPoint(0, bad, 0), ON_3dVector(0, 0, 1)));
        EXPECT_TRUE(a.GetPolyline().empty()) << "a plane through " << bad;
        // A corner that is not finite: its triangles are cut by nothing,
        // the others as before; the walk ends.
        MeshPtr broken = Sphere();
        (*broken->GetModifiableVertexArray())[5].z = bad;
        const Vy::VyaPolygonSlicer b(1e-9, Vertices(broken), Triangles(broken),
                                     ON_Plane(ON_3dPoint(0, 0, 0.3), ON_3dVector(0, 0, 1)));
        for (const auto& [points, closed] : b.GetPolyline())
            for (const auto& p : points)
                EXPECT_TRUE(IsFinite(p.m_point)) << "a section point from a corner at " << bad;
    }
}

// The area of a mesh's outline seen along a direction.
void ProjectionArea(const Relation& r)
{
    const MeshPtr model = Sphere();
    const ON_3dVector direction(0.2, -0.3, 1.0);
    const double base = Vy::VyaCalcProjectionArea(direction, {model});
    const double twin = Vy::VyaCalcProjectionArea(r.kind == Kind::Permute ? direction : r.ApplyToVector(direction),
                                                  {Twin(*model, r)});
    EXPECT_GT(base, 3.0);
    EXPECT_TRUE(SameMeasure(base, twin, r, 2, ModelSize(*model), 1e-12));
}

void ProjectionAreaRefuses()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr broken = Sphere();
        (*broken->GetModifiableVertexArray())[7].x = bad;
        const double area = Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), {broken});
        EXPECT_TRUE(area == -1.0 || (std::isfinite(area) && area > 0.0)) << "area " << area << " with a corner at " << bad;
        EXPECT_EQ(Vy::VyaCalcProjectionArea(ON_3dVector(bad, 0, 1), {Sphere()}), -1.0) << "along " << bad;
    }
}

// The area a mesh covers seen along a direction, counted in the pixels of a
// bitmap stretched over the projected box. Stated bound: the bitmap's
// resolution, a pixel's width along the outline (its perimeter of about 7
// over a bitmap of 256 pixels across 2.4).
void RasterizedProjectionArea(const Relation& r)
{
    const MeshPtr model = Sphere();
    const ON_3dVector direction(0.0, 0.0, 1.0);
    const CSize bitmap(256, 256);
    const double base = Vy::VyaCalcProjectionAreaByRasterize(bitmap, direction, {model});
    const double twin = Vy::VyaCalcProjectionAreaByRasterize(
        bitmap, r.kind == Kind::Permute ? direction : r.ApplyToVector(direction), {Twin(*model, r)});
    EXPECT_NEAR(base, M_PI, 0.1);
    EXPECT_NEAR(base, twin / r.Factor(2), 7.0 * 2.4 / 256) << "pixels: " << base << " and " << twin / r.Factor(2);
}

void RasterizedProjectionAreaRefuses()
{
    for (double bad : NonFiniteValues())
    {
        MeshPtr broken = Sphere();
        (*broken->GetModifiableVertexArray())[7].x = bad;
        const double area = Vy::VyaCalcProjectionAreaByRasterize(CSize(64, 64), ON_3dVector(0, 0, 1), {broken});
        EXPECT_FALSE(std::isfinite(area) && area > 100.0) << "area " << area << " with a corner at " << bad;
        EXPECT_EQ(Vy::VyaCalcProjectionAreaByRasterize(CSize(64, 64), ON_3dVector(bad, 0, 1), {Sphere()}), 0.0)
            << "along " << bad;
    }
}

// Point clusters: chains of near points, and boxes grown round seeds.
void Clustering(const Relation& r)
{
    std::vector<ON_3dPoint> points;
    for (const ON_3dPoint& centre : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0.5, 0), ON_3dPoint(0.25, 1, 0.75)})
        for (const ON_3dPoint& p : QueryPoints(30))
            points.push_back(centre + 0.05 * ON_3dVector(p.x, p.y, p.z));
    const double size = ModelSize(points);
    std::vector<ON_3dPoint> centres, twinCentres;
    std::vector<size_t> labels, twinLabels;
    const size_t n = Vy::VyaClusteringPointsByDisjointSet(points, centres, labels, 0.15);
    const size_t m = Vy::VyaClusteringPointsByDisjointSet(Twin(points, r), twinCentres, twinLabels,
                                                          0.15 * r.LengthFactor());
    ASSERT_EQ(n, 3u);
    ASSERT_EQ(n, m);
    // The same clusters as sets: their means.
    auto less = [](const ON_3dPoint& a, const ON_3dPoint& b) { return a.x + 2 * a.y < b.x + 2 * b.y; };
    std::vector<ON_3dPoint> back;
    for (const ON_3dPoint& c : twinCentres)
        back.push_back(r.Unapply(c));
    std::sort(centres.begin(), centres.end(), less);
    std::sort(back.begin(), back.end(), less);
    for (size_t i = 0; i < n; ++i)
        EXPECT_TRUE(SamePoint(centres[i], r.Apply(back[i]), r, size, 1e-14));

    centres.clear();
    twinCentres.clear();
    const ON_3dVector half(0.1, 0.1, 0.1);
    const size_t nb = Vy::VyaClusteringPointsByDisjointBox(points, centres, labels, half);
    const size_t mb = Vy::VyaClusteringPointsByDisjointBox(Twin(points, r), twinCentres, twinLabels,
                                                           r.LengthFactor() * half);
    EXPECT_EQ(nb, mb) << "clusters by boxes";
}

void ClusteringRefuses()
{
    // A NaN point is a cluster of its own (or none); never a hang.
    for (double bad : NonFiniteValues())
    {
        std::vector<ON_3dPoint> points = QueryPoints(20);
        points[3].x = bad;
        std::vector<ON_3dPoint> centres;
        std::vector<size_t> labels;
        Vy::VyaClusteringPointsByDisjointSet(points, centres, labels, 0.5);
        EXPECT_EQ(labels.size(), points.size());
        for (const ON_3dPoint& c : centres)
            if (!IsFinite(c))
            {
                EXPECT_EQ(std::count(labels.begin(), labels.end(), size_t(&c - centres.data())), 1)
                    << "only the point at " << bad << " lies in a cluster that is nowhere";
            }
    }
}

// Mean and scatter of points.
void PointStatistics(const Relation& r)
{
    const std::vector<ON_3dPoint> points = QueryPoints(50);
    const std::vector<ON_3dPoint> twin = Twin(points, r);
    const Vy::VyaPointsStatistics base(&points), moved(&twin);
    const double size = ModelSize(points);
    EXPECT_TRUE(SamePoint(base.GetMean(), moved.GetMean(), r, size, 1e-14));
    const ON_Matrix a = base.GetCovariance(), b = moved.GetCovariance();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
        {
            const double sign = r.FlipsOrientation() && (i == 0) != (j == 0) ? -1.0 : 1.0;
            // n points' squared spreads: the tolerance of one area times n.
            EXPECT_TRUE(SameMeasure(a[i][j], b[i][j], r, 2, size, 1e-14 * points.size(), sign))
                << "scatter " << i << ", " << j;
        }
}

void PointStatisticsRefuses()
{
    for (double bad : NonFiniteValues())
    {
        std::vector<ON_3dPoint> points = QueryPoints(10);
        points[2].z = bad;
        const Vy::VyaPointsStatistics statistics(&points);
        EXPECT_FALSE(IsFinite(statistics.GetMean())) << "the mean of points with one at " << bad;
    }
    std::vector<ON_3dPoint> huge = {ON_3dPoint(DBL_MAX, -DBL_MAX, 1), ON_3dPoint(DBL_MAX, -DBL_MAX, 1)};
    const Vy::VyaPointsStatistics statistics(&huge);
    EXPECT_TRUE(SamePoint(huge[0], statistics.GetMean(), Translate(0), 0.0, 0.0)) << "the mean of equal points";
}

// The constrained Delaunay triangulation of points inside a square.
void Delaunay(const Relation& r)
{
    namespace Cdt = Vy::DelaunayTriangulator;
    std::vector<ON_2dPoint> points = {ON_2dPoint(-2, -2), ON_2dPoint(2, -2), ON_2dPoint(2, 2), ON_2dPoint(-2, 2)};
    for (const ON_2dPoint& p : Flat(QueryPoints(60)))
        points.emplace_back(p.x * 0.9, p.y * 0.9);
    const std::vector<Cdt::Constraint> square = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 0, 1, 0}};
    // Where each point of the model went in the twin.
    std::vector<size_t> place(points.size());
    for (size_t i = 0; i < place.size(); ++i)
        place[i] = i;
    if (r.kind == Kind::Permute)
    {
        const std::vector<size_t> order = Permutation(points.size(), r.seed);
        for (size_t i = 0; i < order.size(); ++i)
            place[order[i]] = i;
    }
    auto run = [&](const std::vector<ON_2dPoint>& input, bool mirrored, bool twin) {
        std::vector<Cdt::Point> cdt;
        for (size_t i = 0; i < input.size(); ++i)
            cdt.push_back({input[i].x, input[i].y, i + 1});
        std::vector<Cdt::Constraint> loop = square;
        if (twin)
            for (auto& c : loop)
                c = {place[c.m_nStart], place[c.m_nEnd], c.m_nLoopTag, c.m_nDatum};
        if (mirrored) // the outer loop runs the other way round in the mirror
            for (auto& c : loop)
                std::swap(c.m_nStart, c.m_nEnd);
        Cdt::DelaunayTriangulator triangulator;
        EXPECT_TRUE(triangulator.Triangulate(cdt, loop));
        std::vector<Cdt::TriangleFace> faces;
        std::vector<Cdt::TriangleHalfEdge> halfEdges;
        std::vector<Cdt::TriangleVertex> vertices;
        triangulator.RetrieveTriangles(faces, halfEdges, vertices);
        // As a mesh over the input's numbering, for comparing as sets.
        std::vector<ON_3dPoint> corners;
        std::vector<VyaMeshPrimitive::TriangleIndex> triangles;
        // (the plane of the twin lifted to where the twin's z = 0 lies)
        const double z = twin ? r.Apply(ON_3dPoint(0, 0, 0)).z : 0.0;
        for (const auto& v : vertices)
            corners.emplace_back(v.m_point.x, v.m_point.y, z);
        for (const auto& f : faces)
            triangles.emplace_back(f.GetVertex(halfEdges, 0), f.GetVertex(halfEdges, 1), f.GetVertex(halfEdges, 2));
        return TestMeshes::MakeMesh(corners, triangles);
    };
    const MeshPtr base = run(points, false, false);
    const MeshPtr twin = run(Twin(points, r), r.FlipsOrientation(), true);
    EXPECT_EQ(Triangles(base).size(), 2 * points.size() - 6) << "a triangulation of the square";
    EXPECT_TRUE(SameTriangles(*base, *twin, r, ModelSize(*base), 1e-15, r.FlipsOrientation()));
}

void DelaunayRefuses()
{
    namespace Cdt = Vy::DelaunayTriangulator;
    for (double bad : NonFiniteValues())
        for (double far : ExtremeValues())
        {
            std::vector<Cdt::Point> points = {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {bad, 0.5, 5}};
            Cdt::DelaunayTriangulator triangulator;
            EXPECT_FALSE(triangulator.Triangulate(points, {})) << "a point at " << bad;
            points.back().m_dX = far;
            // Finite but far: a triangulation, or false; never a crash.
            (void)triangulator.Triangulate(points, {});
        }
}

// Values interpolated over scattered points (the datum of each point a
// value of its own).
class ValueInterpolator : public Vy::DelaunayTriangulator::DelaunayInterpolatorImple
{
public:
    std::vector<double> m_values;

    size_t InterpolateDatum(size_t a, size_t b, double t) override
    {
        m_values.push_back((1.0 - t) * m_values.at(a) + t * m_values.at(b));
        return m_values.size() - 1;
    }
    void Base(const std::vector<ON_2dPoint>& points, const std::vector<double>& values)
    {
        m_values = values;
        std::vector<Vy::DelaunayTriangulator::Point> input;
        for (size_t i = 0; i < points.size(); ++i)
            input.push_back({points[i].x, points[i].y, IndexToAttr(i)});
        TriangulateBaseDatum(input, {});
    }
    using Vy::DelaunayTriangulator::DelaunayInterpolatorImple::GetNearestTriangleDatumUV;

    double ValueAt(const ON_2dPoint& p) const
    {
        boost::array<size_t, 3> indices{};
        ON_2dPoint uv;
        GetNearestTriangleDatumUV(p, indices, uv);
        return (1.0 - uv.x - uv.y) * m_values.at(indices[0]) + uv.x * m_values.at(indices[1]) +
               uv.y * m_values.at(indices[2]);
    }
};

void DelaunayInterpolation(const Relation& r)
{
    std::vector<ON_2dPoint> points = Flat(QueryPoints(40));
    std::vector<double> values;
    for (const ON_2dPoint& p : points)
        values.push_back(std::sin(p.x) + p.y * p.y);
    ValueInterpolator base, twin;
    base.Base(points, values);
    if (r.kind == Kind::Permute)
        twin.Base(Permuted(points, r.seed), Permuted(values, r.seed));
    else
        twin.Base(Twin(points, r), values);
    for (const ON_2dPoint& q : Flat(QueryPoints(30)))
    {
        const ON_2dPoint p(q.x * 0.8, q.y * 0.8);
        const double a = base.ValueAt(p);
        const double b = twin.ValueAt(r.kind == Kind::Permute ? p : r.Apply(p));
        // Values (not lengths): the weights are ratios of lengths, so their
        // tolerance is a length's over the model's size of 4, times the
        // values' range of about 5.
        EXPECT_NEAR(a, b, 5.0 * LengthTolerance(4.0, 1e-12, r) / 4.0) << "at " << p.x << ", " << p.y;
    }
}

void DelaunayInterpolationRefuses()
{
    std::vector<ON_2dPoint> points = Flat(QueryPoints(20));
    std::vector<double> values(points.size(), 1.0);
    ValueInterpolator interpolator;
    interpolator.Base(points, values);
    for (double bad : NonFiniteValues())
    {
        boost::array<size_t, 3> indices{};
        ON_2dPoint uv;
        EXPECT_THROW(interpolator.GetNearestTriangleDatumUV(ON_2dPoint(bad, 0.5), indices, uv), std::runtime_error)
            << "a query at " << bad;
    }
}

// Where a line meets a mesh.
void LineMeshIntersection(const Relation& r)
{
    const MeshPtr model = Sphere();
    const MeshPtr twin = Twin(*model, r);
    for (const ON_3dPoint& q : QueryPoints(30))
    {
        const ON_Line line(q, ON_3dPoint(0.25, -0.125, 0.375) + 0.3 * ON_3dVector(q.y, q.z, q.x));
        std::multimap<double, size_t> base, moved;
        Vy::CalcIntersectionLineMesh(line, *model, base);
        Vy::CalcIntersectionLineMesh(ON_Line(r.Apply(line.from), r.Apply(line.to)), *twin, moved);
        ASSERT_EQ(base.size(), moved.size());
        auto a = base.begin();
        for (auto b = moved.begin(); b != moved.end(); ++a, ++b)
            EXPECT_TRUE(SamePoint(line.PointAt(a->first), r.Apply(line.PointAt(b->first)), r, 4.0, 1e-12));
    }
}

void LineMeshIntersectionRefuses()
{
    const MeshPtr model = Sphere();
    for (double bad : NonFiniteValues())
    {
        std::multimap<double, size_t> hits;
        Vy::CalcIntersectionLineMesh(ON_Line(ON_3dPoint(0, 0, -5), ON_3dPoint(0, bad, 5)), *model, hits);
        EXPECT_TRUE(hits.empty()) << "a line through " << bad;
    }
}

// Polygon faces cut into triangles over their corners, and through the
// Delaunay triangulator in their own plane.
void PlanarFaces(const Relation& r)
{
    // An L-shaped face tilted out of every axis plane.
    const ON_Plane plane(ON_3dPoint(0.5, 0.25, 0.125), ON_3dVector(0.3, 0.4, 1.0));
    std::vector<ON_3dPoint> corners;
    for (const ON_2dPoint& p : {ON_2dPoint(0, 0), ON_2dPoint(2, 0), ON_2dPoint(2, 1), ON_2dPoint(1, 1),
                                ON_2dPoint(1, 2), ON_2dPoint(0, 2)})
        corners.push_back(plane.PointAt(p.x, p.y));
    std::vector<ON_3dPoint> twin = corners;
    if (r.kind == Kind::Permute) // a face is an outline: only its first corner may move
        std::rotate(twin.begin(), twin.begin() + 1 + r.seed % 5, twin.end());
    else
        for (ON_3dPoint& p : twin)
            p = r.Apply(p);
    const double size = ModelSize(corners);
    auto area = [](const std::vector<ON_3dPoint>& c, const std::vector<Vy::FaceTriangle>& triangles) {
        ON_3dVector sum(0, 0, 0);
        for (const auto& t : triangles)
            sum = sum + ON_CrossProduct(c[t[1]] - c[t[0]], c[t[2]] - c[t[0]]);
        return 0.5 * sum.Length();
    };
    std::vector<Vy::FaceTriangle> a, b;
    ASSERT_TRUE(Vy::TriangulateFaceCorners(corners, a));
    ASSERT_TRUE(Vy::TriangulateFaceCorners(twin, b));
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(SameMeasure(area(corners, a), area(twin, b), r, 2, size, 1e-14));
    std::vector<ON_3dPoint> addedA, addedB;
    a.clear();
    b.clear();
    ASSERT_TRUE(Vy::TriangulatePlanarFace(corners, a, addedA));
    ASSERT_TRUE(Vy::TriangulatePlanarFace(twin, b, addedB));
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(SameMeasure(area(corners, a), area(twin, b), r, 2, size, 1e-13));
    EXPECT_EQ(Vy::IsConvexFace(corners), Vy::IsConvexFace(twin));
    const ON_3dVector n = Vy::NewellNormal(corners), m = Vy::NewellNormal(twin);
    EXPECT_TRUE(SameMeasure(n.Length(), m.Length(), r, 2, size, 1e-14));
}

void PlanarFacesRefuse()
{
    for (double bad : NonFiniteValues())
    {
        const std::vector<ON_3dPoint> corners = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, bad, 0),
                                                 ON_3dPoint(0, 1, 0)};
        std::vector<Vy::FaceTriangle> triangles;
        std::vector<ON_3dPoint> added;
        EXPECT_FALSE(Vy::TriangulateFaceCorners(corners, triangles));
        EXPECT_FALSE(Vy::TriangulatePlanarFace(corners, triangles, added));
        EXPECT_FALSE(Vy::IsConvexFace(corners));
    }
}

// A band of a width along a polyline.
void Band(const Relation& r)
{
    if (r.kind == Kind::Permute)
        return; // a polyline is an order: it has no other
    const std::vector<ON_3dPoint> line = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0.25, 0), ON_3dPoint(2, 0, 0),
                                          ON_3dPoint(2.5, 1, 0)};
    std::vector<ON_3dPoint> twin = Twin(line, r);
    if (r.kind == Kind::Translate) // a band lies in the plane z = 0 of its points
        for (ON_3dPoint& p : twin)
            p.z = 0.0;
    boost::intrusive_ptr<Vy::VyaMesh> a, b;
    ASSERT_TRUE(Vy::CreatePolygonFromPolyline(line, 0.2, a, nullptr));
    ASSERT_TRUE(Vy::CreatePolygonFromPolyline(twin, 0.2 * r.LengthFactor(), b, nullptr));
    EXPECT_EQ(a->GetVertexIndexArray()->size(), b->GetVertexIndexArray()->size());
    double areaA = 0.0, areaB = 0.0;
    for (size_t t = 0; t < a->GetVertexIndexArray()->size(); ++t)
        areaA += a->GetTriangleArea(t);
    for (size_t t = 0; t < b->GetVertexIndexArray()->size(); ++t)
        areaB += b->GetTriangleArea(t);
    EXPECT_TRUE(SameMeasure(areaA, areaB, r, 2, 3.0, 1e-13));
}

void BandRefuses()
{
    boost::intrusive_ptr<Vy::VyaMesh> mesh;
    for (double bad : NonFiniteValues())
    {
        EXPECT_FALSE(Vy::CreatePolygonFromPolyline({ON_3dPoint(0, 0, 0), ON_3dPoint(1, bad, 0)}, 0.2, mesh, nullptr));
        EXPECT_FALSE(Vy::CreatePolygonFromPolyline({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}, bad, mesh, nullptr));
    }
}

// The exact test of two triangles, on corners every relation but a scale of
// 1e-3 keeps exact (multiples of 1/8, moved by whole numbers, scaled by
// 1e3); under that scale only the pairs that neither touch nor lie within a
// rounding of touching.
void TrianglePairCollision(const Relation& r)
{
    using T = std::array<ON_3dPoint, 3>;
    const T base = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
    struct Case
    {
        T other;
        bool collide;
        bool touch;
    };
    const std::vector<Case> cases = {
        {{ON_3dPoint(0.25, 0.25, -0.5), ON_3dPoint(0.375, 0.25, 0.5), ON_3dPoint(0.25, 0.375, 0.5)}, true, false},
        {{ON_3dPoint(0.25, 0.25, 0.125), ON_3dPoint(0.375, 0.25, 0.5), ON_3dPoint(0.25, 0.375, 0.5)}, false, false},
        {{ON_3dPoint(0.75, 0.75, -0.5), ON_3dPoint(0.75, 0.75, 0.5), ON_3dPoint(1.5, 1.5, 0)}, false, false},
        {{ON_3dPoint(0.25, -0.5, 0), ON_3dPoint(0.375, 0.5, 0), ON_3dPoint(1.5, 0.25, 0)}, true, false}, // coplanar
        {{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0.5, -0.5, 0.5)}, true, true},           // a shared edge
        // touching the edge in one point, where the cuts of both planes meet
        // (whether that counts is the test's own to say)
        {{ON_3dPoint(0.5, 0.5, -0.5), ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 0)}, false, true},
    };
    const bool exact = !(r.kind == Kind::Scale && r.amount < 1.0);
    for (const Case& c : cases)
    {
        if (c.touch && !exact)
            continue;
        const bool model = Vy::VyaCollisionDetectionTriangleToTriangle(base.data(), c.other.data());
        if (!c.touch || c.collide)
        {
            EXPECT_EQ(model, c.collide);
        }
        T a, b;
        for (int k = 0; k < 3; ++k)
        {
            if (r.kind == Kind::Permute) // the corners in another turn, the triangles swapped
            {
                a[k] = c.other[(k + r.seed) % 3];
                b[k] = base[(k + 2 * r.seed) % 3];
            }
            else
            {
                a[k] = r.Apply(base[k]);
                b[k] = r.Apply(c.other[k]);
            }
        }
        EXPECT_EQ(Vy::VyaCollisionDetectionTriangleToTriangle(a.data(), b.data()), model)
            << "the pair that " << (model ? "collides" : "lies apart") << (c.touch ? " (touching)" : "");
    }
}

void TrianglePairCollisionRefuses()
{
    // A corner that is not finite collides with nothing; finite corners far
    // out, whose products overflow, end with an answer.
    const std::array<ON_3dPoint, 3> base = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
    for (double bad : NonFiniteValues())
        for (int corner = 0; corner < 3; ++corner)
        {
            std::array<ON_3dPoint, 3> other = {ON_3dPoint(0.25, 0.25, -0.5), ON_3dPoint(0.375, 0.25, 0.5),
                                               ON_3dPoint(0.25, 0.375, 0.5)};
            other[corner].z = bad;
            EXPECT_FALSE(Vy::VyaCollisionDetectionTriangleToTriangle(base.data(), other.data()))
                << "corner " << corner << " at " << bad;
            EXPECT_FALSE(Vy::VyaCollisionDetectionTriangleToTriangle(other.data(), base.data()))
                << "corner " << corner << " at " << bad << ", as the first triangle";
        }
    for (double far : ExtremeValues())
    {
        const std::array<ON_3dPoint, 3> other = {ON_3dPoint(far, 0, 0), ON_3dPoint(far, 1, 0), ON_3dPoint(far, 0, 1)};
        (void)Vy::VyaCollisionDetectionTriangleToTriangle(base.data(), other.data());
    }
}

// Where a line meets a plane given by its equation: the parameter along the
// line is a ratio, the same for every twin. Stated bound: the equation holds
// the plane's distance from the origin, so a point's value is held to the
// doubles near where the twin lies; the parameter moves by that over the
// values' difference along the line (here about 2 a unit of length).
void LinePlane(const Relation& r)
{
    const ON_3dPoint origin(0.25, -0.5, 0.75);
    const ON_3dVector normal(0.3, -0.2, 1.0);
    ON_PlaneEquation plane, twinPlane;
    ASSERT_TRUE(plane.Create(origin, normal));
    ASSERT_TRUE(twinPlane.Create(r.Apply(origin), r.ApplyToVector(normal)));
    for (const ON_3dPoint& q : QueryPoints(40))
    {
        const ON_Line line(q, q + ON_3dVector(0.5 * q.y, q.z + 0.25, -2.0));
        double t = 0.0, u = 0.0;
        ASSERT_TRUE(Vy::IntersectLineWithPlane(line, plane, t));
        if (r.kind == Kind::Permute) // the line run the other way
        {
            ASSERT_TRUE(Vy::IntersectLineWithPlane(ON_Line(line.to, line.from), plane, u));
            u = 1.0 - u;
        }
        else
        {
            ASSERT_TRUE(Vy::IntersectLineWithPlane(ON_Line(r.Apply(line.from), r.Apply(line.to)), twinPlane, u));
        }
        const double rise = std::fabs(plane.ValueAt(line.from) - plane.ValueAt(line.to));
        EXPECT_NEAR(t, u, LengthTolerance(4.0, 1e-14, r) * (1.0 + std::fabs(t)) / rise * 4.0)
            << "line from " << q.x << ", " << q.y << ", " << q.z;
    }
}

void LinePlaneRefuses()
{
    ON_PlaneEquation plane;
    ASSERT_TRUE(plane.Create(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)));
    for (double bad : NonFiniteValues())
    {
        double t = 0.0;
        EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(bad, 0, 1)), plane, t))
            << "a line through " << bad << " (t " << t << ")";
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_FALSE(Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 1)),
                                                ON_PlaneEquation(0, 0, 1, bad), t))
            << "a plane at " << bad;
        EXPECT_TRUE(std::isfinite(t));
    }
    for (double far : ExtremeValues())
    {
        double t = 0.0;
        // Values that overflow: never a parameter that is not a number.
        if (Vy::IntersectLineWithPlane(ON_Line(ON_3dPoint(0, 0, -far), ON_3dPoint(0, 0, far)), plane, t))
        {
            EXPECT_TRUE(std::isfinite(t)) << "a line out to " << far;
        }
    }
}

// The closest pair of two skew lines: the gap between them scales with the
// twin, and the pair's points map back.
void SkewLines(const Relation& r)
{
    const std::vector<ON_3dPoint> queries = QueryPoints(30);
    for (size_t i = 0; i + 1 < queries.size(); i += 2)
    {
        const ON_3dPoint o1 = queries[i], o2 = queries[i + 1];
        const ON_3dVector d1(1.0, 0.25 * o1.x, -0.5), d2(o2.y, 1.0, 0.5 * o2.z);
        const Vy::Line3D a(o1, d1), b(o2, d2);
        double t = 0.0, s = 0.0;
        ASSERT_TRUE(a.CalcNearestPoint(b, t, s));
        const ON_3dPoint pa = a.ParameterToPoint(t), pb = b.ParameterToPoint(s);
        double u = 0.0, v = 0.0;
        if (r.kind == Kind::Permute) // the lines given the other way round
        {
            ASSERT_TRUE(b.CalcNearestPoint(a, v, u));
            EXPECT_TRUE(SamePoint(pa, a.ParameterToPoint(u), r, 4.0, 1e-12));
            EXPECT_TRUE(SamePoint(pb, b.ParameterToPoint(v), r, 4.0, 1e-12));
            continue;
        }
        const Vy::Line3D ta(r.Apply(o1), r.ApplyToVector(d1)), tb(r.Apply(o2), r.ApplyToVector(d2));
        ASSERT_TRUE(ta.CalcNearestPoint(tb, u, v));
        // Stated bound: sin(angle) of these lines is at least 0.3, so the
        // pair moves by a few times the rounding of where the twin lies.
        EXPECT_TRUE(SamePoint(pa, ta.ParameterToPoint(u), r, 4.0, 1e-12));
        EXPECT_TRUE(SamePoint(pb, tb.ParameterToPoint(v), r, 4.0, 1e-12));
    }
}

void SkewLinesRefuse()
{
    const Vy::Line3D line(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    for (double bad : NonFiniteValues())
    {
        double t = 7.0, s = 7.0;
        const Vy::Line3D broken(ON_3dPoint(0, 1, 0), ON_3dVector(0, bad, 1));
        EXPECT_FALSE(line.CalcNearestPoint(broken, t, s) && !(std::isfinite(t) && std::isfinite(s)))
            << "a closest pair that is no number, for a direction through " << bad;
        const Vy::Line3D far(ON_3dPoint(0, bad, 0), ON_3dVector(0, 0, 1));
        EXPECT_FALSE(line.CalcNearestPoint(far, t, s) && !(std::isfinite(t) && std::isfinite(s)))
            << "a closest pair that is no number, for a line through " << bad;
    }
}

// ---------------------------------------------------------------------------
// The table

const std::vector<LibraryRoad>& Roads()
{
    static const std::vector<LibraryRoad> roads = {
        {"ClosestPointOnTriangle", ClosestPointOnTriangle, ClosestPointOnTriangleRefuses},
        {"UnsignedDistanceTree", UnsignedDistanceTree, DistanceTreeRefuses},
        {"SignedDistanceTree", SignedDistanceTree, DistanceTreeRefuses},
        {"KdTreeBoxSearch", KdTreeBoxSearch, PointIndexesRefuse},
        {"KdTableBoxSearch", KdTableBoxSearch, PointIndexesRefuse},
        {"PointOctreeBoxSearch", PointOctreeBoxSearch, PointIndexesRefuse},
        {"LooseOctreeNearestTriangle", LooseOctreeNearestTriangle, LooseOctreeRefuses},
        {"Collisions", Collisions, CollisionsRefuse},
        {"TriangleIntersection", TriangleIntersection, TriangleIntersectionRefuses},
        {"ExactPredicates", ExactPredicates, ExactPredicatesRefuse},
        {"PolygonArea", PolygonArea, PolygonAreaRefuses},
        {"PointInPolygon", PointInPolygon, PointInPolygonRefuses},
        {"PolygonSlicer", PolygonSlicer, PolygonSlicerRefuses},
        {"ProjectionArea", ProjectionArea, ProjectionAreaRefuses},
        {"RasterizedProjectionArea", RasterizedProjectionArea, RasterizedProjectionAreaRefuses},
        {"Clustering", Clustering, ClusteringRefuses},
        {"PointStatistics", PointStatistics, PointStatisticsRefuses},
        {"Delaunay", Delaunay, DelaunayRefuses},
        {"DelaunayInterpolation", DelaunayInterpolation, DelaunayInterpolationRefuses},
        {"LineMeshIntersection", LineMeshIntersection, LineMeshIntersectionRefuses},
        {"PlanarFaces", PlanarFaces, PlanarFacesRefuse},
        {"Band", Band, BandRefuses},
        {"TrianglePairCollision", TrianglePairCollision, TrianglePairCollisionRefuses},
        {"LinePlane", LinePlane, LinePlaneRefuses},
        {"SkewLines", SkewLines, SkewLinesRefuse},
    };
    return roads;
}

INVARIANCE_ROAD_TESTS(GeometryInvariance, Roads);

} // namespace
