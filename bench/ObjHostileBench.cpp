// Cost of OBJ files built to be slow: one face whose corners all name one
// vertex (the plane fit must stay linear in the corners), and a file that
// names its material library on every line (each library is read once).
// Both should grow linearly with the argument.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/formats/VyxObjImporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"

namespace {

std::filesystem::path BenchFolder()
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("orvath-objbench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

void Import(benchmark::State& state, const std::string& obj, const std::string& mtl)
{
    const auto folder = BenchFolder();
    std::ofstream(folder / "m.mtl") << mtl;
    std::ofstream(folder / "a.obj") << obj;
    const std::wstring path = (folder / "a.obj").wstring();
    for (auto _ : state)
    {
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        Vy::VyxObjImporter importer;
        benchmark::DoNotOptimize(importer.Import(path.c_str(), Vy::VymModel::CreateModel(), meshes));
    }
    std::filesystem::remove_all(folder);
}

void BM_ObjFaceOnOneVertex(benchmark::State& state)
{
    std::string obj = "v 0 0 0\nf";
    for (int64_t i = 0; i < state.range(0); ++i)
        obj += " 1";
    Import(state, obj + "\n", "");
}
BENCHMARK(BM_ObjFaceOnOneVertex)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ObjRepeatedLibrary(benchmark::State& state)
{
    std::string obj;
    for (int64_t i = 0; i < state.range(0); ++i)
        obj += "mtllib m.mtl\n";
    std::string mtl;
    for (int i = 0; i < 200; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nKd 1 0 0\n";
    Import(state, obj, mtl);
}
BENCHMARK(BM_ObjRepeatedLibrary)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
