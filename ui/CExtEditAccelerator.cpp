/*
 * Turns Ctrl+A, C, V, X and Z into edit commands before the message is translated, returning TRUE
 * so that it is not dispatched further.
 */
#include "ui/CExtEditAccelerator.h"

#include "platform/win32/WinUser.h"

namespace VyUI {

CExtEditAccelerator::CExtEditAccelerator() = default;

BOOL CExtEditAccelerator::PreTranslateMessage(MSG* pMsg)
{
    // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
    if (pMsg && pMsg->message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000)) {
        switch (static_cast<int>(pMsg->wParam)) {
        case 'A':
            SetSel(0, -1);
            return TRUE;
        case 'C':
            Copy();
            return TRUE;
        case 'V':
            Paste();
            return TRUE;
        case 'X':
            Cut();
            return TRUE;
        case 'Z':
            Undo();
            return TRUE;
        default:
            break;
        }
    }
    return CExtEdit::PreTranslateMessage(pMsg);
}

} // namespace VyUI
