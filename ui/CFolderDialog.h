// CFolderDialog: lets the user pick a folder through the system's folder
// browser (the user-interface back end's), or type a path; a typed folder
// that does not exist is made, with its missing parents, after the user
// agrees.
//
// Build it, call DoModal once, read GetFolderName, destroy it. DoModal asks
// the back end until a folder is accepted or the user cancels:
//  - an existing folder (a relative answer counts from the current folder)
//    ends the dialog with IDOK;
//  - any other answer asks IDS_MAKE_FOLDER (OK / Cancel); on OK the folder
//    is made (IDS_MAKE_FOLDER_FAILED when that fails), remembered as the last
//    folder made and shown as the status text and selection; in every case
//    the browser stays open and the user confirms again;
//  - Cancel gives IDCANCEL.
//
// Two values are shared by all folder dialogs of the process: the initial
// selection (set by each dialog built with an initial folder, kept
// otherwise, so a dialog without one opens where the last one with one
// did) and the last folder made (emptied by each constructor). So one folder
// dialog at a time, on the user-interface thread. Throws std::runtime_error
// when 100 answers in a row were not accepted.
#pragma once

#include "platform/win32/WinTypes.h"
#include "platform/win32/WinUser.h"

#include <string>

namespace VyUI {

// Folder browser flags (Windows numbering).
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
inline constexpr UINT BIF_STATUSTEXT = 0x00000004;
inline constexpr UINT BIF_EDITBOX = 0x00000010;
inline constexpr UINT BIF_VALIDATE = 0x00000020;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;
inline constexpr UINT BIF_NONEWFOLDERBUTTON = 0x00000200;

class CFolderDialog
{
public:
    // The system's browser record as the dialog fills it.
    struct BrowseInfo
    {
        HWND hwndOwner = nullptr;
        std::wstring* pszDisplayName = nullptr;   // the dialog's folder name
        const std::wstring* lpszTitle = nullptr;  // the dialog's title
        UINT ulFlags = 0;
    };

    CFolderDialog(const wchar_t* title, const wchar_t* initialFolder, HWND owner, bool noNewFolderButton);
    virtual ~CFolderDialog();
    CFolderDialog(const CFolderDialog&) = delete;
    CFolderDialog& operator=(const CFolderDialog&) = delete;

    // IDOK when a folder was chosen, IDCANCEL otherwise.
    virtual int DoModal();
    // The chosen folder (before DoModal: the initial folder, if any).
    const wchar_t* GetFolderName() const { return m_szFolderName.c_str(); }
    const BrowseInfo& GetBrowseInfo() const { return m_bi; }

private:
    std::wstring m_pszTitle;
    std::wstring m_szFolderName;
    BrowseInfo m_bi;
    HWND m_hOwner;
};

} // namespace VyUI
