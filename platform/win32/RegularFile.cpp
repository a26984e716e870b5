/*
 * Opens a path as a descriptor, checks its type with fstat, then opens that descriptor's
 * /proc/self/fd entry as a stream, which the bounded reader drains in 4096-byte blocks.
 */
#include "platform/win32/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool OpenRegularInput(const std::string& nativePath, std::ifstream& stream, int* error)
{
    const auto fail = [error](int reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (nativePath.empty())
        return fail(ENOENT);
    int fd;
    do
        fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(errno);
    struct stat status;
    // The reason is kept in a local because the close below may change errno.
    int reason = ::fstat(fd, &status) != 0 ? errno : 0;
    if (reason == 0 && S_ISDIR(status.st_mode))
        reason = EISDIR;
    else if (reason == 0 && !S_ISREG(status.st_mode))
        reason = ENXIO;
    if (reason == 0) {
        // The stream opens the file this descriptor holds, not the name again.
        stream.open("/proc/self/fd/" + std::to_string(fd), std::ios::in | std::ios::binary);
        if (!stream.is_open())
            reason = EACCES;
    }
    ::close(fd);
    return reason == 0 ? true : fail(reason);
}

bool ReadRegularFile(const std::string& nativePath, std::string& bytes, std::size_t maxBytes, int* error)
{
    std::ifstream stream;
    if (!OpenRegularInput(nativePath, stream, error))
        return false;
    // A failed open leaves the caller's bytes untouched; a later failure leaves the blocks read so
    // far.
    bytes.clear();
    char buffer[4096];
    // A short last block makes read fail, yet gcount still reports its bytes.
    while (stream.read(buffer, sizeof buffer) || stream.gcount() > 0) {
        const auto count = static_cast<std::size_t>(stream.gcount());
        // The size never exceeds maxBytes, so the subtraction cannot wrap: with maxBytes 5000, a
        // second full block fails as 4096 > 904.
        if (count > maxBytes - bytes.size()) {
            if (error)
                *error = EFBIG;
            return false;
        }
        bytes.append(buffer, count);
    }
    if (stream.bad()) {
        if (error)
            *error = EIO;
        return false;
    }
    return true;
}
