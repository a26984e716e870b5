// Speed of the mesh operations on the healing road and of the mesh archive,
// on a sphere-like grid mesh of about two million triangles.
#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include "mesh/VyaMesh.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CFile.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;

// A latitude-longitude sphere whose triangles each carry their own three
// vertices, as an STL reader delivers them before welding.
boost::intrusive_ptr<VyaMesh> MakeSoupSphere(int rings, int segments)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    // Grid corner (r, s) on the unit sphere: r = 0 gives the north pole (0, 0, 1) and r = rings
    // the south pole, whatever s is.
    auto at = [&](int r, int s) {
        const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
        return ON_3dPoint(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    };
    // Each grid quad is cut along one diagonal into two triangles, so 1000 x 1000 quads give
    // 2,000,000 triangles and 6,000,000 vertices. In the pole rows one triangle of each quad has
    // two corners on the pole and so practically no area.
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
            for (const auto& tri : {std::array<std::pair<int, int>, 3>{{{r, s}, {r + 1, s}, {r + 1, s + 1}}},
                                    std::array<std::pair<int, int>, 3>{{{r, s}, {r + 1, s + 1}, {r, s + 1}}}})
            {
                const size_t first = vertices->size();
                // Wrapping ss makes the last column use the angle of column 0, so the corners
                // along the seam are bit for bit equal and can be welded.
                for (const auto& [rr, ss] : tri)
                    vertices->push_back(at(rr, ss % segments));
                triangles->push_back({first, first + 1, first + 2});
            }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

const boost::intrusive_ptr<VyaMesh>& Soup()
{
    // Built on the first call and then shared, so callers must leave it unchanged.
    static const auto soup = MakeSoupSphere(1000, 1000);
    return soup;
}

void BM_MergeWeldsASoup(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Each pass merges into an empty mesh; a target kept across passes would already hold the
        // previous result.
        boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
        VyaMeshPrimitive::Merge(target, {Soup()}, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(target->GetVertexArray()->size());
    }
    state.SetItemsProcessed(state.iterations() * Soup()->GetVertexIndexArray()->size());
}
BENCHMARK(BM_MergeWeldsASoup)->Unit(benchmark::kMillisecond);

void BM_MergeSameData(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Each pass needs its own unwelded copy, because a second call on the same mesh would find
        // the duplicates already merged. The copying is kept off the clock.
        state.PauseTiming();
        auto copy = Soup()->Duplicate();
        state.ResumeTiming();
        copy->MergeSameData();
    }
    state.SetItemsProcessed(state.iterations() * Soup()->GetVertexIndexArray()->size());
}
BENCHMARK(BM_MergeSameData)->Unit(benchmark::kMillisecond);

boost::intrusive_ptr<VyaMeshPrimitive> Welded()
{
    static const auto welded = [] {
        boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
        VyaMeshPrimitive::Merge(target, {Soup()}, nullptr, nullptr, nullptr);
        return target;
    }();
    return welded;
}

void BM_CreateNormalPerTriangle(benchmark::State& state)
{
    // The normals go into a copy; written into the shared welded mesh, they would also end up in
    // what BM_ArchiveRoundTrip stores.
    auto mesh = Welded()->Duplicate();
    for (auto _ : state)
        mesh->CreateNormalPerTriangle();
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexIndexArray()->size());
}
BENCHMARK(BM_CreateNormalPerTriangle)->Unit(benchmark::kMillisecond);

void BM_CreateNormalPerVertex(benchmark::State& state)
{
    auto mesh = Welded()->Duplicate();
    mesh->SetCreaseAngle(0.5);
    for (auto _ : state)
        mesh->CreateNormalPerVertex();
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexIndexArray()->size());
}
BENCHMARK(BM_CreateNormalPerVertex)->Unit(benchmark::kMillisecond);

void BM_ArchiveRoundTrip(benchmark::State& state)
{
    auto mesh = Welded();
    for (auto _ : state)
    {
        CMemFile file;
        {
            // Close hands the file whatever the archive still buffers, and the scope ends the
            // storing archive before the loading one opens on the same file.
            Vy::VymArchive ar(&file, CArchive::store);
            ar.WriteObject(mesh.get());
            ar.Close();
        }
        // Storing leaves the position at the end of the file, where loading would find nothing.
        file.SeekToBegin();
        Vy::VymArchive ar(&file, CArchive::load);
        VyaMesh* read = nullptr;
        ar >> read;
        // The raw pointer filled by the archive is taken over here, so the mesh is released at the
        // end of each pass.
        boost::intrusive_ptr<VyaMesh> owned(read);
        benchmark::DoNotOptimize(owned->GetVertexArray()->size());
    }
    state.SetItemsProcessed(state.iterations() * mesh->GetVertexIndexArray()->size());
}
BENCHMARK(BM_ArchiveRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
