// The assembly palette: the instance tree it shows, what clicks on check
// boxes do to visibilities, boxes, tessellation and views, and how targets
// keep their expansion; the view collection it repaints through.
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTreeTarget.h"
#include "ui/PaletteResources.h"
#include "ui/ViewUtil.h"

#include "core/base/StringUtil.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelEventListener.h"
#include "core/view/VyvView.h"
#include "platform/image/CFont.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VyUI;
using Vy::VymAssembly;
using Vy::VymInstance;
using Vy::VymModel;
using InstancePtr = boost::intrusive_ptr<VymInstance>;

// A model with instances added under named parents.
struct Scene {
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();

    Scene(const wchar_t* name = L"Model") { model->SetName(name); }
    InstancePtr Root() const { return model->GetRootInstance(); }
    InstancePtr Add(const InstancePtr& parent, const wchar_t* name, bool visible = true)
    {
        boost::intrusive_ptr<VymAssembly> assembly = parent->GetChildAssembly();
        if (!assembly) {
            assembly = model->Create<VymAssembly>();
            parent->SetChildAssembly(assembly);
        }
        InstancePtr instance = model->Create<VymInstance>();
        instance->SetName(name);
        instance->SetVisible(visible);
        assembly->AddChildInstance(instance, false);
        return instance;
    }
};

struct PaletteFixture : ::testing::Test {
    std::shared_ptr<ScriptedUiBackEnd> backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scoped{backEnd};
    CWnd bar;   // the docking bar that carries the palette
    std::unique_ptr<AssemblyDialog> palette;

    void SetUp() override
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
        ASSERT_TRUE(bar.Create(nullptr, L"Assembly", WS_VISIBLE, RECT{0, 0, 600, 800}, nullptr, 0));
        palette = std::make_unique<AssemblyDialog>(&bar);
        ASSERT_TRUE(palette->Create(AssemblyDialog::IDD, &bar));
        palette->MoveWindow(0, 0, 500, 700);   // every row in view
    }
    ~PaletteFixture() override { palette.reset(); }

    AssemblyTree& Tree() const { return *palette->GetTreeCtrl(); }

    // Every item in depth-first order as "name:check" (the three-state
    // value), names only when withChecks is false.
    std::vector<std::wstring> Items(bool withChecks = true) const
    {
        std::vector<std::wstring> items;
        Walk(Tree().GetRootItem(), [&](HTREEITEM h) {
            std::wstring text = Tree().GetItemText(h).GetString();
            if (withChecks)
                text += L":" + std::to_wstring(Tree().GetCheck3(h));
            items.push_back(text);
        });
        return items;
    }
    template <class F>
    void Walk(HTREEITEM h, F f) const
    {
        for (; h; h = Tree().GetNextSiblingItem(h)) {
            f(h);
            Walk(Tree().GetChildItem(h), f);
        }
    }
    // The nth item (depth-first) with the text.
    HTREEITEM Find(const wchar_t* name, int nth = 0) const
    {
        HTREEITEM found = nullptr;
        Walk(Tree().GetRootItem(), [&](HTREEITEM h) {
            if (!found && Tree().GetItemText(h) == name && nth-- == 0)
                found = h;
        });
        return found;
    }
    void ExpandAll() { Tree().ExpandAll(true); }
    std::vector<std::wstring> Expanded() const
    {
        std::vector<std::wstring> names;
        Walk(Tree().GetRootItem(), [&](HTREEITEM h) {
            if (Tree().IsExpanded(h) && Tree().ItemHasChildren(h))
                names.emplace_back(Tree().GetItemText(h).GetString());
        });
        return names;
    }

    // The middle of the item's check box, in client coordinates.
    CPoint Box(HTREEITEM item) const
    {
        CRect label;
        EXPECT_TRUE(Tree().GetItemRect(item, &label, TRUE));
        return CPoint(label.left - 33 + 8, label.top + 8);   // box, picture and gap before the label
    }
    CPoint Label(HTREEITEM item) const
    {
        CRect label;
        EXPECT_TRUE(Tree().GetItemRect(item, &label, TRUE));
        return CPoint(label.left + 3, label.top + 8);
    }
    // A press at one point and a release at another, with the cursor there:
    // the release is queued before the press (the selection's click loop
    // takes it from the queue) and dispatched afterwards when still there.
    void Press(CPoint down, CPoint up, UINT flags = 0)
    {
        Tree().PostMessage(WM_LBUTTONUP, flags, MAKELPARAM(up.x, up.y));
        MoveCursor(down);
        Tree().OnLButtonDown(flags | MK_LBUTTON, down);
        MoveCursor(up);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    void ClickBox(HTREEITEM item) { Press(Box(item), Box(item)); }
    void MoveCursor(CPoint point)
    {
        Tree().ClientToScreen(&point);
        SetCursorPos(point.x, point.y);
    }
    std::shared_ptr<AssemblyTreeTarget> Show(const Scene& scene)
    {
        auto target = std::make_shared<AssemblyTreeTarget>(scene.model);
        Tree().SetTarget(target);
        return target;
    }
    // P1 and P2 under the root share one assembly holding X, which holds
    // Y; shown with every item open.
    InstancePtr ShowSharedX(Scene& scene, bool p2Visible)
    {
        const InstancePtr p1 = scene.Add(scene.Root(), L"P1");
        const InstancePtr p2 = scene.Add(scene.Root(), L"P2", p2Visible);
        auto shared = scene.model->Create<VymAssembly>();
        p1->SetChildAssembly(shared);
        p2->SetChildAssembly(shared);
        const InstancePtr x = scene.Add(p1, L"X");
        scene.Add(x, L"Y");
        Show(scene);
        ExpandAll();
        return x;
    }
};

using AssemblyPalette = PaletteFixture;

TEST_F(AssemblyPalette, ShowsTheInstanceTreeWithoutTheWorkBodyAndWithBoxesFromTheVisibilities)
{
    Scene scene(L"Housing");
    const InstancePtr a = scene.Add(scene.Root(), L"A", false);
    scene.Add(a, L"A1");
    scene.Add(a, L"A2", false);
    scene.Add(scene.Root(), L"B");
    Show(scene);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:0", L"A1:2", L"A2:0", L"B:1"}));
    EXPECT_TRUE(Expanded().empty()) << "a new target comes out collapsed";

    CString title;
    palette->GetWindowText(title);
    EXPECT_EQ(title, L"Housing");
    bar.GetWindowText(title);
    EXPECT_EQ(title, L"Housing") << "the bar's caption";
    EXPECT_EQ(Tree().GetImageList(TVSIL_NORMAL)->GetImageCount(), 3);
    EXPECT_EQ(Tree().GetFont(), CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))));
    EXPECT_TRUE(Tree().IsMultiSelect());
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(Tree().GetItemImage(Find(L"B"), image, selected));
    EXPECT_EQ(image, AssemblyTree::ITEM_SOLID);
    EXPECT_EQ(selected, AssemblyTree::ITEM_SOLID);

    // A hidden root greys the whole tree below it.
    Scene hidden;
    hidden.Root()->SetVisible(false);
    hidden.Add(hidden.Root(), L"C");
    Show(hidden);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:0", L"C:2"}));
}

TEST_F(AssemblyPalette, ABoxClickChangesTheSelectionWhenTheItemIsSelectedAndElseTheItemAlone)
{
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    const InstancePtr b = scene.Add(scene.Root(), L"B");
    const InstancePtr c = scene.Add(scene.Root(), L"C");
    const InstancePtr d = scene.Add(scene.Root(), L"D");
    Show(scene);
    ExpandAll();
    for (const wchar_t* name : {L"A", L"B", L"C"})
        Tree().SetItemState(Find(name), TVIS_SELECTED, TVIS_SELECTED);

    ClickBox(Find(L"D"));   // not selected: alone
    EXPECT_FALSE(d->IsVisible());
    EXPECT_TRUE(a->IsVisible() && b->IsVisible() && c->IsVisible());
    EXPECT_EQ(Tree().GetSelectedCount(), 3u) << "the selection stays";

    ClickBox(Find(L"B"));   // selected: all three
    EXPECT_FALSE(a->IsVisible() || b->IsVisible() || c->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:0", L"B:0", L"C:0", L"D:0"}));
    ClickBox(Find(L"C"));
    EXPECT_TRUE(a->IsVisible() && b->IsVisible() && c->IsVisible());
    EXPECT_FALSE(d->IsVisible());
}

TEST_F(AssemblyPalette, OnlyAPressAndReleaseOnTheSameBoxChangesAVisibility)
{
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    const InstancePtr b = scene.Add(scene.Root(), L"B");
    Show(scene);
    ExpandAll();
    const std::vector<std::wstring> before = Items();

    Press(Box(Find(L"A")), Box(Find(L"B")));   // from one box to another
    EXPECT_EQ(Items(), before);
    Press(Box(Find(L"A")), Label(Find(L"A")));   // off the box
    EXPECT_EQ(Items(), before);
    Press(Label(Find(L"B")), Box(Find(L"B")));   // a press on the label selects
    EXPECT_EQ(Items(), before);
    EXPECT_TRUE(a->IsVisible() && b->IsVisible());
    EXPECT_TRUE(Tree().IsSelected(Find(L"B")));
    Press(Label(Find(L"A")), Label(Find(L"A")), MK_CONTROL);
    EXPECT_TRUE(Tree().IsSelected(Find(L"A")) && Tree().IsSelected(Find(L"B"))) << "multiple selection";
    EXPECT_EQ(Items(), before);

    ClickBox(Find(L"A"));   // selected with B: both go
    EXPECT_FALSE(a->IsVisible() || b->IsVisible());
}

TEST_F(AssemblyPalette, HidingAndShowingAnAssemblyGreysAndRestoresOnlyItsTickedDescendants)
{
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    const InstancePtr a1 = scene.Add(a, L"A1");
    scene.Add(a1, L"A1a");
    const InstancePtr a2 = scene.Add(a, L"A2", false);
    scene.Add(a2, L"A2a");
    Show(scene);
    ExpandAll();
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:1", L"A1:1", L"A1a:1", L"A2:0", L"A2a:2"}));

    struct Step {
        const wchar_t* click;
        std::vector<std::wstring> items;
    };
    const Step steps[] = {
        {L"A", {L"Root Instance:1", L"A:0", L"A1:2", L"A1a:2", L"A2:0", L"A2a:2"}},
        {L"A2", {L"Root Instance:1", L"A:0", L"A1:2", L"A1a:2", L"A2:2", L"A2a:2"}},   // under a hidden parent: grey
        {L"A", {L"Root Instance:1", L"A:1", L"A1:1", L"A1a:1", L"A2:1", L"A2a:1"}},
        {L"A1", {L"Root Instance:1", L"A:1", L"A1:0", L"A1a:2", L"A2:1", L"A2a:1"}},
        {L"Root Instance", {L"Root Instance:0", L"A:2", L"A1:0", L"A1a:2", L"A2:2", L"A2a:2"}},
        {L"A2", {L"Root Instance:0", L"A:2", L"A1:0", L"A1a:2", L"A2:0", L"A2a:2"}},   // a grey box clears
        {L"Root Instance", {L"Root Instance:1", L"A:1", L"A1:0", L"A1a:2", L"A2:0", L"A2a:2"}},
    };
    for (const Step& step : steps) {
        ClickBox(Find(step.click));
        EXPECT_EQ(Items(), step.items) << CString(step.click).ToUtf8();
    }
    EXPECT_FALSE(a1->IsVisible());
    EXPECT_FALSE(a2->IsVisible());
}

TEST_F(AssemblyPalette, AnInstanceShownAtTwoPlacesGetsTheNewValueAtBoth)
{
    Scene scene;
    const InstancePtr x = ShowSharedX(scene, true);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:1", L"X:1",
                                                  L"Y:1"}));
    ClickBox(Find(L"X", 1));
    EXPECT_FALSE(x->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:0", L"Y:2", L"P2:1", L"X:0",
                                                  L"Y:2"}));
    ClickBox(Find(L"X", 0));
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:1", L"X:1",
                                                  L"Y:1"}));
}

// Each place of a shared instance has its own ancestors: showing the
// instance under a visible parent must not tick its copy under a hidden
// parent, nor the copy's grey descendants.
TEST_F(AssemblyPalette, AnInstanceShownAtTwoPlacesTakesTheValueOfEachPlace)
{
    Scene scene;
    const InstancePtr x = ShowSharedX(scene, false);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:0", L"X:2",
                                                  L"Y:2"}));
    ClickBox(Find(L"X", 0));
    EXPECT_FALSE(x->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:0", L"Y:2", L"P2:0", L"X:0",
                                                  L"Y:2"}));
    ClickBox(Find(L"X", 0));
    EXPECT_TRUE(x->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:0", L"X:2",
                                                  L"Y:2"}));
    // Shown from the hidden side, the visible side still ticks.
    ClickBox(Find(L"X", 1));
    ClickBox(Find(L"X", 1));
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:0", L"X:2",
                                                  L"Y:2"}));
    // A rebuild from the model gives the same boxes.
    Tree().Invalidate(true);
    ExpandAll();
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"P1:1", L"X:1", L"Y:1", L"P2:0", L"X:2",
                                                  L"Y:2"}));
}

TEST_F(AssemblyPalette, EachTargetGetsBackItsExpansionAndAnEmptyTargetKeepsTheTitle)
{
    Scene first(L"First");
    const InstancePtr a = first.Add(first.Root(), L"A");
    first.Add(a, L"A1");
    const InstancePtr b = first.Add(first.Root(), L"B");
    first.Add(b, L"B1");
    Scene second(L"Second");
    second.Add(second.Add(second.Root(), L"S"), L"S1");

    const auto targetA = Show(first);
    Tree().Expand(Find(L"Root Instance"), TVE_EXPAND);
    Tree().Expand(Find(L"B"), TVE_EXPAND);
    EXPECT_EQ(Expanded(), (std::vector<std::wstring>{L"Root Instance", L"B"}));
    const auto targetB = Show(second);
    EXPECT_TRUE(Expanded().empty());
    Tree().ExpandAll(true);
    Tree().SetTarget(targetA);
    EXPECT_EQ(Expanded(), (std::vector<std::wstring>{L"Root Instance", L"B"}));
    Tree().SetTarget(targetB);
    EXPECT_EQ(Expanded(), (std::vector<std::wstring>{L"Root Instance", L"S"}));

    Tree().SetTarget(nullptr);
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
    EXPECT_EQ(Tree().GetTarget(), nullptr);
    CString title;
    palette->GetWindowText(title);
    EXPECT_EQ(title, L"Second");
    Press(CPoint(40, 8), CPoint(40, 8));   // no target: nothing happens
    palette->Invalidate(true);
    EXPECT_EQ(Tree().GetRootItem(), nullptr);
}

TEST_F(AssemblyPalette, InvalidateRebuildsCollapsedOnlyWhenAsked)
{
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    scene.Add(a, L"A1");
    Show(scene);
    ExpandAll();
    scene.Add(scene.Root(), L"New");
    palette->Invalidate(false);
    EXPECT_EQ(Items(false), (std::vector<std::wstring>{L"Root Instance", L"A", L"A1"}));
    EXPECT_EQ(Expanded().size(), 2u);
    a->SetVisible(false);
    palette->Invalidate(true);
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:0", L"A1:2", L"New:1"}));
    EXPECT_TRUE(Expanded().empty());
    Tree().ExpandAll(true);
    ClickBox(Find(L"A1"));   // no stale state from the items before
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:0", L"A1:0", L"New:1"}));
}

// A Shift-click whose anchor has gone (the items were rebuilt after an
// import) or is out of sight (its branch collapsed) selects the clicked item
// alone: a range that ran on to the end of the tree would make the next box
// click hide instances the user never chose.
TEST_F(AssemblyPalette, AShiftClickWithoutAShownAnchorSelectsTheClickedItemAlone)
{
    for (const bool collapse : {false, true}) {
        SCOPED_TRACE(collapse ? "anchor in a collapsed branch" : "anchor rebuilt away");
        Scene scene;
        const InstancePtr p = scene.Add(scene.Root(), L"P");
        scene.Add(p, L"P1");
        scene.Add(p, L"P2");
        const InstancePtr q = scene.Add(scene.Root(), L"Q");
        const InstancePtr r = scene.Add(scene.Root(), L"R");
        Show(scene);
        ExpandAll();
        Press(Label(Find(L"P1")), Label(Find(L"P1")));
        Press(Label(Find(L"P2")), Label(Find(L"P2")), MK_SHIFT);   // the anchor is P1
        ASSERT_EQ(Tree().GetSelectedCount(), 2u);
        if (collapse) {
            Tree().Expand(Find(L"P"), TVE_COLLAPSE);
        } else {
            palette->Invalidate(true);
            ExpandAll();
        }
        Press(Label(Find(L"Q")), Label(Find(L"Q")), MK_SHIFT);
        std::list<HTREEITEM> selected;
        Tree().GetSelectedList(selected);
        EXPECT_EQ(selected, std::list<HTREEITEM>{Find(L"Q")});
        ClickBox(Find(L"Q"));
        EXPECT_FALSE(q->IsVisible());
        EXPECT_TRUE(r->IsVisible());
    }
}

TEST_F(AssemblyPalette, SpaceChangesTheCaretsVisibilityLikeAClickOnItsBox)
{
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    scene.Add(a, L"A1");
    Show(scene);
    ExpandAll();
    Tree().SelectItem(Find(L"A"));
    Tree().OnKeyDown(VK_SPACE, 1, 0);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:0", L"A1:2"}));
    Tree().OnKeyDown(VK_SPACE, 1, 0);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:1", L"A1:1"}));
}

// ---- Tessellation and views ------------------------------------------------------------

// A view that shows the model it is given.
class ModelView : public Vy::VyvView {
public:
    boost::intrusive_ptr<VymModel> model;
    boost::intrusive_ptr<VymModel> OnGetModel() const override { return model; }
};

// A view of a document that is no model view.
class PlainView : public CView {
public:
    void OnDraw(CDC*) override {}
};

// The application with two document templates and documents whose views
// show models.
struct Application {
    CWinApp app;
    CDocTemplate* first = new CDocTemplate(L"First");
    CDocTemplate* second = new CDocTemplate(L"Second");
    CDocument documents[3];
    Application()
    {
        app.AddDocTemplate(first);
        app.AddDocTemplate(second);
        first->AddDocument(&documents[0]);
        first->AddDocument(&documents[1]);
        second->AddDocument(&documents[2]);
    }
};

TEST(CollectModelViews, FindsTheViewsOfTheModelInTemplateDocumentAndViewOrder)
{
    Scene scene;
    Scene other;
    std::vector<Vy::VyvView*> views;
    ViewUtil::CollectModelViews(scene.model, views);
    EXPECT_TRUE(views.empty()) << "no application";

    Application application;
    ModelView shown[4];
    ModelView elsewhere;
    PlainView plain;   // not a model view
    elsewhere.model = other.model;
    for (ModelView& view : shown)
        view.model = scene.model;
    application.documents[2].AddView(&shown[0]);
    application.documents[0].AddView(&shown[1]);
    application.documents[0].AddView(&elsewhere);
    application.documents[0].AddView(&plain);
    application.documents[0].AddView(&shown[2]);
    application.documents[1].AddView(&shown[3]);
    views.push_back(&elsewhere);   // appended to, not replaced
    ViewUtil::CollectModelViews(scene.model, views);
    EXPECT_EQ(views, (std::vector<Vy::VyvView*>{&elsewhere, &shown[1], &shown[2], &shown[3], &shown[0]}));
    for (ModelView& view : shown)
        view.GetDocument()->RemoveView(&view);
    application.documents[0].RemoveView(&elsewhere);
    application.documents[0].RemoveView(&plain);
}

TEST_F(AssemblyPalette, AClickTessellatesTheVisibleBodiesAndRepaintsTheViewsOfTheModel)
{
    Application application;
    Scene scene;
    Scene other;
    auto body = scene.model->Create<Vy::VymBody>();
    Vy::Test::MakeBox(*scene.model, *body, ON_3dVector(1, 2, 3));
    const InstancePtr part = scene.Add(scene.Root(), L"Part", false);
    part->SetChildBody(body);
    ModelView views[2];
    views[0].model = scene.model;
    views[1].model = other.model;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(views[i].Create(nullptr, L"", WS_CHILD, RECT{0, 0, 50, 50}, &bar, 100 + i));
        application.documents[0].AddView(&views[i]);
        views[i].ValidateRect(nullptr);
    }

    const auto target = Show(scene);
    ExpandAll();
    ClickBox(Find(L"Part"));   // no option yet: nothing tessellated
    EXPECT_TRUE(part->IsVisible());
    EXPECT_TRUE(body->GetProxyMeshes().empty());
    EXPECT_TRUE(views[0].GetUpdateRect(nullptr)) << "the model's view is repainted";
    EXPECT_FALSE(views[1].GetUpdateRect(nullptr)) << "another model's view is not";

    auto option = std::make_shared<AssemblyTreeTarget::TessellateOption>();
    option->m_dDistTol = 0.1;
    option->m_dCreaseAngle = 0.5;
    option->m_dCircleDivTol = 8.0;
    target->SetTessellateOption(option);
    ClickBox(Find(L"Part"));   // hidden: nothing to tessellate
    EXPECT_TRUE(body->GetProxyMeshes().empty());
    ClickBox(Find(L"Part"));
    ASSERT_EQ(body->GetProxyMeshes().size(), 1u);
    EXPECT_EQ(body->GetProxyMeshes().count(Vy::ProxyMeshMapKey(0.1, 8.0)), 1u) << "with the option's tolerances";
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());
    for (ModelView& view : views)
        application.documents[0].RemoveView(&view);
}

// A visibility is part of the document: a box click marks the documents
// whose views show the model modified (closing asks before it is lost), and
// no other document.
TEST_F(AssemblyPalette, ABoxClickMarksTheDocumentOfTheModelModified)
{
    Application application;
    Scene scene;
    Scene other;
    const InstancePtr part = scene.Add(scene.Root(), L"Part");
    ModelView views[2];
    views[0].model = scene.model;
    views[1].model = other.model;
    for (int i = 0; i < 2; ++i)
        application.documents[i].AddView(&views[i]);
    Show(scene);
    ExpandAll();
    Press(Box(Find(L"Part")), Label(Find(L"Part")));   // released off the box: no click
    EXPECT_FALSE(application.documents[0].IsModified());
    ClickBox(Find(L"Part"));
    EXPECT_FALSE(part->IsVisible());
    EXPECT_TRUE(application.documents[0].IsModified());
    EXPECT_FALSE(application.documents[1].IsModified());
    for (int i = 0; i < 2; ++i)
        application.documents[i].RemoveView(&views[i]);
}

// Counts the destructions of one model object.
struct DeletionCount : Vy::VymModelEventListener {
    explicit DeletionCount(const Vy::VymModelObject* object) : watched(object) {}
    void OnDeleteModelObject(Vy::VymModelObject* object) override { deleted += object == watched; }
    const Vy::VymModelObject* watched;
    int deleted = 0;
};

// A part the delete command takes out of the model (its last shape, then
// the emptied body and its instance) leaves the palette at once, not when
// the frame is next activated, with what was open still open; the palette
// lets the removed instance go, and a click on the box it showed there
// changes nothing (it used to change the removed instance and mark the
// document modified).
TEST_F(AssemblyPalette, APartTakenOutOfTheModelLeavesThePalette)
{
    Application application;
    Scene scene;
    const InstancePtr a = scene.Add(scene.Root(), L"A");
    scene.Add(a, L"A1");
    InstancePtr part = scene.Add(scene.Root(), L"Part");
    boost::intrusive_ptr<Vy::VymShape> mesh =
        Vy::Test::MakeBoxMesh(*scene.model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    {
        auto body = scene.model->Create<Vy::VymBody>();
        body->AddShape(mesh);
        part->SetChildBody(body);
    }
    scene.Add(scene.Root(), L"B");
    ModelView view;
    view.model = scene.model;
    application.documents[0].AddView(&view);
    Show(scene);
    Tree().Expand(Find(L"Root Instance"), TVE_EXPAND);
    const CPoint box = Box(Find(L"Part"));
    const auto count = std::make_shared<DeletionCount>(part.get());
    scene.model->AddEventListener(count);

    Vy::EraseShapeAndEmptyParents(mesh);
    mesh.reset();
    part.reset();
    Press(box, box);   // where the part's box was
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"A:1", L"A1:1", L"B:1"}));
    EXPECT_EQ(Expanded(), (std::vector<std::wstring>{L"Root Instance"}));
    EXPECT_EQ(count->deleted, 1) << "the removed instance is let go";
    EXPECT_FALSE(application.documents[0].IsModified());

    // An instance added to the model joins the list the same way.
    scene.Add(a, L"A2");
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
    EXPECT_EQ(Items(false), (std::vector<std::wstring>{L"Root Instance", L"A", L"A1", L"A2", L"B"}));
    application.documents[0].RemoveView(&view);
}

TEST_F(AssemblyPalette, AFailingTessellationIsShownAndThePaletteGoesOn)
{
    Scene scene;
    boost::intrusive_ptr<Vy::VymBody> orphan;   // a body of another model cannot be tessellated here
    {
        auto other = VymModel::CreateModel();
        orphan = other->Create<Vy::VymBody>();
        Vy::Test::MakeBox(*other, *orphan, ON_3dVector(1, 1, 1));
    }
    const InstancePtr part = scene.Add(scene.Root(), L"Part", false);
    part->SetChildBody(orphan);
    const auto target = Show(scene);
    target->SetTessellateOption(std::make_shared<AssemblyTreeTarget::TessellateOption>(
        AssemblyTreeTarget::TessellateOption{0.1, 0.5, 8.0}));
    ExpandAll();
    ClickBox(Find(L"Part"));
    EXPECT_TRUE(part->IsVisible());
    EXPECT_EQ(Items(), (std::vector<std::wstring>{L"Root Instance:1", L"Part:1"}));
    ASSERT_EQ(backEnd->GetMessageTexts().size(), 1u) << "the failure is told";
    EXPECT_FALSE(backEnd->GetMessageTexts()[0].empty());
}

TEST_F(AssemblyPalette, AStoppedTessellationIsAcceptedQuietly)
{
    Application application;
    CWnd main;
    ASSERT_TRUE(main.Create(nullptr, L"main", 0, RECT{0, 0, 200, 100}, nullptr, 0));
    application.app.m_pMainWnd = &main;   // with a main window the work runs under a progress dialog
    Scene scene;
    const InstancePtr part = scene.Add(scene.Root(), L"Part", false);
    auto assembly = scene.model->Create<VymAssembly>();
    part->SetChildAssembly(assembly);
    std::vector<boost::intrusive_ptr<Vy::VymBody>> bodies;
    for (int i = 0; i < 300; ++i) {
        auto body = scene.model->Create<Vy::VymBody>();
        Vy::Test::MakeBox(*scene.model, *body, ON_3dVector(1, 1 + i, 2));
        auto instance = scene.model->Create<VymInstance>();
        instance->SetChildBody(body);
        assembly->AddChildInstance(instance, false);
        bodies.push_back(body);
    }
    const auto target = Show(scene);
    target->SetTessellateOption(std::make_shared<AssemblyTreeTarget::TessellateOption>(
        AssemblyTreeTarget::TessellateOption{0.1, 0.5, 8.0}));
    ExpandAll();
    backEnd->RequestStop();
    ClickBox(Find(L"Part"));
    EXPECT_TRUE(part->IsVisible());
    EXPECT_TRUE(backEnd->GetMessageTexts().empty());
    const auto made = std::count_if(bodies.begin(), bodies.end(),
                                    [](const auto& body) { return !body->GetProxyMeshes().empty(); });
    EXPECT_LT(made, 300) << "stopped before the end";
    EXPECT_EQ(Tree().GetCheck3(Find(L"Part")), 1);
    application.app.m_pMainWnd = nullptr;
    main.DestroyWindow();
}

} // namespace
