// Imports of many small meshes: an Abaqus deck of many instanced parts of
// one hexahedron each, and a VRML file of many small shapes. Each mesh runs
// the per-mesh loops (normals, index checks) once; a loop that starts a
// thread team for a mesh of a dozen triangles costs far more than its work,
// and the team spins between regions. Compare OMP_NUM_THREADS=1 with the
// default team: the default must not be slower.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/formats/InpOps.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"

namespace {

std::filesystem::path BenchFile(const std::string& name)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("orvath-manymeshes-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

// `parts` parts of one unit hexahedron each, every part instanced once.
std::string AbaqusDeck(int64_t parts)
{
    std::string deck = "*Heading\n";
    for (int64_t p = 0; p < parts; ++p) {
        deck += "*Part, name=P" + std::to_string(p) + "\n*Node\n"
                "1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
                "*Element, type=C3D8\n1, 1, 2, 3, 4, 5, 6, 7, 8\n*End Part\n";
    }
    deck += "*Assembly, name=A\n";
    for (int64_t p = 0; p < parts; ++p)
        deck += "*Instance, name=I" + std::to_string(p) + ", part=P" + std::to_string(p) + "\n" +
                std::to_string(p) + ", 0, 0\n*End Instance\n";
    return deck + "*End Assembly\n";
}

void BM_AbaqusManySmallParts(benchmark::State& state)
{
    const auto path = BenchFile("deck.inp");
    std::ofstream(path) << AbaqusDeck(state.range(0));
    for (auto _ : state) {
        const auto model = Vy::VymModel::CreateModel();
        benchmark::DoNotOptimize(ImportInpFile(false, false, path.wstring(), model->GetWorkBody(), 1.0));
    }
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_AbaqusManySmallParts)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

struct NoProgress : Vy::VRMLImporterNS::VRMLImporterProgressObserver
{
    bool OnProgress(const std::pair<uint64_t, uint64_t>&) override { return true; }
};

// `shapes` shapes of one tetrahedron each, side by side.
std::string VrmlShapes(int64_t shapes)
{
    std::string text = "#VRML V2.0 utf8\n";
    for (int64_t s = 0; s < shapes; ++s) {
        const std::string x = std::to_string(s);
        text += "Shape { geometry IndexedFaceSet { coord Coordinate { point [ " + x + " 0 0, " + x + ".5 0 0, " + x +
                " 0.5 0, " + x + " 0 0.5 ] } coordIndex [ 0 2 1 -1 0 1 3 -1 0 3 2 -1 1 2 3 -1 ] } }\n";
    }
    return text;
}

void BM_VrmlManySmallShapes(benchmark::State& state)
{
    const auto path = BenchFile("shapes.wrl");
    std::ofstream(path) << VrmlShapes(state.range(0));
    for (auto _ : state) {
        Vy::VRMLImporterNS::VRMLImporter importer;
        NoProgress progress;
        if (!importer.Import(path.string().c_str(), progress)) {
            state.SkipWithError("the VRML file was not read");
            break;
        }
        const auto model = Vy::VymModel::CreateModel();
        Vy::VRMLImporterNS::VRMLToVyModelConverter converter;
        benchmark::DoNotOptimize(converter.Convert(&importer, model));
    }
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_VrmlManySmallShapes)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
