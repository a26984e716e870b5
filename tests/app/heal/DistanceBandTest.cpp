// The blocks near a mesh that the healing job measures (MarkDistanceBand),
// against the distance tree's own answers.
#include "HealTestMeshes.h"

#include "app/heal/DistanceBand.h"
#include "app/heal/VoxelGrid.h"
#include "core/geometry/TriangleDistanceTree.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace HealTest;

namespace {

VoxelGrid GridOver(const ON_3dPoint& lo, const ON_3dPoint& hi, std::size_t nx, std::size_t ny, std::size_t nz)
{
    VoxelGrid grid;
    grid.nx = nx;
    grid.ny = ny;
    grid.nz = nz;
    grid.vx = ON_3dVector((hi.x - lo.x) / nx, 0, 0);
    grid.vy = ON_3dVector(0, (hi.y - lo.y) / ny, 0);
    grid.vz = ON_3dVector(0, 0, (hi.z - lo.z) / nz);
    grid.firstCenter = lo + (grid.vx + grid.vy + grid.vz) / 2.0;
    return grid;
}

// Every voxel centre within the reach of a triangle lies in a marked block,
// and a marked block lies no farther than its box grown by the reach allows:
// for a large oblique triangle, a small sphere, a zero-area triangle (its
// sides) and a triangle with a corner without position (nowhere), on grids
// whose last blocks are cut short, on one thread and on several.
TEST(DistanceBand, MarksTheBlocksWithinReachAndNoneFarther)
{
    std::vector<ON_3dPoint> points{{0.1, 0.05, 0.2}, {1.9, 0.4, 0.9}, {0.6, 1.3, 1.45}};
    std::vector<TI> triangles{{0, 1, 2}};
    const MeshPtr sphere = MakeSphere(ON_3dPoint(1.5, 1.1, 0.3), 0.1, 2);
    for (const ON_3dPoint& p : *sphere->GetVertexArray())
        points.push_back(p);
    for (const auto& t : *sphere->GetVertexIndexArray())
        triangles.emplace_back(t[0] + 3, t[1] + 3, t[2] + 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    points.insert(points.end(), {{0.2, 1.4, 0.1}, {0.8, 1.5, 0.1}, {0.5, 1.45, 0.1}, {0.3, nan, 0.4}});
    const std::size_t n = points.size();
    triangles.emplace_back(n - 4, n - 3, n - 2);
    triangles.emplace_back(n - 4, n - 3, n - 1);
    const MeshPtr mesh = MakeMesh(points, triangles);
    const TriangleDistanceTree tree(mesh, DistanceMode::Unsigned);

    const VoxelGrid grid = GridOver(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1.6, 1.5), 43, 29, 34);
    const int threads = omp_get_max_threads();
    for (const double reach : {0.0, 0.07, 0.23}) {
        for (const int team : {1, std::max(threads, 4)}) {
            SCOPED_TRACE(std::to_string(reach) + " on " + std::to_string(team));
            omp_set_num_threads(team);
            const DistanceBandBlocks band = MarkDistanceBand(*mesh, grid, reach);
            omp_set_num_threads(threads);
            ASSERT_EQ(band.counts, (std::array<std::size_t, 3>{11, 8, 9}));
            std::size_t marked = 0;
            for (std::size_t bz = 0; bz < band.counts[2]; ++bz)
                for (std::size_t by = 0; by < band.counts[1]; ++by)
                    for (std::size_t bx = 0; bx < band.counts[0]; ++bx) {
                        const std::size_t lo[3] = {4 * bx, 4 * by, 4 * bz};
                        const std::size_t hi[3] = {std::min(grid.nx, lo[0] + 4) - 1, std::min(grid.ny, lo[1] + 4) - 1,
                                                   std::min(grid.nz, lo[2] + 4) - 1};
                        bool within = false;
                        for (std::size_t z = lo[2]; z <= hi[2]; ++z)
                            for (std::size_t y = lo[1]; y <= hi[1]; ++y)
                                for (std::size_t x = lo[0]; x <= hi[0]; ++x)
                                    within = within || tree.Distance(grid.Center(x, y, z)) <= reach;
                        if (within) {
                            ASSERT_TRUE(band.IsMarked(bx, by, bz)) << bx << " " << by << " " << bz;
                        }
                        if (!band.IsMarked(bx, by, bz))
                            continue;
                        ++marked;
                        // The grown box meets a triangle: the box's middle lies
                        // within its half diagonal plus the grown corner's way.
                        const ON_3dPoint a = grid.Center(lo[0], lo[1], lo[2]);
                        const ON_3dPoint b = grid.Center(hi[0], hi[1], hi[2]);
                        const double bound = 0.5 * (b - a).Length() + reach * std::sqrt(3.0) + 1e-9;
                        ASSERT_LE(tree.Distance(0.5 * (a + b)), bound) << bx << " " << by << " " << bz;
                    }
            EXPECT_GT(marked, 0u);
            EXPECT_LT(marked, band.marks.size());
        }
    }
}

TEST(DistanceBand, RefusesATurnedGridAndABadReach)
{
    const MeshPtr box = MakeBox(ON_3dPoint(0.2, 0.2, 0.2), ON_3dPoint(0.6, 0.7, 0.8));
    VoxelGrid turned = GridOver(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), 8, 8, 8);
    turned.vx.y = 0.01;
    EXPECT_THROW(MarkDistanceBand(*box, turned, 0.1), std::invalid_argument);
    const VoxelGrid grid = GridOver(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), 8, 8, 8);
    for (const double reach : {-0.1, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(MarkDistanceBand(*box, grid, reach), std::invalid_argument);
    VoxelGrid flat = grid;
    flat.vz = ON_3dVector(0, 0, 0);
    EXPECT_THROW(MarkDistanceBand(*box, flat, 0.1), std::invalid_argument);
}

} // namespace
