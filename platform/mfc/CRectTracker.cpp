/*
 * Follows a mouse drag in a nested message loop and leaves the band in m_rect. The fixed corner is
 * left/top and the moving one right/bottom, so the rectangle stays inverted during a drag up or
 * left. The ways out of the loop pass through finish, which settles the orientation and the
 * result.
 */
#include "platform/mfc/CRectTracker.h"

#include "platform/mfc/CWnd.h"
#include "platform/win32/WinUser.h"

#include <algorithm>

CRectTracker::CRectTracker(LPCRECT lpSrcRect, UINT nStyle) : m_rect(lpSrcRect ? CRect(*lpSrcRect) : CRect()), m_nStyle(nStyle) {}

BOOL CRectTracker::TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert)
{
    if (!pWnd || !pWnd->m_hWnd)
        return FALSE;
    m_rect = CRect(point.x, point.y, point.x, point.y);
    bool moved = false;
    // IsRectEmpty counts an inverted rectangle as empty, so the band is put in order before that
    // test.
    const auto normalised = [](CRect r) {
        return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                     std::max(r.top, r.bottom));
    };
    // A drag from (50,50) to (20,30) becomes (20,30,50,50) unless inversion is allowed. A purely
    // horizontal drag has no height and gives FALSE.
    const auto finish = [&](bool success) {
        if (!bAllowInvert)
            m_rect = normalised(m_rect);
        if (!success)
            return FALSE;
        return moved && !normalised(m_rect).IsRectEmpty() ? TRUE : FALSE;
    };
    for (;;) {
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            // This loop has consumed the quit message; posting it again lets the outer loop end
            // too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return finish(false);
        }
        const bool mine = msg.hwnd == pWnd->m_hWnd;
        switch (msg.message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            if (!mine)
                break;
            {
                const CPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
                if (at.x != m_rect.right || at.y != m_rect.bottom)
                    moved = true;
                m_rect.right = at.x;
                m_rect.bottom = at.y;
            }
            if (msg.message == WM_LBUTTONUP)
                return finish(true);
            // Skips the dispatch, so the window's own handlers do not see the drag's moves; a
            // break leads to DispatchMessage instead.
            continue;
        case WM_RBUTTONDOWN:
            if (!mine)
                break;
            return finish(false);
        case WM_KEYDOWN:
            // Not tied to the window: Escape cancels whichever window has the focus.
            if (msg.wParam == static_cast<WPARAM>(VK_ESCAPE))
                return finish(false);
            break;
        default:
            break;
        }
        DispatchMessage(&msg);
    }
}
