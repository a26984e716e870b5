/*
 * Adds multiple selection to a tree control whose base class knows one selected item. That item
 * serves as the caret, while TVIS_SELECTED on each item marks the selection; SetItemState keeps
 * the two apart and sends the parent its changing and changed notices. A mouse press goes from
 * OnButtonDown to DoPreSelection and DoAction, or to DoBanding; the last two run their own message
 * loops. The selection walks follow visible items, so OnChildNotify deselects what a collapse
 * hides. m_hAnchorItem holds the fixed end of Shift ranges.
 */
#include "ui/CMultiTree.h"

#include "platform/mfc/CDC.h"

#include <algorithm>
#include <cstdlib>

namespace VyUI {

IMPLEMENT_DYNAMIC(CMultiTree, CTreeCtrl)

namespace {

constexpr UINT kFocus = 1;   // the focus bit of state and mask arguments
constexpr UINT_PTR kBandTimer = 1;
constexpr UINT kBandTimerPeriod = 75;

bool KeyDown(int key) { return GetKeyState(key) < 0; }

CRect Normalised(CPoint a, CPoint b)
{
    // A band may be dragged in any direction: from (50, 40) to (10, 60) becomes left 10, top 40,
    // right 50, bottom 60.
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

bool Intersects(const CRect& a, const CRect& b)
{
    // Edges that only touch do not count: a row from 0 to 16 misses a band that starts at 16.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// Counts the items visited before the target in depth-first order, which is the target's index:
// root 0, its first child 1. The first test matters because Traverse can still call the visitor
// for later siblings of the target's ancestors; without it the count would run on after the target
// was found.
std::pair<bool, bool> ItemIndexFinder::operator()(HTREEITEM item)
{
    if (m_bFound)
        return {false, false};
    if (item == m_hTarget) {
        m_bFound = true;
        return {false, false};
    }
    ++m_nCount;
    return {true, true};
}

// Counts down instead: for index 2 the first two items take it to 0 and the third is kept. Once a
// result is set, later calls are refused as in ItemIndexFinder; an index past the end leaves
// m_hResult as it was.
std::pair<bool, bool> ItemFinderByIndex::operator()(HTREEITEM item)
{
    if (m_hResult)
        return {false, false};
    if (m_nRemaining == 0) {
        m_hResult = item;
        return {false, false};
    }
    --m_nRemaining;
    return {true, true};
}

CMultiTree::CMultiTree() = default;
CMultiTree::~CMultiTree() = default;

// Only rows in expanded branches are walked. That is enough while collapsing clears the selection
// below the collapsed item, as OnChildNotify does in multiple selection.
UINT CMultiTree::GetSelectedCount() const
{
    UINT count = 0;
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h))
        if (IsSelected(h))
            ++count;
    return count;
}

HTREEITEM CMultiTree::GetFirstSelectedItem() const
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h))
        if (IsSelected(h))
            return h;
    return nullptr;
}

HTREEITEM CMultiTree::GetNextSelectedItem(HTREEITEM hItem) const
{
    for (HTREEITEM h = GetNextVisibleItem(hItem); h; h = GetNextVisibleItem(h))
        if (IsSelected(h))
            return h;
    return nullptr;
}

void CMultiTree::SelectAll(BOOL bSelect) { SelectAllIgnore(bSelect, nullptr); }

void CMultiTree::SelectAllIgnore(BOOL bSelect, HTREEITEM hIgnore)
{
    const UINT wanted = bSelect ? TVIS_SELECTED : 0u;
    // Items already in the wanted state are skipped, so the parent gets no notices for them.
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h))
        if (h != hIgnore && CTreeCtrl::GetItemState(h, TVIS_SELECTED) != wanted)
            SetItemState(h, wanted, TVIS_SELECTED);
}

bool CMultiTree::IsDisplayed(HTREEITEM hItem) const
{
    if (!IsItem(hItem))
        return false;
    for (HTREEITEM parent = GetParentItem(hItem); parent; parent = GetParentItem(parent))
        if (!IsExpanded(parent))
            return false;
    return true;
}

void CMultiTree::SelectRange(HTREEITEM hFirst, HTREEITEM hLast, BOOL bOnly)
{
    // An end that is gone or out of sight (an anchor deleted with its items,
    // or inside a collapsed branch) would let the range run on to the end of
    // the tree: the range is then the other end alone.
    if (!IsDisplayed(hFirst))
        hFirst = hLast;
    if (!IsDisplayed(hLast))
        hLast = hFirst;
    if (!IsDisplayed(hFirst))
        return;
    HTREEITEM h = GetRootItem();
    // Before the range.
    for (; h && h != hFirst && h != hLast; h = GetNextVisibleItem(h))
        if (bOnly && IsSelected(h))
            SetItemState(h, 0, TVIS_SELECTED);
    if (!h)
        return;
    // The range, from whichever end comes first to the other.
    const HTREEITEM other = h == hFirst ? hLast : hFirst;
    for (;;) {
        if (!IsSelected(h))
            SetItemState(h, TVIS_SELECTED, TVIS_SELECTED);
        if (h == other || hFirst == hLast)
            break;
        h = GetNextVisibleItem(h);
        if (!h)
            return;
    }
    // After it.
    for (h = GetNextVisibleItem(h); h; h = GetNextVisibleItem(h))
        if (bOnly && IsSelected(h))
            SetItemState(h, 0, TVIS_SELECTED);
}

// Sets or clears the children, and with bRecurse those of expanded children too, and tells whether
// the caret was among them. OnChildNotify needs that answer to decide about the caret when a
// branch collapses.
BOOL CMultiTree::SelectChildren(HTREEITEM hParent, BOOL bSelect, BOOL bRecurse)
{
    BOOL caretVisited = FALSE;
    const HTREEITEM caret = GetSelectedItem();
    for (HTREEITEM child = GetChildItem(hParent); child; child = GetNextSiblingItem(child)) {
        if (child == caret)
            caretVisited = TRUE;
        SetItemState(child, bSelect ? TVIS_SELECTED : 0u, TVIS_SELECTED);
        if (bRecurse && IsExpanded(child) && SelectChildren(child, bSelect, bRecurse))
            caretVisited = TRUE;
    }
    return caretVisited;
}

LRESULT CMultiTree::_SendNotify(NMHDR* pHdr)
{
    // Saved and put back rather than cleared, so that a notice sent while another is being handled
    // leaves the flag set for the outer one.
    const BOOL saved = m_bEmulatedNotify;
    m_bEmulatedNotify = TRUE;
    const LRESULT answer = NotifyParent(*pHdr);
    m_bEmulatedNotify = saved;
    return answer;
}

// Works in two steps. The focus bit is handled first by moving the base class's caret, which
// changes selections as a side effect; these are repaired with the base SetItemState. A change of
// the selection bit then goes through TVN_SELCHANGING, which the parent can refuse with a nonzero
// answer, and TVN_SELCHANGED. A refusal does not undo a caret move already made. Without multiple
// selection the focus bit is dropped and the base class does the work.
BOOL CMultiTree::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    if (!m_bMultiSelect)
        return CTreeCtrl::SetItemState(hItem, nState & ~kFocus, nStateMask & ~kFocus);
    if (!IsItem(hItem))
        return FALSE;
    const HTREEITEM caret = GetSelectedItem();
    const bool caretSel = caret && IsSelected(caret);
    const bool itemSel = IsSelected(hItem);
    bool selectionDone = false;

    if (nStateMask & kFocus) {
        if (nState & kFocus) {
            if (hItem != caret && caretSel) {
                CTreeCtrl::SelectItem(nullptr);
                CTreeCtrl::SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
                Invalidate();
            }
            CTreeCtrl::SelectItem(hItem);
            // Moving the caret deselects the old one, so it is selected again, unless it was
            // deleted meanwhile.
            if (hItem != caret && caretSel && IsItem(caret))
                CTreeCtrl::SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
            if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED)) {
                // SelectItem has already selected the new caret. An item that was the caret but
                // unselected is the exception: the caret does not move, so the selection must
                // still be set below.
                if (!(hItem == caret && !caretSel))
                    selectionDone = true;
            } else if (!(nStateMask & TVIS_SELECTED) && !itemSel) {
                nStateMask |= TVIS_SELECTED;   // the caret move selected it; take that back below
                nState &= ~TVIS_SELECTED;
            }
        } else if (hItem == caret) {
            CTreeCtrl::SelectItem(nullptr);
            if ((nStateMask & TVIS_SELECTED) && (nState & TVIS_SELECTED)) {
                if (itemSel)
                    CTreeCtrl::SetItemState(hItem, TVIS_SELECTED, TVIS_SELECTED);
                selectionDone = true;
            } else if (!(nStateMask & TVIS_SELECTED) && itemSel) {
                CTreeCtrl::SetItemState(hItem, TVIS_SELECTED, TVIS_SELECTED);
            }
        }
    }
    nState &= ~kFocus;
    nStateMask &= ~kFocus;
    if (selectionDone) {
        nState &= ~TVIS_SELECTED;
        nStateMask &= ~TVIS_SELECTED;
    }
    if (!nStateMask)
        return TRUE;
    if (nStateMask & TVIS_SELECTED) {
        NMTREEVIEW nm;
        nm.hdr.code = TVN_SELCHANGING;
        nm.action = TVC_UNKNOWN;
        TVITEM& tv = (nState & TVIS_SELECTED) ? nm.itemNew : nm.itemOld;
        tv.mask = TVIF_HANDLE | TVIF_PARAM;
        tv.hItem = hItem;
        tv.lParam = static_cast<LPARAM>(GetItemData(hItem));
        if (_SendNotify(&nm.hdr) != 0)
            return FALSE;
        // The parent's handler may have deleted the item.
        if (!IsItem(hItem))
            return FALSE;
        CTreeCtrl::SetItemState(hItem, nState, nStateMask);
        nm.hdr.code = TVN_SELCHANGED;
        _SendNotify(&nm.hdr);
        nState &= ~TVIS_SELECTED;
        nStateMask &= ~TVIS_SELECTED;
        if (!nStateMask)
            return TRUE;
    }
    return CTreeCtrl::SetItemState(hItem, nState, nStateMask);
}

UINT CMultiTree::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    UINT state = CTreeCtrl::GetItemState(hItem, nStateMask & ~kFocus);
    if ((nStateMask & kFocus) && hItem && hItem == GetSelectedItem())
        state |= kFocus;
    return state;
}

void CMultiTree::SelectItem(HTREEITEM hItem) { CTreeCtrl::SelectItem(hItem); }

// Moves the caret and leaves the item's selected state as it was; for an unselected item
// SetItemState takes back the selection that the move causes. Null removes the caret, and with no
// caret there is nothing to do and the answer is FALSE.
BOOL CMultiTree::FocusItem(HTREEITEM hItem)
{
    if (hItem)
        return SetItemState(hItem, kFocus, kFocus);
    const HTREEITEM caret = GetSelectedItem();
    if (!caret)
        return FALSE;
    return SetItemState(caret, 0, kFocus);
}

BOOL CMultiTree::SetMultiSelect(BOOL bMulti)
{
    const BOOL previous = m_bMultiSelect;
    m_bMultiSelect = bMulti;
    if (previous && !bMulti) {
        const HTREEITEM caret = GetSelectedItem();
        const bool caretSel = caret && IsSelected(caret);
        struct Collect : Visitor {
            std::list<HTREEITEM> items;
            std::pair<bool, bool> operator()(HTREEITEM item) override
            {
                items.push_back(item);
                return {true, true};
            }
        } all;
        Traverse(GetRootItem(), all);
        // Traverse has also reached collapsed branches, and the states change only after its walk
        // is done. The base SetItemState is called directly, which bypasses the notices this
        // class's own would send.
        for (HTREEITEM h : all.items)
            CTreeCtrl::SetItemState(h, 0, TVIS_SELECTED);
        if (caret && caretSel)
            CTreeCtrl::SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
        Invalidate();
    }
    return previous;
}

BOOL CMultiTree::SetBandingHit(BOOL bLabel)
{
    const BOOL previous = m_bBandLabelOnly;
    m_bBandLabelOnly = bLabel;
    return previous;
}

void CMultiTree::GetSelectedList(std::list<HTREEITEM>& list) const
{
    list.clear();
    for (HTREEITEM h = GetFirstSelectedItem(); h; h = GetNextSelectedItem(h))
        list.push_back(h);
}

void CMultiTree::Traverse(HTREEITEM hItem, Visitor& visitor) const
{
    // Iterative over siblings, recursive over children.
    for (HTREEITEM h = hItem; h; h = GetNextSiblingItem(h)) {
        // The first answer opens the children, the second lets this level go on. A false second
        // answer ends only this level, not those above.
        const auto [children, siblings] = visitor(h);
        if (children)
            if (HTREEITEM child = GetChildItem(h))
                Traverse(child, visitor);
        if (!siblings)
            break;
    }
}

int CMultiTree::GetItemIndex(HTREEITEM hItem) const
{
    ItemIndexFinder finder(hItem);
    Traverse(GetRootItem(), finder);
    return finder.m_bFound ? finder.m_nCount : -1;
}

HTREEITEM CMultiTree::GetItemByIndex(int index) const
{
    if (index < 0)
        return nullptr;
    ItemFinderByIndex finder(index);
    Traverse(GetRootItem(), finder);
    return finder.m_hResult;
}

// ---- Mouse -----------------------------------------------------------------------------------

void CMultiTree::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bMultiSelect) {
        CTreeCtrl::OnLButtonDown(nFlags, point);
        return;
    }
    OnButtonDown(TRUE, nFlags, point);
}

void CMultiTree::OnRButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bMultiSelect) {
        CTreeCtrl::OnRButtonDown(nFlags, point);
        return;
    }
    OnButtonDown(FALSE, nFlags, point);
}

void CMultiTree::OnButtonDown(BOOL bLeft, UINT nFlags, CPoint point)
{
    UINT flags = 0;
    const HTREEITEM hit = HitTest(point, &flags);
    if (hit && (flags & TVHT_ONITEMBUTTON)) {
        if (bLeft)
            CTreeCtrl::OnLButtonDown(nFlags, point);
        else
            CTreeCtrl::OnRButtonDown(nFlags, point);
        return;
    }
    if (hit && bLeft && (GetStyle() & TVS_CHECKBOXES) && (flags & TVHT_ONITEMSTATEICON)) {
        CTreeCtrl::OnLButtonDown(nFlags, point);
        return;
    }
    if (hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON))) {
        DoPreSelection(hit, bLeft, nFlags);
        DoAction(hit, bLeft, nFlags, point);
        return;
    }
    DoBanding(bLeft, nFlags, point);
}

// Does the part of the selection that happens at the press. A plain left press on an already
// selected item keeps the others, so that a drag can take them along; DoAction drops them on
// release. A left press with Ctrl also waits for the release, where the item is toggled. Clearing
// the anchor makes the next Shift click start from the caret; during a run of Shift clicks the
// anchor stays, so the range turns about it.
void CMultiTree::DoPreSelection(HTREEITEM hItem, BOOL bLeft, UINT nFlags)
{
    const bool shift = (nFlags & MK_SHIFT) != 0;
    const bool control = (nFlags & MK_CONTROL) != 0;
    if (bLeft) {
        if (!shift) {
            if (!control) {
                if (!IsSelected(hItem))
                    SelectAllIgnore(FALSE, hItem);
                SetItemState(hItem, TVIS_SELECTED | kFocus, TVIS_SELECTED | kFocus);
            }
            m_hAnchorItem = nullptr;
        } else {
            if (!m_hAnchorItem)
                m_hAnchorItem = GetSelectedItem();
            SelectRange(m_hAnchorItem, hItem, !control);
            SetItemState(hItem, kFocus, kFocus);
        }
        return;
    }
    if (shift || control) {
        if (!shift)
            m_hAnchorItem = hItem;
        return;
    }
    if (!IsSelected(hItem))
        SelectAllIgnore(FALSE, hItem);
    SetItemState(hItem, TVIS_SELECTED | kFocus, TVIS_SELECTED | kFocus);
}

// Waits in its own message loop until the press becomes a click, a drag or neither. Other messages
// are dispatched meanwhile, so the capture can be lost and the item deleted; losing the capture
// ends the wait without a click or drag.
void CMultiTree::DoAction(HTREEITEM hItem, BOOL bLeft, UINT nFlags, CPoint point)
{
    SetCapture();
    const int cx = GetSystemMetrics(SM_CXDRAG);
    const int cy = GetSystemMetrics(SM_CYDRAG);
    enum class End { Nothing, Click, Drag } end = End::Nothing;
    for (;;) {
        MSG msg;
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            break;   // the queue is over
        // The quit message has been removed from the queue, so it is posted again for the outer
        // loop.
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (CWnd::GetCapture() != this)
            break;
        const bool mine = msg.hwnd == m_hWnd;
        if (mine && msg.message == WM_MOUSEMOVE) {
            const CPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            // Small movements still count as a click: with a limit of 4, a move of 4 stays a click
            // and 5 starts a drag.
            if (std::abs(at.x - point.x) > cx || std::abs(at.y - point.y) > cy) {
                end = End::Drag;
                break;
            }
            continue;
        }
        if (mine && (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP)) {
            end = End::Click;
            break;
        }
        ::DispatchMessage(&msg);
        if (CWnd::GetCapture() != this)
            break;
    }
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    if (!IsItem(hItem))
        return;
    if (end == End::Click) {
        if (bLeft && !(nFlags & MK_SHIFT)) {
            UINT selected = TVIS_SELECTED;
            if (nFlags & MK_CONTROL)
                selected = IsSelected(hItem) ? 0u : TVIS_SELECTED;
            else
                SelectAllIgnore(FALSE, hItem);
            SetItemState(hItem, selected | kFocus, TVIS_SELECTED | kFocus);
        }
        if (CWnd::GetFocus() != this)
            SetFocus();
        NMHDR hdr;
        hdr.code = bLeft ? NM_CLICK : NM_RCLICK;
        _SendNotify(&hdr);
    } else if (end == End::Drag) {
        // A Ctrl press left the item unchanged, so it is selected now, before the drag is
        // announced.
        SetItemState(hItem, TVIS_SELECTED | kFocus, TVIS_SELECTED | kFocus);
        if (!(GetStyle() & TVS_DISABLEDRAGDROP)) {
            NMTREEVIEW nm;
            nm.hdr.code = bLeft ? TVN_BEGINDRAG : TVN_BEGINRDRAG;
            nm.action = TVC_BYMOUSE;
            nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM;
            nm.itemNew.hItem = hItem;
            nm.itemNew.lParam = static_cast<LPARAM>(GetItemData(hItem));
            nm.ptDrag = point;
            _SendNotify(&nm.hdr);
        }
    }
}

// Follows the mouse from a spot off the items and selects the rows under the band until release,
// Escape or loss of the capture. The band starts only past the system's drag distance; a press
// that never gets there clears the selection unless Shift or Ctrl is held.
void CMultiTree::DoBanding(BOOL bLeft, UINT nFlags, CPoint point)
{
    SetFocus();
    SetCapture();
    const bool modifiers = (nFlags & (MK_SHIFT | MK_CONTROL)) != 0;
    std::list<HTREEITEM> remembered;
    if (modifiers)
        GetSelectedList(remembered);
    // What Escape gives back: a Shift band drops items from `remembered`.
    const std::list<HTREEITEM> before = remembered;
    const int h = GetItemHeight();
    // Kept relative to the scrolled content, with the vertical position counted in rows. With rows
    // 16 high and 5 scrolled off, a press at y = 30 is stored as 110; after two more rows scroll
    // by, it lies at 110 - 112 = -2.
    const CPoint start(point.x + GetScrollPos(SB_HORZ), point.y + GetScrollPos(SB_VERT) * h);
    // The timer keeps the tree scrolling while the mouse rests outside the window and sends no
    // moves.
    SetTimer(kBandTimer, kBandTimerPeriod, nullptr);
    const int cx = GetSystemMetrics(SM_CXDRAG);
    const int cy = GetSystemMetrics(SM_CYDRAG);
    bool started = false;
    bool drawn = false;
    CRect lastBand;
    const CSize frame(1, 1);
    CDC* dc = GetDC();
    const auto takePoint = [&](CPoint at) {
        if (!started) {
            if (std::abs(at.x - point.x) <= cx && std::abs(at.y - point.y) <= cy)
                return;
            started = true;
            if (!modifiers)
                SelectAll(FALSE);
            UpdateWindow();
        }
        // The frame is drawn by inverting pixels, so drawing it again erases it. That must happen
        // before scrolling or repainting changes what lies under it.
        if (drawn)
            dc->DrawDragRect(nullptr, frame, &lastBand, frame);
        drawn = false;
        CRect client;
        GetClientRect(&client);
        if (at.y < client.top)
            OnVScroll(SB_LINEUP, 0, nullptr);
        else if (at.y >= client.bottom)
            OnVScroll(SB_LINEDOWN, 0, nullptr);
        if (at.x < client.left)
            OnHScroll(SB_LINELEFT, 0, nullptr);
        else if (at.x >= client.right)
            OnHScroll(SB_LINERIGHT, 0, nullptr);
        const CPoint from(start.x - GetScrollPos(SB_HORZ), start.y - GetScrollPos(SB_VERT) * h);
        const CRect band = Normalised(from, at);
        UpdateSelectionForRect(band, nFlags, remembered);
        dc->DrawDragRect(&band, frame, nullptr, frame);
        lastBand = band;
        drawn = true;
    };
    MSG ending{};
    bool haveEnding = false;
    for (;;) {
        if (CWnd::GetCapture() != this)
            break;
        MSG msg;
        if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            break;   // the queue is over: as a release
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
            // The band is given up: a Shift or Ctrl band kept the selection
            // it started from, which comes back; a plain band had replaced it.
            SelectAll(FALSE);
            for (HTREEITEM item : before)
                SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
            break;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP) {
            ending = msg;
            haveEnding = true;
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == m_hWnd) {
            takePoint(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
            continue;
        }
        if (msg.message == WM_TIMER && msg.hwnd == m_hWnd && msg.wParam == kBandTimer) {
            CPoint cursor;
            ::GetCursorPos(&cursor);
            ScreenToClient(&cursor);
            CRect client;
            GetClientRect(&client);
            // Inside the window the mouse moves are enough, so the tick is passed on; outside,
            // each tick scrolls and extends the band.
            if (cursor.x >= client.left && cursor.x < client.right && cursor.y >= client.top &&
                cursor.y < client.bottom)
                ::DispatchMessage(&msg);
            else
                takePoint(cursor);
            continue;
        }
        ::DispatchMessage(&msg);
    }
    KillTimer(kBandTimer);
    if (CWnd::GetCapture() == this)
        ReleaseCapture();
    if (drawn)
        dc->DrawDragRect(nullptr, frame, &lastBand, frame);
    ReleaseDC(dc);
    if (!started && !modifiers)
        SelectAll(FALSE);
    NMHDR hdr;
    hdr.code = bLeft ? NM_CLICK : NM_RCLICK;
    _SendNotify(&hdr);
    // The loop took the release out of the queue; it is passed on last, when the capture, timer
    // and frame are gone.
    if (haveEnding)
        ::DispatchMessage(&ending);
}

// Compares each row of the expanded tree with the band and with the selection remembered from
// before it. A covered row that was not remembered is selected; Ctrl deselects remembered rows,
// while Shift alone forgets them, so they are deselected if the band leaves them. Rows outside
// return to the remembered state. For example, with A remembered and B not, a Ctrl band over both
// leaves B alone selected, and drawing it back gives A alone.
void CMultiTree::UpdateSelectionForRect(const CRect& rect, UINT nFlags, std::list<HTREEITEM>& remembered)
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h)) {
        CRect row;
        GetItemRect(h, &row, m_bBandLabelOnly);
        const bool isRemembered = std::find(remembered.begin(), remembered.end(), h) != remembered.end();
        const bool selected = IsSelected(h);
        if (Intersects(row, rect)) {
            if (!selected && !isRemembered)
                SetItemState(h, TVIS_SELECTED, TVIS_SELECTED);
            else if (isRemembered && (nFlags & MK_CONTROL))
                SetItemState(h, 0, TVIS_SELECTED);
            else if (isRemembered && (nFlags & MK_SHIFT))
                remembered.remove(h);
        } else if (selected || isRemembered) {
            if (selected != isRemembered)
                SetItemState(h, isRemembered ? TVIS_SELECTED : 0u, TVIS_SELECTED);
        }
    }
    // Repaints now, so that DoBanding draws the next frame over finished rows.
    UpdateWindow();
}

// ---- Keys, focus, collapsing -------------------------------------------------------------------

void CMultiTree::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    const int key = static_cast<int>(nChar);
    if (!m_bMultiSelect || (key != VK_UP && key != VK_DOWN)) {
        CTreeCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    const bool shift = KeyDown(VK_SHIFT);
    const bool control = KeyDown(VK_CONTROL);
    const HTREEITEM oldCaret = GetSelectedItem();
    // Set before the key is handled, so that the first Shift+arrow starts its range at the old
    // caret.
    if (!m_hAnchorItem)
        m_hAnchorItem = oldCaret;
    if (!control && !shift) {
        m_hAnchorItem = nullptr;
        SelectAll(FALSE);
    }
    CTreeCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
    if (!shift && !control) {
        // At the first or last item the caret stays where it is and the
        // tree view selects nothing: the caret keeps its selection.
        if (const HTREEITEM caret = GetSelectedItem(); caret && !IsSelected(caret))
            SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
        return;
    }
    // Counted from the caret before the key, as the base class may have moved it already. At
    // either end of the tree next falls back to the old caret.
    HTREEITEM next = oldCaret ? (key == VK_UP ? GetPrevVisibleItem(oldCaret) : GetNextVisibleItem(oldCaret)) : nullptr;
    if (!next)
        next = oldCaret;
    if (!next)
        return;
    if (shift)
        SelectRange(m_hAnchorItem, next, TRUE);
    else
        SetItemState(next, kFocus, kFocus);
}

void CMultiTree::InvalidateSelectedLabels()
{
    for (HTREEITEM h = GetFirstSelectedItem(); h; h = GetNextSelectedItem(h)) {
        CRect label;
        if (GetItemRect(h, &label, TRUE))
            InvalidateRect(&label);
    }
}

void CMultiTree::OnSetFocus(CWnd* pOldWnd)
{
    CTreeCtrl::OnSetFocus(pOldWnd);
    if (m_bMultiSelect)
        InvalidateSelectedLabels();
}

void CMultiTree::OnKillFocus(CWnd* pNewWnd)
{
    CTreeCtrl::OnKillFocus(pNewWnd);
    if (m_bMultiSelect)
        InvalidateSelectedLabels();
}

BOOL CMultiTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY && m_bMultiSelect) {
        // Every notice starts with its header; only an expanding notice is
        // the larger tree-view record, so the code is read before the rest.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        const auto* nm = reinterpret_cast<const NMTREEVIEW*>(lParam);
        // A deleted handle must not serve as the start of a later Shift range.
        if (hdr->code == TVN_DELETEITEM && nm->itemOld.hItem == m_hAnchorItem)
            m_hAnchorItem = nullptr;
        // The mask drops extra flags such as TVE_COLLAPSERESET: 0x8001 & 3 is 1, which is
        // TVE_COLLAPSE.
        if (hdr->code == TVN_ITEMEXPANDING && (nm->action & 0x3u) == TVE_COLLAPSE) {
            const HTREEITEM item = nm->itemNew.hItem;
            const bool caretInside = SelectChildren(item, FALSE, TRUE) != FALSE;
            // The tree view would otherwise move the caret to the collapsing item and select it.
            if (caretInside && !IsSelected(item))
                CTreeCtrl::SelectItem(nullptr);
        }
        // The parent hears it as well.
    }
    return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

} // namespace VyUI
