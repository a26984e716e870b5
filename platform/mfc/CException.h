// The MFC exception classes the system throws and catches.
//
// Thrown by value and caught by reference (`catch (CArchiveException& e)`),
// never by pointer. Each class derives from CException, itself a
// std::exception whose what() is a short English text naming the cause and,
// when known, the file. CUserException is the silent one: it means "the user
// cancelled, a message has already been shown", and its catchers show nothing.
//
// GetErrorMessage is MFC's error-message query: it writes the text for the
// user (what() as wide text; nothing for CUserException) into a caller's
// buffer. Delete is for the rare exception thrown by pointer, which must have
// been made with new: it deletes the object.
#pragma once

#include "platform/mfc/CString.h"

#include <exception>
#include <string>

class CException : public std::exception
{
public:
    const char* what() const noexcept override;

    // Writes at most nMaxError - 1 characters and a terminating zero; TRUE
    // when there is a message. *pnHelpContext (when given) becomes 0.
    virtual BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const;
    void Delete() { delete this; }

protected:
    explicit CException(std::string message);

private:
    std::string m_message;
};

// A malformed, truncated or misused archive. Causes keep MFC's numbering.
// Objects nested deeper than an archive writes or reads: genericException
// with this text.
inline constexpr const char* kNestingTooDeepText = "アーカイブ: オブジェクトの入れ子が深すぎます";

class CArchiveException : public CException
{
public:
    enum
    {
        none,
        genericException,
        readOnly,          // a store operation on a loading archive
        endOfFile,         // the data ended in the middle of a value
        writeOnly,         // a load operation on a storing archive
        badIndex,          // an object or class index that is not in the map
        badClass,          // an unknown, unexpected or not creatable class
        badSchema,         // a stored schema the class cannot read
        bufferFull
    };

    explicit CArchiveException(int cause = none, const CString& fileName = CString());
    // With a text of its own in place of the cause's (the reason of a
    // genericException).
    CArchiveException(int cause, const CString& fileName, const char* reason);

    int m_cause;
    CString m_strFileName;
};

// A failed file operation. Causes keep MFC's numbering; m_lOsError is the
// errno value (-1 when there is none).
class CFileException : public CException
{
public:
    enum
    {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, const CString& fileName = CString());

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// "Cancelled; nothing more to say."
class CUserException : public CException
{
public:
    CUserException();
    // No message: an empty text and FALSE.
    BOOL GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext = nullptr) const override;
};

[[noreturn]] void AfxThrowArchiveException(int cause, const CString& fileName = CString());
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, const CString& fileName = CString());
[[noreturn]] void AfxThrowUserException();
