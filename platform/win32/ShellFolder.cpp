/*
 * Works out the user's configuration folder from the environment and creates it on request.
 */
#include "platform/win32/ShellFolder.h"

#include "platform/mfc/CString.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

BOOL SHGetSpecialFolderPath(std::wstring& path, int csidl, BOOL fCreate)
{
    if (csidl != CSIDL_APPDATA)
        return FALSE;
    fs::path folder;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        folder = xdg;
    else if (home && home[0] != '\0')
        folder = fs::path(home) / ".config";
    else
        return FALSE;
    if (fCreate) {
        std::error_code error;
        fs::create_directories(folder, error);
        // The folder's presence decides, not the error of create_directories: one that already
        // exists counts. Passing `error` keeps file system failures from throwing.
        if (!fs::is_directory(folder, error))
            return FALSE;
    }
    path = CString::FromUtf8(folder.string()).GetString();
    return TRUE;
}
