/*
 * Makes private temporary folders and deletes folder trees. RemoveFolderTree splits the path into
 * a parent and a last name and opens the parent; RemoveEntryAt then works depth first, on names
 * relative to open folder handles rather than on whole paths. An entry that is already missing
 * counts as removed.
 */
#include "platform/win32/TempFolder.h"

#include "platform/mfc/CString.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Each level keeps its folder open during the recursion, so this also limits the file descriptors
// in use.
constexpr int kMaxDepth = 256;

// Removes the entry `name` of the open folder `parentFd` with everything in
// it; true when it is gone.
bool RemoveEntryAt(int parentFd, const std::string& name, int depth)
{
    struct stat info{};
    if (::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(info.st_mode))
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth >= kMaxDepth)
        return false;
    // O_NOFOLLOW: a folder swapped for a link since the look above is not
    // entered (the open fails, and the link is removed below).
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return ::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT;
    // On success dir owns fd and closedir closes it; on failure fd still has to be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // The names are read before any removal starts, since readdir need not give consistent results
    // for a folder that is changing.
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            entries.push_back(entryName);
    }
    bool ok = true;
    // The call stands before && ok, so that one failure does not skip the remaining entries.
    for (const std::string& entryName : entries)
        ok = RemoveEntryAt(::dirfd(dir), entryName, depth + 1) && ok;
    ::closedir(dir);
    return (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

std::string TempRoot()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string root = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace

std::wstring CreatePrivateTempFolder(const std::wstring& prefix)
{
    std::string pattern = TempRoot() + "/" + CString(prefix).ToUtf8() + "XXXXXX";
    if (pattern.find('/', TempRoot().size() + 1) != std::string::npos)
        return {};   // the prefix must not reach into another folder
    if (!::mkdtemp(pattern.data()))
        return {};
    return CString::FromUtf8(pattern).GetString();
}

bool RemoveFolderTree(const std::wstring& path)
{
    std::string text = CString(path).ToUtf8();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text.empty() || text == "/")
        return false;
    const size_t slash = text.rfind('/');
    // "/tmp/a" gives "/tmp" and "a", "/a" gives "/" and "a", and "a" gives "." and "a".
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name == "." || name == "..")
        return false;
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without the parent folder the path does not exist either.
    if (parentFd < 0)
        return errno == ENOENT;
    const bool ok = RemoveEntryAt(parentFd, name, 0);
    ::close(parentFd);
    return ok;
}
