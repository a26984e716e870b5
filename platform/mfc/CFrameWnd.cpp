/*
 * Passes activation and commands between a frame window and the views below it. LoadFrame creates
 * the window, InitialUpdateFrame picks a first active view and updates the views, and from then on
 * m_pActiveView decides who sees a command first in OnCmdMsg.
 */
#include "platform/mfc/CFrameWnd.h"

#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

#include <vector>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd)
{
    m_nIDResource = nIDResource;
    return Create(nullptr, L"", dwDefaultStyle, RECT{0, 0, 0, 0}, pParentWnd, nIDResource);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    // The member changes before either view is told, so GetActiveView already returns the new view
    // inside both OnActivateView calls; the old view hears first.
    CView* old = m_pActiveView;
    m_pActiveView = pViewNew;
    if (!bNotify || old == pViewNew)
        return;
    if (old)
        old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

namespace {

// The views among the window's descendants, in creation order, depth first.
void CollectViews(const CWnd& parent, std::vector<CView*>& out)
{
    for (CWnd* child = parent.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        if (child->IsKindOf(RUNTIME_CLASS(CView)))
            out.push_back(static_cast<CView*>(child));
        CollectViews(*child, out);
    }
}

} // namespace

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible)
{
    // The views are gathered before the first OnInitialUpdate runs, so a view created during an
    // update is not visited in this pass.
    std::vector<CView*> views;
    CollectViews(*this, views);
    if (!m_pActiveView && !views.empty())
        SetActiveView(views.front(), FALSE);
    for (CView* view : views)
        view->OnInitialUpdate();
    if (bMakeVisible)
        ShowWindow(SW_SHOW);
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
