// Private temporary folders, where Windows programs reserve unique names with
// GetTempPath and GetTempFileName.
//
// CreatePrivateTempFolder makes a new folder that only the current user can
// enter (mode 0700, mkdtemp), named prefix + six random characters, in the
// system's temporary folder ($TMPDIR when it is an absolute path, otherwise
// /tmp). Its path, without a trailing '/'; empty when it cannot be made.
//
// RemoveFolderTree removes a folder with everything in it, working below
// open folder handles so that nothing is followed: a symbolic link, wherever
// it lies in the tree and whatever it points to, is removed as a link, and a
// folder replaced by a link while the removal runs is not entered. The path
// itself may be a link, which is then removed alone. True when the path is
// gone afterwards (also when it never existed); false when something could
// not be removed (the rest is still removed). Trees deeper than 256 levels
// are not entered below that depth.
//
// Both keep no state and may be called from any thread; nothing throws
// except std::bad_alloc.
#pragma once

#include <string>

std::wstring CreatePrivateTempFolder(const std::wstring& prefix);
bool RemoveFolderTree(const std::wstring& path);
