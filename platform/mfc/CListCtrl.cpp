/*
 * Implements a list control with columns, together with its header. Items live in m_items with
 * their texts, state and data; an owner-data list keeps just one state per item in m_ownerStates
 * and asks its parent for texts. The header classes hold no columns of their own but read and
 * write the list's m_columns. Mouse, keyboard and SetItemState all change selection and focus
 * through ChangeState, which notifies the parent. Hit testing, item rectangles and painting share
 * one geometry: a header strip, then rows of fixed height starting at m_nTopIndex.
 */
#include "platform/mfc/CListCtrl.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/CustomDraw.h"
#include "platform/mfc/DialogTemplate.h"

#include <algorithm>
#include <cwctype>

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {

// Registration happens as a side effect of initialising this constant, under the same class name
// that CListCtrl::Create passes on. The value itself is not read, hence maybe_unused.
[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"SysListView32", [] { return std::make_unique<CListCtrl>(); });
    return true;
}();

constexpr int kColumnMargin = 12;

// MakeLower changes the string it is called on, so both arguments are copied first and the stored
// item texts keep their case.
int CompareNoCase(const CString& a, const CString& b)
{
    return CString(a).MakeLower().Compare(CString(b).MakeLower());
}

} // namespace

// ---- Header ------------------------------------------------------------------------------

int CHeaderCtrl::GetItemCount() const { return m_list.GetColumnCount(); }

// The mask selects which fields are filled; the others stay as the caller left them. For text the
// caller must supply both a buffer and its size, otherwise the text is skipped and the call still
// succeeds.
BOOL CHeaderCtrl::GetItem(int nPos, HDITEM* pHeaderItem) const
{
    if (!pHeaderItem || nPos < 0 || nPos >= GetItemCount())
        return FALSE;
    const CListCtrl::Column& column = m_list.m_columns[static_cast<size_t>(nPos)];
    if (pHeaderItem->mask & HDI_WIDTH)
        pHeaderItem->cxy = column.width;
    if (pHeaderItem->mask & HDI_FORMAT) {
        pHeaderItem->fmt = column.format;
        // A sort mark belongs to the header object, not to the column, so it is merged in on
        // reading, and only when the header is really a CMFCHeaderCtrl.
        if (const auto* mfc = dynamic_cast<const CMFCHeaderCtrl*>(this))
            pHeaderItem->fmt |= mfc->GetSortMark(nPos);
    }
    if ((pHeaderItem->mask & HDI_TEXT) && pHeaderItem->pszText && pHeaderItem->cchTextMax > 0) {
        // One place is kept for the terminating zero: with cchTextMax 4 the heading "Name" is
        // returned as "Nam" and a zero.
        const int n = std::min(column.text.GetLength(), pHeaderItem->cchTextMax - 1);
        std::copy_n(column.text.GetString(), n, pHeaderItem->pszText);
        pHeaderItem->pszText[n] = 0;
    }
    return TRUE;
}

BOOL CHeaderCtrl::SetItem(int nPos, HDITEM* pHeaderItem)
{
    if (!pHeaderItem || nPos < 0 || nPos >= GetItemCount())
        return FALSE;
    CListCtrl::Column& column = m_list.m_columns[static_cast<size_t>(nPos)];
    if (pHeaderItem->mask & HDI_WIDTH)
        column.width = std::max(pHeaderItem->cxy, 0);
    // The marks that GetItem merged in are stripped again. Otherwise a caller that reads a format,
    // changes it and writes it back would store the mark in the column, where it would stay after
    // the sort column moves.
    if (pHeaderItem->mask & HDI_FORMAT)
        column.format = pHeaderItem->fmt & ~(HDF_SORTUP | HDF_SORTDOWN);
    if (pHeaderItem->mask & HDI_TEXT)
        column.text = pHeaderItem->pszText ? pHeaderItem->pszText : L"";
    m_list.Invalidate();
    return TRUE;
}

void CMFCHeaderCtrl::SetSortColumn(int iColumn, bool bIsAscending, BOOL)
{
    m_nSortColumn = iColumn;
    m_bAscending = bIsAscending;
    m_list.Invalidate();
}

int CMFCHeaderCtrl::GetSortMark(int iColumn) const
{
    if (iColumn != m_nSortColumn || iColumn < 0)
        return 0;
    return m_bAscending ? HDF_SORTUP : HDF_SORTDOWN;
}

// ---- Columns and items ----------------------------------------------------------------------

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl() = default;

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"SysListView32", L"", dwStyle, rect, pParentWnd, nID);
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = dwNewStyle;
    return previous;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int)
{
    if (nCol < 0)
        return -1;
    // A position past the end appends: nCol 9 with 3 columns inserts at 3, and 3 is what the
    // caller gets back.
    const size_t at = std::min(static_cast<size_t>(nCol), m_columns.size());
    Column column;
    column.text = CString(lpszColumnHeading);
    column.format = nFormat;
    // A negative width asks for one that fits the heading; zero is kept as a real width.
    column.width = nWidth >= 0 ? nWidth : TextExtent(column.text.GetString()) + kColumnMargin;
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(column));
    // Sub-items move with their column.
    for (Item& item : m_items)
        if (at < item.texts.size())
            item.texts.insert(item.texts.begin() + static_cast<std::ptrdiff_t>(at), CString());
    Invalidate();
    return static_cast<int>(at);
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    m_columns.erase(m_columns.begin() + nCol);
    for (Item& item : m_items)
        if (static_cast<size_t>(nCol) < item.texts.size())
            item.texts.erase(item.texts.begin() + nCol);
    Invalidate();
    return TRUE;
}

CString CListCtrl::GetColumnHeading(int nCol) const
{
    return nCol >= 0 && static_cast<size_t>(nCol) < m_columns.size() ? m_columns[static_cast<size_t>(nCol)].text
                                                                      : CString();
}

// The two LVSCW values are negative, so they must be recognised before the last branch clamps
// negative widths to 0. LVSCW_AUTOSIZE measures the heading and the text of every item; in an
// owner-data list that means one LVN_GETDISPINFO to the parent per item.
BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    Column& column = m_columns[static_cast<size_t>(nCol)];
    if (cx == LVSCW_AUTOSIZE_USEHEADER) {
        column.width = TextExtent(column.text.GetString()) + kColumnMargin;
    } else if (cx == LVSCW_AUTOSIZE) {
        int widest = TextExtent(column.text.GetString());
        for (int i = 0; i < GetItemCount(); ++i)
            widest = std::max(widest, TextExtent(GetItemText(i, nCol).GetString()));
        column.width = widest + kColumnMargin;
    } else {
        column.width = std::max(cx, 0);
    }
    Invalidate();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    return nCol >= 0 && nCol < GetColumnCount() ? m_columns[static_cast<size_t>(nCol)].width : 0;
}

int CListCtrl::GetItemCount() const
{
    return IsOwnerData() ? static_cast<int>(m_ownerStates.size()) : static_cast<int>(m_items.size());
}

BOOL CListCtrl::SetItemCountEx(int iCount, DWORD dwFlags)
{
    if (iCount < 0)
        return FALSE;
    // Just an owner-data list takes its length from here: added items start with state 0, and
    // shrinking drops the states at the end. For an ordinary list the count is left alone and the
    // call still returns TRUE.
    if (IsOwnerData())
        m_ownerStates.resize(static_cast<size_t>(iCount), 0);
    if (!(dwFlags & LVSICF_NOINVALIDATEALL))
        Invalidate();
    return TRUE;
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    // Owner-data items have no storage to insert into; their number comes from SetItemCountEx.
    if (nItem < 0 || IsOwnerData())
        return -1;
    size_t at = std::min(static_cast<size_t>(nItem), m_items.size());
    Item item;
    item.texts.emplace_back(lpszItem);
    // A sorted list ignores nItem and looks for the first text greater than the new one. Because
    // the test is <= 0, equal texts are passed over: adding "b" to "a", "B", "c" gives index 2,
    // after "B".
    if (GetStyle() & LVS_SORTASCENDING) {
        at = 0;
        while (at < m_items.size() && CompareNoCase(m_items[at].texts[0], item.texts[0]) <= 0)
            ++at;
    }
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    Invalidate();
    return static_cast<int>(at);
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    if (IsOwnerData())
        m_ownerStates.erase(m_ownerStates.begin() + nItem);
    else
        m_items.erase(m_items.begin() + nItem);
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    m_items.clear();
    m_ownerStates.clear();
    m_nTopIndex = 0;
    m_nAnchor = -1;
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    if (IsOwnerData() || nItem < 0 || static_cast<size_t>(nItem) >= m_items.size() || nSubItem < 0 ||
        (nSubItem > 0 && static_cast<size_t>(nSubItem) >= m_columns.size()))
        return FALSE;
    Item& item = m_items[static_cast<size_t>(nItem)];
    // Texts grow on demand, so an item may hold fewer texts than there are columns. Setting
    // sub-item 3 on an item with one text adds empty ones for 1 and 2; GetItemText returns an
    // empty string for those still absent.
    if (item.texts.size() <= static_cast<size_t>(nSubItem))
        item.texts.resize(static_cast<size_t>(nSubItem) + 1);
    item.texts[static_cast<size_t>(nSubItem)] = CString(lpszText);
    Invalidate();
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0)
        return CString();
    // The parent may either write into the buffer or point pszText at a string of its own. Such a
    // string must be zero-terminated and still valid when the handler returns, since it is copied
    // only then. A null pszText counts as empty.
    if (IsOwnerData()) {
        wchar_t buffer[260] = {};
        NMLVDISPINFO info;
        info.hdr.code = LVN_GETDISPINFO;
        info.item.mask = LVIF_TEXT;
        info.item.iItem = nItem;
        info.item.iSubItem = nSubItem;
        info.item.pszText = buffer;
        info.item.cchTextMax = static_cast<int>(std::size(buffer));
        const_cast<CListCtrl*>(this)->NotifyParent(info.hdr);
        if (!info.item.pszText)
            return CString();
        // Ends the text even if the parent filled the whole buffer, so at most 259 characters
        // survive by this route.
        buffer[std::size(buffer) - 1] = 0;
        return CString(info.item.pszText == buffer ? buffer : info.item.pszText);
    }
    const Item& item = m_items[static_cast<size_t>(nItem)];
    return static_cast<size_t>(nSubItem) < item.texts.size() ? item.texts[static_cast<size_t>(nSubItem)] : CString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    if (IsOwnerData() || nItem < 0 || static_cast<size_t>(nItem) >= m_items.size())
        return FALSE;
    m_items[static_cast<size_t>(nItem)].data = dwData;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    return !IsOwnerData() && nItem >= 0 && static_cast<size_t>(nItem) < m_items.size()
               ? m_items[static_cast<size_t>(nItem)].data
               : 0;
}

// The pointer leads into one of the two vectors, so it must not be kept across anything that adds,
// removes or sorts items.
UINT* CListCtrl::StateOf(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return nullptr;
    return IsOwnerData() ? &m_ownerStates[static_cast<size_t>(nItem)] : &m_items[static_cast<size_t>(nItem)].state;
}

UINT CListCtrl::StateValue(int nItem) const
{
    if (nItem < 0 || nItem >= GetItemCount())
        return 0;
    return IsOwnerData() ? m_ownerStates[static_cast<size_t>(nItem)] : m_items[static_cast<size_t>(nItem)].state;
}

// Only bits in nMask are replaced: a state of 3 with nState 0 and nMask 2 becomes 1. The parent
// hears LVN_ITEMCHANGED only when the value really changed, so callers may loop over all items
// without flooding it. Without a window the state still changes, silently.
void CListCtrl::ChangeState(int nItem, UINT nState, UINT nMask)
{
    UINT* state = StateOf(nItem);
    if (!state)
        return;
    const UINT old = *state;
    *state = (old & ~nMask) | (nState & nMask);
    if (*state == old || !m_hWnd)
        return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = nItem;
    nm.uNewState = *state;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = static_cast<LPARAM>(GetItemData(nItem));
    NotifyParent(nm.hdr);
    Invalidate();
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    const int count = GetItemCount();
    if (nItem < -1 || nItem >= count)
        return FALSE;
    // Index -1 addresses every item. In a single-selection list this first selects them all and
    // then clears all but item 0, so the parent sees both changes for the others.
    if (nItem == -1) {
        for (int i = 0; i < count; ++i)
            ChangeState(i, nState, nMask);
        if (IsSingleSelection() && (nMask & nState & LVIS_SELECTED))
            for (int i = 1; i < count; ++i)   // only the first item can stay selected
                ChangeState(i, 0, LVIS_SELECTED);
        return TRUE;
    }
    // The other items are cleared before nItem is set, so the parent hears of the lost selection
    // first and two items are not selected at once. Focus below follows the same order, but in
    // lists of either kind, as there is one focused item at most.
    if (IsSingleSelection() && (nMask & nState & LVIS_SELECTED))
        for (int i = 0; i < count; ++i)
            if (i != nItem)
                ChangeState(i, 0, LVIS_SELECTED);
    if (nMask & nState & LVIS_FOCUSED)
        for (int i = 0; i < count; ++i)
            if (i != nItem)
                ChangeState(i, 0, LVIS_FOCUSED);
    ChangeState(nItem, nState, nMask);
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const { return StateValue(nItem) & nMask; }

UINT CListCtrl::GetSelectedCount() const
{
    UINT n = 0;
    for (int i = 0; i < GetItemCount(); ++i)
        if (StateValue(i) & LVIS_SELECTED)
            ++n;
    return n;
}

// Searches strictly after nItem, so -1 starts at item 0. An item must have all the requested bits:
// selected and focused together match only an item that is both. With neither flag wanted is 0 and
// the very next item matches.
int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    const UINT wanted = (nFlags & LVNI_SELECTED ? LVIS_SELECTED : 0u) | (nFlags & LVNI_FOCUSED ? LVIS_FOCUSED : 0u);
    for (int i = std::max(nItem + 1, 0); i < GetItemCount(); ++i)
        if ((StateValue(i) & wanted) == wanted)
            return i;
    return -1;
}

// A position is the selected item's index + 1 (0: the walk is over).
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int first = GetNextItem(-1, LVNI_SELECTED);
    return first < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<size_t>(first) + 1);
}

// The position must not be null on entry. With items 0 and 3 selected the walk starts at position
// 1; the first call returns 0 and leaves position 4, the second returns 3 and leaves null. The
// next item is looked up before returning, so the caller may deselect the returned item without
// losing its place.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const size_t index = reinterpret_cast<size_t>(pos) - 1;
    const int next = GetNextItem(static_cast<int>(index), LVNI_SELECTED);
    pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(static_cast<size_t>(next) + 1);
    return static_cast<int>(index);
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    if (!pfnCompare || IsOwnerData())
        return FALSE;
    // The items stay where they are while the comparison runs (it may read
    // them by index), and move once the order is known.
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The callback gets the two items' data values, not their indexes. A stable sort keeps items
    // that compare equal in their present order, so sorting by one column and then another keeps
    // the first order within ties.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return pfnCompare(static_cast<LPARAM>(m_items[a].data), static_cast<LPARAM>(m_items[b].data),
                          static_cast<LPARAM>(dwData)) < 0;
    });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    // Each index occurs once in order, so no item is moved from twice; state and data travel with
    // the texts.
    for (size_t index : order)
        sorted.push_back(std::move(m_items[index]));
    m_items = std::move(sorted);
    Invalidate();
    return TRUE;
}

// ---- Geometry and input -------------------------------------------------------------------------

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    CRect client;
    GetClientRect(&client);
    int total = 0;
    for (const Column& c : m_columns)
        total += c.width;
    // A point in the header gives -1. Below it, whole rows are counted and the scroll offset
    // added: with m_nTopIndex 5, a point 2 rows below the header's lower edge is in row 7.
    const int row = pt.y < kHeaderHeight ? -1 : (pt.y - kHeaderHeight) / kRowHeight + m_nTopIndex;
    const bool inside = pt.x >= 0 && pt.x < std::max(total, 1) && row >= 0 && row < GetItemCount();
    if (pFlags)
        *pFlags = inside ? 0x0004u /* LVHT_ONITEMLABEL */ : 0x0001u /* LVHT_NOWHERE */;
    return inside ? row : -1;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT) const
{
    if (!lpRect || nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    int total = 0;
    for (const Column& c : m_columns)
        total += c.width;
    // The rectangle follows scrolling and is not clipped: with m_nTopIndex 5, item 3 lies two rows
    // above the first visible one, and the call still succeeds.
    const int top = kHeaderHeight + (nItem - m_nTopIndex) * kRowHeight;
    *lpRect = RECT{0, top, total, top + kRowHeight};
    return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int, CRect& ref) const
{
    if (iSubItem < 0 || iSubItem >= GetColumnCount() || !GetItemRect(iItem, &ref, 0))
        return FALSE;
    int left = 0;
    for (int c = 0; c < iSubItem; ++c)
        left += m_columns[static_cast<size_t>(c)].width;
    ref.left = left;
    ref.right = left + m_columns[static_cast<size_t>(iSubItem)].width;
    return TRUE;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    CRect client;
    GetClientRect(&client);
    // Only rows that fit completely count, and at least one, so a tiny window still scrolls. With
    // 10 rows and top index 0, item 12 moves the top to 3, which makes 12 the last full row.
    const int rows = std::max((client.Height() - kHeaderHeight) / kRowHeight, 1);
    if (nItem < m_nTopIndex)
        m_nTopIndex = nItem;
    else if (nItem >= m_nTopIndex + rows)
        m_nTopIndex = nItem - rows + 1;
    return TRUE;
}

BOOL CListCtrl::RedrawItems(int, int)
{
    Invalidate();
    return TRUE;
}

void CListCtrl::ClickColumnHeader(int nCol)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return;
    NMLISTVIEW nm;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = nCol;
    NotifyParent(nm.hdr);
}

void CListCtrl::SelectOnly(int nItem)
{
    // SetItemState clears other selections only in a single-selection list, so they are cleared
    // here for both kinds. The call after the loop also takes the focus away from its former
    // holder.
    for (int i = 0; i < GetItemCount(); ++i)
        if (i != nItem)
            ChangeState(i, 0, LVIS_SELECTED);
    SetItemState(nItem, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CListCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    // Header clicks end here whether or not a column was hit: they leave the selection alone and
    // send no NM_CLICK.
    if (point.y < kHeaderHeight) {
        int left = 0;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int right = left + m_columns[static_cast<size_t>(c)].width;
            if (point.x >= left && point.x < right) {
                ClickColumnHeader(c);
                return;
            }
            left = right;
        }
        return;
    }
    const int item = HitTest(point);
    if (item >= 0) {
        if ((nFlags & MK_CONTROL) && !IsSingleSelection()) {
            // The selection bit is flipped and passed under the mask, so a selected item hands
            // over LVIS_FOCUSED alone and is thereby deselected, while it still takes the focus.
            SetItemState(item, (GetItemState(item, LVIS_SELECTED) ^ LVIS_SELECTED) | LVIS_FOCUSED,
                         LVIS_SELECTED | LVIS_FOCUSED);
            m_nAnchor = item;
        } else if ((nFlags & MK_SHIFT) && !IsSingleSelection()) {
            // The range runs from the anchor, which this branch leaves in place so that further
            // shift clicks pivot on it: with anchor 2, a click on 5 selects 2 to 5, and a
            // following click on 0 selects 0 to 2. Without an anchor the focused item serves, or
            // else item 0.
            const int anchor = m_nAnchor >= 0 ? m_nAnchor : std::max(GetNextItem(-1, LVNI_FOCUSED), 0);
            for (int i = 0; i < GetItemCount(); ++i) {
                const bool in = i >= std::min(anchor, item) && i <= std::max(anchor, item);
                ChangeState(i, in ? LVIS_SELECTED : 0u, LVIS_SELECTED);
            }
            SetItemState(item, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
            SelectOnly(item);
            m_nAnchor = item;
        }
    } else if (!(nFlags & (MK_CONTROL | MK_SHIFT))) {
        // A plain click on empty space drops the selection; with Ctrl or Shift held it is kept, so
        // that a missed click does not undo a multiple selection.
        for (int i = 0; i < GetItemCount(); ++i)
            ChangeState(i, 0, LVIS_SELECTED);
    }
    // Sent after the selection is updated, so the parent can already read the new state. A click
    // beside the items arrives with iItem -1.
    NMITEMACTIVATE nm;
    nm.hdr.code = NM_CLICK;
    nm.iItem = item;
    nm.ptAction = point;
    nm.uKeyFlags = nFlags;
    NotifyParent(nm.hdr);
}

void CListCtrl::OnLButtonUp(UINT, CPoint) {}

void CListCtrl::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    NMITEMACTIVATE nm;
    nm.hdr.code = NM_DBLCLK;
    nm.iItem = HitTest(point);
    nm.ptAction = point;
    nm.uKeyFlags = nFlags;
    NotifyParent(nm.hdr);
}

void CListCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    NMLVKEYDOWN nm;
    nm.hdr.code = LVN_KEYDOWN;
    nm.wVKey = static_cast<WORD>(nChar);
    // The parent hears of the key before the list acts on it, and the focus is read afterwards, so
    // changes the handler makes to items or focus are taken into account.
    NotifyParent(nm.hdr);
    const int focused = GetNextItem(-1, LVNI_FOCUSED);
    int target = -1;
    if (static_cast<int>(nChar) == VK_UP)
        target = focused > 0 ? focused - 1 : 0;
    else if (static_cast<int>(nChar) == VK_DOWN)
        target = std::min(focused + 1, GetItemCount() - 1);
    // Without a focused item both arrows go to item 0. At the ends the target stays put: with 5
    // items and focus on 4, Down gives min(5, 4). In an empty list Up gives 0 and Down -1, and
    // both fail this test.
    if (target >= 0 && target < GetItemCount()) {
        SelectOnly(target);
        EnsureVisible(target, FALSE);
    }
}

void CListCtrl::PaintInto(CDC* pDC)
{
    if (!pDC || !pDC->m_hDC)
        return;
    CRect client;
    GetClientRect(&client);
    NMLVCUSTOMDRAW cd;
    const LRESULT answer = BeginCustomDraw(*this, *pDC, client, cd.nmcd);
    // One row more than fits completely, so that a row cut off by the lower edge is painted too:
    // room for two and a half rows gives 3.
    const int rows = std::max((client.Height() - kHeaderHeight) / kRowHeight + 1, 0);
    for (int item = m_nTopIndex; item < GetItemCount() && item < m_nTopIndex + rows; ++item) {
        LRESULT itemAnswer = CDRF_DODEFAULT;
        const bool selected = (StateValue(item) & LVIS_SELECTED) != 0;
        // The parent is asked in stages. Unless its first answer requests item notifications,
        // itemAnswer stays at the default and no cell notifications follow either;
        // CDRF_SKIPDEFAULT for an item leaves out all its cells.
        if (answer & CDRF_NOTIFYITEMDRAW) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
            cd.nmcd.uItemState = selected ? 1u : 0u;
            cd.nmcd.lItemlParam = static_cast<LPARAM>(GetItemData(item));
            GetItemRect(item, &cd.nmcd.rc, 0);
            cd.iSubItem = 0;
            itemAnswer = NotifyParent(cd.nmcd.hdr);
            if (itemAnswer & CDRF_SKIPDEFAULT)
                continue;
        }
        for (int sub = 0; sub < GetColumnCount(); ++sub) {
            CRect cell;
            GetSubItemRect(item, sub, 0, cell);
            // Colours are reset for each cell before the parent is asked, so what it sets for one
            // cell does not leak into the next. They are read back from cd only after the
            // notification, which is how a handler recolours a cell.
            cd.clrText = RGB(0, 0, 0);
            cd.clrTextBk = RGB(255, 255, 255);
            if (itemAnswer & CDRF_NOTIFYSUBITEMDRAW) {
                cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
                cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
                cd.nmcd.rc = cell;
                cd.iSubItem = sub;
                if (NotifyParent(cd.nmcd.hdr) & CDRF_SKIPDEFAULT)
                    continue;
            }
            DrawCellText(*pDC, cell, GetItemText(item, sub).GetString(), cd.clrText, cd.clrTextBk);
        }
    }
    EndCustomDraw(*this, answer, client, cd.nmcd);
}

void CListCtrl::OnPrintClient(CDC* pDC) { PaintInto(pDC); }
