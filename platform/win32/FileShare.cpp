/*
 * Tests whether a file could be had exclusively at this moment; the lock is dropped before
 * returning, so true reserves nothing for the caller.
 */
#include "platform/win32/FileShare.h"

#include "platform/mfc/CString.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool TryOpenFileExclusively(const wchar_t* path)
{
    if (!path)
        return false;
    const int fd = ::open(CString(path).ToUtf8().c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);   // also releases the lock
    return locked;
}
