/*
 * Drives a pick tool in a scripted view and follows its three jobs: turning clicks and rubber
 * bands into a selection, running a modal pick until a click or key ends it, and drawing the
 * selection, highlight, label and guide message. The view does no real picking: it notes each
 * request and answers with the elements a test has set. Since the modal pick and the dragging of a
 * band both run message loops that block, the input that ends them is posted before the tool is
 * called. The filter and the default tool handlers are tested first, without a window.
 */
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycCommand.h"
#include "core/framework/VycPickTool.h"
#include "core/geometry/VectorTypes.h"
#include "core/render/VyvRenderingContext.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/render/RenderFixture.h"

#include <GL/glew.h>

#include <algorithm>
#include <functional>

using namespace Vy;
using namespace VyTest;

namespace {

// Records what the hooks see, so tests can follow the modal pick.
class ObservedPickTool : public VycPickTool {
public:
    std::vector<VywModalMessagePump::MESSAGE_PUMP_END_STATUS> ended;
    int begun = 0;
    std::vector<bool> showVertexDuringPick;
    int highlightDraws = 0;

    using VycPickTool::m_highlightedElement;

protected:
    void OnBeginModalPick() override
    {
        ++begun;
        // Sampled at the start of the pick, when the vertex setting for its duration is already in
        // place.
        showVertexDuringPick.push_back(GetView()->GetModelDrawer()->IsShowVertex());
    }
    void OnEndModalPick(VywModalMessagePump::MESSAGE_PUMP_END_STATUS status) override { ended.push_back(status); }
    void OnDrawHighlightedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                  VyvRenderingContext* context) override
    {
        ++highlightDraws;
        VycPickTool::OnDrawHighlightedElement(element, color, context);
    }
    // Left empty so OnDraw can be called with a null context while an element is highlighted;
    // LabelTool covers the label.
    void OnDrawHighlightedElementLabel(const VyvSelectionInfo&, const ON_Color&, VyvRenderingContext*) override {}
};

class VycPickToolTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        body = model->GetWorkBody();
        // Three separate boxes in one body; tests name them by index 0 to 2.
        shapes = {AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), body),
                  AddBoxShape(*model, ON_3dPoint(2, 0, 0), ON_3dPoint(4, 2, 2), body),
                  AddBoxShape(*model, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6), body)};
        tool = std::make_shared<ObservedPickTool>();
        view.SetCurrentTool(tool);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        FrameworkTest::TearDown();
    }

    VyvSelectionInfo Element(size_t i) const { return VyvSelectionInfo({}, shapes[i]); }
    std::vector<VyvSelectionInfo> Elements(std::initializer_list<size_t> indices) const
    {
        std::vector<VyvSelectionInfo> result;
        for (size_t i : indices)
            result.push_back(Element(i));
        return result;
    }
    // The tool keeps its selection ordered by operator<, which need not follow the box indices, so
    // expected lists go through the same sort.
    std::vector<VyvSelectionInfo> Sorted(std::vector<VyvSelectionInfo> elements) const
    {
        std::sort(elements.begin(), elements.end());
        return elements;
    }
    void PickReturns(std::vector<VyvSelectionInfo> result)
    {
        // The answer is copied into the callable, so it outlives this call, and the rectangle
        // asked for plays no part.
        view.picker = [result](const CRect&) { return result; };
    }
    void Click(CPoint at) { view.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y)); }
    void Key(UINT key) { view.PostMessage(WM_KEYDOWN, key, 1); }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    VymBody* body = nullptr;
    std::vector<boost::intrusive_ptr<VymMesh>> shapes;
    ScriptedView view;
    std::shared_ptr<ObservedPickTool> tool;
};

} // namespace

TEST(VycPickFilter, DefaultsSetAllAndCopies)
{
    VycPickFilter filter;
    // The two arrays are matched by position, so a switch added or moved in one has to change in
    // the other too.
    const bool defaults[] = {filter.m_bBody, filter.m_bFace, filter.m_bEdge, filter.m_bVertex, filter.m_bCurve,
                             filter.m_bAnnotation, filter.m_bMesh, filter.m_bPointSet, filter.m_bVolume,
                             filter.m_bModel, filter.m_bSymbolModel, filter.m_bFacetFace, filter.m_bFacetEdge,
                             filter.m_bFacetVertex, filter.m_bPoint, filter.m_bVoxel, filter.m_bSegment};
    const bool expected[] = {false, true, true, true, true, true, true, true, true,
                             true, false, false, false, false, false, false, false};
    EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), std::begin(expected)));

    filter.SetAll(false);
    EXPECT_TRUE(filter.m_bModel) << "SetAll leaves the model switches";
    EXPECT_FALSE(filter.m_bBody);
    EXPECT_FALSE(filter.m_bFace || filter.m_bEdge || filter.m_bVertex || filter.m_bCurve || filter.m_bAnnotation ||
                 filter.m_bMesh || filter.m_bPointSet || filter.m_bVolume);
    // Raised before SetAll(true), so the check below would catch SetAll clearing them.
    filter.m_bBody = true;
    filter.m_bFacetEdge = true;
    filter.SetAll(true);
    EXPECT_TRUE(filter.m_bBody && filter.m_bFacetEdge) << "nor the body and sub-element switches";

    VycPickFilter copy(filter);
    copy.m_bSymbolModel = true;
    EXPECT_TRUE(copy.m_bBody && copy.m_bFacetEdge && copy.m_bFace);
    EXPECT_FALSE(filter.m_bSymbolModel);
}

TEST(VycTool, EveryDefaultHandlerLeavesTheEventToTheView)
{
    VycTool tool;
    const CPoint p(1, 2);
    ON_BoundingBox box;
    // The handlers are joined with ||, so a single true from one of them fails the check.
    EXPECT_FALSE(tool.OnMouseMove(0, p) || tool.OnMouseWheel(0, 120, p) || tool.OnLButtonDown(0, p) ||
                 tool.OnLButtonUp(0, p) || tool.OnLButtonDblClk(0, p) || tool.OnRButtonDown(0, p) ||
                 tool.OnRButtonUp(0, p) || tool.OnRButtonDblClk(0, p) || tool.OnKeyDown(27, 1, 0) ||
                 tool.OnKeyUp(27, 1, 0) || tool.OnSetCursor(nullptr, 1, WM_MOUSEMOVE) ||
                 tool.OnCalcBoundingBox(box, box));
    EXPECT_EQ(tool.GetView(), nullptr);
}

TEST_F(VycPickToolTest, ANewToolHasTheDocumentedSettings)
{
    VycPickTool fresh;
    EXPECT_EQ(fresh.GetPickRegionSize(), 2);
    EXPECT_EQ(fresh.GetSelectedColor(), ON_Color(255, 0, 0, 127));
    EXPECT_EQ(fresh.GetHighlightedColor(), ON_Color(255, 0, 255, 63));
    ASSERT_NE(fresh.GetPickFilter(), nullptr);
    EXPECT_TRUE(fresh.GetPickFilter()->m_bMesh);
    EXPECT_TRUE(fresh.GetGuideMessage().empty());
    EXPECT_FALSE(fresh.IsRunning());
    EXPECT_EQ(fresh.GetKeyByCancel(), 0u);
    EXPECT_EQ(tool->GetView(), &view) << "the view gave the tool itself";
}

TEST_F(VycPickToolTest, AClickIsAPointPickOfTheFrontElementAroundThePoint)
{
    PickReturns(Elements({1}));
    // The first switch is for point picks, the second for region picks, as the rubber band test
    // shows with the two swapped.
    tool->SetUseGLSelect(true, false);
    EXPECT_TRUE(tool->OnLButtonDown(MK_LBUTTON, CPoint(50, 60)));
    ASSERT_EQ(view.picks.size(), 1u);
    // The region size of 2 reaches out on each side of the click: 50 - 2 to 50 + 2 and 60 - 2 to
    // 60 + 2.
    EXPECT_EQ(view.picks[0].rect, CRect(48, 58, 52, 62));
    EXPECT_TRUE(view.picks[0].frontOnly);
    EXPECT_TRUE(view.picks[0].glSelect);
    EXPECT_EQ(view.picks[0].filter, tool->GetPickFilter().get());
    EXPECT_EQ(tool->GetSelectedElements(), Elements({1}));
    EXPECT_FALSE(tool->OnLButtonUp(0, CPoint(50, 60)));
}

TEST_F(VycPickToolTest, ARubberBandOfAtLeastTheRegionSizeIsARegionPick)
{
    struct Case {
        CPoint up;
        CRect rect;
        bool frontOnly;
    };
    // A band from (50, 60) to (20, 15) has its corners swapped into order. One 2 pixels wide just
    // meets the region size of 2; one of 1 x 1 falls short and becomes a 4 x 4 point pick around
    // the start.
    const Case cases[] = {
        {CPoint(20, 15), CRect(20, 15, 50, 60), false},   // dragged up-left: normalised
        {CPoint(52, 80), CRect(50, 60, 52, 80), false},   // 2 pixels wide: still a region
        {CPoint(51, 61), CRect(48, 58, 52, 62), true},    // smaller than the region size: a point pick
    };
    tool->EnabledRegionalPick(true);
    tool->SetUseGLSelect(false, true);
    for (const Case& c : cases) {
        view.picks.clear();
        // The move and the release wait in the queue, because OnLButtonDown runs the drag to its
        // end before it returns.
        view.PostMessage(WM_MOUSEMOVE, 0, MAKELPARAM(c.up.x, c.up.y));
        view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.up.x, c.up.y));
        tool->OnLButtonDown(MK_LBUTTON, CPoint(50, 60));
        ASSERT_EQ(view.picks.size(), 1u);
        EXPECT_EQ(view.picks[0].rect, c.rect);
        EXPECT_EQ(view.picks[0].frontOnly, c.frontOnly);
        EXPECT_EQ(view.picks[0].glSelect, !c.frontOnly) << "region and point choose their own GL select switch";
    }
}

TEST_F(VycPickToolTest, ARubberBandCancelledMidDragPicksNothing)
{
    // Escape or the right button while the band is dragged, or a quit
    // message, take the band back: no click at the start point may stand in
    // for it and end a single pick with an element the user never confirmed.
    // A quit then ends the pick as aborted; after Escape the pick goes on.
    struct Case {
        const char* what;
        std::function<void()> cancel;
        bool result;
        VywModalMessagePump::MESSAGE_PUMP_END_STATUS status;
    };
    // Escape and the right button only take back the band, so those cases need a further Escape to
    // end the pick; a quit message ends band and pick together.
    const Case cases[] = {
        {"escape", [&] { Key(VK_ESCAPE); }, false, VywModalMessagePump::MESSAGE_PUMP_END_CANCEL},
        {"right button", [&] { view.PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(90, 90)); }, false,
         VywModalMessagePump::MESSAGE_PUMP_END_CANCEL},
        {"quit", [] { PostQuitMessage(0); }, false, VywModalMessagePump::MESSAGE_PUMP_END_ABORT},
    };
    tool->EnabledRegionalPick(true);
    // An element is on offer throughout, so a click made from the cancelled band would select it
    // and end the pick with true.
    PickReturns(Elements({1}));
    for (const Case& c : cases) {
        view.picks.clear();
        tool->ClearSelectedElements();
        Click(CPoint(50, 60));
        view.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90));
        c.cancel();
        if (c.status == VywModalMessagePump::MESSAGE_PUMP_END_CANCEL)
            Key(VK_ESCAPE); // the pick itself goes on until cancelled
        EXPECT_EQ(tool->DoModalPick(nullptr), c.result) << c.what;
        EXPECT_EQ(tool->ended.back(), c.status) << c.what;
        EXPECT_TRUE(view.picks.empty()) << c.what;
        EXPECT_TRUE(tool->GetSelectedElements().empty()) << c.what;
        MSG left;
        // Clears out what the pick left behind, such as a quit message, which would otherwise end
        // the next case at once.
        while (PeekMessage(&left, nullptr, 0, 0, PM_REMOVE))
            ;
    }

    // A band let go where it started is a click, as before.
    view.picks.clear();
    view.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90));
    view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(50, 60));
    tool->OnLButtonDown(MK_LBUTTON, CPoint(50, 60));
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_TRUE(view.picks[0].frontOnly);
    EXPECT_EQ(tool->GetSelectedElements(), Elements({1}));
}

TEST_F(VycPickToolTest, PickResultsAreSortedAndCountDuplicatesOnce)
{
    PickReturns(Elements({2, 0, 2, 1, 0}));
    tool->OnLButtonDown(0, CPoint(1, 1));
    EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0, 1, 2})));

    tool->SetSelectedElements(Elements({1, 1, 0}));
    EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0, 1})));
}

TEST_F(VycPickToolTest, ControlTogglesPointPicksAndAddsRegions)
{
    // The selection goes from {0, 1} to {0} when 1 is picked, to {0, 2} when 2 is, and to {0, 1,
    // 2} when a region returns 0 and 1. Had that last answer come from a point pick, 0 would have
    // been removed.
    tool->SetSelectedElements(Elements({0, 1}));
    SetControlKey(true);
    PickReturns(Elements({1}));
    tool->OnLButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0}))) << "a point pick of a selected element removes it";
    PickReturns(Elements({2}));
    tool->OnLButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0, 2})));

    tool->EnabledRegionalPick(true);
    PickReturns(Elements({0, 1}));
    // Released 95 pixels away from the press at (5, 5), which makes it a region.
    view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
    tool->OnLButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0, 1, 2}))) << "a region adds, never removes";

    SetControlKey(false);
    tool->EnabledRegionalPick(false);
    PickReturns(Elements({1}));
    tool->OnLButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(tool->GetSelectedElements(), Elements({1})) << "without Control the pick replaces the selection";

    tool->DontClearSelectedElementsWhenPick(true);
    // Each hit is toggled by itself: 1 was selected and leaves, 0 was not and joins.
    PickReturns(Elements({0, 1}));
    tool->OnLButtonDown(0, CPoint(5, 5));
    EXPECT_EQ(tool->GetSelectedElements(), Elements({0})) << "don't-clear combines as Control does";
}

TEST_F(VycPickToolTest, APickThatBreaksOffLeavesTheSelectionAndGoesOn)
{
    // What a broken pick had gathered is no answer: the selection the user
    // built stays, with or without Control, and a modal pick goes on.
    tool->SetSelectedElements(Elements({0, 1}));
    // The failing view still has element 2 to offer, which must not get into the selection.
    view.pickFails = true;
    PickReturns(Elements({2}));
    for (bool control : {false, true}) {
        SetControlKey(control);
        tool->OnLButtonDown(0, CPoint(5, 5));
        EXPECT_EQ(tool->GetSelectedElements(), Sorted(Elements({0, 1}))) << "control " << control;
    }
    SetControlKey(false);

    tool->ClearSelectedElements();
    PickReturns(Elements({1}));
    Click(CPoint(10, 10));
    actions.Post([&] {
        view.pickFails = false;
        PickReturns(Elements({2}));
    });
    Click(CPoint(20, 20));
    EXPECT_TRUE(tool->DoModalPick(nullptr));
    EXPECT_EQ(tool->GetSelectedElements(), Elements({2}));
    EXPECT_EQ(view.picks.size(), 4u) << "the broken click did not end the pick";
}

TEST_F(VycPickToolTest, APickThatFailsIsTheCommandsErrorNotACancel)
{
    // The view's pick throws (a drawer ran out of memory, a GL failure): the
    // command stops and the user is told why, instead of the command going
    // on as though the user had cancelled.
    class PickCommand : public VycCommand {
    public:
        explicit PickCommand(VycPickTool& tool) : m_tool(tool) {}
        bool wentOn = false;

    protected:
        void OnCommand() override
        {
            // The result is ignored, so a cancelled pick would let the command reach the next
            // line; only an exception keeps wentOn false.
            m_tool.DoModalPick(nullptr);
            wentOn = true;
        }

    private:
        VycPickTool& m_tool;
    };
    // The return type has to be written out, since a body that only throws would be deduced as
    // void.
    view.picker = [](const CRect&) -> std::vector<VyvSelectionInfo> {
        throw std::runtime_error("the pick ran out of buffer");
    };
    Click(CPoint(10, 10));
    PickCommand command(*tool);
    command.DoCommand();
    EXPECT_FALSE(command.wentOn);
    ASSERT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"the pick ran out of buffer"});
    // The exception passed through DoModalPick, and the tool must still have left its running
    // state.
    EXPECT_FALSE(tool->IsRunning());
    EXPECT_FALSE(frame.IsCommandRunning());
}

TEST_F(VycPickToolTest, InSingleModeTheFirstSelectingClickEndsTheModalPick)
{
    PickReturns({});
    Click(CPoint(10, 10));
    // Changes the answer after the first click has been handled, so that one finds nothing and the
    // next finds element 2.
    actions.Post([&] { PickReturns(Elements({2})); });
    Click(CPoint(20, 20));
    EXPECT_TRUE(tool->DoModalPick(nullptr));
    EXPECT_EQ(tool->GetSelectedElements(), Elements({2}));
    EXPECT_EQ(view.picks.size(), 2u) << "the empty click did not end the pick";
    EXPECT_EQ(tool->ended, (std::vector<VywModalMessagePump::MESSAGE_PUMP_END_STATUS>{
                               VywModalMessagePump::MESSAGE_PUMP_END_NORMAL}));
    EXPECT_EQ(tool->begun, 1);
    EXPECT_FALSE(tool->IsRunning());
}

TEST_F(VycPickToolTest, EscapeOrTheAdditionalKeyCancelsAndEnterEndsOnlyMultiPicks)
{
    struct Case {
        bool multi;
        UINT additional;
        std::vector<UINT> keys;
        bool result;
        UINT keyByCancel;
    };
    // In the second row Enter comes first: had it ended the pick, the cancel key would not be 'Q'.
    // The third row gives 0 although the row before left 'Q', so each pick starts the value
    // afresh.
    const Case cases[] = {
        {false, 0, {VK_ESCAPE}, false, VK_ESCAPE},
        {false, 'Q', {VK_RETURN, 'Q'}, false, 'Q'},   // Enter does nothing in single mode
        {true, 0, {VK_SPACE, VK_RETURN}, true, 0},
    };
    for (const Case& c : cases) {
        tool->EnabledMultiElementPick(c.multi);
        tool->SetAdditionalCancelKey(c.additional);
        for (UINT key : c.keys)
            Key(key);
        EXPECT_EQ(tool->DoModalPick(nullptr), c.result);
        EXPECT_EQ(tool->GetKeyByCancel(), c.keyByCancel);
        MSG left;
        // An empty queue shows that the last key ended the pick and none before it did.
        EXPECT_FALSE(PeekMessage(&left, nullptr, 0, 0, PM_NOREMOVE));
    }
}

TEST_F(VycPickToolTest, PickCancelEndsARunningPick)
{
    // A pump of the caller's own can be asked for its end status once the pick is over.
    auto pump = std::make_shared<VywModalMessagePump>();
    actions.Post([&] {
        EXPECT_TRUE(tool->IsRunning());
        tool->PickCancel();
    });
    EXPECT_FALSE(tool->DoModalPick(pump));
    EXPECT_EQ(pump->GetEndStatus(), VywModalMessagePump::MESSAGE_PUMP_END_CANCEL);
    // Cancelled by a call, so no key is reported.
    EXPECT_EQ(tool->GetKeyByCancel(), 0u);
}

TEST_F(VycPickToolTest, VerticesAreShownDuringThePickAndTheSettingComesBackEvenOnQuit)
{
    for (bool vertexFilter : {true, false}) {
        tool->GetPickFilter()->m_bVertex = vertexFilter;
        tool->showVertexDuringPick.clear();
        // Off beforehand, so a true seen during the pick comes from the filter and has to be
        // undone.
        view.drawer.SetShowVertex(false);
        actions.Post([] { PostQuitMessage(4); });
        EXPECT_FALSE(tool->DoModalPick(nullptr));
        EXPECT_EQ(tool->showVertexDuringPick, std::vector<bool>{vertexFilter});
        EXPECT_FALSE(view.drawer.IsShowVertex());
        EXPECT_EQ(tool->ended.back(), VywModalMessagePump::MESSAGE_PUMP_END_ABORT);
        MSG quit;
        // The quit message is still there for an outer loop after the pick. It is taken out here,
        // or it would end the second round before its own.
        ASSERT_TRUE(PeekMessage(&quit, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(quit.message, WM_QUIT);
    }
}

TEST_F(VycPickToolTest, SyncPickReportsThePumpTheCallerRan)
{
    auto pump = std::make_shared<VywModalMessagePump>();
    // The caller runs the pump between the two calls; EndSyncModalPick then tells how it ended,
    // and throws if no pick was begun.
    tool->BeginSyncModalPick(pump);
    PickReturns(Elements({0}));
    Click(CPoint(3, 3));
    pump->DoModal();
    EXPECT_TRUE(tool->EndSyncModalPick());
    VycPickTool unused;
    EXPECT_THROW(unused.EndSyncModalPick(), std::logic_error);
}

TEST_F(VycPickToolTest, TheHighlightFollowsTheMouseAndGoesWhenTheCameraMoves)
{
    PickReturns(Elements({1}));
    EXPECT_TRUE(tool->OnMouseMove(0, CPoint(30, 30)));
    EXPECT_EQ(view.paints, 1) << "a new highlight redraws at once";
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_TRUE(view.picks[0].frontOnly);
    EXPECT_EQ(tool->m_highlightedElement.m_shape, shapes[1]);

    tool->OnMouseMove(0, CPoint(30, 30));
    EXPECT_EQ(view.picks.size(), 1u) << "the same point is not picked again";
    // A new point is picked again but finds element 1 as before, so the paint count stays at 1.
    tool->OnMouseMove(0, CPoint(31, 30));
    EXPECT_EQ(view.paints, 1) << "the same element does not redraw";

    tool->OnDraw(nullptr);
    EXPECT_EQ(tool->highlightDraws, 1);
    // One highlight is drawn twice: first over everything with no depth test, then with it.
    ASSERT_EQ(view.draws.size(), 2u);
    EXPECT_EQ(view.draws[0].color, ON_Color(255, 0, 255, 63));
    EXPECT_FALSE(view.draws[0].depthTest);
    EXPECT_TRUE(view.draws[1].depthTest);

    // A highlight belongs to the camera it was picked with; once the model-view matrix differs,
    // the next OnDraw drops it instead of drawing.
    view.modelView.m_xform[0][3] = 0.5;   // the camera moved
    tool->OnDraw(nullptr);
    EXPECT_EQ(tool->highlightDraws, 1);
    EXPECT_EQ(tool->m_highlightedElement.m_shape, nullptr);

    view.modelView = ON_Xform::IdentityTransformation;
    // Moved to a new point, because a repeated one would not be picked. The highlight was lost, so
    // finding the same element counts as new and paints.
    tool->OnMouseMove(0, CPoint(32, 30));
    EXPECT_EQ(view.paints, 2);
    PickReturns({});
    tool->OnMouseMove(0, CPoint(33, 30));
    EXPECT_EQ(view.paints, 3) << "losing the highlight redraws";
    EXPECT_EQ(tool->m_highlightedElement.m_shape, nullptr);

    tool->EnabledPreSelectionHighlight(false);
    const size_t picks = view.picks.size();
    EXPECT_TRUE(tool->OnMouseMove(0, CPoint(40, 40)));
    EXPECT_EQ(view.picks.size(), picks);
}

TEST_F(VycPickToolTest, TheSelectionIsDrawnOverEverythingWithTheBodySwitch)
{
    tool->SetSelectedElements(Elements({0, 2}));
    tool->GetPickFilter()->m_bBody = true;
    tool->OnDraw(nullptr);
    ASSERT_EQ(view.draws.size(), 2u);
    for (const auto& draw : view.draws) {
        EXPECT_EQ(draw.color, ON_Color(255, 0, 0, 127));
        EXPECT_TRUE(draw.body);
        EXPECT_FALSE(draw.depthTest);
    }
    tool->OnInitializedDocument();
    EXPECT_TRUE(tool->GetSelectedElements().empty());
}

namespace {

// Records the screen text and overlay calls.
class RecordingContext : public VyvRenderingContext {
public:
    RecordingContext() : VyvRenderingContext(true, 0, nullptr) {}
    struct Text {
        std::wstring text;
        CRect rect;
        CPoint at;
        // True for a call that only asks for the extent and draws nothing.
        bool measure;
    };
    std::vector<Text> texts;
    std::vector<std::pair<CRect, vector4>> fills;
    // The size reported for each text, whatever its words; only width and height are used, so a
    // test can set how wide a label is.
    CRect measured = CRect(0, 0, 120, 18);

    void DrawScreenText(const wchar_t* text, int x, int y, const float[4], bool measureOnly, CRect* extent) override
    {
        texts.push_back({text, CRect(), CPoint(x, y), measureOnly});
        if (extent)
            *extent = CRect(x, y, x + measured.Width(), y + measured.Height());
    }
    void DrawScreenTextInRect(const wchar_t* text, const CRect& rect, const float[4], DWORD, bool measureOnly,
                              CRect* extent) override
    {
        texts.push_back({text, rect, CPoint(), measureOnly});
        if (extent)
            *extent = CRect(rect.left, rect.top, rect.left + measured.Width(), rect.top + measured.Height());
    }
    void FillScreenRect(const CRect& rect, const vector4& color) override { fills.emplace_back(rect, color); }
};

// Makes the label hook callable from the test, with the base's own drawing that ObservedPickTool
// leaves out.
class LabelTool : public VycPickTool {
public:
    using VycPickTool::OnDrawHighlightedElementLabel;
};

} // namespace

TEST_F(VycPickToolTest, AGuideMessageIsABandAcrossTheViewAsHighAsItsText)
{
    RecordingContext context;
    tool->SetGuideMessage(L"Pick Focus Point");
    tool->OnDraw(&context);
    // Measured first, because the band's height comes from the text: 18 high across the view's
    // 400. The text itself is given the whole view as its rectangle.
    ASSERT_EQ(context.texts.size(), 2u);
    EXPECT_TRUE(context.texts[0].measure);
    EXPECT_FALSE(context.texts[1].measure);
    EXPECT_EQ(context.texts[1].rect, CRect(0, 0, 400, 300));
    ASSERT_EQ(context.fills.size(), 1u);
    EXPECT_EQ(context.fills[0].first, CRect(0, 0, 400, 18));
    EXPECT_FLOAT_EQ(context.fills[0].second.z, 0.5f);
    EXPECT_FLOAT_EQ(context.fills[0].second.w, 0.5f);
}

TEST_F(VycPickToolTest, TheLabelStaysInsideTheViewOnABlendedDarkBand)
{
    BitmapSurface surface(16, 16);
    RecordingContext context;
    // A real drawing context is needed because the blend and alpha-test states are read back
    // below.
    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    struct Case {
        CPoint cursor;
        int textWidth;
        CRect band;
    };
    // With a text of 120 x 18, a cursor at (390, 295) would reach (510, 313), so the band moves
    // back to 400 - 120 = 280 and 300 - 18 = 282. At a width of 500, 400 - 500 = -100 is held at
    // 0, and the band runs out on the right instead.
    const Case cases[] = {
        {CPoint(10, 20), 120, CRect(10, 20, 130, 38)},
        {CPoint(390, 295), 120, CRect(280, 282, 400, 300)},   // moved back inside
        {CPoint(30, 290), 500, CRect(0, 282, 500, 300)},      // never past the left edge
    };
    auto label = std::make_shared<LabelTool>();
    view.SetCurrentTool(label);
    view.drawer.label = L"Mesh: 3";
    for (const Case& c : cases) {
        context.fills.clear();
        context.texts.clear();
        context.measured = CRect(0, 0, c.textWidth, 18);
        CPoint screen = c.cursor;
        // SetCursorPos takes screen coordinates, while the cases are given in the view's own.
        view.ClientToScreen(&screen);
        SetCursorPos(screen.x, screen.y);
        label->OnDrawHighlightedElementLabel(Element(0), ON_Color(), &context);
        ASSERT_EQ(context.fills.size(), 1u);
        EXPECT_EQ(context.fills[0].first, c.band);
        EXPECT_FLOAT_EQ(context.fills[0].second.w, 0.5f);
        ASSERT_EQ(context.texts.size(), 2u);
        EXPECT_EQ(context.texts[1].at, CPoint(c.band.left, c.band.top));
        EXPECT_EQ(context.texts[1].text, L"Mesh: 3");
    }
    // Read before EndDraw, while the context is still current.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_FALSE(view.drawer.lastBodyFlag);
    context.EndDraw(&surface.dc, false);
}
