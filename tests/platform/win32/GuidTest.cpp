// Random identifiers and their two text forms.
#include <algorithm>
#include <cwctype>
#include <iterator>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/win32/Guid.h"

namespace {

// The digits differ from field to field, so a swapped field or byte order would show in the text.
// The first two bytes of Data4 make the fourth group, A0B1, and the other six the last one; the
// leading 0 of Data1 checks the padding.
GUID Sample()
{
    return GUID{0x0123ABCDu, 0x45EFu, 0x6789u, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};
}

TEST(GuidTest, UuidCreateMakesDistinctVersion4Identifiers)
{
    std::set<std::tuple<uint32_t, uint16_t, uint16_t, std::string>> seen;
    for (int i = 0; i < 200; ++i)
    {
        GUID id;
        ASSERT_EQ(UuidCreate(&id), RPC_S_OK);
        EXPECT_EQ(id.Data3 >> 12, 4u) << "version nibble";
        // The mask keeps the top two bits, which must be 10, so the byte lies between 0x80 and
        // 0xBF.
        EXPECT_EQ(id.Data4[0] & 0xC0u, 0x80u) << "RFC 4122 variant";
        // GUID has no ordering of its own for std::set, hence the tuple. The explicit length 8
        // keeps a zero byte in Data4 from cutting the string short.
        seen.emplace(id.Data1, id.Data2, id.Data3, std::string(reinterpret_cast<const char*>(id.Data4), 8));
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(GuidTest, UuidCreateRefusesNullPointer)
{
    EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}

TEST(GuidTest, StatusCodesKeepWindowsNumbers)
{
    EXPECT_EQ(RPC_S_OK, 0);
    EXPECT_EQ(RPC_S_UUID_NO_ADDRESS, 1739);
    EXPECT_EQ(RPC_S_UUID_LOCAL_ONLY, 1824);
}

TEST(GuidTest, UuidToStringWGivesLowerCaseCanonicalText)
{
    const GUID id = Sample();
    std::wstring text = L"unchanged";
    ASSERT_EQ(UuidToStringW(&id, &text), RPC_S_OK);
    EXPECT_EQ(text, L"0123abcd-45ef-6789-a0b1-c2d3e4f50617");
    EXPECT_EQ(UuidToStringW(nullptr, &text), RPC_S_INVALID_ARG);
    EXPECT_EQ(text, L"0123abcd-45ef-6789-a0b1-c2d3e4f50617");
    EXPECT_EQ(UuidToStringW(&id, nullptr), RPC_S_INVALID_ARG);
}

TEST(GuidTest, StringFromGUID2WritesUpperCaseRegistryForm)
{
    const GUID id = Sample();
    wchar_t buffer[40];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // The form has 38 characters and a terminator, and the result counts both. The call is told of
    // 39 elements, so the fortieth serves as a guard.
    ASSERT_EQ(StringFromGUID2(id, buffer, 39), 39);
    EXPECT_EQ(std::wstring(buffer), L"{0123ABCD-45EF-6789-A0B1-C2D3E4F50617}");
    EXPECT_EQ(buffer[39], L'#') << "nothing written past the terminator";
}

TEST(GuidTest, StringFromGUID2RefusesShortOrMissingBuffer)
{
    wchar_t buffer[38];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    // Room for the characters but not the terminator is refused as a whole, with nothing written.
    EXPECT_EQ(StringFromGUID2(Sample(), buffer, 38), 0);
    EXPECT_EQ(buffer[0], L'#');
    EXPECT_EQ(StringFromGUID2(Sample(), nullptr, 39), 0);
}

TEST(GuidTest, GeneratedTextUsesOnlyHexDigitsAndHyphens)
{
    GUID id;
    ASSERT_EQ(UuidCreate(&id), RPC_S_OK);
    std::wstring text;
    ASSERT_EQ(UuidToStringW(&id, &text), RPC_S_OK);
    ASSERT_EQ(text.size(), 36u);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(text[i], L'-');
        else
            EXPECT_TRUE(std::iswxdigit(text[i]) && !std::iswupper(text[i])) << i;
    }
    // Index 14 follows the hyphen at 13 and shows the top four bits of Data3, the version.
    EXPECT_EQ(text[14], L'4');
}

} // namespace
