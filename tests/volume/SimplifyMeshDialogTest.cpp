/*
 * Drives the mesh simplification dialog in its two forms, and the function that runs them, through
 * a scripted user interface. The mode form needs only a mesh list; its tests create it modeless
 * and read back how rate, slider, triangle count and step count follow one another. The adjustment
 * form also takes recorded collapses and a view, so its fixture computes the records before a
 * dialog exists. Answers to modal dialogs have to be queued before the call that opens the dialog,
 * and message texts pile up in the back end over a whole test.
 */
#include "volume/simplify/SimplifyMeshDialog.h"

#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvWidgetHolder.h"
#include "platform/mfc/CSliderCtrl.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/view/ViewFixture.h"
#include "tests/support/TestMeshes.h"
#include "volume/simplify/SimplifyMesh.h"
#include "volume/simplify/SimplifyMeshWidget.h"
#include "volume/simplify/SimplifyStrings.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace VyDicom;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// A mesh shape of `triangles` triangles (all on one corner: only the count
// matters to the mode form).
boost::intrusive_ptr<Vy::VymMesh> CountShape(Vy::VymModel& model, size_t triangles)
{
    auto shape = model.Create<Vy::VymMesh>();
    auto mesh = TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<TI>(triangles, TI(0, 1, 2)));
    shape->SetPrimitive(static_cast<Vy::VyaMesh*>(mesh.get()));
    return shape;
}

// A sphere shape in the model's work body (shown through its instance).
boost::intrusive_ptr<Vy::VymMesh> SphereShape(Vy::VymModel& model, int levels = 2)
{
    auto shape = model.Create<Vy::VymMesh>();
    auto sphere = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, levels);
    shape->SetPrimitive(static_cast<Vy::VyaMesh*>(sphere.get()));
    // Joining the work body ties the shape to an instance; the adjustment tests read that
    // instance's visibility to see whether the mesh is hidden.
    Vy::Test::WorkBody(model)->AddShape(shape);
    return shape;
}

// The mode form made modeless from its template, for looking at it.
struct ModeForm {
    // Declared before the dialog because members are initialised in this order: the dialog is
    // built from this member, not from the parameter, which has been moved from by then.
    SimplifyMeshList meshes;
    SimplifyMeshDialog dialog;
    explicit ModeForm(SimplifyMeshList list) : meshes(std::move(list)), dialog(meshes, nullptr)
    {
        // The dialog template is looked up while Create runs, so the swapper has to be alive
        // across that call; it ends with the constructor.
        Vy::ResourceHandleSwapper swapper(GetVyrenneDicomInstanceHandle());
        EXPECT_TRUE(dialog.Create(IDD_SIMPLIFY_MESH, nullptr));
    }
    // The window goes first, while the dialog object is still whole; the members are destroyed
    // after this body.
    ~ModeForm() { dialog.DestroyWindow(); }
    CSliderCtrl& Slider() { return *dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(IDC_SIMPLIFY_SLIDER)); }
    // The id has to be that of a spin control, since the result of the cast is dereferenced
    // without a check.
    CSpinButtonCtrl& Spin(int id) { return *dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(id)); }
    std::wstring Text(int id)
    {
        CString text;
        dialog.GetDlgItemText(id, text);
        return text.GetString();
    }
    // The user types into an edit and leaves it.
    void Type(int id, const wchar_t* text)
    {
        CWnd* edit = dialog.GetDlgItem(id);
        edit->SetFocus();
        edit->SetWindowText(text);
        // Moving the focus to OK is the leaving: the tests count on the edit losing the focus to
        // make the dialog take the text over.
        dialog.GetDlgItem(IDOK)->SetFocus();
    }
};

TEST(SimplifyMeshDialogTest, TheModeFormSetsItsRangesFromTheTriangleCount)
{
    auto model = Vy::VymModel::CreateModel();
    // Two shapes, to show that the ranges come from the sum of the triangles, 600 + 400, and not
    // from a single mesh.
    ModeForm form({CountShape(*model, 600), CountShape(*model, 400)});
    EXPECT_EQ(form.dialog.GetFacesBefore(), 1000);
    // One collapse takes two triangles and four are left at the end: (1000 - 4) / 2 = 498.
    EXPECT_EQ(form.dialog.GetMaxSteps(), 498u);
    EXPECT_EQ(form.Slider().GetRangeMax(), 998);   // 99.8 %
    int lower = 0, upper = 0;
    form.Spin(IDC_SIMPLIFY_SPIN_RATE).GetRange32(lower, upper);
    // This spin counts tenths of a percent up to 100.0 %, past the 998 of the slider; the rate
    // that can be reached is lower still, as the test of the coupled values shows with 99.6 %.
    EXPECT_EQ(upper, 1000);
    form.Spin(IDC_SIMPLIFY_SPIN_FACES).GetRange32(lower, upper);
    EXPECT_EQ(upper, 498);
    // The spin runs against the steps: its position is the number of collapses still possible, 498
    // - 0 here, so turning it up means more triangles left.
    EXPECT_EQ(form.Spin(IDC_SIMPLIFY_SPIN_FACES).GetPos32(), 498) << "no reduction yet";
    EXPECT_FALSE(form.dialog.GetDlgItem(IDC_SIMPLIFY_GRAPH)->IsWindowVisible());
    EXPECT_FALSE(form.dialog.GetDlgItem(IDC_SIMPLIFY_DISTORTION)->IsWindowVisible());
    EXPECT_TRUE(form.dialog.GetDlgItem(IDC_SIMPLIFY_STEP2)->IsWindowEnabled());
    EXPECT_EQ(form.Text(IDC_SIMPLIFY_FACES_BEFORE), L"1000");

    // Step 2 leaves the amount to the adjustment form.
    dynamic_cast<CButton*>(form.dialog.GetDlgItem(IDC_SIMPLIFY_STEP2))->Click();
    EXPECT_FALSE(form.Slider().IsWindowEnabled());
    EXPECT_FALSE(form.dialog.GetDlgItem(IDC_SIMPLIFY_FACES_AFTER)->IsWindowEnabled());
    dynamic_cast<CButton*>(form.dialog.GetDlgItem(IDC_SIMPLIFY_STEP1))->Click();
    EXPECT_TRUE(form.Slider().IsWindowEnabled());
}

TEST(SimplifyMeshDialogTest, StepTwoIsOfferedOnlyBelowOneMillionTrianglesAndTinyMeshesHaveNoSteps)
{
    auto model = Vy::VymModel::CreateModel();
    {
        // The limit itself is already too many: 1,000,000 disables step 2, one triangle fewer
        // enables it.
        ModeForm form({CountShape(*model, 1000000)});
        EXPECT_FALSE(form.dialog.GetDlgItem(IDC_SIMPLIFY_STEP2)->IsWindowEnabled());
    }
    {
        ModeForm form({CountShape(*model, 999999)});
        EXPECT_TRUE(form.dialog.GetDlgItem(IDC_SIMPLIFY_STEP2)->IsWindowEnabled());
    }
    // Below four triangles (n - 4) / 2 is no longer a valid count, and in unsigned arithmetic n -
    // 4 would wrap to a huge number, so 0 is expected for both sizes.
    for (const size_t triangles : {0u, 3u}) {
        ModeForm form({CountShape(*model, triangles)});
        EXPECT_EQ(form.dialog.GetMaxSteps(), 0u) << triangles;
        EXPECT_EQ(form.Slider().GetRangeMax(), 0) << triangles;
    }
}

TEST(SimplifyMeshDialogTest, TheFourCoupledValuesFollowWhateverTheUserChanges)
{
    auto model = Vy::VymModel::CreateModel();
    ModeForm form({CountShape(*model, 1000)});
    auto& d = form.dialog;
    struct Case {
        const char* what;
        std::function<void()> change;
        double rate;
        int slider;
        int facesAfter;
        int steps;
    };
    // The cases run in this order on one form, and the spin cases step on from the state left
    // before them. With 1000 triangles one step is two triangles or 0.2 %: 800 faces typed give
    // 200 / 2 = 100 steps and a rate of 20 %. Typed values outside the range, negative ones too,
    // end at the largest reduction: 498 steps leave 1000 - 996 = 4 triangles, a rate of 99.6 %.
    const Case cases[] = {
        {"trackbar to 50 %", [&] { form.Slider().DragTo(500); }, 50.0, 500, 500, 250},
        {"rate typed beyond the possible", [&] { form.Type(IDC_SIMPLIFY_RATE, L"120"); }, 99.6, 996, 4, 498},
        {"faces typed", [&] { form.Type(IDC_SIMPLIFY_FACES_AFTER, L"800"); }, 20.0, 200, 800, 100},
        {"more faces after than before", [&] { form.Type(IDC_SIMPLIFY_FACES_AFTER, L"2000"); }, 99.6, 996, 4, 498},
        {"rate spin up at the end", [&] { form.Spin(IDC_SIMPLIFY_SPIN_RATE).Up(); }, 99.6, 996, 4, 498},
        {"faces spin at no reduction", [&] {
             form.Spin(IDC_SIMPLIFY_SPIN_FACES).SetPos32(497);
             form.Spin(IDC_SIMPLIFY_SPIN_FACES).Up();
         }, 0.0, 0, 1000, 0},
        {"faces spin one step down", [&] { form.Spin(IDC_SIMPLIFY_SPIN_FACES).Down(); }, 0.2, 2, 998, 1},
        // 99.7 % of the triangles stay: 997, not a whole collapse more.
        {"rate spin up", [&] { form.Spin(IDC_SIMPLIFY_SPIN_RATE).Up(); }, 0.3, 3, 998, 1},
        {"negative rate", [&] { form.Type(IDC_SIMPLIFY_RATE, L"-5"); }, 99.6, 996, 4, 498},
    };
    // The spin case at no reduction presets 497 so that one Up lands on the top, 498, which stands
    // for 0 steps and the full 1000 triangles; the Down after it is then step 1 with 998.
    for (const Case& c : cases) {
        c.change();
        // Rate and slider may stand between two steps: at 0.3 % the slider is at 3 while the count
        // is 998, because 3 triangles hold only one whole collapse.
        EXPECT_NEAR(d.GetRate(), c.rate, 1e-9) << c.what;
        EXPECT_EQ(d.GetSliderPos(), c.slider) << c.what;
        EXPECT_EQ(d.GetFacesAfter(), c.facesAfter) << c.what;
        EXPECT_EQ(d.GetSteps(), c.steps) << c.what;
        EXPECT_EQ(form.Slider().GetPos(), std::clamp(c.slider, 0, 998)) << c.what;
        EXPECT_EQ(form.Spin(IDC_SIMPLIFY_SPIN_FACES).GetPos32(), 498 - c.steps) << c.what;
        EXPECT_EQ(form.Text(IDC_SIMPLIFY_FACES_AFTER), std::to_wstring(c.facesAfter)) << c.what;
    }
}

TEST(SimplifyMeshDialogTest, EnterCommitsTheEditWithTheFocusAndGoesNoFurther)
{
    auto model = Vy::VymModel::CreateModel();
    ModeForm form({CountShape(*model, 1000)});
    CWnd* rate = form.dialog.GetDlgItem(IDC_SIMPLIFY_RATE);
    rate->SetFocus();
    rate->SetWindowText(L"10");
    MSG enter{};
    enter.hwnd = rate->GetSafeHwnd();
    enter.message = WM_KEYDOWN;
    enter.wParam = 13;
    // True tells the caller that the message is used up, so Enter does not go on to the default
    // button. The 10 % typed is taken over at once, without leaving the edit: 1000 - 100 = 900.
    EXPECT_TRUE(form.dialog.PreTranslateMessage(&enter));
    EXPECT_EQ(form.dialog.GetFacesAfter(), 900);
    EXPECT_TRUE(form.dialog.GetSafeHwnd()) << "the dialog stays open";
    // The same message is sent again, its window handle still that of the edit: what decides is
    // the control that has the focus, not the target of the message.
    form.dialog.GetDlgItem(IDOK)->SetFocus();
    EXPECT_FALSE(form.dialog.PreTranslateMessage(&enter)) << "no edit has the focus";
}

// The adjustment form in a view: the meshes are hidden and the preview shown
// while it waits; OK applies the chosen step, Cancel and a declining
// callback leave the meshes, and the view is restored in every case.
class AdjustmentForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(64, 64));
        view.OnInitialUpdate();
        view.model = model;
        // Neither a rate nor a threshold limits the record, so the form can offer its steps from
        // it. The shape must not change between this call and the dialog, because the records
        // refer to its vertices by index.
        CalcSimplifyInfo(SimplifyMethod::Greedy, {boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(shape->GetPrimitive())},
                         infos, offsets, std::nullopt, std::nullopt, nullptr);
    }
    void TearDown() override { view.DestroyWindow(); }
    size_t Triangles() const { return shape->GetPrimitive()->GetVertexIndexArray()->size(); }
    // The work body needs at least one parent instance, as front() has nothing to return
    // otherwise; the tests look at the first one only.
    Vy::VymInstance* Instance() const { return Vy::Test::WorkBody(*model)->GetParentInstances().front(); }

    // The order of the members matters: the scope installs the back end made before it, the shape
    // is created in the model, and the list holds the shape. Destruction runs the other way, so
    // the view goes before the model and the scope ends before its back end.
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{backEnd};
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymMesh> shape = SphereShape(*model);
    SimplifyMeshList meshes{shape};
    std::vector<SimplifyVertexInfo> infos;
    std::vector<std::pair<size_t, size_t>> offsets;
    VyTest::TestView view;
};

// Refuses the write-back and counts how often it was asked; the counter is mutable because
// OnConfirm is const.
struct Declining : SimplifyMeshCallback {
    mutable int asked = 0;
    bool OnConfirm() const override
    {
        ++asked;
        return false;
    }
};

TEST_F(AdjustmentForm, OkAppliesTheChosenStepAndCancelOrADecliningCallbackLeaveTheMeshes)
{
    const size_t before = Triangles();
    struct Case {
        const char* what;
        INT_PTR answer;
        bool decline;
        int result;
        size_t triangles;
    };
    // The accepting case comes last because the cases share one shape and the records made for it:
    // once a step is applied, the mesh no longer matches them. From 320 triangles, 100 fewer are
    // 50 collapses, leaving 220.
    const Case cases[] = {
        {"cancel", IDCANCEL, false, IDCANCEL, before},
        {"declined", IDOK, true, IDCANCEL, before},
        {"ok", IDOK, false, IDOK, before - 100},
    };
    for (const Case& c : cases) {
        // Queued before RunAdjustment, which asks for it. The face count is entered for Cancel as
        // well, so a chosen step that reached the mesh in spite of the Cancel would show in the
        // triangle count.
        backEnd->QueueDialogAnswer(c.answer, {{IDC_SIMPLIFY_FACES_AFTER, std::to_wstring(before - 100)}});
        // A new callback per case lets the count start at 0; it is handed over only in the
        // declining case, where its refusal turns OK into the result IDCANCEL.
        Declining callback;
        const unsigned changes = shape->GetPrimitiveChangedCount();
        SimplifyMeshDialog dialog(meshes, infos, offsets, &view, c.decline ? &callback : nullptr);
        EXPECT_EQ(dialog.RunAdjustment(), c.result) << c.what;
        EXPECT_EQ(Triangles(), c.triangles) << c.what;
        // Only a write counts as a change of the mesh (its drawing caches and
        // defect marks go with one).
        EXPECT_EQ(shape->GetPrimitiveChangedCount() != changes, c.result == IDOK) << c.what;
        EXPECT_TRUE(Instance()->IsVisible()) << c.what;
        ON_BoundingBox box;
        EXPECT_FALSE(view.GetWidgetHolder()->Get3DBox(box)) << c.what << ": the preview left the view";
        EXPECT_EQ(callback.asked, c.decline ? 1 : 0) << c.what;
    }
}

TEST_F(AdjustmentForm, WhileItWaitsThePreviewStandsForTheHiddenMeshesAndTheGraphIsDrawn)
{
    SimplifyMeshDialog dialog(meshes, infos, offsets, &view, nullptr);
    {
        Vy::ResourceHandleSwapper swapper(GetVyrenneDicomInstanceHandle());
        ASSERT_TRUE(dialog.Create(IDD_SIMPLIFY_MESH, nullptr));
    }
    // Creating the window is enough to hide the meshes and put the preview in the view; no modal
    // loop has to run.
    EXPECT_FALSE(Instance()->IsVisible());
    ASSERT_TRUE(dialog.GetWidget());
    EXPECT_EQ(dialog.GetWidget()->GetView(), &view);
    EXPECT_EQ(dialog.GetMaxSteps(), static_cast<uint32_t>(dialog.GetWidget()->GetMaxStep()));
    EXPECT_FALSE(dialog.GetDlgItem(IDC_SIMPLIFY_STEP1)->IsWindowVisible());
    // The style bit is read instead of IsWindowVisible, which is also false while a parent window
    // is not shown.
    EXPECT_TRUE(dialog.GetDlgItem(IDC_SIMPLIFY_DISTORTION)->GetStyle() & WS_VISIBLE);
    CRect client;
    dialog.GetClientRect(&client);
    ASSERT_FALSE(dialog.GetGraph().IsNull());
    EXPECT_EQ(dialog.GetGraph().GetWidth(), client.Width());

    dynamic_cast<CSliderCtrl*>(dialog.GetDlgItem(IDC_SIMPLIFY_SLIDER))->DragTo(300);
    // 30 % of 320 triangles are 96, or 48 steps; the test itself needs only that some step is
    // taken, or there would be no last cost to look up.
    const int steps = dialog.GetSteps();
    ASSERT_GT(steps, 0);
    EXPECT_EQ(dialog.GetWidget()->GetStep(), steps);
    float lastCost = -1.0f;
    // Records are indexed by vertex and not by time, so the step is searched by its order; orders
    // count from 0, and the last of n steps has order n - 1. Without a match lastCost stays -1,
    // the tolerance below turns negative and the comparison fails.
    for (const auto& info : infos)
        if (info.m_nOrder == steps - 1)
            lastCost = info.m_fCost;
    EXPECT_NEAR(dialog.GetDistortion(), lastCost, 1e-6 * lastCost) << "the cost of the last step taken";
    dialog.DestroyWindow();
}

TEST(SimplifyMeshGUITest, StepOneReducesByTheRateAndStepTwoOfNothingSaysSo)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    // The message texts are compared literally below, so the language has to be fixed first.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    auto model = Vy::VymModel::CreateModel();
    const auto sphere = SphereShape(*model);
    const size_t before = sphere->GetPrimitive()->GetVertexIndexArray()->size();
    backEnd->QueueDialogAnswer(IDOK, {{IDC_SIMPLIFY_RATE, L"50"}});
    // No view is passed: step 1 reduces straight away, here from 320 triangles to 160.
    SimplifyMeshGUI(nullptr, {sphere}, nullptr);
    EXPECT_EQ(sphere->GetPrimitive()->GetVertexIndexArray()->size(), before / 2);

    // A lone tetrahedron: nothing can be collapsed.
    auto tetrahedron = model->Create<Vy::VymMesh>();
    auto mesh = TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                     {TI(0, 2, 1), TI(0, 1, 3), TI(1, 2, 3), TI(0, 3, 2)});
    tetrahedron->SetPrimitive(static_cast<Vy::VyaMesh*>(mesh.get()));
    // Step 2 is chosen by the label of its button, given under the id of step 1.
    backEnd->QueueDialogAnswer(IDOK, {{IDC_SIMPLIFY_STEP1, L"Step2 : Final adjustment with GUI"}});
    SimplifyMeshGUI(nullptr, {tetrahedron}, nullptr);
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{L"Cannot simplify."}));
    EXPECT_EQ(tetrahedron->GetPrimitive()->GetVertexIndexArray()->size(), 4u);

    // Step 1 asked for a reduction that makes no collapse (a strip: every
    // vertex on its boundary) says so too; a rate of 0 asks for none.
    auto strip = model->Create<Vy::VymMesh>();
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    // Column i holds the vertices 2i and 2i + 1, so the first square is split into (0, 2, 3) and
    // (0, 3, 1); five squares make the 10 triangles counted below.
    for (size_t i = 0; i <= 5; ++i) {
        points.emplace_back(static_cast<double>(i), 0, 0);
        points.emplace_back(static_cast<double>(i), 1, 0);
        if (i < 5) {
            triangles.emplace_back(2 * i, 2 * i + 2, 2 * i + 3);
            triangles.emplace_back(2 * i, 2 * i + 3, 2 * i + 1);
        }
    }
    auto stripMesh = TestMeshes::MakeMesh(points, triangles);
    strip->SetPrimitive(static_cast<Vy::VyaMesh*>(stripMesh.get()));
    backEnd->QueueDialogAnswer(IDOK, {{IDC_SIMPLIFY_RATE, L"50"}});
    SimplifyMeshGUI(nullptr, {strip}, nullptr);
    // The texts accumulate: the first is the tetrahedron's, the second the strip's.
    EXPECT_EQ(backEnd->GetMessageTexts(), (std::vector<std::wstring>{L"Cannot simplify.", L"Cannot simplify."}));
    backEnd->QueueDialogAnswer(IDOK, {{IDC_SIMPLIFY_RATE, L"0"}});
    SimplifyMeshGUI(nullptr, {strip}, nullptr);
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 2u);
    EXPECT_EQ(strip->GetPrimitive()->GetVertexIndexArray()->size(), 10u);
    // A caller that declines the write-back hears nothing of it.
    const size_t halved = sphere->GetPrimitive()->GetVertexIndexArray()->size();
    Declining declining;
    backEnd->QueueDialogAnswer(IDOK, {{IDC_SIMPLIFY_RATE, L"50"}});
    // The sphere has 160 triangles by now; an accepted second halving would bring 80, so the
    // unchanged count shows that the refusal kept the mesh.
    SimplifyMeshGUI(nullptr, {sphere}, &declining);
    EXPECT_EQ(declining.asked, 1);
    EXPECT_EQ(backEnd->GetMessageTexts().size(), 2u);
    EXPECT_EQ(sphere->GetPrimitive()->GetVertexIndexArray()->size(), halved);
}

} // namespace
