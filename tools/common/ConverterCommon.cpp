/*
 * Splits a converter's command line into a pattern and options, turns a pattern into a sorted list
 * of files, reports steps through a shared record and writes comma-separated lists. Parse has to
 * succeed before the pattern and options can be relied on. The number parsers give nothing unless
 * the whole text is a number. Progress expects SetTotal before the first Advance, whose result
 * carries the request to stop back into the work loop.
 */
#include "tools/common/ConverterCommon.h"

#include "platform/win32/ReplacingFile.h"
#include "volume/import/SharedMemory.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <iostream>
#include <new>
#include <system_error>

namespace Converter {

namespace fs = std::filesystem;

bool Arguments::Parse(int argc, char** argv, const std::vector<std::string>& known, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.empty() || argument[0] != '-') {
            if (!pattern.empty()) {
                error = "two file patterns: " + pattern + " and " + argument;
                return false;
            }
            pattern = argument;
            continue;
        }
        const size_t equals = argument.find('=');
        // The name starts after the '-', so its length is one less than the position of '='.
        // "-out=a=b" has its first '=' at 4: the name is the 3 characters "out", the value "a=b".
        const std::string name = argument.substr(1, equals == std::string::npos ? std::string::npos : equals - 1);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        if (std::find(known.begin(), known.end(), name) == known.end()) {
            error = "unknown option -" + name;
            return false;
        }
        // emplace leaves an existing entry alone, so a repeated option is reported and its first
        // value stays in the map.
        if (!options.emplace(name, value).second) {
            error = "option -" + name + " given twice";
            return false;
        }
    }
    if (pattern.empty()) {
        error = "no file pattern";
        return false;
    }
    return true;
}

int RunReportingAllocationFailure(const char* program, int (*run)(int, char**), int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        // Whatever the work held is gone with the stack; a short message
        // still fits.
        std::cerr << program << ": not enough memory for the slices (allocation failed)" << std::endl;
        return kExitOutOfMemory;
    }
}

std::optional<std::string> Arguments::Get(const std::string& name) const
{
    const auto found = options.find(name);
    return found == options.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// strtol skips leading blanks and stops at the first foreign character, so both are checked here:
// " 5" and "5a" give nothing, "+5" gives 5. The range test matters where long is wider than int.
std::optional<int> ParseInt(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX ||
        std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    return static_cast<int>(value);
}

// Overflow is not refused: "1e999" comes back as infinity. A caller that needs a finite number
// tests for it, as StepPosition does with the spacing.
std::optional<double> ParseDouble(const std::string& text)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> ExpandFilePattern(const std::string& pattern)
{
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path path(pattern);
    const std::string last = path.filename().string();
    fs::path folder;
    std::string glob;
    // Wildcards count only in the last element; in a folder name they are literal characters. The
    // test precedes the folder test, so a last element with '*' or '?' is treated as a pattern
    // even if a folder has that name.
    if (last.find_first_of("*?") != std::string::npos) {
        folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        glob = last == "*.*" ? "*" : last;   // "*.*" is every file, with or without a dot
    } else if (fs::is_directory(path, ec)) {
        folder = path;
        glob = "*";
    } else {
        if (fs::is_regular_file(path, ec))
            files.push_back(pattern);
        return files;
    }
    // With the error code overloads an unreadable folder ends the loop instead of throwing, and
    // the files found so far are returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc))
            continue;
        const std::string name = it->path().filename().string();
        // FNM_PERIOD keeps a leading dot from matching a wildcard, so "*.dcm" passes over
        // ".a.dcm"; the second test lets a bare "*" take such files too.
        if (::fnmatch(glob.c_str(), name.c_str(), FNM_PERIOD) == 0 || glob == "*")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

Progress::Progress(const std::string& recordName)
    : m_record(VyDicom::OpenConverterSharedMemory(false, sizeof(VyDicom::SharedMemData), recordName))
{
}

Progress::~Progress() = default;

void Progress::SetTotal(int total)
{
    m_total = total;
    m_current = 0;
    if (!m_record)
        return;
    if (const auto access = m_record->Lock(std::chrono::milliseconds(100))) {
        (*access)->current = 0;
        (*access)->total = total;
    }
}

// The count goes up even without a record or a lock. The record receives the absolute count, so
// the next update that gets the lock makes up for a skipped one. A timeout means "go on"; a
// pending cancel is seen at a later step.
bool Progress::Advance()
{
    ++m_current;
    if (!m_record)
        return true;
    const auto access = m_record->Lock(std::chrono::milliseconds(100));
    if (!access)
        return true;
    (*access)->current = std::min(m_current, m_total);
    (*access)->total = m_total;
    return (*access)->cancel == 0;
}

bool Progress::IsCancelled()
{
    if (!m_record)
        return false;
    const auto access = m_record->Lock(std::chrono::milliseconds(100));
    return access && (*access)->cancel != 0;
}

// Since double quotes become single ones, the enclosing quotes need no escaping: a,"b" becomes
// "a,'b'".
std::string CsvField(const std::string& text)
{
    std::string field;
    for (char c : text) {
        if (c == '\r' || c == '\n')
            continue;
        field += c == '"' ? '\'' : c;
    }
    return field.find(',') == std::string::npos ? field : "\"" + field + "\"";
}

bool WriteCsv(const std::string& path, const std::vector<std::vector<std::string>>& rows)
{
    std::string text;
    for (const auto& row : rows) {
        for (const std::string& field : row)
            text += CsvField(field) + ',';
        text += "\r\n";
    }
    // Commit runs only after the whole text was written, so a failed Write never replaces the old
    // file.
    ReplacingFile out(path);
    return out.Write(text) && out.Commit();
}

} // namespace Converter
