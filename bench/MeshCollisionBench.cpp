// The mesh engines of the healing job's analysis and distance sampling: the
// self-collision count of a closed mesh, the triangle octree build, and the
// point-to-mesh distance queries of the signed and unsigned distance trees.
// Meshes are UV spheres of about 20,000, 100,000 and 400,000 triangles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/geometry/TriangleCollision.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "mesh/VyaMesh.h"

namespace {

using Vy::VyaMeshPrimitive;

// A closed UV sphere with `rings` x `segments` quads (two triangles each,
// fans at the poles), oriented outwards.
boost::intrusive_ptr<VyaMeshPrimitive> UvSphere(size_t rings, size_t segments)
{
    const double pi = 3.14159265358979323846;
    auto points = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    // Vertex 0 is the north pole, then come rings - 1 rows of segments vertices, then the south
    // pole. Each pole is a single vertex, which keeps the mesh closed without zero-area triangles.
    points->emplace_back(0, 0, 1);
    for (size_t r = 1; r < rings; ++r)
    {
        const double theta = pi * static_cast<double>(r) / static_cast<double>(rings);
        for (size_t s = 0; s < segments; ++s)
        {
            const double phi = 2 * pi * static_cast<double>(s) / static_cast<double>(segments);
            points->emplace_back(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    points->emplace_back(0, 0, -1);
    const size_t south = points->size() - 1;
    // Index of vertex s on ring r, valid for r from 1 to rings - 1 only, as the poles lie outside
    // this scheme. With 4 segments at(2, 1) is 1 + 4 + 1 = 6, and at(1, 4) wraps to 1, which
    // closes the seam.
    const auto at = [segments](size_t r, size_t s) { return 1 + (r - 1) * segments + s % segments; };
    for (size_t s = 0; s < segments; ++s)
        triangles->emplace_back(0, at(1, s), at(1, s + 1));
    // The bands between neighbouring rings, rings - 2 of them. Together with the two fans this
    // makes 2 * segments * (rings - 1) triangles.
    for (size_t r = 1; r + 1 < rings; ++r)
        for (size_t s = 0; s < segments; ++s)
        {
            triangles->emplace_back(at(r, s), at(r + 1, s), at(r + 1, s + 1));
            triangles->emplace_back(at(r, s), at(r + 1, s + 1), at(r, s + 1));
        }
    // The corners run from s + 1 to s, the reverse of the north fan, because seen from below the
    // angle turns the other way. Without this the south cap would face inwards.
    for (size_t s = 0; s < segments; ++s)
        triangles->emplace_back(south, at(rings - 1, s + 1), at(rings - 1, s));
    boost::intrusive_ptr<VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(points);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

boost::intrusive_ptr<VyaMeshPrimitive> SphereOf(int64_t triangles)
{
    // With twice as many segments as rings the sphere has 4 * side * (side - 1) triangles,
    // slightly fewer than asked for. For 100,000 side is 158, which gives 4 * 158 * 157 = 99,224.
    const auto side = static_cast<size_t>(std::sqrt(static_cast<double>(triangles) / 4.0));
    return UvSphere(side, 2 * side);
}

void MeasureSelfCollisions(benchmark::State& state, const boost::intrusive_ptr<VyaMeshPrimitive>& mesh)
{
    for (auto _ : state)
    {
        // A new list for every pass, so that pairs do not pile up from one pass to the next.
        CollisionPairList pairs;
        CollectSelfCollisions(mesh, pairs);
        benchmark::DoNotOptimize(pairs);
    }
    // Reports the real triangle count, since the benchmark's argument is only a target.
    state.counters["triangles"] = static_cast<double>(mesh->GetVertexIndexArray()->size());
}

void BM_SelfCollisions(benchmark::State& state)
{
    MeasureSelfCollisions(state, SphereOf(state.range(0)));
}
BENCHMARK(BM_SelfCollisions)->Arg(20000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

// The sphere of 100,000 triangles with more triangles after its own: one
// stray triangle 1e4 away (the sphere then lies below the octree's minimum
// cell), or range(0) triangles collapsed onto one point beside it.
boost::intrusive_ptr<VyaMeshPrimitive> SphereWith(int64_t collapsed)
{
    const auto sphere = SphereOf(100000);
    // The arrays are copied so that they can be extended; the sphere's own triangles keep their
    // indices because everything new goes after them.
    auto points = std::make_shared<VyaMeshPrimitive::VertexArray>(*sphere->GetVertexArray());
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(*sphere->GetVertexIndexArray());
    const size_t base = points->size();
    // Zero selects the stray triangle, and the loop below then adds nothing, so a mesh has one
    // kind of addition or the other.
    if (collapsed == 0)
    {
        // The triangle is tiny, with legs of 0.01, but it stretches the mesh's bounds from about 2
        // to about 10,000 along each axis.
        points->insert(points->end(), {{1e4, 1e4, 1e4}, {1e4 + 0.01, 1e4, 1e4}, {1e4, 1e4 + 0.01, 1e4}});
        triangles->emplace_back(base, base + 1, base + 2);
    }
    for (int64_t t = 0; t < collapsed; ++t)
    {
        // Three separate vertices at one position give a triangle with distinct indices and no
        // area. All the collapsed triangles share this position, half a radius outside the sphere,
        // so no subdivision of space can part them.
        points->insert(points->end(), 3, ON_3dPoint(1.5, 0, 0));
        const size_t first = points->size() - 3;
        triangles->emplace_back(first, first + 1, first + 2);
    }
    boost::intrusive_ptr<VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(points);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

void BM_SelfCollisionsBesideStrayOrCollapsedTriangles(benchmark::State& state)
{
    MeasureSelfCollisions(state, SphereWith(state.range(0)));
}
BENCHMARK(BM_SelfCollisionsBesideStrayOrCollapsedTriangles)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OctreeBuild(benchmark::State& state)
{
    const auto mesh = SphereOf(state.range(0));
    for (auto _ : state)
    {
        // The octree is built and destroyed within the pass, so the time covers both.
        TriangleOctree octree(mesh, 0.001);
        benchmark::DoNotOptimize(octree.GetRoot());
    }
    state.counters["triangles"] = static_cast<double>(mesh->GetVertexIndexArray()->size());
}
BENCHMARK(BM_OctreeBuild)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

void BM_DistanceQueries(benchmark::State& state)
{
    const auto mesh = SphereOf(state.range(0));
    // The second argument is the DistanceMode as an integer. The tree is built once before the
    // loop, so only queries are timed.
    const TriangleDistanceTree tree(mesh, static_cast<DistanceMode>(state.range(1)));
    // Points in a band around the surface, where the voxelisers sample.
    std::mt19937 random(1);
    // Three normal deviates scaled to unit length give directions spread evenly over the sphere,
    // without crowding at the poles. The generator's fixed seed gives each run the same points.
    std::normal_distribution<double> direction(0.0, 1.0);
    // The surface lies near radius 1, so the points fall on both sides of it and signed queries
    // meet both cases.
    std::uniform_real_distribution<double> radius(0.8, 1.2);
    std::vector<ON_3dPoint> points(10000);
    for (auto& p : points)
    {
        ON_3dVector d(direction(random), direction(random), direction(random));
        d.Unitize();
        p = ON_3dPoint(0, 0, 0) + d * radius(random);
    }
    // One pass asks for all 10,000 points: a pass of 1 ms means 0.1 microseconds per query. The
    // items per second are queries, not passes.
    for (auto _ : state)
        for (const auto& p : points)
            benchmark::DoNotOptimize(tree.Distance(p));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_DistanceQueries)
    ->Args({100000, static_cast<int>(DistanceMode::Signed)})
    ->Args({100000, static_cast<int>(DistanceMode::Unsigned)})
    ->Unit(benchmark::kMillisecond);

void BM_DistanceTreeBuild(benchmark::State& state)
{
    const auto mesh = SphereOf(state.range(0));
    for (auto _ : state)
    {
        TriangleDistanceTree tree(mesh, DistanceMode::Signed);
        benchmark::DoNotOptimize(tree.GetOctree());
    }
}
BENCHMARK(BM_DistanceTreeBuild)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
