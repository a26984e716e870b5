// Speed of the OpenGL voxeliser on the healing road: a generated torus of
// 100,000 triangles voxelised with the distance-offset method at the
// resolutions 100, 200 and 500 along its longest side, on the healer's padded
// grid. Each run reports the seconds of every phase as counters: cutting and
// stacking along x, y and z (SliceAndStack with the 7-pixel shell) and the
// distance sampling inside the shell (CreateDistanceOffsetVolume), plus the
// number of voxels. A small run first keeps the process's one-time start-up
// (EGL display, GL entry points, worker threads) out of the figures.
//
// Run: build-<dir>/bin/VoxeliseBench (add --benchmark_filter=/500 for one
// resolution). Needs no display: OpenGL runs on Mesa's llvmpipe.
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include <benchmark/benchmark.h>
#include <boost/any.hpp>

#include "app/heal/DistanceOffsetVolume.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"
#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "app/heal/SliceAndStack.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"

namespace {

using Vy::VyaMeshPrimitive;

// A torus with `around` x `across` quads, two triangles each, welded and
// ordered counter-clockwise seen from outside; radii 1 and 0.35, slightly
// squashed so that the three axes differ.
boost::intrusive_ptr<VyaMeshPrimitive> MakeTorus(int around, int across)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    for (int i = 0; i < around; ++i) {
        const double u = 2.0 * std::numbers::pi * i / around;
        for (int j = 0; j < across; ++j) {
            const double v = 2.0 * std::numbers::pi * j / across;
            const double r = 1.0 + 0.35 * std::cos(v);
            vertices->emplace_back(r * std::cos(u), 0.8 * r * std::sin(u), 0.35 * std::sin(v));
        }
    }
    auto at = [&](int i, int j) { return static_cast<size_t>((i % around) * across + (j % across)); };
    for (int i = 0; i < around; ++i)
        for (int j = 0; j < across; ++j) {
            triangles->push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles->push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    boost::intrusive_ptr<VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

const boost::intrusive_ptr<VyaMeshPrimitive>& Torus()
{
    static const auto torus = MakeTorus(250, 200); // 100,000 triangles
    return torus;
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The first voxelisation of a process also opens the EGL display, loads the
// GL entry points and starts the renderer's and the run times' threads; one
// small run before the measured ones keeps that out of the figures.
void WarmUp()
{
    static const bool done = [] {
        auto model = Vy::VymModel::CreateModel();
        auto image = model->Create<Vy::VymRasterImage3D>();
        image->SetVectors(ON_3dVector(3, 0, 0), ON_3dVector(0, 3, 0), ON_3dVector(0, 0, 3));
        image->SetOrigin(ON_3dPoint(-1.5, -1.5, -1.5));
        AllocateVoxelVolume(*image, {16, 16, 16}, {0, 0, 0});
        auto& shell = boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
        SliceAndStack<unsigned char>(Torus(), *image, shell, SliceAxis::X, true, false, nullptr, PolygonToVoxel_OpenGL::kOffsetShellLevel);
        CreateDistanceOffsetVolume(Torus(), image, nullptr);
        return true;
    }();
    benchmark::DoNotOptimize(done);
}

void BM_VoxeliseDistanceOffset(benchmark::State& state)
{
    WarmUp();
    const int resolution = static_cast<int>(state.range(0));
    const auto& mesh = Torus();
    ON_BoundingBox box;
    mesh->CalcBoundingBox(box);
    const std::array<int, 3> counts = CalcHealVoxelCounts(resolution, box);
    const HealGrid grid = CalcHealGrid(box, counts);
    const std::array<int, 3>& margins = grid.margins;
    std::array<double, 4> seconds{};
    for (auto _ : state) {
        auto model = Vy::VymModel::CreateModel();
        auto image = model->Create<Vy::VymRasterImage3D>();
        image->SetOrigin(grid.origin);
        image->SetVectors(grid.x, grid.y, grid.z);
        AllocateVoxelVolume(*image, counts, margins);
        auto& shell = boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
        const SliceAxis axes[3] = {SliceAxis::X, SliceAxis::Y, SliceAxis::Z};
        for (int a = 0; a < 3; ++a) {
            const auto start = std::chrono::steady_clock::now();
            SliceAndStack<unsigned char>(mesh, *image, shell, axes[a], true, a > 0, nullptr, PolygonToVoxel_OpenGL::kOffsetShellLevel);
            seconds[a] = SecondsSince(start);
        }
        const auto start = std::chrono::steady_clock::now();
        auto distances = CreateDistanceOffsetVolume(mesh, image, nullptr);
        seconds[3] = SecondsSince(start);
        benchmark::DoNotOptimize(distances.get());
        state.counters["voxels"] = static_cast<double>(shell.num_elements());
    }
    state.counters["slice_stack_x_s"] = seconds[0];
    state.counters["slice_stack_y_s"] = seconds[1];
    state.counters["slice_stack_z_s"] = seconds[2];
    state.counters["distance_s"] = seconds[3];
    state.counters["total_s"] = seconds[0] + seconds[1] + seconds[2] + seconds[3];
    state.counters["triangles"] = static_cast<double>(mesh->GetVertexIndexArray()->size());
}
BENCHMARK(BM_VoxeliseDistanceOffset)->Arg(100)->Arg(200)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
