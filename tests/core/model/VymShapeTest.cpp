// Shapes and mesh shapes: defaults, labels, the drawer memo and transforms.
#include <set>

#include <gtest/gtest.h>

#include "core/model/VymMaterial.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// These tests check what a fresh shape reports, how labels and boxes fall back, and which
// operations raise which change count. Every test creates its own model, so the counts start from
// their initial values. Transforms pass along a set of objects already handled, and the tests use
// it to show that a primitive shared by two meshes moves only once.
TEST(VymMeshTest, NewMeshShapeHasTheDocumentedDefaults)
{
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    EXPECT_EQ(mesh->GetColor(), ON_Color(0, 255, 0, 255));
    EXPECT_TRUE(mesh->IsVisible());
    EXPECT_TRUE(mesh->GetName().empty());
    EXPECT_EQ(mesh->GetParentBody(), nullptr);
    EXPECT_EQ(mesh->GetBodyBelongTo(), nullptr);
    EXPECT_FALSE(mesh->GetPrimitive());
    EXPECT_FALSE(mesh->GetMaterial());
    EXPECT_FALSE(mesh->GetTexture());
    ON_BoundingBox box;
    // Without a primitive there is no box to report, so this fails, while the transform below
    // still succeeds with nothing to move.
    EXPECT_FALSE(mesh->CalcBoundingBox(box));
    std::set<void*> done;
    EXPECT_TRUE(mesh->Transform(ON_Xform::IdentityTransformation, done));

    std::wstring uuid;
    ASSERT_EQ(UuidToStringW(&mesh->GetUUID(), &uuid), RPC_S_OK);
    // While the name is empty, the label is the shape name, a colon and the UUID. Once a name is
    // set, the label is that name alone.
    EXPECT_EQ(mesh->GetLabelName(), L"Mesh: " + uuid);
    mesh->SetName(L"Hull");
    EXPECT_EQ(mesh->GetLabelName(), L"Hull");
}

TEST(VymShapeTest, ShapeNamesByKind)
{
    auto model = VymModel::CreateModel();
    EXPECT_EQ(model->Create<VymMesh>()->GetShapeName(), L"Mesh");
    EXPECT_EQ(model->Create<UncopiedShape>()->GetShapeName(), L"Shape");
    // The qualified call skips virtual dispatch, so the base version answers even though the
    // object is a VymMesh.
    EXPECT_EQ(static_cast<const VymShadingShape&>(*model->Create<VymMesh>()).VymShadingShape::GetShapeName(),
              L"ShadingShape");
}

TEST(VymShapeTest, BoxVariantsFallBackToTheShapeBox)
{
    auto model = VymModel::CreateModel();
    auto mesh = MakeBoxMesh(*model, ON_3dPoint(-1, 0, 0), ON_3dPoint(1, 2, 3));
    ON_BoundingBox proxyBox;
    ON_BoundingBox screenBox;
    ASSERT_TRUE(mesh->CalcBoundingBoxFromProxyMesh(proxyBox));
    ASSERT_TRUE(mesh->CalcBoundingBoxForCalcScreenZ(screenBox, nullptr));
    EXPECT_EQ(proxyBox.Min(), ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(screenBox.Max(), ON_3dPoint(1, 2, 3));
    // The box starts with recognisable corners, so the check below shows that a failed calculation
    // leaves the caller's box as it was.
    ON_BoundingBox untouched(ON_3dPoint(7, 7, 7), ON_3dPoint(8, 8, 8));
    EXPECT_FALSE(model->Create<UncopiedShape>()->CalcBoundingBox(untouched));
    EXPECT_EQ(untouched.Min(), ON_3dPoint(7, 7, 7));
}

TEST(VymShapeTest, LastDrawerMemoMatchesOnlyTheSamePair)
{
    auto model = VymModel::CreateModel();
    // The pointer is to a const mesh, so the memo has to be writable through const access.
    const boost::intrusive_ptr<const VymMesh> mesh = model->Create<VymMesh>();
    int drawerA = 0;
    int drawerB = 0;
    // Before any drawer is recorded the memo already matches a null drawer with 0, so that pair
    // cannot tell a fresh shape from one recorded with it.
    EXPECT_TRUE(mesh->IsEqualLastDrawer(nullptr, 0));
    mesh->SetLastDrawer(&drawerA, 3);
    EXPECT_TRUE(mesh->IsEqualLastDrawer(&drawerA, 3));
    EXPECT_FALSE(mesh->IsEqualLastDrawer(&drawerA, 4));
    EXPECT_FALSE(mesh->IsEqualLastDrawer(&drawerB, 3));
}

TEST(VymMeshTest, SharedPrimitiveIsTransformedOnce)
{
    auto model = VymModel::CreateModel();
    auto first = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    auto second = model->Create<VymMesh>();
    second->SetPrimitive(first->GetModifiablePrimitive());
    // Both counts are read after the primitive is shared, so that changes made by the setup do not
    // enter the comparison.
    const unsigned secondCount = second->GetPrimitiveChangedCount();
    const unsigned firstCount = first->GetPrimitiveChangedCount();

    ON_Xform shift;
    shift.Translation(1, 0, 0);
    // One set serves all three calls. The first call moves the primitive, the second finds it
    // already handled and still returns true. An empty set for each call would lose that memory
    // and let the shared primitive move again.
    std::set<void*> done;
    EXPECT_TRUE(first->Transform(shift, done));
    EXPECT_TRUE(second->Transform(shift, done));
    EXPECT_TRUE(first->Transform(shift, done)) << "a shape already moved returns at once";
    ON_BoundingBox box;
    ASSERT_TRUE(second->CalcBoundingBox(box));
    // The corner goes from x = 0 to 1; moving the primitive for each mesh would leave it at 2.
    EXPECT_EQ(box.Min(), ON_3dPoint(1, 0, 0));
    // Only the mesh whose call moved the primitive counts a change. The second mesh has new
    // geometry too, yet its own count stays put.
    EXPECT_EQ(first->GetPrimitiveChangedCount(), firstCount + 1);
    EXPECT_EQ(second->GetPrimitiveChangedCount(), secondCount);
}

TEST(VymMeshTest, IncPrimitiveChangedCountTouchesOnlyTheMemberCount)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto mesh = model->Create<VymMesh>();
    body->AddShape(mesh);
    // Adding the shape comes before these reads, so the differences below belong to the increment
    // alone.
    const int64_t shapeCount = mesh->GetChangedCount();
    const int64_t modelCount = model->GetChangedCount();
    const int64_t bodyCount = body->GetChangedCount();
    mesh->IncPrimitiveChangedCount();
    // The count of a new mesh is 1, so one increment gives 2.
    EXPECT_EQ(mesh->GetPrimitiveChangedCount(), 2u);
    EXPECT_EQ(mesh->GetChangedCount(), shapeCount);
    EXPECT_EQ(model->GetChangedCount(), modelCount);
    EXPECT_EQ(body->GetChangedCount(), bodyCount);
}

TEST(VymShadingShapeTest, MaterialAndTextureMembersCountTheirChanges)
{
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    auto material = model->Create<VymMaterial>();
    mesh->SetMaterial(material);
    EXPECT_EQ(mesh->GetMaterial(), material);
    EXPECT_EQ(mesh->GetMaterialChangedCount(), 2u);
    EXPECT_EQ(mesh->GetTextureChangedCount(), 1u);
    // Clearing the material counts as a change like setting one: 1 at creation, 2 after the first
    // call, 3 after this one.
    mesh->SetMaterial(nullptr);
    EXPECT_EQ(mesh->GetMaterialChangedCount(), 3u);
}

} // namespace
} // namespace Vy::Test
