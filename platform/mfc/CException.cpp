/*
 * Turns cause numbers into user texts and throws the exceptions that carry them. Each constructor
 * composes its complete UTF-8 message once and hands it to CException, which stores it; what()
 * returns that text and GetErrorMessage converts it to wide characters for the caller's buffer.
 * The public cause and file members are separate copies, so changing them later does not change
 * the message.
 */
#include "platform/mfc/CException.h"

#include "platform/win32/FileWriteError.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace {

// A number outside the enumeration gets the unknown-error text, so the result is never null and
// can go straight into a std::string.
const char* ArchiveCauseText(int cause)
{
    switch (cause)
    {
    case CArchiveException::none: return "アーカイブ: エラーはありません";
    case CArchiveException::genericException: return "アーカイブ: 原因のわからないエラーです";
    case CArchiveException::readOnly: return "アーカイブ: 読み込み用に開いたアーカイブに書き込もうとしました";
    case CArchiveException::endOfFile: return "アーカイブ: 値の途中でデータが終わっています";
    case CArchiveException::writeOnly: return "アーカイブ: 書き込み用に開いたアーカイブから読み込もうとしました";
    case CArchiveException::badIndex: return "アーカイブ: アーカイブにないオブジェクトまたはクラスの番号です";
    case CArchiveException::badClass: return "アーカイブ: 知らない、思いがけない、または作れないクラスです";
    case CArchiveException::badSchema: return "アーカイブ: このプログラムが読めない版で保存されたオブジェクトです";
    case CArchiveException::bufferFull: return "アーカイブ: バッファーがいっぱいです";
    default: return "アーカイブ: 不明なエラーです";
    }
}

const char* FileCauseText(int cause)
{
    switch (cause)
    {
    case CFileException::none: return "ファイル: エラーはありません";
    case CFileException::genericException: return "ファイル: 原因のわからないエラーです";
    case CFileException::fileNotFound: return "ファイル: 見つかりません";
    case CFileException::badPath: return "ファイル: パスが正しくありません";
    case CFileException::tooManyOpenFiles: return "ファイル: 開いているファイルが多すぎます";
    case CFileException::accessDenied: return "ファイル: アクセスが拒否されました";
    case CFileException::invalidFile: return "ファイル: 開いていないファイルです";
    case CFileException::removeCurrentDir: return "ファイル: 現在のフォルダーは削除できません";
    case CFileException::directoryFull: return "ファイル: フォルダーがいっぱいです";
    case CFileException::badSeek: return "ファイル: 正しくない位置に移ろうとしました";
    case CFileException::hardIO: return "ファイル: 入出力エラーです";
    case CFileException::sharingViolation: return "ファイル: ほかのプロセスが使っています";
    case CFileException::lockViolation: return "ファイル: ロックされた範囲です";
    case CFileException::diskFull: return "ファイル: ディスクがいっぱいです";
    case CFileException::endOfFile: return "ファイル: ファイルの終わりに達しました";
    default: return "ファイル: 不明なエラーです";
    }
}

// Appends the file name in full-width brackets; an empty name leaves the text unchanged.
std::string WithFile(std::string text, const CString& fileName)
{
    if (!fileName.IsEmpty())
        text += "（" + fileName.ToUtf8() + "）";
    return text;
}

} // namespace

CException::CException(std::string message) : m_message(std::move(message)) {}

const char* CException::what() const noexcept { return m_message.c_str(); }

namespace {

// The help context is zeroed before the buffer is checked, so it is set even when the call fails.
// FALSE means no buffer or an empty text; a truncated text still returns TRUE.
BOOL CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (!lpszError || nMaxError == 0)
        return FALSE;
    // One place is kept for the terminator: a text of 300 characters with nMaxError 256 copies 255
    // and puts the zero at index 255. With nMaxError 1 only the zero is written.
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

// Passing an empty text still terminates the caller's buffer and zeroes the help context, so a
// caller that ignores the FALSE reads an empty string.
BOOL CUserException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext) const
{
    CopyMessage(CString(), lpszError, nMaxError, pnHelpContext);
    return FALSE;
}

CArchiveException::CArchiveException(int cause, const CString& fileName)
    : CException(WithFile(ArchiveCauseText(cause), fileName)), m_cause(cause), m_strFileName(fileName)
{
}

// The given reason replaces the cause's text in the message, while m_cause still holds the number
// that catchers test. The reason must not be null, since it becomes a std::string.
CArchiveException::CArchiveException(int cause, const CString& fileName, const char* reason)
    : CException(WithFile(reason, fileName)), m_cause(cause), m_strFileName(fileName)
{
}

CFileException::CFileException(int cause, LONG lOsError, const CString& fileName)
    : CException(WithFile(std::string(FileCauseText(cause)) +
                              (lOsError > 0 ? "（" + CString(SystemErrorText(lOsError).c_str()).ToUtf8() + "）" : std::string()),
                          fileName)),
      m_cause(cause), m_lOsError(lOsError), m_strFileName(fileName)
{
}

CUserException::CUserException() : CException("ユーザーが取り消しました") {}

// Thrown by value, as the catchers by reference expect; Delete must not be called on such an
// object.
void AfxThrowArchiveException(int cause, const CString& fileName) { throw CArchiveException(cause, fileName); }

void AfxThrowFileException(int cause, LONG lOsError, const CString& fileName)
{
    throw CFileException(cause, lOsError, fileName);
}

void AfxThrowUserException() { throw CUserException(); }
