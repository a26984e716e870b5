/*
 * Runs a file dialog that starts in the folder stored in the registry and, after OK, stores the
 * chosen file's folder.
 */
#include "app/exchange/RememberedFolder.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kFolderKey = L"OldFolder";

} // namespace

bool AskPathInRememberedFolder(CFileDialog& dialog, const wchar_t* section, const wchar_t* title, std::wstring& path)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, kFolderKey, folder);
    // The dialog keeps just this pointer, so folder must stay unchanged until DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName().GetString();
    std::wstring name;
    Vy::SplitFileName(path, folder, name);
    Vy::RegistryUtil::Save(section, kFolderKey, folder);
    return true;
}
