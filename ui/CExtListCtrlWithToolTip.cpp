/*
 * Maps the mouse position to a cell and supplies that cell's tip text on demand. OnToolHitTest
 * describes the cell as a tool with callback text; a text request with identifier 0 goes through
 * OnNotify to OnToolNeedText, which finds the cell again from the position OnMouseMove last
 * stored. That position must be kept up to date, or the tip would read for another cell.
 */
#include "ui/CExtListCtrlWithToolTip.h"

#include <algorithm>
#include <cwchar>

namespace VyUI {

namespace {

constexpr UINT kOnItemLabel = 0x0004;   // LVHT_ONITEMLABEL
constexpr int kMaxTipCharacters = 79;

} // namespace

CExtListCtrlWithToolTip::CExtListCtrlWithToolTip() = default;
CExtListCtrlWithToolTip::~CExtListCtrlWithToolTip() = default;

void CExtListCtrlWithToolTip::PreSubclassWindow() { m_bToolTips = true; }

void CExtListCtrlWithToolTip::CellHitTest(const CPoint& pt, int& row, int& column) const
{
    UINT flags = 0;
    row = HitTest(pt, &flags);
    // Only the label counts, so a row that was hit on its icon is dropped here.
    if (!(flags & kOnItemLabel)) {
        row = -1;
    }
    column = -1;
    int left = 0;
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int right = left + GetColumnWidth(c);
        // The right edge is exclusive: with widths 50 and 30, x = 50 belongs to column 1 and x =
        // 80 to none.
        if (pt.x >= left && pt.x < right) {
            column = c;
            break;
        }
        left = right;
    }
}

bool CExtListCtrlWithToolTip::ShowToolTip(const CPoint& pt) const
{
    int row = -1, column = -1;
    CellHitTest(pt, row, column);
    return row != -1 && column != -1;
}

INT_PTR CExtListCtrlWithToolTip::OnToolHitTest(CPoint point, TOOLINFO* pTI) const
{
    int row = -1, column = -1;
    CellHitTest(point, row, column);
    if (row == -1 || column == -1 || !pTI) {
        return -1;
    }
    // Row 2, column 3 gives 2003. Identifiers stay distinct only while there are at most 1000
    // columns.
    const INT_PTR id = static_cast<INT_PTR>(row) * 1000 + column;
    pTI->hwnd = m_hWnd;
    pTI->uId = static_cast<UINT_PTR>(id);
    pTI->lpszText = LPSTR_TEXTCALLBACKW;
    CRect client;
    GetClientRect(&client);
    pTI->rect = client;
    return id;
}

void CExtListCtrlWithToolTip::OnMouseMove(UINT nFlags, CPoint point)
{
    m_ptMouse = point;
    CListCtrl::OnMouseMove(nFlags, point);
}

BOOL CExtListCtrlWithToolTip::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_NEEDTEXTW && hdr->idFrom == 0) {
        return OnToolNeedText(0, hdr, pResult);
    }
    return CListCtrl::OnNotify(wParam, lParam, pResult);
}

BOOL CExtListCtrlWithToolTip::OnToolNeedText(UINT, NMHDR* hdr, LRESULT* result)
{
    int row = -1, column = -1;
    CellHitTest(m_ptMouse, row, column);
    const CString text = GetCellToolTipText(row, column);
    if (result) {
        *result = 0;
    }
    if (text.IsEmpty() || !hdr) {
        return FALSE;
    }
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    // One place of the 80 in szText is kept for the terminator.
    const int length = std::min(text.GetLength(), kMaxTipCharacters);
    std::wmemcpy(info->szText, text.GetString(), static_cast<size_t>(length));
    info->szText[length] = L'\0';
    info->lpszText = info->szText;
    return TRUE;
}

} // namespace VyUI
