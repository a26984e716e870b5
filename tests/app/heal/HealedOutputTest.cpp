// What the healing job promises of its result at every resolution: closed,
// 2-manifold, consistently oriented, no degenerate and no self-intersecting
// triangle, judged by the same finders the job's report uses.
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/heal/PolygonHealDialog.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/TriangleCollision.h"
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
