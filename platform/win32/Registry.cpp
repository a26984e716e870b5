/*
 * Implements registry calls over text files, each holding one section per key with typed values
 * below it. A handle and sub key are resolved to a list of path components, Locate turns these
 * into a file and a section name, and the file is parsed anew for the call, so handles cache no
 * values and callers share state through the disk. Changes pass through ModifyStore, which locks,
 * reads, edits in memory and replaces the file by renaming a new one over it. Readers take no
 * lock, because the rename leaves them with either the old file or the new one. The machine-wide
 * store is read-only here.
 */
#include "platform/win32/Registry.h"

#include "platform/mfc/CString.h"
#include "platform/win32/TemporaryFiles.h"
#include "platform/win32/Utf16.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// An open key: a path, not a link to stored data. The caller owns it until RegCloseKey deletes it.
// The rights asked for at opening are kept in access, and the value functions check them on use.
struct HKEY__
{
    bool machine = false;
    std::vector<std::wstring> components;   // the full key path below the root
    REGSAM access = 0;
};

namespace {

// ------------------------------------------------------------------ names

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; }

// Only ASCII letters are folded, whatever the locale, so names that differ in the case of an
// accented letter are different names. The length test comes first because the loop indexes both
// texts.
bool EqualNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// Whether `name` is `prefix` followed by a backslash and more.
bool IsBelow(std::wstring_view name, std::wstring_view prefix)
{
    // The backslash test keeps whole components apart: "A\B" is below "A", but "AB\C" is not,
    // since its second character is B. "A\" alone is not below "A" either, as nothing follows the
    // backslash.
    return name.size() > prefix.size() + 1 && name[prefix.size()] == L'\\' &&
           EqualNoCase(name.substr(0, prefix.size()), prefix);
}

// Section names are written without escapes, so a line break inside one would split its header
// line in the file.
bool HasControl(std::wstring_view text)
{
    for (const wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Splits a sub key at its backslashes. False for an empty component or a
// control character.
bool SplitKeyPath(std::wstring_view path, std::vector<std::wstring>& components)
{
    // An empty sub key adds no component and so means the key it is applied to.
    if (path.empty())
        return true;
    std::size_t start = 0;
    while (true)
    {
        // "A\B" gives A and B, while "\A", "A\" and a doubled backslash each produce an empty part
        // and fail. Parts found before a failure stay in the vector, so callers must discard it
        // then.
        const std::size_t end = path.find(L'\\', start);
        const std::wstring_view part = path.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start);
        if (part.empty() || HasControl(part))
            return false;
        components.emplace_back(part);
        if (end == std::wstring_view::npos)
            return true;
        start = end + 1;
    }
}

std::string Utf8(std::wstring_view text) { return CString(std::wstring(text)).ToUtf8(); }

// ------------------------------------------------------------------ locations

struct Location
{
    fs::path file;
    // The components that did not go into choosing the file, joined by backslashes.
    std::wstring section;
    bool writable = false;
};

std::optional<fs::path> ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask, and HOME is
    // tried next.
    if (xdg && xdg[0] == '/')
        return fs::path(xdg);
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0')
        return fs::path(home) / ".config";
    return std::nullopt;
}

// For the machine root, all components form the section name. For the user root, the first two are
// fixed, the third names the program's folder and the rest form the section, so a path ending in
// Settings\Window after the program gives the section "Settings\Window". No result means that no
// store can hold the key.
std::optional<Location> Locate(bool machine, const std::vector<std::wstring>& components)
{
    Location location;
    std::size_t first = 0;
    if (machine)
    {
        location.file = "/etc/Kelmora/registry.ini";
    }
    else
    {
        // Three components choose the file, and a fourth is needed so that something is left to
        // name the section.
        if (components.size() < 4 || !EqualNoCase(components[0], L"Software") || !EqualNoCase(components[1], L"Kelmora"))
            return std::nullopt;
        const std::wstring& program = components[2];
        // The program name becomes a single folder in the path. A slash or a dot name would lead
        // to some other folder.
        if (program == L"." || program == L".." || program.find(L'/') != std::wstring::npos)
            return std::nullopt;
        const std::optional<fs::path> home = ConfigHome();
        if (!home)
            return std::nullopt;
        location.file = *home / "Kelmora" / Utf8(program) / "registry.ini";
        location.writable = true;
        first = 3;
    }
    // The bare machine root has no section of its own.
    if (components.size() <= first)
        return std::nullopt;
    for (std::size_t i = first; i < components.size(); ++i)
    {
        if (i > first)
            location.section += L'\\';
        location.section += components[i];
    }
    return location;
}

// ------------------------------------------------------------------ store model

struct Value
{
    // Empty for the key's default value, which callers name with a null or empty name.
    std::wstring name;
    DWORD type = REG_NONE;
    // The bytes as the caller set them; texts are UTF-16 including their terminating zeros.
    std::vector<BYTE> data;
};

// One key with its values. Names keep the spelling they were first stored with and are compared
// without regard to ASCII case.
struct Section
{
    std::wstring name;
    std::vector<Value> values;

    Value* Find(std::wstring_view valueName)
    {
        for (Value& v : values)
            if (EqualNoCase(v.name, valueName))
                return &v;
        return nullptr;
    }
};

// The sections form a flat list under their full paths, not a tree. Pointers and references given
// out by Find and Obtain hold until a section is added or erased, since either may move the
// elements.
struct Store
{
    std::vector<Section> sections;

    Section* Find(std::wstring_view name)
    {
        for (Section& s : sections)
            if (EqualNoCase(s.name, name))
                return &s;
        return nullptr;
    }
    bool HasBelow(std::wstring_view name) const
    {
        for (const Section& s : sections)
            if (IsBelow(s.name, name))
                return true;
        return false;
    }
    // A key also exists when only something below it is stored: a file with the single section
    // [A\B] has the key A too.
    bool KeyExists(std::wstring_view name) { return Find(name) != nullptr || HasBelow(name); }
    // Adds just the named section; its parents then exist through HasBelow without sections of
    // their own.
    Section& Obtain(std::wstring_view name)
    {
        if (Section* s = Find(name))
            return *s;
        sections.push_back(Section{std::wstring(name), {}});
        return sections.back();
    }
};

// ------------------------------------------------------------------ text form

const char* const kHexDigits = "0123456789abcdef";

// The high half of each byte comes first, so 0x2F becomes "2f".
void AppendHex(std::string& out, const std::vector<BYTE>& data)
{
    for (const BYTE b : data)
    {
        out.push_back(kHexDigits[b >> 4]);
        out.push_back(kHexDigits[b & 0xF]);
    }
}

// Escapes keep any text on one line, which the line-by-line parser relies on. Bytes from 0x80 up
// pass unchanged, so UTF-8 text stays readable. LineParser::Quoted undoes exactly these escapes,
// and the two must change together.
void AppendQuoted(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    for (const char ch : utf8)
    {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test for control
        // characters and give a wrong index into the digits.
        const auto c = static_cast<unsigned char>(ch);
        switch (c)
        {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F)
            {
                out += "\\x";
                out.push_back(kHexDigits[c >> 4]);
                out.push_back(kHexDigits[c & 0xF]);
            }
            else
            {
                out.push_back(ch);
            }
        }
    }
    out.push_back('"');
}

// The texts of a REG_SZ value in its exact form: well-formed UTF-16, one
// terminating zero at the end and no other zero.
std::optional<std::wstring> CanonicalText(const std::vector<BYTE>& data)
{
    // A value gets the readable form only if parsing that form restores the same bytes; for
    // anything else AppendValue falls back to hex. The shortest valid data is the lone terminating
    // zero, which is the empty text.
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::u16string units = Utf16FromBytes(data.data(), data.size());
    if (units.back() != u'\0')
        return std::nullopt;
    units.pop_back();
    // Utf8 output cannot carry an unpaired surrogate back unchanged, and an inner zero would be
    // refused on reading.
    if (units.find(u'\0') != std::u16string::npos || !IsWellFormedUtf16(units))
        return std::nullopt;
    return Utf16ToWide(units);
}

// The texts of a REG_MULTI_SZ value in its exact form: a single zero for no
// text, otherwise non-empty texts each with its zero and one more zero.
std::optional<std::vector<std::wstring>> CanonicalTexts(const std::vector<BYTE>& data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::u16string units = Utf16FromBytes(data.data(), data.size());
    std::vector<std::wstring> texts;
    // One unit is the empty list, provided that it is zero. It is handled first because the test
    // below looks at the last two units.
    if (units.size() == 1)
        return units[0] == u'\0' ? std::optional(texts) : std::nullopt;
    // The units a 0 b 0 0 lose their last zero here and leave a 0 b 0, which the loop cuts into
    // "a" and "b".
    if (units[units.size() - 1] != u'\0' || units[units.size() - 2] != u'\0')
        return std::nullopt;
    units.pop_back();   // the list's own zero; every text now ends with its zero
    std::size_t start = 0;
    while (start < units.size())
    {
        // A zero is found each time, because the remaining units end with one.
        const std::size_t end = units.find(u'\0', start);
        const std::u16string_view text(units.data() + start, end - start);
        // An empty text inside the list would look like the list's end to a reader, and ParseValue
        // refuses it. Two zeros alone fail here and are stored as hex.
        if (text.empty() || !IsWellFormedUtf16(text))
            return std::nullopt;
        texts.push_back(Utf16ToWide(text));
        start = end + 1;
    }
    return texts;
}

// Picks the most readable form that keeps the bytes exactly. Data that does not fit its type, such
// as a REG_SZ without its terminating zero or a REG_DWORD of three bytes, drops through to the hex
// form with the type number.
void AppendValue(std::string& out, const Value& value)
{
    AppendQuoted(out, Utf8(value.name));
    out.push_back('=');
    if (value.type == REG_SZ)
    {
        if (const auto text = CanonicalText(value.data))
        {
            out += "sz:";
            AppendQuoted(out, Utf8(*text));
            return;
        }
    }
    else if (value.type == REG_MULTI_SZ)
    {
        if (const auto texts = CanonicalTexts(value.data))
        {
            out += "multi_sz:";
            for (std::size_t i = 0; i < texts->size(); ++i)
            {
                if (i > 0)
                    out.push_back(',');
                AppendQuoted(out, Utf8((*texts)[i]));
            }
            return;
        }
    }
    else if (value.type == REG_BINARY)
    {
        out += "hex:";
        AppendHex(out, value.data);
        return;
    }
    else if (value.type == REG_DWORD && value.data.size() == 4)
    {
        out += "dword:";
        // The bytes are reversed so that the number reads naturally: the stored bytes 78 56 34 12
        // are written as dword:12345678.
        AppendHex(out, {value.data[3], value.data[2], value.data[1], value.data[0]});
        return;
    }
    out += "hex(" + std::to_string(value.type) + "):";
    AppendHex(out, value.data);
}

// Writes what the model holds, in its order. Comments and blank lines added to the file by hand
// are not in the model and disappear with the next change.
std::string Render(const Store& store)
{
    std::string out = "; Kelmora registry store: one section per key, typed values.\n";
    for (const Section& section : store.sections)
    {
        out += "\n[" + Utf8(section.name) + "]\n";
        for (const Value& value : section.values)
        {
            AppendValue(out, value);
            out.push_back('\n');
        }
    }
    return out;
}

// A cursor over one line of the store.
class LineParser
{
public:
    explicit LineParser(std::string_view line) : m_line(line) {}

    bool AtEnd() const { return m_pos == m_line.size(); }
    // Moves past the token only if it is next; on a mismatch the position stays, which lets
    // ParseValue try one type prefix after another.
    bool Take(std::string_view token)
    {
        if (m_line.substr(m_pos, token.size()) != token)
            return false;
        m_pos += token.size();
        return true;
    }

    // A quoted text with its escapes resolved; no zero character is allowed.
    std::optional<std::wstring> Quoted()
    {
        if (!Take("\""))
            return std::nullopt;
        std::string utf8;
        while (m_pos < m_line.size())
        {
            const char c = m_line[m_pos++];
            if (c == '"')
                return CString::FromUtf8(utf8).GetString();
            if (c != '\\')
            {
                utf8.push_back(c);
                continue;
            }
            if (m_pos >= m_line.size())
                return std::nullopt;
            const char e = m_line[m_pos++];
            switch (e)
            {
            case '\\': utf8.push_back('\\'); break;
            case '"': utf8.push_back('"'); break;
            case 'n': utf8.push_back('\n'); break;
            case 'r': utf8.push_back('\r'); break;
            case 't': utf8.push_back('\t'); break;
            case 'x':
            {
                int hi = 0, lo = 0;
                // The length is tested before either digit is read. "\x1b" gives 1 * 16 + 11 = 27.
                if (m_pos + 2 > m_line.size() || (hi = HexValue(m_line[m_pos])) < 0 || (lo = HexValue(m_line[m_pos + 1])) < 0)
                    return std::nullopt;
                m_pos += 2;
                const char byte = static_cast<char>(hi * 16 + lo);
                // A zero would end up inside a text whose stored form allows one only as
                // terminator.
                if (byte == '\0')
                    return std::nullopt;
                utf8.push_back(byte);
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;   // no closing quote
    }

    // Hexadecimal digit pairs up to the end of the line.
    std::optional<std::vector<BYTE>> HexToEnd()
    {
        // Nothing left is valid and gives no bytes, which is how an empty binary value is stored.
        const std::string_view rest = m_line.substr(m_pos);
        if (rest.size() % 2 != 0)
            return std::nullopt;
        std::vector<BYTE> bytes(rest.size() / 2);
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            const int hi = HexValue(rest[2 * i]);
            const int lo = HexValue(rest[2 * i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes[i] = static_cast<BYTE>(hi * 16 + lo);
        }
        m_pos = m_line.size();
        return bytes;
    }

    // Reads at most ten digits, enough for 4294967295 and too few to overflow the 64-bit sum;
    // larger numbers are then refused. An eleventh digit stays unread, so the closing bracket that
    // ParseValue expects next is not found.
    std::optional<DWORD> Decimal()
    {
        std::uint64_t value = 0;
        const std::size_t start = m_pos;
        while (m_pos < m_line.size() && m_line[m_pos] >= '0' && m_line[m_pos] <= '9' && m_pos - start < 10)
            value = value * 10 + static_cast<std::uint64_t>(m_line[m_pos++] - '0');
        if (m_pos == start || value > 0xFFFFFFFFu)
            return std::nullopt;
        return static_cast<DWORD>(value);
    }

private:
    static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // A view, so the text being parsed must outlive the parser.
    std::string_view m_line;
    std::size_t m_pos = 0;
};

// The counterpart of CanonicalText: puts back the terminating zero that the file form leaves out.
std::vector<BYTE> TextBytes(const std::wstring& text)
{
    std::u16string units = WideToUtf16(text);
    units.push_back(u'\0');
    return Utf16ToBytes(units);
}

// Reads one line written by AppendValue and rebuilds the value's bytes. Anything left over after
// the value makes the whole line invalid, so a damaged line yields no value rather than part of
// one.
std::optional<Value> ParseValue(std::string_view line)
{
    LineParser p(line);
    Value value;
    const auto name = p.Quoted();
    if (!name || !p.Take("="))
        return std::nullopt;
    value.name = *name;
    if (p.Take("sz:"))
    {
        const auto text = p.Quoted();
        if (!text || !p.AtEnd())
            return std::nullopt;
        value.type = REG_SZ;
        value.data = TextBytes(*text);
    }
    else if (p.Take("multi_sz:"))
    {
        value.type = REG_MULTI_SZ;
        std::u16string units;
        bool first = true;
        // The texts "a","b" build the units a 0 b 0, and the zero added after the loop closes the
        // list. With no text at all, that zero is the whole value, matching CanonicalTexts. A
        // trailing comma fails because no quote follows it.
        while (!p.AtEnd())
        {
            if (!first && !p.Take(","))
                return std::nullopt;
            first = false;
            const auto text = p.Quoted();
            if (!text || text->empty())
                return std::nullopt;
            units += WideToUtf16(*text);
            units.push_back(u'\0');
        }
        units.push_back(u'\0');
        value.data = Utf16ToBytes(units);
    }
    else if (p.Take("hex:"))
    {
        auto bytes = p.HexToEnd();
        if (!bytes)
            return std::nullopt;
        value.type = REG_BINARY;
        value.data = std::move(*bytes);
    }
    else if (p.Take("dword:"))
    {
        const auto bytes = p.HexToEnd();
        if (!bytes || bytes->size() != 4)
            return std::nullopt;
        value.type = REG_DWORD;
        // Back to the stored order with the lowest byte first, the reverse of AppendValue.
        value.data = {(*bytes)[3], (*bytes)[2], (*bytes)[1], (*bytes)[0]};
    }
    else if (p.Take("hex("))
    {
        const auto type = p.Decimal();
        if (!type || !p.Take("):"))
            return std::nullopt;
        auto bytes = p.HexToEnd();
        if (!bytes)
            return std::nullopt;
        value.type = *type;
        value.data = std::move(*bytes);
    }
    else
    {
        return std::nullopt;
    }
    return value;
}

// Reads a store leniently: a line that cannot be understood is passed over and the rest still
// counts. The result can therefore be an empty store, but not an error.
Store Parse(std::string_view text)
{
    Store store;
    // Points into store.sections and is taken anew at each header, as adding a section may move
    // the others. While it is null, value lines are skipped.
    Section* current = nullptr;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Accepts files saved with Windows line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[')
        {
            // Cleared before the header is checked, so that values under a bad header are dropped
            // instead of landing in the section above.
            current = nullptr;
            // The last bracket must close the line, so a name may contain one itself: "[a]b]"
            // names the key a]b.
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos || close + 1 != line.size())
                continue;
            const std::wstring name = CString::FromUtf8(line.substr(1, close - 1)).GetString();
            std::vector<std::wstring> components;
            if (name.empty() || !SplitKeyPath(name, components))
                continue;
            // A header that appears twice continues the first section.
            current = &store.Obtain(name);
            continue;
        }
        if (!current)
            continue;
        if (auto value = ParseValue(line))
        {
            // For a name given twice, the later line wins.
            if (Value* old = current->Find(value->name))
                *old = std::move(*value);
            else
                current->values.push_back(std::move(*value));
        }
    }
    return store;
}

// ------------------------------------------------------------------ files

enum class ReadResult
{
    Ok,        // the store (or an empty one when there is no file)
    Refused    // too large or unreadable: neither read nor rewritten
};

ReadResult ReadStore(const fs::path& file, Store& store)
{
    store = Store{};
    // Opened without waiting: a FIFO at the name would hold the open until
    // something wrote into it. It is refused below as any file that is not
    // regular; reads of a regular file never wait either way.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // No file yet is an ordinary empty store. Other failures must be told apart from it, or
    // ModifyStore would take an unreadable store for an empty one and replace it.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Ok : ReadResult::Refused;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxStoreBytes)
    {
        ::close(fd);
        return ReadResult::Refused;
    }
    std::string text;
    char buffer[65536];
    while (true)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ::close(fd);
            return ReadResult::Refused;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked again while reading, because the file can grow after fstat reported its size.
        if (text.size() > kMaxStoreBytes)
        {
            ::close(fd);
            return ReadResult::Refused;
        }
    }
    ::close(fd);
    store = Parse(text);
    return ReadResult::Ok;
}

// write may take only part of the text, so the loop goes on from what was accepted. A result of 0
// counts as failure, which keeps the loop from running forever.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the whole store beside the old file and renames it into place.
bool WriteStoreAtomically(const fs::path& file, const Store& store)
{
    // The new file is made in the store's own folder because a rename works, and is atomic, only
    // within one file system.
    std::string pattern = (file.parent_path() / (file.filename().string() + ".XXXXXX")).string();
    const int fd = MakeTemporaryFile(pattern, O_CLOEXEC);
    if (fd < 0)
        return false;
    // The data must reach the disk before the rename. Otherwise a system crash could leave the new
    // name on a file whose contents were not yet written.
    const bool written = WriteAll(fd, Render(store)) && ::fsync(fd) == 0;
    // Closed even when writing failed, and a failed close also keeps the old store in place.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || RenameTemporaryFile(pattern, file.string()) != 0)
    {
        RemoveTemporaryFile(pattern);
        return false;
    }
    return true;
}

// Holds the store's advisory lock for one change.
class StoreLock
{
public:
    // Locks a file beside the store, not the store itself. Each change replaces the store, so a
    // lock on it would stay with the old file and not stop a process that opens the new one. Waits
    // without a limit while another holder has the lock; the outcome is read from Held.
    explicit StoreLock(const fs::path& file)
    {
        const fs::path lockFile = file.parent_path() / (file.filename().string() + ".lock");
        m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
        {
            int rc = 0;
            while ((rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {}
            if (rc != 0)
            {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);   // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Reads, changes and writes back one store under its lock. `change` returns
// a status; the store is written only when it returns ERROR_SUCCESS and says
// through `modified` that something changed.
template <class Change>
LSTATUS ModifyStore(const Location& location, Change&& change)
{
    // Tested before anything touches the disk, so a refused change creates no folder or lock file.
    if (!location.writable)
        return ERROR_ACCESS_DENIED;
    std::error_code ec;
    fs::create_directories(location.file.parent_path(), ec);
    if (ec)
        return ERROR_WRITE_FAULT;
    // Held from the read to the rename. Without it, two processes could read the same state and
    // the later rename would discard the other's change.
    StoreLock lock(location.file);
    if (!lock.Held())
        return ERROR_WRITE_FAULT;
    Store store;
    // The store stays untouched when it could not be read, since writing would replace contents
    // that were not taken over.
    if (ReadStore(location.file, store) != ReadResult::Ok)
        return ERROR_FILE_INVALID;
    bool modified = false;
    const LSTATUS status = change(store, modified);
    if (status != ERROR_SUCCESS || !modified)
        return status;
    return WriteStoreAtomically(location.file, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// ------------------------------------------------------------------ handles

bool IsPredefined(HKEY key) { return key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE; }

// The root and full path of subKey under `root` (a predefined root or an
// open handle).
LSTATUS Resolve(HKEY root, LPCWSTR subKey, bool& machine, std::vector<std::wstring>& components)
{
    components.clear();
    // The predefined roots are compared by value first, as only a handle made by this code may be
    // dereferenced below.
    if (root == HKEY_CURRENT_USER || root == HKEY_LOCAL_MACHINE)
    {
        machine = root == HKEY_LOCAL_MACHINE;
    }
    else if (root)
    {
        machine = root->machine;
        components = root->components;
    }
    else
    {
        return ERROR_INVALID_HANDLE;
    }
    // The parts are appended to those of the handle: a handle for A\B with the sub key C\D gives
    // A\B\C\D. A null or empty sub key leaves the handle's own path.
    if (subKey && !SplitKeyPath(subKey, components))
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

std::wstring ValueName(LPCWSTR name) { return name ? std::wstring(name) : std::wstring(); }

} // namespace

// Opens a key that exists, directly or through a key below it, and sets *result only on success.
// The handle does not keep the key in being: if it is deleted later, queries through the handle
// report that nothing was found.
LSTATUS RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    auto key = std::make_unique<HKEY__>();
    key->access = desired;
    if (const LSTATUS status = Resolve(root, subKey, key->machine, key->components); status != ERROR_SUCCESS)
        return status;
    const auto location = Locate(key->machine, key->components);
    if (!location)
        return ERROR_FILE_NOT_FOUND;
    Store store;
    // The caller gets the same answer for a missing key and for a store that was refused.
    if (ReadStore(location->file, store) != ReadResult::Ok || !store.KeyExists(location->section))
        return ERROR_FILE_NOT_FOUND;
    *result = key.release();
    return ERROR_SUCCESS;
}

// Opens a key and makes its section if there is none. It goes through ModifyStore even for an
// existing key, so keys of the machine root are refused, while a store that already has the
// section is not rewritten.
LSTATUS RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*cls*/, DWORD /*options*/, REGSAM desired,
                        const void* /*security*/, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    auto key = std::make_unique<HKEY__>();
    key->access = desired;
    if (const LSTATUS status = Resolve(root, subKey, key->machine, key->components); status != ERROR_SUCCESS)
        return status;
    const auto location = Locate(key->machine, key->components);
    if (!location)
        return ERROR_ACCESS_DENIED;
    bool created = false;
    const LSTATUS status = ModifyStore(*location, [&](Store& store, bool& modified) {
        if (!store.Find(location->section))
        {
            // A key that so far existed only through its sub keys counts as opened, not created.
            // It still gets a section, so it stays when those sub keys are deleted.
            created = !store.HasBelow(location->section);
            store.Obtain(location->section);
            modified = true;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = key.release();
    return ERROR_SUCCESS;
}

// Null data asks for the type and size alone, which lets a caller size its buffer before a second
// call. The value can change between the two calls, so the second may still return
// ERROR_MORE_DATA.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* /*reserved*/, DWORD* type, BYTE* data, DWORD* size)
{
    if (!key || IsPredefined(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    const auto location = Locate(key->machine, key->components);
    Store store;
    if (!location || ReadStore(location->file, store) != ReadResult::Ok)
        return ERROR_FILE_NOT_FOUND;
    Section* section = store.Find(location->section);
    const Value* value = section ? section->Find(ValueName(name)) : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    const auto byteCount = static_cast<DWORD>(value->data.size());
    if (type)
        *type = value->type;
    if (data)
    {
        // A 4-byte value with *size at 2 sets *size to 4 and leaves the buffer untouched; the type
        // has already been given.
        if (*size < byteCount)
        {
            *size = byteCount;
            return ERROR_MORE_DATA;
        }
        // The data pointer of an empty vector may be null, which memcpy does not allow even for a
        // length of zero.
        if (byteCount > 0)
            std::memcpy(data, value->data.data(), byteCount);
    }
    if (size)
        *size = byteCount;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size)
{
    if (!key || IsPredefined(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    if (!data && size > 0)
        return ERROR_INVALID_PARAMETER;
    const auto location = Locate(key->machine, key->components);
    if (!location)
        return ERROR_FILE_NOT_FOUND;
    // Null data gets here only with size 0 and gives an empty value. The bytes are copied as they
    // are, without adding a missing text terminator.
    Value value{ValueName(name), type, std::vector<BYTE>(data, data + size)};
    return ModifyStore(*location, [&](Store& store, bool& modified) {
        // Makes the section again if the key has none, for instance because it was deleted after
        // the handle was opened.
        Section& section = store.Obtain(location->section);
        if (Value* old = section.Find(value.name))
        {
            // The old entry keeps its place and the spelling of its name; just type and bytes
            // change. Moving from value is fine because ModifyStore calls the change at most once.
            old->type = value.type;
            old->data = std::move(value.data);
        }
        else
        {
            section.values.push_back(std::move(value));
        }
        modified = true;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name)
{
    if (!key || IsPredefined(key))
        return ERROR_INVALID_HANDLE;
    if (!(key->access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    const auto location = Locate(key->machine, key->components);
    if (!location)
        return ERROR_FILE_NOT_FOUND;
    const std::wstring valueName = ValueName(name);
    return ModifyStore(*location, [&](Store& store, bool& modified) {
        Section* section = store.Find(location->section);
        if (!section)
            return ERROR_FILE_NOT_FOUND;
        for (auto it = section->values.begin(); it != section->values.end(); ++it)
        {
            if (EqualNoCase(it->name, valueName))
            {
                // erase invalidates the iterator, so the function returns at once. The section
                // stays even when this was its last value, and the key with it.
                section->values.erase(it);
                modified = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegDeleteKeyW(HKEY root, LPCWSTR subKey)
{
    // Without a sub key, the path would be that of the root or handle itself, which this call does
    // not delete.
    if (!subKey || !*subKey)
        return ERROR_INVALID_PARAMETER;
    bool machine = false;
    std::vector<std::wstring> components;
    if (const LSTATUS status = Resolve(root, subKey, machine, components); status != ERROR_SUCCESS)
        return status;
    const auto location = Locate(machine, components);
    if (!location)
        return ERROR_FILE_NOT_FOUND;
    // ModifyStore would deny the change in any case. Reading here first tells a key that is
    // present but protected from one that is not there.
    if (!location->writable)
    {
        Store store;
        const bool exists = ReadStore(location->file, store) == ReadResult::Ok && store.KeyExists(location->section);
        return exists ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    }
    return ModifyStore(*location, [&](Store& store, bool& modified) {
        // A key with keys below it is refused, as Windows does. Testing this first also covers a
        // parent without a section of its own, which would otherwise be reported as missing.
        if (store.HasBelow(location->section))
            return ERROR_ACCESS_DENIED;
        for (auto it = store.sections.begin(); it != store.sections.end(); ++it)
        {
            if (EqualNoCase(it->name, location->section))
            {
                // If this was the last section below a parent that has none itself, that parent
                // ceases to exist too.
                store.sections.erase(it);
                modified = true;
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

LSTATUS RegCloseKey(HKEY key)
{
    if (!key)
        return ERROR_INVALID_HANDLE;
    // The predefined roots were not allocated here and must not reach delete. Closing them does
    // nothing, and they stay usable.
    if (IsPredefined(key))
        return ERROR_SUCCESS;
    delete key;
    return ERROR_SUCCESS;
}
