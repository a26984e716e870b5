// The healing commands of the program's 3-D views: the polygon heal (33147)
// takes the view model's visible meshes, stores its results in the frame's
// other 3-D view and marks both checks' findings, each in its own view; the
// outer-shell extraction (33149) replaces the view's model by the outer
// shells of its meshes.
#include "app/heal/HealJobMessages.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/PolygonHealCommand.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvViewCamera.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

namespace {

using HealTest::MakeBox;
using HealTest::MakeSphere;

constexpr UINT kPolygonHeal = 33147;
constexpr UINT kOuterShell = 33149;

class HealInViews : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Vy::RegistryUtil::Clear(L"PolygonHealDialog");
    }
    static boost::intrusive_ptr<Vy::VymMesh> Add(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                const HealTest::MeshPtr& mesh)
    {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
        return shape;
    }
    static std::vector<Vy::VymShape*> WorkShapes(const boost::intrusive_ptr<Vy::VymModel>& model)
    {
        std::vector<Vy::VymShape*> shapes;
        for (const auto& shape : model->GetWorkBody()->GetShapes())
            shapes.push_back(shape.get());
        return shapes;
    }
    // The shapes the view's marking tool holds records of.
    static std::vector<const Vy::VymShape*> Marked(Vy::VyvView* view)
    {
        const auto tool = std::dynamic_pointer_cast<DrawSelectedElementTool>(view->GetCurrentTool());
        EXPECT_TRUE(tool) << "no marks";
        std::vector<const Vy::VymShape*> shapes;
        if (tool)
            for (const auto& record : tool->GetRecords())
                shapes.push_back(record.m_shape.get());
        return shapes;
    }
    bool Enabled(CCmdTarget& view)
    {
        CCmdUI item(kPolygonHeal);
        EXPECT_TRUE(item.DoUpdate(&view, FALSE));
        return item.IsEnabled();
    }
    std::vector<std::wstring> Heal(CCmdTarget& view)
    {
        ui->QueueDialogAnswer(IDOK, {{PolygonHealDialog::IDC_RESOLUTION, L"50"}});
        return Run(view, kPolygonHeal);
    }
};

// The five count lines of a report block, both blocks after each other.
bool ReportHas(const std::wstring& report, const wchar_t* input, const wchar_t* output)
{
    const size_t first = report.find(input);
    return first != std::wstring::npos && report.find(output, first + 1) != std::wstring::npos;
}

} // namespace

// The item follows the view's visible meshes; a run without any ends at once.
TEST_F(HealInViews, TheItemIsEnabledWhileTheViewShowsMeshes)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    EXPECT_FALSE(Enabled(*view));
    EXPECT_TRUE(Run(*view, kPolygonHeal).empty());
    EXPECT_TRUE(ui->GetDialogs().empty());
    const auto model = document.GetVymModel();
    Add(model, MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    EXPECT_TRUE(Enabled(*view));
    // The work body's instance hidden.
    model->GetRootInstance()->GetChildAssembly()->GetChildInstances().front()->SetVisible(false);
    EXPECT_FALSE(Enabled(*view));
}

// Healing an open box in the mesh view replaces the B-rep view's model by the
// closed result; the input's free edges are marked in the mesh view, the
// (clean) result's findings in the B-rep view. Healed from the B-rep view,
// the results go to the mesh view.
TEST_F(HealInViews, TheResultsReplaceTheOtherViewsModelAndEachCheckMarksItsView)
{
    CTarnwickView* meshView = Open<CTarnwickView>(true);
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(true);
    const auto first = document.GetVymModel();
    const auto second = document.GetSecondModel();
    const auto open = Add(first, HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {3}));
    const auto earlier = Add(second, MakeBox(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6)));

    // A camera of the mesh view's own, which the B-rep view is to take.
    ON_Xform turned;
    turned.Rotation(0.7, ON_3dVector(1, 1, 0), ON_3dPoint(0, 0, 0));
    meshView->SetModelViewMatrix(turned);
    meshView->SetScale(2.5);

    const std::vector<std::wstring> report = Heal(*meshView);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_TRUE(Vy::SameXform(brepView->GetModelViewMatrix(), turned));
    EXPECT_DOUBLE_EQ(brepView->GetScale(), 2.5);
    EXPECT_TRUE(ReportHas(report[0], L"フリーエッジ数\t3", L"フリーエッジ数\t0")) << report[0];
    EXPECT_EQ(WorkShapes(first), std::vector<Vy::VymShape*>{open.get()}) << "the input stays";
    const std::vector<Vy::VymShape*> healed = WorkShapes(second);
    ASSERT_EQ(healed.size(), 1u);
    EXPECT_NE(healed[0], earlier.get());
    const auto healedMesh = dynamic_cast<Vy::VymMesh*>(healed[0]);
    ASSERT_TRUE(healedMesh && healedMesh->GetPrimitive());
    EXPECT_GT(healedMesh->GetPrimitive()->GetVertexIndexArray()->size(), 12u);
    EXPECT_EQ(Marked(meshView), std::vector<const Vy::VymShape*>{open.get()});
    EXPECT_TRUE(Marked(brepView).empty());
    EXPECT_FALSE(meshView->IsScreenLocked());
    EXPECT_FALSE(brepView->IsScreenLocked());

    const std::vector<std::wstring> back = Heal(*brepView);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(ReportHas(back[0], L"フリーエッジ数\t0", L"フリーエッジ数\t0")) << back[0];
    const std::vector<Vy::VymShape*> again = WorkShapes(first);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_NE(again[0], open.get()) << "the mesh view's model was replaced";
    EXPECT_FALSE(frame.IsCommandRunning());
}

// The healed meshes lie where the view showed the input, facing out: a box
// shown under its instance's placement (moved, mirrored) heals into a
// closed surface about the placed box, not about the box of the body's own
// data.
TEST_F(HealInViews, TheResultsLieWhereThePlacementShowedTheInput)
{
    CTarnwickView* meshView = Open<CTarnwickView>(true);
    Open<Tarnwick_BREPView>(true);
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        const auto model = document.GetVymModel();
        model->Initialize();
        const auto body = HealTest::PlacedBody(*model, placement);
        const auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(MakeBox(ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 4))));
        body->AddShape(shape);

        ASSERT_EQ(Heal(*meshView).size(), 1u);
        const std::vector<Vy::VymShape*> healed = WorkShapes(document.GetSecondModel());
        ASSERT_EQ(healed.size(), 1u);
        const auto mesh = dynamic_cast<Vy::VymMesh*>(healed[0]);
        ASSERT_TRUE(mesh && mesh->GetPrimitive());
        ON_BoundingBox box;
        mesh->GetPrimitive()->CalcBoundingBox(box);
        const ON_3dPoint centre = placement * ON_3dPoint(1.5, 3, 3.5);
        EXPECT_LT(box.Center().DistanceTo(centre), 0.01)
            << box.Center().x << ", " << box.Center().y << ", " << box.Center().z;
        // The offset surface holds the box with a margin of under a voxel.
        EXPECT_NEAR(box.m_max.x - box.m_min.x, 1.0, 0.2);
        EXPECT_NEAR(box.m_max.y - box.m_min.y, 2.0, 0.2);
        EXPECT_GT(mesh->GetPrimitive()->CalcVolume(ON_3dPoint(0, 0, 0)), 0.0) << "faces in";
    }
}

// A result the command's own check finds open (here an observer takes a
// triangle off the healed surface, as a fault of the healing would leave it)
// is stored and reported, and then a warning says that it is not closed.
TEST_F(HealInViews, AResultTheCheckFindsOpenIsToldAfterTheReport)
{
    struct TakeOffATriangle : HealPhaseObserver
    {
        void OnPhaseBegin(HealPhase) override {}
        void OnPhaseEnd(HealPhase) override {}
        void OnHealed(std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& results) override
        {
            results.front()->GetModifiableVertexIndexArray()->pop_back();
        }
    } opener;
    CTarnwickView* meshView = Open<CTarnwickView>(true);
    Open<Tarnwick_BREPView>(true);
    Add(document.GetVymModel(), MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    ui->QueueDialogAnswer(IDOK, {{PolygonHealDialog::IDC_RESOLUTION, L"50"}});
    const size_t before = ui->GetMessages().size();
    PolygonHealCommand command(meshView);
    command.SetPhaseObserver(&opener);
    command.DoCommand();
    const std::vector<ScriptedUiBackEnd::MessageRecord> all = ui->GetMessages();
    const std::vector<ScriptedUiBackEnd::MessageRecord> shown(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                             all.end());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(ReportHas(shown[0].text, L"フリーエッジ数\t0", L"フリーエッジ数\t3")) << shown[0].text;
    EXPECT_EQ(shown[1].text, L"ヒーリング結果が閉じていません（フリーエッジが 3 本あります）");
    EXPECT_EQ(shown[1].type & MB_ICONMASK, MB_ICONWARNING);
}

// Without the frame's other 3-D view the results have nowhere to go: the
// command says so and leaves the view's model as it was.
TEST_F(HealInViews, WithoutTheOtherViewTheCommandSaysSo)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const auto box = Add(document.GetVymModel(), MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const std::vector<std::wstring> texts = Heal(*view);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"表示する別の3Dビューがありません"), std::wstring::npos) << texts[0];
    EXPECT_EQ(WorkShapes(document.GetVymModel()), std::vector<Vy::VymShape*>{box.get()});
}

// The missing view is told before anything is asked or changed: a B-rep body
// stays a B-rep body, the document stays unmodified, and no resolution is
// asked for a healing whose results could not be kept.
TEST_F(HealInViews, WithoutTheOtherViewNothingIsAskedOrChanged)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const auto model = document.GetVymModel();
    const auto body = model->Create<Vy::VymBody>();
    Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
    const auto instance = model->Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    const auto shapes = body->GetShapes();
    document.SetModifiedFlag(FALSE);

    const std::vector<std::wstring> texts = Heal(*view);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"表示する別の3Dビューがありません"), std::wstring::npos) << texts[0];
    EXPECT_TRUE(ui->GetDialogs().empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(body->GetShapes(), shapes);
}

// Nor is a second window on the view's own model a place for the results:
// they would replace their own source.
TEST_F(HealInViews, ASecondWindowOnTheSameModelIsNoPlaceForTheResults)
{
    CTarnwickView* one = Open<CTarnwickView>(true);
    CTarnwickView* other = Open<CTarnwickView>(true);
    CTarnwickView* second = GetFirstView<CTarnwickView>() == one ? other : one;
    const auto box = Add(document.GetVymModel(), MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const std::vector<std::wstring> texts = Heal(*second);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"表示する別の3Dビューがありません"), std::wstring::npos) << texts[0];
    EXPECT_EQ(WorkShapes(document.GetVymModel()), std::vector<Vy::VymShape*>{box.get()});
}

// A sphere inside a larger one: the view's model keeps the outer sphere only,
// under an instance named as the model, and the count is reported.
TEST_F(HealInViews, TheOuterShellCommandKeepsTheOuterShellOfTheViewsMeshes)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    model->SetName(L"Nested");
    Add(model, MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2));
    Add(model, MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2));
    EXPECT_EQ(Run(*view, kOuterShell), std::vector<std::wstring>{L"polygon count: 2 --> 1"});
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    const auto& instances = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances.back()->GetName(), L"Nested");
    ASSERT_TRUE(instances.back()->GetChildBody());
    ASSERT_EQ(instances.back()->GetChildBody()->GetShapes().size(), 1u);
    ON_BoundingBox box;
    ASSERT_TRUE(instances.back()->GetChildBody()->GetShapes().front()->CalcBoundingBox(box));
    EXPECT_NEAR(box.Diagonal().x, 6.0, 1e-9);

    // Nothing visible: nothing happens, nothing is said.
    instances.back()->SetVisible(false);
    EXPECT_TRUE(Run(*view, kOuterShell).empty());
}

// Only the meshes the command read (the visible ones) give way to the outer
// shells: a hidden mesh of the model stays where it was.
TEST_F(HealInViews, TheOuterShellCommandKeepsWhatItDidNotRead)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    Add(model, MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2));
    Add(model, MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2));
    // A hidden part: a box in an instance of its own, hidden.
    const auto part = model->Create<Vy::VymInstance>();
    part->SetName(L"Hidden part");
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(part, false);
    part->SetChildBody(model->Create<Vy::VymBody>());
    const auto box = model->Create<Vy::VymMesh>();
    box->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(MakeBox(ON_3dPoint(10, 10, 10), ON_3dPoint(11, 11, 11))));
    part->GetChildBody()->AddShape(box);
    part->SetVisible(false);

    EXPECT_EQ(Run(*view, kOuterShell), std::vector<std::wstring>{L"polygon count: 2 --> 1"});
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    const auto& instances = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    ASSERT_EQ(instances.size(), 3u);
    EXPECT_EQ(std::next(instances.begin())->get(), part.get());
    EXPECT_EQ(part->GetChildBody()->GetShapes().size(), 1u) << "the hidden part stays";
    ASSERT_TRUE(instances.back()->GetChildBody());
    EXPECT_EQ(instances.back()->GetChildBody()->GetShapes().size(), 1u);
}

// Meshes of which no piece is a closed surface facing out (inside out, or
// open) give no outer shell: the model stays as it was, and the user is told
// why nothing happened.
TEST_F(HealInViews, TheOuterShellCommandSaysWhenNoPieceIsAClosedOutwardSurface)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    auto inverted = MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2);
    for (auto& t : *inverted->GetModifiableVertexIndexArray())
        std::swap(t[1], t[2]);
    const auto shape = Add(model, inverted);
    const std::vector<std::wstring> messages = Run(*view, kOuterShell);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], HealJobText::kNoOuterShell);
    EXPECT_EQ(WorkShapes(model), std::vector<Vy::VymShape*>{shape.get()});
}

// B-rep bodies the extraction cannot use (two open boxes: the one kept
// first cannot tell what lies inside it) stay B-rep bodies: the command
// changes nothing where it fails, and the document stays unmodified.
TEST_F(HealInViews, TheOuterShellCommandLeavesBrepBodiesItCannotUse)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    std::vector<boost::intrusive_ptr<Vy::VymBody>> bodies;
    std::vector<std::vector<boost::intrusive_ptr<Vy::VymShape>>> shapes;
    for (int plate = 0; plate < 2; ++plate) {
        bodies.push_back(model->Create<Vy::VymBody>());
        Vy::Test::MakeBox(*model, *bodies.back(), ON_3dVector(1, 2, 3));
        bodies.back()->EraseShape(bodies.back()->GetShapes().back()); // the face at x = 1
        const auto instance = model->Create<Vy::VymInstance>();
        instance->SetChildBody(bodies.back());
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        shapes.emplace_back(bodies.back()->GetShapes().begin(), bodies.back()->GetShapes().end());
    }
    document.SetModifiedFlag(FALSE);

    const std::vector<std::wstring> messages = Run(*view, kOuterShell);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"フリーエッジ"), std::wstring::npos) << messages[0];
    for (size_t b = 0; b < bodies.size(); ++b)
        EXPECT_EQ(std::vector<boost::intrusive_ptr<Vy::VymShape>>(bodies[b]->GetShapes().begin(),
                                                                   bodies[b]->GetShapes().end()),
                  shapes[b]);
    EXPECT_FALSE(document.IsModified());

    // With the second box hidden the first is its own outer shell: its body
    // gives way to the piece, the hidden one stays a B-rep body.
    model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()->SetVisible(false);
    EXPECT_EQ(Run(*view, kOuterShell), std::vector<std::wstring>{L"polygon count: 1 --> 1"});
    EXPECT_TRUE(bodies[0]->GetShapes().empty());
    EXPECT_EQ(bodies[1]->GetShapes().size(), shapes[1].size());
    EXPECT_TRUE(document.IsModified());
}
