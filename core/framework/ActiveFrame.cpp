/*
 * Both lookups walk down from the main window: MDI frame, active child, then that child's active
 * view. A run-time class check comes before each static_cast, so a null or foreign window ends the
 * walk with null instead of a wrongly typed pointer.
 */
#include "core/framework/ActiveFrame.h"

#include "core/framework/VywMDIChildWnd.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CMDIFrameWnd.h"
#include "platform/mfc/CWinThread.h"

namespace Vy {

VywMDIChildWnd* GetActiveVyChildFrame()
{
    CWnd* mainWnd = AfxGetMainWnd();
    if (!mainWnd || !mainWnd->IsKindOf(RUNTIME_CLASS(CMDIFrameWnd)))
        return nullptr;
    CMDIChildWnd* child = static_cast<CMDIFrameWnd*>(mainWnd)->MDIGetActive();
    if (!child || !child->IsKindOf(RUNTIME_CLASS(VywMDIChildWnd)))
        return nullptr;
    return static_cast<VywMDIChildWnd*>(child);
}

VyvView* GetActiveVyView()
{
    VywMDIChildWnd* child = GetActiveVyChildFrame();
    if (!child)
        return nullptr;
    CView* view = child->GetActiveView();
    if (!view || !view->IsKindOf(VyvView::GetThisClass()))
        return nullptr;
    return static_cast<VyvView*>(view);
}

} // namespace Vy
