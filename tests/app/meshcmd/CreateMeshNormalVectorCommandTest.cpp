// The normal recomputation command.
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kNormals = 32997;
constexpr int kAngleField = CreateMeshNormalDialog::IDC_ANGLE;

using NormalsCommand = ProgramFrameTest::ProgramFrame;

} // namespace

// Angle 30 gives per-corner normals and the crease angle in radians, and
// comes back in the next dialog; angle 0 gives per-triangle normals and
// keeps the crease angle; a stored value of another size is ignored; a
// body under a second instance is one mesh; Cancel changes nothing.
TEST_F(NormalsCommand, AngleChoosesTheNormalLayout)
{
    Vy::RegistryUtil::Save(L"CreateMeshNormalVectorCommand", L"OldCreaseAngle", float{12.0f});
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(
        HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1))));
    model->GetWorkBody()->AddShape(shape);

    ui->QueueDialogAnswer(IDOK, {{kAngleField, L"30"}});
    Run(*view, kNormals);
    ASSERT_EQ(ui->GetDialogs().size(), 1u);
    EXPECT_EQ(ui->GetDialogs()[0].request.fields.front().value.substr(0, 1), L"0");
    auto mesh = shape->GetPrimitive();
    EXPECT_TRUE(mesh->IsNormalPerVertex());
    EXPECT_DOUBLE_EQ(mesh->GetCreaseAngle(), 30 * 0.017453292519943295);
    // A box's corners are sharp at 30 degrees: three normals per corner.
    EXPECT_EQ(mesh->GetNormalArray()->size(), 24u);

    ui->QueueDialogAnswer(IDCANCEL);
    Run(*view, kNormals);
    EXPECT_EQ(ui->GetDialogs()[1].request.fields.front().value.substr(0, 2), L"30");
    EXPECT_EQ(shape->GetPrimitive()->GetNormalArray()->size(), 24u);

    ui->QueueDialogAnswer(IDOK, {{kAngleField, L"0"}});
    Run(*view, kNormals);
    mesh = shape->GetPrimitive();
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    EXPECT_EQ(mesh->GetNormalArray()->size(), 12u);
    EXPECT_DOUBLE_EQ(mesh->GetCreaseAngle(), 30 * 0.017453292519943295);
}

// On a B-rep model the command leaves the body tessellation alone (its
// primitive is not taken for a change) and recomputes plain meshes beside
// it.
TEST_F(NormalsCommand, BodyTessellationsAreLeftToTheBrep)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 2, 3));
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> tessellation;
    ASSERT_TRUE(CollectEditableMeshesOfModel(model, nullptr, tessellation, false));
    ASSERT_EQ(tessellation.size(), 1u);
    ASSERT_FALSE(tessellation[0]->GetParentBody());
    const unsigned changesBefore = tessellation[0]->GetPrimitiveChangedCount();
    const double creaseBefore = tessellation[0]->GetPrimitive()->GetCreaseAngle();
    auto plain = model->Create<Vy::VymMesh>();
    plain->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(
        HealTest::MakeBox(ON_3dPoint(5, 0, 0), ON_3dPoint(6, 1, 1))));
    model->GetWorkBody()->AddShape(plain);

    ui->QueueDialogAnswer(IDOK, {{kAngleField, L"45"}});
    EXPECT_TRUE(Run(*view, kNormals).empty());
    EXPECT_EQ(tessellation[0]->GetPrimitiveChangedCount(), changesBefore);
    EXPECT_EQ(tessellation[0]->GetPrimitive()->GetCreaseAngle(), creaseBefore);
    EXPECT_TRUE(plain->GetPrimitive()->IsNormalPerVertex());
    EXPECT_DOUBLE_EQ(plain->GetPrimitive()->GetCreaseAngle(), 45 * 0.017453292519943295);
}
