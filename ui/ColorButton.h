// ColorButton: an owner-drawn push button that shows a colour: its face
// filled with the colour (a diagonal cross-hatch of it when disabled), its
// caption in the inverse colour and a one-pixel frame that looks raised, or
// sunken while pressed. Dialogs place it on a push button with the
// owner-draw style. User-interface thread only.
#pragma once

#include "platform/mfc/CButton.h"

namespace VyUI {

class ColorButton : public CButton {
public:
    explicit ColorButton(COLORREF color = RGB(192, 192, 192));
    ~ColorButton() override;

    // Stores the colour; an existing window is repainted entirely.
    void SetColor(COLORREF color);
    COLORREF GetColor() const { return m_crColor; }

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

private:
    void DrawFrame(CDC* pDC, const CRect& rect, int pressed);

    COLORREF m_crColor;
};

} // namespace VyUI
