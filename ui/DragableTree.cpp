/*
 * Adds item dragging and a third, grey check state to a tree control. The control's own
 * notifications come back through OnChildNotify, which starts drags, paints the extras and forgets
 * deleted items. During a drag, mouse moves and the release both ask GetDropTarget where the item
 * would go and CanDrop whether it may. A derived class decides through OnCanDrag and OnCanDrop,
 * and the move itself is left to its OnDrop. A non-null m_hDragItem marks a drag in progress.
 */
#include "ui/DragableTree.h"

#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/image/CFont.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "ui/PaletteResources.h"
#include "ui/UILibrary.h"

#include <algorithm>

namespace VyUI {

IMPLEMENT_DYNAMIC(DragableTree, CMultiTree)

DragableTree::DragableTree() = default;
DragableTree::~DragableTree() = default;

// Returns 2 for grey, 1 for checked, 0 for unchecked. Grey lives only in m_setGreyItem and hides
// the control's own check state.
int DragableTree::GetCheck3(HTREEITEM hItem) const
{
    if (m_setGreyItem.count(hItem))
        return 2;
    return CTreeCtrl::GetCheck(hItem) ? 1 : 0;
}

void DragableTree::SetCheck3(HTREEITEM hItem, int nCheck)
{
    // Going grey leaves the control's check state as it was; leaving grey sets it anew.
    if (nCheck == 2) {
        m_setGreyItem.insert(hItem);
    } else {
        m_setGreyItem.erase(hItem);
        CTreeCtrl::SetCheck(hItem, nCheck == 1);
    }
    Invalidate();
}

void DragableTree::SetPicturesAndFont(CImageList& images, UINT nBitmapId)
{
    {
        // Makes the bitmap load look in this library's resources; the scope ends the swap before
        // the font is set.
        Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
        CBitmap bitmap;
        bitmap.LoadBitmap(nBitmapId);
        // The images are 16 by 16 with black as the transparent colour. The list belongs to the
        // caller and must live as long as the tree shows it.
        images.Create(16, 16, ILC_COLOR8 | ILC_MASK, 0, 1);
        images.Add(&bitmap, RGB(0, 0, 0));
        SetImageList(&images, TVSIL_NORMAL);
    }
    SetFont(CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), TRUE);
}

void DragableTree::ExpandAll(bool bExpand, const std::set<HTREEITEM>* pOnly)
{
    ExpandSub(GetRootItem(), bExpand, pOnly);
}

// Handles hItem and its following siblings, each one's children before itself. With pOnly, items
// outside the set keep their state, but their children are still visited.
void DragableTree::ExpandSub(HTREEITEM hItem, bool bExpand, const std::set<HTREEITEM>* pOnly)
{
    for (HTREEITEM h = hItem; h; h = GetNextSiblingItem(h)) {
        ExpandSub(GetChildItem(h), bExpand, pOnly);
        if (!pOnly || pOnly->count(h))
            Expand(h, bExpand ? TVE_EXPAND : TVE_COLLAPSE);
    }
}

int DragableTree::GetIndentCount(HTREEITEM hItem) const
{
    // No item counts as level 1, the level of a folder's children; a root item is level 0. The
    // empty area under the tree therefore acts like a row at level 1 in GetDropTarget.
    if (!hItem)
        return 1;
    int count = 0;
    for (HTREEITEM p = GetParentItem(hItem); p; p = GetParentItem(p))
        ++count;
    return count;
}

void DragableTree::SetDrawLinePoints(int row, int indent)
{
    CRect client;
    GetClientRect(&client);
    // The line runs along the lower edge of the row: with 16-pixel rows, row 2 gives y = 48, and
    // row -1 gives the top of the window.
    const int y = (row + 1) * GetItemHeight();
    m_ptLineStart = CPoint(indent * static_cast<int>(GetIndent()) + client.left + 16, y);
    m_ptLineEnd = CPoint(client.right, y);
}

bool DragableTree::IsSelfOrBelow(HTREEITEM hItem, HTREEITEM hAncestor) const
{
    for (HTREEITEM h = hItem; h; h = GetParentItem(h))
        if (h == hAncestor)
            return true;
    return false;
}

bool DragableTree::IsLastChildOf(HTREEITEM hItem, HTREEITEM hParent) const
{
    return ParentOrRoot(hItem) == hParent && !GetNextSiblingItem(hItem);
}

// Top-level items have a null parent, while drop targets name the top level TVI_ROOT; this makes
// the two comparable.
HTREEITEM DragableTree::ParentOrRoot(HTREEITEM hItem) const
{
    const HTREEITEM parent = GetParentItem(hItem);
    return parent ? parent : TVI_ROOT;
}

bool DragableTree::CanDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter) const
{
    if (!hItem || !hParent)
        return false;
    if (hAfter == hItem)
        return false;
    if (hParent == ParentOrRoot(hItem)) {
        // A move that changes nothing.
        if (hAfter == TVI_FIRST && GetPrevSiblingItem(hItem) == nullptr)
            return false;
        if (hAfter == TVI_LAST && GetNextSiblingItem(hItem) == nullptr)
            return false;
        // Placing the item after the sibling it already follows is no move either.
        if (hAfter != TVI_FIRST && hAfter != TVI_LAST && GetNextSiblingItem(hAfter) == hItem)
            return false;
    }
    // An item cannot go into itself or its own branch, which would cut the branch off from the
    // tree.
    if (hParent != TVI_ROOT && IsSelfOrBelow(hParent, hItem))
        return false;
    return OnCanDrop(hItem, hParent, hAfter);
}

// Turns a mouse position into a parent, a predecessor and what to show: an insertion line or a
// highlighted item. The answer may be a place where the drop is forbidden, so callers must still
// pass it to CanDrop. It reads m_hDragItem, which must stay set until the drop is done.
DragableTree::DropTarget DragableTree::GetDropTarget(CPoint point) const
{
    DropTarget t;
    const HTREEITEM drag = m_hDragItem;
    const int h = GetItemHeight();
    const int w = static_cast<int>(GetIndent());
    CRect client;
    GetClientRect(&client);
    const int x = std::clamp<int>(point.x, client.left, std::max<int>(client.left, client.right - 10));
    int y = std::clamp<int>(point.y, client.top, client.bottom);
    const HTREEITEM hit = HitTest(CPoint(x, y));
    // Probing 3 pixels up and down tells the middle of a row from its edges.
    HTREEITEM hitAbove = HitTest(CPoint(x, y - 3));
    HTREEITEM hitBelow = HitTest(CPoint(x, y + 3));

    // Well inside a row: into the item, else towards the nearer edge.
    bool nearLowerEdge = hit && hitAbove == hit;
    if (hit && hit == hitAbove && hit == hitBelow) {
        t.parent = hit;
        t.after = TVI_LAST;
        t.isLine = false;
        t.row = y / h;
        if (CanDrop(drag, hit, TVI_LAST))
            return t;
        bool lowerFirst = false;
        HTREEITEM candidate = nullptr;
        HTREEITEM above = HitTest(CPoint(x, y - 4));
        if (above != hit) {
            hitAbove = above;
            candidate = above;
        } else {
            // The item refuses the drop, so search outwards for the nearest row boundary, one
            // pixel further each time, below and above in turn. A boundary below means a line
            // after hit, one above a line after the row found there.
            for (int k = 4; k < 4 * h + 8; ++k) {
                const HTREEITEM below = HitTest(CPoint(x, y + k));
                hitBelow = below;
                if (below != hit) {
                    lowerFirst = true;
                    candidate = hit;
                    break;
                }
                above = HitTest(CPoint(x, y - (k + 1)));
                if (above != hit) {
                    hitAbove = above;
                    candidate = above;
                    break;
                }
            }
        }
        // Without a permitted line either, hit stays the target and the caller's CanDrop refuses
        // it.
        if (!CanDrop(drag, ParentOrRoot(hit), candidate ? candidate : TVI_FIRST))
            return t;
        nearLowerEdge = lowerFirst;
    }

    // An insertion line between upper and lower.
    t.isLine = true;
    HTREEITEM upper = nullptr;
    HTREEITEM lower = nullptr;
    // Below the last row: step up a row height at a time until an item is found; lower stays null.
    if (!hit) {
        int yy = y;
        while (yy >= 1 && !(upper = HitTest(CPoint(x, yy))))
            yy -= h;
        t.row = yy / h;
    } else if (nearLowerEdge) {
        upper = hit;
        lower = hitBelow;
        t.row = y / h;
    } else {
        upper = hitAbove;
        lower = hit;
        // The line belongs to the lower edge of the row above. With 16-pixel rows, y = 33 lies in
        // row 2, so row 1 is stored and the line is drawn at y = 32.
        t.row = y / h - 1;
    }
    const int dU = GetIndentCount(upper);
    const int dL = GetIndentCount(lower);
    if (dU < dL) {
        // The line lies above the first child of upper.
        if (upper && CanDrop(drag, upper, TVI_FIRST)) {
            t.parent = upper;
            t.after = TVI_FIRST;
            t.indent = dL;
        } else if (lower && !IsLastChildOf(drag, lower) && !IsSelfOrBelow(lower, drag) &&
                   OnCanDrop(drag, lower, TVI_LAST) && hitBelow == hit) {
            t.parent = lower;
            t.after = TVI_LAST;
            t.isLine = false;
            t.row = y / h;
        } else {
            t.parent = upper ? upper : TVI_ROOT;
            t.after = TVI_FIRST;
            t.indent = dL;
        }
        return t;
    }
    if (dU > dL) {
        // The line ends a deeper branch: the level follows x.
        t.after = TVI_LAST;
        // Each level owns the x range up to half an indent past its line start. With an indent of
        // 19, dL = 1 and dU = 3, x below 44 picks level 1, below 63 level 2, and beyond that level
        // 3.
        int level0 = dU;
        for (int level = dL; level <= dU - 1; ++level)
            if (x < level * w + w / 2 + 16) {
                level0 = level;
                break;
            }
        t.indent = level0;
        const auto parentForLevel = [&](int level) {
            HTREEITEM p = upper;
            // From upper at level 3, a target level of 2 takes two steps up, to the level 1 item
            // whose children sit at level 2. Running out of parents means the top level.
            for (int step = 0; step < dU - level + 1 && p; ++step)
                p = GetParentItem(p);
            return p ? p : TVI_ROOT;
        };
        // Try the level under the mouse first, then deeper ones, then shallower ones, until one
        // accepts the item.
        std::vector<int> order;
        for (int level = level0; level <= dU - 1; ++level)
            order.push_back(level);
        for (int level = level0 - 1; level >= dL; --level)
            order.push_back(level);
        for (int level : order) {
            const HTREEITEM parent = parentForLevel(level);
            if (!IsLastChildOf(drag, parent) && !(parent != TVI_ROOT && IsSelfOrBelow(parent, drag)) &&
                OnCanDrop(drag, parent, TVI_LAST)) {
                t.parent = parent;
                return t;
            }
        }
        t.parent = parentForLevel(level0);
        return t;
    }
    // Upper and lower side by side.
    if (!upper) {
        t.parent = TVI_ROOT;
        t.after = TVI_FIRST;
        t.indent = dU;
        return t;
    }
    // Prefer the line after upper. Only if that is refused, for instance because the item is
    // already there, and hit accepts children, does the item go into hit.
    if (CanDrop(drag, ParentOrRoot(upper), upper) || !CanDrop(drag, hit, TVI_LAST)) {
        t.parent = ParentOrRoot(upper);
        t.after = upper;
        t.indent = dU;
    } else {
        t.parent = hit;
        t.after = TVI_LAST;
        t.isLine = false;
        t.row = y / h;
    }
    return t;
}

bool DragableTree::DropProcess(CPoint point, bool bControl, bool bShift, HTREEITEM hDragItem)
{
    const DropTarget t = GetDropTarget(point);
    SelectDropTarget(nullptr);
    if (!t.parent)
        return false;
    if (!CanDrop(hDragItem, t.parent, t.after))
        return false;
    // CanDrop rejects only the dragged item itself as predecessor; this also rejects anything
    // below it.
    if (t.after != TVI_FIRST && t.after != TVI_LAST && IsSelfOrBelow(t.after, hDragItem))
        return false;
    return OnDrop(hDragItem, t.parent, t.after, bShift, bControl);
}

void DragableTree::OnBeginDrag(const NMTREEVIEW& nm)
{
    const HTREEITEM item = HitTest(CPoint(nm.ptDrag.x, nm.ptDrag.y));
    if (!item || !OnCanDrag(item))
        return;
    m_hDragItem = item;
    m_bDrawLine = false;
    m_ptLastLineStart = m_ptLastLineEnd = CPoint();
    m_hLastDropParent = nullptr;
    // Keeps mouse moves and the button release coming here when the pointer leaves the window.
    SetCapture();
}

void DragableTree::OnMouseMove(UINT nFlags, CPoint point)
{
    if (m_hDragItem) {
        const DropTarget t = GetDropTarget(point);
        m_bDrawLine = t.isLine;
        if (t.isLine)
            SetDrawLinePoints(t.row, t.indent);
        const HINSTANCE module = GetVyrenneUIInstanceHandle();
        // The cursor follows the same test that DropProcess applies on release, so it shows in
        // advance whether the drop will be accepted.
        if (CanDrop(m_hDragItem, t.parent, t.after))
            ::SetCursor((nFlags & MK_CONTROL) ? ::LoadCursor(module, IDC_CURSOR_DRAG_COPY)
                                              : ::LoadCursor(nullptr, IDC_ARROW));
        else
            ::SetCursor(::LoadCursor(module, IDC_CURSOR_NO_DROP));
        if (t.parent && t.parent != TVI_ROOT)
            SelectDropTarget(t.parent);
        // Repaint only when the line or the target parent has changed, not on every mouse move.
        if (m_ptLineStart != m_ptLastLineStart || m_ptLineEnd != m_ptLastLineEnd || t.parent != m_hLastDropParent)
            Invalidate();
        m_ptLastLineStart = m_ptLineStart;
        m_ptLastLineEnd = m_ptLineEnd;
        m_hLastDropParent = t.parent;
    }
    CMultiTree::OnMouseMove(nFlags, point);
}

void DragableTree::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (m_hDragItem) {
        const HTREEITEM dragged = m_hDragItem;
        // Must run before EndDrag, since GetDropTarget still needs m_hDragItem.
        DropProcess(point, (nFlags & MK_CONTROL) != 0, (nFlags & MK_SHIFT) != 0, dragged);
        EndDrag();   // before the capture goes, so its loss is no cancelled drag
        if (CWnd::GetCapture() == this)
            ReleaseCapture();
    }
    CMultiTree::OnLButtonUp(nFlags, point);
}

void DragableTree::OnCaptureChanged(CWnd* pWnd)
{
    // Without the capture the release goes elsewhere: the drag ends here, or
    // the next plain click would drop the old item.
    if (m_hDragItem && pWnd != this) {
        SelectDropTarget(nullptr);
        EndDrag();
    }
    CMultiTree::OnCaptureChanged(pWnd);
}

void DragableTree::EndDrag()
{
    m_hDragItem = nullptr;
    m_bDrawLine = false;
    Invalidate();
}

LRESULT DragableTree::OnCustomDraw(NMTVCUSTOMDRAW& cd)
{
    // Asks the control for a second call once the items are painted, so that the line and ticks
    // land on top of them.
    if (cd.nmcd.dwDrawStage == CDDS_PREPAINT)
        return CDRF_NOTIFYPOSTPAINT;
    if (cd.nmcd.dwDrawStage != CDDS_POSTPAINT)
        return CDRF_DODEFAULT;
    CDC* dc = CDC::FromHandle(cd.nmcd.hdc);
    if (!dc)
        return CDRF_DODEFAULT;
    if (m_bDrawLine) {
        CPen pen(PS_SOLID, 3, RGB(0, 0, 0));
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(m_ptLineStart.x, m_ptLineStart.y);
        dc->LineTo(m_ptLineEnd.x, m_ptLineEnd.y);
        dc->SelectObject(old);
    }
    if (m_bUse3State && !m_setGreyItem.empty()) {
        const bool withImages = GetImageList(TVSIL_NORMAL) != nullptr;
        CBitmap tick;
        {
            Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
            tick.LoadBitmap(withImages ? IDB_GREY_CHECK_12 : IDB_GREY_CHECK_13);
        }
        CDC source;
        source.CreateCompatibleDC(dc);
        source.SelectObject(&tick);
        // Covers the control's own check box with the grey tick. The offset from the label is
        // larger with images, because the image sits between box and label.
        for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h)) {
            if (!m_setGreyItem.count(h))
                continue;
            CRect label;
            if (!GetItemRect(h, &label, TRUE))
                continue;
            if (withImages)
                dc->BitBlt(label.left - 33, label.top + 3, 12, 12, &source, 0, 0, SRCCOPY);
            else
                dc->BitBlt(label.left - 14, label.top + 2, 13, 11, &source, 0, 0, SRCCOPY);
        }
    }
    return CDRF_DODEFAULT;
}

BOOL DragableTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        switch (hdr->code) {
        case TVN_BEGINDRAG:
            OnBeginDrag(*reinterpret_cast<NMTREEVIEW*>(lParam));
            *pResult = 0;
            return TRUE;
        case NM_CUSTOMDRAW:
            *pResult = OnCustomDraw(*reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
            return TRUE;
        case TVN_DELETEITEM:
            // A handle left in the set could turn a later item grey if the control reused it.
            m_setGreyItem.erase(reinterpret_cast<NMTREEVIEW*>(lParam)->itemOld.hItem);
            break;   // the rest of the chain hears it too
        default:
            break;
        }
    }
    return CMultiTree::OnChildNotify(message, wParam, lParam, pResult);
}

} // namespace VyUI
