/*
 * Stores and reads back typed values under a per-program registry key, and turns texts, lists and
 * numbers into registry bytes and back. A section name is joined to a process-wide base path,
 * which the first access fixes if no earlier call did. Typed saves encode their value and end in
 * one raw Save, while typed loads go through one raw Load that checks the registry type before
 * anything is decoded. Number lists travel as lists of texts, so they share the multi-text layout.
 * No key handle outlives a call; only the base and the view switch persist between calls.
 */
#include "core/base/RegistryUtil.h"

#include "core/base/StringUtil.h"
#include "platform/win32/Registry.h"
#include "platform/win32/Utf16.h"

#include <atomic>
#include <charconv>
#include <climits>
#include <cwctype>
#include <mutex>

namespace Vy {

namespace {

// Guards g_registryBase only; the view switch beside it is atomic and is read without this lock.
std::mutex g_baseMutex;
std::wstring g_registryBase;   // empty until first use, then fixed; ends with '\'
std::atomic<std::uint32_t> g_redirector{RegistryUtil::REDIRECT_NONE};

std::wstring Base()
{
    // Must run before the lock below is taken: InitializeIfFirst locks the same non-recursive
    // mutex, so calling it under the lock would deadlock.
    RegistryUtil::InitializeIfFirst(nullptr);
    std::lock_guard lock(g_baseMutex);
    return g_registryBase;
}

// A null section addresses the base key itself. The two parts are joined without adding a
// separator, which is why the base has to end with a backslash.
std::wstring SubKey(const wchar_t* section) { return Base() + (section ? section : L""); }

// UTF-16 text and its terminating zero.
std::vector<BYTE> TextBytes(std::wstring_view text)
{
    // The zero is part of the stored size: "ab" becomes three units, so six bytes.
    std::u16string units = WideToUtf16(text);
    units.push_back(u'\0');
    return Utf16ToBytes(units);
}

std::vector<BYTE> MultiTextBytes(const auto& texts)
{
    std::u16string units;
    for (const std::wstring& text : texts)
    {
        units += WideToUtf16(text);
        units.push_back(u'\0');
    }
    // This last zero closes the list: "a" and "b" are stored as a, 0, b, 0, 0. An empty text
    // inside a list looks the same as this end mark, so reading stops there.
    units.push_back(u'\0');
    return Utf16ToBytes(units);
}

// The texts of a multi-text value: each text up to its zero, ending at an
// empty text or the end of the data.
template <class Container>
void SplitMultiText(const std::vector<BYTE>& data, Container& out)
{
    const std::u16string units = Utf16FromBytes(data.data(), data.size());
    std::size_t pos = 0;
    while (pos < units.size())
    {
        std::size_t end = units.find(u'\0', pos);
        // Data without a closing zero still yields its last text.
        if (end == std::u16string::npos)
            end = units.size();
        if (end == pos)
            break;
        // For a, 0, b, 0, 0 the first round takes units 0 to 1 and moves pos to 2, the second
        // takes "b" and moves pos to 4, where an empty text ends the loop.
        out.push_back(Utf16ToWide(std::u16string_view(units).substr(pos, end - pos)));
        pos = end + 1;
    }
}

// Gives one char for each wide character. Those outside ASCII become 0x7F, which belongs to no
// number, so parsing stops there just as it would at a letter.
std::string Ascii(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '\x7F');
    return out;
}

// The start of the number in text: after white space.
std::size_t SkipBlanks(std::wstring_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    return i;
}

int WideToInt(std::wstring_view text)
{
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
    {
        value = value * 10 + (text[i] - L'0');
        // Stopping here keeps the sum far from overflowing long long, however many digits follow.
        // The limit is one above INT_MAX because 2147483648 is a valid magnitude after a minus
        // sign; "99999999999" stops at ten digits and is clamped below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double WideToDouble(std::wstring_view text)
{
    const std::size_t start = SkipBlanks(text);
    std::string number = Ascii(text.substr(start));
    bool negative = false;
    // The sign is taken off by hand because std::from_chars accepts no leading plus.
    if (!number.empty() && (number[0] == '+' || number[0] == '-'))
    {
        negative = number[0] == '-';
        number.erase(0, 1);
    }
    // std::from_chars would accept a minus itself, so without this test "+-5" would be read as -5
    // instead of 0.
    if (number.empty() || number[0] == '+' || number[0] == '-')
        return 0.0;
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    return negative ? -value : value;
}

std::wstring FormatFixed6(double value)
{
    // Large enough for any double: the greatest has 309 digits before the point, and sign, point
    // and six decimals bring that to 317 characters.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::wstring(buffer, result.ptr);
}


} // namespace

void RegistryUtil::InitializeIfFirst(const wchar_t* base)
{
    // Held across both the test and the assignment, so threads racing to be first agree on one
    // base.
    std::lock_guard lock(g_baseMutex);
    if (!g_registryBase.empty())
        return;
    if (base)
    {
        g_registryBase = base;
        return;
    }
    std::wstring dir, name, stem, ext;
    GetModulePath(dir, name);
    // With false the dot goes to ext, so "tool.exe" gives the stem "tool" and the base
    // "Software\Kelmora\tool\".
    SplitFileExtension(name, stem, ext, false);
    g_registryBase = L"Software\\Kelmora\\" + stem + L"\\";
}

DWORD RegistryUtil::GetAccessMask(DWORD mask)
{
    switch (g_redirector.load())
    {
    case REDIRECT_64KEY: return mask | KEY_WOW64_64KEY;
    case REDIRECT_32KEY: return mask | KEY_WOW64_32KEY;
    default: return mask;
    }
}

void RegistryUtil::SetRedirector(Redirector redirector) { g_redirector.store(redirector); }

// Asks for type and size first, then reads into a buffer of that size. The key is closed on each
// path once opened, and data is replaced only on full success.
bool RegistryUtil::Load(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, std::vector<BYTE>& data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, GetAccessMask(KEY_READ), &key) != ERROR_SUCCESS)
        return false;
    DWORD storedType = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &storedType, nullptr, &size) != ERROR_SUCCESS || storedType != type)
    {
        RegCloseKey(key);
        return false;
    }
    std::vector<BYTE> buffer(size);
    DWORD filled = size;
    DWORD typeNow = REG_NONE;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &typeNow, buffer.data(), &filled);
    RegCloseKey(key);
    // The value may have changed between the two queries: only the exact
    // value that was measured counts.
    if (status != ERROR_SUCCESS || typeNow != type || filled != size)
        return false;
    data = std::move(buffer);
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, DWORD type, std::vector<BYTE>& data)
{
    const std::wstring subKey = SubKey(section);
    return Load(HKEY_CURRENT_USER, subKey.c_str(), key, type, data);
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, DWORD type, const BYTE* data, DWORD size)
{
    const std::wstring subKey = SubKey(section);
    HKEY handle = nullptr;
    // Creates the section's key, with missing keys above it, or opens the one that exists, so a
    // first save needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        GetAccessMask(KEY_ALL_ACCESS), nullptr, &handle, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(handle, key, 0, type, data, size);
    RegCloseKey(handle);
}

namespace {

// A text value of even size, read up to its first zero.
bool DecodeText(const std::vector<BYTE>& data, std::wstring& text)
{
    if (data.size() % 2 != 0)
        return false;
    std::u16string units = Utf16FromBytes(data.data(), data.size());
    // Without a zero, find gives npos, the largest size, and the minimum keeps the whole text;
    // registry data need not be terminated.
    units.resize(std::min(units.size(), units.find(u'\0')));
    text = Utf16ToWide(units);
    return true;
}

} // namespace

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, std::wstring& out)
{
    std::vector<BYTE> data;
    // Decoding goes into a local, so the caller's default in out survives a failure at either
    // step.
    std::wstring text;
    if (!Load(section, key, REG_SZ, data) || !DecodeText(data, text))
        return false;
    out = std::move(text);
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, CString& out)
{
    std::wstring text;
    if (!Load(section, key, text))
        return false;
    out = CString(std::move(text));
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, std::list<std::wstring>& out)
{
    out.clear();
    std::vector<BYTE> data;
    if (!Load(section, key, REG_MULTI_SZ, data) || data.size() % 2 != 0)
        return false;
    SplitMultiText(data, out);
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, std::vector<std::wstring>& out)
{
    out.clear();
    std::vector<BYTE> data;
    if (!Load(section, key, REG_MULTI_SZ, data) || data.size() % 2 != 0)
        return false;
    SplitMultiText(data, out);
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, std::list<int>& out)
{
    // The text list is emptied even when its load fails, so it is loaded into a local to leave out
    // untouched until success.
    std::list<std::wstring> texts;
    if (!Load(section, key, texts))
        return false;
    out.clear();
    for (const std::wstring& text : texts)
        out.push_back(WideToInt(text));
    return true;
}

bool RegistryUtil::Load(const wchar_t* section, const wchar_t* key, std::vector<double>& out)
{
    std::vector<std::wstring> texts;
    if (!Load(section, key, texts))
        return false;
    out.resize(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        out[i] = WideToDouble(texts[i]);
    return true;
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const wchar_t* text)
{
    // A null text is saved as an empty one, which is just the terminating zero; the value is not
    // deleted.
    const std::vector<BYTE> data = TextBytes(text ? std::wstring_view(text) : std::wstring_view());
    Save(section, key, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const CString& text)
{
    Save(section, key, text.GetString());
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const std::wstring& text)
{
    const std::vector<BYTE> data = TextBytes(text);
    Save(section, key, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const std::list<std::wstring>& texts)
{
    const std::vector<BYTE> data = MultiTextBytes(texts);
    Save(section, key, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const std::vector<std::wstring>& texts)
{
    const std::vector<BYTE> data = MultiTextBytes(texts);
    Save(section, key, REG_MULTI_SZ, data.data(), static_cast<DWORD>(data.size()));
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const std::list<int>& values)
{
    std::list<std::wstring> texts;
    for (const int value : values)
        texts.push_back(std::to_wstring(value));
    Save(section, key, texts);
}

void RegistryUtil::Save(const wchar_t* section, const wchar_t* key, const std::vector<double>& values)
{
    std::vector<std::wstring> texts;
    texts.reserve(values.size());
    for (const double value : values)
        texts.push_back(FormatFixed6(value));
    // Handing over a vector of texts selects the multi-text overload, which adds the zeros and the
    // registry type.
    Save(section, key, texts);
}

void RegistryUtil::Clear(const wchar_t* section, const wchar_t* key)
{
    const std::wstring subKey = SubKey(section);
    HKEY handle = nullptr;
    // Opens without creating, unlike Save, so clearing a value in a section that was never saved
    // leaves no empty key behind.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, GetAccessMask(KEY_ALL_ACCESS), &handle) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(handle, key);
    RegCloseKey(handle);
}

void RegistryUtil::Clear(const wchar_t* section)
{
    const std::wstring subKey = SubKey(section);
    RegDeleteKeyW(HKEY_CURRENT_USER, subKey.c_str());
}

bool RegistryUtil::LoadFromHKeyLocalMachine(const wchar_t* subKey, const wchar_t* name, std::wstring& out)
{
    std::vector<BYTE> data;
    std::wstring text;
    // Takes the Load overload with an explicit root, which bypasses the base but still applies the
    // chosen registry view.
    if (!Load(HKEY_LOCAL_MACHINE, subKey, name, REG_SZ, data) || !DecodeText(data, text))
        return false;
    out = std::move(text);
    return true;
}

} // namespace Vy
