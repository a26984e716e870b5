// CListCtrl: a list view in report view (columns of text, one row per item),
// headless.
//
// The control keeps its columns (in its header control: caption, format,
// width) and items: each item has one text per column (sub-item 0 is the
// item text), a 32-bit state (LVIS_SELECTED, LVIS_FOCUSED) and an
// application value (item data). With LVS_OWNERDATA the control keeps only
// the number of items (SetItemCountEx) and their states; it asks its parent
// for every text it needs with LVN_GETDISPINFO. With LVS_SORTASCENDING
// InsertItem places an item by its text, letter case ignored.
//
// A dialog that binds the control to one of its list fields (DDX_Control)
// shows this content through the user-interface back end and writes the
// user's selection back into the item states (CDialog.h); single selection
// (SetSingleSelection, or the LVS_SINGLESEL style) keeps at most one item
// selected. A control that is a window tells its parent LVN_ITEMCHANGED for
// every state change.
//
// Input of a control that is a window, with fixed metrics (a header row of
// 20 pixels, then rows of 17 pixels, columns as wide as their widths): a
// press on a row selects it (Ctrl toggles, Shift extends from the focused
// item), focuses it and sends NM_CLICK; a double click NM_DBLCLK; a press on
// the header LVN_COLUMNCLICK for that column (ClickColumnHeader does the
// same); keys LVN_KEYDOWN, then Up and Down move focus and selection.
// Painting follows the custom-draw protocol down to sub-items (NM_CUSTOMDRAW
// with NMLVCUSTOMDRAW): each cell is filled with its text background colour.
//
// SortItems orders the items by a comparison of their item data, as the
// Windows control does; the items keep their indices while the comparison
// runs (it may read them). The comparison must be a strict weak order (it is
// used with std::stable_sort, so items that compare equal keep their order).
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/Position.h"

#include "platform/mfc/CWnd.h"
#include "platform/win32/AtlTypes.h"

#include <vector>

// Item states.
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
// Item fields (LVITEM::mask, NMLISTVIEW::uChanged).
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_IMAGE = 0x0002;
inline constexpr UINT LVIF_PARAM = 0x0004;
inline constexpr UINT LVIF_STATE = 0x0008;
// Styles.
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SMALLICON = 0x0002;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_SORTASCENDING = 0x0010;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;
// SetItemCountEx flags.
inline constexpr DWORD LVSICF_NOINVALIDATEALL = 0x0001;
inline constexpr DWORD LVSICF_NOSCROLL = 0x0002;
// SetColumnWidth special widths.
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
// GetNextItem flags.
inline constexpr UINT LVNI_ALL = 0x0000;
inline constexpr UINT LVNI_FOCUSED = 0x0001;
inline constexpr UINT LVNI_SELECTED = 0x0002;
// Extended styles.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x00000001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x00000020;
// Column formats.
inline constexpr int LVCFMT_LEFT = 0x0000;

// List-view notification codes (Windows numbering, wide forms).
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_COLUMNCLICK = static_cast<UINT>(-108);
inline constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);
inline constexpr UINT LVN_GETDISPINFO = static_cast<UINT>(-177);

struct LVITEM {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};
using LPLVITEM = LVITEM*;

struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
    UINT uKeyFlags = 0;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iSubItem = 0;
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

using PFNLVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);

// Header item fields (HDITEM::mask) and formats.
inline constexpr UINT HDI_WIDTH = 0x0001;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr int HDF_SORTUP = 0x0400;
inline constexpr int HDF_SORTDOWN = 0x0200;

struct HDITEM {
    UINT mask = 0;
    int cxy = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int fmt = 0;
};

class CListCtrl;

// The header of a report list: its columns' captions, formats and widths,
// and (for the feature pack's header) one sort column with its direction,
// shown as a sort mark (HDF_SORTUP or HDF_SORTDOWN in that column's format).
class CHeaderCtrl {
public:
    explicit CHeaderCtrl(CListCtrl& list) : m_list(list) {}
    virtual ~CHeaderCtrl() = default;
    int GetItemCount() const;
    // HDI_TEXT copies the caption into pszText (cut to cchTextMax - 1).
    BOOL GetItem(int nPos, HDITEM* pHeaderItem) const;
    BOOL SetItem(int nPos, HDITEM* pHeaderItem);

protected:
    CListCtrl& m_list;
};

class CMFCHeaderCtrl : public CHeaderCtrl {
public:
    using CHeaderCtrl::CHeaderCtrl;
    // bAdd (a multi-column sort) is not supported and changes nothing else.
    void SetSortColumn(int iColumn, bool bIsAscending = true, BOOL bAdd = FALSE);
    int GetSortColumn() const { return m_nSortColumn; }
    bool IsAscending() const { return m_bAscending; }
    // The format bits a column shows: HDF_SORTUP / HDF_SORTDOWN on the sort column.
    int GetSortMark(int iColumn) const;

private:
    int m_nSortColumn = -1;
    bool m_bAscending = true;
};

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)

public:
    CListCtrl();
    ~CListCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    CHeaderCtrl* GetHeaderCtrl() { return &m_header; }

    DWORD GetExtendedStyle() const { return m_dwExtendedStyle; }
    // Returns the previous extended style.
    DWORD SetExtendedStyle(DWORD dwNewStyle);
    // Single selection (the LVS_SINGLESEL style of the template).
    void SetSingleSelection(bool single) { m_bSingleSelection = single; }
    bool IsSingleSelection() const { return m_bSingleSelection || (GetStyle() & LVS_SINGLESEL) != 0; }
    bool IsOwnerData() const { return (GetStyle() & LVS_OWNERDATA) != 0; }

    // Inserts a column before nCol (at the end when past it); its index, or
    // -1 for a negative nCol. nFormat, nWidth and nSubItem are kept only as
    // the control's look.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
    CString GetColumnHeading(int nCol) const;
    // LVSCW_AUTOSIZE_USEHEADER: the caption's extent plus 12 pixels of
    // margins; LVSCW_AUTOSIZE: the widest text of the column (captions
    // included) plus 12. FALSE for no such column.
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnWidth(int nCol) const;
    BOOL DeleteColumn(int nCol);

    // Inserts an item before nItem (at the end when past it) with its text
    // and no state; its index, or -1 for a negative nItem.
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int GetItemCount() const;
    // Owner data: the number of items (their states start cleared).
    BOOL SetItemCountEx(int iCount, DWORD dwFlags = LVSICF_NOINVALIDATEALL);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    // FALSE for an item or sub-item that does not exist.
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    // Empty for an item or sub-item that does not exist. Owner data: asked
    // of the parent (LVN_GETDISPINFO).
    CString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;

    // Sets the bits of nMask to those of nState. nItem -1: every item. With
    // single selection, selecting an item clears the others. FALSE for an
    // item that does not exist.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    UINT GetSelectedCount() const;
    // The next item after nItem (-1: from the start) with the state flags
    // (LVNI_SELECTED, LVNI_FOCUSED; LVNI_ALL: any); -1 when none.
    int GetNextItem(int nItem, int nFlags) const;
    // The item at a point of the client area, -1 for none.
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const;
    int GetTopIndex() const { return m_nTopIndex; }
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL RedrawItems(int nFirst, int nLast);

    // The user's click on a column header: LVN_COLUMNCLICK to the parent.
    void ClickColumnHeader(int nCol);

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnPrintClient(CDC* pDC) override;

    static constexpr int kHeaderHeight = 20;
    static constexpr int kRowHeight = 17;
    // A walk over the selected items in item order.
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& pos) const;

    // Orders the items by pfnCompare(data1, data2, dwData) (< 0: first
    // before second).
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);

protected:
    virtual void PaintInto(CDC* pDC);
    // The header object (a feature-pack list replaces it by its own).
    CMFCHeaderCtrl& Header() { return m_header; }
    const CMFCHeaderCtrl& Header() const { return m_header; }

private:
    friend class CHeaderCtrl;
    struct Column {
        CString text;
        int format = LVCFMT_LEFT;
        int width = 0;
    };
    struct Item {
        std::vector<CString> texts;   // one per column at least for sub-item 0
        UINT state = 0;
        DWORD_PTR data = 0;
    };
    UINT* StateOf(int nItem);
    UINT StateValue(int nItem) const;
    // Sets one item's state bits and reports the change (LVN_ITEMCHANGED).
    void ChangeState(int nItem, UINT nState, UINT nMask);
    void SelectOnly(int nItem);

    DWORD m_dwExtendedStyle = 0;
    bool m_bSingleSelection = false;
    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    std::vector<UINT> m_ownerStates;   // owner data: one state per item
    CMFCHeaderCtrl m_header{*this};
    int m_nTopIndex = 0;
    int m_nAnchor = -1;
};
