// Speed of marching cubes on float signed-distance fields of a torus, 256^3
// and 512^3 grids, with one thread and with all threads: wall seconds per
// extraction and triangles per second.
#include <cmath>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>
#include <omp.h>

#include "volume/polygonize/PolygonizeByMarchingCubes.h"

namespace {

// The torus about the grid's centre in the xy plane: major radius 0.3 n,
// minor radius 0.12 n, x varying fastest. Built once per size.
const std::vector<float>& TorusField(int n)
{
    static std::map<int, std::vector<float>> fields;
    std::vector<float>& field = fields[n];
    if (!field.empty())
        return field;
    field.resize(static_cast<size_t>(n) * n * n);
    const double c = (n - 1) * 0.5, major = 0.3 * n, minor = 0.12 * n;
#pragma omp parallel for schedule(static)
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double x = i - c, y = j - c, z = k - c;
                const double q = std::sqrt(x * x + y * y) - major;
                field[static_cast<size_t>(i) + static_cast<size_t>(n) * (j + static_cast<size_t>(n) * k)] =
                    static_cast<float>(std::sqrt(q * q + z * z) - minor);
            }
    return field;
}

// range(0): grid size; range(1): threads (0: all).
void BM_MarchingCubesTorus(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<float>& field = TorusField(n);
    const int saved = omp_get_max_threads();
    const int threads = state.range(1) == 0 ? omp_get_num_procs() : static_cast<int>(state.range(1));
    omp_set_num_threads(threads);
    size_t triangles = 0;
    for (auto _ : state) {
        auto mesh = VyDicom::PolygonizeByMarchingCubes::Execute(field.data(), n, n, n, 1.0, 1.0, 1.0, 0.0, 0.0,
                                                                false, false, false, nullptr);
        triangles = mesh->GetVertexIndexArray()->size();
        benchmark::DoNotOptimize(mesh);
    }
    omp_set_num_threads(saved);
    state.counters["threads"] = threads;
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["triangles_per_s"] =
        benchmark::Counter(static_cast<double>(triangles) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_MarchingCubesTorus)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
