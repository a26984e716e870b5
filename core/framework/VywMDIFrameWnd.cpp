/*
 * Keeps the nested counts by which the main frame ignores WM_CLOSE and refuses dropped files, and
 * finds that frame for its callers.
 */
#include "core/framework/VywMDIFrameWnd.h"

#include "platform/mfc/CWinThread.h"

namespace Vy {

IMPLEMENT_DYNCREATE(VywMDIFrameWnd, CMDIFrameWnd)

VywMDIFrameWnd::VywMDIFrameWnd() = default;

VywMDIFrameWnd::~VywMDIFrameWnd() = default;

void VywMDIFrameWnd::IgnoreWM_CLOSE(bool ignore) { m_nIgnoreCloseCount += ignore ? 1 : -1; }

void VywMDIFrameWnd::SetCommandIsRunning(bool running)
{
    m_nCommandRunningCount += running ? 1 : -1;
    // A command raises the count to 1 and its modal pick to 2; when the pick ends, 1 remains and
    // drops stay refused until the command returns.
    DragAcceptFiles(m_nCommandRunningCount == 0 ? TRUE : FALSE);
}

void VywMDIFrameWnd::SetCommandIsUpdating(bool updating) { m_nCommandUpdatingCount += updating ? 1 : -1; }

void VywMDIFrameWnd::OnClose()
{
    if (m_nIgnoreCloseCount != 0)
        return;
    CMDIFrameWnd::OnClose();
}

VywMDIFrameWnd* FindVywMainFrame()
{
    CWnd* mainWnd = AfxGetMainWnd();
    if (!mainWnd || !mainWnd->IsKindOf(RUNTIME_CLASS(VywMDIFrameWnd)))
        return nullptr;
    return static_cast<VywMDIFrameWnd*>(mainWnd);
}

} // namespace Vy
