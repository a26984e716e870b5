#include "app/shell/CMainFrame.h"

#include "platform/CWinThread.h"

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
