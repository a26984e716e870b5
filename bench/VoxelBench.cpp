// Voxel volumes: down-sampling and Gaussian blur of a 512^3 8-bit raster,
// and the octree store of a 256^3 volume (building it from its stored form
// and converting it back to dense arrays).
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelGaussianBlur.h"
#include "core/voxel/VoxelReduce.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "tests/core/voxel/OctreeTestTrees.h"

namespace {

using namespace Vy;

constexpr size_t kRaster = 512;
constexpr size_t kOctree = 256;

// A 512^3 8-bit volume: a smooth ball with some texture, first index fastest.
const VoxelArray<unsigned char>& Raster512()
{
    static const VoxelArray<unsigned char> array = [] {
        VoxelArray<unsigned char> a = NewVoxelArray<unsigned char>({kRaster, kRaster, kRaster});
        unsigned char* p = a.data();
        for (size_t z = 0; z < kRaster; ++z)
            for (size_t y = 0; y < kRaster; ++y)
                for (size_t x = 0; x < kRaster; ++x)
                {
                    const double dx = double(x) - 256, dy = double(y) - 256, dz = double(z) - 256;
                    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                    *p++ = static_cast<unsigned char>(r < 200 ? 128 + ((x ^ y ^ z) & 63) : (x + y + z) & 15);
                }
        return a;
    }();
    return array;
}

void BM_ReduceVoxelArray512(benchmark::State& state)
{
    const bool pick = state.range(0) != 0;
    const size_t f = size_t(state.range(1));
    const auto& source = Raster512();
    VoxelArray<unsigned char> out = NewVoxelArray<unsigned char>({0, 0, 0});
    for (auto _ : state)
    {
        ReduceVoxelArray(source, out, pick, {f, f, f});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.num_elements()));
    state.SetLabel(pick ? "pick" : "mean");
}
BENCHMARK(BM_ReduceVoxelArray512)->Args({0, 2})->Args({1, 2})->Args({0, 4})->Unit(benchmark::kMillisecond)->UseRealTime();

// The raster form: a new raster with the reduced arrays.
void BM_ReduceVoxelRaster512(benchmark::State& state)
{
    auto model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    raster->GetModifiableAnyVolumes() = Raster512();
    for (auto _ : state)
    {
        boost::intrusive_ptr<VymRasterImage3D> result;
        ReduceVoxel(raster, result, false, {2, 2, 2});
        benchmark::DoNotOptimize(result.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Raster512().num_elements()));
}
BENCHMARK(BM_ReduceVoxelRaster512)->Unit(benchmark::kMillisecond)->UseRealTime();

// Blur in place; arguments: variance, kernel size (0: from the variance).
void BM_GaussianBlur512(benchmark::State& state)
{
    const double v = double(state.range(0));
    const size_t size = size_t(state.range(1));
    auto model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    raster->GetModifiableAnyVolumes() = Raster512();
    for (auto _ : state)
    {
        GaussianBlurVoxel(raster, v, size);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Raster512().num_elements()));
}
BENCHMARK(BM_GaussianBlur512)->Args({1, 0})->Args({2, 0})->Args({4, 9})->Unit(benchmark::kMillisecond)->UseRealTime();

// A 256^3 volume as a stored octree: a ball of value 1 in a field of 0,
// with a finely varying shell, so leaves of every depth occur.
const std::vector<Stored::Octant>& Octants256()
{
    static const std::vector<Stored::Octant> octants =
        Test::OctantsFromDense(8, [](size_t x, size_t y, size_t z) -> std::optional<float> {
            const double dx = double(x) - 128, dy = double(y) - 128, dz = double(z) - 128;
            const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (r < 90)
                return 1.0f;
            if (r < 96)
                return float((x + y + z) % 4) * 0.25f;
            return 0.0f;
        });
    return octants;
}

void BM_OctreeBuild256(benchmark::State& state)
{
    const auto& octants = Octants256();
    for (auto _ : state)
    {
        auto store = VyaOctreeVoxel::New<OctreeLeafBaseType>(Test::Pitch(1), octants);
        benchmark::DoNotOptimize(store.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(octants.size()));
    state.SetLabel(std::to_string(octants.size()) + " octants");
}
BENCHMARK(BM_OctreeBuild256)->Unit(benchmark::kMillisecond)->UseRealTime();

// Dense conversion at the finest depth (argument 0) or one level up (1).
void BM_OctreeConvertVolume256(benchmark::State& state)
{
    const auto store = VyaOctreeVoxel::New<OctreeLeafBaseType>(Test::Pitch(1), Octants256());
    const unsigned char depth = static_cast<unsigned char>(store->DepthMax() - state.range(0));
    VoxelArray<float> out = NewVoxelArray<float>({0, 0, 0});
    for (auto _ : state)
    {
        store->ConvertVolume(out, depth);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(out.num_elements()));
}
BENCHMARK(BM_OctreeConvertVolume256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
