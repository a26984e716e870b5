// Data model, reference counting and copying of meshes.
#include <gtest/gtest.h>

#include "mesh/VyuDuplicateMap.h"
#include "tests/mesh/MeshFixtures.h"

namespace Vy::Test {
namespace {

// Checks how a mesh holds its arrays, how long it lives and how it is copied. Arrays are shared
// pointers that several roles or several meshes may hold at once, while the mesh itself is counted
// by intrusive pointers. Deep copies go through a VyuDuplicateMap that records which copy belongs
// to which source: within one map shared data stays shared, and with a new map everything is
// copied afresh. ShallowCopy hands over the same arrays instead.
TEST(MeshPrimitive, EmptinessCountsTrianglesNotVertices)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    EXPECT_TRUE(mesh->IsEmpty());
    EXPECT_EQ(mesh->GetCreaseAngle(), 0.0);
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(3));
    EXPECT_TRUE(mesh->IsEmpty());
    mesh->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());
    EXPECT_TRUE(mesh->IsEmpty());
    // The modifiable getter returns the mesh's own array, so the pushed triangle counts without a
    // second call of the setter.
    mesh->GetModifiableVertexIndexArray()->push_back({0, 1, 2});
    EXPECT_FALSE(mesh->IsEmpty());
}

// An index array holds either one index per triangle or three per triangle, and the flags report
// which form is set, separately for normals and colours.
TEST(MeshPrimitive, PerVertexFlagsFollowTheIndexAlternative)
{
    auto mesh = MakeUnitCube();
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    EXPECT_FALSE(mesh->IsColorPerVertex());
    mesh->SetNormalIndexArray(PerTriangle({0}));
    mesh->SetColorIndexArray(PerCorner({{0, 0, 0}}));
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    EXPECT_TRUE(mesh->IsColorPerVertex());
    // Asking a per-triangle array for its corner list must throw; it does not yield an empty list.
    EXPECT_THROW(PerCornerList(*mesh->GetNormalIndexArray()), std::bad_variant_access);
}

// The count lives outside the object, because it has to be read after the mesh is gone; the int
// must therefore outlive the mesh.
struct CountedMesh : VyaMesh
{
    explicit CountedMesh(int& destroyed) : m_destroyed(destroyed) {}
    ~CountedMesh() override { ++m_destroyed; }
    int& m_destroyed;
};

TEST(MeshPrimitive, LastIntrusivePointerDestroysTheMeshButNotItsSharedArrays)
{
    int destroyed = 0;
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(2);
    {
        boost::intrusive_ptr<VyaMesh> a(new CountedMesh(destroyed));
        a->SetVertexArray(vertices);
        // A pointer to the base class joins the same count, so the mesh survives the reset of a
        // and is destroyed through the base pointer.
        boost::intrusive_ptr<VyaMeshPrimitive> b = a;
        a.reset();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
    // Only the local pointer is left, so the dying mesh gave up its share of the array without
    // destroying it.
    EXPECT_EQ(vertices.use_count(), 1);
}

// Builds a mesh that holds every array, with normal and colour indices in one
// shared array and the texture coordinates being the UV array.
boost::intrusive_ptr<VyaMesh> MakeFullMesh()
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->SetCreaseAngle(0.5);
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, ON_Color(10, 20, 30)));
    auto indices = PerTriangle({0});
    mesh->SetNormalIndexArray(indices);
    mesh->SetColorIndexArray(indices);
    // The triangles serve a second role here, which lets the tests see whether a copy keeps the
    // two roles on one array.
    mesh->SetTextureUVIndexArray(mesh->GetModifiableVertexIndexArray());
    auto uv = std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0, 0}, {1, 0}, {0, 1}});
    mesh->SetUVArray(uv);
    mesh->SetTextureUVArray(uv);
    return mesh;
}

TEST(MeshPrimitive, DuplicateCopiesEveryArrayOnceAndKeepsRolesShared)
{
    auto source = MakeFullMesh();
    // Without a map argument the copy shares nothing with the source or with earlier copies.
    auto copy = source->Duplicate();
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->GetRuntimeClass()->m_lpszClassName, "VyaMesh");
    EXPECT_EQ(copy->GetCreaseAngle(), 0.5);

    EXPECT_NE(copy->GetVertexArray(), source->GetVertexArray());
    EXPECT_EQ(*copy->GetVertexArray(), *source->GetVertexArray());
    EXPECT_EQ(*copy->GetColorArray(), *source->GetColorArray());
    // One array in two roles stays one (new) array.
    EXPECT_EQ(copy->GetNormalIndexArray(), copy->GetColorIndexArray());
    EXPECT_NE(copy->GetNormalIndexArray(), source->GetNormalIndexArray());
    EXPECT_EQ(copy->GetTextureUVIndexArray(), copy->GetVertexIndexArray());
    // The parameter coordinates survive the copy, still shared with the texture list.
    ASSERT_TRUE(copy->GetUVArray());
    EXPECT_EQ(*copy->GetUVArray(), *source->GetUVArray());
    EXPECT_EQ(copy->GetUVArray(), copy->GetTextureUVArray());
    EXPECT_NE(copy->GetUVArray(), source->GetUVArray());

    // A deep copy no longer sees changes of the source.
    source->GetModifiableVertexArray()->push_back(ON_3dPoint(5, 5, 5));
    EXPECT_EQ(copy->GetVertexArray()->size(), 3u);
}

TEST(MeshPrimitive, OneMapKeepsArraysSharedAcrossMeshesAndCopiesEachMeshOnce)
{
    auto a = MakeUnitCube();
    auto b = MakeMesh({}, {{0, 1, 2}});
    // Both meshes now hold one vertex array, which only a map used for both copies can keep
    // shared.
    b->SetVertexArray(a->GetModifiableVertexArray());

    VyuDuplicateMap map;
    auto copyA = a->Duplicate(map);
    auto copyB = b->Duplicate(map);
    EXPECT_EQ(copyA->GetVertexArray(), copyB->GetVertexArray());
    EXPECT_NE(copyA->GetVertexArray(), a->GetVertexArray());
    // The map already knows a, so the recorded copy comes back; the call without a map below makes
    // a new one.
    EXPECT_EQ(a->Duplicate(map), copyA);
    EXPECT_NE(a->Duplicate(), copyA);
}

TEST(MeshPrimitive, MapKeepsRecordedCopiesAliveWhileItLives)
{
    // Declared before the map, so it still exists when the map releases the mesh and the
    // destructor counts.
    int destroyed = 0;
    struct Counted : VyaMesh
    {
        explicit Counted(int& d) : m_d(d) {}
        ~Counted() override { ++m_d; }
        int& m_d;
    };
    auto source = MakeUnitCube();
    VyuDuplicateMap map;
    {
        boost::intrusive_ptr<VyaMesh> copy(new Counted(destroyed));
        // The map has to take a reference of its own. Otherwise the mesh would die at the end of
        // this block and FindObject would return a dangling pointer.
        map.AddObject(source.get(), copy.get());
    } // the copy's other holder lets go, as when a parent copy fails
    EXPECT_EQ(destroyed, 0);
    boost::intrusive_ptr<VyaMesh> found;
    ASSERT_TRUE(map.FindObject(source.get(), found));
    // The mesh found is the bare one recorded above, not a new copy of the cube, so it has no
    // vertices.
    EXPECT_EQ(found->GetVertexArray(), nullptr);
}

TEST(MeshPrimitive, DuplicateThroughTheBaseKeepsTheRunTimeClass)
{
    boost::intrusive_ptr<VyaMeshPrimitive> plain(new VyaMeshPrimitive);
    boost::intrusive_ptr<VyaMeshPrimitive> derived(new VyaMesh);
    EXPECT_STREQ(plain->Duplicate()->GetRuntimeClass()->m_lpszClassName, "VyaMeshPrimitive");
    EXPECT_STREQ(derived->Duplicate()->GetRuntimeClass()->m_lpszClassName, "VyaMesh");
}

TEST(MeshPrimitive, DeepCopyKeepsTargetArraysTheSourceLacks)
{
    auto source = MakeUnitCube();
    auto target = MakeFullMesh();
    const auto targetNormals = target->GetNormalArray();
    VyuDuplicateMap map;
    ASSERT_TRUE(source->DeepCopy(target, map));
    EXPECT_EQ(target->GetVertexArray()->size(), 8u);
    // The cube has no normals, so the target keeps its own array, the same pointer as before.
    EXPECT_EQ(target->GetNormalArray(), targetNormals);
    // The crease angle is a plain value with no absent state, so the target's 0.5 is overwritten
    // by the cube's 0.0.
    EXPECT_EQ(target->GetCreaseAngle(), 0.0);
}

TEST(MeshPrimitive, ShallowCopySharesEveryArray)
{
    auto source = MakeFullMesh();
    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    source->ShallowCopy(target);
    EXPECT_EQ(target->GetCreaseAngle(), 0.5);
    EXPECT_EQ(target->GetVertexArray(), source->GetVertexArray());
    EXPECT_EQ(target->GetNormalIndexArray(), source->GetNormalIndexArray());
    EXPECT_EQ(target->GetTextureUVIndexArray(), source->GetTextureUVIndexArray());
    EXPECT_EQ(target->GetUVArray(), source->GetUVArray());
    source->GetModifiableVertexArray()->push_back(ON_3dPoint(5, 5, 5));
    // The point pushed through the source shows up in the target: three vertices plus one.
    EXPECT_EQ(target->GetVertexArray()->size(), 4u);
}

} // namespace
} // namespace Vy::Test
