#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvWidgetBar.h"
#include "core/view/VyvTextureWidget.h"
#include "core/view/VyvViewOperation.h"
#include "core/view/VyvWidgetHandler.h"
#include "platform/image/CImage.h"
#include "tests/core/view/ViewFixture.h"

#include <boost/multi_array.hpp>

#include <array>
#include <cmath>

using namespace Vy;
using namespace VyTest;

namespace {

class Widgets : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(view.Open(400, 300)); }
    void TearDown() override { view.DestroyWindow(); }

    std::shared_ptr<RecordingWidget> Child(const std::string& name, const CRect& rect, double depth = 0.0,
                                           bool handles = true)
    {
        auto w = std::make_shared<RecordingWidget>(rect, handles);
        w->name = name;
        w->log = &log;
        w->SetDepth(depth);
        return w;
    }

    // A vertical bar at (10, 10) holding three children of 200 x 30, named
    // "0" to "2".
    std::shared_ptr<VyvWidgetBar> BarOfThree(std::vector<std::shared_ptr<RecordingWidget>>& children)
    {
        auto bar = std::make_shared<VyvWidgetBar>(CPoint(10, 10), 10, vector4(0, 0, 0, 0.5f), true);
        for (int i = 0; i < 3; ++i) {
            children.push_back(Child(std::to_string(i), CRect(0, 0, 200, 30)));
            bar->AddWidget(children.back());
        }
        return bar;
    }

    ManualClock clock;
    TestView view;
    std::vector<std::string> log;
};

float Visibility(VyvWidget& w) { return w.GetVisibility(); }

} // namespace

TEST_F(Widgets, AFreshWidgetIsValidInactiveAndSteady)
{
    auto w = Child("a", CRect(0, 0, 10, 10));
    view.AddWidget(w);
    EXPECT_TRUE(w->IsValid());
    EXPECT_FALSE(w->IsActive());
    EXPECT_EQ(Visibility(*w), 1.0f);
    EXPECT_FALSE(view.IsInvalidatePending());
    EXPECT_EQ(w->GetView(), &view);
    EXPECT_EQ(w->GetParent(), view.GetWidgetHolder());
}

TEST_F(Widgets, FadesFollowTheClockClampAndQueue)
{
    auto w = Child("a", CRect(0, 0, 10, 10));
    view.AddWidget(w);
    struct Step {
        DWORD at;
        float value;
    };
    // Down to 0 over 100 ms, then back to 1 over the next 100 ms; 1.5 clamps to 1.
    w->ChangeVisibility(0.0f, 100);
    w->ChangeVisibility(1.5f, 100);
    const DWORD t = clock.now;
    for (const Step& s : {Step{0, 1.0f}, Step{50, 0.5f}, Step{100, 0.0f}, Step{150, 0.5f}, Step{200, 1.0f}}) {
        clock.now = t + s.at;
        EXPECT_NEAR(Visibility(*w), s.value, 1e-6) << s.at;
    }
    EXPECT_TRUE(view.IsInvalidatePending()) << "a running fade asks for a repaint";
    view.OnTimer(1);
    clock.now = t + 300;
    EXPECT_EQ(Visibility(*w), 1.0f);
    EXPECT_FALSE(view.IsInvalidatePending()) << "a steady widget asks for nothing";

    w->ChangeVisibility(-2.0f, 0);
    EXPECT_EQ(Visibility(*w), 0.0f);
}

TEST_F(Widgets, StoppingAFadeKeepsThePresentValue)
{
    auto w = Child("a", CRect(0, 0, 10, 10));
    w->ChangeVisibility(0.0f, 100);
    clock.now += 50;
    EXPECT_NEAR(w->StopChangeVisibility(), 0.5f, 1e-6);
    clock.now += 500;
    EXPECT_NEAR(Visibility(*w), 0.5f, 1e-6);
}

TEST_F(Widgets, AChangeQueuedBehindAnUnreadPastFadeStartsInThePast)
{
    auto w = Child("a", CRect(0, 0, 10, 10));
    w->ChangeVisibility(0.0f, 100);
    clock.now += 600; // nobody read the value since the fade ended
    w->ChangeVisibility(1.0f, 100);
    EXPECT_EQ(Visibility(*w), 1.0f);
}

TEST_F(Widgets, InvisibleWidgetsAreNeitherDrawnNorActivated)
{
    auto hidden = Child("hidden", CRect(0, 0, 50, 50));
    auto faint = Child("faint", CRect(0, 0, 50, 50));
    view.AddWidget(hidden);
    view.AddWidget(faint);
    view.OnMouseMove(0, CPoint(10, 10));
    ASSERT_TRUE(hidden->IsActive());
    hidden->ChangeVisibility(0.0f, 0);
    faint->ChangeVisibility(0.001f, 0);
    view.OnMouseMove(0, CPoint(11, 10));
    EXPECT_FALSE(hidden->IsActive());
    EXPECT_TRUE(faint->IsActive());
    view.GetWidgetHolder()->OnDraw(nullptr);
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(faint->draws, 1);
}

TEST_F(Widgets, DepthAndOrderOfAddingDecideDrawingAndInput)
{
    auto first = Child("first", CRect(0, 0, 50, 50), 1.0, false);
    auto second = Child("second", CRect(0, 0, 50, 50), 1.0, true);
    auto front = Child("front", CRect(0, 0, 50, 50), 0.5, false);
    view.AddWidget(first);
    view.AddWidget(second);
    view.AddWidget(front);
    view.OnMouseMove(0, CPoint(10, 10));
    EXPECT_TRUE(first->IsActive() && second->IsActive() && front->IsActive());
    log.clear();
    view.GetWidgetHolder()->OnDraw(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"second:draw", "first:draw", "front:draw"}));
    log.clear();
    view.OnLButtonDown(0, CPoint(10, 10)); // front and first decline, second takes it
    EXPECT_EQ(log, (std::vector<std::string>{"front:ldown", "first:ldown", "second:ldown"}));
}

TEST_F(Widgets, KeysReachOnlyWidgetsUnderTheMouse)
{
    auto under = Child("under", CRect(0, 0, 50, 50), 0.0, false);
    auto away = Child("away", CRect(100, 100, 150, 150), 0.0, false);
    view.AddWidget(under);
    view.AddWidget(away);
    view.OnMouseMove(0, CPoint(10, 10));
    log.clear();
    view.OnKeyDown('A', 1, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"under:key"}));
}

TEST_F(Widgets, ActivationStatesAndDetaching)
{
    auto w = Child("a", CRect(0, 0, 10, 10));
    w->Activate(1);
    w->Activate(2);
    EXPECT_TRUE(w->IsActive());
    // Removing a widget that is not a child still detaches it.
    view.GetWidgetHolder()->AddWidget(w);
    auto other = std::make_shared<VyvWidgetHolder>(CRect(0, 0, 0, 0));
    other->RemoveWidget(w);
    EXPECT_EQ(w->GetView(), nullptr);
    EXPECT_EQ(w->GetParent(), nullptr);
    EXPECT_EQ(view.GetWidgetHolder()->GetChildren().size(), 1u);
    // A holder without children reports no box and leaves the box alone.
    ON_BoundingBox box(ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2));
    EXPECT_FALSE(other->Get3DBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 1, 1));
}

// A widget that a message removes from the holder (a button that closes
// the bar beneath it) gets no part of that message: the message goes on to
// the children still there and to the tool, as it would have had the
// widget been removed before.
TEST_F(Widgets, AWidgetRemovedWhileAMessageIsRoutedNoLongerGetsIt)
{
    struct Closer : RecordingWidget {
        using RecordingWidget::RecordingWidget;
        std::function<void()> close;
        bool OnLButtonDown(UINT flags, CPoint point) override
        {
            close();
            return RecordingWidget::OnLButtonDown(flags, point);
        }
        bool OnMouseMove(UINT flags, CPoint point) override
        {
            close();
            return RecordingWidget::OnMouseMove(flags, point);
        }
    };
    auto tool = std::make_shared<RecordingTool>();
    view.SetCurrentTool(tool);
    auto closer = std::make_shared<Closer>(CRect(0, 0, 50, 50), false);
    closer->name = "closer";
    closer->log = &log;
    auto behind = Child("behind", CRect(0, 0, 50, 50), 1.0, false);
    auto bar = std::make_shared<VyvWidgetBar>(CPoint(0, 0), 0, vector4(0, 0, 0, 0), true);
    bar->SetDepth(2.0);
    auto inBar = Child("inBar", CRect(0, 0, 50, 50)); // handles everything
    bar->AddWidget(inBar);
    view.AddWidget(closer);
    view.AddWidget(behind);
    view.AddWidget(bar);
    closer->close = [] {};
    view.OnMouseMove(0, CPoint(10, 10));
    ASSERT_TRUE(behind->IsActive() && inBar->IsActive());

    // The front child removes the one behind it and the bar, then declines.
    closer->close = [&] {
        view.RemoveWidget(behind);
        view.RemoveWidget(bar);
    };
    log.clear();
    view.OnLButtonDown(0, CPoint(10, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"closer:ldown"}));
    tool->calls.clear();
    view.OnLButtonUp(0, CPoint(10, 10));
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"lup"}));

    // The same for a move, whose activation pass runs first.
    view.AddWidget(behind);
    view.AddWidget(bar);
    view.OnMouseMove(0, CPoint(11, 10));
    ASSERT_TRUE(behind->IsActive());
    log.clear();
    tool->calls.clear();
    view.OnMouseMove(0, CPoint(12, 10));
    EXPECT_EQ(log, (std::vector<std::string>{"closer:move"}));
    EXPECT_EQ(tool->calls, (std::vector<std::string>{"move"}));
    view.SetCurrentTool(nullptr);
}

TEST_F(Widgets, AWidgetWithoutHandlerShowsTheArrowAndDeclinesTheCursor)
{
    struct Plain : VyvWidget {
        Plain() : VyvWidget(CRect(0, 0, 10, 10)) {}
    };
    auto w = std::make_shared<Plain>();
    SetCursor(LoadCursor(nullptr, 7020));
    EXPECT_FALSE(w->OnSetCursor(&view, 0, 0));
    EXPECT_EQ(GetCursorResourceId(GetCursor()), IDC_ARROW);
    EXPECT_FALSE(w->OnLButtonDown(0, CPoint(1, 1)));
    EXPECT_TRUE(w->IsHit(CPoint(0, 0)));
    EXPECT_FALSE(w->IsHit(CPoint(10, 5)));
}

TEST_F(Widgets, ABarLinesItsChildrenUp)
{
    struct Case {
        bool vertical;
        int children;
        std::vector<CRect> places;
        CRect bar;
    };
    const Case cases[] = {
        {true, 3, {{20, 20, 220, 50}, {20, 60, 220, 90}, {20, 100, 220, 130}}, {10, 10, 230, 140}},
        {false, 2, {{20, 20, 220, 50}, {230, 20, 430, 50}}, {10, 10, 440, 60}},
    };
    for (const Case& c : cases) {
        auto bar = std::make_shared<VyvWidgetBar>(CPoint(10, 10), 10, vector4(0, 0, 0, 0.5f), c.vertical);
        std::vector<std::shared_ptr<RecordingWidget>> children;
        for (int i = 0; i < c.children; ++i) {
            children.push_back(Child(std::to_string(i), CRect(500, 500, 700, 530)));
            bar->AddWidget(children.back());
        }
        for (int i = 0; i < c.children; ++i)
            EXPECT_EQ(children[i]->GetRect(), c.places[i]) << c.vertical << " " << i;
        EXPECT_EQ(bar->GetRect(), c.bar);
    }
}

TEST_F(Widgets, ABarFadesInFromTheCentreAndOutFromTheEnds)
{
    std::vector<std::shared_ptr<RecordingWidget>> children;
    auto bar = BarOfThree(children);
    // The moment each child starts to move, in ms after the call.
    const auto starts = [&](float from) {
        std::vector<DWORD> result(3, 0);
        const DWORD t = clock.now;
        for (int i = 0; i < 3; ++i) {
            DWORD at = 0;
            for (; at <= 400; ++at) {
                clock.now = t + at;
                if (std::fabs(children[i]->GetVisibility() - from) > 1e-6f)
                    break;
            }
            result[i] = at - 1; // the last moment it still held
        }
        clock.now = t;
        return result;
    };
    bar->ChangeVisibility(0.0f, 0);
    for (auto& c : children)
        c->ChangeVisibility(0.0f, 0);
    clock.now += 1;
    ASSERT_EQ(bar->GetVisibility(), 0.0f);

    bar->ChangeVisibility(1.0f, 400);
    EXPECT_EQ(starts(0.0f), (std::vector<DWORD>{123, 0, 123}));
    clock.now += 1000;
    ASSERT_EQ(bar->GetVisibility(), 1.0f);
    for (auto& c : children)
        ASSERT_EQ(c->GetVisibility(), 1.0f);

    const DWORD t = clock.now;
    bar->ChangeVisibility(0.0f, 400);
    EXPECT_EQ(starts(1.0f), (std::vector<DWORD>{76, 200, 76}));
    clock.now = t + 200;
    EXPECT_EQ(bar->GetVisibility(), 1.0f) << "the background holds until the last child has started";
    clock.now = t + 300;
    EXPECT_NEAR(bar->GetVisibility(), 0.5f, 1e-6);
}

// A child moved beyond the bar's ends after it was lined up (dragged away,
// or given a new rectangle) counts as one at the end: fading out it goes
// first, fading in it comes last, and the bar fades with its children. Its
// distance past half the bar's length wrapped round in unsigned arithmetic
// to a delay of weeks, and the bar, holding for its last child, stayed.
TEST_F(Widgets, ABarFadesAChildMovedBeyondItsEndsAsOneAtTheEnd)
{
    std::vector<std::shared_ptr<RecordingWidget>> children;
    auto bar = BarOfThree(children);
    view.AddWidget(bar);
    children[2]->OffsetRect(CPoint(0, 300)); // centre 400 below a bar from 10 to 140

    DWORD t = clock.now;
    bar->ChangeVisibility(0.0f, 400);
    clock.now = t + 100;
    EXPECT_NEAR(children[2]->GetVisibility(), 0.5f, 1e-6) << "fading out, the far child starts at once";
    clock.now = t + 400;
    EXPECT_EQ(bar->GetVisibility(), 0.0f);
    for (auto& c : children)
        EXPECT_EQ(c->GetVisibility(), 0.0f);

    t = clock.now;
    bar->ChangeVisibility(1.0f, 400);
    clock.now = t + 200;
    EXPECT_EQ(children[2]->GetVisibility(), 0.0f) << "fading in, the far child starts last";
    clock.now = t + 400;
    EXPECT_EQ(bar->GetVisibility(), 1.0f);
    for (auto& c : children)
        EXPECT_EQ(c->GetVisibility(), 1.0f);
}

TEST_F(Widgets, DraggingMovesTheWidgetWithinItsLimits)
{
    struct Plain : VyvWidget {
        explicit Plain(const CRect& r) : VyvWidget(r) {}
    };
    struct Case {
        CRect start;
        std::optional<LONG> left;
        CPoint press;
        std::vector<CPoint> moves;
        CRect end;
    };
    const Case cases[] = {
        {{80, 90, 180, 120}, std::nullopt, {100, 100}, {{130, 95}}, {110, 85, 210, 115}},
        {{10, 10, 60, 40}, 0, {20, 20}, {{-5, 20}}, {0, 10, 50, 40}},
        {{10, 10, 60, 40}, 0, {20, 20}, {{-5, 20}, {0, 20}}, {5, 10, 55, 40}}, // moves back at once
        {{-20, 10, 30, 40}, 0, {0, 20}, {{-5, 20}}, {0, 10, 50, 40}},         // put onto the limit
        {{-20, 10, 30, 40}, 0, {0, 20}, {{7, 20}}, {-13, 10, 37, 40}},        // away from it: free
    };
    auto tool = std::make_shared<RecordingTool>();
    view.SetCurrentTool(tool);
    for (const Case& c : cases) {
        auto w = std::make_shared<Plain>(c.start);
        struct DragHandler : VyvWidgetDragHandler {
            bool OnDragForTest(CPoint p) { return OnDrag(p); }
        };
        auto handler = std::make_shared<DragHandler>();
        view.AddWidget(w);
        w->SetHandler(handler);
        handler->LimitDragableArea(c.left ? &*c.left : nullptr, nullptr, nullptr, nullptr);
        view.OnMouseMove(0, c.press); // activates the widget
        view.OnLButtonDown(0, c.press);
        EXPECT_TRUE(handler->IsDragging());
        EXPECT_EQ(GetCursorResourceId(GetCursor()), 158u);
        EXPECT_EQ(GetCapture(), view.GetSafeHwnd());
        for (const CPoint& p : c.moves)
            view.OnMouseMove(0, p);
        EXPECT_EQ(w->GetRect(), c.end);
        EXPECT_FALSE(handler->OnDragForTest(c.moves.back())) << "a step to the same point does nothing";
        view.OnLButtonUp(0, c.moves.back());
        EXPECT_FALSE(handler->IsDragging());
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(GetCursorResourceId(GetCursor()), 157u);
        view.RemoveWidget(w);
        EXPECT_EQ(w->GetHandler(), nullptr) << "a widget leaving its view drops its handler";
    }
    EXPECT_TRUE(tool->calls.empty()) << "the tool saw none of the drags";
    view.SetCurrentTool(nullptr);
}

// A widget that leaves its view in the middle of a drag (its tool ends, or
// moves it to another view) takes its drag with it: the view's input goes
// to the tool again instead of to a widget that is no longer there.
TEST_F(Widgets, AWidgetThatLeavesItsViewWhileDraggedReleasesTheView)
{
    struct Plain : VyvWidget {
        explicit Plain(const CRect& r) : VyvWidget(r) {}
    };
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<VyvWidget>&)> leave;
    };
    const Case cases[] = {
        {"removed", [&](const std::shared_ptr<VyvWidget>& w) { view.RemoveWidget(w); }},
        {"handler replaced", [](const std::shared_ptr<VyvWidget>& w) { w->SetHandler(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto tool = std::make_shared<RecordingTool>();
        view.SetCurrentTool(tool);
        auto w = std::make_shared<Plain>(CRect(10, 10, 60, 40)); // kept, as a tool keeps its widgets
        auto handler = std::make_shared<VyvWidgetDragHandler>();
        view.AddWidget(w);
        w->SetHandler(handler);
        view.OnMouseMove(0, CPoint(20, 20));
        view.OnLButtonDown(0, CPoint(20, 20));
        ASSERT_TRUE(handler->IsDragging());
        c.leave(w);
        EXPECT_FALSE(handler->IsDragging());
        EXPECT_EQ(GetCapture(), nullptr);
        const CPoint away(210, 200 + static_cast<int>(&c - cases)); // not the last point the view saw
        view.OnMouseMove(0, away);
        view.OnLButtonUp(0, away);
        view.OnRButtonDown(0, away);
        view.OnRButtonUp(0, away);
        EXPECT_EQ(tool->calls, (std::vector<std::string>{"move", "lup", "rdown", "rup"}));
        EXPECT_EQ(w->GetRect(), CRect(10, 10, 60, 40));
        view.RemoveWidget(w);
        view.SetCurrentTool(nullptr);
    }
}

TEST_F(Widgets, AViewOperationButtonShowsItsOperationsState)
{
    struct Toggle : VyvViewOperation {
        bool enabled = true;
        bool running = false;
        int runs = 0;
        bool OnExecute(VyvView*) override { return ++runs, true; }
        bool OnIsEnable(const VyvView*) const override { return enabled; }
        bool OnIsRunning(const VyvView*) const override { return running; }
    };
    struct Button : VyvWidgetViewOperation {
        using VyvWidgetViewOperation::VyvWidgetViewOperation;
        ON_Color Colour()
        {
            ON_Color picture, frame;
            OnSelectColor(picture, frame);
            EXPECT_EQ(picture, frame);
            return picture;
        }
    };
    auto op = std::make_shared<Toggle>();
    auto button = std::make_shared<Button>(CRect(10, 10, 30, 30), nullptr, 1, op);
    view.AddWidget(button);
    EXPECT_FALSE(button->HasImage()) << "no such bitmap: the button draws its frame only";
    CPoint inside(20, 20), outside(100, 100);
    view.ClientToScreen(&inside);
    view.ClientToScreen(&outside);
    struct Case {
        bool enabled, running;
        CPoint cursor;
        ON_Color colour;
    };
    const Case cases[] = {
        {false, false, inside, ON_Color(127, 127, 127, 255)}, {true, false, inside, ON_Color(255, 0, 0, 255)},
        {true, true, inside, ON_Color(255, 0, 0, 255)},       {true, true, outside, ON_Color(255, 255, 0, 255)},
        {true, false, outside, ON_Color(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        op->enabled = c.enabled;
        op->running = c.running;
        SetCursorPos(c.cursor.x, c.cursor.y);
        EXPECT_EQ(button->Colour(), c.colour) << c.enabled << c.running;
    }
    button->ChangeVisibility(0.5f, 0);
    EXPECT_EQ(button->Colour().Alpha(), 127);

    op->enabled = false;
    EXPECT_TRUE(button->OnLButtonUp(0, CPoint(20, 20)));
    EXPECT_EQ(op->runs, 0);
    op->enabled = true;
    EXPECT_TRUE(button->OnLButtonUp(0, CPoint(20, 20)));
    EXPECT_EQ(op->runs, 1);
}

namespace {

// A view that paints.
class PaintingView : public TestView {
public:
    void OnDraw(CDC* dc) override { VyvView::OnDraw(dc); }
};

// Widgets drawn by a painted view, compared pixel by pixel with the view
// painted without them.
class WidgetPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(200, 150));
        view.OnInitialUpdate();
        CPoint away(190, 140);
        view.ClientToScreen(&away);
        SetCursorPos(away.x, away.y);
        bare = Picture();
    }
    void TearDown() override { view.DestroyWindow(); }

    std::shared_ptr<CImage> Picture()
    {
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        auto picture = view.ExportBitmap();
        EXPECT_TRUE(picture);
        return picture;
    }
    // Blue, green, red of a pixel.
    static std::array<int, 3> At(const CImage& image, int x, int y)
    {
        const auto* p = static_cast<const unsigned char*>(image.GetPixelAddress(x, y));
        return {p[0], p[1], p[2]};
    }
    // The bare picture's pixel with the colour laid over it at the alpha.
    std::array<int, 3> Over(int x, int y, const std::array<int, 3>& bgr, double alpha) const
    {
        const std::array<int, 3> under = At(*bare, x, y);
        std::array<int, 3> result{};
        for (int i = 0; i < 3; ++i)
            result[i] = static_cast<int>(std::lround(under[i] * (1.0 - alpha) + bgr[i] * alpha));
        return result;
    }
    // Whether the pixel, or its neighbour across the edge (a vertical edge:
    // left or right), has the colour: lines on a pixel edge fall on either.
    static bool NearEdge(const CImage& image, int x, int y, bool vertical, const std::array<int, 3>& bgr)
    {
        for (int d = -1; d <= 0; ++d)
            if (At(image, vertical ? x + d : x, vertical ? y : y + d) == bgr)
                return true;
        return false;
    }
    // Within a few steps: texels are filtered.
    static void ExpectNear(const std::array<int, 3>& actual, const std::array<int, 3>& expected, const char* where)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(actual[i], expected[i], 8) << where << " channel " << i;
    }

    ManualClock clock;
    PaintingView view;
    std::shared_ptr<CImage> bare;
};

// A picture of two texels, blue on the left and green on the right.
class TwoTexelWidget : public VyvTextureWidget {
public:
    using VyvTextureWidget::VyvTextureWidget;

protected:
    void OnDrawTexture(VyvRenderingContext* context, const ON_Color& color) override
    {
        if (texture == 0) {
            boost::multi_array<ON_Color, 2> texels(boost::extents[2][1]);
            texels[0][0] = ON_Color(0, 0, 255, 255);
            texels[1][0] = ON_Color(0, 255, 0, 255);
            texture = context->CreateTexture(texels, true);
        }
        const vector4 tint(color.Red() / 255.0f, color.Green() / 255.0f, color.Blue() / 255.0f,
                           color.Alpha() / 255.0f);
        context->DrawScreenTexture(GetRect(), tint, texture, nullptr, nullptr);
    }

private:
    unsigned texture = 0;
};

} // namespace

// A vertical bar at half visibility: its background covers the middle half
// of its length at half its alpha, its outline runs round that part, and
// the rest of its rectangle is left as it was.
TEST_F(WidgetPixels, ABarAtHalfVisibilityFillsTheMiddleHalfAtHalfItsAlpha)
{
    auto bar = std::make_shared<VyvWidgetBar>(CPoint(10, 10), 10, vector4(1, 1, 1, 1), true);
    bar->AddWidget(std::make_shared<RecordingWidget>(CRect(0, 0, 40, 60)));
    ASSERT_EQ(bar->GetRect(), CRect(10, 10, 70, 90));
    view.AddWidget(bar);
    bar->ChangeVisibility(0.5f, 0);
    clock.now += 1;
    ASSERT_EQ(bar->GetVisibility(), 0.5f);
    const auto picture = Picture();
    const std::array<int, 3> white{255, 255, 255};
    // The middle half runs from y 30 to 70.
    ExpectNear(At(*picture, 40, 50), Over(40, 50, white, 0.5), "centre");
    ExpectNear(At(*picture, 20, 35), Over(20, 35, white, 0.5), "inside the middle half");
    ExpectNear(At(*picture, 40, 20), At(*bare, 40, 20), "beyond the middle half");
    ExpectNear(At(*picture, 40, 80), At(*bare, 40, 80), "beyond the middle half, below");
}

// A texture widget tints its picture with the picture colour and frames it
// in the frame colour; under the cursor it takes the hovered colours.
TEST_F(WidgetPixels, ATextureWidgetTintsItsPictureAndFramesItByTheCursor)
{
    auto widget = std::make_shared<TwoTexelWidget>(CRect(20, 20, 100, 60));
    VyvTextureWidget::ColorSet colours;
    colours.picture = ON_Color(255, 255, 255, 255);
    colours.hoveredPicture = ON_Color(255, 255, 255, 128);
    colours.frame = ON_Color(255, 0, 0, 255);
    colours.hoveredFrame = ON_Color(255, 255, 0, 255);
    widget->SetColorSet(colours);
    view.AddWidget(widget);

    // The texel centres lie at x 40 and 80; the frame runs along the
    // rectangle's edges.
    const auto plain = Picture();
    ExpectNear(At(*plain, 40, 40), {255, 0, 0}, "left texel, untinted");
    ExpectNear(At(*plain, 80, 40), {0, 255, 0}, "right texel, untinted");
    EXPECT_TRUE(NearEdge(*plain, 60, 20, false, {0, 0, 255})) << "top frame";
    EXPECT_TRUE(NearEdge(*plain, 20, 40, true, {0, 0, 255})) << "left frame";

    CPoint over(60, 40);
    view.ClientToScreen(&over);
    SetCursorPos(over.x, over.y);
    const auto hovered = Picture();
    ExpectNear(At(*hovered, 40, 40), Over(40, 40, {255, 0, 0}, 128 / 255.0), "left texel, half alpha");
    EXPECT_TRUE(NearEdge(*hovered, 60, 20, false, {0, 255, 255})) << "hovered top frame";
}
