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
    // Makes a child frame of this frame active; other windows are ignored.
    void MDIActivate(CWnd* pWndActivate);

private:
    friend class CMDIChildWnd;
    void AddChild(CMDIChildWnd* child);
    void RemoveChild(CMDIChildWnd* child);

    std::vector<CMDIChildWnd*> m_children;   // in activation order; last = active
};
