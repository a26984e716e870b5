/*
 * Checks how a model's meshes are collected: a B-rep body gives a tessellation kept beside its
 * faces, and asking for editable meshes puts that same tessellation in the faces' place as a plain
 * mesh shape. Each test builds its own Scene, so no proxy mesh carries over between tests. Within
 * a test the order counts, because a tessellation left on the box by one collection is what a
 * later one with equal tolerances returns or converts.
 */
#include "app/frame/MeshCommandUtil.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaMeshBody.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Vy;
using MeshList = std::vector<boost::intrusive_ptr<VymMesh>>;

constexpr double kDist = 0.01;   // the settings' defaults, so that erasing keeps these
constexpr double kCrease = 0.5;
constexpr double kCircle = 8.0;

// A model with a plain mesh shape in its work body and one B-rep box under
// an instance of the root assembly.
struct Scene {
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymMesh> meshShape = Vy::Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    boost::intrusive_ptr<VymBody> box = model->Create<VymBody>();

    // One mesh shape plus one B-rep box means that a collection gives two meshes: the shape itself
    // and the box's tessellation.
    Scene()
    {
        Vy::Test::WorkBody(*model)->AddShape(meshShape);
        Vy::Test::MakeBox(*model, *box, ON_3dVector(1, 2, 3));
        auto instance = model->Create<VymInstance>();
        instance->SetChildBody(box);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
    // A failed collection is reported but still returns its list, so callers assert the size
    // before they rely on it.
    MeshList Collect(bool makeEditable)
    {
        MeshList meshes;
        EXPECT_TRUE(CollectEditableMeshes(kDist, kDist, kCrease, kCircle, model, meshes, makeEditable));
        return meshes;
    }
    // Shapes of other kinds are skipped, so the result is empty once the box holds only a mesh.
    std::vector<boost::intrusive_ptr<VymFace>> Faces() const
    {
        std::vector<boost::intrusive_ptr<VymFace>> faces;
        for (const auto& shape : box->GetShapes())
            if (auto face = boost::dynamic_pointer_cast<VymFace>(shape))
                faces.push_back(face);
        return faces;
    }
    // Found by elimination, which works only while the scene has a single B-rep body; null if the
    // list holds nothing but meshShape.
    boost::intrusive_ptr<VymMesh> Tessellation(const MeshList& meshes) const
    {
        for (const auto& mesh : meshes)
            if (mesh != meshShape)
                return mesh;
        return nullptr;
    }
};

// A primitive without an index array counts as 0 triangles.
size_t Triangles(const VymMesh& mesh)
{
    const auto triangles = mesh.GetPrimitive()->GetVertexIndexArray();
    return triangles ? triangles->size() : 0;
}

TEST(CollectEditableMeshesTest, WithoutMakingEditableTheBodyKeepsItsFacesAndItsTessellation)
{
    Scene scene;
    const MeshList meshes = scene.Collect(false);
    ASSERT_EQ(meshes.size(), 2u);
    const auto tessellation = scene.Tessellation(meshes);
    ASSERT_TRUE(tessellation);
    EXPECT_TRUE(tessellation->GetPrimitive()->IsKindOf(RUNTIME_CLASS(VyaMeshBody)));
    EXPECT_EQ(scene.Faces().size(), 6u);
    EXPECT_EQ(scene.box->GetProxyMeshes().size(), 1u);
}

TEST(CollectEditableMeshesTest, MakingEditableTurnsTheTessellationIntoAPlainMeshShapeOfTheBody)
{
    Scene scene;
    // The first face's surface has no material; the second's is the one the
    // mesh takes over.
    const auto faces = scene.Faces();
    ASSERT_EQ(faces.size(), 6u);
    const auto material = scene.model->Create<VymMaterial>();
    // Faces 1 and 2 get different materials, so the check at the end can tell the first material
    // found from a later one.
    faces[1]->GetSurface()->SetMaterial(material);
    faces[2]->GetSurface()->SetMaterial(scene.model->Create<VymMaterial>());

    const MeshList untouched = scene.Collect(false);
    const auto tessellation = scene.Tessellation(untouched);
    ASSERT_TRUE(tessellation);
    const size_t triangles = Triangles(*tessellation);
    const auto vertices = tessellation->GetPrimitive()->GetVertexArray();
    ASSERT_GT(triangles, 0u);

    const MeshList meshes = scene.Collect(true);
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(scene.Tessellation(meshes), tessellation) << "the list holds the same mesh shapes";
    EXPECT_TRUE(scene.Faces().empty());
    // The mesh has moved from the proxies to the shapes; left in both, the body would hold it
    // twice.
    EXPECT_TRUE(scene.box->GetProxyMeshes().empty());
    const auto& shapes = scene.box->GetShapes();
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), tessellation), shapes.end());
    EXPECT_FALSE(tessellation->GetPrimitive()->IsKindOf(RUNTIME_CLASS(VyaMeshBody)));
    EXPECT_EQ(Triangles(*tessellation), triangles) << "no triangle lost with the faces";
    EXPECT_EQ(tessellation->GetPrimitive()->GetVertexArray(), vertices) << "the arrays are shared, not copied";
    EXPECT_EQ(tessellation->GetMaterial(), material);

    // Collected again, the body's mesh shape comes back as it is: nothing is
    // tessellated anew.
    const MeshList again = scene.Collect(true);
    // Still 2, not 3: the converted box adds its one shape and no new tessellation.
    EXPECT_EQ(again.size(), 2u);
    EXPECT_NE(std::find(again.begin(), again.end(), tessellation), again.end());
    EXPECT_TRUE(scene.box->GetProxyMeshes().empty());
}

TEST(CollectEditableMeshesTest, ErasingUnusedTessellationsKeepsOnlyTheSettingsOne)
{
    Scene scene;
    MeshList coarse;
    // A circle value of 4.0 instead of 8.0 gives the box a second proxy beside the default one.
    ASSERT_TRUE(CollectEditableMeshes(kDist, kDist, kCrease, 4.0, scene.model, coarse, false));
    scene.Collect(false);
    ASSERT_EQ(scene.box->GetProxyMeshes().size(), 2u);
    // The coarse list still refers to its mesh here, and that does not keep the proxy entry alive.
    EraseUnusedProxyMeshesOfModel(scene.model);
    ASSERT_EQ(scene.box->GetProxyMeshes().size(), 1u);
    const ProxyMeshMapKey kept = scene.box->GetProxyMeshes().begin()->first;
    EXPECT_EQ(kept.first, kDist);
    // Both collections used kDist, so this half of the key shows which one stayed: 8.0, not 4.0.
    EXPECT_EQ(kept.second, kCircle);
}

} // namespace
