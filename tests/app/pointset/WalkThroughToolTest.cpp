// The walk-through tool in an off-screen view, driven key by key, and the
// indicate-on-plane tool that gives it its start.
#include "app/pointset/IndicateOnPlaneTool.h"
#include "core/model/PlaneSymbol.h"
#include "app/frame/SymbolModelDrawer.h"
#include "app/pointset/WalkThroughTool.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvModelDrawer.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/view/ViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Vy;
using boost::intrusive_ptr;

constexpr UINT kPageUp = 0x21, kPageDown = 0x22, kUp = 0x26, kInsert = 0x2D, kDelete = 0x2E;

class WalkView : public VyTest::TestView
{
public:
    void OnDraw(CDC* dc) override { VyvView::OnDraw(dc); }

protected:
    VyvModelDrawer* OnCreateModelDrawer() override { return new SymbolModelDrawer(); }
};

class WalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.model = model;
        ASSERT_TRUE(view.Open(64, 48));
        view.OnInitialUpdate();
        auto set = CreateModelObject<VymPointSet>(model.get());
        set->SetPoints({{-5, -5, 0}, {5, 5, 3}});
        Vy::Test::WorkBody(*model)->AddShape(set);
        symbol->SetPlane(Rectangle());
        Vy::Test::WorkBody(*model)->AddShape(symbol);
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        view.DestroyWindow();
    }
    static VyuLimitPlane Rectangle()
    {
        VyuLimitPlane plane;
        plane.SetWidth(4);
        plane.SetHeight(2);
        return plane;
    }
    std::shared_ptr<WalkThroughTool> StartWalk(const ON_Plane& plane = ON_Plane())
    {
        auto tool = std::make_shared<WalkThroughTool>(plane);
        view.SetCurrentTool(tool);
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return tool;
    }
    ON_3dPoint Eye() const { return view.GetModelViewMatrix().Inverse() * ON_3dPoint(0, 0, 0); }
    ON_3dVector Looking() const
    {
        ON_3dVector v = view.GetModelViewMatrix().Inverse() * ON_3dVector(0, 0, -1);
        v.Unitize();
        return v;
    }
    bool Screening() { return view.GetModelDrawer()->IsScreening(); }

    intrusive_ptr<VymModel> model = VymModel::CreateModel();
    intrusive_ptr<PlaneSymbol> symbol = CreateModelObject<PlaneSymbol>(model.get());
    WalkView view;
};

TEST_F(WalkTest, TheWalkStartsOnThePlaneLookingAlongItsYAxisInPerspective)
{
    const ON_Plane plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1));
    StartWalk(plane);
    EXPECT_TRUE(view.IsPerspectiveMode());
    EXPECT_EQ(view.GetViewAngle(), 60.0);
    EXPECT_NEAR(Eye().DistanceTo(ON_3dPoint(1, 2, 3)), 0.0, 1e-9);
    EXPECT_NEAR((Looking() - plane.yaxis).Length(), 0.0, 1e-9);
    view.SetCurrentTool(nullptr);
    EXPECT_FALSE(view.IsPerspectiveMode()) << "parallel again at the end";
}

TEST_F(WalkTest, ViewAngleAndStepKeysStayInTheirRanges)
{
    auto tool = StartWalk();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(tool->OnKeyDown(kPageDown, 1, 0));
    EXPECT_EQ(view.GetViewAngle(), 30.0);
    for (int i = 0; i < 20; ++i)
        tool->OnKeyDown(kPageUp, 1, 0);
    EXPECT_EQ(view.GetViewAngle(), 90.0);
    for (int i = 0; i < 20; ++i)
        tool->OnKeyDown(kPageDown, 1, 0);
    EXPECT_EQ(view.GetViewAngle(), 10.0);

    for (int i = 0; i < 5; ++i)
        tool->OnKeyDown(kInsert, 1, 0);
    EXPECT_NEAR(tool->GetStep(), 0.02, 1e-12);
    EXPECT_NE(tool->GetGuideMessage().find(L"移動ステップ変更(0.0200)"), std::wstring::npos);
    for (int i = 0; i < 10; ++i)
        tool->OnKeyDown(kDelete, 1, 0);
    EXPECT_NEAR(tool->GetStep(), 0.005, 1e-12);
}

// Insert and Delete held for minutes: the step stays a number that moves the
// eye and that the other key takes back, and a move never leaves the camera
// without a place (the step used to reach infinity, after which one press of
// Up made the camera NaN, and to sink below the normal numbers, where Insert
// no longer grew it).
TEST_F(WalkTest, HeldStepKeysKeepAStepThatMovesTheEyeAndComesBack)
{
    auto tool = StartWalk();
    for (int i = 0; i < 6000; ++i)
        tool->OnKeyDown(kInsert, 1, 0);
    EXPECT_TRUE(std::isfinite(tool->GetStep()));
    for (int i = 0; i < 3; ++i) {
        tool->OnKeyDown(kUp, 1, 0);
        EXPECT_TRUE(view.GetModelViewMatrix().IsValid()) << "press " << i;
    }
    tool->OnKeyUp(kUp, 1, 0);
    EXPECT_EQ(tool->GetGuideMessage().find(L"nan"), std::wstring::npos);
    EXPECT_EQ(tool->GetGuideMessage().find(L"inf"), std::wstring::npos);
    // Far from the plane the guide's numbers run to hundreds of digits.
    for (int i = 0; i < 150; ++i)
        tool->OnKeyDown(kDelete, 1, 0);
    tool->OnKeyDown(kUp, 1, 0);
    tool->OnKeyUp(kUp, 1, 0);
    ASSERT_GT(Eye().DistanceTo(ON_3dPoint(0, 0, 0)), 1e250);
    const std::wstring guide = tool->GetGuideMessage();
    ASSERT_GE(guide.size(), 7u);
    EXPECT_EQ(guide.substr(guide.size() - 7), L"[Esc]終了") << "the whole guide, however far the eye went";

    for (int i = 0; i < 12000; ++i)
        tool->OnKeyDown(kDelete, 1, 0);
    const double smallest = tool->GetStep();
    EXPECT_TRUE(std::isnormal(smallest)) << smallest;
    tool->OnKeyDown(kInsert, 1, 0);
    EXPECT_GT(tool->GetStep(), smallest);
}

TEST_F(WalkTest, UpMovesTheEyeOneStepForwardAndAHeldKeyScreensUntilItIsReleased)
{
    auto tool = StartWalk();
    const ON_3dPoint before = Eye();
    const ON_3dVector ahead = Looking();
    tool->OnKeyDown(kUp, 1, 0);
    EXPECT_NEAR((Eye() - (before + 0.01 * ahead)).Length(), 0.0, 1e-9);
    EXPECT_FALSE(Screening()) << "a single press draws in full";
    tool->OnKeyDown(kUp, 1, 0);
    EXPECT_TRUE(Screening());
    tool->OnKeyUp(kUp, 1, 0);
    EXPECT_FALSE(Screening());

    // Esc while Up is held: the end of the tool ends the screening.
    tool->OnKeyDown(kUp, 1, 0);
    tool->OnKeyDown(kUp, 1, 0);
    ASSERT_TRUE(Screening());
    view.SetCurrentTool(nullptr);
    EXPECT_FALSE(Screening());
}

TEST_F(WalkTest, BothButtonsTurnTheViewAlikeAndEndingTheToolLetsGo)
{
    auto tool = StartWalk();
    const ON_Xform start = view.GetModelViewMatrix();
    EXPECT_TRUE(tool->OnMouseMove(0, CPoint(40, 20)));
    EXPECT_EQ(view.GetModelViewMatrix(), start) << "no button, no turn";

    tool->OnLButtonDown(0, CPoint(32, 24));
    EXPECT_TRUE(Screening());
    tool->OnMouseMove(0, CPoint(40, 20));
    tool->OnLButtonUp(0, CPoint(40, 20));
    EXPECT_FALSE(Screening());
    const ON_Xform left = view.GetModelViewMatrix();
    EXPECT_NE(left, start);

    view.SetModelViewMatrix(start);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    tool->OnRButtonDown(0, CPoint(32, 24));
    tool->OnMouseMove(0, CPoint(40, 20));
    tool->OnRButtonUp(0, CPoint(40, 20));
    const ON_Xform right = view.GetModelViewMatrix();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(left.m_xform[i][j], right.m_xform[i][j], 1e-9);
    // The plane's normal stays up on the screen.
    const ON_3dVector up = view.GetModelViewMatrix() * ON_3dVector(0, 0, 1);
    EXPECT_NEAR(up.x, 0.0, 1e-9);
    EXPECT_GT(up.y, 0.0);

    tool->OnLButtonDown(0, CPoint(32, 24));
    ASSERT_TRUE(tool->IsDragging());
    view.SetCurrentTool(nullptr);
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_FALSE(Screening());
    EXPECT_NE(::GetCapture(), view.GetSafeHwnd());
}

TEST_F(WalkTest, TheWheelScalesThePointSizeAndTheNormalsFollow)
{
    auto tool = StartWalk();
    const double size = view.GetModelDrawer()->GetPointSetSize();
    EXPECT_TRUE(tool->OnMouseWheel(0, 120, CPoint(0, 0)));
    EXPECT_NEAR(view.GetModelDrawer()->GetPointSetSize(), size * std::pow(2.0, 0.2), 1e-6);
    EXPECT_NEAR(view.GetModelDrawer()->GetPointSetNormalSize(), 5.0 * view.GetModelDrawer()->GetPointSetSize(), 1e-9);
    tool->OnMouseWheel(0, -120, CPoint(0, 0));
    EXPECT_NEAR(view.GetModelDrawer()->GetPointSetSize(), size, 1e-6);
}

// A wheel turned for minutes either way leaves a point size that the other
// way takes back, and sizes the normals with it (the size used to sink to 0,
// where no turn of the wheel brought the points back to their size).
TEST_F(WalkTest, AWheelTurnedLongKeepsAPointSizeTheOtherWayTakesBack)
{
    auto tool = StartWalk();
    VyvModelDrawer& drawer = *view.GetModelDrawer();
    for (const short notch : {short(-120), short(120)}) {
        SCOPED_TRACE(notch);
        for (int i = 0; i < 8000; ++i)
            tool->OnMouseWheel(0, notch, CPoint(0, 0));
        const double reached = drawer.GetPointSetSize();
        EXPECT_TRUE(std::isnormal(reached)) << reached;
        EXPECT_TRUE(std::isnormal(drawer.GetPointSetNormalSize())) << drawer.GetPointSetNormalSize();
        tool->OnMouseWheel(0, static_cast<short>(-notch), CPoint(0, 0));
        EXPECT_NE(drawer.GetPointSetSize(), reached) << "the other way changes it again";
    }
}

TEST_F(WalkTest, TheIndicatedFrameLiesOnTheSymbolUnderTheCursorWithScreenAxes)
{
    auto tool = std::make_shared<IndicateOnPlaneTool>();
    view.SetCurrentTool(tool);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const ON_2dPoint q = view.Project(ON_3dPoint(0.5, 0.25, 0));
    const CPoint pixel(static_cast<int>(q.x), static_cast<int>(q.y));
    tool->OnMouseMove(0, pixel);
    const ON_Plane& frame = tool->GetPlane();
    EXPECT_NEAR(frame.origin.z, 0.0, 1e-9);
    EXPECT_NEAR(frame.origin.x, 0.5, 0.3);
    EXPECT_NEAR(frame.origin.y, 0.25, 0.3);
    // Screen right and up are the model's x and y in this view.
    EXPECT_NEAR((frame.xaxis - ON_3dVector(1, 0, 0)).Length(), 0.0, 1e-6);
    EXPECT_NEAR((frame.yaxis - ON_3dVector(0, 1, 0)).Length(), 0.0, 1e-6);

    // A click off the symbol keeps the pick going (nothing selected); one on
    // it selects the symbol.
    const ON_2dPoint off = view.Project(ON_3dPoint(4, 4, 0));
    tool->OnLButtonDown(0, CPoint(static_cast<int>(off.x), static_cast<int>(off.y)));
    EXPECT_TRUE(tool->GetSelectedElements().empty());
    tool->OnLButtonDown(0, pixel);
    ASSERT_EQ(tool->GetSelectedElements().size(), 1u);
    EXPECT_EQ(tool->GetSelectedElements().front().m_shape, symbol);
}

// In perspective a large symbol reaches up to its horizon: a cursor in the
// last rows under it has lines of sight that meet the plane only behind the
// eye, the one a pixel up first. No frame is taken there; it was, with its y
// axis turned back (one row under the horizon) or its origin 325 units
// behind the viewer (one row up, the symbol still under the pick square).
TEST_F(WalkTest, NoFrameIsTakenFromBehindTheEyeUnderThePlanesHorizon)
{
    ON_Xform grazing;
    grazing.Rotation(-0.5 * ON_PI + 0.15, ON_3dVector(1, 0, 0), ON_3dPoint(0, 0, 0));
    view.SetModelViewMatrix(grazing);
    view.SetPerspectiveMode(true, false);
    ASSERT_TRUE(view.Fit(false, 0.2, boost::none));
    VyuLimitPlane huge = Rectangle();
    huge.SetWidth(4e6);
    huge.SetHeight(4e6);
    symbol->SetPlane(huge);
    auto tool = std::make_shared<IndicateOnPlaneTool>();
    view.SetCurrentTool(tool);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ON_Xform modelView, projection;
    double zNear = 0, zFar = 0;
    ASSERT_TRUE(view.GetProjector(modelView, projection, zNear, zFar));
    const auto clip = [&](const ON_3dPoint& p) { return (projection * modelView) * ON_4dPoint(p.x, p.y, p.z, 1.0); };
    int frames = 0;
    ON_Plane last = tool->GetPlane();
    for (int y = 47; y >= 0; --y) {
        tool->OnMouseMove(0, CPoint(32, y));
        const ON_Plane frame = tool->GetPlane();
        if (frame.origin == last.origin && frame.yaxis == last.yaxis)
            continue;
        last = frame;
        ++frames;
        EXPECT_GT(clip(frame.origin).w, 0.0) << "in front of the eye, row " << y;
        // The screen's y (up) grows along the y axis: the sign of the
        // derivative of y / w in that direction.
        const ON_4dPoint here = clip(frame.origin);
        const ON_4dPoint along =
            (projection * modelView) * ON_4dPoint(frame.yaxis.x, frame.yaxis.y, frame.yaxis.z, 0.0);
        EXPECT_GT(along.y * here.w - here.y * along.w, 0.0) << "the y axis runs up the screen, row " << y;
    }
    EXPECT_GE(frames, 30) << "frames were taken all the way up the symbol";
}

} // namespace
