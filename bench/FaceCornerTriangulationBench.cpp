// Cost of cutting one large polygon face into triangles over its corners
// (the PLY and OBJ readers' faces): a simple star with spikes (long, thin
// ears), a comb whose back is left with its corners in line, random corners
// whose sides cross everywhere (the bounded fallback), and corners that go
// round three points many times. The star and the three points grow about
// as n times its square root, the others about linearly; a million corners
// take seconds, not hours.
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/geometry/PlanarFaceTriangulation.h"

namespace {

double Unit(std::mt19937& random)
{
    return static_cast<double>(random() >> 8) / 16777216.0;
}

void Cut(benchmark::State& state, const std::vector<ON_3dPoint>& corners)
{
    for (auto _ : state) {
        std::vector<Vy::FaceTriangle> triangles;
        benchmark::DoNotOptimize(Vy::TriangulateFaceCorners(corners, triangles));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corners.size()));
}

void BM_FaceCornersSpikyStar(benchmark::State& state)
{
    std::mt19937 random(5);
    std::vector<ON_3dPoint> corners;
    const auto n = static_cast<size_t>(state.range(0));
    for (size_t i = 0; i < n; ++i) {
        const double angle = 6.283185307179586 * (static_cast<double>(i) + 0.8 * Unit(random)) / static_cast<double>(n);
        const double radius = 0.15 + 0.85 * Unit(random);
        corners.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0);
    }
    Cut(state, corners);
}
BENCHMARK(BM_FaceCornersSpikyStar)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_FaceCornersComb(benchmark::State& state)
{
    const auto teeth = static_cast<size_t>(state.range(0));
    std::vector<ON_3dPoint> corners = {{0, -1, 0}, {2.0 * static_cast<double>(teeth) - 1.0, -1, 0}};
    for (size_t i = teeth; i-- > 0;) {
        const double x = 2.0 * static_cast<double>(i);
        corners.insert(corners.end(), {{x + 1, 10, 0}, {x, 10, 0}});
        if (i > 0)
            corners.insert(corners.end(), {{x, 0, 0}, {x - 1, 0, 0}});
    }
    Cut(state, corners);
}
BENCHMARK(BM_FaceCornersComb)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Corners that go round three points again and again: every corner lies at
// the place of a corner of the ear being tested (the bounded work again).
void BM_FaceCornersOnThreePoints(benchmark::State& state)
{
    std::vector<ON_3dPoint> corners;
    for (int64_t i = 0; i < state.range(0); ++i)
        corners.emplace_back(i % 3 == 1 ? 1.0 : 0.0, i % 3 == 2 ? 1.0 : 0.0, 0.0);
    Cut(state, corners);
}
BENCHMARK(BM_FaceCornersOnThreePoints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_FaceCornersCrossingEverywhere(benchmark::State& state)
{
    std::mt19937 random(5);
    std::vector<ON_3dPoint> corners;
    for (int64_t i = 0; i < state.range(0); ++i)
        corners.emplace_back(Unit(random), Unit(random), 0.0);
    Cut(state, corners);
}
BENCHMARK(BM_FaceCornersCrossingEverywhere)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
