#include "core/base/StringUtil.h"

#include "platform/win32/TempFolder.h"

#include "platform/mfc/CMenu.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace fs = std::filesystem;

namespace Vy {

namespace {

bool IsAsciiLetter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// A slash, or the colon of a drive ("C:"): elsewhere a colon is a character
// of a file name (Linux allows it), not a separator.
bool IsSeparatorAt(const std::wstring& path, size_t i)
{
    if (path[i] == L':')
        return i == 1 && IsAsciiLetter(path[0]);
    return path[i] == L'\\' || path[i] == L'/';
}

bool IsSlash(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Where the walk up a path to its first existing folder ends: nothing left,
// the root, or a drive ("C:"). A short folder name ("ab" of "ab/c") is a
// folder like any other.
bool EndsFolderWalk(const std::wstring& path)
{
    return path.find_first_not_of(L"\\/") == std::wstring::npos ||
           (path.size() == 2 && path[1] == L':' && IsAsciiLetter(path[0]));
}

wchar_t AsciiUpper(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

wchar_t AsciiLower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The conversions read their source up to its first zero character.
template <class Char>
std::basic_string_view<Char> UpToZero(const std::basic_string<Char>& s)
{
    const std::basic_string_view<Char> view(s);
    return view.substr(0, view.find(Char(0)));
}

std::wstring DecodeUtf8(const std::string& utf8)
{
    const CString decoded = CString::FromUtf8(UpToZero(utf8));
    return std::wstring(decoded.GetString(), static_cast<size_t>(decoded.GetLength()));
}

std::string EncodeUtf8(const std::wstring& text)
{
    // Wide text is UTF-16 on the other system: a surrogate pair that arrives
    // as two code units stands for one code point there, so join it here.
    const std::wstring_view source = UpToZero(text);
    std::wstring joined;
    joined.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i)
    {
        const wchar_t c = source[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < source.size() && source[i + 1] >= 0xDC00 && source[i + 1] < 0xE000)
        {
            joined += static_cast<wchar_t>(0x10000 + ((c - 0xD800) << 10) + (source[i + 1] - 0xDC00));
            ++i;
        }
        else
        {
            joined += c;   // unpaired surrogates and out-of-range values become U+FFFD below
        }
    }
    return CString(std::move(joined)).ToUtf8();
}

fs::path ToFsPath(const std::wstring& path)
{
    return fs::path(EncodeUtf8(path));
}

template <class String>
void AppendHex(const std::vector<BYTE>& bytes, String& out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    String text;
    text.reserve(bytes.size() * 2);
    for (BYTE b : bytes)
    {
        text += static_cast<typename String::value_type>(kDigits[b >> 4]);
        text += static_cast<typename String::value_type>(kDigits[b & 0x0F]);
    }
    out = std::move(text);
}

template <class Char>
int HexDigit(Char c)
{
    if (c >= Char('0') && c <= Char('9'))
        return static_cast<int>(c - Char('0'));
    if (c >= Char('A') && c <= Char('F'))
        return static_cast<int>(c - Char('A')) + 10;
    return -1;
}

template <class String>
bool ParseHex(const String& hex, std::vector<BYTE>& out)
{
    out.clear();
    if (hex.size() % 2 != 0)
        return false;
    std::vector<BYTE> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = static_cast<BYTE>((high << 4) | low);
    }
    out = std::move(bytes);
    return true;
}

// ---- string tables

struct ModuleTable
{
    std::wstring name;
    ResourceModule kind;
    std::map<ResourceLanguage, std::unordered_map<UINT, std::wstring>> texts;
};

struct StringTables
{
    std::shared_mutex mutex;
    std::vector<ModuleTable> modules;   // in the order of first registration
};

StringTables& Tables()
{
    static StringTables tables;
    return tables;
}

// 0 while the language has not been chosen yet.
std::atomic<WORD> g_language{0};

ResourceLanguage LanguageFromEnvironment()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("ja") ? ResourceLanguage::Japanese
                                                             : ResourceLanguage::English;
    }
    return ResourceLanguage::English;
}

const std::wstring* FindText(const ModuleTable& module, ResourceLanguage language, UINT id)
{
    const auto table = module.texts.find(language);
    if (table == module.texts.end())
        return nullptr;
    const auto text = table->second.find(id);
    return text == table->second.end() ? nullptr : &text->second;
}

// ---- random source

struct RandomSource
{
    std::mutex mutex;
    std::optional<std::mt19937> engine;
};

RandomSource& Source()
{
    static RandomSource source;
    return source;
}

constexpr double kTwoToMinus32 = 1.0 / 4294967296.0;

} // namespace

// ---------------------------------------------------------------- paths

bool SplitFileName(const std::wstring& path, std::wstring& dir, std::wstring& name)
{
    size_t last = std::wstring::npos;
    for (size_t i = 0; i < path.size(); ++i)
        if (IsSeparatorAt(path, i))
            last = i;
    if (last != std::wstring::npos && last > 0)
    {
        std::wstring head = path.substr(0, last + 1);
        name = path.substr(last + 1);
        dir = std::move(head);
    }
    else
    {
        name = path;   // before dir: path may be dir itself
        dir.clear();
    }
    return true;
}

bool SplitFileName(const std::string& path, std::string& dir, std::string& name)
{
    std::wstring widePath, wideDir, wideName;
    ConvertMBS2Unicode(path, widePath);
    SplitFileName(widePath, wideDir, wideName);
    ConvertUnicode2MBS(wideDir, dir);
    ConvertUnicode2MBS(wideName, name);
    return true;
}

bool SplitFileExtension(const std::wstring& path, std::wstring& stem, std::wstring& ext, bool dotInStem)
{
    const size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
    {
        const size_t cut = dotInStem ? dot + 1 : dot;
        std::wstring head = path.substr(0, cut);
        ext = path.substr(cut);
        stem = std::move(head);
    }
    else
    {
        stem = path;   // before ext: path may be ext itself
        ext.clear();
    }
    return true;
}

bool SplitFileExtension(const std::string& path, std::string& stem, std::string& ext, bool dotInStem)
{
    std::wstring widePath, wideStem, wideExt;
    ConvertMBS2Unicode(path, widePath);
    SplitFileExtension(widePath, wideStem, wideExt, dotInStem);
    ConvertUnicode2MBS(wideStem, stem);
    ConvertUnicode2MBS(wideExt, ext);
    return true;
}

std::wstring ConvertExt(const std::wstring& path, const std::wstring& newExt)
{
    std::wstring stem, ext;
    SplitFileExtension(path, stem, ext, true);
    return stem + newExt;
}

bool IsFileExtension(const std::wstring& path, const std::wstring& ext)
{
    std::wstring stem, actual;
    SplitFileExtension(path, stem, actual, true);
    return std::equal(actual.begin(), actual.end(), ext.begin(), ext.end(),
                      [](wchar_t a, wchar_t b) { return AsciiUpper(a) == AsciiUpper(b); });
}

bool IsFileExtension(const std::string& path, const std::string& ext)
{
    std::wstring widePath, wideExt;
    ConvertMBS2Unicode(path, widePath);
    ConvertMBS2Unicode(ext, wideExt);
    return IsFileExtension(widePath, wideExt);
}

std::wstring ConnectPath(const std::wstring& first, const std::wstring& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    std::wstring result = first;
    if (!IsSlash(result.back()))
        result += L'/';   // the separator this system's files understand
    if (IsSlash(second.front()))
        result.append(second, 1);
    else
        result += second;
    return result;
}

bool GetParentDir(const std::wstring& path, std::wstring& parent, std::wstring& name)
{
    std::wstring trimmed = path;
    EraseLastBackSlash(trimmed);
    SplitFileName(trimmed, parent, name);
    return !name.empty();
}

void EraseLastBackSlash(std::wstring& s)
{
    if (!s.empty() && s.back() == L'\\')
        s.pop_back();
}

bool GetLastChar(const std::wstring& s, wchar_t& c)
{
    if (s.empty())
        return false;
    c = s.back();
    return true;
}

bool GetModulePath(std::wstring& dir, std::wstring& name)
{
    dir.clear();
    name.clear();
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty())
        return false;
    // Carried byte for byte (CString::FromNativePath): a program kept in a
    // folder whose name is not UTF-8 still names its own file, which its
    // version block and the converters beside it are found by.
    SplitFileName(CString::FromNativePath(program.string()).GetString(), dir, name);
    return true;
}

bool CreateDirectories(const std::wstring& path)
{
    std::wstring current = path;
    if (!current.empty() && IsSlash(current.back()))
        current.pop_back();

    std::vector<std::wstring> missing;
    std::error_code ec;
    while (!EndsFolderWalk(current) && !fs::exists(ToFsPath(current), ec))
    {
        missing.push_back(current);
        std::wstring dir, name;
        SplitFileName(current, dir, name);
        if (!dir.empty() && IsSlash(dir.back()))
            dir.pop_back();
        current = std::move(dir);
    }
    if (missing.empty())
    {
        // Nothing to make: the path is a drive or the root, or it exists; an
        // existing file of that name is no folder to write into.
        return EndsFolderWalk(current) || fs::is_directory(ToFsPath(current), ec);
    }

    bool created = false;
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
    {
        std::error_code createEc;
        created = fs::create_directory(ToFsPath(*folder), createEc) && !createEc;
    }
    return created;
}

bool RemoveDirectories(const std::wstring& dir)
{
    if (dir.empty())
        return false;
    // Works below open folder handles: no link is followed, not even one put
    // in place of a folder while the removal runs.
    RemoveFolderTree(dir);
    return true;
}

bool RemoveFiles(const std::wstring& folder)
{
    constexpr size_t kBatch = 1000;
    // The finder searches folder + "*.*": in the folder named up to the last
    // '/', every name that begins with the text after it ("*.*" matches any
    // rest, with or without a dot).
    const std::string pattern = EncodeUtf8(folder);
    const size_t slash = pattern.rfind('/');
    const std::string root = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    const fs::path searched = root.empty() ? fs::path(".") : fs::path(root);

    for (;;)
    {
        std::vector<fs::path> batch;
        std::error_code ec;
        for (fs::directory_iterator it(searched, ec), end; !ec && it != end; it.increment(ec))
        {
            const std::string entryName = it->path().filename().string();
            if (!std::string_view(entryName).starts_with(prefix))
                continue;
            std::error_code typeEc;
            if (it->is_directory(typeEc))
                continue;
            batch.emplace_back(root + entryName);
            if (batch.size() == kBatch)
                break;
        }
        for (const fs::path& file : batch)
        {
            std::error_code removeEc;
            if (!fs::remove(file, removeEc) || removeEc)
                return false;
        }
        if (batch.size() < kBatch)
            return true;
    }
}

// ---------------------------------------------------------------- text

bool ConvertMBS2Unicode(const std::string& mbs, std::wstring& out)
{
    return ConvertUTF82Unicode(mbs, out);   // the "ANSI code page" is UTF-8
}

bool ConvertUnicode2MBS(const std::wstring& text, std::string& out)
{
    return ConvertUnicode2UTF8(text, out);
}

bool ConvertUTF82Unicode(const std::string& utf8, std::wstring& out)
{
    out = DecodeUtf8(utf8);
    return true;
}

bool ConvertUnicode2UTF8(const std::wstring& text, std::string& out)
{
    out = EncodeUtf8(text);
    return true;
}

std::wstring CreateUnicodeString(const std::string& mbs)
{
    std::wstring out;
    ConvertMBS2Unicode(mbs, out);
    return out;
}

std::string CreateMBSString(const std::wstring& text)
{
    std::string out;
    ConvertUnicode2MBS(text, out);
    return out;
}

bool ConvertBytes2MBS(const std::vector<BYTE>& bytes, std::string& out)
{
    AppendHex(bytes, out);
    return true;
}

bool ConvertBytes2Unicode(const std::vector<BYTE>& bytes, std::wstring& out)
{
    AppendHex(bytes, out);
    return true;
}

bool ConvertMBS2Bytes(const std::string& hex, std::vector<BYTE>& out)
{
    return ParseHex(hex, out);
}

bool ConvertUnicode2Bytes(const std::wstring& hex, std::vector<BYTE>& out)
{
    return ParseHex(hex, out);
}

std::wstring CreateCIString(const std::wstring& s, bool upper)
{
    std::wstring result = s;
    for (wchar_t& c : result)
        c = upper ? AsciiUpper(c) : AsciiLower(c);
    return result;
}

void ToLower(std::wstring& s)
{
    for (wchar_t& c : s)
        c = AsciiLower(c);
}

// ---------------------------------------------------------------- string tables

void RegisterStringTable(const std::wstring& module, ResourceModule kind, ResourceLanguage language,
                         std::span<const ResourceStringEntry> entries)
{
    StringTables& tables = Tables();
    std::unique_lock lock(tables.mutex);
    auto found = std::find_if(tables.modules.begin(), tables.modules.end(),
                              [&](const ModuleTable& m) { return m.name == module; });
    if (found != tables.modules.end() && found->kind != kind)
        throw std::invalid_argument("Vy::RegisterStringTable: module registered as both program and library");

    // Check every entry before changing anything, so that a rejected table
    // leaves the registry as it was.
    std::unordered_map<UINT, std::wstring> added;
    for (const ResourceStringEntry& entry : entries)
    {
        std::wstring text = entry.text != nullptr ? std::wstring(entry.text) : std::wstring();
        const std::wstring* existing = found != tables.modules.end() ? FindText(*found, language, entry.id) : nullptr;
        const auto [slot, inserted] = added.emplace(entry.id, text);
        if ((existing != nullptr && *existing != text) || (!inserted && slot->second != text))
            throw std::invalid_argument("Vy::RegisterStringTable: string id " + std::to_string(entry.id) +
                                        " already holds another text in this module and language");
    }

    if (found == tables.modules.end())
    {
        tables.modules.push_back(ModuleTable{module, kind, {}});
        found = std::prev(tables.modules.end());
    }
    auto& table = found->texts[language];
    for (auto& [id, text] : added)
        table.emplace(id, std::move(text));
}

ResourceLanguage GetResourceLanguage()
{
    WORD language = g_language.load();
    if (language == 0)
    {
        WORD chosen = static_cast<WORD>(LanguageFromEnvironment());
        // Another thread may have chosen or set it meanwhile; keep that one.
        if (g_language.compare_exchange_strong(language, chosen))
            language = chosen;
    }
    return static_cast<ResourceLanguage>(language);
}

void SetResourceLanguage(ResourceLanguage language)
{
    g_language.store(static_cast<WORD>(language));
}

std::wstring LoadResourceString(UINT id)
{
    const ResourceLanguage preferred = GetResourceLanguage();
    const ResourceLanguage other =
        preferred == ResourceLanguage::English ? ResourceLanguage::Japanese : ResourceLanguage::English;
    // The preferred language, then English, then the other languages present.
    const ResourceLanguage order[] = {preferred, ResourceLanguage::English, other};

    StringTables& tables = Tables();
    std::shared_lock lock(tables.mutex);
    for (ResourceModule kind : {ResourceModule::Program, ResourceModule::Library})
    {
        for (const ModuleTable& module : tables.modules)
        {
            if (module.kind != kind)
                continue;
            for (ResourceLanguage language : order)
                if (const std::wstring* text = FindText(module, language, id))
                    return *text;
        }
    }
    return std::wstring();
}

// ---------------------------------------------------------------- others

HMENU FindMenuIncludingItem(CMenu* menu, UINT id)
{
    if (menu == nullptr)
        return nullptr;
    const int count = static_cast<int>(menu->GetMenuItemCount());
    for (int position = 0; position < count; ++position)
    {
        if (menu->GetMenuItemID(position) == id)
            return menu->m_hMenu;
        if (HMENU found = FindMenuIncludingItem(menu->GetSubMenu(position), id))
            return found;
    }
    return nullptr;
}

CWinApp* GetVyCommonApp()
{
    return AfxGetApp();
}

double Random(double low, double high)
{
    RandomSource& source = Source();
    std::lock_guard lock(source.mutex);
    if (!source.engine)
        source.engine.emplace(1u);
    const double unit = static_cast<double>((*source.engine)()) * kTwoToMinus32;
    const double value = low + (high - low) * unit;
    // Rounding carries the draw onto high when the range is narrow for its
    // place (1e16 to 1e16 + 2); the draw is then the double just below high.
    return value >= high && low < high ? std::nextafter(high, low) : value;
}

void SRandom(int seed)
{
    RandomSource& source = Source();
    std::lock_guard lock(source.mutex);
    source.engine.emplace(static_cast<std::mt19937::result_type>(static_cast<std::uint32_t>(seed)));
}

} // namespace Vy
