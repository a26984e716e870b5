// CFile (a binary file on disk) and CMemFile (a growable file in memory),
// with MFC's interface.
//
// CFile opens the UTF-8 form of its wide path and does unbuffered binary
// I/O (CArchive adds the buffering). Every failure throws CFileException with
// MFC's cause and the errno value: a short or failed write (diskFull, hardIO,
// ...), a seek before the start (badSeek), a failed close; an operation on a
// file that is not open throws invalidFile. Only Open reports failure through
// its return value. The share flags are accepted for compatibility; Linux has
// no share-mode locks, so they do not restrict other openers. Files are opened
// close-on-exec.
//
// A file object is used by one thread at a time. The destructor closes an open
// file without throwing (call Close to learn about a failed close).
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"

#include <vector>

class CFileException;

class CFile
{
public:
    enum OpenFlags : UINT
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        // Our own: Open refuses anything but a regular file (a FIFO, device
        // or socket, also behind a symbolic link) with ENXIO, and never waits
        // in opening one.
        regularFileOnly = 0x100000
    };

    enum SeekPosition : UINT
    {
        begin = 0,
        current = 1,
        end = 2
    };

    CFile() = default;
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);   // throws CFileException
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE on failure, with the cause in *pError when given.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes all nCount bytes or throws.
    virtual void Write(const void* lpBuf, UINT nCount);
    // New position from the start; a target before the start throws badSeek.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual void Flush();
    virtual void Close();
    virtual void Abort();   // closes, ignoring errors
    // The absolute path given to Open (empty when not opened by name).
    virtual CString GetFilePath() const;

protected:
    void ThrowOsError(int osError) const;
    void RequireOpen() const;

    int m_fd = -1;
    CString m_strFileName;
};

class CMemFile : public CFile
{
public:
    CMemFile() = default;
    // A file holding a copy of these bytes, positioned at the start.
    CMemFile(const BYTE* lpBuffer, UINT nBufferSize);
    explicit CMemFile(std::vector<BYTE> data);

    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    void Flush() override;
    // Both release the contents and leave an empty file.
    void Close() override;
    void Abort() override;
    CString GetFilePath() const override;

    // A copy of the whole contents.
    std::vector<BYTE> GetData() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    ULONGLONG m_position = 0;
};
