// What the healing job promises of its result at every resolution: closed,
// 2-manifold, consistently oriented, no degenerate and no self-intersecting
// triangle, judged by the same finders the job's report uses.
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/heal/PolygonHealDialog.h"
#include "app/meshcmd/MeshDefectFinders.h"
#include "app/meshcmd/TriangleCollision.h"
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

TEST(HealedOutput, IsAClosedManifoldWithoutDegenerateOrCrossingTrianglesAtEveryResolution)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    const MeshPtr input = BrokenAssembly();
    for (int r : {20, 33, 64}) {
        SCOPED_TRACE(r);
        const std::unique_ptr<PolygonHealer> healer =
            CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {r, r, r}, input);
        const PolygonHealer::MeshList results = healer->Heal();
        ASSERT_FALSE(results.empty());
        for (const MeshPtr& mesh : results) {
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
    }
}

} // namespace
