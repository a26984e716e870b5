/*
 * Paints a push button from its stored colour. Setting a colour invalidates the window if there is
 * one, and the repaint arrives as DrawItem, which fills the face, writes the caption and leaves
 * the edges to DrawFrame.
 */
#include "ui/ColorButton.h"

#include "platform/mfc/CDC.h"

namespace VyUI {

ColorButton::ColorButton(COLORREF color) : m_crColor(color) {}
ColorButton::~ColorButton() = default;

void ColorButton::SetColor(COLORREF color)
{
    m_crColor = color;
    if (GetSafeHwnd())
        CWnd::Invalidate(TRUE);
}

void ColorButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    if (!lpDrawItemStruct || !(lpDrawItemStruct->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS)))
        return;
    CString caption;
    GetWindowText(caption);
    CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
    if (!dc)
        return;
    CRect rect;
    GetClientRect(&rect);
    CBrush brush;
    if (lpDrawItemStruct->itemState & ODS_DISABLED)
        brush.CreateHatchBrush(HS_DIAGCROSS, m_crColor);
    else
        brush.CreateSolidBrush(m_crColor);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->Rectangle(&rect);
    // Flipping all 24 colour bits gives the inverse: red (255, 0, 0) gets a (0, 255, 255) caption,
    // the default 192 grey gets 63.
    const COLORREF oldText = dc->SetTextColor(m_crColor ^ RGB(255, 255, 255));
    const COLORREF oldBack = dc->SetBkColor(m_crColor);
    CRect textRect = rect;
    dc->DrawText(caption.GetString(), &textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawFrame(dc, rect, (lpDrawItemStruct->itemState & ODS_SELECTED) ? 1 : 0);
    // The local brush must leave the device context before it is destroyed at the end of the
    // method.
    dc->SelectObject(oldBrush);
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
}

// Draws top and left with one pen, bottom and right with the other; pressing swaps white and
// black, which turns raised into sunken.
void ColorButton::DrawFrame(CDC* pDC, const CRect& rect, int pressed)
{
    const COLORREF first = pressed ? RGB(0, 0, 0) : RGB(255, 255, 255);
    const COLORREF second = pressed ? RGB(255, 255, 255) : RGB(0, 0, 0);
    CPen firstPen(PS_SOLID, 1, first);
    CPen secondPen(PS_SOLID, 1, second);
    CPen* oldPen = pDC->SelectObject(&firstPen);
    pDC->MoveTo(rect.right, rect.top);
    pDC->LineTo(rect.left, rect.top);
    pDC->LineTo(rect.left, rect.bottom - 1);
    pDC->SelectObject(&secondPen);
    pDC->LineTo(rect.right - 1, rect.bottom - 1);
    pDC->LineTo(rect.right - 1, rect.top);
    pDC->SelectObject(oldPen);
}

} // namespace VyUI
