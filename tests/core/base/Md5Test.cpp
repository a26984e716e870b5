/*
 * Compares MD5 digests with fixed expected values through the different forms of GetMD5: narrow
 * text, wide text or raw bytes in, hex text or sixteen bytes out. The outputs mostly start with
 * old content, so a form that appended to it or wrote nothing would fail. Further tests cover the
 * lengths where padding needs another block, NUL characters inside the input, and input that is
 * refused with an exception.
 */
#include "core/base/Md5.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Vy::Md5::GetMD5;

// The high half of each byte comes first: 0xd4 gives 212 >> 4 = 13, "d", and 212 & 15 = 4, "4".
std::string HexOf(const boost::array<unsigned char, 16>& digest)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest)
    {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Widens character by character, which is right for ASCII only; hex digits are nothing else.
std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

struct Vector
{
    std::string message;
    std::string digest;
};

// The test suite of RFC 1321, appendix A.5.
const Vector kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5Test, EveryByteOverloadGivesTheRfc1321SuiteDigests)
{
    for (const Vector& v : kRfc1321Suite)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(v.message.data());
        const auto length = static_cast<unsigned int>(v.message.size());

        std::string narrowHex = "stale text that must be replaced";
        GetMD5(v.message, narrowHex);
        EXPECT_EQ(narrowHex, v.digest) << v.message;

        boost::array<unsigned char, 16> digest{};
        GetMD5(v.message, digest);
        EXPECT_EQ(HexOf(digest), v.digest) << v.message;

        // The array already holds the right digest from the call before. Without this fill, an
        // overload that wrote nothing would pass.
        digest.fill(0xEE);
        GetMD5(bytes, length, digest);
        EXPECT_EQ(HexOf(digest), v.digest) << v.message;

        std::string rawHex = "x";
        GetMD5(bytes, length, rawHex);
        EXPECT_EQ(rawHex, v.digest) << v.message;

        std::wstring rawWideHex = L"x";
        GetMD5(bytes, length, rawWideHex);
        EXPECT_EQ(rawWideHex, Widen(v.digest)) << v.message;
    }
}

TEST(Md5Test, DigestsAcrossBlockBoundaries)
{
    // Lengths around the padding limits (55/56 bytes) and the block size.
    const std::pair<unsigned int, const char*> cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {63, "a62f6d59e837867693f042f5b8f5a236"},  {64, "7160b8fb5e9e4023d549c3971fbaeead"},
        {65, "70bd662e7aefbda85a0f7244167b7897"},  {119, "e84905d4214f4d1ca56c2cdcc152b143"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"}, {1000, "10046f077f2082ac19676b8079f1cb1a"},
    };
    // Padding adds at least nine bytes, one marker and eight for the length. 55 + 9 = 64 just
    // fills a block, while 56 needs a second one; 119 and 120 meet the same limit one block later.
    for (const auto& [length, expected] : cases)
    {
        // The expected digests belong to exactly this pattern, 3, 10, 17 and so on, which wraps
        // after 255 at i = 36 to 6 at i = 37. A change to the formula makes all of them wrong.
        std::vector<unsigned char> data(length);
        for (unsigned int i = 0; i < length; ++i)
            data[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
        std::string hex;
        GetMD5(data.data(), length, hex);
        EXPECT_EQ(hex, expected) << length;
    }
}

TEST(Md5Test, NarrowTextEndsAtItsFirstNulButRawBytesDoNot)
{
    // The length of 7 keeps the NUL and the text behind it in the string.
    const std::string withNul("abc\0def", 7);
    std::string hex;
    GetMD5(withNul, hex);
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");   // "abc"

    GetMD5(reinterpret_cast<const unsigned char*>(withNul.data()), 7u, hex);
    EXPECT_NE(hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, WideTextIsDigestedAsUtf16LittleEndian)
{
    // The expected digests are those of the UTF-16 bytes, not of the wide characters in memory.
    // U+1F600 lies above 0xFFFF and is split: 0xF600 gives the halves 0x3D and 0x200, hence D83D
    // and DE00.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"a", L"4144e195f46de78a3623da7364d04f11"},                          // bytes 61 00
        {std::wstring(L"a\0b", 3), L"05c2d85585d36e935bc6be6d82f08708"},      // NUL kept: 61 00 00 00 62 00
        {L"\u65E5\u672C\u8A9E", L"965f626b62b499198df91ae051f13bd2"},         // e5 65 2c 67 9e 8a
        {L"x\U0001F600", L"526db0ee3a444f3628dc5060f6e6183e"},                // surrogate pair 3d d8 00 de
        {L"", L"d41d8cd98f00b204e9800998ecf8427e"},
    };
    for (const auto& [text, expected] : cases)
    {
        std::wstring hex = L"stale";
        GetMD5(text, hex);
        EXPECT_EQ(hex, expected);
    }
}

TEST(Md5Test, RefusesInputItCannotDigestFaithfully)
{
    std::wstring hex = L"kept";
    // 0x110000 is one past the last Unicode code point, so UTF-16 has no form for it. The output
    // must keep its old text when the call throws.
    EXPECT_THROW(GetMD5(std::wstring(1, static_cast<wchar_t>(0x110000)), hex), std::invalid_argument);
    EXPECT_EQ(hex, L"kept");

    std::string narrowHex;
    EXPECT_THROW(GetMD5(static_cast<const unsigned char*>(nullptr), 4u, narrowHex), std::invalid_argument);
    // A null pointer is refused only together with a length; with length 0 it stands for the empty
    // message.
    GetMD5(static_cast<const unsigned char*>(nullptr), 0u, narrowHex);
    EXPECT_EQ(narrowHex, "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
