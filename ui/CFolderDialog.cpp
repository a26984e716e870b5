/*
 * Asks the back end for a folder repeatedly until an existing one is given or the user cancels.
 * The constructor puts the initial folder into state shared by all dialogs, and DoModal copies it
 * from there into a request that it reuses for each round, so the back end gets the last answer
 * back. A folder made on the way is not yet the result; it must be confirmed in another round.
 */
#include "ui/CFolderDialog.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/UiBackEnd.h"
#include "ui/UIResource.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace VyUI {

namespace {

constexpr int kMaxAnswers = 100;

// What all folder dialogs share.
struct SharedFolders
{
    // Guards the two strings below. It is held only to copy or change them, never while the
    // browser or a message box is open.
    std::mutex mutex;
    std::wstring initialSelection;
    std::wstring lastCreated;
};

SharedFolders& Shared()
{
    static SharedFolders shared;
    return shared;
}

// Names that are not UTF-8 travel as the program's paths carry them, one
// escaped character per byte (CString::FromNativePath).
std::filesystem::path ToPath(const std::wstring& text) { return std::filesystem::path(CString(text).ToNativePath()); }

} // namespace

CFolderDialog::CFolderDialog(const wchar_t* title, const wchar_t* initialFolder, HWND owner, bool noNewFolderButton)
    : m_pszTitle(title ? title : L""), m_hOwner(owner)
{
    SharedFolders& shared = Shared();
    {
        std::lock_guard lock(shared.mutex);
        if (initialFolder) {
            m_szFolderName = initialFolder;
            shared.initialSelection = initialFolder;
        }
        shared.lastCreated.clear();
    }
    m_bi.hwndOwner = owner;
    // These point at the object's own members, so a copied dialog would refer to the strings of
    // the one it was copied from; copying is deleted.
    m_bi.pszDisplayName = &m_szFolderName;
    m_bi.lpszTitle = &m_pszTitle;
    m_bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_EDITBOX | BIF_VALIDATE | BIF_NEWDIALOGSTYLE;
    if (noNewFolderButton)
        m_bi.ulFlags |= BIF_NONEWFOLDERBUTTON;
}

CFolderDialog::~CFolderDialog() = default;

int CFolderDialog::DoModal()
{
    SharedFolders& shared = Shared();
    UiFolderRequest request;
    request.title = m_pszTitle;
    request.newFolderButton = (m_bi.ulFlags & BIF_NONEWFOLDERBUTTON) == 0;
    {
        std::lock_guard lock(shared.mutex);
        request.folder = shared.initialSelection;
    }
    // Every round counts, including a refused or failed creation and one that ended in a made
    // folder.
    for (int attempt = 0; attempt < kMaxAnswers; ++attempt) {
        request.attempt = attempt;
        if (GetUiBackEnd()->BrowseForFolder(request) != IDOK)
            return IDCANCEL;
        std::error_code ec;
        std::filesystem::path folder = ToPath(request.folder);
        if (!request.folder.empty() && folder.is_relative())
            folder = std::filesystem::current_path(ec) / folder;
        // Steps back are resolved on the text, as the system's browser does:
        // "missing/../made" is the folder "made", to test and to make.
        folder = folder.lexically_normal();
        const std::wstring chosen = CString::FromNativePath(folder.string()).GetString();
        if (!request.folder.empty() && std::filesystem::is_directory(folder, ec)) {
            m_szFolderName = chosen;
            return IDOK;
        }
        // The browser's validation failed: offer to make the typed folder.
        if (request.folder.empty() ||
            AfxMessageBox(Vy::LoadResourceString(IDS_MAKE_FOLDER).c_str(), MB_OKCANCEL) != IDOK)
            continue;
        std::error_code makeEc;
        std::filesystem::create_directories(folder, makeEc);
        // The absence of an error is not enough: the path must now really be a folder.
        if (makeEc || !std::filesystem::is_directory(folder, ec)) {
            AfxMessageBox(Vy::LoadResourceString(IDS_MAKE_FOLDER_FAILED).c_str(), MB_OK);
            continue;
        }
        {
            std::lock_guard lock(shared.mutex);
            shared.lastCreated = chosen;
        }
        // The next round offers the new folder as status and selection; answering with it then
        // passes the test above.
        request.status = chosen;
        request.folder = chosen;
    }
    throw std::runtime_error("CFolderDialog::DoModal: no answer was accepted after " + std::to_string(kMaxAnswers) +
                             " answers");
}

} // namespace VyUI
