#include "app/frame/ResultView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/simulate/ShrinkDialog.h"
#include "app/simulate/SliceExpansion.h"
#include "app/simulate/SliceShapeCommands.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/simulate/TimeReport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::wstring>;

// Each test starts from the dialog's first-run values.
class SliceShapeMenu : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Vy::RegistryUtil::Clear(L"ShrinkDialog");
    }
    // A box mesh in the main model, shown by the mesh view.
    void AddBox(const ON_3dPoint& low, const ON_3dPoint& high)
    {
        auto shape = document.GetVymModel()->Create<Vy::VymMesh>();
        boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
        box->SetDataAsBox(ON_BoundingBox(low, high));
        shape->SetPrimitive(box);
        document.GetVymModel()->GetWorkBody()->AddShape(shape);
    }
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> ResultShapes() const
    {
        Vy::VyaElementCollectVisitor<Vy::VymMesh> collect;
        document.GetSecondModel()->Traverse(collect);
        return collect.GetElements();
    }
};

using SimulateTest::IsTimeReport;

} // namespace

// The shrink shape of the mesh view's model replaces the other view's
// model: one mesh of the slices' hull rings (here three) with a normal per
// triangle, the dialog's texture path and a new material.
TEST_F(SliceShapeMenu, ShrinkShapeReplacesTheOtherViewsModel)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    other->SetAnimateTime(0);
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.Translation(1, 2, 3);
    view->SetModelViewMatrix(moved);
    AddBox(ON_3dPoint(-2, -1, 0), ON_3dPoint(2, 1, 4));
    auto old = document.GetSecondModel()->Create<Vy::VymMesh>();
    document.GetSecondModel()->GetWorkBody()->AddShape(old);
    ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_START_SLICE, L"3"}, {ShrinkDialog::IDC_TEXTURE, L"wood.png"}});
    EXPECT_TRUE(IsTimeReport(Run(*view, 33053)));
    const auto shapes = ResultShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_NE(shapes.front(), old);
    const auto mesh = shapes.front()->GetPrimitive();
    ASSERT_TRUE(mesh);
    const size_t vertices = mesh->GetVertexArray()->size();
    ASSERT_EQ(vertices % 3, 0u);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 2 * vertices / 3 * 2);
    // The section 2e-12 of the height (8e-12) above the bottom meets the side
    // faces' diagonals too, which at that height lie as far inside x = -2 as
    // the height (the box is as wide as it is tall), still on the box's
    // surface.
    const ON_3dPoint first = mesh->GetVertexArray()->front();
    EXPECT_NEAR(first.x, -2, 8e-12 * 1.01);
    EXPECT_EQ(first.y, 0);
    EXPECT_EQ(first.z, 2e-12 * 4);
    EXPECT_NEAR(mesh->GetVertexArray()->back().z, 4 - 8e-12, 1e-14);
    ASSERT_TRUE(mesh->GetNormalArray());
    EXPECT_EQ(mesh->GetNormalArray()->size(), mesh->GetVertexIndexArray()->size());
    EXPECT_EQ(mesh->GetTextureUVArray()->size(), vertices + 3);
    const auto texture = boost::dynamic_pointer_cast<Vy::VymFileTexture>(shapes.front()->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(), L"wood.png");
    EXPECT_TRUE(shapes.front()->GetMaterial());
    EXPECT_EQ(other->GetModelViewMatrix().m_xform[1][3], 2.0) << "the other view takes the camera";
}

// The shrink shape lies where the view shows the meshes: a box shown under
// its instance's placement (none, moved, mirrored) gives the shape of the
// placed box (its slices a few units in the last place inside it), facing
// as the unplaced box's does.
TEST_F(SliceShapeMenu, TheShapeLiesWhereThePlacementShowsTheMeshes)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Open<Tarnwick_BREPView>(false)->SetAnimateTime(0);
    const auto model = document.GetVymModel();
    double unplacedVolume = 0.0;
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        model->Initialize();
        HealTest::AddPlacedMesh(*model, placement, HealTest::MakeBox(ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 4)));

        ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_START_SLICE, L"3"}});
        EXPECT_TRUE(IsTimeReport(Run(*view, 33053)));
        const auto shapes = ResultShapes();
        ASSERT_EQ(shapes.size(), 1u);
        const auto mesh = shapes.front()->GetPrimitive();
        ASSERT_TRUE(mesh);
        ON_BoundingBox expected(ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 4));
        expected.Transform(placement);
        ON_BoundingBox box;
        mesh->CalcBoundingBox(box);
        EXPECT_LT(box.m_min.DistanceTo(expected.m_min), 1e-9);
        EXPECT_LT(box.m_max.DistanceTo(expected.m_max), 1e-9);
        const double volume = mesh->CalcVolume(expected.Center());
        if (unplacedVolume == 0.0)
            unplacedVolume = volume;
        EXPECT_NEAR(volume, unplacedVolume, 1e-9) << "faces as the unplaced shape";
    }
}

// The z limits of the dialog bound the slices; the limits apply only when
// their boxes are checked.
TEST_F(SliceShapeMenu, ZLimitsApplyWhenChecked)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Open<Tarnwick_BREPView>(false)->SetAnimateTime(0);
    AddBox(ON_3dPoint(-2, -1, 0), ON_3dPoint(2, 1, 4));
    ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_START_SLICE, L"2"},
                                 {ShrinkDialog::IDC_MIN, L"1"},
                                 {ShrinkDialog::IDC_MAX, L"3"},
                                 {ShrinkDialog::IDC_CHECK_MIN, L"はい"}});
    EXPECT_TRUE(IsTimeReport(Run(*view, 33053)));
    auto mesh = ResultShapes().front()->GetPrimitive();
    EXPECT_EQ(mesh->GetVertexArray()->front().z, 1.0);
    EXPECT_NEAR(mesh->GetVertexArray()->back().z, 4 - 8e-12, 1e-14);
    ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_CHECK_MAX, L"はい"}});
    EXPECT_TRUE(IsTimeReport(Run(*view, 33053)));
    mesh = ResultShapes().front()->GetPrimitive();
    EXPECT_EQ(mesh->GetVertexArray()->front().z, 1.0);
    EXPECT_NEAR(mesh->GetVertexArray()->back().z, 3.0, 1e-14);
}

// Cancel changes nothing; without meshes the command says so; without a
// second view it says so before asking anything.
TEST_F(SliceShapeMenu, CancelNoMeshAndNoOtherView)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    for (UINT id : {33053u, 33062u, 33077u})
        EXPECT_EQ(Run(*view, id), Messages{kNoOtherViewMessage}) << id;
    EXPECT_TRUE(ui->GetDialogs().empty());

    Open<Tarnwick_BREPView>(false);
    auto old = document.GetSecondModel()->Create<Vy::VymMesh>();
    document.GetSecondModel()->GetWorkBody()->AddShape(old);
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, 33053).empty());
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, 33062), Messages{SliceShapeText::kNoMesh});
    EXPECT_EQ(ResultShapes(), (std::vector<boost::intrusive_ptr<Vy::VymMesh>>{old}));
}

// Both 3-D simulations build the same tube of grown circles.
TEST_F(SliceShapeMenu, BothThreeDimensionalSimulationsBuildTheSameTube)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Open<Tarnwick_BREPView>(false)->SetAnimateTime(0);
    AddBox(ON_3dPoint(-5, -4, -1), ON_3dPoint(5, 4, 1));
    ui->QueueDialogAnswer(IDOK, {{ShrinkDialog::IDC_START_SLICE, L"2"}});
    EXPECT_TRUE(IsTimeReport(Run(*view, 33077)));
    const auto envelope = ResultShapes().front()->GetPrimitive();
    ui->QueueDialogAnswer(IDOK);
    EXPECT_TRUE(IsTimeReport(Run(*view, 33062)));
    const auto expansion = ResultShapes().front()->GetPrimitive();
    ASSERT_EQ(envelope->GetVertexArray()->size(), 2u * kSliceCirclePoints);
    EXPECT_EQ(*envelope->GetVertexArray(), *expansion->GetVertexArray());
    EXPECT_EQ(*envelope->GetVertexIndexArray(), *expansion->GetVertexIndexArray());
    EXPECT_EQ(*envelope->GetTextureUVArray(), *expansion->GetTextureUVArray());
}
