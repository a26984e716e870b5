// The healing job's result check on a given STL file, piece by piece: the
// free-edge count, the degenerate-triangle search, the self-collision search
// (its octree alone, then the whole search) and the whole check as the job
// runs it (MeshCheckResult: all three, the first two beside the third).
//
//   ResultCheckBench FILE.stl [ROUNDS]
//
// Each piece runs ROUNDS times (default 3) in this process; it prints the
// wall and processor seconds and the page faults of every round, and the
// counts found (which must not change between builds), and when each round
// began on the steady clock (for `perf record -k CLOCK_MONOTONIC` and
// `perf report --time START,END`). A healed mesh of
// scan75k at resolution 500 (about 4.3 million triangles) is the case the
// job's benchmark measures: `HealPipelineBench --input scan75k.stl
// --resolution 500 --keep` leaves it behind.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/heal/HealMemory.h"
#include "app/heal/MeshCheckResult.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/TriangleCollision.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Usage
{
    Clock::time_point time;
    double cpu;
    long faults;
};

Usage Now()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return {Clock::now(), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
}

template <class Step>
void Time(const char* name, int rounds, Step&& step)
{
    for (int round = 0; round < rounds; ++round)
    {
        const Usage start = Now();
        const std::string found = step();
        const Usage end = Now();
        std::printf("%-22s %8.3f s   cpu %8.3f s   page faults %8ld   from %.3f   %s\n", name,
                    std::chrono::duration<double>(end.time - start.time).count(), end.cpu - start.cpu,
                    end.faults - start.faults, std::chrono::duration<double>(start.time.time_since_epoch()).count(),
                    found.c_str());
        std::fflush(stdout);
    }
}

int Run(const std::filesystem::path& input, int rounds)
{
    KeepFreedMemoryForReuse();
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> read;
    if (!Vy::VyxStlImporter::ImportSTL(input.wstring().c_str(), read) || read.empty())
        throw std::runtime_error("cannot read " + input.string());
    const auto model = Vy::VymModel::CreateModel();
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    size_t triangles = 0;
    for (const auto& mesh : read)
    {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        shapes.push_back(shape);
        triangles += mesh->GetVertexIndexArray() ? mesh->GetVertexIndexArray()->size() : 0;
    }
    std::printf("%s: %zu meshes, %zu triangles\n", input.string().c_str(), read.size(), triangles);

    Time("free edges", rounds, [&] {
        size_t count = 0;
        for (const auto& mesh : read)
            count += CollectFreeEdges(mesh, nullptr);
        return std::to_string(count) + " free edges";
    });
    Time("degenerate triangles", rounds, [&] {
        size_t count = 0;
        for (const auto& mesh : read)
        {
            std::vector<size_t> found;
            count += CollectDegenerateTriangles(mesh, found, nullptr);
        }
        return std::to_string(count) + " degenerate";
    });
    Time("octree", rounds, [&] {
        size_t nodes = 0;
        for (const auto& mesh : read)
        {
            const TriangleOctree octree(mesh, 0.001);
            std::vector<const LooseOctreeNode*> stack{octree.GetRoot()};
            while (!stack.empty())
            {
                const LooseOctreeNode* node = stack.back();
                stack.pop_back();
                ++nodes;
                for (const LooseOctreeNode* child : node->m_children)
                    if (child)
                        stack.push_back(child);
            }
        }
        return std::to_string(nodes) + " nodes";
    });
    Time("self collisions", rounds, [&] {
        size_t count = 0;
        size_t pairCount = 0;
        for (const auto& mesh : read)
        {
            CollisionPairList pairs;
            CollectSelfCollisions(mesh, pairs);
            count += CountDistinctTriangles(pairs, true);
            pairCount += pairs.size();
        }
        return std::to_string(count) + " self-intersecting (" + std::to_string(pairCount) + " pairs)";
    });
    Time("whole check", rounds, [&] {
        const MeshCheckResult check(nullptr, shapes);
        return std::to_string(check.GetFreeEdgeCount()) + " free, " + std::to_string(check.GetDegenerateTriangleCount()) +
               " degenerate, " + std::to_string(check.GetSelfIntersectingTriangleCount()) + " self-intersecting";
    });
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: %s FILE.stl [ROUNDS]\n", argv[0]);
        return 2;
    }
    try
    {
        return Run(argv[1], argc == 3 ? std::atoi(argv[2]) : 3);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
