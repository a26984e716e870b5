/*
 * Runs a file dialog that opens in the folder stored for a section and saves the new folder after
 * a confirmed choice. Both functions load the folder, lend its text to the dialog and, on IDOK,
 * split the chosen path to store its folder part. The version for several files also lends a
 * buffer for the selection.
 */
#include "app/frame/RememberedFolder.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kFolderKey = L"OldFolder";

void RememberFolderOf(const wchar_t* section, const std::wstring& path)
{
    std::wstring folder, name;
    Vy::SplitFileName(path, folder, name);
    Vy::RegistryUtil::Save(section, kFolderKey, folder);
}

} // namespace

bool AskPathInRememberedFolder(CFileDialog& dialog, const wchar_t* section, const wchar_t* title, std::wstring& path)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, kFolderKey, folder);
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName().GetString();
    RememberFolderOf(section, path);
    return true;
}

bool AskPathsInRememberedFolder(CFileDialog& dialog, const wchar_t* section, const wchar_t* title,
                                std::vector<std::wstring>& paths)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, kFolderKey, folder);
    std::vector<wchar_t> buffer(kMultiSelectBufferLength, L'\0');
    // Declared after `buffer`, so it is destroyed first and clears the dialog's pointer on every
    // way out, before the memory goes.
    struct BufferLoan {
        OPENFILENAME& ofn;
        ~BufferLoan() { ofn.lpstrFile = nullptr, ofn.nMaxFile = 0; }
    } loan{dialog.m_ofn};
    dialog.m_ofn.lpstrFile = buffer.data();
    dialog.m_ofn.nMaxFile = kMultiSelectBufferLength;
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return false;
    paths.clear();
    // The paths are read out of the lent buffer, so they must be copied before the function
    // returns.
    for (POSITION pos = dialog.GetStartPosition(); pos;)
        paths.emplace_back(dialog.GetNextPathName(pos).GetString());
    if (!paths.empty())
        RememberFolderOf(section, paths.front());
    return true;
}
