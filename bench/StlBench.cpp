// Speed of reading (with welding) and writing binary STL files of about one
// million triangles, the size the healing job meets.
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "mesh/VyaMesh.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;

// A latitude-longitude sphere of 2 * rings * segments triangles with shared
// vertices and one normal per triangle.
boost::intrusive_ptr<const VyaMesh> MakeSphere(int rings, int segments)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    // Both poles are full rows of coinciding vertices, so the mesh has (rings + 1) * segments
    // vertices: 501,000 for 500 rings of 1000 segments.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
            vertices->emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    // The modulo joins the last column to column 0, so at(r, 1000) is the same vertex as at(r, 0)
    // and the seam needs no second set of vertices.
    auto at = [segments](int r, int s) { return static_cast<size_t>(r * segments + s % segments); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            triangles->push_back({at(r, s), at(r + 1, s), at(r + 1, s + 1)});
            triangles->push_back({at(r, s), at(r + 1, s + 1), at(r, s + 1)});
        }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    // The normals depend on the vertices and indices, so both arrays must be set first.
    mesh->CreateNormalPerTriangle();
    return mesh;
}

const boost::intrusive_ptr<const VyaMesh>& Sphere()
{
    // Built once and shared by the reading and writing benchmarks; the const element type keeps
    // them from changing it.
    static const auto sphere = MakeSphere(500, 1000);   // 1,000,000 triangles
    return sphere;
}

std::filesystem::path BenchFile(const char* stem)
{
    // The random suffix keeps runs at the same time from using one another's file. Only a path is
    // made here; the export creates the file, and each benchmark removes its own at the end.
    std::random_device random;
    return std::filesystem::temp_directory_path() /
           (std::string("orvath-stlbench-") + stem + "-" + std::to_string(random()) + ".stl");
}

void BM_WriteBinaryStl(benchmark::State& state)
{
    const auto path = BenchFile("write");
    const std::vector<boost::intrusive_ptr<const VyaMesh>> meshes{Sphere()};
    for (auto _ : state)
        if (!Vy::VyxStlExporter::ExportSTL_binary(path.wstring().c_str(), meshes))
            state.SkipWithError("cannot write the STL file");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Sphere()->GetVertexIndexArray()->size()));
    // Each pass writes the same path anew, so the file's size is the bytes of one pass. It has to
    // be read before the file is removed.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
// Wall time is measured because waiting for the disk does not show in the processor time.
BENCHMARK(BM_WriteBinaryStl)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBinaryStl(benchmark::State& state)
{
    const auto path = BenchFile("read");
    // The input is written once, before the timed loop, so only reading is measured.
    if (!Vy::VyxStlExporter::ExportSTL_binary(path.wstring().c_str(),
                                              std::vector<boost::intrusive_ptr<const VyaMesh>>{Sphere()}))
    {
        state.SkipWithError("cannot write the STL file");
        return;
    }
    size_t vertices = 0;
    for (auto _ : state)
    {
        std::vector<boost::intrusive_ptr<VyaMesh>> meshes;
        // One mesh was written, so any other number read back counts as a failure and ends the
        // run.
        if (!Vy::VyxStlImporter::ImportSTL(path.wstring().c_str(), meshes) || meshes.size() != 1)
        {
            state.SkipWithError("cannot read the STL file");
            break;
        }
        vertices = meshes[0]->GetVertexArray()->size();
        benchmark::DoNotOptimize(vertices);
    }
    // The vertex count after welding, from the last pass. The file holds three corners for each
    // triangle, 3,000,000 in all, so a count near that would mean that nothing was welded.
    state.counters["vertices"] = static_cast<double>(vertices);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Sphere()->GetVertexIndexArray()->size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadBinaryStl)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
