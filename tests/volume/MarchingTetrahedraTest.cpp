/*
 * Checks the marching tetrahedra polygoniser on small fields whose surface can be counted by hand,
 * on sampled spheres and on a wave field. Most cases build a value array, run it through Tetra or
 * Execute and measure the mesh with Analyse, which counts triangles, free edges and non-finite
 * vertices and sums a signed volume. Cases that compare two runs, with flipped sign or another
 * thread count, rely on vertices and triangles coming out in the same order, so they compare the
 * arrays or their indices directly.
 */
#include "volume/polygonize/PolygonizeByMarchingTetrahedra.h"

#include "PolygonizeFixtures.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using VyDicom::MarchingTetrahedra;
using VyDicom::PolygonizeByMarchingTetrahedra;
using namespace PolygonizeFixtures;

// Passes the bare data pointer on, so v must hold at least nx * ny * nz values, x varying fastest.
// It takes doubles; the tests on float grids call Execute themselves.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> Tetra(const std::vector<double>& v, int nx, int ny, int nz, double iso,
                                                 bool split4, bool flip = false,
                                                 MarchingTetrahedra::ProgressListener* listener = nullptr)
{
    return PolygonizeByMarchingTetrahedra::Execute(v.data(), nx, ny, nz, 1.0, 1.0, 1.0, iso, 0.0, flip, false,
                                                   split4, listener);
}

TEST(MarchingTetrahedraTables, EdgesAndMasks)
{
    const auto& edges = MarchingTetrahedra::CubeEdges();
    // Corner numbers carry x in bit 0, y in bit 1 and z in bit 2, so the two ends of an edge
    // differ in one bit: {1, 5} runs along z. The order matters as well, since an edge's position
    // here is its bit in the masks checked below.
    const int expected[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                 {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    for (int e = 0; e < 12; ++e) {
        EXPECT_EQ(edges[e][0], expected[e][0]);
        EXPECT_EQ(edges[e][1], expected[e][1]);
    }
    EXPECT_EQ(MarchingTetrahedra::CubeEdgeMasks()[0], 0);
    EXPECT_EQ(MarchingTetrahedra::CubeEdgeMasks()[1], 0b111);   // corner 0 alone: its three edges
    // With all eight corners on one side no edge is cut, the same as for mask 0.
    EXPECT_EQ(MarchingTetrahedra::CubeEdgeMasks()[255], 0);
}

TEST(MarchingTetrahedra, ACentreAboveIsWrappedByAClosedOctahedron)
{
    std::vector<double> v(27, 0.0);
    // Index 13 is 1 + 3 * (1 + 3 * 1), the middle of the 3 x 3 x 3 grid.
    v[13] = 1.0;
    for (bool split4 : {false, true}) {
        auto mesh = Tetra(v, 3, 3, 3, 0.5, split4);
        const MeshReport report = Analyse(*mesh);
        // Each of the 8 cells around the centre gives one vertex, and each of the 6 grid edges
        // leaving it gives one quad. Halved quads make 12 triangles on 8 vertices; split in four
        // they make 24, with a middle vertex each: 8 + 6 = 14.
        EXPECT_EQ(report.triangles, split4 ? 24u : 12u);
        EXPECT_EQ(report.vertices, split4 ? 14u : 8u);
        EXPECT_TRUE(report.ClosedManifold());
        EXPECT_LT(report.volume, 0.0) << "normals point towards rising values: into the centre";
        auto flipped = Tetra(v, 3, 3, 3, 0.5, split4, true);
        EXPECT_GT(Analyse(*flipped).volume, 0.0);
        EXPECT_TRUE(*flipped->GetVertexArray() == *mesh->GetVertexArray()) << "the same vertices";
    }
}

// The edge that triangles 2j and 2j + 1 (the halves of quad j) share.
std::pair<size_t, size_t> Diagonal(const Vy::VyaMeshPrimitive& mesh, size_t j)
{
    const auto& t = *mesh.GetVertexIndexArray();
    // Tries each side of the first half against each side of the second, in both directions,
    // because consistently wound neighbours run their shared side opposite ways.
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) {
            const size_t a = t[2 * j][k], b = t[2 * j][(k + 1) % 3];
            if ((t[2 * j + 1][l] == a && t[2 * j + 1][(l + 1) % 3] == b) ||
                (t[2 * j + 1][l] == b && t[2 * j + 1][(l + 1) % 3] == a))
                return {std::min(a, b), std::max(a, b)};
        }
    // No shared side. A real one joins two different vertices, so {0, 0} cannot be mistaken for a
    // diagonal.
    return {0, 0};
}

TEST(MarchingTetrahedra, FlipSignTakesTheOtherDiagonalWhereTheNormalsDecide)
{
    // Around a lone centre the net is a small cube whose vertex normals point
    // along its space diagonals; on each face the normal test holds for both
    // diagonals alike, so it decides them, and flipSign turns every face's
    // split to the other diagonal.
    std::vector<double> v(27, 0.0);
    v[13] = 1.0;
    auto plain = Tetra(v, 3, 3, 3, 0.5, false);
    auto flipped = Tetra(v, 3, 3, 3, 0.5, false, true);
    // Diagonal reads triangles 2j and 2j + 1 unchecked, so j up to 5 needs all 12.
    ASSERT_EQ(plain->GetVertexIndexArray()->size(), 12u);
    ASSERT_EQ(flipped->GetVertexIndexArray()->size(), 12u);
    for (size_t j = 0; j < 6; ++j) {
        const auto before = Diagonal(*plain, j);
        const auto after = Diagonal(*flipped, j);
        EXPECT_NE(before, std::make_pair(size_t(0), size_t(0))) << j;
        EXPECT_NE(after, std::make_pair(size_t(0), size_t(0))) << j;
        EXPECT_NE(before, after) << "quad " << j;
    }
}

TEST(MarchingTetrahedra, BorderCellsGiveVerticesButNoQuads)
{
    std::vector<double> v(8, 1.0);
    // The three cut edges at corner 0 lie on the grid's border. A quad needs the four cells around
    // an edge, and this grid has one cell.
    v[0] = 0.0;
    auto mesh = Tetra(v, 2, 2, 2, 0.5, false);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 1u);
    EXPECT_TRUE(mesh->GetVertexIndexArray()->empty());
    // Everything below the level, then everything above it: a mesh still comes back, but without
    // triangles.
    for (double fill : {0.0, 2.0}) {
        auto uncut = Tetra(std::vector<double>(27, fill), 3, 3, 3, 1.0, true);
        ASSERT_TRUE(uncut);
        EXPECT_TRUE(uncut->GetVertexIndexArray()->empty());
    }
    // A grid one layer deep has no cells, and the result is null instead of an empty mesh.
    EXPECT_FALSE(Tetra(std::vector<double>(6, 1.0), 3, 2, 1, 0.5, false));
}

TEST(MarchingTetrahedra, SphereIsClosedAndConvergesToTheAnalyticShape)
{
    for (bool split4 : {false, true}) {
        double lastVolumeError = 1;
        for (int n : {12, 24, 48}) {
            // The radius grows with n while the grid step stays 1, so errors are compared relative
            // to the exact volume. At n = 12 the radius is 4.2 about a centre at 5.5, which keeps
            // the surface off the border.
            const double r = n * 0.35;
            const auto values = SampleGrid<float>(n, n, n, SphereDistance(n, r));
            auto mesh = PolygonizeByMarchingTetrahedra::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.0, 0.0,
                                                                false, false, split4, nullptr);
            const MeshReport report = Analyse(*mesh);
            EXPECT_TRUE(report.ClosedManifold()) << n << ": " << report.freeEdges << " free, "
                                                 << report.overSharedEdges << " over-shared";
            EXPECT_EQ(report.nonFiniteVertices, 0u);
            const double volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
            const double area = 4.0 * std::numbers::pi * r * r;
            // Distances rise outwards, so the normals face out and the volume is positive, unlike
            // the lone high centre above.
            EXPECT_GT(report.volume, 0.0);
            const double volumeError = std::fabs(report.volume - volume) / volume;
            EXPECT_LT(volumeError, lastVolumeError);
            lastVolumeError = volumeError;
            if (n == 48) {
                EXPECT_LT(volumeError, 0.01);
                EXPECT_LT(std::fabs(report.area - area) / area, 0.03);
            }
        }
    }
}

TEST(MarchingTetrahedra, NaNElementsGiveNoNaNVertices)
{
    const int n = 12;
    auto values = SampleGrid<double>(n, n, n, SphereDistance(n, 4.0));
    values[5 + 12 * (5 + 12 * 5)] = std::numeric_limits<double>::quiet_NaN();
    // Point (1, 5, 5) has a distance of about 0.56 and its neighbour (2, 5, 5) about -0.43, so
    // this NaN sits at the end of an edge the surface would cross. The one at (5, 5, 5) is deep
    // inside.
    values[1 + 12 * (5 + 12 * 5)] = std::numeric_limits<double>::quiet_NaN();
    for (bool split4 : {false, true}) {
        auto mesh = Tetra(values, n, n, n, 0.0, split4);
        const MeshReport report = Analyse(*mesh);
        EXPECT_GT(report.triangles, 0u);
        EXPECT_EQ(report.nonFiniteVertices, 0u);
    }
}

TEST(MarchingTetrahedra, InfiniteElementsGiveNoNaNVertices)
{
    const int n = 12;
    auto values = SampleGrid<double>(n, n, n, SphereDistance(n, 4.0));
    MakeInfiniteBeyond(values, 1.2, -2.5);
    for (bool split4 : {false, true})
        for (double iso : {0.0, -2.7, 1.5}) {
            auto mesh = Tetra(values, n, n, n, iso, split4);
            const MeshReport report = Analyse(*mesh);
            EXPECT_GT(report.triangles, 0u) << iso;
            EXPECT_EQ(report.nonFiniteVertices, 0u) << "iso " << iso << " split4 " << split4;
        }
}

// Returning false from OnProgress asks the run to stop; the report is stored first, so the
// stopping call is counted too.
struct RecordingListener : MarchingTetrahedra::ProgressListener {
    std::vector<std::pair<int, int>> reports;
    bool stop = false;
    bool OnProgress(int done, int total) override
    {
        reports.emplace_back(done, total);
        return !stop;
    }
};

TEST(MarchingTetrahedra, ReportsEachSlabAndStopsWhenTold)
{
    const std::vector<double> v(27, 0.0);
    RecordingListener listener;
    Tetra(v, 3, 3, 3, 1.0, false, false, &listener);
    // Three layers of points make two slabs, reported in order even though no value reaches the
    // level.
    EXPECT_EQ(listener.reports, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    RecordingListener stopper;
    stopper.stop = true;
    EXPECT_FALSE(Tetra(v, 3, 3, 3, 1.0, false, false, &stopper));
    EXPECT_EQ(stopper.reports.size(), 1u);
}

TEST(MarchingTetrahedra, TheMeshDoesNotDependOnTheNumberOfThreads)
{
    const int n = 64;
    const auto values = SampleGrid<float>(n, n, n, [](int i, int j, int k) {
        return std::sin(0.4 * i) + std::cos(0.3 * j) + std::sin(0.5 * k + 0.2 * i);
    });
    const int saved = omp_get_max_threads();
    for (bool split4 : {false, true}) {
        omp_set_num_threads(1);
        auto single = PolygonizeByMarchingTetrahedra::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.1, 0.0,
                                                              false, true, split4, nullptr);
        // Asks for at least four threads, so that the comparison means something on a machine with
        // fewer cores.
        omp_set_num_threads(std::max(saved, 4));
        auto many = PolygonizeByMarchingTetrahedra::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.1, 0.0,
                                                            false, true, split4, nullptr);
        // Enough quads and vertices to be shared among the threads.
        ASSERT_GT(single->GetVertexArray()->size(), 2u * VyDicom::kMinParallelItems);
        // Exact equality, order included: neither rounding nor numbering may vary with how the
        // work is shared out.
        EXPECT_TRUE(*single->GetVertexArray() == *many->GetVertexArray());
        EXPECT_TRUE(*single->GetVertexIndexArray() == *many->GetVertexIndexArray());
    }
    // The thread count outlives the test, so later tests would otherwise run with the changed one.
    omp_set_num_threads(saved);
}

} // namespace
