// CMDIFrameWnd: the main frame of a multi-document interface, which holds
// child frames (CMDIChildWnd) and knows the active one.
//
// A child frame created in this frame becomes active; when the active child
// is destroyed, the child activated before it becomes active again. Children
// are named, not owned. One thread at a time; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/mfc/CFrameWnd.h"

#include <vector>

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)

public:
    CMDIFrameWnd();
    ~CMDIFrameWnd() override;

    // The active child frame, or null. *pbMaximized is always FALSE.
    CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
    // Makes a child frame of this frame active and tells it
    // (CMDIChildWnd::OnChildActivate); other windows are ignored.
    void MDIActivate(CWnd* pWndActivate);
    // The child frames, most recently activated first (z-order).
    std::vector<CMDIChildWnd*> GetChildFrames() const;

    // Arrangement in the frame's client area. Tiling puts the given child
    // frames side by side (vertical) or one above the other, in the order
    // given; cascading moves every child frame 24 pixels right and down from
    // the one below it, each two thirds of the client size; maximising fills
    // the client area with the child frame. Other windows are ignored.
    void TileChildren(const std::vector<CMDIChildWnd*>& children, bool vertical);
    void MDICascade();
    void MDIMaximize(CWnd* pWnd);

    // Commands go to the active child frame first, then as in a frame.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    friend class CMDIChildWnd;
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);

    std::vector<CMDIChildWnd*> m_children;   // in activation order; last = active
};
