/*
 * Converts in single passes, and splits or joins bytes with shifts, so the result does not depend
 * on the machine's byte order. One round trip is not exact: a high and a low surrogate standing as
 * two neighbouring wide characters come back joined as one.
 */
#include "platform/win32/Utf16.h"

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t ch : text)
    {
        // Where wchar_t is signed, a negative value becomes a huge one here and takes the U+FFFD
        // branch.
        const auto code = static_cast<char32_t>(ch);
        if (code > 0x10FFFF)
        {
            units.push_back(u'\xFFFD');
        }
        else if (code > 0xFFFF)
        {
            // U+1F600 less 0x10000 is 0xF600: the upper bits 0x3D give 0xD83D, the lower ten bits
            // 0x200 give 0xDE00.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        }
        else
        {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

namespace {

bool IsHigh(char16_t u) { return u >= 0xD800 && u < 0xDC00; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u < 0xE000; }

} // namespace

std::wstring Utf16ToWide(std::u16string_view units)
{
    std::wstring text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        const char16_t u = units[i];
        // The bounds test must come before units[i + 1] is read; a high surrogate at the end is
        // kept as it is.
        if (IsHigh(u) && i + 1 < units.size() && IsLow(units[i + 1]))
        {
            text.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        }
        else
        {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return text;
}

bool IsWellFormedUtf16(std::u16string_view units)
{
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        if (IsHigh(units[i]))
        {
            if (i + 1 >= units.size() || !IsLow(units[i + 1]))
                return false;
            // Steps over the low half, which the next turn would otherwise take for a lone one.
            ++i;
        }
        else if (IsLow(units[i]))
        {
            return false;
        }
    }
    return true;
}

std::u16string Utf16FromBytes(const BYTE* bytes, std::size_t byteCount)
{
    std::u16string units(byteCount / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return units;
}

std::vector<BYTE> Utf16ToBytes(std::u16string_view units)
{
    std::vector<BYTE> bytes(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i)
    {
        bytes[2 * i] = static_cast<BYTE>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<BYTE>(units[i] >> 8);
    }
    return bytes;
}
