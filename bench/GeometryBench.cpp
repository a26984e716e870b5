// Speed of the geometry kernels: the mesh edge table on a million triangles,
// and 2000 splits of free edges through the edge table for edge division;
// the loose octree's nearest-element query against a linear scan over 100000
// small random triangles; builds and box searches of the point indexes over
// a million random points. The data are those of the toolkit's own index
// benchmarks (Vy::TestLooseOctree, Vy::TestOctree), drawn from the random
// source seeded with 1. The projected outline of a mesh of many separate
// pieces (one boundary loop each), whose regions are merged by unions. The
// thinning of curve polylines to the points that hold their shape.
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/base/StringUtil.h"
#include "core/geometry/IndexBenchmarks.h"
#include "core/geometry/ProjectedOutline.h"
#include "core/geometry/VyaClustering.h"
#include "core/geometry/VyaKdTable.h"
#include "core/geometry/VyaKdTree.h"
#include "core/geometry/VyaLooseOctree.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "core/geometry/VyaMeshEdgeTableForDivide.h"
#include "core/geometry/VyaOctree.h"
#include "core/nurbs/ApproximatePolyline.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Circle.h"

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

// The free-edge repair splits one edge per vertex it finds on a free edge; a
// split must cost the same whatever the size of the mesh. The table is built
// outside the timing; 2000 free edges of the grid's bottom row are split.
void BM_EdgeTableForDivideSplits(benchmark::State& state)
{
    static const auto grid = Grid(708); // 1002528 triangles
    const size_t columns = 708;
    const size_t vertexCount = grid->GetVertexArray()->size();
    for (auto _ : state)
    {
        state.PauseTiming();
        boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
        mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(*grid->GetVertexArray()));
        mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(*grid->GetVertexIndexArray()));
        Vy::VyaMeshEdgeTableForDivide table(mesh);
        state.ResumeTiming();
        for (uint32_t k = 0; k < 2000; ++k)
        {
            const uint32_t x = static_cast<uint32_t>(k % columns);
            Vy::VyaMeshEdgeTableForDivide::Edge edge;
            edge.m_nKey = (uint64_t{x} << 32) | (x + 1);
            // The first split of the pair; later ones split its first half.
            if (k >= columns)
                edge.m_nKey = (uint64_t{x} << 32) | static_cast<uint32_t>(vertexCount + k - columns);
            benchmark::DoNotOptimize(table.DevideEdge(edge, static_cast<uint32_t>(vertexCount + k)));
        }
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_EdgeTableForDivideSplits)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Loose octree of 100000 triangles, 100 nearest queries ------------------

using BenchTriangle = Vy::LooseOctreeBenchTriangle;

struct TriangleScene
{
    std::vector<BenchTriangle> triangles;
    std::vector<ON_3dPoint> queries;
};

const TriangleScene& Triangles()
{
    static const TriangleScene scene = [] {
        Vy::SRandom(1);
        TriangleScene s;
        Vy::MakeLooseOctreeBenchData(s.triangles, s.queries);
        return s;
    }();
    return scene;
}

std::vector<size_t> LinearNearest(const TriangleScene& scene)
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
    const TriangleScene& scene = Triangles();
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
    const TriangleScene& scene = Triangles();
    Vy::VyaLooseOctree<BenchTriangle> tree;
    tree.Build(scene.triangles);
    const std::vector<size_t> expected = LinearNearest(scene);
    std::vector<size_t> found(scene.queries.size());
    Vy::ResetLooseOctreeEvaluationCount();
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
    state.counters["evaluations/query"] =
        double(Vy::GetLooseOctreeEvaluationCount()) / double(state.iterations() * scene.queries.size());
    state.SetItemsProcessed(state.iterations() * int64_t(scene.queries.size()));
}
BENCHMARK(BM_LooseOctreeNearest)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LinearNearest(benchmark::State& state)
{
    const TriangleScene& scene = Triangles();
    Vy::ResetLooseOctreeEvaluationCount();
    for (auto _ : state)
    {
        const auto found = LinearNearest(scene);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["evaluations/query"] =
        double(Vy::GetLooseOctreeEvaluationCount()) / double(state.iterations() * scene.queries.size());
    state.SetItemsProcessed(state.iterations() * int64_t(scene.queries.size()));
}
BENCHMARK(BM_LinearNearest)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- Point indexes over 1000000 points, 10000 boxes of side 0.02 -----------

struct PointScene
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_BoundingBox> boxes;
    std::vector<ON_2dPoint> points2;
    std::vector<ON_BoundingBox> boxes2; // z range [0, 0]
};

const PointScene& Points()
{
    static const PointScene scene = [] {
        Vy::SRandom(1);
        PointScene s;
        Vy::MakeOctreeBenchData(s.points, s.boxes);
        for (const ON_3dPoint& p : s.points)
            s.points2.emplace_back(p.x, p.y);
        s.boxes2 = s.boxes;
        for (ON_BoundingBox& box : s.boxes2)
            box.m_min.z = box.m_max.z = 0.0;
        return s;
    }();
    return scene;
}

using KdTree3 = Vy::VyaKdTree<ON_3dPoint, 3>;
using KdTree2 = Vy::VyaKdTree<ON_2dPoint, 2>;
using Octree3 = Vy::VyaOctree<ON_3dPoint, 8>;
using Octree2 = Vy::VyaOctree<ON_2dPoint, 8>;
using KdTable3 = Vy::VyaKdTable<ON_3dPoint, 3, std::vector<size_t>>;
using KdTable3S = Vy::VyaKdTable<ON_3dPoint, 3, Vy::SmallIndexVector>;
using KdTable2 = Vy::VyaKdTable<ON_2dPoint, 2, std::vector<size_t>>;

template <class Index>
std::unique_ptr<Index> MakeIndex()
{
    if constexpr (std::is_same_v<Index, KdTable3> || std::is_same_v<Index, KdTable3S>)
        return std::make_unique<Index>(std::array<size_t, 3>{100, 100, 100});
    else if constexpr (std::is_same_v<Index, KdTable2>)
        return std::make_unique<Index>(std::array<size_t, 2>{100, 100});
    else
        return std::make_unique<Index>();
}

template <class Index>
const auto& PointsFor(const PointScene& scene)
{
    if constexpr (std::is_same_v<Index, KdTree2> || std::is_same_v<Index, Octree2> || std::is_same_v<Index, KdTable2>)
        return scene.points2;
    else
        return scene.points;
}

template <class Index>
void BM_PointIndexBuild(benchmark::State& state)
{
    const auto& points = PointsFor<Index>(Points());
    for (auto _ : state)
    {
        auto index = MakeIndex<Index>();
        index->Build(points);
        benchmark::DoNotOptimize(index.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}

// All 10000 boxes, each into a fresh vector; "found" is the summed size.
template <class Index, class Result>
void BM_PointIndexBoxSearch(benchmark::State& state)
{
    const PointScene& scene = Points();
    const auto& points = PointsFor<Index>(scene);
    const auto& boxes = std::is_same_v<decltype(points), const std::vector<ON_2dPoint>&> ? scene.boxes2 : scene.boxes;
    auto index = MakeIndex<Index>();
    index->Build(points);
    size_t found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const ON_BoundingBox& box : boxes)
        {
            std::vector<Result> out;
            index->BoxSearch(out, box);
            found += out.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = double(found);
    state.SetItemsProcessed(state.iterations() * int64_t(boxes.size()));
}

BENCHMARK_TEMPLATE(BM_PointIndexBuild, KdTree3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, Octree3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, KdTable3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, KdTable3S)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, KdTree2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, Octree2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBuild, KdTable2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, KdTree3, ON_3dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, Octree3, ON_3dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, KdTable3, ON_3dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, KdTable3S, ON_3dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, KdTree2, ON_2dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, Octree2, ON_3dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_PointIndexBoxSearch, KdTable2, ON_2dPoint)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// n separate unit triangles on a grid: n boundary loops, n regions to merge.
boost::intrusive_ptr<VyaMesh> SeparateTriangles(size_t n)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    const size_t side = size_t(std::ceil(std::sqrt(double(n))));
    for (size_t i = 0; i < n; ++i)
    {
        const double x = double(i % side) * 2.0;
        const double y = double(i / side) * 2.0;
        const size_t v = vertices->size();
        vertices->emplace_back(x, y, 0.0);
        vertices->emplace_back(x + 1.0, y, 0.0);
        vertices->emplace_back(x, y + 1.0, 0.0);
        triangles->push_back({v, v + 1, v + 2});
    }
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// Clustering points of which many coincide (duplicated vertices): every
// member's box holds all of them, so the time shows whether a search walks the
// points already labelled again (100,000 took a minute when it did).
void BM_ClusteringCoincidentPoints(benchmark::State& state)
{
    const std::vector<ON_3dPoint> points(size_t(state.range(0)), ON_3dPoint(1e6, 1e6, 1e6));
    for (auto _ : state)
    {
        std::vector<ON_3dPoint> centres;
        std::vector<size_t> labels;
        benchmark::DoNotOptimize(Vy::VyaClusteringPointsByDisjointSet(points, centres, labels, 0.0));
        benchmark::DoNotOptimize(Vy::VyaClusteringPointsByDisjointBox(points, centres, labels, ON_3dVector(1, 1, 1)));
    }
}
BENCHMARK(BM_ClusteringCoincidentPoints)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each union of the outline with one more region cost as much as the whole
// outline so far: 4000 pieces took 65 s, 1000 took 1.3 s.
void BM_ProjectionAreaOfManyPieces(benchmark::State& state)
{
    const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> meshes{SeparateTriangles(size_t(state.range(0)))};
    for (auto _ : state)
        benchmark::DoNotOptimize(Vy::VyaCalcProjectionArea(ON_3dVector(0, 0, 1), meshes));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectionAreaOfManyPieces)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The greedy chords check every chord against every point it passes: a run
// of L points within the tolerance of a line costs about L^2 distance tests
// (10000 collinear points and a kink 0.12 s, 30000 1.3 s when first
// measured).
void BM_ApproximatePolylineLongStraightRun(benchmark::State& state)
{
    const size_t n = size_t(state.range(0));
    std::vector<ON_3dPoint> points;
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(double(i), 0.0, 0.0);
    points.emplace_back(double(n), 1.0, 0.0);
    std::vector<size_t> kept;
    for (auto _ : state)
    {
        Vy::ApproximatePolyline(0.01, points, kept, 1.0, 1.0);
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApproximatePolylineLongStraightRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the program hands it: a curve's polyline cached at a finer tolerance
// thinned to a coarser one (a circle of radius 100 cached at 1e-4, thinned
// to 0.01 and 1: runs of about 10 and 100 points).
void BM_ApproximatePolylineOfACachedCircle(benchmark::State& state)
{
    const Vy::VyaNurbsCurve circle(1e-4, ON_ArcCurve(ON_Circle(ON_Plane::World_xy, 100.0)), 1.0);
    const double tolerance = state.range(0) == 0 ? 0.01 : 1.0;
    std::vector<size_t> kept;
    for (auto _ : state)
    {
        Vy::ApproximatePolyline(tolerance, circle.GetPolyline(), kept, 1.0, 1.0);
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(circle.GetPolyline().size()));
}
BENCHMARK(BM_ApproximatePolylineOfACachedCircle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
