#include "platform/mfc/CException.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

const char* ArchiveCauseText(int cause)
{
    switch (cause)
    {
    case CArchiveException::none: return "archive: no error";
    case CArchiveException::genericException: return "archive: unspecified error";
    case CArchiveException::readOnly: return "archive: a store operation on an archive opened for loading";
    case CArchiveException::endOfFile: return "archive: the data ends in the middle of a value";
    case CArchiveException::writeOnly: return "archive: a load operation on an archive opened for storing";
    case CArchiveException::badIndex: return "archive: an object or class index that is not in the archive";
    case CArchiveException::badClass: return "archive: an unknown, unexpected or not creatable class";
    case CArchiveException::badSchema: return "archive: an object stored with a schema this program cannot read";
    case CArchiveException::bufferFull: return "archive: the buffer is full";
    default: return "archive: unknown error";
    }
}

const char* FileCauseText(int cause)
{
    switch (cause)
    {
    case CFileException::none: return "file: no error";
    case CFileException::genericException: return "file: unspecified error";
    case CFileException::fileNotFound: return "file: not found";
    case CFileException::badPath: return "file: invalid path";
    case CFileException::tooManyOpenFiles: return "file: too many open files";
    case CFileException::accessDenied: return "file: access denied";
    case CFileException::invalidFile: return "file: not an open file";
    case CFileException::removeCurrentDir: return "file: cannot remove the current directory";
    case CFileException::directoryFull: return "file: directory full";
    case CFileException::badSeek: return "file: seek to an invalid position";
    case CFileException::hardIO: return "file: input/output error";
    case CFileException::sharingViolation: return "file: in use by another process";
    case CFileException::lockViolation: return "file: locked region";
    case CFileException::diskFull: return "file: disk full";
    case CFileException::endOfFile: return "file: end of file reached";
    default: return "file: unknown error";
    }
}

std::string WithFile(std::string text, const CString& fileName)
{
    if (!fileName.IsEmpty())
        text += " (" + fileName.ToUtf8() + ")";
    return text;
}

} // namespace

CException::CException(std::string message) : m_message(std::move(message)) {}

const char* CException::what() const noexcept { return m_message.c_str(); }

namespace {

BOOL CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    const UINT length = std::min(static_cast<UINT>(text.GetLength()), nMaxError - 1);
    std::copy_n(text.GetString(), length, lpszError);
    lpszError[length] = L'\0';
    return text.IsEmpty() ? FALSE : TRUE;
}

} // namespace

BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    return CopyMessage(CString::FromUtf8(m_message), lpszError, nMaxError, pnHelpContext);
}

BOOL CUserException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    CopyMessage(CString(), lpszError, nMaxError, pnHelpContext);
    return FALSE;
}

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : CException(WithFile(ArchiveCauseText(cause), fileName)), m_cause(cause), m_strFileName(fileName)
{
}

CFileException::CFileException(int cause, LONG lOsError, const CString& fileName)
    : CException(WithFile(std::string(FileCauseText(cause)) +
                              (lOsError > 0 ? ": " + std::generic_category().message(lOsError) : std::string()),
                          fileName)),
      m_cause(cause), m_lOsError(lOsError), m_strFileName(fileName)
{
}

CUserException::CUserException() : CException("cancelled by the user") {}

void AfxThrowArchiveException(int cause, const CString& fileName) { throw CArchiveException(cause, fileName); }

void AfxThrowFileException(int cause, LONG lOsError, const CString& fileName)
{
    throw CFileException(cause, lOsError, fileName);
}

void AfxThrowUserException() { throw CUserException(); }
