#include "app/shell/CMainFrame.h"

#include "core/framework/VywMDIChildWnd.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWinThread.h"

using Vy::VywMDIFrameWnd;

IMPLEMENT_DYNCREATE(CMainFrame, VywMDIFrameWnd)

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame() = default;

CMainFrame* GetMainFrame()
{
    // The main window is looked up by its run-time class, so that a window of
    // another class is never taken for the frame.
    CWnd* main = AfxGetMainWnd();
    if (!main || !main->IsKindOf(RUNTIME_CLASS(CMainFrame)))
        return nullptr;
    return static_cast<CMainFrame*>(main);
}

Vy::VywMDIChildWnd* GetActiveChildFrame()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return nullptr;
    CMDIChildWnd* child = frame->MDIGetActive();
    if (!child || !child->IsKindOf(Vy::VywMDIChildWnd::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VywMDIChildWnd*>(child);
}

Vy::VyvView* GetActiveView3D()
{
    Vy::VywMDIChildWnd* child = GetActiveChildFrame();
    CView* view = child ? child->GetActiveView() : nullptr;
    if (!view || !view->IsKindOf(Vy::VyvView::GetThisClass()))
        return nullptr;
    return static_cast<Vy::VyvView*>(view);
}

CDocument* GetActiveDocument()
{
    Vy::VyvView* view = GetActiveView3D();
    return view ? view->GetDocument() : nullptr;
}

void InvalidatePalettes(bool /*bUpdate*/)
{
    // The camera, assembly, voxel and segment palettes join the frame with
    // the dialog library's palettes; until then no palette shows a model.
}
