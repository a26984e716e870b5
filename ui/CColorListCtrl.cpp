/*
 * Keeps background colours in a map keyed by segment identifier and column, and paints them
 * through the list's custom-draw notices. OnChildNotify takes the notices reflected from the
 * parent and hands them to OnCustomDraw or OnColumnClick. Painting asks the parent
 * SegmentDataDialog which segment a row shows, so the map needs no change when rows move; changing
 * a colour alters the map and invalidates the list.
 */
#include "ui/CColorListCtrl.h"

#include "ui/SegmentDataDialog.h"

#include <functional>

namespace VyUI {

IMPLEMENT_DYNCREATE(CColorListCtrl, CMFCListCtrl)

size_t CColorListCtrl::KeyHash::operator()(const std::pair<std::uint16_t, int>& key) const
{
    const size_t a = std::hash<std::uint16_t>()(key.first);
    const size_t b = std::hash<int>()(key.second);
    // A plain XOR would let segment 1, column 2 collide with segment 2, column 1 where the
    // standard hash returns the number itself; mixing in shifted bits of a makes the order of the
    // two count.
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

CColorListCtrl::CColorListCtrl() = default;
CColorListCtrl::~CColorListCtrl() = default;

void CColorListCtrl::SetCellColor(COLORREF color, unsigned short segmentId, int column)
{
    m_cellColors[{segmentId, column}] = color;
    CWnd::Invalidate(TRUE);
}

void CColorListCtrl::ClearCellColors()
{
    m_cellColors.clear();
    CWnd::Invalidate(TRUE);
}

void CColorListCtrl::RemoveCellColor(int row, int column)
{
    const auto id = static_cast<std::uint16_t>(GetItemData(row) & 0xFFFFu);
    if (GetItemData(row) == 0)
        return;
    m_cellColors.erase({id, column});
    CWnd::Invalidate(TRUE);
}

bool CColorListCtrl::GetCellColor(unsigned short segmentId, int column, COLORREF& color) const
{
    const auto it = m_cellColors.find({segmentId, column});
    if (it == m_cellColors.end())
        return false;
    color = it->second;
    return true;
}

LRESULT CColorListCtrl::OnCustomDraw(NMLVCUSTOMDRAW& cd)
{
    // Each answer asks for the next finer stage: whole list, then row, then cell. Without them the
    // cell stage would not be sent.
    if (cd.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYITEMDRAW;
    if (cd.nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
        return CDRF_NOTIFYSUBITEMDRAW;
    if (cd.nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        auto* palette = dynamic_cast<SegmentDataDialog*>(GetParent());
        if (!palette)
            return CDRF_DODEFAULT;
        COLORREF background = RGB(255, 255, 255);
        VoxelSegmentData segment;
        palette->GetSegmentFromItemNo(static_cast<int>(cd.nmcd.dwItemSpec), segment);
        // On a miss GetCellColor leaves background as it is, so an uncoloured cell stays white.
        GetCellColor(segment.id, cd.iSubItem, background);
        cd.clrTextBk = background;
        return CDRF_NEWFONT;
    }
    return CDRF_DODEFAULT;
}

void CColorListCtrl::OnColumnClick(int column)
{
    SetFocus();
    CMFCHeaderCtrl& header = GetHeaderCtrl();
    // A new column starts ascending and the same one flips, so three clicks on a new column give
    // ascending, descending, ascending.
    const bool ascending = header.GetSortColumn() == column ? !header.IsAscending() : true;
    header.SetSortColumn(column, ascending, FALSE);
    if (auto* palette = dynamic_cast<SegmentDataDialog*>(GetParent()))
        palette->OnSegmentHeaderClicked(column, ascending);
}

BOOL CColorListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (hdr->code == NM_CUSTOMDRAW) {
            if (m_bSuspendColorDraw)
                return FALSE;   // the list draws as it would without us
            *pResult = OnCustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
            return TRUE;
        }
        if (hdr->code == LVN_COLUMNCLICK) {
            OnColumnClick(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem);
            return FALSE;   // the parent hears it as well
        }
    }
    return CMFCListCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

} // namespace VyUI
