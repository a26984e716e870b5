// CTreeCtrl: the tree view control, headless.
//
// Items form a tree under the invisible root (TVI_ROOT); each has a text, a
// normal and a selected image index, a state (TVIS_SELECTED, TVIS_EXPANDED,
// TVIS_DROPHILITED, the state image index in TVIS_STATEIMAGEMASK: 1 an
// unticked and 2 a ticked check box with TVS_CHECKBOXES) and an application
// value (item data). An item is displayed when all its ancestors are
// expanded; display order is the depth-first order of displayed items.
//
// Fixed metrics make hit tests reproducible: every row is GetItemHeight()
// (16) pixels high, each level indents GetIndent() (19) pixels (one more
// level with TVS_LINESATROOT and buttons or lines), and a row holds from its
// level's left edge the check box (16 pixels, with TVS_CHECKBOXES), the
// image (16 pixels, with a normal image list), a gap of 1 pixel and the
// label (the text's extent, DialogTemplate.h, plus 3 pixels on each side).
// The button of an item with children lies in the indent just left of its
// level. The vertical scroll position counts rows, the horizontal pixels.
//
// The caret is the selected item of the tree view; moving it sends
// TVN_SELCHANGING (a non-zero answer vetoes) and TVN_SELCHANGED to the
// parent. Expanding or collapsing by the user sends TVN_ITEMEXPANDING (a
// non-zero answer vetoes) and TVN_ITEMEXPANDED; Expand() sends them only the
// first time an item is expanded, as the Windows control does. Collapsing an
// ancestor of the caret moves the caret to it. DeleteItem sends
// TVN_DELETEITEM for every deleted item, children before their parent; a
// deleted caret passes to the next sibling, the previous one or the parent.
//
// Default input handling (what the derived classes' "default processing"
// reaches by calling these members): a left press gives the tree the focus,
// toggles a button or a check box, or selects the item under it; moving
// beyond the drag distance (GetSystemMetrics SM_CXDRAG, SM_CYDRAG) with the
// button still down sends TVN_BEGINDRAG (unless TVS_DISABLEDRAGDROP), a
// release without such a move NM_CLICK. A double click sends NM_DBLCLK and,
// when the parent answers 0, toggles the item. A right press and release
// sends NM_RCLICK and, when the parent answers 0, WM_CONTEXTMENU to the
// tree. Keys: TVN_KEYDOWN, then Up and Down move the caret among displayed
// items (with Ctrl they scroll a line instead),
// Left collapses or goes to the parent, Right expands or goes to the
// first child, Space toggles the caret's check box, F2 edits its label.
//
// Label editing: EditLabel sends TVN_BEGINLABELEDIT (non-zero refuses) and
// opens an edit control child holding the text; EndEditLabelNow sends
// TVN_ENDLABELEDIT with the edited text (null when cancelled) and sets the
// text when the parent answers non-zero.
//
// Painting (OnPaint, PrintClient) follows the custom-draw protocol:
// NM_CUSTOMDRAW at the pre-paint stage, per displayed item when asked, and
// at the post-paint stage when asked.
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CWnd.h"

#include <cstdint>
#include <memory>
#include <unordered_set>

class CEdit;
class CImageList;

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));
inline const HTREEITEM TVI_SORT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFD));

// Styles.
inline constexpr DWORD TVS_HASBUTTONS = 0x0001;
inline constexpr DWORD TVS_HASLINES = 0x0002;
inline constexpr DWORD TVS_LINESATROOT = 0x0004;
inline constexpr DWORD TVS_EDITLABELS = 0x0008;
inline constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
inline constexpr DWORD TVS_CHECKBOXES = 0x0100;
// Item states.
inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_CUT = 0x0004;
inline constexpr UINT TVIS_DROPHILITED = 0x0008;
inline constexpr UINT TVIS_BOLD = 0x0010;
inline constexpr UINT TVIS_EXPANDED = 0x0020;
inline constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
inline constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }
// GetNextItem relations.
inline constexpr UINT TVGN_ROOT = 0x0000;
inline constexpr UINT TVGN_NEXT = 0x0001;
inline constexpr UINT TVGN_PREVIOUS = 0x0002;
inline constexpr UINT TVGN_PARENT = 0x0003;
inline constexpr UINT TVGN_CHILD = 0x0004;
inline constexpr UINT TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr UINT TVGN_NEXTVISIBLE = 0x0006;
inline constexpr UINT TVGN_PREVIOUSVISIBLE = 0x0007;
inline constexpr UINT TVGN_DROPHILITE = 0x0008;
inline constexpr UINT TVGN_CARET = 0x0009;
inline constexpr UINT TVGN_LASTVISIBLE = 0x000A;
// Expand codes and selection-change actions.
inline constexpr UINT TVE_COLLAPSE = 0x0001;
inline constexpr UINT TVE_EXPAND = 0x0002;
inline constexpr UINT TVE_TOGGLE = 0x0003;
inline constexpr UINT TVE_COLLAPSERESET = 0x8000;
inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;
inline constexpr UINT TVC_BYKEYBOARD = 0x0002;
// Hit-test flags.
inline constexpr UINT TVHT_NOWHERE = 0x0001;
inline constexpr UINT TVHT_ONITEMICON = 0x0002;
inline constexpr UINT TVHT_ONITEMLABEL = 0x0004;
inline constexpr UINT TVHT_ONITEMINDENT = 0x0008;
inline constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
inline constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
inline constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
inline constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
inline constexpr UINT TVHT_ABOVE = 0x0100;
inline constexpr UINT TVHT_BELOW = 0x0200;
inline constexpr UINT TVHT_TORIGHT = 0x0400;
inline constexpr UINT TVHT_TOLEFT = 0x0800;
// Image lists.
inline constexpr int TVSIL_NORMAL = 0;
inline constexpr int TVSIL_STATE = 2;
// Item fields (TVITEM::mask).
inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
// Notifications (Windows numbering, wide forms).
inline constexpr UINT TVN_KEYDOWN = static_cast<UINT>(-412);
inline constexpr UINT TVN_SELCHANGING = static_cast<UINT>(-450);
inline constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-451);
inline constexpr UINT TVN_ITEMEXPANDING = static_cast<UINT>(-454);
inline constexpr UINT TVN_ITEMEXPANDED = static_cast<UINT>(-455);
inline constexpr UINT TVN_BEGINDRAG = static_cast<UINT>(-456);
inline constexpr UINT TVN_BEGINRDRAG = static_cast<UINT>(-457);
inline constexpr UINT TVN_DELETEITEM = static_cast<UINT>(-458);
inline constexpr UINT TVN_BEGINLABELEDIT = static_cast<UINT>(-459);
inline constexpr UINT TVN_ENDLABELEDIT = static_cast<UINT>(-460);

struct TVITEM {
    UINT mask = 0;
    HTREEITEM hItem = nullptr;
    UINT state = 0;
    UINT stateMask = 0;
    LPWSTR pszText = nullptr;
    int cchTextMax = 0;
    int iImage = 0;
    int iSelectedImage = 0;
    int cChildren = 0;
    LPARAM lParam = 0;
};
using LPTVITEM = TVITEM*;

struct NMTREEVIEW {
    NMHDR hdr;
    UINT action = 0;
    TVITEM itemOld;
    TVITEM itemNew;
    POINT ptDrag{};
};
using LPNMTREEVIEW = NMTREEVIEW*;

struct NMTVDISPINFO {
    NMHDR hdr;
    TVITEM item;
};
using LPNMTVDISPINFO = NMTVDISPINFO*;

struct NMTVKEYDOWN {
    NMHDR hdr;
    WORD wVKey = 0;
    UINT flags = 0;
};

struct NMTVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText = 0;
    COLORREF clrTextBk = 0;
    int iLevel = 0;
};

struct TVHITTESTINFO {
    POINT pt{};
    UINT flags = 0;
    HTREEITEM hItem = nullptr;
};

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)

public:
    CTreeCtrl();
    ~CTreeCtrl() override;

    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // ---- Items -----------------------------------------------------------------------
    // Null when hParent is no item (nor TVI_ROOT) or hInsertAfter is no child
    // of it (nor TVI_FIRST, TVI_LAST, TVI_SORT).
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    // Whether the handle names a live item of this tree.
    bool IsItem(HTREEITEM hItem) const;
    UINT GetCount() const { return static_cast<UINT>(m_live.size()); }

    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetLastVisibleItem() const;
    HTREEITEM GetSelectedItem() const { return m_hCaret; }
    HTREEITEM GetDropHilightItem() const;
    BOOL ItemHasChildren(HTREEITEM hItem) const;

    CString GetItemText(HTREEITEM hItem) const;
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    // The tree view's own state setting: the bits of nStateMask become
    // those of nState (the caret is not moved by TVIS_SELECTED).
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL GetItem(TVITEM* pItem) const;
    BOOL SetItem(TVITEM* pItem);
    BOOL GetCheck(HTREEITEM hItem) const;
    BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);

    // ---- Selection and expansion ----------------------------------------------------
    // TVGN_CARET (also SelectItem), TVGN_DROPHILITE, TVGN_FIRSTVISIBLE.
    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
    BOOL SelectDropTarget(HTREEITEM hItem) { return Select(hItem, TVGN_DROPHILITE); }
    BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    // Expands the ancestors and scrolls the item into view.
    BOOL EnsureVisible(HTREEITEM hItem);

    // ---- Look ------------------------------------------------------------------------
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    CImageList* GetImageList(int nImageListType) const;
    int GetItemHeight() const { return m_nItemHeight; }
    int SetItemHeight(int cyHeight);
    UINT GetIndent() const { return m_nIndent; }
    void SetIndent(UINT nIndent) { m_nIndent = nIndent; }
    // Rows that fit into the client area.
    UINT GetVisibleCount() const;
    // The row of a displayed item (text only: the label); FALSE when the item
    // is not displayed.
    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    // The depth of an item: 0 for a top-level item.
    int GetItemLevel(HTREEITEM hItem) const;

    // ---- Label editing ---------------------------------------------------------------
    CEdit* EditLabel(HTREEITEM hItem);
    CEdit* GetEditControl() const { return m_pEdit; }
    BOOL EndEditLabelNow(BOOL fCancelWithoutSave);

    // ---- Default input handling (see above) -----------------------------------------
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnPrintClient(CDC* pDC) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Expands, collapses or toggles as the user does (always notifying);
    // FALSE when vetoed or nothing to do.
    BOOL ExpandByUser(HTREEITEM hItem, UINT nCode);
    // Moves the caret as the user does (with the action code).
    BOOL SelectByUser(HTREEITEM hItem, UINT nAction);

protected:
    // Paints the rows into the DC (custom draw included).
    virtual void PaintInto(CDC* pDC);

private:
    struct Item;
    Item* ToItem(HTREEITEM h) const;
    static HTREEITEM ToHandle(Item* item) { return reinterpret_cast<HTREEITEM>(item); }
    void Unlink(Item* item);
    void DeleteSubtree(Item* item);
    bool IsDisplayed(const Item* item) const;
    int DisplayRow(const Item* item) const;
    int LevelColumns(const Item* item) const;
    void FillItem(const Item* item, TVITEM& tv, UINT mask) const;
    BOOL MoveCaret(HTREEITEM hItem, UINT nAction);
    BOOL DoExpand(Item* item, UINT nCode, bool notify);

    Item* m_root;
    std::unordered_set<const Item*> m_live;
    HTREEITEM m_hCaret = nullptr;
    CImageList* m_pNormalImages = nullptr;
    CImageList* m_pStateImages = nullptr;
    int m_nItemHeight = 16;
    UINT m_nIndent = 19;
    int m_nScrollRow = 0;
    int m_nScrollX = 0;
    // A left press waiting to become a click or a drag.
    bool m_bPressPending = false;
    bool m_bRightPressPending = false;
    CPoint m_ptPress;
    HTREEITEM m_hPressItem = nullptr;
    CEdit* m_pEdit = nullptr;
    HTREEITEM m_hEditItem = nullptr;
    bool m_bEnding = false;
};
