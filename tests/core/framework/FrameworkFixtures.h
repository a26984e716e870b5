// Shared set-up of the framework tests: the user-interface thread as the
// program sets it up (scripted back end, application object, hidden main
// frame), a window that runs posted actions inside message loops, a 3-D view
// whose picking and camera the test scripts, and box-shaped mesh shapes.
#pragma once

#include "core/view/VycTool.h"
#include "core/framework/VywMDIFrameWnd.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/WinUser.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VyTest {

inline void DrainMessageQueue()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

inline void SetControlKey(bool down)
{
    BYTE keys[256] = {};
    keys[VK_CONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

class TestMainFrame : public Vy::VywMDIFrameWnd {
public:
    TestMainFrame() = default;
};

// Runs actions posted to it when a message loop dispatches them.
class ActionWnd : public CWnd {
public:
    void Post(std::function<void()> action)
    {
        m_actions.push_back(std::move(action));
        PostMessage(WM_USER, m_actions.size() - 1, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER && wParam < m_actions.size()) {
            // A copy: an action that posts another one grows the list under it.
            const std::function<void()> action = m_actions[wParam];
            action();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    std::vector<std::function<void()>> m_actions;
};

// The program's user-interface thread: application, hidden main frame,
// scripted user interface.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DrainMessageQueue();
        SetControlKey(false);
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
        ASSERT_TRUE(actions.Create(nullptr, L"actions", 0, RECT{0, 0, 1, 1}, nullptr, 0));
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
        DrainMessageQueue();
        SetControlKey(false);
    }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd uiScope{ui};
    CWinApp app{L"Orvath"};
    TestMainFrame frame;
    ActionWnd actions;
};

class TestDrawer : public Vy::VyvModelDrawer {
public:
    TestDrawer() { Initialize(); }
    std::wstring label = L"label";
    std::wstring CreateHighligtedElementText(const Vy::VyvSelectionInfo&, bool body) const override
    {
        lastBodyFlag = body;
        return label;
    }
    mutable bool lastBodyFlag = false;
};

// A view whose pick results and camera the test gives, which records what it
// is asked to draw and hands its input to its tool.
class ScriptedView : public Vy::VyvView {
public:
    struct PickCall {
        CRect rect;
        Vy::VycPickFilter* filter;
        bool frontOnly;
        bool glSelect;
    };
    struct DrawCall {
        Vy::VyvSelectionInfo element;
        ON_Color color;
        bool body;
        bool depthTest;
    };

    std::function<std::vector<Vy::VyvSelectionInfo>(const CRect&)> picker;
    std::vector<PickCall> picks;
    // The pick breaks off (a drawer failed while drawing for it); the results
    // then hold what the pass had gathered.
    bool pickFails = false;
    mutable std::vector<DrawCall> draws;
    ON_Xform modelView = ON_Xform::IdentityTransformation;
    ON_Xform projection = ON_Xform::IdentityTransformation;
    TestDrawer drawer;
    int paints = 0;

    bool PickElements(const CRect& rect, Vy::VycPickFilter* filter, std::vector<Vy::VyvSelectionInfo>& results,
                      bool frontOnly, bool forceGLSelect) override
    {
        picks.push_back({rect, filter, frontOnly, forceGLSelect});
        results = picker ? picker(rect) : std::vector<Vy::VyvSelectionInfo>();
        return !pickFails;
    }
    bool GetProjector(ON_Xform& mv, ON_Xform& proj, double& zNear, double& zFar, const CRect*) const override
    {
        mv = modelView;
        proj = projection;
        zNear = 1.0;
        zFar = 100.0;
        return true;
    }
    void DrawSelectedElement(const Vy::VyvSelectionInfo& element, const ON_Color& color, Vy::VyvRenderingContext*,
                             bool body, bool depthTest) const override
    {
        draws.push_back({element, color, body, depthTest});
    }
    Vy::VyvModelDrawer* GetModelDrawer() override { return &drawer; }
    void OnDraw(CDC*) override { ++paints; }

    void OnLButtonDown(UINT flags, CPoint point) override
    {
        if (GetCurrentTool())
            GetCurrentTool()->OnLButtonDown(flags, point);
    }
    void OnMouseMove(UINT flags, CPoint point) override
    {
        if (GetCurrentTool())
            GetCurrentTool()->OnMouseMove(flags, point);
    }
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override
    {
        if (GetCurrentTool())
            GetCurrentTool()->OnKeyDown(key, repeat, flags);
    }
};

// A mesh shape of a new body in the model holding an axis-aligned box.
inline boost::intrusive_ptr<Vy::VymMesh> AddBoxShape(Vy::VymModel& model, const ON_3dPoint& min, const ON_3dPoint& max,
                                                     boost::intrusive_ptr<Vy::VymBody> body = nullptr)
{
    boost::intrusive_ptr<Vy::VymMesh> shape = model.Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> primitive(new Vy::VyaMesh);
    primitive->SetDataAsBox(ON_BoundingBox(min, max));
    shape->SetPrimitive(primitive);
    if (body)
        body->AddShape(shape);
    return shape;
}

} // namespace VyTest
