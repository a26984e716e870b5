/*
 * Maps MFC's file calls onto Linux descriptors in CFile and onto a byte vector in CMemFile. A
 * CFile holds a descriptor from a successful Open until Close or Abort; its I/O methods first pass
 * RequireOpen, and system errors go through ThrowOsError, which takes the MFC cause from
 * CauseFromErrno. CMemFile's overrides do not use the descriptor and keep a position of their own
 * beside the vector.
 */
#include "platform/mfc/CFile.h"

#include "platform/mfc/CException.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Several errno values share one cause; the callers store the errno beside it, so the detail is
// kept. Open also passes in ENXIO and EISDIR that it chose itself.
int CauseFromErrno(int osError)
{
    switch (osError)
    {
    case ENOENT: return CFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return CFileException::badPath;
    case EMFILE:
    case ENFILE: return CFileException::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:   // not a regular file (a FIFO, a device), refused like a folder
    case EBADF: return CFileException::accessDenied;
    case EINVAL:
    case ESPIPE:
    case EOVERFLOW: return CFileException::badSeek;
    case EIO: return CFileException::hardIO;
    case EBUSY:
    case ETXTBSY: return CFileException::sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return CFileException::diskFull;
    default: return CFileException::genericException;
    }
}

// The path is made absolute at opening, so that a later change of the current folder does not
// alter what GetFilePath gives. If that fails, the name stays as given. Normalising works on the
// text only: "/a/b/../c" becomes "/a/c".
CString AbsolutePath(const std::string& native)
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(native), ec);
    return CString::FromNativePath(ec ? native : full.lexically_normal().string());
}

} // namespace

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        throw error;
}

CFile::~CFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    const CString name(lpszFileName);
    auto fail = [&](int cause, int osError) {
        if (pError)
            *pError = CFileException(cause, osError, name);
        return FALSE;
    };
    if (m_fd >= 0)
        return fail(CFileException::genericException, -1);   // already open
    if (name.IsEmpty())
        return fail(CFileException::badPath, -1);

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 0x3u)
    {
    case modeRead: flags |= O_RDONLY; break;
    case modeWrite: flags |= O_WRONLY; break;
    case modeReadWrite: flags |= O_RDWR; break;
    default: return fail(CFileException::genericException, EINVAL);
    }
    // modeCreate alone empties an existing file; together with modeNoTruncate it keeps the
    // contents and creates the file only when it is missing.
    if (nOpenFlags & modeCreate)
        flags |= (nOpenFlags & modeNoTruncate) ? O_CREAT : (O_CREAT | O_TRUNC);

    const std::string path = name.ToNativePath();
    const bool regularOnly = (nOpenFlags & regularFileOnly) != 0;
    struct stat st;
    // Testing first avoids opening a device or FIFO at all. For a missing file stat fails and open
    // decides, creating it or reporting the error. A folder passes too and is refused with EISDIR
    // further on.
    if (regularOnly && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return fail(CauseFromErrno(ENXIO), ENXIO);
    // Without waiting: opening a FIFO that took the file's place after the
    // test above must not block; the test after opening refuses it.
    if (regularOnly)
        flags |= O_NONBLOCK;
    int fd;
    do
        fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        const int err = errno;
        return fail(CauseFromErrno(err), err);
    }
    // Linux opens a directory for reading; Windows refuses it, and so do we.
    int statError = ::fstat(fd, &st) != 0 ? errno : (S_ISDIR(st.st_mode) ? EISDIR : 0);
    if (statError == 0 && regularOnly && !S_ISREG(st.st_mode))
        statError = ENXIO;
    // O_NONBLOCK was needed for the opening only, so it is taken off again for the later reads and
    // writes.
    if (statError == 0 && regularOnly)
    {
        const int status = ::fcntl(fd, F_GETFL);
        if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
            statError = errno;
    }
    if (statError != 0)
    {
        ::close(fd);
        return fail(CauseFromErrno(statError), statError);
    }
    // The members change only here, once the tests have passed, so a failed Open leaves the object
    // as it was.
    m_fd = fd;
    m_strFileName = AbsolutePath(path);
    return TRUE;
}

void CFile::ThrowOsError(int osError) const
{
    AfxThrowFileException(CauseFromErrno(osError), osError, m_strFileName);
}

void CFile::RequireOpen() const
{
    if (m_fd < 0)
        AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    RequireOpen();
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    // read may deliver less than asked for, so the loop goes on until the count is met or read
    // gives 0. With 6 bytes left and nCount 10, the first pass takes 6, the second gets 0, and 6
    // is returned.
    while (done < nCount)
    {
        const ssize_t n = ::read(m_fd, out + done, nCount - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (n == 0)
            break;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    RequireOpen();
    const auto* in = static_cast<const BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nCount)
    {
        const ssize_t n = ::write(m_fd, in + done, nCount - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // A write that moves nothing could keep the loop running forever, so it counts as a full
        // disk.
        if (n == 0)
            AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
        done += static_cast<UINT>(n);
    }
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom)
{
    RequireOpen();
    int whence;
    switch (nFrom)
    {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    default: AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    }
    const off_t pos = ::lseek(m_fd, static_cast<off_t>(lOff), whence);
    if (pos < 0)
        ThrowOsError(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetPosition() const
{
    RequireOpen();
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        ThrowOsError(errno);
    return static_cast<ULONGLONG>(pos);
}

ULONGLONG CFile::GetLength() const
{
    RequireOpen();
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        ThrowOsError(errno);
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::SetLength(ULONGLONG dwNewLen)
{
    RequireOpen();
    // The test comes before the cast, in which a larger value would turn negative.
    if (dwNewLen > static_cast<ULONGLONG>(std::numeric_limits<off_t>::max()))
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    int rc;
    do
        rc = ::ftruncate(m_fd, static_cast<off_t>(dwNewLen));
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
        ThrowOsError(errno);
}

void CFile::Flush()
{
    RequireOpen();
    // Devices and pipes cannot be synchronised; that is not a failure.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        ThrowOsError(errno);
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Marked closed first: if the error below throws, the destructor must not close the same
    // number again, as it may belong to another file by then.
    m_fd = -1;
    // The descriptor is released even when close reports an error (also on
    // EINTR), so it is never retried.
    if (::close(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CString CFile::GetFilePath() const { return m_strFileName; }

CMemFile::CMemFile(const BYTE* lpBuffer, UINT nBufferSize)
    : m_data(lpBuffer, lpBuffer + (lpBuffer ? nBufferSize : 0))
{
}

CMemFile::CMemFile(std::vector<BYTE> data) : m_data(std::move(data)) {}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    // Seek may have left the position past the end; without this test the subtraction below would
    // wrap to a huge count.
    if (m_position >= m_data.size())
        return 0;
    const auto n = static_cast<UINT>(std::min<ULONGLONG>(nCount, m_data.size() - m_position));
    std::memcpy(lpBuf, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    const ULONGLONG endPos = m_position + nCount;
    if (endPos < m_position || endPos > m_data.max_size())
        AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
    // Growing fills a gap with zeros: with 4 bytes held and the position at 10, writing 2 makes
    // the size 12 and bytes 4 to 9 zero. Writing inside the data does not shorten it.
    if (endPos > m_data.size())
        m_data.resize(static_cast<size_t>(endPos));
    std::memcpy(m_data.data() + m_position, lpBuf, nCount);
    m_position = endPos;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    LONGLONG base;
    switch (nFrom)
    {
    case begin: base = 0; break;
    case current: base = static_cast<LONGLONG>(m_position); break;
    case end: base = static_cast<LONGLONG>(m_data.size()); break;
    default: AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    }
    LONGLONG target;
    // An overflowing sum and a negative target are both refused before m_position changes, so a
    // failed Seek leaves the position as it was.
    if (__builtin_add_overflow(base, lOff, &target) || target < 0)
        AfxThrowFileException(CFileException::badSeek, EINVAL, m_strFileName);
    m_position = static_cast<ULONGLONG>(target);
    return m_position;
}

ULONGLONG CMemFile::GetPosition() const { return m_position; }

ULONGLONG CMemFile::GetLength() const { return m_data.size(); }

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > m_data.max_size())
        AfxThrowFileException(CFileException::diskFull, ENOSPC, m_strFileName);
    m_data.resize(static_cast<size_t>(dwNewLen));
    // A position beyond the new end is pulled back to it, whereas ftruncate leaves the position of
    // a CFile alone. Growing does not move it.
    m_position = std::min(m_position, dwNewLen);
}

void CMemFile::Flush() {}

void CMemFile::Close()
{
    // Assigning a new vector gives the memory back, where clear would keep the capacity.
    m_data = std::vector<BYTE>();
    m_position = 0;
}

void CMemFile::Abort() { Close(); }

CString CMemFile::GetFilePath() const { return CString(); }
