/*
 * Checks the work around a reduction that deals with model shapes rather than bare meshes:
 * gathering the primitives, turning a tessellated body into plain mesh shapes, reducing at once
 * and recording the collapses for later. A body tessellation counts as one mesh per face, a mesh
 * shape as itself. The functions that run a reduction report through the user interface, so their
 * tests install a scripted back end first.
 */
#include "volume/simplify/SimplifyMeshRuns.h"

#include "core/model/VymFace.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaMeshBody.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/TestMeshes.h"
#include "volume/simplify/SimplifyMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace VyDicom;
using namespace Vy;

// A B-rep box whose tessellation is shown by a mesh shape (as the program
// shows a body it reduces).
struct BodyScene {
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = Test::WorkBody(*model);
    boost::intrusive_ptr<VymMesh> tessellation;
    boost::intrusive_ptr<VymMaterial> material = model->Create<VymMaterial>();

    BodyScene()
    {
        Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
        // The material sits on the surfaces of the faces, so that the replacement test can see it
        // carried over to the mesh shapes that take their place.
        for (const auto& shape : body->GetShapes())
            if (shape->IsKindOf(RUNTIME_CLASS(VymFace)))
                static_cast<VymFace*>(shape.get())->GetSurface()->SetMaterial(material);
        tessellation = body->Tessellate(0.1, 0.5, 8.0, nullptr);
        // The key repeats the first and the last number given to Tessellate. Registered as a
        // proxy, the mesh is something the replacement has to remove from the body.
        body->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), tessellation);
    }
};

boost::intrusive_ptr<VymMesh> SphereShape(VymModel& model)
{
    auto shape = model.Create<VymMesh>();
    auto sphere = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 2);
    shape->SetPrimitive(static_cast<VyaMesh*>(sphere.get()));
    Test::WorkBody(model)->AddShape(shape);
    return shape;
}

TEST(SimplifyMeshRunsTest, ABodyTessellationGivesTheMeshOfEachFace)
{
    BodyScene scene;
    ASSERT_TRUE(scene.tessellation);
    const auto sphere = SphereShape(*scene.model);
    // The null entry adds nothing to either result: a box of six faces and the sphere give 7
    // primitives, in the order of the list.
    const SimplifyMeshList meshes{scene.tessellation, nullptr, sphere};
    const auto* meshBody = static_cast<const VyaMeshBody*>(scene.tessellation->GetPrimitive().get());
    const auto primitives = CollectMeshPrimitives(meshes, false);
    ASSERT_EQ(primitives.size(), meshBody->GetAllTessellatedFaces().size() + 1);
    size_t i = 0;
    for (const auto& [face, faceMesh] : meshBody->GetAllTessellatedFaces())
        EXPECT_EQ(primitives[i++], faceMesh);
    EXPECT_EQ(primitives.back(), sphere->GetPrimitive());
    // The index array of the mesh body holds the triangles of its faces together, so it is counted
    // once and the face meshes are not added to it.
    EXPECT_EQ(CountTriangles(meshes),
              meshBody->GetVertexIndexArray()->size() + sphere->GetPrimitive()->GetVertexIndexArray()->size());
}

TEST(SimplifyMeshRunsTest, AReducedBodyTessellationBecomesOneMeshShapePerFace)
{
    BodyScene scene;
    const auto* meshBody = static_cast<const VyaMeshBody*>(scene.tessellation->GetPrimitive().get());
    std::vector<size_t> faceTriangles;
    // The counts are taken before the replacement, which removes the faces and the proxy from the
    // body; scene.tessellation keeps the mesh body itself alive.
    for (const auto& [face, faceMesh] : meshBody->GetAllTessellatedFaces())
        faceTriangles.push_back(faceMesh->GetVertexIndexArray()->size());
    ReplaceMeshBodiesByMeshes({scene.tessellation});
    EXPECT_TRUE(scene.body->GetProxyMeshes().empty());
    std::vector<size_t> shapeTriangles;
    for (const auto& shape : scene.body->GetShapes()) {
        ASSERT_TRUE(shape->IsKindOf(RUNTIME_CLASS(VymMesh))) << "no face is left";
        const auto* mesh = static_cast<VymMesh*>(shape.get());
        EXPECT_EQ(mesh->GetMaterial(), scene.material);
        shapeTriangles.push_back(mesh->GetPrimitive()->GetVertexIndexArray()->size());
    }
    // Equal vectors mean one shape per face, in the order of the faces, with the triangle count of
    // each unchanged.
    EXPECT_EQ(shapeTriangles, faceTriangles);
}

TEST(SimplifyMeshRunsTest, StepOneReducesAtOnceAndAFailureChangesNothing)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    auto model = VymModel::CreateModel();
    const auto sphere = SphereShape(*model);
    const size_t before = sphere->GetPrimitive()->GetVertexIndexArray()->size();

    // The NaN makes the reduction itself fail; the function answers false, and the same mesh can
    // still be halved below, from 320 triangles to 160.
    EXPECT_FALSE(RunStep1Reduction({sphere}, nullptr, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(sphere->GetPrimitive()->GetVertexIndexArray()->size(), before);
    bool reasonShown = false;
    // Which display and which status carry the reason is left open; one status that contains the
    // phrase is enough.
    for (const auto& display : backEnd->GetProgressDisplays())
        for (const auto& status : display.statuses)
            reasonShown = reasonShown || status.find(L"must be numbers") != std::wstring::npos;
    EXPECT_TRUE(reasonShown) << "the reduction's reason becomes the status text";

    EXPECT_TRUE(RunStep1Reduction({sphere}, nullptr, 0.5));
    EXPECT_EQ(sphere->GetPrimitive()->GetVertexIndexArray()->size(), before / 2);
}

TEST(SimplifyMeshRunsTest, StepTwoRecordsTheWholeSequenceWithoutChangingTheMeshes)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    auto model = VymModel::CreateModel();
    const auto sphere = SphereShape(*model);
    // Copied by value: a reference would compare the array with itself afterwards.
    const auto triangles = *sphere->GetPrimitive()->GetVertexIndexArray();
    std::vector<SimplifyVertexInfo> infos;
    // The dummy pair has to be gone afterwards: this function starts the offsets afresh, whereas
    // CalcSimplifyInfo appends to them.
    std::vector<std::pair<size_t, size_t>> offsets{{7, 7}};
    ASSERT_TRUE(RecordStep2Reduction({sphere}, infos, offsets));
    EXPECT_EQ(offsets, (std::vector<std::pair<size_t, size_t>>{{0, 0}}));
    EXPECT_EQ(infos.size(), sphere->GetPrimitive()->GetVertexArray()->size());
    EXPECT_EQ(*sphere->GetPrimitive()->GetVertexIndexArray(), triangles);
}

} // namespace
