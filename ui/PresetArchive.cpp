#include "ui/PresetArchive.h"
#include "ui/PaletteResources.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "core/base/FileWriteFailure.h"
#include "platform/win32/RegularFile.h"
#include "platform/win32/ReplacingFile.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace VyUI {

namespace {

thread_local std::wistream* t_reading = nullptr;
thread_local std::size_t t_readingSize = 0;

// The signature line as Boost writes it, and as the palettes' files have it.
constexpr const char* kSignature = "<boost_serialization signature=\"serialization::archive\" version=\"";
constexpr const char* kFileVersion = "14";

std::string Utf8(const std::wstring& text) { return CString(text).ToUtf8(); }

// The writer turns every line end into CR LF, those inside values (a name
// with a line end) as well; reading turns each CR LF back into the line end
// it was, as reading a text file does, so that values read back unchanged
// and do not grow by a CR with every save. A lone CR stays.
std::wstring TextModeLineEnds(std::wstring text)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
            continue;
        text[kept++] = text[i];
    }
    text.resize(kept);
    return text;
}

} // namespace

std::string FormatPresetArchive(const std::function<void(boost::archive::xml_woarchive&)>& write)
{
    std::wostringstream out;
    {
        boost::archive::xml_woarchive archive(out);
        write(archive);
    }   // the closing tag is written here
    std::string text = Utf8(out.str());
    const std::size_t signature = text.find(kSignature);
    if (signature == std::string::npos)
        throw std::runtime_error("the archive has no signature line");
    const std::size_t version = signature + std::strlen(kSignature);
    const std::size_t quote = text.find('"', version);
    if (quote == std::string::npos)
        throw std::runtime_error("the archive has no signature line");
    text.replace(version, quote - version, kFileVersion);
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

void WritePresetArchive(const std::wstring& path, const std::function<void(boost::archive::xml_woarchive&)>& write)
{
    const std::string text = FormatPresetArchive(write);
    // The lists live in the settings folder, which is made by the first
    // write into it.
    std::wstring folder, name;
    Vy::SplitFileName(path, folder, name);
    if (!folder.empty())
        Vy::CreateDirectories(folder);
    ReplacingFile file(CString(path).ToNativePath());
    if (!file.Write(text) || !file.Commit())
        throw Vy::FileNotWrittenError(L"設定ファイルの書き出しに失敗しました", path, file.Error());
}

void ReadPresetArchive(const std::wstring& path, const std::function<void(boost::archive::xml_wiarchive&)>& read,
                       bool* fileMissing)
{
    if (fileMissing)
        *fileMissing = false;
    // Regular files only: a FIFO at the name would hold the program until
    // something writes into it.
    std::ifstream in;
    int error = 0;
    if (!OpenRegularInput(CString(path).ToNativePath(), in, &error)) {
        if (fileMissing)
            *fileMissing = error == ENOENT;
        throw std::runtime_error("cannot open file: " + Utf8(path) + ": " + std::strerror(error));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read file: " + Utf8(path));
    std::wistringstream text(TextModeLineEnds(CString::FromUtf8(bytes).GetString()));
    struct Scope {
        std::wistream* saved = t_reading;
        std::size_t savedSize = t_readingSize;
        ~Scope()
        {
            t_reading = saved;
            t_readingSize = savedSize;
        }
    } scope;
    t_reading = &text;
    t_readingSize = text.str().size();
    boost::archive::xml_wiarchive archive(text);
    read(archive);
}

void KeepDamagedPresetFile(const std::wstring& path)
{
    std::error_code ignored;
    const std::filesystem::path native(CString(path).ToNativePath());
    std::filesystem::path backup = native;
    backup += ".bak";
    std::filesystem::copy_file(native, backup, std::filesystem::copy_options::overwrite_existing, ignored);
}

void ReportPresetFileNotSaved(const std::wstring& path)
{
    AfxMessageBox((Vy::LoadResourceString(IDS_PRESET_FILE_NOT_SAVED) + path).c_str(), MB_OK | MB_ICONWARNING);
}

std::size_t PresetArchiveCharactersLeft()
{
    if (!t_reading)
        return 0;
    const std::streamoff position = t_reading->tellg();
    if (position < 0)
        return 0;
    return static_cast<std::size_t>(position) >= t_readingSize ? 0 : t_readingSize - static_cast<std::size_t>(position);
}

} // namespace VyUI
