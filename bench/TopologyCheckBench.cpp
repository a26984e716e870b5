// Speed of the mesh topology check's search on a closed mesh of 1,310,720
// triangles (a torus grid of 1024 x 640 quads): the sorted search the
// command runs against the side maps it used to fill.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "app/meshcmd/CheckMeshCommand.h"
#include "mesh/VyaMesh.h"
#include "ui/ProgressStatusBase.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;

// Vertices are stored ring by ring, so vertex (i, j) has index i * along + j; the triangle corners
// rely on this order.
boost::intrusive_ptr<VyaMesh> MakeTorus(size_t around, size_t along)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    for (size_t i = 0; i < around; ++i)
        for (size_t j = 0; j < along; ++j) {
            // The angle stops one step short of a full turn, so no vertex is duplicated at the
            // seam.
            const double u = 2 * M_PI * static_cast<double>(i) / static_cast<double>(around);
            const double v = 2 * M_PI * static_cast<double>(j) / static_cast<double>(along);
            vertices->emplace_back((3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v));
        }
    // The modulo closes the grid both ways: with 1024 x 640, at(1024, 0) gives 0 and at(0, 640)
    // gives 0. Without it the last quads would index past the rows they should join.
    const auto at = [&](size_t i, size_t j) { return (i % around) * along + (j % along); };
    for (size_t i = 0; i < around; ++i)
        for (size_t j = 0; j < along; ++j) {
            // Both triangles run along the diagonal in opposite directions, so their windings
            // agree.
            triangles->push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles->push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// Built on the first call and then kept, so both benchmarks search the same mesh.
const boost::intrusive_ptr<VyaMesh>& Torus()
{
    static const auto torus = MakeTorus(1024, 640);
    return torus;
}

void BM_TopologySortedSearch(benchmark::State& state)
{
    for (auto _ : state) {
        VyUI::ProgressStatusBase progress;
        const MeshTopologyFaults faults = FindMeshTopologyFaults(*Torus(), &progress);
        benchmark::DoNotOptimize(faults.counts.freeEdges);
    }
    // Items are triangles, so the reported rate is triangles per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Torus()->GetVertexIndexArray()->size()));
}
BENCHMARK(BM_TopologySortedSearch)->Unit(benchmark::kMillisecond);

void BM_TopologySideMaps(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop so that each iteration starts with new maps and its time
        // includes filling and destroying them.
        MeshSideCounts directed, undirected;
        const MeshTopologyCounts counts = CountMeshSides(*Torus(), directed, undirected);
        benchmark::DoNotOptimize(counts.freeEdges);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Torus()->GetVertexIndexArray()->size()));
}
BENCHMARK(BM_TopologySideMaps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
