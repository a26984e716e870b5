// CMultiTree: a tree control with multiple selection. The selected bit of
// each item stays apart from the caret (the focused item); items are
// selected with Ctrl and Shift clicks, Shift and Ctrl arrow keys and by a
// rubber band dragged over empty space, and every selection change is
// announced to the parent with the tree view's own TVN_SELCHANGING (a
// non-zero answer vetoes) and TVN_SELCHANGED. In state and mask arguments
// the value 1, unused by the tree view, stands for the focus (the caret).
// A displayed item is one whose ancestors are all expanded; display order
// is the tree view's next-visible walk.
//
// With single selection (SetMultiSelect(FALSE)) every click and key is the
// tree view's own.
//
// The click and band loops run inside the button-down handlers with the
// mouse captured: they take the messages already queued for the thread
// (mouse moves, the button release, keys, timers) and end when the queue
// holds no more (as at the end of a real drag), so that a release posted
// before the press decides between a click and a drag.
//
// User-interface thread only.
#pragma once

#include "platform/mfc/CTreeCtrl.h"

#include <list>
#include <utility>

namespace VyUI {

class CMultiTree : public CTreeCtrl {
    DECLARE_DYNAMIC(CMultiTree)

public:
    // A walk over items: answers (visit the children, go on with the next sibling).
    class Visitor {
    public:
        virtual ~Visitor() = default;
        virtual std::pair<bool, bool> operator()(HTREEITEM item) = 0;
    };

    CMultiTree();
    ~CMultiTree() override;

    UINT GetSelectedCount() const;
    HTREEITEM GetFirstSelectedItem() const;
    HTREEITEM GetNextSelectedItem(HTREEITEM hItem) const;
    void SelectAll(BOOL bSelect = TRUE);
    void SelectRange(HTREEITEM hFirst, HTREEITEM hLast, BOOL bOnly = TRUE);
    BOOL SelectChildren(HTREEITEM hParent, BOOL bSelect = TRUE, BOOL bRecurse = TRUE);
    // FALSE when the parent vetoed a selection change.
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    void SelectItem(HTREEITEM hItem);
    BOOL FocusItem(HTREEITEM hItem);
    HTREEITEM GetFocusedItem() const { return GetSelectedItem(); }
    BOOL IsSelected(HTREEITEM hItem) const { return (CTreeCtrl::GetItemState(hItem, TVIS_SELECTED) != 0); }
    BOOL IsExpanded(HTREEITEM hItem) const { return (CTreeCtrl::GetItemState(hItem, TVIS_EXPANDED) != 0); }
    BOOL IsEmulatedNotify() const { return m_bEmulatedNotify; }
    BOOL IsMultiSelect() const { return m_bMultiSelect; }
    BOOL SetMultiSelect(BOOL bMulti);
    BOOL SetBandingHit(BOOL bLabel);
    // The selected items in display order.
    void GetSelectedList(std::list<HTREEITEM>& list) const;
    void Traverse(HTREEITEM hItem, Visitor& visitor) const;
    // Position in the depth-first walk of all items (children before the
    // next sibling) from the first top-level item (0); -1 when not found.
    int GetItemIndex(HTREEITEM hItem) const;
    HTREEITEM GetItemByIndex(int index) const;

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    void OnButtonDown(BOOL bLeft, UINT nFlags, CPoint point);
    void DoPreSelection(HTREEITEM hItem, BOOL bLeft, UINT nFlags);
    void DoAction(HTREEITEM hItem, BOOL bLeft, UINT nFlags, CPoint point);
    void DoBanding(BOOL bLeft, UINT nFlags, CPoint point);
    void UpdateSelectionForRect(const CRect& rect, UINT nFlags, std::list<HTREEITEM>& remembered);
    void SelectAllIgnore(BOOL bSelect, HTREEITEM hIgnore);
    // Sends the notification to the parent with m_bEmulatedNotify set.
    LRESULT _SendNotify(NMHDR* pHdr);

private:
    void InvalidateSelectedLabels();
    // Whether the item exists and all its ancestors are expanded.
    bool IsDisplayed(HTREEITEM hItem) const;

    BOOL m_bMultiSelect = TRUE;
    HTREEITEM m_hAnchorItem = nullptr;
    BOOL m_bEmulatedNotify = FALSE;
    BOOL m_bBandLabelOnly = FALSE;
};

// Finds the walk position of an item.
class ItemIndexFinder : public CMultiTree::Visitor {
public:
    explicit ItemIndexFinder(HTREEITEM target) : m_hTarget(target) {}
    std::pair<bool, bool> operator()(HTREEITEM item) override;
    HTREEITEM m_hTarget;
    int m_nCount = 0;
    bool m_bFound = false;
};

// Finds the item at a walk position.
class ItemFinderByIndex : public CMultiTree::Visitor {
public:
    explicit ItemFinderByIndex(int index) : m_nRemaining(index) {}
    std::pair<bool, bool> operator()(HTREEITEM item) override;
    int m_nRemaining;
    HTREEITEM m_hResult = nullptr;
};

} // namespace VyUI
