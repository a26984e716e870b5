// The healing job's parallel steps give one result, bit for bit, whatever the
// number of threads and on every run. Each step's input has counts that are
// no multiple of the thread counts (a thread's share worked out wrongly drops
// or repeats the items at its end) and fewer chunks than the largest team (a
// thread writing where another does shows only in some runs).
#include <gtest/gtest.h>

#include <omp.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/heal/PolygonHealer.h"
#include "core/formats/VyxStlImporter.h"
#include "core/formats/VyxStlPrecision.h"
#include "core/geometry/TriangleCollision.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/RandomTriangleSoup.h"
#include "tests/core/formats/StlTestFiles.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"

namespace {

using namespace HealTest;

template <class T>
void Append(std::string& out, const std::vector<T>& items)
{
    out.append(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(T));
}

// A mesh's vertices and triangles as the bytes they are.
std::string MeshBytes(const Vy::VyaMeshPrimitive& mesh)
{
    std::string out;
    Append(out, *mesh.GetVertexArray());
    Append(out, *mesh.GetVertexIndexArray());
    return out;
}

// A mesh's self-colliding pairs as bytes ("none" for none).
std::string SelfCollisionBytes(const MeshPtr& mesh)
{
    CollisionPairList pairs;
    CollectSelfCollisions(mesh, pairs);
    std::string out = pairs.empty() ? "none" : "";
    Append(out, pairs);
    return out;
}

// 53,251 triangles in [-1, 1]^3 (four chunks of the box's walk), each chunk
// holding at least one of the box's six bounds.
MeshPtr SoupWithBoundsInEveryChunk()
{
    const MeshPtr soup = MeshCmdTest::RandomSoup(78, 3 * 16384 + 4099, 2.0, 0.5);
    std::vector<ON_3dPoint> points = *soup->GetVertexArray();
    for (ON_3dPoint& p : points)
        p = p - ON_3dVector(1, 1, 1);
    const size_t corners[] = {3 * 100, 3 * 16384 + 5, 3 * 2 * 16384 + 7, 3 * 3 * 16384 + 2, 3 * 53250 + 1};
    points[corners[0]].x = -5;
    points[corners[1]].x = 5;
    points[corners[2]].y = -5;
    points[corners[3]].y = 5;
    points[corners[4]].z = -5;
    points[corners[4] + 1].z = 5;
    return MakeMesh(std::move(points), *soup->GetVertexIndexArray());
}

// 53,251 triangles in four clusters 100 apart along x, one to each chunk
// of the octree's walk over its triangles.
MeshPtr SoupInFourClusters()
{
    const MeshPtr soup = MeshCmdTest::RandomSoup(5, 3 * 16384 + 4099, 10.0, 1.0);
    std::vector<ON_3dPoint> points = *soup->GetVertexArray();
    for (size_t p = 0; p < points.size(); ++p)
        points[p].x += 100.0 * double(p / (3 * 16384));
    return MakeMesh(std::move(points), *soup->GetVertexIndexArray());
}

// 270,001 vertices far from the origin, each two on one single-precision
// position (hundreds of groups of the rounding's tables, on every thread), in
// 360,007 triangles.
MeshPtr FarMeshOfVertexPairs()
{
    constexpr size_t kVertices = 270001;
    std::mt19937 random(78);
    std::vector<ON_3dPoint> points;
    for (size_t v = 0; v < kVertices; ++v)
        points.emplace_back(1e7 + double(v / 2) + 0.25 * double(v % 2), 0.5 * double(v / 2 % 1000),
                            1e7 - 0.3 * double(v % 2));
    std::vector<TI> triangles;
    for (size_t t = 0; t < 360007; ++t)
        triangles.emplace_back(t % kVertices, random() % kVertices, random() % kVertices);
    return MakeMesh(std::move(points), std::move(triangles));
}

// A binary STL file of 90,001 triangles (more corners than eight ranges of
// the weld need) with corners on a lattice, so that most of them weld.
std::string LatticeSoupFile(const Vy::Test::TempDir& dir)
{
    std::mt19937 random(78);
    std::vector<Vy::Test::StlFacet> facets(90001);
    for (auto& facet : facets)
        for (auto& corner : facet.corners)
            corner = {0.5f * float(random() % 97), 0.25f * float(random() % 89), float(random() % 83)};
    const std::wstring path = dir.Write("lattice.stl", Vy::Test::BinaryStl(facets));
    return std::string(path.begin(), path.end());
}

// 66,041 triangles of about one size (searched over the grid, its passes on
// all threads) in stars of seven, the last of three: the triangles of a
// star share their centroid, so each crosses every other of its star.
MeshPtr StarsOfCrossingTriangles()
{
    constexpr size_t kTriangles = 66041;
    std::mt19937 random(78);
    std::uniform_real_distribution<double> along(-0.4, 0.4);
    const auto step = [&] { return ON_3dVector(along(random), along(random), along(random)); };
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (size_t t = 0; t < kTriangles; ++t) {
        const size_t star = t / 7;
        const ON_3dPoint centre(2.0 * double(star % 22), 2.0 * double(star / 22 % 22), 2.0 * double(star / 484));
        const ON_3dVector u = step(), v = step();
        points.push_back(centre + u);
        points.push_back(centre + v);
        points.push_back(centre - u - v);
        triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    return MakeMesh(std::move(points), std::move(triangles));
}

// Blobs on a grid of 61 x 53 x 47 values.
std::vector<float> BlobValues()
{
    std::vector<float> values(61 * 53 * 47);
    const double centres[][3] = {{20, 20, 20}, {38, 30, 25}, {30, 35, 14}};
    for (size_t z = 0; z < 47; ++z)
        for (size_t y = 0; y < 53; ++y)
            for (size_t x = 0; x < 61; ++x) {
                double v = 0.0;
                for (const auto& c : centres)
                    v += 80.0 / (1.0 + std::hypot(x - c[0], y - c[1], z - c[2]));
                values[x + 61 * (y + 53 * z)] = static_cast<float>(v + std::sin(0.7 * x) * std::cos(0.5 * z));
            }
    return values;
}

// Two boxes through each other and a sphere with holes through both.
MeshPtr BrokenAssembly()
{
    return MergedMesh({MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(8, 8, 8)),
                       MakeBox(ON_3dPoint(4, 2, 2), ON_3dPoint(10, 6, 9.5)),
                       WithoutTriangles(MakeSphere(ON_3dPoint(7, 5, 5), 3.3, 3), {0, 7, 40, 41, 200})});
}

struct Step
{
    const char* name;
    int runs;                            // on the largest team, one after the other
    std::function<std::string()> run;    // the step's result as bytes
};

// The parallel steps of the job, from the read to the result check.
std::vector<Step> ParallelSteps(const Vy::Test::TempDir& dir)
{
    const MeshPtr soup = SoupWithBoundsInEveryChunk();
    const MeshPtr far = FarMeshOfVertexPairs();
    const std::string stl = LatticeSoupFile(dir);
    const MeshPtr stars = StarsOfCrossingTriangles();
    const MeshPtr smallSoup = MeshCmdTest::RandomSoup(3, 2001, 20.0, 2.0);
    const MeshPtr largeSoup = SoupInFourClusters();
    const auto blobs = std::make_shared<const std::vector<float>>(BlobValues());
    const MeshPtr assembly = BrokenAssembly();
    return {
        {"bounding box", 50,
         [soup] {
             ON_BoundingBox box;
             soup->CalcBoundingBox(box);
             std::string out;
             Append(out, std::vector<ON_3dPoint>{box.m_min, box.m_max});
             return out;
         }},
        {"rounding to single precision", 10, [far] { return MeshBytes(*Vy::RoundToStlPrecision(*far)); }},
        {"binary STL weld", 3,
         [stl] {
             std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
             const std::wstring path(stl.begin(), stl.end());
             if (!Vy::VyxStlImporter::ImportSTL(path.c_str(), meshes) || meshes.size() != 1)
                 return std::string("unread");
             return MeshBytes(*meshes[0]);
         }},
        {"self-collisions over the grid", 5, [stars] { return SelfCollisionBytes(stars); }},
        {"self-collisions over the octree", 5, [smallSoup] { return SelfCollisionBytes(smallSoup); }},
        {"octree over the triangles", 50,
         [largeSoup] {
             const TriangleOctree octree(largeSoup, 0.001);
             const ON_BoundingBox& box = octree.GetRoot()->m_box;
             std::string out;
             Append(out, std::vector<ON_3dPoint>{box.m_min, box.m_max});
             return out;
         }},
        {"distance tree", 10,
         [largeSoup] {
             const TriangleDistanceTree tree(largeSoup, DistanceMode::Unsigned);
             std::vector<double> distances;
             for (int i = 0; i < 4001; ++i)
                 distances.push_back(tree.Distance(ON_3dPoint(-20.0 + 0.1 * i, 0.01 * i, 10.0 - 0.011 * i)));
             std::string out;
             Append(out, distances);
             return out;
         }},
        {"marching cubes", 10,
         [blobs] {
             return MeshBytes(*VyDicom::PolygonizeByMarchingCubes::Execute(blobs->data(), 61, 53, 47, 0.5, 0.5, 0.5,
                                                                           10.0, 0.0, false, false, true, nullptr));
         }},
        {"distance-offset heal", 3,
         [assembly] {
             std::string out;
             for (const MeshPtr& mesh :
                  CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, {53, 41, 47}, assembly)->Heal())
                 out += MeshBytes(*mesh) + "|";
             return out;
         }},
    };
}

class HealParallelSteps : public ::testing::Test
{
protected:
    void TearDown() override { omp_set_num_threads(m_threads); }

    // The step's result on a team of `team` threads.
    std::string RunOn(const Step& step, int team)
    {
        omp_set_num_threads(team);
        std::string result = step.run();
        omp_set_num_threads(m_threads);
        return result;
    }

    ScopedUiBackEnd m_scope{std::make_shared<ScriptedUiBackEnd>()};
    Vy::Test::TempDir m_dir;
    const int m_threads = omp_get_max_threads();
};

TEST_F(HealParallelSteps, GiveTheOneThreadResultOnTwoThreeSevenAndEightThreads)
{
    for (const Step& step : ParallelSteps(m_dir)) {
        SCOPED_TRACE(step.name);
        const std::string alone = RunOn(step, 1);
        ASSERT_GT(alone.size(), 16u);
        for (int team : {2, 3, 7, 8})
            EXPECT_TRUE(RunOn(step, team) == alone) << team << " threads";
    }
}

TEST_F(HealParallelSteps, GiveTheOneThreadResultOnEveryRunOnEightThreads)
{
    for (const Step& step : ParallelSteps(m_dir)) {
        SCOPED_TRACE(step.name);
        const std::string alone = RunOn(step, 1);
        int differing = 0;
        for (int run = 0; run < step.runs; ++run)
            differing += RunOn(step, 8) == alone ? 0 : 1;
        EXPECT_EQ(differing, 0) << "runs of " << step.runs;
    }
}

} // namespace
