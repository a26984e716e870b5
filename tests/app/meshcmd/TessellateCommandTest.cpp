// The re-tessellate command of the main frame.
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/ResultView.h"
#include "app/meshcmd/TessellateCommand.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

namespace {

constexpr UINT kTessellate = 32988;

class Retessellate : public ProgramFrameTest::ProgramFrame
{
protected:
    // The dialog proposes what an earlier test of this process confirmed:
    // each test starts from the dialog's defaults.
    Retessellate() { Vy::RegistryUtil::Clear(L"TessellateOptionDialog"); }

    // A new body with a box under a new instance of the model's root.
    static void AddBoxBody(Vy::VymModel& model, double size)
    {
        auto body = model.Create<Vy::VymBody>();
        Vy::Test::MakeBox(model, *body, ON_3dVector(size, size, size));
        auto instance = model.Create<Vy::VymInstance>();
        instance->SetChildBody(body);
        model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
    // The shapes of the body under each instance of the root assembly.
    static std::vector<Vy::VymBody::ShapeList> InstanceShapes(const Vy::VymModel& model)
    {
        std::vector<Vy::VymBody::ShapeList> shapes;
        for (const auto& instance : model.GetRootInstance()->GetChildAssembly()->GetChildInstances()) {
            const auto body = instance->GetChildBody();
            shapes.push_back(body ? body->GetShapes() : Vy::VymBody::ShapeList{});
        }
        return shapes;
    }
};

} // namespace

// Without a B-rep view the command says so before its dialog.
TEST_F(Retessellate, WithoutABrepViewItSaysSoFirst)
{
    Open<CTarnwickView>(false);
    EXPECT_EQ(Run(frame, kTessellate), std::vector<std::wstring>{kNoOtherViewMessage});
    EXPECT_TRUE(ui->GetDialogs().empty());
}

// Three B-rep bodies become three instances of one body and one plain mesh
// each in the mesh view's model (its earlier content gone); every face
// tessellated, so no report; the copies share nothing with the B-rep's
// tessellations; Cancel changes nothing.
TEST_F(Retessellate, EachTessellationBecomesAnIndependentMeshInstance)
{
    CTarnwickView* meshView = Open<CTarnwickView>(false);
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    const auto source = brepView->GetModel();
    const auto target = meshView->GetModel();
    for (double size : {1.0, 2.0, 3.0})
        AddBoxBody(*source, size);
    target->GetWorkBody()->AddShape(target->Create<Vy::VymMesh>());

    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(frame, kTessellate).empty());
    EXPECT_EQ(target->GetWorkBody()->GetShapes().size(), 1u);

    ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_DIST_TOL, L"0.01"}});
    EXPECT_TRUE(Run(frame, kTessellate).empty());
    EXPECT_EQ(ui->GetDialogs().size(), 2u) << "no report";
    const auto shapes = InstanceShapes(*target);
    ASSERT_EQ(shapes.size(), 4u) << "the fresh work instance and three bodies";
    EXPECT_TRUE(shapes[0].empty());
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> copies;
    for (size_t i = 1; i < 4; ++i) {
        ASSERT_EQ(shapes[i].size(), 1u);
        auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(shapes[i].front().get());
        ASSERT_TRUE(mesh);
        copies.emplace_back(mesh);
    }

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> tessellations;
    ASSERT_TRUE(CollectEditableMeshesOfModel(source, nullptr, tessellations, false));
    ASSERT_EQ(tessellations.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto copy = copies[i]->GetPrimitive();
        const auto original = tessellations[i]->GetPrimitive();
        ASSERT_TRUE(copy && original);
        EXPECT_EQ(copy->GetVertexIndexArray()->size(), original->GetVertexIndexArray()->size());
        EXPECT_NE(copy->GetVertexArray(), original->GetVertexArray());
    }
    EXPECT_EQ(CountUntessellatedFaces(source, 0.01, 8.0), 0);
}

// The meshes lie where the B-rep view shows the bodies: a box shown under
// its instance's placement (none, moved, mirrored) becomes a mesh about the
// placed box, still a solid facing out.
TEST_F(Retessellate, TheMeshesLieWhereThePlacementShowsTheBodies)
{
    Open<CTarnwickView>(false);
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    const auto source = brepView->GetModel();
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        source->Initialize();
        Vy::Test::MakeBox(*source, *HealTest::PlacedBody(*source, placement), ON_3dVector(1, 2, 3));

        ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_DIST_TOL, L"0.01"}});
        EXPECT_TRUE(Run(frame, kTessellate).empty());
        const auto shapes = InstanceShapes(*document.GetVymModel());
        ASSERT_EQ(shapes.size(), 2u) << "the fresh work instance and the box";
        ASSERT_EQ(shapes[1].size(), 1u);
        const auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(shapes[1].front().get());
        ASSERT_TRUE(mesh && mesh->GetPrimitive());
        ON_BoundingBox expected(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
        expected.Transform(placement);
        ON_BoundingBox box;
        mesh->GetPrimitive()->CalcBoundingBox(box);
        EXPECT_LT(box.m_min.DistanceTo(expected.m_min), 1e-12);
        EXPECT_LT(box.m_max.DistanceTo(expected.m_max), 1e-12);
        EXPECT_NEAR(mesh->GetPrimitive()->CalcVolume(ON_3dPoint(0, 0, 0)), 6.0, 1e-9) << "faces out";
    }
}

// Faces of a body without a tessellation for the tolerances count as
// failed.
TEST(UntessellatedFaces, BodiesWithoutATessellationCountTheirFaces)
{
    const auto model = Vy::VymModel::CreateModel();
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 1, 1));
    EXPECT_EQ(CountUntessellatedFaces(model, 0.01, 8.0), 6);
}

// A hidden body is not tessellated, so its faces have not failed: two boxes,
// the second hidden, give one mesh and no report; a hidden face of a
// visible body is not counted either.
TEST_F(Retessellate, AHiddenBodysFacesAreNotReportedAsFailed)
{
    Open<CTarnwickView>(false);
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    const auto source = brepView->GetModel();
    AddBoxBody(*source, 1.0);
    AddBoxBody(*source, 2.0);
    source->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()->SetVisible(false);

    ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_DIST_TOL, L"0.01"}});
    EXPECT_TRUE(Run(frame, kTessellate).empty());
    EXPECT_EQ(ui->GetDialogs().size(), 1u) << "no report of failed faces";
    EXPECT_EQ(CountUntessellatedFaces(source, 0.01, 8.0), 0);
}

TEST(UntessellatedFaces, HiddenFacesAndBodiesAreNotCounted)
{
    const auto model = Vy::VymModel::CreateModel();
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 1, 1));
    model->GetWorkBody()->GetShapes().front()->SetVisible(false);
    EXPECT_EQ(CountUntessellatedFaces(model, 0.01, 8.0), 5);
    model->GetRootInstance()->SetVisible(false);
    EXPECT_EQ(CountUntessellatedFaces(model, 0.01, 8.0), 0);
}
