// CListCtrl: a list view in report view (columns of text, one row per item),
// headless.
//
// The control keeps its columns and items: each item has one text per column
// (sub-item 0 is the item text), a 32-bit state (LVIS_SELECTED,
// LVIS_FOCUSED) and an application value (item data). A dialog that binds
// the control to one of its list fields (DDX_Control) shows this content
// through the user-interface back end and writes the user's selection back
// into the item states (CDialog.h); single selection (SetSingleSelection)
// keeps at most one item selected.
//
// SortItems orders the items by a comparison of their item data, as the
// Windows control does; the items keep their indices while the comparison
// runs (it may read them). The comparison must be a strict weak order (it is
// used with std::stable_sort, so items that compare equal keep their order).
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"
#include "platform/win32/AtlTypes.h"

#include <vector>

// Item states.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
// Item flags of NMLISTVIEW::uChanged.
inline constexpr UINT LVIF_STATE = 0x0008;
// Extended styles.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
// Column formats.
inline constexpr int LVCFMT_LEFT = 0x0000;

// List-view notification codes (Windows numbering).
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};
using LPNMLISTVIEW = NMLISTVIEW*;

// The position of a selected item in a walk (null: the walk is over).
struct __POSITION;
using POSITION = __POSITION*;

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)

public:
    CListCtrl();
    ~CListCtrl() override;

    DWORD GetExtendedStyle() const { return m_dwExtendedStyle; }
    // Returns the previous extended style.
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    // Single selection (the LVS_SINGLESEL style of the template).
    void SetSingleSelection(bool single) { m_bSingleSelection = single; }
    bool IsSingleSelection() const { return m_bSingleSelection; }

    // Inserts a column before nCol (at the end when past it); its index, or
    // -1 for a negative nCol. nFormat, nWidth and nSubItem are kept only as
    // the control's look.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CString GetColumnHeading(int nCol) const;

    // Inserts an item before nItem (at the end when past it) with its text
    // and no state; its index, or -1 for a negative nItem.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    BOOL DeleteAllItems();
    // FALSE for an item or sub-item that does not exist.
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    // Empty for an item or sub-item that does not exist.
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // Sets the bits of nMask to those of nState. nItem -1: every item. With
    // single selection, selecting an item clears the others. FALSE for an
    // item that does not exist.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    UINT GetSelectedCount() const;
    // A walk over the selected items in item order.
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;

    // Orders the items by pfnCompare(data1, data2, dwData) (< 0: first
    // before second).
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

private:
    struct Item {
        std::vector<CString> texts;   // one per column at least for sub-item 0
        UINT state = 0;
        DWORD_PTR data = 0;
    };

    DWORD m_dwExtendedStyle = 0;
    bool m_bSingleSelection = false;
    std::vector<CString> m_columns;
    std::vector<Item> m_items;
};
