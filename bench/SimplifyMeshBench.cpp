// Mesh reduction speed: a welded sphere of 327,680 triangles halved by each
// method (the reduction dialog's fast step is LazyGreedy with a rate).
#include "volume/simplify/SimplifyMesh.h"

#include "tests/support/TestMeshes.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SimplifySphereToHalf(benchmark::State& state)
{
    const auto method = static_cast<VyDicom::SimplifyMethod>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto sphere = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 10.0, 7);
        state.ResumeTiming();
        VyDicom::SimplifyMesh(method, std::vector<TestMeshes::MeshPtr>{sphere}, 0.5, std::nullopt);
        benchmark::DoNotOptimize(sphere->GetVertexIndexArray()->size());
    }
    state.SetItemsProcessed(state.iterations() * 327680);
}
BENCHMARK(BM_SimplifySphereToHalf)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
