// The file dialogs of the exchange commands start in the folder their
// command remembers (registry section named after the command class, value
// "OldFolder": the folder of the last chosen path, with its closing
// separator) and remember the new one once the user confirmed.
#pragma once

#include <string>
#include <vector>

class CFileDialog;

// Shows the dialog with `title` in the remembered folder; on IDOK stores the
// chosen path's folder and gives the path. False, storing nothing, when the
// user cancelled.
bool AskPathInRememberedFolder(CFileDialog& dialog, const wchar_t* section, const wchar_t* title, std::wstring& path);

// The same for a dialog of several files (OFN_ALLOWMULTISELECT in its flags):
// the selection goes through a file-name buffer of kMultiSelectBufferLength
// characters; on IDOK gives every chosen path in the dialog's order and
// stores the first one's folder. False, storing nothing, when cancelled.
inline constexpr unsigned kMultiSelectBufferLength = 10000;
bool AskPathsInRememberedFolder(CFileDialog& dialog, const wchar_t* section, const wchar_t* title,
                                std::vector<std::wstring>& paths);
