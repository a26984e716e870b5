// The accessors through which commands find the main frame, the active child
// frame and the active 3-D view: each answers only for objects of the
// program's own classes and null otherwise.
#include "app/frame/CMainFrame.h"
#include "core/framework/VywMDIChildWnd.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to its base: the accessor accepts it for what it derives from, not for being one
// exact class.
class ChildFrame : public Vy::VywMDIChildWnd
{
};

class View3D : public Vy::VyvView
{
};

// CView leaves OnDraw pure virtual, so an empty override is needed to create one.
class PlainView : public CView
{
public:
    void OnDraw(CDC*) override {}
};

class FrameAccessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        // The application lets go of the frame before its window is destroyed.
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
    }

    // Declared ahead of app and frame, and so destroyed after them: the scripted back end stays in
    // place for their whole life.
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    CWinApp app;
    CMainFrame frame;
};

TEST_F(FrameAccessorTest, ActiveChildAndViewAreFoundOnlyThroughTheProgramsClasses)
{
    EXPECT_EQ(GetMainFrame(), &frame);
    EXPECT_EQ(GetActiveChildFrame(), nullptr) << "no child yet";
    EXPECT_EQ(GetActiveView3D(), nullptr);

    CMDIChildWnd plainChild;
    ASSERT_TRUE(plainChild.Create(nullptr, L"plain", 0, RECT{}, &frame));
    EXPECT_EQ(GetActiveChildFrame(), nullptr) << "a child of another class";

    ChildFrame child;
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{}, &frame));
    // Creating the child was enough to make it the active one; no MDIActivate call is needed.
    EXPECT_EQ(GetActiveChildFrame(), &child);
    EXPECT_EQ(GetActiveView3D(), nullptr) << "no active view";

    PlainView plainView;
    ASSERT_TRUE(plainView.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
    child.SetActiveView(&plainView);
    EXPECT_EQ(GetActiveView3D(), nullptr) << "a view of another class";

    View3D view;
    ASSERT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
    // Replaces plainView as the active view of the same child, so only the view's class differs
    // from the check before.
    child.SetActiveView(&view);
    EXPECT_EQ(GetActiveView3D(), &view);

    // The child keeps its own active view while it is in the background, which is why activating
    // it again finds the view without another SetActiveView.
    frame.MDIActivate(&plainChild);
    EXPECT_EQ(GetActiveView3D(), nullptr) << "the active child is not the program's";
    frame.MDIActivate(&child);
    EXPECT_EQ(GetActiveView3D(), &view);

    // The frame, child and view all still exist; the lookups start from the application's main
    // window, so clearing that pointer alone makes all three null.
    app.m_pMainWnd = nullptr;
    EXPECT_EQ(GetMainFrame(), nullptr) << "no main window";
    EXPECT_EQ(GetActiveChildFrame(), nullptr);
    EXPECT_EQ(GetActiveView3D(), nullptr);
    app.m_pMainWnd = &frame;

    child.DestroyWindow();
    plainChild.DestroyWindow();
}

TEST_F(FrameAccessorTest, AnMdiFrameOfAnotherClassIsNotTheMainFrame)
{
    // Child and view are of the accepted classes here, so the nulls below can only come from the
    // class of the frame.
    CMDIFrameWnd other;
    ASSERT_TRUE(other.LoadFrame(128));
    ChildFrame child;
    ASSERT_TRUE(child.Create(nullptr, L"child", 0, RECT{}, &other));
    View3D view;
    ASSERT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
    child.SetActiveView(&view);

    app.m_pMainWnd = &other;
    EXPECT_EQ(GetMainFrame(), nullptr);
    EXPECT_EQ(GetActiveChildFrame(), nullptr);
    EXPECT_EQ(GetActiveView3D(), nullptr);
    // Put back before the other frame is destroyed, so the application never points at a destroyed
    // window.
    app.m_pMainWnd = &frame;

    child.DestroyWindow();
    other.DestroyWindow();
}

} // namespace
