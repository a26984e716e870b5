#include "platform/win32/ReplacingFile.h"

#include "platform/win32/FileWriteError.h"
#include "platform/win32/TemporaryFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t CurrentUmask()
{
    // umask can only be read by setting it; set it back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The temporary name is "." + the target's name + ".XXXXXX", eight bytes
// longer than the target's: for a target name near the folder's limit
// (255 bytes on most file systems) the name is cut, at a character's start
// in UTF-8, so that the temporary file can be made wherever the target can.
std::string HiddenStem(const std::string& folder, const std::string& name)
{
    constexpr size_t kAdded = 8;   // "." and ".XXXXXX"
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const size_t longest = limit > static_cast<long>(kAdded) ? static_cast<size_t>(limit) - kAdded : 255 - kAdded;
    if (name.size() <= longest)
        return name;
    size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}

// An open-file-description lock on the whole file (it is the file's, not the
// process's, so a second descriptor of the same process does not share it);
// false when it is held elsewhere or the file system has no locks.
bool LockTemporaryFile(int fd, short type)
{
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// "." + the (cut) target name + ".": the temporary names of `target` are this
// and six characters of mkostemp's alphabet.
std::string TemporaryPrefix(const std::string& folder, const std::string& name)
{
    return "." + HiddenStem(folder, name) + ".";
}

bool IsTemporaryName(const std::string& entry, const std::string& prefix)
{
    constexpr size_t kRandom = 6;
    if (entry.size() != prefix.size() + kRandom || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Whether the open file is a dead writer's temporary file of the target: a
// regular file of this user with no other name, that nobody holds locked
// (its lock is then taken, so that no one can take it up meanwhile), and
// whose first bytes are the signature or a beginning of it (a writer killed
// before it wrote the signature whole).
bool IsAbandoned(int fd, std::string_view signature)
{
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        status.st_nlink != 1)
        return false;
    if (!LockTemporaryFile(fd, F_RDLCK))
        return false;
    std::string start(signature.size(), '\0');
    size_t have = 0;
    while (have < start.size()) {
        const ssize_t n = ::pread(fd, start.data() + have, start.size() - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        have += static_cast<size_t>(n);
    }
    return have == static_cast<size_t>(std::min<off_t>(status.st_size, static_cast<off_t>(signature.size()))) &&
           signature.compare(0, have, std::string_view(start.data(), have)) == 0;
}

} // namespace

int ReplacingFile::RemoveAbandoned(const std::string& target, std::string_view signature)
{
    if (target.empty() || target.back() == '/')
        return 0;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix = TemporaryPrefix(folder, name);
    DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!listing)
        return 0;
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(listing))
        if (IsTemporaryName(entry->d_name, prefix))
            candidates.emplace_back(entry->d_name);
    ::closedir(listing);
    int removed = 0;
    for (const std::string& candidate : candidates) {
        const std::string path = folder + candidate;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat opened{}, named{};
        // Still the file examined under that name when it goes.
        if (IsAbandoned(fd, signature) && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

ReplacingFile::ReplacingFile(std::string target) : m_target(std::move(target))
{
    if (m_target.empty() || m_target.find('\0') != std::string::npos || m_target.back() == '/')
    {
        Fail(EINVAL);
        return;
    }
    struct stat existing{};
    if (::lstat(m_target.c_str(), &existing) == 0 &&
        (S_ISCHR(existing.st_mode) || S_ISBLK(existing.st_mode) || S_ISDIR(existing.st_mode)))
    {
        Fail(S_ISDIR(existing.st_mode) ? EISDIR : EEXIST);
        return;
    }
    const size_t slash = m_target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
    std::string pattern = folder + "." + HiddenStem(folder, name) + ".XXXXXX";
    const int fd = MakeTemporaryFile(pattern, O_CLOEXEC);
    if (fd < 0)
    {
        Fail(errno);
        return;
    }
    m_temporary = pattern;
    m_fd = fd;
    ::fchmod(m_fd, static_cast<mode_t>(0666) & ~CurrentUmask());
    // Held while the file is open and released by the system however the
    // process ends: a temporary file nobody holds is a dead writer's.
    LockTemporaryFile(m_fd, F_WRLCK);
}

void ReplacingFile::Fail(int error)
{
    if (m_error == 0)
        m_error = error;
    SetLastFileWriteError(m_error);
}

ReplacingFile::~ReplacingFile()
{
    Abandon();
}

bool ReplacingFile::Write(const void* data, std::size_t size)
{
    if (!Good())
        return false;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            Fail(errno);
            m_failed = true;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReplacingFile::Commit()
{
    if (!IsOpen())
        return false;
    bool ok = !m_failed;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && ok)
    {
        Fail(errno);
        ok = false;
    }
    if (ok)
    {
        if (const int error = RenameTemporaryFile(m_temporary, m_target))
        {
            Fail(error);
            ok = false;
        }
    }
    if (!ok)
        RemoveTemporaryFile(m_temporary);
    m_temporary.clear();
    return ok;
}

void ReplacingFile::Abandon()
{
    if (!IsOpen())
        return;
    ::close(m_fd);
    m_fd = -1;
    RemoveTemporaryFile(m_temporary);
    m_temporary.clear();
}

ReplacingFileStream::Buffer::Buffer(ReplacingFileStream& owner) : m_owner(owner), m_bytes(std::size_t(1) << 16)
{
    setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
}

bool ReplacingFileStream::Buffer::Flush()
{
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    setp(m_bytes.data(), m_bytes.data() + m_bytes.size());
    if (count == 0)
        return true;
    return m_owner.m_file && m_owner.m_file->Write(m_bytes.data(), count);
}

ReplacingFileStream::Buffer::int_type ReplacingFileStream::Buffer::overflow(int_type c)
{
    if (!Flush())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int ReplacingFileStream::Buffer::sync()
{
    return Flush() ? 0 : -1;
}

ReplacingFileStream::ReplacingFileStream() : std::ostream(nullptr), m_buffer(*this)
{
    rdbuf(&m_buffer);
    setstate(std::ios::badbit);   // nothing to write to until Open
}

ReplacingFileStream::~ReplacingFileStream() = default;   // the file's destructor abandons an uncommitted file

bool ReplacingFileStream::Open(std::string target)
{
    m_file = std::make_unique<ReplacingFile>(std::move(target));
    if (!m_file->IsOpen())
        return false;
    clear();
    return true;
}

bool ReplacingFileStream::Commit()
{
    if (!IsOpen())
        return false;
    const bool flushed = m_buffer.Flush();
    if (!flushed)
        setstate(std::ios::badbit);
    const bool committed = flushed && good() && m_file->Commit();
    if (!committed)
        m_file->Abandon();
    return committed;
}
