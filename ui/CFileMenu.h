// CFileMenu: a popup menu of the files found under a folder, one submenu per
// subfolder, filtered by a file extension; tracking it returns the path of
// the file the user chose.
//
// Every call to TrackPopupMenu builds the menu afresh from the disk and
// destroys it afterwards. Entries come in the order the file system lists
// them; a folder shows as a submenu captioned with its name up to its last
// dot; a file shows as its name up to its last dot, and is listed when the
// filter is empty or equals the text after its last dot exactly (a file
// without a dot only when the filter is empty). Links to folders are not
// entered (no cycles); links to files are listed like files.
// A name that is not UTF-8 is carried byte for byte, as the program's paths
// carry such names (CString::FromNativePath), so its path still opens.
//
// The list of paths behind the commands is never cleared: the commands of a
// later call are numbered after those of an earlier one, and each path is
// found by its own number. Copyable; one thread at a time. An empty string
// when nothing was chosen (or the window given is null). Nothing throws
// except std::bad_alloc.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/AtlTypes.h"

#include <memory>
#include <vector>

class CMenu;
class CWnd;

namespace VyUI {

class CFileMenu
{
public:
    // folder: the root folder (a trailing '/' is added when missing); ext:
    // the extension without the dot, empty or null for every file.
    CFileMenu(const wchar_t* folder, const wchar_t* ext);
    virtual ~CFileMenu();

    CString TrackPopupMenu(const CPoint& pt, CWnd* wnd);
    // At the top-left corner of the window; empty when wnd is null.
    CString TrackPopupMenu(CWnd* wnd);
    CString TrackPopupMenu(const CPoint& pt);

    const std::vector<CString>& GetPaths() const { return m_paths; }

private:
    void AppendFolder(CMenu& menu, const CString& folder, std::vector<std::unique_ptr<CMenu>>& subMenus, int depth);

    CString m_strFolder;
    CString m_strExt;
    std::vector<CString> m_paths;
};

} // namespace VyUI
