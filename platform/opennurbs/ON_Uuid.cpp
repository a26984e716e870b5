/*
 * Compares identifiers and converts them to and from text. Equality, inequality and the nil test
 * all come down to ON_UuidCompare, so they cannot disagree with the ordering. Both conversions go
 * through a 16-byte array in the order of the printed digits, which keeps the result independent
 * of the machine's byte order.
 */
#include "platform/opennurbs/ON_Uuid.h"

#include <cstring>

const ON_UUID ON_nil_uuid{};

bool operator==(const ON_UUID& a, const ON_UUID& b)
{
    return ON_UuidCompare(a, b) == 0;
}

bool operator!=(const ON_UUID& a, const ON_UUID& b)
{
    return ON_UuidCompare(a, b) != 0;
}

bool ON_UuidIsNil(const ON_UUID& uuid)
{
    return uuid == ON_nil_uuid;
}

int ON_UuidCompare(const ON_UUID& a, const ON_UUID& b)
{
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1 ? -1 : 1;
    if (a.Data2 != b.Data2)
        return a.Data2 < b.Data2 ? -1 : 1;
    if (a.Data3 != b.Data3)
        return a.Data3 < b.Data3 ? -1 : 1;
    // memcmp compares the bytes as unsigned and promises only the sign of its result, hence the
    // reduction to -1, 0 or 1.
    const int c = std::memcmp(a.Data4, b.Data4, sizeof(a.Data4));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool ON_UuidFromString(const char* text, ON_UUID* uuid)
{
    if (!uuid)
        return false;
    *uuid = ON_nil_uuid;
    if (!text)
        return false;
    std::size_t len = std::strlen(text);
    // The length is tested first, so text[37] is read only when it exists. Braces must come as a
    // pair; a lone one fails the length test or the digit test.
    if (len == 38 && text[0] == '{' && text[37] == '}') {
        ++text;
        len = 36;
    }
    if (len != 36)
        return false;
    // 32 hex digits in groups of 8-4-4-4-12.
    unsigned char bytes[16];
    int nibble = 0;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return false;
            continue;
        }
        const int v = HexValue(text[i]);
        if (v < 0)
            return false;
        // An even nibble starts a byte and an odd one completes it: "A7" stores 0xA0, then 0xA0 |
        // 7 = 0xA7.
        if (nibble % 2 == 0)
            bytes[nibble / 2] = static_cast<unsigned char>(v << 4);
        else
            bytes[nibble / 2] = static_cast<unsigned char>(bytes[nibble / 2] | v);
        ++nibble;
    }
    ON_UUID u;
    // The text has the most significant byte first, so "12345678" gives Data1 = 0x12345678. Data4
    // is a plain byte array and is copied without reordering.
    u.Data1 = (ON__UINT32(bytes[0]) << 24) | (ON__UINT32(bytes[1]) << 16) | (ON__UINT32(bytes[2]) << 8) |
              ON__UINT32(bytes[3]);
    u.Data2 = static_cast<ON__UINT16>((bytes[4] << 8) | bytes[5]);
    u.Data3 = static_cast<ON__UINT16>((bytes[6] << 8) | bytes[7]);
    std::memcpy(u.Data4, bytes + 8, 8);
    *uuid = u;
    return true;
}

const wchar_t* ON_UuidToString(const ON_UUID& uuid, wchar_t* s)
{
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    unsigned char bytes[16];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(uuid.Data1 >> (24 - 8 * i));
    bytes[4] = static_cast<unsigned char>(uuid.Data2 >> 8);
    bytes[5] = static_cast<unsigned char>(uuid.Data2);
    bytes[6] = static_cast<unsigned char>(uuid.Data3 >> 8);
    bytes[7] = static_cast<unsigned char>(uuid.Data3);
    std::memcpy(bytes + 8, uuid.Data4, 8);
    wchar_t* out = s;
    for (int i = 0; i < 16; ++i) {
        // Hyphens go in by byte index: 4, 6, 8 and 10 bytes are 8, 12, 16 and 20 digits, which
        // gives the 8-4-4-4-12 groups.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = L'-';
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    *out = L'\0';
    return s;
}
