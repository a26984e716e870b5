// DragableTree: the multiple-selection tree with reordering by drag and drop
// (a drawn insertion line and a drop-target search that follows the tree's
// levels), three-state check boxes (a grey third state the control keeps
// itself) and recursive expansion. Abstract: a derived tree decides what
// may be dragged (OnCanDrag), where it may be dropped (OnCanDrop) and what a
// drop does (OnDrop). In the hooks, after is a real item or TVI_FIRST /
// TVI_LAST, parent a real item or TVI_ROOT.
//
// A drag runs from the begin-drag notification (the tree view's or
// CMultiTree's, reflected) to the left button's release, with the mouse
// captured; refused drops do nothing and show nothing.
//
// User-interface thread only.
#pragma once

#include "ui/CMultiTree.h"

class CImageList;

#include <set>

namespace VyUI {

class DragableTree : public CMultiTree {
    DECLARE_DYNAMIC(DragableTree)

public:
    DragableTree();
    ~DragableTree() override;

    // Expands or collapses every item (only those of the set when given),
    // children first.
    void ExpandAll(bool bExpand, const std::set<HTREEITEM>* pOnly = nullptr);
    // 0 or 1 from the check box, 2 for the grey third state.
    int GetCheck3(HTREEITEM hItem) const;
    void SetCheck3(HTREEITEM hItem, int nCheck);
    int GetCheck(HTREEITEM hItem) const { return CTreeCtrl::GetCheck(hItem); }
    void SetCheck(HTREEITEM hItem, int nCheck) { CTreeCtrl::SetCheck(hItem, nCheck); }
    void Use3StateCheck(bool bUse) { m_bUse3State = bUse; }

    HTREEITEM GetDragItem() const { return m_hDragItem; }
    bool IsDrawingLine() const { return m_bDrawLine; }
    CPoint GetLineStart() const { return m_ptLineStart; }
    CPoint GetLineEnd() const { return m_ptLineEnd; }

    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnCaptureChanged(CWnd* pWnd) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    // The drop target of a point (see the algorithm in the source).
    struct DropTarget {
        HTREEITEM parent = nullptr;
        HTREEITEM after = nullptr;
        bool isLine = false;
        int row = 0;
        int indent = 0;
    };
    DropTarget GetDropTarget(CPoint point) const;
    // Whether the item may go under parent after after (false for moves that
    // change nothing and drops into the item's own branch, else OnCanDrop).
    bool CanDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter) const;

protected:
    virtual bool OnCanDrag(HTREEITEM hItem) const = 0;
    virtual bool OnCanDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter) const = 0;
    virtual bool OnDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter, bool bShift, bool bControl) = 0;

    bool CanDrag(HTREEITEM hItem) const { return OnCanDrag(hItem); }
    // The palettes' look: the 16 by 16 pictures of a bitmap of this library
    // (black is transparent) as the normal image list, and the stock
    // user-interface font.
    void SetPicturesAndFont(CImageList& images, UINT nBitmapId);
    int GetIndentCount(HTREEITEM hItem) const;
    void SetDrawLinePoints(int row, int indent);
    bool DropProcess(CPoint point, bool bControl, bool bShift, HTREEITEM hDragItem);
    void ExpandSub(HTREEITEM hItem, bool bExpand, const std::set<HTREEITEM>* pOnly);

private:
    // Whether item is hAncestor or lies below it.
    bool IsSelfOrBelow(HTREEITEM hItem, HTREEITEM hAncestor) const;
    bool IsLastChildOf(HTREEITEM hItem, HTREEITEM hParent) const;
    HTREEITEM ParentOrRoot(HTREEITEM hItem) const;
    void OnBeginDrag(const NMTREEVIEW& nm);
    void EndDrag();
    LRESULT OnCustomDraw(NMTVCUSTOMDRAW& cd);

    HTREEITEM m_hDragItem = nullptr;
    bool m_bDrawLine = false;
    CPoint m_ptLineStart;
    CPoint m_ptLineEnd;
    CPoint m_ptLastLineStart;
    CPoint m_ptLastLineEnd;
    HTREEITEM m_hLastDropParent = nullptr;
    bool m_bUse3State = false;
    std::set<HTREEITEM> m_setGreyItem;
};

} // namespace VyUI
