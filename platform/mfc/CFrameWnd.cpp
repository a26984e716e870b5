#include "platform/mfc/CFrameWnd.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd)
{
    m_nIDResource = nIDResource;
    return Create(nullptr, L"", dwDefaultStyle, RECT{0, 0, 0, 0}, pParentWnd, nIDResource);
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL) { m_pActiveView = pViewNew; }
