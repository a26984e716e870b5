#include "platform/mfc/CFrameWnd.h"

#include "platform/mfc/CView.h"
#include "platform/mfc/CWinApp.h"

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
    CView* old = m_pActiveView;
    m_pActiveView = pViewNew;
    if (!bNotify || old == pViewNew)
        return;
    if (old)
        old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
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
