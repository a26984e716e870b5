/*
 * Keeps menus as item lists and hands them to the user-interface back end to be shown.
 * Construction enters a menu in a shared handle map and destruction takes it out; a pop-up item
 * stores only its submenu's handle and looks it up at each use, so a destroyed submenu yields
 * null. Menu resources sit in a second locked table and must be registered before LoadMenu, which
 * copies one out and lets Fill build the items and owned submenus. TrackPopupMenu converts the
 * whole tree for the back end and delivers the chosen command.
 */
#include "platform/mfc/CMenu.h"

#include "platform/mfc/CWnd.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/UiBackEnd.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
constexpr UINT kStateMask = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// Handles count up in steps of 0x10 (0x20000, then 0x20010) and a destroyed menu's handle is not
// put back for reuse.
std::atomic<std::uintptr_t> g_nextMenuHandle{0x20000};

// The live menus by handle.
struct MenuMap {
    // Guards the map only; the menus it points to are not locked.
    std::mutex mutex;
    std::unordered_map<HMENU, CMenu*> menus;
};
MenuMap& Menus()
{
    static MenuMap map;
    return map;
}
} // namespace

CMenu::CMenu() : m_hMenu(reinterpret_cast<HMENU>(g_nextMenuHandle.fetch_add(0x10)))
{
    MenuMap& map = Menus();
    std::lock_guard lock(map.mutex);
    map.menus.emplace(m_hMenu, this);
}

CMenu::~CMenu()
{
    MenuMap& map = Menus();
    std::lock_guard lock(map.mutex);
    map.menus.erase(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    MenuMap& map = Menus();
    std::lock_guard lock(map.mutex);
    const auto found = map.menus.find(hMenu);
    return found == map.menus.end() ? nullptr : found->second;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem)
{
    if (nFlags & MF_SEPARATOR) {
        // Tested before MF_POPUP, so a separator wins when both flags are set; the identifier and
        // text passed in are dropped.
        m_items.push_back(Item{0, CString(), MF_GRAYED | MF_DISABLED, nullptr});
        return TRUE;
    }
    if (nFlags & MF_POPUP) {
        const HMENU subMenu = reinterpret_cast<HMENU>(nIDNewItem);
        if (!FromHandle(subMenu))
            return FALSE;
        // The identifier (UINT)-1 marks a pop-up; PresentedItems tells pop-ups from commands by
        // it.
        m_items.push_back(Item{static_cast<UINT>(-1), CString(lpszNewItem), nFlags & kStateMask, subMenu});
        return TRUE;
    }
    m_items.push_back(Item{static_cast<UINT>(nIDNewItem), CString(lpszNewItem), nFlags & kStateMask, nullptr});
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    if (nPos < 0 || static_cast<size_t>(nPos) >= m_items.size() || !m_items[static_cast<size_t>(nPos)].subMenu)
        return nullptr;
    return FromHandle(m_items[static_cast<size_t>(nPos)].subMenu);
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || static_cast<size_t>(nPos) >= m_items.size())
        return static_cast<UINT>(-1);
    return m_items[static_cast<size_t>(nPos)].id;
}

const CMenu::Item* CMenu::Find(UINT nID, UINT nFlags) const
{
    if (nFlags & MF_BYPOSITION)
        return nID < m_items.size() ? &m_items[nID] : nullptr;
    // The first match wins, and submenus are not searched.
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
    // nEnable serves twice: its MF_BYPOSITION bit tells Find how to search, its low bits are the
    // new state.
    Item* item = Find(nIDEnableItem, nEnable);
    if (!item)
        return static_cast<UINT>(-1);
    const UINT previous = item->state & (MF_GRAYED | MF_DISABLED);
    // Only the two enable bits change: state 0x0009 (checked, grey) set to MF_ENABLED becomes
    // 0x0008, and 0x0001 is returned.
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
    // (UINT)-1 has every flag bit set, so callers must compare with it before testing flags.
    return item ? item->state : static_cast<UINT>(-1);
}

CString CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const
{
    const Item* item = Find(nIDItem, nFlags);
    return item ? item->text : CString();
}

BOOL CMenu::DestroyMenu()
{
    // Items go first, so none still names a submenu that is about to be freed.
    m_items.clear();
    for (auto& sub : m_ownedSubMenus)
        sub->DestroyMenu();
    m_ownedSubMenus.clear();
    return TRUE;
}

namespace {

struct MenuResourceKey {
    HINSTANCE module;
    UINT id;
    WORD language;
    bool operator==(const MenuResourceKey&) const = default;
};

struct MenuResources {
    std::mutex mutex;
    std::vector<std::pair<MenuResourceKey, std::vector<MenuResourceItem>>> entries;
};

MenuResources& Resources()
{
    // Built on first use, so a registration during static initialisation finds the table ready.
    static MenuResources resources;
    return resources;
}

} // namespace

void RegisterMenuResource(HINSTANCE module, UINT id, WORD language, std::vector<MenuResourceItem> items)
{
    MenuResources& resources = Resources();
    std::lock_guard lock(resources.mutex);
    const MenuResourceKey key{module, id, language};
    for (auto& entry : resources.entries) {
        if (entry.first == key) {
            entry.second = std::move(items);
            return;
        }
    }
    resources.entries.emplace_back(key, std::move(items));
}

void CMenu::Fill(const std::vector<MenuResourceItem>& items)
{
    for (const MenuResourceItem& item : items) {
        if (!item.popup.empty()) {
            auto sub = std::make_unique<CMenu>();
            sub->Fill(item.popup);
            // AppendMenu accepts the handle because the submenu has been in the handle map since
            // its construction.
            AppendMenu(MF_POPUP | (item.flags & kStateMask), reinterpret_cast<UINT_PTR>(sub->m_hMenu),
                       item.text.c_str());
            // Moving the pointer leaves the submenu at its address, so its map entry stays valid.
            m_ownedSubMenus.push_back(std::move(sub));
        } else {
            AppendMenu(item.flags, item.id, item.text.c_str());
        }
    }
}

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    if (!m_items.empty())
        return FALSE;
    std::vector<MenuResourceItem> items;
    {
        MenuResources& resources = Resources();
        std::lock_guard lock(resources.mutex);
        const HINSTANCE module = AfxGetResourceHandle();
        const WORD wanted = GetSelectedResourceLanguage();
        const std::vector<MenuResourceItem>* found = nullptr;
        // Three passes, with 0 standing for any language: an entry in neither the selected
        // language nor English is found only by the last, which takes the first one registered.
        for (const WORD language : {wanted, LANG_ENGLISH_US, WORD(0)}) {
            for (const auto& [key, list] : resources.entries) {
                if (key.module == module && key.id == nIDResource && (language == 0 || key.language == language)) {
                    found = &list;
                    break;
                }
            }
            if (found)
                break;
        }
        if (!found)
            return FALSE;
        // Copied under the lock, since a later registration may replace the list while Fill reads
        // it.
        items = *found;
    }
    Fill(items);
    return TRUE;
}

namespace {

// The back end's view of a menu; `depth` guards against a menu that holds
// itself.
std::vector<UiMenuItem> PresentedItems(const CMenu& menu, int depth)
{
    std::vector<UiMenuItem> items;
    // Depths 0 to 64 are listed and anything deeper comes back empty, which ends the recursion.
    if (depth > 64)
        return items;
    for (UINT pos = 0; pos < menu.GetMenuItemCount(); ++pos) {
        UiMenuItem item;
        const UINT state = menu.GetMenuState(pos, MF_BYPOSITION);
        item.enabled = (state & (MF_GRAYED | MF_DISABLED)) == 0;
        item.checked = (state & MF_CHECKED) != 0;
        item.text = menu.GetMenuString(pos, MF_BYPOSITION).GetString();
        if (menu.GetMenuItemID(static_cast<int>(pos)) == static_cast<UINT>(-1)) {
            item.popup = true;
            if (const CMenu* sub = menu.GetSubMenu(static_cast<int>(pos)))
                item.subItems = PresentedItems(*sub, depth + 1);
        } else {
            item.id = menu.GetMenuItemID(static_cast<int>(pos));
        }
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

BOOL CMenu::TrackPopupMenu(UINT nFlags, int, int, CWnd* pWnd, const void*)
{
    const UINT command = GetUiBackEnd()->TrackPopupMenu(PresentedItems(*this, 0));
    // The choice is returned as it is, 0 for none, and nothing is posted.
    if (nFlags & TPM_RETURNCMD)
        return static_cast<BOOL>(command);
    if (command == 0)
        return FALSE;
    if (pWnd)
        pWnd->PostMessage(WM_COMMAND, command, 0);
    // TRUE means that a command was chosen, even when there was no window to post it to.
    return TRUE;
}
