/*
 * Ties a window to its frame and its document. Painting borrows a DC for OnDraw, and commands pass
 * to the document once the window's own handlers decline them. Window destruction and the
 * destructor both run LeaveFrame, which clears the frame's active view only if it is this one.
 */
#include "platform/mfc/CView.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFrameWnd.h"

IMPLEMENT_DYNAMIC(CView, CWnd)

CView::CView() = default;

CView::~CView()
{
    LeaveFrame();
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const
{
    for (CWnd* parent = GetParent(); parent; parent = parent->GetParent())
        if (parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
            return static_cast<CFrameWnd*>(parent);
    return nullptr;
}

void CView::LeaveFrame()
{
    if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnPaint()
{
    CDC* dc = GetDC();
    try {
        OnDraw(dc);
    } catch (...) {
        // The DC is released on this path too, before the exception from OnDraw travels on.
        ReleaseDC(dc);
        throw;
    }
    ReleaseDC(dc);
}

void CView::OnDestroy() { LeaveFrame(); }
