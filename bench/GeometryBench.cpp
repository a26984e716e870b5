// Speed of the geometry kernels: the mesh edge table on a million triangles,
// and the loose octree's nearest-element query against a linear scan over
// 100000 small random triangles (the octree benchmark of the toolkit).
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/framework/StringUtil.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/geometry/VyaLooseOctree.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "mesh/VyaMesh.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;

// A welded square grid of 2 * n * n triangles.
boost::intrusive_ptr<VyaMesh> Grid(size_t n)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    for (size_t y = 0; y <= n; ++y)
        for (size_t x = 0; x <= n; ++x)
            vertices->emplace_back(double(x), double(y), 0.0);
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

void BM_EdgeTableMillionTriangles(benchmark::State& state)
{
    static const auto grid = Grid(708); // 1002528 triangles
    for (auto _ : state)
    {
        const Vy::VyaMeshEdgeTable table(grid);
        benchmark::DoNotOptimize(table.GetBackEdge());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(grid->GetVertexIndexArray()->size()));
}
BENCHMARK(BM_EdgeTableMillionTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark's triangle: three corners and their box; every distance
// evaluation is counted.
unsigned g_evaluations = 0;

struct BenchTriangle
{
    ON_3dPoint corner[3];
    ON_BoundingBox box;

    const ON_BoundingBox& GetBoundingBox() const { return box; }
    double DistanceTo(const ON_3dPoint& p, double /*limit*/) const
    {
        ++g_evaluations;
        return p.DistanceTo(Vy::VyaClosestPointOnTriangle(p, corner[0], corner[1], corner[2], nullptr, nullptr));
    }
};

struct Scene
{
    std::vector<BenchTriangle> triangles;
    std::vector<ON_3dPoint> queries;
};

// 100000 triangles: a first corner in [-1, 1]^3, the other two within 0.1 of
// it on each axis; 100 query points in [-1, 1]^3. The sequence is the same in
// every run.
const Scene& TheScene()
{
    static const Scene scene = [] {
        Vy::SRandom(1);
        Scene s;
        for (int i = 0; i < 100000; ++i)
        {
            BenchTriangle t;
            t.corner[0] = ON_3dPoint(Vy::Random(-1, 1), Vy::Random(-1, 1), Vy::Random(-1, 1));
            for (int k = 1; k < 3; ++k)
                for (int axis = 0; axis < 3; ++axis)
                    t.corner[k][axis] = Vy::Random(t.corner[0][axis] - 0.1, t.corner[0][axis] + 0.1);
            t.box.Set(t.corner[0], false);
            t.box.Set(t.corner[1], true);
            t.box.Set(t.corner[2], true);
            s.triangles.push_back(t);
        }
        for (int i = 0; i < 100; ++i)
            s.queries.emplace_back(Vy::Random(-1, 1), Vy::Random(-1, 1), Vy::Random(-1, 1));
        return s;
    }();
    return scene;
}

std::vector<size_t> LinearNearest(const Scene& scene)
{
    std::vector<size_t> found;
    for (const ON_3dPoint& p : scene.queries)
    {
        double best = std::numeric_limits<double>::max();
        size_t index = 0;
        for (size_t i = 0; i < scene.triangles.size(); ++i)
        {
            const double d = scene.triangles[i].DistanceTo(p, best);
            if (d < best)
            {
                best = d;
                index = i;
            }
        }
        found.push_back(index);
    }
    return found;
}

void BM_LooseOctreeBuild(benchmark::State& state)
{
    const Scene& scene = TheScene();
    for (auto _ : state)
    {
        Vy::VyaLooseOctree<BenchTriangle> tree;
        tree.Build(scene.triangles);
        benchmark::DoNotOptimize(tree.GetRoot());
    }
    state.counters["objs"] = double(scene.triangles.size());
}
BENCHMARK(BM_LooseOctreeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LooseOctreeNearest(benchmark::State& state)
{
    const Scene& scene = TheScene();
    Vy::VyaLooseOctree<BenchTriangle> tree;
    tree.Build(scene.triangles);
    const std::vector<size_t> expected = LinearNearest(scene);
    std::vector<size_t> found(scene.queries.size());
    g_evaluations = 0;
    for (auto _ : state)
    {
        for (size_t q = 0; q < scene.queries.size(); ++q)
        {
            double distance;
            found[q] = tree.FindNearest(scene.queries[q], distance);
        }
        benchmark::DoNotOptimize(found.data());
    }
    if (found != expected)
        state.SkipWithError("LooseOctree works wrong!");
    state.counters["evaluations/query"] = double(g_evaluations) / double(state.iterations() * scene.queries.size());
    state.SetItemsProcessed(state.iterations() * int64_t(scene.queries.size()));
}
BENCHMARK(BM_LooseOctreeNearest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LinearNearest(benchmark::State& state)
{
    const Scene& scene = TheScene();
    g_evaluations = 0;
    for (auto _ : state)
    {
        const auto found = LinearNearest(scene);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["evaluations/query"] = double(g_evaluations) / double(state.iterations() * scene.queries.size());
    state.SetItemsProcessed(state.iterations() * int64_t(scene.queries.size()));
}
BENCHMARK(BM_LinearNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
