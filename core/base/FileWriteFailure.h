#pragma once
// What the user reads when a file was not written. Every command that writes
// a file reports a failure the same way: a heading (the command's own words),
// the file's name, and why, in the program's language (SystemErrorText).
//
// Writers that answer true or false leave the system's reason as the thread's
// last file write error (platform/win32/FileWriteError.h); WriteOrReport
// clears it before the writer runs and reads it when the writer said false.
// Writers that throw throw FileNotWrittenError, whose text is the same
// message. User-interface thread for the reporting functions.

#include "platform/win32/FileWriteError.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace Vy {

// Why `path` could not be written, for a system error number. For 0 (the
// writer gave no system reason) the path itself is looked at: a folder at
// its name or a missing folder; else the data could not be written.
std::wstring FileWriteFailureReason(int error, const std::wstring& path);

// heading, the path and the reason, one per line.
std::wstring FileNotWrittenText(const std::wstring& heading, const std::wstring& path, int error);

// Shows FileNotWrittenText for the thread's last file write error and clears it.
void ReportFileNotWritten(const std::wstring& heading, const std::wstring& path);

// Runs `write` with the thread's last file write error cleared; when it
// answers false or throws FileNotWrittenError, reports it and answers false.
bool WriteOrReport(const std::wstring& heading, const std::wstring& path, const std::function<bool()>& write);

// Thrown by writers that throw; what() is FileNotWrittenText in UTF-8.
class FileNotWrittenError : public std::runtime_error
{
public:
    FileNotWrittenError(const std::wstring& heading, const std::wstring& path, int error);
    const std::wstring& Text() const { return m_text; }

private:
    std::wstring m_text;
};

} // namespace Vy
