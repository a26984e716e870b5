/*
 * Keeps a child frame's entry in its main frame's list in step with the child's life: Create adds
 * it, and a failed creation, DestroyWindow or the destructor removes it.
 */
#include "platform/mfc/CMDIChildWnd.h"

#include "platform/mfc/CMDIFrameWnd.h"

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

CMDIChildWnd::CMDIChildWnd() = default;

CMDIChildWnd::~CMDIChildWnd()
{
    if (m_pMDIFrame)
        m_pMDIFrame->RemoveChild(this);
}

BOOL CMDIChildWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CMDIFrameWnd* pParentWnd)
{
    if (!pParentWnd || m_hWnd)
        return FALSE;
    // The frame knows its child while WM_CREATE runs, as on Windows.
    m_pMDIFrame = pParentWnd;
    pParentWnd->AddChild(this);
    if (!CWnd::Create(lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, 0)) {
        // Tested again because DestroyWindow, if it ran during creation, has already nulled the
        // pointer.
        if (m_pMDIFrame)
            m_pMDIFrame->RemoveChild(this);
        m_pMDIFrame = nullptr;
        return FALSE;
    }
    return TRUE;
}

void CMDIChildWnd::OnChildActivate() {}

BOOL CMDIChildWnd::DestroyWindow()
{
    if (m_pMDIFrame)
        m_pMDIFrame->RemoveChild(this);
    // Cleared before the base call, so the destructor does not call into the frame again.
    m_pMDIFrame = nullptr;
    return CFrameWnd::DestroyWindow();
}
