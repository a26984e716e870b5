/*
 * Keeps a menu as a plain list of items, each with an id, a text and its state bits. The calls
 * that change or report state look the item up through Find, whose flags word carries both the
 * state and the choice between id and position.
 */
#include "platform/CMenu.h"

#include <atomic>

namespace {
constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// Handles are only distinct non-null numbers: the first menu gets 0x20000, the next 0x20010.
std::atomic<std::uintptr_t> g_nextMenuHandle{0x20000};
} // namespace

CMenu::CMenu() : m_hMenu(reinterpret_cast<HMENU>(g_nextMenuHandle.fetch_add(0x10))) {}

CMenu::~CMenu() = default;

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    m_items.push_back(Item{static_cast<UINT>(nIDNewItem), CString(lpszNewItem), nFlags & kStateMask});
    return TRUE;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || static_cast<size_t>(nPos) >= m_items.size())
        return static_cast<UINT>(-1);
    return m_items[static_cast<size_t>(nPos)].id;
}

const CMenu::Item* CMenu::Find(UINT nID, UINT nFlags) const
{
    // MF_BYPOSITION makes nID an index; otherwise the first item with that id wins.
    if (nFlags & MF_BYPOSITION)
        return nID < m_items.size() ? &m_items[nID] : nullptr;
    for (const Item& item : m_items)
        if (item.id == nID)
            return &item;
    return nullptr;
}

CMenu::Item* CMenu::Find(UINT nID, UINT nFlags)
{
    return const_cast<Item*>(static_cast<const CMenu*>(this)->Find(nID, nFlags));
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    Item* item = Find(nIDEnableItem, nEnable);
    if (!item)
        return static_cast<UINT>(-1);
    // Only the enable bits change: enabling a grayed, checked item returns MF_GRAYED and leaves it
    // checked.
    const UINT previous = item->state & (MF_GRAYED | MF_DISABLED);
    item->state = (item->state & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    Item* item = Find(nIDCheckItem, nCheck);
    if (!item)
        return static_cast<UINT>(-1);
    const UINT previous = item->state & MF_CHECKED;
    item->state = (item->state & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return previous;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const Item* item = Find(nID, nFlags);
    return item ? item->state : static_cast<UINT>(-1);
}
