// Thin and elongated parts: the healer's grid gives the thin axes few and
// small voxels, while the level follows the voxel diagonal and so the long
// axes' voxels. Whatever the aspect, the surface at the level must stay inside
// the grid: closed, and as far out as the level says.
#include "app/heal/PolygonHealer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/volume/PolygonizeFixtures.h"

namespace {

using namespace HealTest;

// A plate of length x width x thickness, bent along its length into a sine
// arch of the given height (flat across its width): a blade-like part whose
// box is thin along z. Closed, welded, outward.
MeshPtr CurvedPlate(double length, double width, double thickness, double arch, int segments)
{
    std::vector<ON_3dPoint> points;
    for (int i = 0; i <= segments; ++i) {
        const double s = static_cast<double>(i) / segments;
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                points.emplace_back(s * length, y * width, arch * std::sin(M_PI * s) + z * thickness);
    }
    const auto at = [](int i, int y, int z) { return static_cast<size_t>(4 * i + 2 * y + z); };
    std::vector<TI> triangles;
    const auto quad = [&triangles](size_t a, size_t b, size_t c, size_t d) {
        triangles.push_back(TI{a, b, c});
        triangles.push_back(TI{a, c, d});
    };
    for (int i = 0; i < segments; ++i) {
        quad(at(i, 0, 0), at(i, 1, 0), at(i + 1, 1, 0), at(i + 1, 0, 0));   // underside
        quad(at(i, 0, 1), at(i + 1, 0, 1), at(i + 1, 1, 1), at(i, 1, 1));   // top
        quad(at(i, 0, 0), at(i + 1, 0, 0), at(i + 1, 0, 1), at(i, 0, 1));   // front edge
        quad(at(i, 1, 0), at(i, 1, 1), at(i + 1, 1, 1), at(i + 1, 1, 0));   // back edge
    }
    quad(at(0, 0, 0), at(0, 0, 1), at(0, 1, 1), at(0, 1, 0));
    quad(at(segments, 0, 0), at(segments, 1, 0), at(segments, 1, 1), at(segments, 0, 1));
    return MakeMesh(std::move(points), std::move(triangles));
}

struct ThinPart
{
    std::string name;
    MeshPtr mesh;
};

// Bars of aspect 10:1 to 1000:1 (thin along y and z) and a bent plate
// (thin along z, and along y at the low resolutions).
std::vector<ThinPart> ThinParts()
{
    std::vector<ThinPart> parts;
    for (double aspect : {10.0, 80.0, 150.0, 300.0, 1000.0})
        parts.push_back({"bar " + std::to_string(static_cast<int>(aspect)) + ":1",
                         MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(aspect, 1, 1))});
    parts.push_back({"curved plate", CurvedPlate(100, 10, 0.1, 1, 200)});
    return parts;
}

// Along every axis, the first and the last voxel centre of the healer's grid
// lie beyond the level and one voxel of that axis from the box, whatever its
// aspect: the marching cubes find the whole surface at the level inside the
// grid, and their outermost cells stay empty.
TEST(CalcHealGrid, TheMarginsHoldTheLevelAndAVoxelOnEveryAxis)
{
    for (const std::array<double, 3>& size : std::vector<std::array<double, 3>>{
             {1, 1, 1}, {100, 50, 10}, {10, 1, 1}, {80, 1, 1}, {1, 300, 1}, {1000, 1, 1}, {300, 300, 1},
             {1000, 1000, 1}, {1, 20, 7}, {1e5, 1, 3}}) {
        const ON_BoundingBox box(ON_3dPoint(-3, 2, 5), ON_3dPoint(-3 + size[0], 2 + size[1], 5 + size[2]));
        for (int resolution : {50, 100, 200, 500, 1000}) {
            SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1] << " x " << size[2] << " at resolution "
                                            << resolution);
            const std::array<int, 3> counts = CalcHealVoxelCounts(resolution, box);
            const HealGrid grid = CalcHealGrid(box, counts);
            const double level = CalcDistanceOffsetLevel(grid.x, grid.y, grid.z, grid.extents);
            const ON_3dVector pitch = grid.Pitch();
            const ON_3dPoint far = grid.origin + grid.x + grid.y + grid.z;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(grid.extents[k], static_cast<size_t>(counts[k] + 2 * grid.margins[k]));
                EXPECT_GE(grid.margins[k], kHealMargin);
                EXPECT_GE(box.m_min[k] - (grid.origin[k] + 0.5 * pitch[k]), level + pitch[k]) << "axis " << k;
                EXPECT_GE((far[k] - 0.5 * pitch[k]) - box.m_max[k], level + pitch[k]) << "axis " << k;
            }
        }
    }
}

// Where the voxels are near cubic the grid is the one of kHealMargin voxels
// on every side, as before: the healed surface of an ordinary part does not
// change. So is it along an axis of no extent, which no margin would widen.
TEST(CalcHealGrid, NearCubicVoxelsKeepTheUsualMargins)
{
    const auto expectUsual = [](const ON_BoundingBox& box, const std::array<int, 3>& counts) {
        const HealGrid grid = CalcHealGrid(box, counts);
        EXPECT_EQ(grid.margins, (std::array<int, 3>{kHealMargin, kHealMargin, kHealMargin}));
        const PaddedGrid usual = CalcPaddedGrid(box, counts, {kHealMargin, kHealMargin, kHealMargin});
        EXPECT_TRUE(grid.origin == usual.origin && grid.x == usual.x && grid.y == usual.y && grid.z == usual.z);
    };
    for (int resolution : {50, 100, 200, 500, 1000}) {
        SCOPED_TRACE(resolution);
        for (const ON_BoundingBox& box : {ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)),
                                          ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(100, 50, 10)),
                                          ON_BoundingBox(ON_3dPoint(1, 2, 3), ON_3dPoint(8, 2, 9))})
            expectUsual(box, CalcHealVoxelCounts(resolution, box));
    }
    // Voxels a fifth as long along z as along x and y need no more.
    expectUsual(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(50, 50, 1)), {50, 50, 5});
}

// The box of the triangles' corners (a piece may share a larger array).
ON_BoundingBox CornerBox(const MeshPtr& mesh)
{
    ON_BoundingBox box;
    const auto& vertices = *mesh->GetVertexArray();
    for (const auto& t : *mesh->GetVertexIndexArray())
        for (size_t corner : t.m_nIndex)
            box.Set(vertices[corner], box.IsValid());
    return box;
}

// Each part at each resolution heals into one closed 2-manifold surface, and
// the surface lies where the level puts it: its box is the input's box grown
// by the level on every side, within one voxel of the grid along each axis
// (a corner of marching cubes lies on a grid line across the axis, or along
// it within its edge of the exact crossing).
TEST(ThinPartHeal, BarsAndACurvedPlateHealClosedAtTheLevelAtEveryResolution)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    for (const ThinPart& part : ThinParts()) {
        ASSERT_TRUE(PolygonizeFixtures::Analyse(*part.mesh).ClosedManifold()) << part.name;
        ON_BoundingBox box;
        part.mesh->CalcBoundingBox(box);
        for (int resolution : {50, 100, 200, 500, 1000}) {
            SCOPED_TRACE(testing::Message() << part.name << " at resolution " << resolution);
            const std::array<int, 3> counts = CalcHealVoxelCounts(resolution, box);
            const HealGrid grid = CalcHealGrid(box, counts);
            const double level = CalcDistanceOffsetLevel(grid.x, grid.y, grid.z, grid.extents);
            const ON_3dVector pitch = grid.Pitch();

            PolygonHealer::MeshList healed;
            try {
                healed = CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, counts, part.mesh)->Heal();
            } catch (const std::exception& error) {
                ADD_FAILURE() << "the heal failed: " << error.what();
                continue;
            }
            ASSERT_EQ(healed.size(), 1u);
            const PolygonizeFixtures::MeshReport report = PolygonizeFixtures::Analyse(*healed.front());
            EXPECT_TRUE(report.ClosedManifold()) << report.freeEdges << " free, " << report.overSharedEdges
                                                 << " over-shared, " << report.misorientedEdges << " misoriented";
            const ON_BoundingBox out = CornerBox(healed.front());
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(out.m_min[k], box.m_min[k] - level, pitch[k]) << "axis " << k;
                EXPECT_NEAR(out.m_max[k], box.m_max[k] + level, pitch[k]) << "axis " << k;
            }
        }
    }
}

} // namespace
