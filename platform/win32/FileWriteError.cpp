/*
 * Keeps one errno value for each thread and words errno values in Japanese. The two halves are
 * independent: SystemErrorText reads only its argument, so a caller passes it the stored number.
 */
#include "platform/win32/FileWriteError.h"

#include <cerrno>

namespace {

thread_local int t_lastFileWriteError = 0;

} // namespace

int GetLastFileWriteError()
{
    return t_lastFileWriteError;
}

void SetLastFileWriteError(int error)
{
    t_lastFileWriteError = error;
}

std::wstring SystemErrorText(int error)
{
    // Codes with the same meaning for the user share one text, as ENOSPC and EDQUOT do; a number
    // without a case, 0 included, is shown as digits.
    switch (error) {
    case ENOENT: return L"ファイルまたはフォルダーがありません";
    case EACCES:
    case EPERM: return L"アクセスする権限がありません";
    case EROFS: return L"読み取り専用の場所です";
    case EISDIR: return L"同じ名前のフォルダーがあります";
    case EEXIST: return L"同じ名前のデバイスなどがあり、置き換えられません";
    case ENOTDIR: return L"パスの途中にフォルダーでないものがあります";
    case ENXIO: return L"通常のファイルではありません";   // a FIFO, device or socket where a file is read
    case ENAMETOOLONG: return L"名前が長すぎます";
    case ELOOP: return L"シンボリックリンクが多すぎるか循環しています";
    case ENOSPC:
    case EDQUOT: return L"ディスクの空きが足りません";
    case EFBIG: return L"ファイルの大きさの上限を超えました";
    case EIO: return L"入出力エラーが発生しました";
    case EMFILE:
    case ENFILE: return L"開いているファイルが多すぎます";
    case ENOMEM: return L"メモリが足りません";
    case EINVAL: return L"名前が正しくありません";
    case ECANCELED: return L"プログラムの終了中のため取り消しました";
    default: return L"システムエラー " + std::to_wstring(error) + L" が発生しました";
    }
}

