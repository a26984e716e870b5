// Slice images of voxel volumes: the parallel row kernels on an axis slice
// and the plane resampling of an oblique slice.

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/volumedisplay/SliceImages.h"
#include "core/voxel/VoxelTypeDispatch.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Vy;

namespace {

// An n^3 16-bit raster with 8-bit labels in slabs, unit voxels.
boost::intrusive_ptr<VymRasterImage3D> Raster(boost::intrusive_ptr<VymModel>& model, size_t n)
{
    // The model goes back through the reference so that the caller holds it for as long as it uses
    // the raster.
    model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    auto volume = NewVoxelArray<unsigned short>({n, n, n});
    auto labels = NewVoxelArray<unsigned char>({n, n, n});
    for (size_t i = 0; i < volume.num_elements(); ++i) {
        // Keeps bits 16 to 31 of the product, so neighbouring voxels get widely different but
        // repeatable values: 0, 40503 and 15470 for i = 0, 1 and 2.
        volume.data()[i] = static_cast<unsigned short>(i * 2654435761u >> 16);
        // i / (n * n) is the layer along the slowest index, and eight layers share a label: layer
        // 100 gets label 12. For n = 512 the labels run from 0 to 63.
        labels.data()[i] = static_cast<unsigned char>((i / (n * n)) / 8);
    }
    raster->GetModifiableAnyVolumes() = volume;
    raster->GetModifiableAnySegments() = labels;
    // Edges of length n over n voxels make each voxel one unit wide.
    raster->SetVectors(ON_3dVector(double(n), 0, 0), ON_3dVector(0, double(n), 0), ON_3dVector(0, 0, double(n)));
    return raster;
}

void BM_ColourAxisSliceWithLabels(benchmark::State& state)
{
    boost::intrusive_ptr<VymModel> model;
    const auto raster = Raster(model, size_t(state.range(0)));
    auto drawer = std::make_shared<VyvModelDrawer>();
    drawer->Initialize();
    const int dir = int(state.range(1));
    // Takes the middle slice, index 256 for n = 512.
    for (auto _ : state)
        benchmark::DoNotOptimize(GetRasterSliceColorImage(dir, int(state.range(0) / 2), false, raster, drawer.get()));
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_ColourAxisSliceWithLabels)->Args({512, 2})->Args({512, 0})->Unit(benchmark::kMillisecond);

void BM_GrayObliquePlaneSlice(benchmark::State& state)
{
    boost::intrusive_ptr<VymModel> model;
    const size_t n = size_t(state.range(0));
    const auto raster = Raster(model, n);
    const double c = double(n) / 2;
    // Two non-parallel directions span a plane through the volume's centre with its normal along
    // (1, -1, 1), so it is tilted against all three axes.
    const ON_Plane plane(ON_3dPoint(c, c, c), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1));
    for (auto _ : state)
        benchmark::DoNotOptimize(GetRasterSliceGrayScaleImage(plane, false, raster));
}
BENCHMARK(BM_GrayObliquePlaneSlice)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
