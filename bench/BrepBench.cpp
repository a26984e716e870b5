// Speed of the B-rep checks: the mesh-to-mesh distance of a wavy height
// field of 2 * n * n triangles against a flat one of the same size (every
// sample is reported), vertices only and with three samples inside every
// edge.
#include <cmath>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/brep/MeshDiff.h"
#include "mesh/VyaMesh.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;

// A welded square grid of 2 * n * n triangles lifted by `height(x, y)`.
template <class Height>
boost::intrusive_ptr<VyaMesh> HeightField(size_t n, Height height)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    for (size_t y = 0; y <= n; ++y)
        for (size_t x = 0; x <= n; ++x)
            vertices->emplace_back(double(x), double(y), height(double(x), double(y)));
    for (size_t y = 0; y < n; ++y)
        for (size_t x = 0; x < n; ++x)
        {
            const size_t v = y * (n + 1) + x;
            triangles->push_back({v, v + 1, v + n + 2});
            triangles->push_back({v, v + n + 2, v + n + 1});
        }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

void BM_CheckMeshDist(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    const size_t count = size_t(state.range(1));
    const auto source = HeightField(n, [](double x, double y) { return 1.0 + 0.5 * std::sin(0.3 * x) * std::cos(0.2 * y); });
    const auto target = HeightField(n, [](double, double) { return 0.0; });
    size_t reported = 0;
    for (auto _ : state)
    {
        std::vector<Vy::MeshDiff> diffs;
        Vy::CheckMeshDist(0.1, source, target, count, diffs);
        reported = diffs.size();
        benchmark::DoNotOptimize(diffs.data());
    }
    state.counters["samples"] = double(reported);
    state.SetItemsProcessed(state.iterations() * int64_t(reported));
}
BENCHMARK(BM_CheckMeshDist)->Args({100, 0})->Args({300, 0})->Args({300, 3})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
