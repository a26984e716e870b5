/*
 * Turns a colour choice into a change of the button and a synchronous message to its parent.
 */
#include "platform/mfc/CExtColorButton.h"

const UINT CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally =
    RegisterWindowMessage(L"CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally");

IMPLEMENT_DYNAMIC(CExtColorButton, CButton)

CExtColorButton::CExtColorButton() = default;
CExtColorButton::~CExtColorButton() = default;

void CExtColorButton::ChooseColor(COLORREF color)
{
    if (!m_hWnd || !IsWindowEnabled())
        return;
    SetFocus();
    m_clrSelected = color;
    Invalidate();
    // SendMessage returns after the parent has handled the message, so the new colour must be
    // stored before this call.
    if (CWnd* parent = GetParent())
        parent->SendMessage(CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally, color,
                            reinterpret_cast<LPARAM>(m_hWnd));
}
