// CFrameWnd: a frame window, which holds views and knows the active one.
//
// LoadFrame creates the frame as a window (a top-level window unless a
// parent is given) and remembers the resource identifier it was made from;
// there are no resources to load here and nothing is shown. The active view
// is named, not owned; a view that is destroyed or deleted stops being
// active. One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

class CDocument;
class CView;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)

public:
    CFrameWnd();
    ~CFrameWnd() override;

    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW, CWnd* pParentWnd = nullptr);
    UINT GetResourceID() const { return m_nIDResource; }

    CView* GetActiveView() const { return m_pActiveView; }
    // Null clears the active view. With bNotify the view that stops being
    // active and the new one are told (CView::OnActivateView).
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    // The first update of a frame made for pDoc: without an active view the
    // first view among its descendants becomes active (no notification);
    // every view among its descendants, in creation order and depth first,
    // gets OnInitialUpdate once; with bMakeVisible the frame is shown.
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

    // Commands go to the active view (and its document), then to the
    // frame's own handlers, then to the application.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    UINT m_nIDResource = 0;
    CView* m_pActiveView = nullptr;
};
