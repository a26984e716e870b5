/*
 * Keeps one process-wide list of temporary files, guarded by a mutex that each operation holds
 * across both its system call and its list change. A file enters the list when it is made and
 * leaves it when renamed into place or removed. RemoveAllTemporaryFiles sets stopping under the
 * same mutex, so a making or renaming call either finishes before the stop or fails with
 * ECANCELED.
 */
#include "platform/win32/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <stdio.h>
#include <unistd.h>

namespace {

struct TemporaryFileList
{
    std::mutex mutex;
    std::vector<std::string> paths;
    bool stopping = false;
};

// Never destroyed: a stop may come while static objects are being destroyed.
TemporaryFileList& List()
{
    static TemporaryFileList* list = new TemporaryFileList;
    return *list;
}

void Drop(std::vector<std::string>& paths, const std::string& path)
{
    const auto found = std::find(paths.begin(), paths.end(), path);
    if (found != paths.end())
        paths.erase(found);
}

} // namespace

int MakeTemporaryFile(std::string& pattern, int flags)
{
    TemporaryFileList& list = List();
    // mkostemp rewrites the X's in place, so it works on a copy and pattern changes only on
    // success.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // Made and listed in one step, so that a stop removes it or it is never made.
    std::lock_guard lock(list.mutex);
    if (list.stopping) {
        errno = ECANCELED;
        return -1;
    }
    // Growing the vector now means that a failure to grow throws before there is a file the list
    // would miss.
    list.paths.reserve(list.paths.size() + 1);
    const int fd = ::mkostemp(name.data(), flags);
    if (fd < 0)
        return -1;
    pattern.assign(name.data());
    list.paths.push_back(pattern);
    return fd;
}

int RenameTemporaryFile(const std::string& temporary, const std::string& target)
{
    TemporaryFileList& list = List();
    std::lock_guard lock(list.mutex);
    if (list.stopping)
        return ECANCELED;
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return errno;
    Drop(list.paths, temporary);
    return 0;
}

void RemoveTemporaryFile(const std::string& temporary)
{
    TemporaryFileList& list = List();
    std::lock_guard lock(list.mutex);
    ::unlink(temporary.c_str());
    Drop(list.paths, temporary);
}

int RemoveAllTemporaryFiles()
{
    TemporaryFileList& list = List();
    std::lock_guard lock(list.mutex);
    list.stopping = true;
    int removed = 0;
    for (const std::string& path : list.paths)
        if (::unlink(path.c_str()) == 0)
            ++removed;
    list.paths.clear();
    return removed;
}
