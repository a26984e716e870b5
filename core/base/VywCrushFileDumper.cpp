#include "core/base/VywCrushFileDumper.h"

#include "core/base/CallStack.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/win32/CrashHandler.h"

#include <filesystem>
#include <iostream>
#include <sstream>

namespace Vy {

VywCrushFileDumper::VywCrushFileDumper(const wchar_t* path) : m_path(path ? path : L"") {}

void VywCrushFileDumper::OnDump(const EXCEPTION_POINTERS* pointers)
{
    std::ostringstream report;
    OnDumpStream(pointers ? pointers->ContextRecord : nullptr, report);
    File(report.str());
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
    // The journal goes only when every report it held is in the crash file:
    // otherwise the next start tries again (its records stay, new ones are
    // appended after them).
    const std::wstring journal = JournalPath(m_path);
    bool filed = true;
    for (const CRASH_JOURNAL_RECORD& record : ReadCrashJournal(journal))
    {
        std::ostringstream report;
        WriteTimeStamp(report, static_cast<std::time_t>(record.time));
        WriteCallStack(report, &record.context);
        filed = File(report.str()) && filed;
    }
    std::error_code error;
    if (filed && std::filesystem::is_regular_file(CreateMBSString(journal), error))
        std::filesystem::remove(CreateMBSString(journal), error);
    SetCrashJournal(journal, UnwritableLine());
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

bool VywCrushFileDumper::File(const std::string& report) const
{
    if (Append(report))
        return true;
    // The crash file cannot take it (a read-only folder, a full disk, a folder
    // of that name): the report goes to the error stream rather than nowhere.
    std::cerr << UnwritableLine() << '\n' << report << std::flush;
    return false;
}

std::string VywCrushFileDumper::UnwritableLine() const
{
    return "クラッシュレポートを書き込めませんでした: " + CreateMBSString(m_path);
}

bool VywCrushFileDumper::Append(const std::string& text) const
{
    std::wstring dir, name;
    SplitFileName(m_path, dir, name);
    if (!dir.empty())
        CreateDirectories(dir);
    // A regular file only: opening a FIFO in its place would wait for a
    // reader, and a crashing program would hang instead of ending.
    CFile file;
    if (!file.Open(m_path.c_str(),
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyNone |
                       CFile::regularFileOnly))
        return false;
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    try
    {
        file.SeekToEnd();
        file.Write(crlf.data(), static_cast<UINT>(crlf.size()));
        file.Close();
    }
    catch (const CFileException&)
    {
        return false;
    }
    return true;
}

} // namespace Vy
