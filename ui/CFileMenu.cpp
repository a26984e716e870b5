/*
 * Builds a popup menu from a folder tree, tracks it and turns the chosen command back into a path.
 * AppendFolder calls itself for each subfolder it enters, and all levels share m_paths and the
 * list of submenu objects, so command numbers run on through the whole tree. The submenu objects
 * must outlive the tracking, because the menus refer to them by handle.
 */
#include "ui/CFileMenu.h"

#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWnd.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace VyUI {

namespace fs = std::filesystem;

namespace {

// The root is level 0; a folder met at level 64 is left out of the menu, which bounds the
// recursion.
constexpr int kMaxDepth = 64;

// The name up to its last dot (a dot at index 0 does not count).
CString CutAtLastDot(const CString& name)
{
    const int dot = name.ReverseFind(L'.');
    return dot > 0 ? name.Left(dot) : name;
}

} // namespace

CFileMenu::CFileMenu(const wchar_t* folder, const wchar_t* ext) : m_strFolder(folder ? folder : L""), m_strExt(ext ? ext : L"")
{
    // Paths are made by plain joining, folder + name, so the separator must already be there.
    if (!m_strFolder.IsEmpty() && m_strFolder.Right(1) != L"/")
        m_strFolder += L"/";
}

CFileMenu::~CFileMenu() = default;

void CFileMenu::AppendFolder(CMenu& menu, const CString& folder, std::vector<std::unique_ptr<CMenu>>& subMenus,
                             int depth)
{
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.ToNativePath()), ec), end; !ec && it != end; it.increment(ec)) {
        const CString name = CString::FromNativePath(it->path().filename().string());
        std::error_code typeEc;
        // symlink_status does not follow links, so a link to a folder fails the first test and is
        // skipped by the second.
        const fs::file_status status = it->symlink_status(typeEc);
        if (fs::is_directory(status)) {
            if (depth >= kMaxDepth)
                continue;
            auto subMenu = std::make_unique<CMenu>();
            subMenu->CreatePopupMenu();
            AppendFolder(*subMenu, folder + name + L"/", subMenus, depth + 1);
            menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(subMenu->m_hMenu), CutAtLastDot(name));
            subMenus.push_back(std::move(subMenu));
            continue;
        }
        if (fs::is_symlink(status) && fs::is_directory(it->status(typeEc)))
            continue;
        const int dot = name.ReverseFind(L'.');
        if (!m_strExt.IsEmpty() && (dot <= 0 || name.Mid(dot + 1) != m_strExt))
            continue;
        m_paths.push_back(folder + name);
        // The path was stored just before, so the first command is 1; 0 remains free for a menu
        // closed without a choice.
        menu.AppendMenu(MF_STRING, m_paths.size(), CutAtLastDot(name));
    }
}

CString CFileMenu::TrackPopupMenu(const CPoint& pt, CWnd* wnd)
{
    CMenu menu;
    menu.CreatePopupMenu();
    std::vector<std::unique_ptr<CMenu>> subMenus;   // owned by the popup while it lives
    AppendFolder(menu, m_strFolder, subMenus, 0);
    const UINT command = static_cast<UINT>(menu.TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, pt.x, pt.y, wnd));
    menu.DestroyMenu();
    for (auto& subMenu : subMenus)
        subMenu->DestroyMenu();
    return command >= 1 && command <= m_paths.size() ? m_paths[command - 1] : CString();
}

CString CFileMenu::TrackPopupMenu(CWnd* wnd)
{
    if (!wnd)
        return CString();
    CRect window;
    wnd->GetWindowRect(&window);
    return TrackPopupMenu(window.TopLeft(), wnd);
}

CString CFileMenu::TrackPopupMenu(const CPoint& pt) { return TrackPopupMenu(pt, nullptr); }

} // namespace VyUI
