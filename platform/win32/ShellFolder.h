// The shell's special folders the system asks for.
//
// CSIDL_APPDATA, the user's roaming application-data folder, is
// $XDG_CONFIG_HOME when that is an absolute path, otherwise $HOME/.config.
#pragma once

#include "platform/win32/WinTypes.h"

#include <string>

inline constexpr int CSIDL_APPDATA = 0x001a;

// The folder's path without a trailing separator; FALSE (path untouched) for
// another folder id or when the environment names no such folder. With
// fCreate the folder is created when missing (FALSE when that fails).
BOOL SHGetSpecialFolderPath(std::wstring& path, int csidl, BOOL fCreate);
