#include "platform/mfc/CListCtrl.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

CListCtrl::CListCtrl() = default;

CListCtrl::~CListCtrl() = default;

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    const DWORD previous = m_dwExtendedStyle;
    m_dwExtendedStyle = dwNewStyle;
    return previous;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int, int, int)
{
    if (nCol < 0)
        return -1;
    const size_t at = std::min(static_cast<size_t>(nCol), m_columns.size());
    m_columns.insert(m_columns.begin() + static_cast<std::ptrdiff_t>(at), CString(lpszColumnHeading));
    // Sub-items move with their column.
    for (Item& item : m_items)
        if (at < item.texts.size())
            item.texts.insert(item.texts.begin() + static_cast<std::ptrdiff_t>(at), CString());
    return static_cast<int>(at);
}

CString CListCtrl::GetColumnHeading(int nCol) const
{
    return nCol >= 0 && static_cast<size_t>(nCol) < m_columns.size() ? m_columns[static_cast<size_t>(nCol)]
                                                                      : CString();
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem)
{
    if (nItem < 0)
        return -1;
    const size_t at = std::min(static_cast<size_t>(nItem), m_items.size());
    Item item;
    item.texts.emplace_back(lpszItem);
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return static_cast<int>(at);
}

BOOL CListCtrl::DeleteAllItems()
{
    m_items.clear();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText)
{
    if (nItem < 0 || static_cast<size_t>(nItem) >= m_items.size() || nSubItem < 0 ||
        (nSubItem > 0 && static_cast<size_t>(nSubItem) >= m_columns.size()))
        return FALSE;
    Item& item = m_items[static_cast<size_t>(nItem)];
    if (item.texts.size() <= static_cast<size_t>(nSubItem))
        item.texts.resize(static_cast<size_t>(nSubItem) + 1);
    item.texts[static_cast<size_t>(nSubItem)] = CString(lpszText);
    return TRUE;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (nItem < 0 || static_cast<size_t>(nItem) >= m_items.size() || nSubItem < 0)
        return CString();
    const Item& item = m_items[static_cast<size_t>(nItem)];
    return static_cast<size_t>(nSubItem) < item.texts.size() ? item.texts[static_cast<size_t>(nSubItem)] : CString();
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    if (nItem < 0 || static_cast<size_t>(nItem) >= m_items.size())
        return FALSE;
    m_items[static_cast<size_t>(nItem)].data = dwData;
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    return nItem >= 0 && static_cast<size_t>(nItem) < m_items.size() ? m_items[static_cast<size_t>(nItem)].data : 0;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    if (nItem < -1 || nItem >= static_cast<int>(m_items.size()))
        return FALSE;
    const auto apply = [&](Item& item) { item.state = (item.state & ~nMask) | (nState & nMask); };
    if (nItem == -1) {
        for (Item& item : m_items)
            apply(item);
    } else {
        if (m_bSingleSelection && (nMask & nState & LVIS_SELECTED))
            for (Item& item : m_items)
                item.state &= ~LVIS_SELECTED;
        apply(m_items[static_cast<size_t>(nItem)]);
    }
    if (m_bSingleSelection && nItem == -1 && (nMask & nState & LVIS_SELECTED)) {
        // Only the first item can stay selected.
        for (size_t i = 1; i < m_items.size(); ++i)
            m_items[i].state &= ~LVIS_SELECTED;
    }
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return nItem >= 0 && static_cast<size_t>(nItem) < m_items.size() ? m_items[static_cast<size_t>(nItem)].state & nMask
                                                                      : 0;
}

UINT CListCtrl::GetSelectedCount() const
{
    return static_cast<UINT>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; }));
}

// A position is the selected item's index + 1 (0: the walk is over).
POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].state & LVIS_SELECTED)
            return reinterpret_cast<POSITION>(i + 1);
    return nullptr;
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    const size_t index = reinterpret_cast<size_t>(pos) - 1;
    pos = nullptr;
    for (size_t i = index + 1; i < m_items.size(); ++i)
        if (m_items[i].state & LVIS_SELECTED) {
            pos = reinterpret_cast<POSITION>(i + 1);
            break;
        }
    return static_cast<int>(index);
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    if (!pfnCompare)
        return FALSE;
    // The items stay where they are while the comparison runs (it may read
    // them by index), and move once the order is known.
    std::vector<size_t> order(m_items.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return pfnCompare(static_cast<LPARAM>(m_items[a].data), static_cast<LPARAM>(m_items[b].data),
                          static_cast<LPARAM>(dwData)) < 0;
    });
    std::vector<Item> sorted;
    sorted.reserve(m_items.size());
    for (size_t index : order)
        sorted.push_back(std::move(m_items[index]));
    m_items = std::move(sorted);
    return TRUE;
}
