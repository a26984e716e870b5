// What the healing job promises of its result at every resolution: closed,
// 2-manifold, consistently oriented, no degenerate and no self-intersecting
// triangle, judged by the same finders the job's report uses.
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/heal/PolygonHealDialog.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/TriangleCollision.h"
#include "core/geometry/TriangleIntersection.h"
#include "core/formats/VyxStlPrecision.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/volume/PolygonizeFixtures.h"

namespace {

using namespace HealTest;

// A broken input of the kind the job exists for: two boxes that cut through
// each other and a sphere, with holes, that cuts through both; box faces on
// whole and half voxel positions at some resolutions, so the surface meets
// grid points and cell faces head-on.
MeshPtr BrokenAssembly()
{
    const MeshPtr sphere = WithoutTriangles(MakeSphere(ON_3dPoint(7, 5, 5), 3.3, 3), {0, 7, 40, 41, 200});
    const MeshPtr soup(new Vy::VyaMesh);
    EXPECT_TRUE(Vy::VyaMeshPrimitive::Merge(
        soup, {MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(8, 8, 8)), MakeBox(ON_3dPoint(4, 2, 2), ON_3dPoint(10, 6, 9.5)), sphere},
        nullptr, nullptr, nullptr));
    return soup;
}

// Closed, 2-manifold, outward, no degenerate and no crossing triangle.
void ExpectCleanSolid(const MeshPtr& mesh)
{
    const PolygonizeFixtures::MeshReport report = PolygonizeFixtures::Analyse(*mesh);
    EXPECT_TRUE(report.ClosedManifold()) << report.freeEdges << " free, " << report.overSharedEdges
                                         << " over-shared, " << report.misorientedEdges << " misoriented";
    EXPECT_EQ(report.degenerateTriangles, 0u);
    EXPECT_GT(report.volume, 0.0) << "the surface faces outward";
    std::vector<size_t> degenerate;
    EXPECT_EQ(CollectDegenerateTriangles(mesh, degenerate, nullptr), 0u) << "zero-area or collinear";
    CollisionPairList pairs;
    CollectSelfCollisions(mesh, pairs);
    EXPECT_TRUE(pairs.empty()) << pairs.size() << " crossing pairs";
}

MeshPtr Moved(const MeshPtr& mesh, const ON_3dVector& by)
{
    std::vector<ON_3dPoint> points = *mesh->GetVertexArray();
    for (ON_3dPoint& p : points)
        p = p + by;
    return MakeMesh(points, *mesh->GetVertexIndexArray());
}

// The distance, in voxels, from the vertex nearest to a grid point (a voxel
// centre of the healer's grid for this input and resolution) to that point.
double NearestToAGridPoint(const MeshPtr& healed, const MeshPtr& input, int r)
{
    ON_BoundingBox box;
    input->CalcBoundingBox(box);
    const PaddedGrid grid = CalcPaddedGrid(box, {r, r, r}, {kHealMargin, kHealMargin, kHealMargin});
    const double voxels = r + 2 * kHealMargin;
    const ON_3dVector step(grid.x.x / voxels, grid.y.y / voxels, grid.z.z / voxels);
    double nearest = 1.0;
    for (const ON_3dPoint& p : *healed->GetVertexArray()) {
        double along = 0.0;   // a vertex lies on a grid edge: off the points along one axis only
        for (int k = 0; k < 3; ++k) {
            const double g = (p[k] - (grid.origin[k] + 0.5 * step[k])) / step[k];
            along = std::max(along, std::abs(g - std::round(g)));
        }
        nearest = std::min(nearest, along);
    }
    return nearest;
}

// Both as healed and as the job writes and checks it, in single precision.
// Far from the origin (at 1000) a voxel spans only a few thousand steps of
// single precision, so vertices near grid points come close to one another
// in those steps; every vertex keeps a thousandth of a voxel off the grid
// points, so none merge or come together there.
TEST(HealedOutput, IsAClosedManifoldWithoutDegenerateOrCrossingTrianglesAtEveryResolution)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    for (const double at : {0.0, 1000.0}) {
        const MeshPtr input = Moved(BrokenAssembly(), ON_3dVector(at, at, at));
        for (int r : {20, 33, 64}) {
            SCOPED_TRACE(testing::Message() << "at " << at << ", resolution " << r);
            const std::unique_ptr<PolygonHealer> healer =
                CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {r, r, r}, input);
            const PolygonHealer::MeshList results = healer->Heal();
            ASSERT_FALSE(results.empty());
            for (const MeshPtr& mesh : results) {
                EXPECT_GE(NearestToAGridPoint(mesh, input, r), 1e-3 * (1 - 1e-6)) << "no vertex on a grid point";
                ExpectCleanSolid(mesh);
                SCOPED_TRACE("in single precision");
                ExpectCleanSolid(Vy::RoundToStlPrecision(*mesh));
            }
        }
    }
}

} // namespace

namespace {

// The healed surface of the broken assembly placed at (at, at, at), as the
// job checks and writes it (single precision), and the cells of the grid
// marching cubes made it on.
struct Cells
{
    ON_3dPoint origin;
    ON_3dVector step;
};

struct HealedSurface
{
    MeshPtr mesh;
    Cells cells;
};

HealedSurface HealAsWritten(const MeshPtr& input, int r)
{
    const std::unique_ptr<PolygonHealer> healer =
        CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {r, r, r}, input);
    const PolygonHealer::MeshList results = healer->Heal();
    EXPECT_EQ(results.size(), 1u);
    // Marching cubes run between the centres of the voxels.
    ON_BoundingBox box;
    input->CalcBoundingBox(box);
    const HealGrid grid = CalcHealGrid(box, {r, r, r});
    return {results.empty() ? MakeMesh({}, {}) : MeshPtr(Vy::RoundToStlPrecision(*results.front())),
            Cells{grid.origin + grid.Pitch() * 0.5, grid.Pitch()}};
}

// The pairs the result check's search finds.
CollisionPairList SelfPairs(const MeshPtr& mesh)
{
    CollisionPairList pairs;
    CollectSelfCollisions(mesh, pairs);
    return pairs;
}

// A mesh's arrays, to plant faults in.
struct Editable
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;

    explicit Editable(const MeshPtr& mesh) : points(*mesh->GetVertexArray()), triangles(*mesh->GetVertexIndexArray()) {}
    MeshPtr Mesh() const { return MakeMesh(points, triangles); }
    std::array<ON_3dPoint, 3> Corners(size_t t) const
    {
        return {points[triangles[t][0]], points[triangles[t][1]], points[triangles[t][2]]};
    }
    ON_3dPoint Centre(size_t t) const
    {
        const auto c = Corners(t);
        return ON_3dPoint((c[0].x + c[1].x + c[2].x) / 3, (c[0].y + c[1].y + c[2].y) / 3, (c[0].z + c[1].z + c[2].z) / 3);
    }
    ON_3dVector Normal(size_t t) const
    {
        const auto c = Corners(t);
        ON_3dVector n = ON_CrossProduct(c[1] - c[0], c[2] - c[0]);
        n.Unitize();
        return n;
    }
    // A triangle of three new vertices; its number.
    size_t Add(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
    {
        const size_t base = points.size();
        points.insert(points.end(), {a, b, c});
        triangles.emplace_back(base, base + 1, base + 2);
        return triangles.size() - 1;
    }
};

std::array<long long, 3> CellOf(const ON_3dPoint& p, const Cells& cells)
{
    std::array<long long, 3> c{};
    for (int k = 0; k < 3; ++k)
        c[static_cast<size_t>(k)] = static_cast<long long>(std::floor((p[k] - cells.origin[k]) / cells.step[k]));
    return c;
}

bool InPairs(const CollisionPairList& pairs, size_t t)
{
    return std::any_of(pairs.begin(), pairs.end(), [t](const auto& p) { return p.first == t || p.second == t; });
}

// A copy of the corners rounded to single precision, as a written file
// holds them.
ON_3dPoint Rounded(const ON_3dPoint& p)
{
    return ON_3dPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

} // namespace

// Faults planted in a healed surface as written, each found by the result
// check's search: a vertex moved through a neighbour (its
// triangles folded over the neighbour's), a triangle of a far cell moved by
// whole cells into the cell of another one it crosses, a triangle added in a
// cell crossing one of the cell's own, and near misses of a triangle's copy
// lifted off it by less and by more than the exact test's tolerance, in
// single precision.
TEST(HealedOutput, PlantedCrossingsAreFoundByTheCellWalkAsByTheGenericSearch)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    for (const double at : {0.0, 1000.0}) {
        const HealedSurface healed = HealAsWritten(Moved(BrokenAssembly(), ON_3dVector(at, at, at)), 33);
        const Cells& cells = healed.cells;
        const Editable base(healed.mesh);
        const size_t count = base.triangles.size();
        ASSERT_GT(count, 1000u);
        const double step = std::min({cells.step.x, cells.step.y, cells.step.z});
        struct Plant
        {
            std::string name;
            Editable mesh;
            std::vector<size_t> planted;   // triangles that must be in a pair (or in none)
            bool found;
        };
        std::vector<Plant> plants;

        // A vertex reflected through a neighbour along their edge: the first
        // one whose triangles then cross another one.
        for (size_t t = 0; t < count && plants.size() < 1; t += 97)
            for (int k = 0; k < 3 && plants.size() < 1; ++k) {
                Editable e = base;
                const size_t v = e.triangles[t][k];
                const ON_3dPoint w = e.points[e.triangles[t][(k + 1) % 3]];
                e.points[v] = Rounded(w + (w - e.points[v]));
                CollisionPairList pairs;
                CollectSelfCollisions(e.Mesh(), pairs);
                if (InPairs(pairs, t))
                    plants.push_back({"a vertex moved through a neighbour", e, {t}, true});
            }
        ASSERT_EQ(plants.size(), 1u) << "no vertex move crosses";

        // A far triangle moved by whole cells into the cell of a triangle it
        // then crosses.
        const size_t target = count / 2;
        const auto targetCell = CellOf(base.Centre(target), cells);
        const auto targetCorners = base.Corners(target);
        for (size_t f = 0; f < count && plants.size() < 2; f += 7) {
            const auto farCell = CellOf(base.Centre(f), cells);
            ON_3dVector by;
            bool far = false;
            for (int k = 0; k < 3; ++k) {
                const long long cellsApart = targetCell[static_cast<size_t>(k)] - farCell[static_cast<size_t>(k)];
                far = far || std::abs(cellsApart) >= 4;
                by[k] = static_cast<double>(cellsApart) * cells.step[k];
            }
            if (!far)
                continue;
            const auto c = base.Corners(f);
            const ON_3dPoint a = Rounded(c[0] + by), b = Rounded(c[1] + by), d = Rounded(c[2] + by);
            if (TestTriangleIntersection(a, b, d, targetCorners[0], targetCorners[1], targetCorners[2]) != 1)
                continue;
            Editable e = base;
            const size_t moved = e.Add(a, b, d);
            plants.push_back({"a far triangle moved into another cell", e, {moved, target}, true});
        }
        ASSERT_EQ(plants.size(), 2u) << "no far triangle crosses the target when moved";

        // A triangle inside the target's cell through its centre.
        {
            Editable e = base;
            const ON_3dPoint g = base.Centre(target);
            const ON_3dVector n = base.Normal(target);
            ON_3dVector u = targetCorners[1] - targetCorners[0];
            u.Unitize();
            const double a = 0.05 * step;
            const size_t added = e.Add(Rounded(g + n * a), Rounded(g - n * a + u * a), Rounded(g - n * a - u * a));
            plants.push_back({"two triangles of one cell crossing", e, {added, target}, true});
        }

        // The target's copy lifted off it and slid along one of its edges so
        // that the edges cross: within the tolerance of 1e-5 the two cross,
        // beyond it they are apart. Far from the origin single precision
        // does not hold such a gap.
        if (at == 0.0)
            for (const auto& [gap, found] : {std::pair{4e-6, true}, std::pair{3e-5, false}}) {
                Editable e = base;
                const ON_3dVector lift = base.Normal(target) * gap;
                const ON_3dVector slide = (targetCorners[1] - targetCorners[0]) * 0.3;
                const size_t copy = e.Add(Rounded(targetCorners[0] + lift + slide), Rounded(targetCorners[1] + lift + slide),
                                          Rounded(targetCorners[2] + lift + slide));
                plants.push_back({"a near miss " + std::to_string(gap) + " off a triangle", e, {copy}, found});
            }

        for (const Plant& plant : plants) {
            SCOPED_TRACE(testing::Message() << "at " << at << ": " << plant.name);
            const CollisionPairList pairs = SelfPairs(plant.mesh.Mesh());
            for (size_t t : plant.planted)
                EXPECT_EQ(InPairs(pairs, t), plant.found) << "triangle " << t;
        }
    }
}

