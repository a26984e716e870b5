/*
 * Opens regular files in binary mode and reads them line by line, stripping the line end.
 */
#include "core/formats/TextFileLines.h"

#include "platform/mfc/CString.h"

#include <filesystem>
#include <system_error>

namespace Vy {

bool OpenTextFileForReading(const std::wstring& path, std::ifstream& stream)
{
    const std::string narrow = CString(path.c_str()).ToNativePath();
    std::error_code error;
    if (narrow.empty() || !std::filesystem::is_regular_file(narrow, error))
        return false;
    stream.open(narrow, std::ios::in | std::ios::binary);
    return stream.is_open();
}

bool ReadTextLine(std::istream& stream, std::string& line)
{
    if (!std::getline(stream, line))
        return false;
    // Binary mode keeps the CR of a CR LF end, so one is taken off here; others stay.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

} // namespace Vy
