// CMDIChildWnd: a child frame of a multi-document main frame.
//
// Create makes the window as a child of the main frame and makes it the
// frame's active child; DestroyWindow (and the destructor) take it out of the
// frame's list. One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CFrameWnd.h"

class CMDIFrameWnd;

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)

public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // FALSE without a main frame, or when the window exists or its creation
    // fails.
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                        CMDIFrameWnd* pParentWnd);
    BOOL DestroyWindow() override;
    // The frame became its main frame's active child (WM_CHILDACTIVATE);
    // nothing by default.
    virtual void OnChildActivate();

    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }

private:
    friend class CMDIFrameWnd;
    using CWnd::Create;

    CMDIFrameWnd* m_pMDIFrame = nullptr;
};
