#include "core/base/VywCrushFileDumper.h"

#include "core/base/CallStack.h"
#include "core/base/StringUtil.h"
#include "platform/win32/CrashHandler.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Vy {

VywCrushFileDumper::VywCrushFileDumper(const wchar_t* path) : m_path(path ? path : L"") {}

void VywCrushFileDumper::OnDump(const EXCEPTION_POINTERS* pointers)
{
    std::ostringstream report;
    OnDumpStream(pointers ? pointers->ContextRecord : nullptr, report);
    Append(report.str());
}

void VywCrushFileDumper::OnDumpStream(const CONTEXT* context, std::ostream& out)
{
    WriteTimeStamp(out);
    WriteCallStack(out, context);
}

void VywCrushFileDumper::WriteTimeStamp(std::ostream& out) const { WriteTimeStamp(out, std::time(nullptr)); }

void VywCrushFileDumper::WriteTimeStamp(std::ostream& out, std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    char line[256];
    std::strftime(line, sizeof line, "<<<<<<<<<<<<%Y%m%d_%H%M%S>>>>>>>>>>>>>>", &local);
    out << line << '\n';
}

namespace {

std::wstring JournalPath(const std::wstring& path)
{
    return path + L".pending";
}

} // namespace

void VywCrushFileDumper::OnInstall()
{
    // Nothing is made here: the report's folder appears with the first
    // report (Append, or the journal's first record).
    const std::wstring journal = JournalPath(m_path);
    for (const CRASH_JOURNAL_RECORD& record : TakeCrashJournal(journal))
    {
        std::ostringstream report;
        WriteTimeStamp(report, static_cast<std::time_t>(record.time));
        WriteCallStack(report, &record.context);
        Append(report.str());
    }
    SetCrashJournal(journal);
}

void VywCrushFileDumper::OnUninstall()
{
    // The journal has been closed (SetCrashJournal): one that recorded
    // nothing goes.
    std::error_code error;
    const std::filesystem::path journal = CreateMBSString(JournalPath(m_path));
    if (std::filesystem::is_regular_file(journal, error) && std::filesystem::file_size(journal, error) == 0 && !error)
        std::filesystem::remove(journal, error);
}

void VywCrushFileDumper::Append(const std::string& text) const
{
    std::wstring dir, name;
    SplitFileName(m_path, dir, name);
    if (!dir.empty())
        CreateDirectories(dir);
    std::ofstream file(CreateMBSString(m_path), std::ios::binary | std::ios::app);
    if (!file)
        return;
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    file << crlf;
    file.flush();
}

} // namespace Vy
