// CExtColorButton: the Prof-UIS colour button. It shows its selected colour
// and opens a colour menu whose default entry is its default colour; when
// the user has picked a colour there (ChooseColor here), the menu closes,
// the button holds the keyboard focus and the selected colour, and its
// parent receives the registered message
// CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally (wParam: the
// colour, lParam: the button's handle). A disabled button offers no menu.
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CButton.h"

class CExtPopupColorMenuWnd {
public:
    static const UINT g_nMsgNotifyColorChangedFinally;
};

class CExtColorButton : public CButton {
    DECLARE_DYNAMIC(CExtColorButton)

public:
    CExtColorButton();
    ~CExtColorButton() override;

    COLORREF m_clrDefault = RGB(0, 0, 0);
    COLORREF m_clrSelected = RGB(0, 0, 0);

    // The user's choice in the colour menu (see above); nothing when the
    // button is disabled or no window.
    void ChooseColor(COLORREF color);
};
