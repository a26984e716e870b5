/*
 * Checks two kinds of octree element on small hand-made meshes: one that remembers its mesh and
 * triangle, and a light one that holds an index and is handed the mesh on each call. The
 * single-element tests compare boxes, normals and distances with values read off the coordinates,
 * and expect bad indices to throw. The threaded tests use the same light elements over two meshes
 * at once, first directly and then through trees whose access object supplies the mesh. Wrong
 * answers are counted per thread and asserted after both threads have joined.
 */
#include "core/geometry/VyaLooseOctreeTriangle.h"
#include "core/geometry/VyaLooseOctreeTriangleLightBase.h"
#include "core/geometry/VyaLooseOctree.h"

#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "GeometryTestMeshes.h"
#include "tests/support/ExpectGeometry.h"

using Vy::VyaLooseOctreeTriangle;
using Vy::VyaLooseOctreeTriangleLightBase;
using Vy::Test::MeshOf;

namespace {

// Triangle 0: the unit right triangle in z = 0; triangle 1: twice as large,
// in z = 2.
boost::intrusive_ptr<Vy::VyaMesh> TwoTriangles()
{
    // The triangles share no vertex, and both run counter-clockwise seen from above, so their
    // normals point along +z.
    return MeshOf({{0, 1, 2}, {3, 4, 5}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {2, 0, 2}, {0, 2, 2}});
}

// Opens the protected box of the light element, as a derived element does.
struct LightElement : VyaLooseOctreeTriangleLightBase
{
    using VyaLooseOctreeTriangleLightBase::VyaLooseOctreeTriangleLightBase;
    using VyaLooseOctreeTriangleLightBase::GetBoundingBoxImple;
    using VyaLooseOctreeTriangleLightBase::SetTriangleIndexImple;
};

} // namespace

TEST(VyaLooseOctreeTriangle, DefaultElementHasNoBoxAndNoMesh)
{
    const VyaLooseOctreeTriangle element;
    EXPECT_FALSE(element.GetBoundingBox().IsValid());
    EXPECT_EQ(element.GetMesh(), nullptr);
    // A default element reports index 0, just like an element on the first triangle; the null mesh
    // is what tells them apart.
    EXPECT_EQ(element.GetTriangleIndex(), 0u);
    EXPECT_THROW(element.DistanceTo(ON_3dPoint(0, 0, 0), 1.0), std::invalid_argument);
}

TEST(VyaLooseOctreeTriangle, AnswersBoxNormalAndDistanceOfItsTriangle)
{
    const auto mesh = TwoTriangles();
    const VyaLooseOctreeTriangle small(mesh.get(), 0);
    const VyaLooseOctreeTriangle large(mesh.get(), 1);
    EXPECT_EQ(large.GetMesh(), mesh.get());
    EXPECT_EQ(large.GetTriangleIndex(), 1u);
    Vy::Test::ExpectNear(ON_3dPoint(0, 0, 2), large.GetBoundingBox().m_min);
    Vy::Test::ExpectNear(ON_3dPoint(2, 2, 2), large.GetBoundingBox().m_max);
    Vy::Test::ExpectNear(ON_3dVector(0, 0, 1), small.CalcNormalVector());
    // The normal is the cross product of two sides and is not scaled to unit length: (2, 0, 0) x
    // (0, 2, 0) = (0, 0, 4), twice the area of 2.
    Vy::Test::ExpectNear(ON_3dVector(0, 0, 4), large.CalcNormalVector());
    Vy::Test::ExpectNear(ON_3dPoint(0.5, 0.5, 2), large.CalcClosestPointOnTriangle(ON_3dPoint(0.5, 0.5, 7)));
    // Limits 0 and 1 lie below the true distance 7 - 2 = 5, yet the answer stays 5: the limit
    // neither clamps nor replaces it here.
    for (double limit : {0.0, 1.0, 1e300})
        EXPECT_DOUBLE_EQ(large.DistanceTo(ON_3dPoint(0.5, 0.5, 7), limit), 5.0);
}

TEST(VyaLooseOctreeTriangle, RefusedTriangleLeavesTheElementAsItWas)
{
    const auto mesh = TwoTriangles();
    // Starting on triangle 1 rather than 0 makes a half-done change visible, in the index or in
    // the box.
    VyaLooseOctreeTriangle element(mesh.get(), 1);
    EXPECT_THROW(element.SetTriangle(mesh.get(), 2), std::out_of_range);
    EXPECT_EQ(element.GetTriangleIndex(), 1u);
    Vy::Test::ExpectNear(ON_3dPoint(2, 2, 2), element.GetBoundingBox().m_max);
    EXPECT_THROW(VyaLooseOctreeTriangle(mesh.get(), 5), std::out_of_range);
    // A corner beyond the vertex array is refused too.
    const auto broken = MeshOf({{0, 1, 9}}, {{0, 0, 0}, {1, 0, 0}});
    // Index 0 exists in this mesh; corner 9 against two vertices is what makes the constructor
    // throw.
    EXPECT_THROW(VyaLooseOctreeTriangle(broken.get(), 0), std::out_of_range);
}

TEST(VyaLooseOctreeTriangleLightBase, ElementIsItsIndexAndReadsTheMeshItIsGiven)
{
    // Storing a mesh pointer beside the index would make the element larger and stop the build
    // here.
    static_assert(sizeof(VyaLooseOctreeTriangleLightBase) == 8);
    const auto mesh = TwoTriangles();
    LightElement element(1);
    EXPECT_EQ(element.GetTriangleIndex(), 1u);
    Vy::Test::ExpectNear(ON_3dPoint(2, 2, 2), element.GetBoundingBoxImple(*mesh).m_max);
    EXPECT_DOUBLE_EQ(element.DistanceTo(*mesh, ON_3dPoint(0.5, 0.5, 7), 0.0), 5.0);
    element.SetTriangleIndexImple(0);
    // The z of 0 proves that the new index is in use: triangle 1 would have answered with z = 2.
    Vy::Test::ExpectNear(ON_3dPoint(0.25, 0.25, 0),
                         element.CalcClosestPointOnTriangle(*mesh, ON_3dPoint(0.25, 0.25, 3)));
    // The constructor sees no mesh to check index 2 against, so the range error comes when the
    // mesh is passed in.
    EXPECT_THROW(LightElement(2).GetBoundingBoxImple(*mesh), std::out_of_range);
}

TEST(VyaLooseOctreeTriangleLightBase, IndexesOverDifferentMeshesRunOnThreadsAtOnce)
{
    // Two meshes whose triangle 0 lies at different heights; each thread
    // measures its own mesh many times while the other does the same. With a
    // process-wide mesh pointer the answers would mix.
    const auto low = MeshOf({{0, 1, 2}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const auto high = MeshOf({{0, 1, 2}}, {{0, 0, 10}, {1, 0, 10}, {0, 1, 10}});
    const VyaLooseOctreeTriangleLightBase element(0);
    // Each thread writes its own counter, so plain ints do without a lock; they are read after the
    // joins.
    int wrong[2] = {0, 0};
    const auto measure = [&](const Vy::VyaMesh& mesh, double expected, int& errors) {
        for (int i = 0; i < 20000; ++i)
            if (std::fabs(element.DistanceTo(mesh, ON_3dPoint(0.2, 0.2, 1), 0.0) - expected) > 1e-12)
                ++errors;
    };
    std::thread first(measure, std::cref(*low), 1.0, std::ref(wrong[0]));
    std::thread second(measure, std::cref(*high), 9.0, std::ref(wrong[1]));
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

namespace {

// A mesh of `count` small triangles along x at height z, triangle i at x = i.
boost::intrusive_ptr<Vy::VyaMesh> Row(int count, double z)
{
    Vy::Test::Triangles triangles;
    std::vector<ON_3dPoint> vertices;
    for (int i = 0; i < count; ++i)
    {
        // Taken before the three corners are appended, so v is the number of this triangle's first
        // corner.
        const size_t v = vertices.size();
        vertices.emplace_back(i, 0, z);
        vertices.emplace_back(i + 0.5, 0, z);
        vertices.emplace_back(i, 0.5, z);
        triangles.push_back({v, v + 1, v + 2});
    }
    return MeshOf(triangles, vertices);
}

using LightTree = Vy::VyaLooseOctree<VyaLooseOctreeTriangleLightBase, Vy::VyaLooseOctreeTriangleLightAccess>;

TEST(VyaLooseOctreeTriangleLightBase, TreesOverDifferentMeshesSearchOnThreadsAtOnce)
{
    // Two trees of light elements (8 bytes each) over meshes at heights 0
    // and 10, searched from height 2 on two threads at once: each answers
    // from its own mesh (distances 2 and 8).
    const auto low = Row(200, 0.0);
    const auto high = Row(200, 10.0);
    // One list serves both trees, since an element carries no mesh; the access object given to
    // each tree decides which mesh an index refers to.
    std::vector<VyaLooseOctreeTriangleLightBase> elements;
    for (size_t i = 0; i < 200; ++i)
        elements.emplace_back(i);
    LightTree lowTree{Vy::VyaLooseOctreeTriangleLightAccess(*low)};
    LightTree highTree{Vy::VyaLooseOctreeTriangleLightAccess(*high)};
    lowTree.Build(elements);
    highTree.Build(elements);
    static_assert(sizeof(VyaLooseOctreeTriangleLightBase) == 8);

    int wrong[2] = {0, 0};
    const auto search = [](LightTree& tree, double height, int& errors) {
        for (int i = 0; i < 2000; ++i)
        {
            const int t = i % 200;
            double distance = 0;
            // The point stands over the inside of triangle t: the offsets 0.1 + 0.1 stay below the
            // leg length 0.5. Triangle t - 1 ends at x = t - 0.5, so the nearest index is unique
            // and can be compared exactly.
            const size_t found = tree.FindNearest(ON_3dPoint(t + 0.1, 0.1, 2.0), distance);
            if (found != size_t(t) || std::fabs(distance - std::fabs(2.0 - height)) > 1e-12)
                ++errors;
        }
    };
    std::thread first(search, std::ref(lowTree), 0.0, std::ref(wrong[0]));
    std::thread second(search, std::ref(highTree), 10.0, std::ref(wrong[1]));
    first.join();
    second.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
}

} // namespace
