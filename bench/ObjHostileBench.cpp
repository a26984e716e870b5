// Cost of OBJ files built to be slow: one face whose corners all name one
// vertex (the plane fit must stay linear in the corners), and a file that
// names its material library on every line (each library is read once).
// Smooth normals are made for what the file gives none: a face of many
// corners on three points (all its triangles on the same few vertices) and a
// fan of many triangles around one vertex must each read in well under a
// second at 10^5 corners and 2 x 10^5 triangles.
// All should grow about linearly with the argument.
#include <cmath>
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

void BM_ObjFaceOnThreePoints(benchmark::State& state)
{
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int64_t i = 0; i < state.range(0); ++i)
        obj += " " + std::to_string(1 + i % 3);
    Import(state, obj + "\n", "");
}
BENCHMARK(BM_ObjFaceOnThreePoints)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ObjFanAroundOneVertex(benchmark::State& state)
{
    // The rim winds round the hub many times, so the triangles around the
    // hub face many ways.
    std::string obj = "v 0 0 0\n";
    const int64_t count = state.range(0);
    for (int64_t i = 0; i <= count; ++i)
    {
        const double angle = 0.001 * static_cast<double>(i);
        obj += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " " +
               std::to_string(0.001 * static_cast<double>(i % 97)) + "\n";
    }
    for (int64_t i = 0; i < count; ++i)
        obj += "f 1 " + std::to_string(i + 2) + " " + std::to_string(i + 3) + "\n";
    Import(state, obj, "");
}
BENCHMARK(BM_ObjFanAroundOneVertex)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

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
