// Cost of OBJ files built to be slow: one face whose corners all name one
// vertex (the plane fit must stay linear in the corners), and a file that
// names its material library on every line (each library is read once).
// Smooth normals are made for what the file gives none: a face of many
// corners on three points (all its triangles on the same few vertices) and a
// fan of many triangles around one vertex must each read in well under a
// second at 10^5 corners and 2 x 10^5 triangles.
// A file of many "usemtl" or "g" runs and no "vn" (one mesh per run over
// the file's one vertex list, each given smooth normals) must cost what its
// triangles cost, not runs times vertices: 100,000 vertices and 200,000
// triangles in 10 to 10,000 runs. Measured on 8 cores under a load of 18,
// one thread: 0.47 / 0.49 / 0.44 / 0.60 s for 10 / 100 / 1,000 / 10,000
// "usemtl" runs (0.50 / 0.57 / 1.7 / 13.5 s while the normals of each mesh
// were made over the whole vertex list); with the default threads 2.3 /
// 0.29 / 0.33 / 0.41 s (2.6 / 11.9 / 95 s before, 10,000 runs not finished
// in 15 minutes; 10 runs stay slow only where the cores are taken, the
// parallel loops of a mesh of 20,000 triangles waiting for them).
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

// A grid of about 100,000 vertices and 200,000 triangles cut into
// `runs` runs, each begun by "usemtl" (two materials taking turns) or "g".
std::string ManyRuns(int64_t runs, const char* keyword)
{
    const int64_t n = 317;
    std::string obj = "mtllib m.mtl\n";
    for (int64_t y = 0; y < n; ++y)
        for (int64_t x = 0; x < n; ++x)
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7) + "\n";
    const int64_t triangles = 2 * (n - 1) * (n - 1);
    const int64_t perRun = (triangles + runs - 1) / runs;
    int64_t made = 0;
    for (int64_t y = 0; y + 1 < n; ++y)
        for (int64_t x = 0; x + 1 < n; ++x)
        {
            const int64_t a = y * n + x + 1;
            for (const std::string& face : {"f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                                                std::to_string(a + n + 1) + "\n",
                                            "f " + std::to_string(a) + " " + std::to_string(a + n + 1) + " " +
                                                std::to_string(a + n) + "\n"})
            {
                if (made % perRun == 0)
                    obj += std::string(keyword) + (made / perRun % 2 ? " a\n" : " b\n");
                obj += face;
                ++made;
            }
        }
    return obj;
}

void BM_ObjManyMaterialRuns(benchmark::State& state)
{
    Import(state, ManyRuns(state.range(0), "usemtl"), "newmtl a\nKd 1 0 0\nnewmtl b\nKd 0 0 1\n");
}
BENCHMARK(BM_ObjManyMaterialRuns)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ObjManyGroupRuns(benchmark::State& state)
{
    Import(state, ManyRuns(state.range(0), "g"), "");
}
BENCHMARK(BM_ObjManyGroupRuns)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
