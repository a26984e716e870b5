#include "core/base/FileWriteFailure.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/FileWriteError.h"
#include "platform/win32/MessageBox.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace Vy {

namespace {

// The error a writer's false most likely came from when it left none: what
// stands at the name, or a folder that is not there. The path goes to the
// system byte for byte, as the writers pass it: a wide path would be
// converted through the locale, which under "C" throws on any name outside
// ASCII.
int ErrorSeenAtPath(const std::wstring& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(CString(path).ToNativePath());
    if (fs::is_directory(target, ec))
        return EISDIR;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (!fs::exists(folder, ec))
        return ENOENT;
    if (!fs::is_directory(folder, ec))
        return ENOTDIR;
    return 0;
}

} // namespace

std::wstring FileWriteFailureReason(int error, const std::wstring& path)
{
    if (error == 0)
        error = ErrorSeenAtPath(path);
    if (error == 0)
        return L"書き出す内容を作れませんでした";
    return ::SystemErrorText(error);
}

std::wstring FileNotWrittenText(const std::wstring& heading, const std::wstring& path, int error)
{
    return heading + L"\n" + path + L"\n" + FileWriteFailureReason(error, path);
}

void ReportFileNotWritten(const std::wstring& heading, const std::wstring& path)
{
    const int error = GetLastFileWriteError();
    ClearLastFileWriteError();
    AfxMessageBox(FileNotWrittenText(heading, path, error).c_str(), MB_OK);
}

bool WriteOrReport(const std::wstring& heading, const std::wstring& path, const std::function<bool()>& write)
{
    ClearLastFileWriteError();
    try {
        if (write())
            return true;
    } catch (const FileNotWrittenError& e) {
        ClearLastFileWriteError();
        AfxMessageBox(e.Text().c_str(), MB_OK);
        return false;
    }
    ReportFileNotWritten(heading, path);
    return false;
}

FileNotWrittenError::FileNotWrittenError(const std::wstring& heading, const std::wstring& path, int error)
    : std::runtime_error(CreateMBSString(FileNotWrittenText(heading, path, error))),
      m_text(FileNotWrittenText(heading, path, error))
{
}

} // namespace Vy
