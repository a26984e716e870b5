/*
 * Keeps a tree of labelled items and handles its selection, expansion, scrolling, label editing,
 * input and painting. The items hang in linked lists under a hidden root, and a handle is the
 * item's address, which ToItem checks against the set of live items. User input and the API share
 * MoveCaret and DoExpand, which ask and tell the parent by notifications. A handler may delete
 * items in the middle of such a path, so code that goes on after a notification has to look its
 * handles up again. GetItemRect, HitTest and PaintInto share one row layout and must be changed
 * together.
 */
#include "platform/mfc/CTreeCtrl.h"

#include "platform/mfc/CButton.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CustomDraw.h"
#include "platform/mfc/DialogTemplate.h"

#include <algorithm>
#include <cwctype>
#include <vector>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

[[maybe_unused]] const bool g_registered = [] {
    RegisterControlClass(L"SysTreeView32", [] { return std::make_unique<CTreeCtrl>(); });
    return true;
}();

// Width of the check box column and of the image column; GetItemRect, HitTest and PaintInto all
// count with it.
constexpr int kIconWidth = 16;
constexpr int kLabelPadding = 3;

} // namespace

// One node. The children form a doubly linked list from first to last, joined by next and prev;
// parent is m_root for a top-level item. The control owns the nodes through plain pointers and
// frees them in its destructor or in DeleteSubtree.
struct CTreeCtrl::Item {
    CString text;
    int image = 0;
    int selectedImage = 0;
    // TVIS_* bits; the bits from 12 up hold the state image index, which GetCheck reads as the
    // check mark.
    UINT state = 0;
    LPARAM data = 0;
    Item* parent = nullptr;
    Item* first = nullptr;
    Item* last = nullptr;
    Item* next = nullptr;
    Item* prev = nullptr;
};

// The root is not entered in m_live, so loops over the live items do not meet it and ToItem needs
// a case of its own for TVI_ROOT.
CTreeCtrl::CTreeCtrl() : m_root(new Item) { m_root->state = TVIS_EXPANDED; }

CTreeCtrl::~CTreeCtrl()
{
    // No notifications from a destructor: free the items quietly.
    std::vector<Item*> stack;
    for (Item* c = m_root->first; c; c = c->next)
        stack.push_back(c);
    while (!stack.empty()) {
        Item* item = stack.back();
        stack.pop_back();
        // The children must be on the stack before their parent is deleted, as their list starts
        // in it.
        for (Item* c = item->first; c; c = c->next)
            stack.push_back(c);
        delete item;
    }
    delete m_root;
}

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(L"SysTreeView32", L"", dwStyle, rect, pParentWnd, nID);
}

// Turns a handle into its node without reading through it first: apart from TVI_ROOT, an address
// has to be in m_live, so null and the handles of deleted items give null.
CTreeCtrl::Item* CTreeCtrl::ToItem(HTREEITEM h) const
{
    if (h == TVI_ROOT)
        return m_root;
    const Item* item = reinterpret_cast<const Item*>(h);
    return m_live.count(item) ? const_cast<Item*>(item) : nullptr;
}

bool CTreeCtrl::IsItem(HTREEITEM hItem) const { return hItem && hItem != TVI_ROOT && ToItem(hItem) != nullptr; }

// ---- Items -----------------------------------------------------------------------------

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    // A null parent means the top level. All checks come before the allocation below, so a refused
    // insertion leaves nothing behind.
    Item* parent = ToItem(hParent ? hParent : TVI_ROOT);
    if (!parent)
        return nullptr;
    Item* after = nullptr;   // insert after this child; null: first
    if (hInsertAfter == TVI_FIRST) {
        after = nullptr;
    } else if (hInsertAfter == TVI_LAST || hInsertAfter == nullptr) {
        after = parent->last;
    } else if (hInsertAfter == TVI_SORT) {
        after = nullptr;
        // Finds the end of the leading run of children not greater than the key, so the siblings
        // must already be in order. With apple and pear present, banana stops at pear and goes in
        // after apple; equal texts go behind the older ones.
        const CString key(lpszItem ? lpszItem : L"");
        for (Item* c = parent->first; c && c->text.CompareNoCase(key) <= 0; c = c->next)
            after = c;
    } else {
        // An explicit neighbour must be a child of the same parent, or the links would join two
        // lists.
        after = ToItem(hInsertAfter);
        if (!after || after == m_root || after->parent != parent)
            return nullptr;
    }
    auto* item = new Item;
    if (nMask & TVIF_TEXT)
        item->text = lpszItem ? lpszItem : L"";
    if (nMask & TVIF_IMAGE)
        item->image = nImage;
    if (nMask & TVIF_SELECTEDIMAGE)
        item->selectedImage = nSelectedImage;
    if (nMask & TVIF_PARAM)
        item->data = lParam;
    // Index 1 is the empty box (GetCheck reads 2 as checked). It is set before the caller's state,
    // which can override it through nStateMask.
    if (GetStyle() & TVS_CHECKBOXES)
        item->state = INDEXTOSTATEIMAGEMASK(1);
    if (nMask & TVIF_STATE)
        item->state = (item->state & ~nStateMask) | (nState & nStateMask);
    // Selecting is left to MoveCaret, which changes this bit and m_hCaret together.
    item->state &= ~TVIS_SELECTED;
    item->parent = parent;
    item->prev = after;
    // The new node's own links are set first, then the neighbours'; where a neighbour is missing,
    // the parent's first or last is moved instead. In an empty list both become the new item.
    item->next = after ? after->next : parent->first;
    if (item->next)
        item->next->prev = item;
    else
        parent->last = item;
    if (after)
        after->next = item;
    else
        parent->first = item;
    m_live.insert(item);
    Invalidate();
    return ToHandle(item);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                      hInsertAfter);
}

// Takes the item out of its parent's list and no more; its children, its parent pointer and its
// m_live entry stay for the caller to deal with.
void CTreeCtrl::Unlink(Item* item)
{
    Item* parent = item->parent;
    if (item->prev)
        item->prev->next = item->next;
    else
        parent->first = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        parent->last = item->prev;
    item->prev = item->next = nullptr;
}

// Deletes from the bottom up: an item's TVN_DELETEITEM follows those of its children and arrives
// while the item is still live, so the parent can read it and release what lParam refers to.
void CTreeCtrl::DeleteSubtree(Item* item)
{
    while (Item* child = item->first) {
        // If the child still stands first afterwards, nothing was removed, and the loop ends
        // rather than run for ever.
        DeleteSubtree(child);
        // A notification handler may have deleted the child already.
        if (item->first == child)
            break;
    }
    if (!m_live.count(item))
        return;
    NMTREEVIEW nm;
    nm.hdr.code = TVN_DELETEITEM;
    nm.action = TVC_UNKNOWN;
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM;
    nm.itemOld.hItem = ToHandle(item);
    nm.itemOld.lParam = item->data;
    NotifyParent(nm.hdr);
    // The handler may have deleted this very item; the set is asked by address, which does not
    // read the freed node.
    if (!m_live.count(item))
        return;
    // Children added by a handler go with their parent, without notice.
    while (Item* child = item->first) {
        Unlink(child);
        m_live.erase(child);
        delete child;
    }
    Unlink(item);
    m_live.erase(item);
    // The caret and press handles must not outlive the node. DeleteItem also learns from the null
    // m_hCaret that the caret went.
    if (m_hCaret == ToHandle(item))
        m_hCaret = nullptr;
    if (m_hPressItem == ToHandle(item))
        m_hPressItem = nullptr;
    delete item;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    if (hItem == TVI_ROOT || hItem == nullptr)
        return DeleteAllItems();
    Item* item = ToItem(hItem);
    if (!item)
        return FALSE;
    // An edit of this item, or of any item on a deeper level, is cancelled before nodes are freed;
    // its label keeps the old text.
    if (m_hEditItem && (m_hEditItem == hItem || GetItemLevel(m_hEditItem) > GetItemLevel(hItem)))
        EndEditLabelNow(TRUE);
    const HTREEITEM caret = m_hCaret;
    // Climbs from the caret to the root; meeting item on the way means that the caret is the item
    // or lies below it.
    bool caretInside = false;
    for (Item* c = ToItem(caret); c && c != m_root; c = c->parent)
        if (c == item)
            caretInside = true;
    // The caret's successor: next sibling, previous sibling or parent.
    HTREEITEM successor = nullptr;
    // Chosen before the deletion, while the links exist. Deleting B from A, B, C passes the caret
    // to C, deleting C passes it to B; an only child passes it to its parent, and an only
    // top-level item to nobody.
    if (caretInside)
        successor = item->next ? ToHandle(item->next)
                               : item->prev ? ToHandle(item->prev)
                                            : item->parent != m_root ? ToHandle(item->parent) : nullptr;
    DeleteSubtree(item);
    // A handler may have set another caret or deleted the successor meanwhile, hence the tests.
    // MoveCaret asks the parent, which can refuse and leave the tree without a caret.
    if (caretInside && !m_hCaret && successor && IsItem(successor))
        MoveCaret(successor, TVC_UNKNOWN);
    Invalidate();
    return TRUE;
}

// Unlike DeleteItem, this looks for no successor of the caret and sends no selection notice;
// TVN_DELETEITEM still goes out for the items.
BOOL CTreeCtrl::DeleteAllItems()
{
    if (m_hEditItem)
        EndEditLabelNow(TRUE);
    while (Item* child = m_root->first) {
        DeleteSubtree(child);
        if (m_root->first == child)
            break;
    }
    m_hCaret = nullptr;
    m_nScrollRow = 0;
    Invalidate();
    return TRUE;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM hItem, UINT nCode) const
{
    // These codes depend on the control alone, so hItem is not looked at and may be stale.
    switch (nCode) {
    case TVGN_ROOT:
        return ToHandle(m_root->first);
    case TVGN_CARET:
        return m_hCaret;
    case TVGN_DROPHILITE:
        return GetDropHilightItem();
    case TVGN_FIRSTVISIBLE:
        return GetFirstVisibleItem();
    case TVGN_LASTVISIBLE:
        return GetLastVisibleItem();
    default:
        break;
    }
    const Item* item = ToItem(hItem);
    if (!item)
        return nullptr;
    switch (nCode) {
    case TVGN_NEXT:
        return item == m_root ? nullptr : ToHandle(item->next);
    case TVGN_PREVIOUS:
        return item == m_root ? nullptr : ToHandle(item->prev);
    case TVGN_PARENT:
        // The hidden root is not handed out: a top-level item has no parent.
        return item == m_root || item->parent == m_root ? nullptr : ToHandle(item->parent);
    case TVGN_CHILD:
        return ToHandle(item->first);
    case TVGN_NEXTVISIBLE: {
        // Visible in this code and the next means that all ancestors are open, whether or not the
        // row is scrolled into the window.
        if (item == m_root || !IsDisplayed(item))
            return nullptr;
        if (item->first && (item->state & TVIS_EXPANDED))
            return ToHandle(item->first);
        // With no open children, the next row belongs to the nearest node upwards, the item
        // included, that has a next sibling. For A (open, with A1 and A2) and B, A leads to A1,
        // while A2 climbs to A and finds B.
        for (const Item* i = item; i != m_root; i = i->parent)
            if (i->next)
                return ToHandle(i->next);
        return nullptr;
    }
    case TVGN_PREVIOUSVISIBLE: {
        if (item == m_root || !IsDisplayed(item))
            return nullptr;
        if (!item->prev)
            return item->parent == m_root ? nullptr : ToHandle(item->parent);
        const Item* i = item->prev;
        // The row above is the last open descendant of the previous sibling: from B back to A,
        // then down to A2.
        while (i->last && (i->state & TVIS_EXPANDED))
            i = i->last;
        return ToHandle(const_cast<Item*>(i));
    }
    default:
        return nullptr;
    }
}

HTREEITEM CTreeCtrl::GetRootItem() const { return ToHandle(m_root->first); }
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
HTREEITEM CTreeCtrl::GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
HTREEITEM CTreeCtrl::GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }

// Counts m_nScrollRow rows down from the first item; null when the tree now has fewer rows than
// that.
HTREEITEM CTreeCtrl::GetFirstVisibleItem() const
{
    HTREEITEM h = GetRootItem();
    for (int row = 0; h && row < m_nScrollRow; ++row)
        h = GetNextVisibleItem(h);
    return h;
}

// The last row of the whole opened tree, not the last one in the window; the End key goes there.
HTREEITEM CTreeCtrl::GetLastVisibleItem() const
{
    HTREEITEM last = nullptr;
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h))
        last = h;
    return last;
}

// The mark lives in the item's state bits, so the live items are searched; Select clears it
// everywhere before setting it.
HTREEITEM CTreeCtrl::GetDropHilightItem() const
{
    for (const Item* item : m_live)
        if (item->state & TVIS_DROPHILITED)
            return ToHandle(const_cast<Item*>(item));
    return nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM hItem) const
{
    const Item* item = ToItem(hItem);
    return item && item->first ? TRUE : FALSE;
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const
{
    const Item* item = ToItem(hItem);
    return item && item != m_root ? item->text : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, LPCTSTR lpszItem)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    item->text = lpszItem ? lpszItem : L"";
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const
{
    const Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    nImage = item->image;
    nSelectedImage = item->selectedImage;
    return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    item->image = nImage;
    item->selectedImage = nSelectedImage;
    Invalidate();
    return TRUE;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const
{
    const Item* item = ToItem(hItem);
    return item && item != m_root ? static_cast<DWORD_PTR>(item->data) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, DWORD_PTR dwData)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    item->data = static_cast<LPARAM>(dwData);
    return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const
{
    const Item* item = ToItem(hItem);
    return item && item != m_root ? item->state & nStateMask : 0;
}

BOOL CTreeCtrl::SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    // Bits outside the mask survive: state 0x2020 with nState 0x1000 and mask 0xF000 becomes
    // 0x1020. The parent is not told.
    item->state = (item->state & ~nStateMask) | (nState & nStateMask);
    Invalidate();
    return TRUE;
}

// Fills the numeric fields whatever the mask says and merely records the mask. The text is left to
// the caller, since pszText needs a buffer that outlives this call.
void CTreeCtrl::FillItem(const Item* item, TVITEM& tv, UINT mask) const
{
    tv.mask = mask | TVIF_HANDLE;
    tv.hItem = ToHandle(const_cast<Item*>(item));
    tv.state = item->state;
    tv.stateMask = 0xFFFF;
    tv.iImage = item->image;
    tv.iSelectedImage = item->selectedImage;
    tv.cChildren = item->first ? 1 : 0;
    tv.lParam = item->data;
}

BOOL CTreeCtrl::GetItem(TVITEM* pItem) const
{
    if (!pItem)
        return FALSE;
    const Item* item = ToItem(pItem->hItem);
    if (!item || item == m_root)
        return FALSE;
    LPWSTR text = pItem->pszText;
    const int max = pItem->cchTextMax;
    const UINT mask = pItem->mask;
    FillItem(item, *pItem, mask);
    pItem->pszText = text;
    pItem->cchTextMax = max;
    if ((mask & TVIF_TEXT) && text && max > 0) {
        // cchTextMax counts the terminator: with 4, Folder is cut to Fol and a zero.
        const int n = std::min(item->text.GetLength(), max - 1);
        std::copy_n(item->text.GetString(), n, text);
        text[n] = 0;
    }
    return TRUE;
}

// Touches the fields named in the mask; a null pszText with TVIF_TEXT empties the label.
BOOL CTreeCtrl::SetItem(TVITEM* pItem)
{
    if (!pItem)
        return FALSE;
    Item* item = ToItem(pItem->hItem);
    if (!item || item == m_root)
        return FALSE;
    if (pItem->mask & TVIF_TEXT)
        item->text = pItem->pszText ? pItem->pszText : L"";
    if (pItem->mask & TVIF_IMAGE)
        item->image = pItem->iImage;
    if (pItem->mask & TVIF_SELECTEDIMAGE)
        item->selectedImage = pItem->iSelectedImage;
    if (pItem->mask & TVIF_PARAM)
        item->data = pItem->lParam;
    if (pItem->mask & TVIF_STATE)
        item->state = (item->state & ~pItem->stateMask) | (pItem->state & pItem->stateMask);
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM hItem) const
{
    // 0x2000 >> 12 is 2, checked; 1 is the empty box and 0 means no state image.
    return (GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12) == 2 ? TRUE : FALSE;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM hItem, BOOL fCheck)
{
    return SetItemState(hItem, INDEXTOSTATEIMAGEMASK(fCheck ? 2 : 1), TVIS_STATEIMAGEMASK);
}

// ---- Selection and expansion -------------------------------------------------------------

BOOL CTreeCtrl::MoveCaret(HTREEITEM hItem, UINT nAction)
{
    // Null is allowed and clears the selection; TVI_ROOT and dead handles are refused.
    if (hItem && !IsItem(hItem))
        return FALSE;
    if (hItem == m_hCaret)
        return TRUE;
    const HTREEITEM old = m_hCaret;
    NMTREEVIEW nm;
    nm.action = nAction;
    if (const Item* o = ToItem(old))
        FillItem(o, nm.itemOld, TVIF_STATE | TVIF_PARAM);
    if (const Item* n = ToItem(hItem))
        FillItem(n, nm.itemNew, TVIF_STATE | TVIF_PARAM);
    nm.hdr.code = TVN_SELCHANGING;
    // Nothing has been changed yet, so a non-zero answer simply leaves the old caret.
    if (NotifyParent(nm.hdr) != 0)
        return FALSE;
    // Both handles are looked up again, as the handler may have deleted either item; with the new
    // one gone the tree has no caret.
    if (Item* o = ToItem(old); o && o != m_root)
        o->state &= ~TVIS_SELECTED;
    m_hCaret = IsItem(hItem) ? hItem : nullptr;
    if (Item* n = ToItem(m_hCaret)) {
        n->state |= TVIS_SELECTED;
        EnsureVisible(m_hCaret);
    }
    nm.hdr.code = TVN_SELCHANGED;
    // Refilled so that itemNew shows the selected bit; itemOld keeps the state from before the
    // change.
    if (const Item* n = ToItem(m_hCaret))
        FillItem(n, nm.itemNew, TVIF_STATE | TVIF_PARAM);
    NotifyParent(nm.hdr);
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::Select(HTREEITEM hItem, UINT nCode)
{
    switch (nCode) {
    case TVGN_CARET:
        return MoveCaret(hItem, TVC_UNKNOWN);
    case TVGN_DROPHILITE:
        if (hItem && !IsItem(hItem))
            return FALSE;
        for (const Item* item : m_live)
            const_cast<Item*>(item)->state &= ~TVIS_DROPHILITED;
        if (Item* item = ToItem(hItem); item && item != m_root)
            item->state |= TVIS_DROPHILITED;
        Invalidate();
        return TRUE;
    case TVGN_FIRSTVISIBLE:
        if (!IsItem(hItem) || !IsDisplayed(ToItem(hItem)))
            return FALSE;
        // Set directly, without the upper limit of SetScrollPos, so even the last row can come to
        // the top.
        m_nScrollRow = DisplayRow(ToItem(hItem));
        Invalidate();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CTreeCtrl::SelectByUser(HTREEITEM hItem, UINT nAction) { return MoveCaret(hItem, nAction); }

// Opens or closes an item for Expand, ExpandByUser and EnsureVisible. With notify the parent hears
// of each change; without it, of an opening while TVIS_EXPANDEDONCE is not set, and of no closing.
// An item without children sends no expansion notice, though its state changes.
BOOL CTreeCtrl::DoExpand(Item* item, UINT nCode, bool notify)
{
    if (!item || item == m_root)
        return FALSE;
    // The low two bits are the action; TVE_COLLAPSERESET lies outside them and is tested on its
    // own.
    UINT action = nCode & 0x3;
    const bool expanded = (item->state & TVIS_EXPANDED) != 0;
    if (action == TVE_TOGGLE)
        action = expanded ? TVE_COLLAPSE : TVE_EXPAND;
    if (action == TVE_EXPAND && expanded)
        return TRUE;
    // A reset goes on even for a closed item, as it still has to clear TVIS_EXPANDEDONCE.
    if (action == TVE_COLLAPSE && !expanded && !(nCode & TVE_COLLAPSERESET))
        return TRUE;
    const bool once = (item->state & TVIS_EXPANDEDONCE) != 0;
    const bool send = notify || (action == TVE_EXPAND && !once);
    NMTREEVIEW nm;
    nm.action = action | (nCode & TVE_COLLAPSERESET);
    FillItem(item, nm.itemNew, TVIF_STATE | TVIF_PARAM);
    if (send && item->first) {
        nm.hdr.code = TVN_ITEMEXPANDING;
        // Asked before the state changes, so a refusal needs no undoing.
        if (NotifyParent(nm.hdr) != 0)
            return FALSE;
        if (!m_live.count(item))
            return FALSE;
    }
    if (action == TVE_EXPAND) {
        item->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    } else {
        item->state &= ~TVIS_EXPANDED;
        if (nCode & TVE_COLLAPSERESET)
            item->state &= ~TVIS_EXPANDEDONCE;
        // A caret that is now hidden passes to the collapsed item.
        for (const Item* c = ToItem(m_hCaret); c && c != m_root; c = c->parent)
            if (c->parent == item) {
                // The climb finds a caret at any depth below the item. It must stop here, as
                // handlers run by MoveCaret may have changed the chain. If the parent refuses the
                // move, the caret stays on the hidden item.
                MoveCaret(ToHandle(item), TVC_UNKNOWN);
                break;
            }
    }
    if (send && item->first && m_live.count(item)) {
        nm.hdr.code = TVN_ITEMEXPANDED;
        FillItem(item, nm.itemNew, TVIF_STATE | TVIF_PARAM);
        NotifyParent(nm.hdr);
    }
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode) { return DoExpand(ToItem(hItem), nCode, false); }

BOOL CTreeCtrl::ExpandByUser(HTREEITEM hItem, UINT nCode) { return DoExpand(ToItem(hItem), nCode, true); }

BOOL CTreeCtrl::EnsureVisible(HTREEITEM hItem)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return FALSE;
    std::vector<Item*> ancestors;
    // Collected from the nearest outwards and then opened in reverse, from the top level down.
    for (Item* p = item->parent; p != m_root; p = p->parent)
        ancestors.push_back(p);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        DoExpand(*it, TVE_EXPAND, false);
    // The parent may have refused an opening or deleted the item.
    if (!m_live.count(item) || !IsDisplayed(item))
        return FALSE;
    const int row = DisplayRow(item);
    // At least one row, or a window lower than a row would scroll past the item. With the scroll
    // row at 5 and 10 visible rows, an item on row 20 lies below 5 to 14, and 20 - 10 + 1 = 11
    // makes it the last whole row.
    const int visible = std::max<int>(static_cast<int>(GetVisibleCount()), 1);
    if (row < m_nScrollRow)
        m_nScrollRow = row;
    else if (row >= m_nScrollRow + visible)
        m_nScrollRow = row - visible + 1;
    return TRUE;
}

// ---- Geometry ----------------------------------------------------------------------------

bool CTreeCtrl::IsDisplayed(const Item* item) const
{
    if (!item || item == m_root)
        return false;
    // The item's own expanded bit does not matter here, just those above it.
    for (const Item* p = item->parent; p != m_root; p = p->parent)
        if (!(p->state & TVIS_EXPANDED))
            return false;
    return true;
}

// Counts from the top of the tree, not of the window, so GetItemRect subtracts m_nScrollRow. It
// walks the rows before the item one by one; a hidden item gives -1.
int CTreeCtrl::DisplayRow(const Item* item) const
{
    int row = 0;
    for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h), ++row)
        if (ToItem(h) == item)
            return row;
    return -1;
}

int CTreeCtrl::GetItemLevel(HTREEITEM hItem) const
{
    int level = 0;
    const Item* item = ToItem(hItem);
    if (!item || item == m_root)
        return -1;
    for (const Item* p = item->parent; p != m_root; p = p->parent)
        ++level;
    return level;
}

// Number of indent steps left of the item's content. TVS_LINESATROOT with buttons or lines adds
// one, so that a top-level item has room for its button. The item must not be null or the root, as
// the climb starts at its parent.
int CTreeCtrl::LevelColumns(const Item* item) const
{
    int level = 0;
    for (const Item* p = item->parent; p != m_root; p = p->parent)
        ++level;
    const DWORD style = GetStyle();
    if ((style & TVS_LINESATROOT) && (style & (TVS_HASBUTTONS | TVS_HASLINES)))
        ++level;
    return level;
}

int CTreeCtrl::SetItemHeight(int cyHeight)
{
    const int old = m_nItemHeight;
    // Zero must not get in, as GetVisibleCount and HitTest divide by the height.
    m_nItemHeight = cyHeight > 0 ? cyHeight : 16;
    return old;
}

UINT CTreeCtrl::GetVisibleCount() const
{
    CRect client;
    GetClientRect(&client);
    // Whole rows: 100 pixels at height 16 give 6, and the cut seventh row is not counted.
    return static_cast<UINT>(client.Height() / m_nItemHeight);
}

// Types other than TVSIL_STATE share the normal slot. The control keeps a plain pointer that its
// destructor does not free, so the list stays the caller's and must outlive its use here.
CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType)
{
    CImageList*& slot = nImageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
    CImageList* old = slot;
    slot = pImageList;
    Invalidate();
    return old;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const
{
    return nImageListType == TVSIL_STATE ? m_pStateImages : m_pNormalImages;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const
{
    const Item* item = ToItem(hItem);
    if (!lpRect || !item || !IsDisplayed(item))
        return FALSE;
    // Negative for rows scrolled off the top, which gives a rectangle above the client area.
    const int row = DisplayRow(item) - m_nScrollRow;
    const int top = row * m_nItemHeight;
    CRect client;
    GetClientRect(&client);
    if (!bTextOnly) {
        *lpRect = RECT{0, top, client.right, top + m_nItemHeight};
        return TRUE;
    }
    // Two indent steps of 20 with check box, image and no horizontal scroll give 40 + 16 + 16 + 1
    // = 73 for the left edge. The last pixel is a gap that PaintInto takes off again.
    int x = LevelColumns(item) * static_cast<int>(m_nIndent) - m_nScrollX;
    if (GetStyle() & TVS_CHECKBOXES)
        x += kIconWidth;
    if (m_pNormalImages)
        x += kIconWidth;
    x += 1;
    *lpRect = RECT{x, top, x + TextExtent(item->text.GetString()) + 2 * kLabelPadding, top + m_nItemHeight};
    return TRUE;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const
{
    TVHITTESTINFO info;
    info.pt = pt;
    HTREEITEM h = HitTest(&info);
    if (pFlags)
        *pFlags = info.flags;
    return h;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* pInfo) const
{
    if (!pInfo)
        return nullptr;
    pInfo->hItem = nullptr;
    CRect client;
    GetClientRect(&client);
    const POINT pt = pInfo->pt;
    // A point beyond a corner gets two flags at once, such as TVHT_ABOVE with TVHT_TOLEFT.
    UINT outside = 0;
    if (pt.x < 0)
        outside |= TVHT_TOLEFT;
    if (pt.x >= client.right)
        outside |= TVHT_TORIGHT;
    if (pt.y < 0)
        outside |= TVHT_ABOVE;
    if (pt.y >= client.bottom)
        outside |= TVHT_BELOW;
    if (outside) {
        pInfo->flags = outside;
        return nullptr;
    }
    // At height 16 and scroll row 3, y 40 is window row 2 and tree row 5.
    const int row = pt.y / m_nItemHeight + m_nScrollRow;
    HTREEITEM h = GetRootItem();
    for (int r = 0; h && r < row; ++r)
        h = GetNextVisibleItem(h);
    if (!h) {
        pInfo->flags = TVHT_NOWHERE;
        return nullptr;
    }
    const Item* item = ToItem(h);
    const int levelLeft = LevelColumns(item) * static_cast<int>(m_nIndent) - m_nScrollX;
    int x = levelLeft;
    UINT flags = 0;
    if (pt.x < levelLeft) {
        // The button fills the one step just left of the content: with content at 40 and an indent
        // of 20 that is x 20 to 39. For an item without children the same place counts as indent.
        const bool button = (GetStyle() & TVS_HASBUTTONS) && item->first && LevelColumns(item) > 0 &&
                            pt.x >= levelLeft - static_cast<int>(m_nIndent);
        flags = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else {
        // The columns follow in the order of GetItemRect: check box, image, one pixel of gap
        // (counted as icon), the label with its padding, then the rest of the row.
        if ((GetStyle() & TVS_CHECKBOXES) && pt.x < x + kIconWidth)
            flags = TVHT_ONITEMSTATEICON;
        if (GetStyle() & TVS_CHECKBOXES)
            x += kIconWidth;
        if (!flags && m_pNormalImages && pt.x < x + kIconWidth)
            flags = TVHT_ONITEMICON;
        if (m_pNormalImages)
            x += kIconWidth;
        x += 1;
        if (!flags)
            flags = pt.x < x ? TVHT_ONITEMICON
                             : pt.x < x + TextExtent(item->text.GetString()) + 2 * kLabelPadding ? TVHT_ONITEMLABEL
                                                                                                 : TVHT_ONITEMRIGHT;
    }
    pInfo->flags = flags;
    pInfo->hItem = h;
    return h;
}

int CTreeCtrl::GetScrollPos(int nBar) const { return nBar == SB_VERT ? m_nScrollRow : m_nScrollX; }

int CTreeCtrl::SetScrollPos(int nBar, int nPos, BOOL)
{
    const int old = GetScrollPos(nBar);
    if (nBar == SB_VERT) {
        int rows = 0;
        for (HTREEITEM h = GetRootItem(); h; h = GetNextVisibleItem(h))
            ++rows;
        // 30 rows with 10 visible allow positions 0 to 20, so the last page stays full; a tree
        // that fits allows just 0. The horizontal position, in pixels, has no upper limit.
        const int maxRow = std::max(0, rows - static_cast<int>(GetVisibleCount()));
        m_nScrollRow = std::clamp(nPos, 0, maxRow);
    } else {
        m_nScrollX = std::max(nPos, 0);
    }
    Invalidate();
    return old;
}

void CTreeCtrl::OnVScroll(UINT nSBCode, UINT nPos, CWnd*)
{
    // At least 1, or paging would stand still in a window lower than one row.
    const int page = std::max<int>(static_cast<int>(GetVisibleCount()), 1);
    switch (nSBCode) {
    case SB_LINEUP: SetScrollPos(SB_VERT, m_nScrollRow - 1); break;
    case SB_LINEDOWN: SetScrollPos(SB_VERT, m_nScrollRow + 1); break;
    case SB_PAGEUP: SetScrollPos(SB_VERT, m_nScrollRow - page); break;
    case SB_PAGEDOWN: SetScrollPos(SB_VERT, m_nScrollRow + page); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetScrollPos(SB_VERT, static_cast<int>(nPos)); break;
    case SB_TOP: SetScrollPos(SB_VERT, 0); break;
    // A number far beyond the last row will do, as SetScrollPos cuts it to the limit.
    case SB_BOTTOM: SetScrollPos(SB_VERT, 1 << 30); break;
    default: break;
    }
}

void CTreeCtrl::OnHScroll(UINT nSBCode, UINT nPos, CWnd*)
{
    switch (nSBCode) {
    case SB_LINELEFT: SetScrollPos(SB_HORZ, m_nScrollX - 8); break;
    case SB_LINERIGHT: SetScrollPos(SB_HORZ, m_nScrollX + 8); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: SetScrollPos(SB_HORZ, static_cast<int>(nPos)); break;
    default: break;
    }
}

// ---- Label editing -------------------------------------------------------------------------

CEdit* CTreeCtrl::EditLabel(HTREEITEM hItem)
{
    Item* item = ToItem(hItem);
    if (!item || item == m_root || !m_hWnd)
        return nullptr;
    // One edit at a time: an earlier one is closed first and its text offered to the parent.
    if (m_pEdit)
        EndEditLabelNow(FALSE);
    NMTVDISPINFO nm;
    nm.hdr.code = TVN_BEGINLABELEDIT;
    FillItem(item, nm.item, TVIF_TEXT | TVIF_STATE | TVIF_PARAM);
    // A copy, since pszText is writable; what a handler writes there does not reach the label.
    std::wstring text = item->text.GetString();
    nm.item.pszText = text.data();
    nm.item.cchTextMax = static_cast<int>(text.size()) + 1;
    if (NotifyParent(nm.hdr) != 0 || !m_live.count(item))
        return nullptr;
    // GetItemRect fails for an item that is not displayed, so closed ancestors are opened first.
    EnsureVisible(hItem);
    CRect label;
    GetItemRect(hItem, &label, TRUE);
    auto edit = std::make_unique<CEdit>();
    if (!edit->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, label, this, 1))
        return nullptr;
    edit->SetWindowText(item->text);
    // AdoptWindow takes over the object; m_pEdit just points to it until EndEditLabelNow gives it
    // up.
    m_pEdit = static_cast<CEdit*>(AdoptWindow(std::move(edit)));
    m_hEditItem = hItem;
    m_pEdit->SetFocus();
    return m_pEdit;
}

BOOL CTreeCtrl::EndEditLabelNow(BOOL fCancelWithoutSave)
{
    // Closing the edit can itself bring EN_KILLFOCUS to OnCommand; m_bEnding and the early reset
    // of m_pEdit keep that from ending the edit twice.
    if (!m_pEdit || m_bEnding)
        return FALSE;
    m_bEnding = true;
    CString edited;
    m_pEdit->GetWindowText(edited);
    const HTREEITEM hItem = m_hEditItem;
    CEdit* edit = m_pEdit;
    m_pEdit = nullptr;
    m_hEditItem = nullptr;
    if (Item* item = ToItem(hItem); item && item != m_root) {
        NMTVDISPINFO nm;
        nm.hdr.code = TVN_ENDLABELEDIT;
        FillItem(item, nm.item, TVIF_TEXT | TVIF_PARAM);
        std::wstring text = edited.GetString();
        // A null text tells the parent that the edit was cancelled.
        nm.item.pszText = fCancelWithoutSave ? nullptr : text.data();
        nm.item.cchTextMax = static_cast<int>(text.size()) + 1;
        // Here a non-zero answer accepts the text, whereas for TVN_BEGINLABELEDIT it refuses the
        // edit.
        if (NotifyParent(nm.hdr) != 0 && !fCancelWithoutSave && m_live.count(item))
            item->text = edited;
    }
    // Read before the edit is released. The tree takes the focus back from the edit alone, so
    // another window the user has moved to keeps it.
    const bool hadFocus = CWnd::GetFocus() == edit;
    ReleaseAdoptedWindow(edit);
    if (hadFocus && m_hWnd)
        SetFocus();
    m_bEnding = false;
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The label edit losing the focus ends the edit, keeping the text.
    if (m_pEdit && reinterpret_cast<HWND>(lParam) == m_pEdit->m_hWnd && HIWORD(wParam) == EN_KILLFOCUS) {
        EndEditLabelNow(FALSE);
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// ---- Input -------------------------------------------------------------------------------------

void CTreeCtrl::OnLButtonDown(UINT, CPoint point)
{
    // Done before the hit test, as the new text and the parent's handler may change rows and label
    // widths.
    if (m_pEdit)
        EndEditLabelNow(FALSE);
    SetFocus();
    UINT flags = 0;
    const HTREEITEM hit = HitTest(point, &flags);
    m_bPressPending = false;
    if (!hit)
        return;
    // A press on the button or the check box leaves m_bPressPending false, so it starts no drag
    // and sends no NM_CLICK.
    if (flags & TVHT_ONITEMBUTTON) {
        ExpandByUser(hit, TVE_TOGGLE);
        return;
    }
    if ((flags & TVHT_ONITEMSTATEICON) && (GetStyle() & TVS_CHECKBOXES)) {
        SetCheck(hit, !GetCheck(hit));
        return;
    }
    if (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) {
        SelectByUser(hit, TVC_BYMOUSE);
        // Remembered until the mouse moves far enough (OnMouseMove, a drag) or the button is
        // released (OnLButtonUp, a click).
        m_bPressPending = true;
        m_ptPress = point;
        m_hPressItem = hit;
    }
}

void CTreeCtrl::OnMouseMove(UINT nFlags, CPoint point)
{
    if (!m_bPressPending || !(nFlags & MK_LBUTTON))
        return;
    if (std::abs(point.x - m_ptPress.x) <= GetSystemMetrics(SM_CXDRAG) &&
        std::abs(point.y - m_ptPress.y) <= GetSystemMetrics(SM_CYDRAG))
        return;
    // Cleared first, so a press gives one TVN_BEGINDRAG at most, and its release then sends no
    // NM_CLICK.
    m_bPressPending = false;
    if ((GetStyle() & TVS_DISABLEDRAGDROP) || !IsItem(m_hPressItem))
        return;
    NMTREEVIEW nm;
    nm.hdr.code = TVN_BEGINDRAG;
    nm.action = TVC_BYMOUSE;
    FillItem(ToItem(m_hPressItem), nm.itemNew, TVIF_STATE | TVIF_PARAM);
    // The point of the press, not the current one, which is already off by the drag distance.
    nm.ptDrag = m_ptPress;
    NotifyParent(nm.hdr);
}

void CTreeCtrl::OnLButtonUp(UINT, CPoint)
{
    if (!m_bPressPending)
        return;
    m_bPressPending = false;
    NMHDR hdr;
    hdr.code = NM_CLICK;
    NotifyParent(hdr);
}

void CTreeCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    m_bPressPending = false;
    UINT flags = 0;
    // Taken before the parent is told; its handler may delete the item, hence IsItem below.
    const HTREEITEM hit = HitTest(point, &flags);
    NMHDR hdr;
    hdr.code = NM_DBLCLK;
    if (NotifyParent(hdr) != 0)
        return;
    if (hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL)) && IsItem(hit) && ItemHasChildren(hit))
        ExpandByUser(hit, TVE_TOGGLE);
}

void CTreeCtrl::OnRButtonDown(UINT, CPoint)
{
    if (m_pEdit)
        EndEditLabelNow(FALSE);
    SetFocus();
    m_bRightPressPending = true;
}

void CTreeCtrl::OnRButtonUp(UINT, CPoint point)
{
    if (!m_bRightPressPending)
        return;
    m_bRightPressPending = false;
    NMHDR hdr;
    hdr.code = NM_RCLICK;
    // A non-zero answer means that no WM_CONTEXTMENU follows. That message carries screen
    // coordinates, so the client point is converted first.
    if (NotifyParent(hdr) != 0)
        return;
    CPoint screen = point;
    ClientToScreen(&screen);
    SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), MAKELPARAM(screen.x, screen.y));
}

void CTreeCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    NMTVKEYDOWN nm;
    nm.hdr.code = TVN_KEYDOWN;
    nm.wVKey = static_cast<WORD>(nChar);
    // The parent hears of the key first. Its answer is not used, but the caret is read afterwards,
    // in case the handler moved it.
    NotifyParent(nm.hdr);
    const HTREEITEM caret = m_hCaret;
    // Ctrl with Up and Down scrolls without moving the caret.
    if (GetKeyState(VK_CONTROL) < 0 && (static_cast<int>(nChar) == VK_UP || static_cast<int>(nChar) == VK_DOWN)) {
        OnVScroll(static_cast<int>(nChar) == VK_UP ? SB_LINEUP : SB_LINEDOWN, 0, nullptr);
        return;
    }
    switch (static_cast<int>(nChar)) {
    case VK_UP:
        if (!caret)
            SelectByUser(GetRootItem(), TVC_BYKEYBOARD);
        else if (HTREEITEM prev = GetPrevVisibleItem(caret))
            SelectByUser(prev, TVC_BYKEYBOARD);
        break;
    case VK_DOWN:
        if (!caret)
            SelectByUser(GetRootItem(), TVC_BYKEYBOARD);
        else if (HTREEITEM next = GetNextVisibleItem(caret))
            SelectByUser(next, TVC_BYKEYBOARD);
        break;
    case VK_HOME:
        SelectByUser(GetRootItem(), TVC_BYKEYBOARD);
        break;
    case VK_END:
        SelectByUser(GetLastVisibleItem(), TVC_BYKEYBOARD);
        break;
    case VK_LEFT:
        // An open item with children is closed first; the next press then goes to the parent.
        if (caret && (GetItemState(caret, TVIS_EXPANDED) & TVIS_EXPANDED) && ItemHasChildren(caret))
            ExpandByUser(caret, TVE_COLLAPSE);
        else if (caret && GetParentItem(caret))
            SelectByUser(GetParentItem(caret), TVC_BYKEYBOARD);
        break;
    case VK_RIGHT:
        // The first press opens the item, the second steps to its first child.
        if (caret && ItemHasChildren(caret)) {
            if (!(GetItemState(caret, TVIS_EXPANDED) & TVIS_EXPANDED))
                ExpandByUser(caret, TVE_EXPAND);
            else
                SelectByUser(GetChildItem(caret), TVC_BYKEYBOARD);
        }
        break;
    case VK_SPACE:
        if (caret && (GetStyle() & TVS_CHECKBOXES))
            SetCheck(caret, !GetCheck(caret));
        break;
    case VK_F2:
        if (caret && (GetStyle() & TVS_EDITLABELS))
            EditLabel(caret);
        break;
    default:
        break;
    }
}

// ---- Painting ----------------------------------------------------------------------------------

void CTreeCtrl::PaintInto(CDC* pDC)
{
    if (!pDC || !pDC->m_hDC)
        return;
    CRect client;
    GetClientRect(&client);
    NMTVCUSTOMDRAW cd;
    const LRESULT answer = BeginCustomDraw(*this, *pDC, client, cd.nmcd);
    int row = 0;
    // Stops at the first row whose top is not above the client's bottom: with 100 pixels and
    // height 16, row 6 at 96 is still drawn, row 7 at 112 is not.
    for (HTREEITEM h = GetFirstVisibleItem(); h && row * m_nItemHeight < client.bottom; h = GetNextVisibleItem(h), ++row) {
        const Item* item = ToItem(h);
        CRect label;
        GetItemRect(h, &label, TRUE);
        const bool selected = (item->state & (TVIS_SELECTED | TVIS_DROPHILITED)) != 0;
        COLORREF text = selected ? RGB(255, 255, 255) : RGB(0, 0, 0);
        COLORREF back = selected ? RGB(0, 120, 215) : RGB(255, 255, 255);
        if (answer & CDRF_NOTIFYITEMDRAW) {
            cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(h);
            cd.nmcd.uItemState = selected ? 1u : 0u;
            cd.nmcd.lItemlParam = item->data;
            GetItemRect(h, &cd.nmcd.rc, FALSE);
            cd.clrText = text;
            cd.clrTextBk = back;
            cd.iLevel = GetItemLevel(h);
            const LRESULT itemAnswer = NotifyParent(cd.nmcd.hdr);
            // The parent wants no default drawing for this row; continue still moves on to the
            // next item and row.
            if (itemAnswer & CDRF_SKIPDEFAULT)
                continue;
            text = cd.clrText;
            back = cd.clrTextBk;
        }
        // Works from the label to the left, undoing GetItemRect: label.left 73 gives 72, the image
        // starts at 56, the check box column at 40 and the box itself at 42.
        int x = label.left - 1;
        if (m_pNormalImages) {
            x -= kIconWidth;
            m_pNormalImages->Draw(pDC, selected ? item->selectedImage : item->image, CPoint(x, label.top), ILD_NORMAL);
        }
        if (GetStyle() & TVS_CHECKBOXES) {
            x -= kIconWidth;
            const CRect box(x + 2, label.top + 2, x + 14, label.top + 14);
            CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
            CPen* oldPen = pDC->SelectObject(&pen);
            pDC->Rectangle(&box);
            // pen is destroyed at the end of this block and must not be selected then.
            pDC->SelectObject(oldPen);
            if (GetCheck(h)) {
                pDC->MoveTo(box.left + 2, box.top + 6);
                pDC->LineTo(box.left + 5, box.top + 9);
                pDC->LineTo(box.left + 10, box.top + 3);
            }
        }
        DrawCellText(*pDC, label, item->text.GetString(), text, back);
    }
    EndCustomDraw(*this, answer, client, cd.nmcd);
}

void CTreeCtrl::OnPrintClient(CDC* pDC) { PaintInto(pDC); }
