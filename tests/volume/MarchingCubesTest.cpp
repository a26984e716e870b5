#include "volume/polygonize/PolygonizeByMarchingCubes.h"

#include "PolygonizeFixtures.h"
#include "volume/polygonize/PolygonizeByMarchingTetrahedra.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using VyDicom::PolygonizeByMarchingCubes;
using namespace PolygonizeFixtures;

boost::intrusive_ptr<Vy::VyaMeshPrimitive> Cubes(const std::vector<double>& v, int nx, int ny, int nz, double iso,
                                                 bool flip = false, bool air = false,
                                                 PolygonizeByMarchingCubes::ProgressListener* listener = nullptr)
{
    return PolygonizeByMarchingCubes::Execute(v.data(), nx, ny, nz, 1.0, 1.0, 1.0, iso, 0.0, flip, false, air,
                                              listener);
}

TEST(MarchingCubesTables, AreTheClassicTablesInThisCornerNumbering)
{
    const auto& edges = PolygonizeByMarchingCubes::EdgeTable();
    const auto& rows = PolygonizeByMarchingCubes::TriangleTable();
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[255], 0);
    EXPECT_EQ(edges[1], 0x109);
    const auto row = [&](int i) {
        std::vector<int> r;
        for (int8_t e : rows[i])
            if (e >= 0)
                r.push_back(e);
        return r;
    };
    EXPECT_EQ(row(0), std::vector<int>{});
    EXPECT_EQ(row(1), (std::vector<int>{0, 8, 3}));
    EXPECT_EQ(row(3), (std::vector<int>{1, 8, 3, 9, 8, 1}));
    EXPECT_EQ(row(5), (std::vector<int>{0, 8, 3, 1, 2, 10}));
    EXPECT_EQ(row(250), (std::vector<int>{2, 3, 8, 2, 8, 10, 0, 1, 8, 1, 10, 8}));
    EXPECT_EQ(row(254), (std::vector<int>{0, 3, 8}));
    EXPECT_EQ(row(255), std::vector<int>{});
    // Every row cuts exactly the edges of its edge-table entry.
    for (int cube = 0; cube < 256; ++cube) {
        int used = 0;
        for (int e : row(cube))
            used |= 1 << e;
        EXPECT_EQ(used, edges[cube]) << "case " << cube;
    }
}

TEST(MarchingCubes, ASingleCornerAboveGivesOneTriangleFacingIt)
{
    // 2 x 2 x 2, corner (1, 0, 0) above 0.5.
    std::vector<double> v(8, 0.0);
    v[1] = 1.0;
    auto mesh = Cubes(v, 2, 2, 2, 0.5);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertexArray()->size(), 3u);
    ASSERT_EQ(mesh->GetVertexIndexArray()->size(), 1u);
    const auto& p = *mesh->GetVertexArray();
    const auto& t = (*mesh->GetVertexIndexArray())[0];
    const ON_3dVector n = ON_CrossProduct(p[t[1]] - p[t[0]], p[t[2]] - p[t[0]]);
    const ON_3dPoint centre = (p[0] + p[1] + p[2]) / 3.0;
    EXPECT_GT(n * (ON_3dPoint(1, 0, 0) - centre), 0.0) << "the normal points to the corner above";
    for (const ON_3dPoint& q : p)
        EXPECT_NEAR(q.DistanceTo(ON_3dPoint(1, 0, 0)), 0.5, 1e-12);

    // flipSign: the same vertices, the normal away from it.
    auto flipped = Cubes(v, 2, 2, 2, 0.5, true);
    ASSERT_EQ(flipped->GetVertexIndexArray()->size(), 1u);
    const auto& f = *flipped->GetVertexArray();
    const auto& ft = (*flipped->GetVertexIndexArray())[0];
    EXPECT_LT(ON_CrossProduct(f[ft[1]] - f[ft[0]], f[ft[2]] - f[ft[0]]) * (ON_3dPoint(1, 0, 0) - centre), 0.0);
}

// The grid edges that the surface crosses, the air layer's included: one
// vertex each, whichever cells (and threads) reach them.
size_t CutGridEdges(const std::vector<double>& v, int nx, int ny, int nz, double iso, bool air)
{
    const int lo = air ? -1 : 0;
    const auto below = [&](int i, int j, int k) {
        if (i < 0 || j < 0 || k < 0 || i >= nx || j >= ny || k >= nz)
            return true;   // air
        return iso > v[static_cast<size_t>(i + nx * (j + ny * k))];
    };
    const auto real = [&](int i, int j, int k) { return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz; };
    size_t cut = 0;
    for (int k = lo; k < nz - lo; ++k)
        for (int j = lo; j < ny - lo; ++j)
            for (int i = lo; i < nx - lo; ++i)
                for (int axis = 0; axis < 3; ++axis) {
                    const int i2 = i + (axis == 0), j2 = j + (axis == 1), k2 = k + (axis == 2);
                    if (i2 >= nx - lo || j2 >= ny - lo || k2 >= nz - lo)
                        continue;
                    if ((real(i, j, k) || real(i2, j2, k2)) && below(i, j, k) != below(i2, j2, k2))
                        ++cut;
                }
    return cut;
}

TEST(MarchingCubes, EveryCellCaseClosesWithAirAndFacesTheRisingValues)
{
    // All 256 ways to put the corners of one cell above or below the level:
    // with the air layer each must close into a consistently oriented
    // surface, with one vertex per cut grid edge, whose normals point
    // towards the higher values (into the enclosed region), or away from
    // them with flipSign (the complementary rows of the table).
    for (int bits = 1; bits < 256; ++bits) {
        std::vector<double> v(8);
        for (int c = 0; c < 8; ++c)
            v[static_cast<size_t>(c)] = (bits >> c) & 1 ? 1.0 : 0.0;
        for (bool flip : {false, true}) {
            auto mesh = Cubes(v, 2, 2, 2, 0.5, flip, true);
            ASSERT_TRUE(mesh);
            const MeshReport report = Analyse(*mesh);
            EXPECT_TRUE(report.ClosedManifold()) << "case " << bits << (flip ? " flipped: " : ": ")
                                                 << report.freeEdges << " free, " << report.overSharedEdges
                                                 << " over-shared, " << report.misorientedEdges << " misoriented";
            EXPECT_EQ(report.degenerateTriangles, 0u) << bits;
            EXPECT_EQ(report.vertices, CutGridEdges(v, 2, 2, 2, 0.5, true)) << bits;
            EXPECT_TRUE(flip ? report.volume > 0 : report.volume < 0) << "case " << bits << " flip " << flip;
        }
    }
}

TEST(MarchingCubes, OneVertexPerCutGridEdgeAcrossRowsAndThreads)
{
    // A random-looking field large enough for its rows to be shared among
    // threads: the rows meet on y-edges, the slabs on x- and y-edges.
    const int nx = 150, ny = 130, nz = 6;
    const auto v = SampleGrid<double>(nx, ny, nz, [](int i, int j, int k) {
        return std::sin(1.3 * i + 0.7 * j * j) * std::cos(0.9 * j + 1.1 * k * i);
    });
    ASSERT_GE(static_cast<ptrdiff_t>(nx) * ny, VyDicom::kMinParallelItems);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(std::max(saved, 4));
    for (bool air : {false, true}) {
        auto mesh = Cubes(v, nx, ny, nz, 0.05, false, air);
        EXPECT_EQ(mesh->GetVertexArray()->size(), CutGridEdges(v, nx, ny, nz, 0.05, air)) << air;
        EXPECT_EQ(Analyse(*mesh).unusedVertices, 0u);
    }
    omp_set_num_threads(saved);
}

TEST(MarchingCubes, UncutGridsGiveEmptyMeshesAndSmallGridsNone)
{
    const std::vector<double> below(27, 0.0), above(27, 2.0);
    for (const auto* v : {&below, &above}) {
        auto mesh = Cubes(*v, 3, 3, 3, 1.0);
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(mesh->GetVertexIndexArray()->empty());
        EXPECT_TRUE(mesh->GetVertexArray()->empty());
    }
    EXPECT_FALSE(Cubes(std::vector<double>(9, 2.0), 1, 3, 3, 1.0));
}

// One voxel along an axis (a single slice) has no cell of its own, but the
// air on both sides gives it two: it closes into a slab one voxel thick.
TEST(MarchingCubes, WithAirOneSliceClosesIntoASlab)
{
    for (const auto& n : {std::array<int, 3>{3, 3, 1}, std::array<int, 3>{1, 4, 2}, std::array<int, 3>{1, 1, 1}}) {
        const auto mesh = Cubes(std::vector<double>(static_cast<size_t>(n[0] * n[1] * n[2]), 2.0), n[0], n[1], n[2],
                                1.0, false, true);
        ASSERT_TRUE(mesh) << n[0] << " " << n[1] << " " << n[2];
        const MeshReport report = Analyse(*mesh);
        EXPECT_TRUE(report.ClosedManifold());
        EXPECT_LT(report.volume, 0.0) << "facing the rising values, inwards";
        for (const ON_3dPoint& p : *mesh->GetVertexArray())
            EXPECT_TRUE(std::fabs(p.z + 0.5) < 1e-12 || std::fabs(p.z - (n[2] - 0.5)) < 1e-12 ||
                        std::fabs(p.x + 0.5) < 1e-12 || std::fabs(p.x - (n[0] - 0.5)) < 1e-12 ||
                        std::fabs(p.y + 0.5) < 1e-12 || std::fabs(p.y - (n[1] - 0.5)) < 1e-12);
    }
}

TEST(MarchingCubes, WithAirAFullGridClosesIntoItsBox)
{
    const std::vector<double> above(4 * 3 * 5, 2.0);
    auto mesh = Cubes(above, 4, 3, 5, 1.0, false, true);
    const MeshReport report = Analyse(*mesh);
    EXPECT_TRUE(report.ClosedManifold());
    EXPECT_EQ(report.degenerateTriangles, 0u);
    // Halfway to the air: on the faces of the box from -0.5 to n - 0.5,
    // with its edges and corners cut off; the normals point into it, towards
    // the rising values.
    EXPECT_LT(report.volume, -0.85 * 4.0 * 3.0 * 5.0);
    EXPECT_GT(report.volume, -4.0 * 3.0 * 5.0);
    for (const ON_3dPoint& p : *mesh->GetVertexArray()) {
        const bool onFace = std::fabs(p.x + 0.5) < 1e-12 || std::fabs(p.x - 3.5) < 1e-12 ||
                            std::fabs(p.y + 0.5) < 1e-12 || std::fabs(p.y - 2.5) < 1e-12 ||
                            std::fabs(p.z + 0.5) < 1e-12 || std::fabs(p.z - 4.5) < 1e-12;
        EXPECT_TRUE(onFace) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(MarchingCubes, SphereIsClosedAndConvergesToTheAnalyticShape)
{
    double lastVolumeError = 1, lastAreaError = 1;
    for (int n : {12, 24, 48}) {
        const double r = n * 0.35;
        const auto values = SampleGrid<float>(n, n, n, SphereDistance(n, r));
        for (bool flip : {false, true}) {
            auto mesh = PolygonizeByMarchingCubes::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.0, 0.0, flip,
                                                           false, false, nullptr);
            const MeshReport report = Analyse(*mesh);
            EXPECT_TRUE(report.ClosedManifold()) << n << ": " << report.freeEdges << " free, "
                                                 << report.overSharedEdges << " over-shared, "
                                                 << report.misorientedEdges << " misoriented";
            EXPECT_EQ(report.degenerateTriangles, 0u);
            EXPECT_EQ(report.unusedVertices, 0u);
            const double volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
            const double area = 4.0 * std::numbers::pi * r * r;
            // Outward normals without flipSign (rising distance), inward with it.
            EXPECT_GT(flip ? -report.volume : report.volume, 0.0);
            if (flip)
                continue;
            const double volumeError = std::fabs(report.volume - volume) / volume;
            const double areaError = std::fabs(report.area - area) / area;
            EXPECT_LT(volumeError, lastVolumeError) << n;
            EXPECT_LT(areaError, lastAreaError) << n;
            lastVolumeError = volumeError;
            lastAreaError = areaError;
        }
    }
    EXPECT_LT(lastVolumeError, 0.005);
    EXPECT_LT(lastAreaError, 0.01);
}

TEST(MarchingCubes, IsoAtExactVoxelValuesMergesCoincidentVertices)
{
    // Only the centre reaches the iso value, exactly: every vertex falls on
    // it, every triangle collapses, nothing remains.
    std::vector<double> v(27, 0.0);
    v[13] = 1.0;
    auto lone = Cubes(v, 3, 3, 3, 1.0);
    ASSERT_TRUE(lone);
    EXPECT_TRUE(lone->GetVertexIndexArray()->empty());
    EXPECT_TRUE(lone->GetVertexArray()->empty()) << "no vertex without a triangle";

    // An integer-valued ball cut at integer levels: many vertices land on
    // grid points; the result keeps no zero-length side and no stray vertex.
    const int n = 18;
    const auto ball = SampleGrid<double>(n, n, n, [](int i, int j, int k) {
        return std::round(7.0 - std::sqrt((i - 8.5) * (i - 8.5) + (j - 8.0) * (j - 8.0) + (k - 8.2) * (k - 8.2)));
    });
    for (double iso : {1.0, 2.0, 4.0}) {
        auto mesh = Cubes(ball, n, n, n, iso);
        const MeshReport report = Analyse(*mesh);
        EXPECT_GT(report.triangles, 0u);
        EXPECT_EQ(report.degenerateTriangles, 0u) << iso;
        EXPECT_EQ(report.unusedVertices, 0u) << iso;
        EXPECT_EQ(report.freeEdges, 0u) << iso;
    }
}

// Values exactly at the iso value put vertices on grid points, where merging
// them collapses triangles and can pinch the surface into edges of four
// triangles. A corner margin keeps every vertex off the grid points, so the
// surface keeps the topology of its cells: closed, 2-manifold, every triangle
// with an area, and nothing merged (one vertex per cut grid edge).
TEST(MarchingCubes, ACornerMarginKeepsSurfacesThroughGridPointsClosedAndManifold)
{
    const int n = 18;
    const auto ball = SampleGrid<double>(n, n, n, [](int i, int j, int k) {
        return std::round(7.0 - std::sqrt((i - 8.5) * (i - 8.5) + (j - 8.0) * (j - 8.0) + (k - 8.2) * (k - 8.2)));
    });
    std::mt19937 random(5);
    std::uniform_int_distribution<int> level(-1, 1);
    const auto quantised = SampleGrid<float>(n, n, n, [&](int, int, int) { return level(random); });
    struct Case
    {
        const char* name;
        const void* values;
        bool isFloat;
        double iso;
        bool air;
    };
    const Case cases[] = {
        {"ball at 1", ball.data(), false, 1.0, false}, {"ball at 2", ball.data(), false, 2.0, true},
        {"ball at 4", ball.data(), false, 4.0, false}, {"noise at 0", quantised.data(), true, 0.0, true},
        {"noise at 1", quantised.data(), true, 1.0, true},
    };
    bool pinchedWithoutMargin = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolygonizeByMarchingCubes::Options options;
        options.iso = c.iso;
        options.withAir = c.air;
        const auto layout = VyDicom::GridLayout::Contiguous(n, n, n);
        auto run = [&] {
            return c.isFloat ? PolygonizeByMarchingCubes::Execute(static_cast<const float*>(c.values), layout, options)
                             : PolygonizeByMarchingCubes::Execute(static_cast<const double*>(c.values), layout,
                                                                  options);
        };
        const MeshReport plain = Analyse(*run());
        pinchedWithoutMargin = pinchedWithoutMargin || plain.overSharedEdges > 0;

        options.cornerMargin = 1e-3;
        const auto mesh = run();
        const MeshReport report = Analyse(*mesh);
        EXPECT_GT(report.triangles, 0u);
        EXPECT_EQ(report.freeEdges, 0u);
        EXPECT_EQ(report.overSharedEdges, 0u);
        EXPECT_EQ(report.misorientedEdges, 0u);
        EXPECT_EQ(report.degenerateTriangles, 0u);
        EXPECT_EQ(report.unusedVertices, 0u);
        EXPECT_GE(report.triangles, plain.triangles) << "no triangle dropped";
        const auto& points = *mesh->GetVertexArray();
        double smallestArea = std::numeric_limits<double>::max();
        for (const auto& t : *mesh->GetVertexIndexArray())
            smallestArea = std::min(smallestArea,
                                    ON_CrossProduct(points[t[1]] - points[t[0]], points[t[2]] - points[t[0]]).Length());
        EXPECT_GT(smallestArea, 1e-7);
        for (const ON_3dPoint& p : points) {
            const ON_3dPoint grid(std::round(p.x), std::round(p.y), std::round(p.z));
            EXPECT_GE(p.DistanceTo(grid), 1e-3 - 1e-12) << p.x << " " << p.y << " " << p.z;
        }
    }
    EXPECT_TRUE(pinchedWithoutMargin) << "the fields do reach the fault the margin mends";
}

TEST(MarchingCubes, NaNElementsLieOutsideAndGiveNoNaNVertices)
{
    const int n = 12;
    auto values = SampleGrid<float>(n, n, n, SphereDistance(n, 4.0));
    // A hole of NaNs in the middle of the ball, and some on its surface.
    for (size_t i : {size_t(5 + 12 * (5 + 12 * 5)), size_t(6 + 12 * (5 + 12 * 5)), size_t(1 + 12 * (5 + 12 * 5))})
        values[i] = std::numeric_limits<float>::quiet_NaN();
    auto mesh = PolygonizeByMarchingCubes::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.0, 0.0, true, false,
                                                   true, nullptr);
    const MeshReport report = Analyse(*mesh);
    EXPECT_EQ(report.nonFiniteVertices, 0u);
    EXPECT_EQ(report.freeEdges, 0u);
    EXPECT_EQ(report.degenerateTriangles, 0u);
    EXPECT_GT(report.triangles, 0u);
}

TEST(MarchingCubes, InfiniteElementsGiveNoNaNVertices)
{
    // A distance field that is infinite far away and minus infinity deep
    // inside: the crossings next to them lie at the finite end of the edge.
    const int n = 12;
    auto values = SampleGrid<float>(n, n, n, SphereDistance(n, 4.0));
    MakeInfiniteBeyond(values, 1.2, -2.5);
    for (bool air : {false, true})
        for (bool flip : {false, true})
            for (double iso : {0.0, -2.7, 1.5}) {
                auto mesh = PolygonizeByMarchingCubes::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, iso, 0.0,
                                                               flip, false, air, nullptr);
                const MeshReport report = Analyse(*mesh);
                EXPECT_GT(report.triangles, 0u) << iso;
                EXPECT_EQ(report.nonFiniteVertices, 0u) << "iso " << iso << " air " << air << " flip " << flip;
                EXPECT_EQ(report.freeEdges, 0u) << iso;
            }
}

struct RecordingListener : PolygonizeByMarchingCubes::ProgressListener {
    std::vector<std::pair<int, int>> reports;
    int stopAfter = -1;
    bool OnProgress(int done, int total) override
    {
        reports.emplace_back(done, total);
        return stopAfter < 0 || static_cast<int>(reports.size()) < stopAfter;
    }
};

TEST(MarchingCubes, ReportsEachSlabAndStopsWhenTold)
{
    const std::vector<double> v(3 * 3 * 2, 0.0);
    RecordingListener plain;
    Cubes(v, 3, 3, 2, 1.0, false, false, &plain);
    EXPECT_EQ(plain.reports, (std::vector<std::pair<int, int>>{{1, 2}}));
    RecordingListener air;
    Cubes(v, 3, 3, 2, 1.0, false, true, &air);
    EXPECT_EQ(air.reports, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    const auto ball = SampleGrid<double>(10, 10, 10, SphereDistance(10, 3.0));
    RecordingListener stopper;
    stopper.stopAfter = 2;
    EXPECT_FALSE(Cubes(ball, 10, 10, 10, 0.0, false, false, &stopper));
    EXPECT_EQ(stopper.reports.size(), 2u);
}

TEST(MarchingCubes, TheMeshDoesNotDependOnTheNumberOfThreads)
{
    // A wavy torus: many rows with triangles, meeting between threads (the
    // slabs are large enough to be shared among the threads).
    const int nx = 160, ny = 140, nz = 40;
    const auto values = SampleGrid<float>(nx, ny, nz, [](int i, int j, int k) {
        const double x = i - 79.5, y = j - 70.2, z = k - 19.1;
        const double q = std::sqrt(x * x + y * y) - 45.0;
        return std::sqrt(q * q + z * z) - 15.0 + 1.5 * std::sin(0.7 * i) * std::cos(0.5 * j);
    });
    const int n = nx;
    ASSERT_GE(static_cast<ptrdiff_t>(ny) * nx, VyDicom::kMinParallelItems);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    auto single = PolygonizeByMarchingCubes::Execute(values.data(), n, ny, nz, 0.5, 0.5, 0.5, 0.0, 1.0, false,
                                                     true, true, nullptr);
    omp_set_num_threads(std::max(saved, 4));
    auto many = PolygonizeByMarchingCubes::Execute(values.data(), n, ny, nz, 0.5, 0.5, 0.5, 0.0, 1.0, false, true,
                                                   true, nullptr);
    omp_set_num_threads(saved);
    ASSERT_GT(single->GetVertexIndexArray()->size(), 1000u);
    EXPECT_TRUE(*single->GetVertexArray() == *many->GetVertexArray());
    EXPECT_TRUE(*single->GetVertexIndexArray() == *many->GetVertexIndexArray());
    EXPECT_TRUE(Analyse(*many).ClosedManifold());
}

// Every cell polygonised on its own, in the order the mesh lists its
// triangles (slab, row, cell): each triangle's three corner positions. A
// corner outside the grid takes the air value of the nearest grid value, once
// per axis group it lies beyond (slices, then rows and columns), as the
// polygoniser reads its air layer.
std::vector<std::array<double, 9>> CellByCellTriangles(const std::vector<double>& raw, int nx, int ny, int nz,
                                                       double iso, bool flip, bool air, double margin)
{
    const auto read = [&](int x, int y, int z) {
        double v = raw[static_cast<size_t>(std::clamp(x, 0, nx - 1) +
                                           nx * (std::clamp(y, 0, ny - 1) + ny * std::clamp(z, 0, nz - 1)))];
        if (std::isnan(v))
            v = std::numeric_limits<double>::lowest();
        if (z < 0 || z >= nz)
            v = PolygonizeByMarchingCubes::AirValue(v, iso);
        if (x < 0 || x >= nx || y < 0 || y >= ny)
            v = PolygonizeByMarchingCubes::AirValue(v, iso);
        return v;
    };
    const double g = flip ? -1.0 : 1.0;
    const int first = air ? -1 : 0;
    const int corner[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    std::vector<std::array<double, 9>> out;
    for (int z = first; z <= (air ? nz - 1 : nz - 2); ++z)
        for (int y = first; y <= (air ? ny - 1 : ny - 2); ++y)
            for (int x = first; x <= (air ? nx - 1 : nx - 2); ++x) {
                PolygonizeByMarchingCubes::GridCell cell;
                for (int k = 0; k < 8; ++k) {
                    cell.p[k][0] = x + corner[k][0];
                    cell.p[k][1] = y + corner[k][1];
                    cell.p[k][2] = z + corner[k][2];
                    cell.val[k] = g * read(x + corner[k][0], y + corner[k][1], z + corner[k][2]);
                }
                PolygonizeByMarchingCubes::CellTriangle triangles[5];
                const int count = PolygonizeByMarchingCubes::PolygonizeCell(cell, g * iso, triangles, margin);
                for (int t = 0; t < count; ++t) {
                    std::array<double, 9> corners;
                    for (int k = 0; k < 9; ++k)
                        corners[static_cast<size_t>(k)] = triangles[t].p[k / 3][k % 3];
                    out.push_back(corners);
                }
            }
    return out;
}

TEST(MarchingCubes, EveryCrossedCellGivesItsTrianglesInCellOrder)
{
    // Rows of 63 to 130 values (cells on both sides of 64-value boundaries),
    // mostly far below or above the iso value with scattered values across
    // it, crossings at the ends of the rows and at x = 63, 64, 127, 128, and
    // a few NaN values; with and without the air layer, either sign.
    for (const int nx : {63, 64, 65, 130}) {
        const int ny = 6, nz = 5;
        std::mt19937 random(static_cast<unsigned>(nx));
        std::vector<double> values(static_cast<size_t>(nx * ny * nz));
        for (size_t n = 0; n < values.size(); ++n) {
            const int x = static_cast<int>(n % static_cast<size_t>(nx));
            const int z = static_cast<int>(n / static_cast<size_t>(nx * ny));
            const bool mark = random() % 23 == 0 || x == 0 || x == nx - 1 || x == 63 || x == 64 || x == 127 ||
                              x == 128;
            values[n] = (z < 2 ? -5.0 : 5.0) + (mark ? (random() % 2 ? 7.3 : -7.1) : 0.0);
            if (random() % 97 == 0)
                values[n] = std::numeric_limits<double>::quiet_NaN();
        }
        for (const bool air : {false, true})
            for (const bool flip : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "nx " << nx << (air ? ", air" : "") << (flip ? ", flipped" : ""));
                PolygonizeByMarchingCubes::Options options;
                options.iso = 0.25;
                options.flipSign = flip;
                options.withAir = air;
                options.cornerMargin = 1e-3;   // nothing merges: every cell triangle stays
                const auto mesh =
                    PolygonizeByMarchingCubes::Execute(values.data(), VyDicom::GridLayout::Contiguous(nx, ny, nz), options);
                const auto expected = CellByCellTriangles(values, nx, ny, nz, options.iso, flip, air, 1e-3);
                ASSERT_TRUE(mesh);
                ASSERT_GT(expected.size(), 100u);
                const auto& triangles = *mesh->GetVertexIndexArray();
                const auto& vertices = *mesh->GetVertexArray();
                ASSERT_EQ(expected.size(), triangles.size());
                for (size_t t = 0; t < triangles.size(); ++t)
                    for (int k = 0; k < 3; ++k) {
                        const ON_3dPoint& p = vertices[triangles[t][k]];
                        ASSERT_EQ(expected[t][static_cast<size_t>(3 * k)], p.x) << "triangle " << t;
                        ASSERT_EQ(expected[t][static_cast<size_t>(3 * k + 1)], p.y) << "triangle " << t;
                        ASSERT_EQ(expected[t][static_cast<size_t>(3 * k + 2)], p.z) << "triangle " << t;
                    }
            }
    }
}

// A grid of values whose source keeps the side of the surface facing the
// elements `keep` marks.
template <class Keep>
struct KeptSlices : VyDicom::PolygonizeSliceSource
{
    std::vector<double> values;
    int nx = 0, ny = 0, nz = 0;
    Keep keep;

    KeptSlices(std::vector<double> v, int x, int y, int z, Keep k)
        : values(std::move(v)), nx(x), ny(y), nz(z), keep(std::move(k))
    {
    }
    std::array<int, 3> Counts() const override { return {nx, ny, nz}; }
    double Value(int x, int y, int z) const override
    {
        return values[static_cast<size_t>(x) + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z)];
    }
    bool ReadKeptFlags(int z, uint64_t* rows) const override
    {
        const size_t words = VyDicom::FlagWords(nx);
        std::fill(rows, rows + words * static_cast<size_t>(ny), uint64_t(0));
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                if (keep(x, y, z))
                    rows[static_cast<size_t>(y) * words + static_cast<size_t>(x) / 64] |= uint64_t(1) << (x % 64);
        return true;
    }
};

template <class Keep>
KeptSlices<Keep> MakeKeptSlices(std::vector<double> values, int nx, int ny, int nz, Keep keep)
{
    return KeptSlices<Keep>(std::move(values), nx, ny, nz, std::move(keep));
}

// The triangles of a mesh as corner positions, in order.
std::vector<std::array<ON_3dPoint, 3>> TrianglePositions(const Vy::VyaMeshPrimitive& mesh)
{
    std::vector<std::array<ON_3dPoint, 3>> out;
    for (const auto& t : *mesh.GetVertexIndexArray())
        out.push_back({(*mesh.GetVertexArray())[t[0]], (*mesh.GetVertexArray())[t[1]], (*mesh.GetVertexArray())[t[2]]});
    return out;
}

// A source that keeps the side of the surface facing some elements above
// the level gets the triangles of the whole surface that face them, at the
// same places, in the same order, each vertex made once: of a hollow ball
// (below the level within its wall) the outer sheet when the elements
// outside are kept (and the air's sheet around the grid), the inner one when
// those of the cavity are; with and without air and margin, either sign, on
// any number of threads.
TEST(MarchingCubes, ASourceThatKeepsSomeElementsGetsTheTrianglesFacingThem)
{
    const int n = 29;
    const double c = (n - 1) * 0.5;
    const auto radius = [c](int i, int j, int k) {
        return std::sqrt((i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c));
    };
    // The wall lies between radii 6.2 and 10.7.
    const std::vector<double> wall =
        SampleGrid<double>(n, n, n, [&](int i, int j, int k) { return std::fabs(radius(i, j, k) - 8.45) - 2.25; });
    const int threads = omp_get_max_threads();
    for (const bool outside : {true, false})
        for (const bool air : {false, true})
            for (const double margin : {0.0, 1e-3})
                for (const bool flip : {false, true})
                    for (const int team : {1, std::max(threads, 4)}) {
                        SCOPED_TRACE(::testing::Message() << outside << air << margin << flip << team);
                        std::vector<double> values = wall;
                        if (flip)
                            for (double& v : values)
                                v = -v;
                        const auto source = MakeKeptSlices(values, n, n, n, [&](int i, int j, int k) {
                            return (radius(i, j, k) > 8.45) == outside;
                        });
                        PolygonizeByMarchingCubes::Options options;
                        options.iso = flip ? -0.1 : 0.1;
                        options.flipSign = flip;
                        options.withAir = air;
                        options.cornerMargin = margin;
                        omp_set_num_threads(team);
                        const auto whole = PolygonizeByMarchingCubes::Execute(
                            values.data(), VyDicom::GridLayout::Contiguous(n, n, n), options);
                        const auto kept = PolygonizeByMarchingCubes::Execute(source, options);
                        omp_set_num_threads(threads);
                        ASSERT_TRUE(whole && kept);
                        std::vector<std::array<ON_3dPoint, 3>> expected;
                        for (const auto& t : TrianglePositions(*whole)) {
                            const ON_3dPoint centre = (t[0] + t[1] + t[2]) / 3.0;
                            if ((ON_3dPoint(c, c, c).DistanceTo(centre) > 8.45) == outside)
                                expected.push_back(t);
                        }
                        ASSERT_GT(expected.size(), 500u);
                        ASSERT_LT(expected.size(), whole->GetVertexIndexArray()->size());
                        EXPECT_TRUE(TrianglePositions(*kept) == expected);
                        const MeshReport report = Analyse(*kept);
                        EXPECT_TRUE(report.ClosedManifold());
                        EXPECT_EQ(report.unusedVertices, 0u);
                        // Spheres (V = F / 2 + 2 each): the air below the level
                        // closes one more around the grid's border.
                        const size_t sheets = air && !flip && outside ? 2 : 1;
                        EXPECT_EQ(report.vertices, report.triangles / 2 + 2 * sheets);
                    }
}

// In a cell whose two corners above the level touch only at the cell's
// centre (0 and 6), keeping one of them keeps just the triangle around it,
// corners in the same order as in the whole cell.
TEST(MarchingCubes, KeepingOneOfTwoOppositeCornersKeepsItsTriangleAsItWas)
{
    // Corner 0 is (0, 0, 0), corner 6 is (1, 1, 1).
    const std::vector<double> values{1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, 1.0};
    for (const bool first : {true, false}) {
        const auto source =
            MakeKeptSlices(values, 2, 2, 2, [first](int i, int j, int k) { return (i + j + k == 0) == first; });
        PolygonizeByMarchingCubes::Options options;
        options.cornerMargin = 1e-3;
        const auto whole =
            PolygonizeByMarchingCubes::Execute(values.data(), VyDicom::GridLayout::Contiguous(2, 2, 2), options);
        const auto kept = PolygonizeByMarchingCubes::Execute(source, options);
        ASSERT_TRUE(whole && kept);
        const auto all = TrianglePositions(*whole);
        ASSERT_EQ(all.size(), 2u);
        const ON_3dPoint corner = first ? ON_3dPoint(0, 0, 0) : ON_3dPoint(1, 1, 1);
        const auto& expected = all[0][0].DistanceTo(corner) < 1.0 ? all[0] : all[1];
        ASSERT_LT(expected[0].DistanceTo(corner), 1.0);
        const auto one = TrianglePositions(*kept);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_TRUE(one[0] == expected);
        EXPECT_EQ(kept->GetVertexArray()->size(), 3u);
    }
}

TEST(MarchingCubes, ALayoutWithOtherStridesGivesTheSameMesh)
{
    const int nx = 9, ny = 7, nz = 8;
    const auto fastX = SampleGrid<double>(nx, ny, nz, [](int i, int j, int k) { return std::sin(i * 0.9) + std::cos(j * 0.7) + k * 0.2; });
    // The same grid stored with z varying fastest.
    std::vector<double> fastZ(fastX.size());
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i)
                fastZ[static_cast<size_t>(k + nz * (j + ny * i))] = fastX[static_cast<size_t>(i + nx * (j + ny * k))];
    VyDicom::GridLayout layout;
    layout.nx = nx;
    layout.ny = ny;
    layout.nz = nz;
    layout.strideX = ny * nz;
    layout.strideY = nz;
    layout.strideZ = 1;
    auto a = PolygonizeByMarchingCubes::Execute(fastX.data(), nx, ny, nz, 1, 1, 1, 0.5, 0, false, false, true, nullptr);
    auto b = PolygonizeByMarchingCubes::Execute(fastZ.data(), layout, 1, 1, 1, 0.5, 0, false, false, true, nullptr);
    EXPECT_GT(a->GetVertexIndexArray()->size(), 0u);
    EXPECT_TRUE(*a->GetVertexArray() == *b->GetVertexArray());
    EXPECT_TRUE(*a->GetVertexIndexArray() == *b->GetVertexIndexArray());
}

} // namespace

namespace {

TEST(PolygonizeSizes, GridsBeyondTheAddressSpaceAreRefusedBeforeAnythingIsAllocated)
{
    // Counts whose products overflow 64 bits once multiplied by the element
    // sizes: refused with std::overflow_error, never wrapped and never read.
    const float dummy = 0;
    const int huge = std::numeric_limits<int>::max();
    EXPECT_THROW(PolygonizeByMarchingCubes::Execute(&dummy, huge, huge, 2, 1, 1, 1, 0, 0, false, false, false,
                                                    nullptr),
                 std::overflow_error);
    EXPECT_THROW(VyDicom::PolygonizeByMarchingTetrahedra::Execute(&dummy, huge, huge, 2, 1, 1, 1, 0, 0, false,
                                                                  false, false, nullptr),
                 std::overflow_error);
}

// A grid handed over element by element, its flags from those (as a
// block-sparse volume hands its values over), gives the very mesh of the
// array that holds the same values,
// with and without air, margin and flip, on any number of threads.
TEST(MarchingCubes, AGridReadSliceBySliceGivesTheArraysMesh)
{
    struct Slices : VyDicom::PolygonizeSliceSource
    {
        std::vector<float> values;
        int nx, ny, nz;
        std::array<int, 3> Counts() const override { return {nx, ny, nz}; }
        double Value(int x, int y, int z) const override
        {
            return VyDicom::ReadGridValue(
                values[static_cast<size_t>(x) + static_cast<size_t>(nx) * (y + static_cast<size_t>(ny) * z)]);
        }
    };
    Slices source;
    source.nx = 41;
    source.ny = 37;
    source.nz = 29;
    source.values = SampleGrid<float>(source.nx, source.ny, source.nz, [](int i, int j, int k) {
        return std::sin(i * 0.31) + std::cos(j * 0.23) + std::sin(k * 0.17 + i * 0.05);
    });
    const int threads = omp_get_max_threads();
    for (const bool air : {false, true})
        for (const double margin : {0.0, 1e-3})
            for (const bool flip : {false, true})
                for (const int team : {1, std::max(threads, 4)}) {
                    SCOPED_TRACE(::testing::Message() << air << " " << margin << " " << flip << " " << team);
                    PolygonizeByMarchingCubes::Options options;
                    options.iso = 0.4;
                    options.withAir = air;
                    options.cornerMargin = margin;
                    options.flipSign = flip;
                    omp_set_num_threads(team);
                    const auto a = PolygonizeByMarchingCubes::Execute(
                        source.values.data(), VyDicom::GridLayout::Contiguous(source.nx, source.ny, source.nz),
                        options);
                    const auto b = PolygonizeByMarchingCubes::Execute(source, options);
                    omp_set_num_threads(threads);
                    ASSERT_TRUE(a && b);
                    EXPECT_GT(a->GetVertexIndexArray()->size(), 1000u);
                    EXPECT_TRUE(*a->GetVertexArray() == *b->GetVertexArray());
                    EXPECT_TRUE(*a->GetVertexIndexArray() == *b->GetVertexIndexArray());
                }
}

} // namespace
