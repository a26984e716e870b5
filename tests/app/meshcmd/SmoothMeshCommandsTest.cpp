// Smoothing along stored normals, and the smoothing command's ways out.
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/ResultView.h"
#include "app/meshcmd/SmoothMeshCommands.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "volume/simplify/SimplifyMeshDialog.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ModelShapes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using Vy::VyaMeshPrimitive;
using TI = VyaMeshPrimitive::TriangleIndex;

constexpr UINT kSmooth = 33085;
constexpr UINT kSimplify = 33087;

// A fan of four triangles around vertex 0 at height h over the unit
// "diamond", each vertex's normal (0, 0, 2) stored at its own index.
HealTest::MeshPtr Spike(double h)
{
    auto mesh = HealTest::MakeMesh({{0, 0, h}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}},
                                   {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(5, ON_3dVector(0, 0, 2)));
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(*mesh->GetVertexIndexArray()));
    return mesh;
}

} // namespace

// A spike moves down along its normal by a quarter of its height above its
// neighbours' mean per pass; a flat fan stays; 0 passes change nothing.
TEST(SmoothMeshPrimitive, MovesAlongTheUnitNormalByAQuarter)
{
    struct Case
    {
        double height;
        size_t passes;
        double expected;
    };
    for (const Case& c : {Case{1.0, 1, 0.75}, Case{0.0, 5, 0.0}, Case{1.0, 0, 1.0}, Case{-2.0, 1, -1.5}}) {
        const auto mesh = Spike(c.height);
        SmoothMeshPrimitive(mesh, c.passes);
        const auto& p = (*mesh->GetVertexArray())[0];
        EXPECT_DOUBLE_EQ(p.z, c.expected) << c.height << " " << c.passes;
        EXPECT_DOUBLE_EQ(p.x, 0.0);
        EXPECT_DOUBLE_EQ(p.y, 0.0);
    }
}

// The three refusals, in the order they are checked.
TEST(SmoothMeshPrimitive, RefusesNormalsThatAreNotPerVertex)
{
    const auto check = [](const HealTest::MeshPtr& mesh, const std::string& text) {
        try {
            SmoothMeshPrimitive(mesh, 1);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), text);
        }
    };
    auto noNormals = Spike(1.0);
    noNormals->SetNormalArray(nullptr);
    check(noNormals, "normal array not found");
    auto perTriangle = Spike(1.0);
    perTriangle->SetNormalIndexArray(
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{0, 1, 2, 3}));
    check(perTriangle, "normal vertex index array not found");
    auto shifted = Spike(1.0);
    shifted->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::vector<TI>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 2}}));
    check(shifted, "normal index and vertex index is not same");
}

namespace {

class SmoothCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
        return shape;
    }
};

} // namespace

// Without another view the command says so before any dialog; with only
// per-triangle normals it sends the user to the normal recomputation.
TEST_F(SmoothCommand, RefusesWithoutAnotherViewOrAMeshToSmooth)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(Spike(1.0));
    EXPECT_EQ(Run(*view, kSmooth), std::vector<std::wstring>{kNoOtherViewMessage});
    EXPECT_TRUE(ui->GetDialogs().empty());

    Open<Tarnwick_BREPView>(false);
    auto flat = HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    flat->CreateNormalPerTriangle();
    document.GetVymModel()->GetWorkBody()->EraseAllShapes();
    Add(flat);
    const std::vector<std::wstring> texts = Run(*view, kSmooth);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, 8), L"平滑化可能なポリ");
    EXPECT_TRUE(ui->GetDialogs().empty());
}

// Normals per corner that do not follow the vertex indices cannot be
// smoothed: the refusal is told in the program's language.
TEST_F(SmoothCommand, ARefusedMeshIsToldInTheProgramsLanguage)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Open<Tarnwick_BREPView>(false);
    auto shifted = Spike(1.0);
    shifted->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::vector<TI>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 2}}));
    Add(shifted);
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, kSmooth), std::vector<std::wstring>{L"法線番号が頂点番号と一致しません"});
}

// The smoothed copies (a plain mesh and the tessellation of a B-rep body)
// replace the other view's model; the command view's model keeps its
// meshes unchanged.
TEST_F(SmoothCommand, CopiesGoToTheOtherViewAndTheModelStays)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    const auto spike = Add(Spike(1.0));
    const auto model = document.GetVymModel();
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 2, 3));
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> tessellation;
    ASSERT_TRUE(CollectEditableMeshesOfModel(model, nullptr, tessellation, false));
    ASSERT_EQ(tessellation.size(), 2u);
    const auto proxyVertices = *tessellation[0]->GetPrimitive()->GetVertexArray();
    other->GetModel()->GetWorkBody()->AddShape(other->GetModel()->Create<Vy::VymMesh>());

    ui->QueueDialogAnswer(IDOK, {{SmoothMeshDialog::IDC_PASSES, L"1"}});
    const std::vector<std::wstring> texts = Run(*view, kSmooth);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), L" sec");
    EXPECT_DOUBLE_EQ((*spike->GetPrimitive()->GetVertexArray())[0].z, 1.0);

    EXPECT_EQ(*tessellation[0]->GetPrimitive()->GetVertexArray(), proxyVertices);
    const auto& shapes = other->GetModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 2u) << "the spike and the box's tessellation";
    auto* first = Vy::RuntimeClassDownCast<Vy::VymMesh>(shapes.front().get());
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ((*first->GetPrimitive()->GetVertexArray())[0].z, 0.75);
}

// The reduction works on the shown meshes only: a body the user hid stays
// hidden and keeps its triangles whichever way the user goes, and Cancel in
// the adjustment form changes nothing (the form used to show every mesh's
// instance again on closing, and OK reduced the hidden sphere too).
TEST_F(SmoothCommand, TheReductionLeavesHiddenBodiesHiddenAndUntouched)
{
    const Vy::ResourceLanguage language = Vy::GetResourceLanguage();
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    const auto shown = MeshCommandTest::AddInOwnBody(*model, HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 3));
    const auto hidden = MeshCommandTest::AddInOwnBody(*model, HealTest::MakeSphere(ON_3dPoint(9, 0, 0), 2.0, 3));
    Vy::VymInstance* hiddenInstance = hidden->GetBodyBelongTo()->GetParentInstances().front();
    Vy::VymInstance* shownInstance = shown->GetBodyBelongTo()->GetParentInstances().front();
    hiddenInstance->SetVisible(false);
    const auto triangles = [](const boost::intrusive_ptr<Vy::VymMesh>& mesh) {
        return mesh->GetPrimitive()->GetVertexIndexArray()->size();
    };
    const std::wstring step2 = L"Step2 : Final adjustment with GUI";
    struct Case {
        const char* what;
        std::function<void()> answer;
        size_t shownAfter;
        bool modified;
    };
    const Case cases[] = {
        {"cancel in the adjustment form",
         [&] {
             ui->QueueDialogAnswer(IDOK, {{VyDicom::IDC_SIMPLIFY_STEP1, step2}});
             ui->QueueDialogAnswer(IDCANCEL, {{VyDicom::IDC_SIMPLIFY_FACES_AFTER, L"1000"}});
         },
         1280, false},
        {"ok in the adjustment form",
         [&] {
             ui->QueueDialogAnswer(IDOK, {{VyDicom::IDC_SIMPLIFY_STEP1, step2}});
             ui->QueueDialogAnswer(IDOK, {{VyDicom::IDC_SIMPLIFY_FACES_AFTER, L"1000"}});
         },
         1000, true},
        {"step 1", [&] { ui->QueueDialogAnswer(IDOK, {{VyDicom::IDC_SIMPLIFY_RATE, L"50"}}); }, 500, true},
    };
    for (const Case& c : cases) {
        document.SetModifiedFlag(FALSE);
        c.answer();
        Run(*view, kSimplify);
        EXPECT_EQ(triangles(shown), c.shownAfter) << c.what;
        EXPECT_EQ(triangles(hidden), 1280u) << c.what;
        EXPECT_FALSE(hiddenInstance->IsVisible()) << c.what;
        EXPECT_TRUE(shownInstance->IsVisible()) << c.what;
        EXPECT_EQ(document.IsModified() != FALSE, c.modified) << c.what;
    }
    Vy::SetResourceLanguage(language);
}

// Pass counts 0 and 101 are refused, 1 and 100 accepted; the last accepted
// count comes back.
TEST(SmoothMeshDialogTest, PassCountLimitsAndMemory)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(ui);
    for (const auto& [text, accepted] : {std::pair{L"0", false}, std::pair{L"101", false}, std::pair{L"1", true},
                                         std::pair{L"100", true}}) {
        SmoothMeshDialog dialog;
        ui->QueueDialogAnswer(IDOK, {{SmoothMeshDialog::IDC_PASSES, text}});
        if (!accepted)
            ui->QueueDialogAnswer(IDCANCEL);   // the refused dialog stays open
        EXPECT_EQ(dialog.DoModal(), accepted ? IDOK : IDCANCEL) << text;
    }
    SmoothMeshDialog again;
    ui->QueueDialogAnswer(IDCANCEL);
    again.DoModal();
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"100");
}
