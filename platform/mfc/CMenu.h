// CMenu: a menu as far as the system changes its items: a list of command
// items, each with an identifier, a text and its state flags (grey,
// disabled, checked), and pop-up items that open a submenu. No menu is ever
// shown on a screen: TrackPopupMenu presents a menu and its submenus to the
// user-interface back end as a popup menu. Each menu has a handle of its own (m_hMenu) that no other menu
// shares; FromHandle finds the live menu of a handle. A submenu is not owned
// by the menu that shows it and must outlive it. One thread at a time per
// menu (the handle map is guarded); no member throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

#include <memory>
#include <string>
#include <vector>

struct HMENU__;
using HMENU = HMENU__*;

// Menu flags (Windows numbering).
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
// A separator line: no command, never chosen (shown disabled).
inline constexpr UINT MF_SEPARATOR = 0x0800;

// TrackPopupMenu flags (Windows numbering); only TPM_RETURNCMD changes what
// happens here.
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

class CWnd;

// A menu resource compiled in: items in order, each a command (text,
// identifier, MF_GRAYED / MF_CHECKED flags), a separator (MF_SEPARATOR) or a
// pop-up (a non-empty `popup` list).
struct MenuResourceItem {
    std::wstring text;
    UINT id = 0;
    UINT flags = 0;
    std::vector<MenuResourceItem> popup;
};
// Registers a menu resource of a module in a language (1033, 1041); a second
// registration of the same module, identifier and language replaces it.
void RegisterMenuResource(HINSTANCE module, UINT id, WORD language, std::vector<MenuResourceItem> items);

class CMenu {
public:
    HMENU m_hMenu;

    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // The live menu whose handle this is; null for any other value.
    static CMenu* FromHandle(HMENU hMenu);

    // Appends a command item; nFlags may carry MF_GRAYED, MF_DISABLED and
    // MF_CHECKED. With MF_POPUP, nIDNewItem is the handle of the submenu the
    // item opens (FALSE, nothing appended, when it is no live menu); such an
    // item has the identifier (UINT)-1.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem);
    UINT GetMenuItemCount() const { return static_cast<UINT>(m_items.size()); }
    // The identifier of the item at a position, (UINT)-1 past the end.
    UINT GetMenuItemID(int nPos) const;
    // The submenu of the pop-up item at a position; null for a command item,
    // past the end, or when the submenu no longer exists.
    CMenu* GetSubMenu(int nPos) const;
    // Sets the item's grey and disabled state (MF_ENABLED, MF_GRAYED,
    // MF_DISABLED), found by command (MF_BYCOMMAND) or position
    // (MF_BYPOSITION); returns the previous state, (UINT)-1 when there is no
    // such item.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    // Sets or clears MF_CHECKED; the previous check state or (UINT)-1.
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    // The item's state flags, (UINT)-1 when there is no such item.
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    // The item's text; empty when there is no such item.
    CString GetMenuString(UINT nIDItem, UINT nFlags) const;

    // Every menu is ready for items from construction; TRUE.
    BOOL CreatePopupMenu() { return TRUE; }
    // Fills an empty menu from the menu resource of the current resource
    // module (AfxGetResourceHandle) in the selected resource language
    // (English, then any, when it has none in that language); the menu owns
    // the submenus it makes. FALSE when there is no such resource or the
    // menu has items.
    BOOL LoadMenu(UINT nIDResource);
    // Removes every item; submenus made by LoadMenu are destroyed, others are
    // not (they are not owned). TRUE.
    BOOL DestroyMenu();
    // Presents the menu through the back end (at x, y for pWnd, which may be
    // null). TPM_RETURNCMD: returns the chosen command, 0 for none.
    // Otherwise posts WM_COMMAND with the command to pWnd (when given) and
    // returns TRUE when one was chosen. A pop-up item whose submenu no
    // longer exists shows as an empty submenu.
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const void* lpRect = nullptr);

private:
    struct Item {
        UINT id;
        CString text;
        UINT state;
        HMENU subMenu;   // pop-up items only
    };
    const Item* Find(UINT nID, UINT nFlags) const;
    Item* Find(UINT nID, UINT nFlags);

    void Fill(const std::vector<MenuResourceItem>& items);

    std::vector<Item> m_items;
    std::vector<std::unique_ptr<CMenu>> m_ownedSubMenus;
};
