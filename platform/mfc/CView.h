// CView: a window that shows a document.
//
// A view belongs to at most one document (CDocument::AddView sets it) and
// usually sits in a frame window, whose active view it may be. Painting draws
// through OnDraw. A view that is destroyed or deleted stops being its
// frame's active view and leaves its document's view list when deleted. One
// thread at a time; nothing throws except what OnDraw throws. Commands
// reach the view's own handlers first, then its document's.
#pragma once

#include "platform/mfc/CWnd.h"

class CDocument;
class CFrameWnd;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)

public:
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The nearest parent window that is a frame window, or null.
    CFrameWnd* GetParentFrame() const;

    // The document changed (CDocument::UpdateAllViews); the base invalidates
    // the whole view with erasing.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // Once, after the view's window exists and before it is first shown
    // (CFrameWnd::InitialUpdateFrame); the base runs OnUpdate(null, 0, null).
    virtual void OnInitialUpdate();
    virtual void OnDraw(CDC* pDC) = 0;
    // The frame made the view active (bActivate TRUE) or another one
    // (FALSE); nothing by default.
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

    // The view's own handlers, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // Draws through OnDraw on a DC of the client area.
    void OnPaint() override;
    void OnDestroy() override;

protected:
    CView();

private:
    friend class CDocument;
    void LeaveFrame();

    CDocument* m_pDocument = nullptr;
};
