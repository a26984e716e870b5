/*
 * Builds a small version resource and checks its bytes, the queries into it and the lookup of a
 * block by module path. Block() supplies the same content to the layout, query and damage tests,
 * and the last test registers it for the running program and reads it back. The damage test sends
 * cut and overwritten copies through ExpectContained, which accepts a refused query but holds a
 * successful one to the block's bounds.
 */
#include "platform/win32/VersionResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Block()
{
    VS_FIXEDFILEINFO fixed;
    fixed.dwFileVersionMS = 0x00010002;
    fixed.dwFileVersionLS = 0x00030004;
    VersionStringTable table{0x0411, 0x04B0, {{L"ProductVersion", L"1.2.3.4"}, {L"Empty", L""}}};
    return BuildVersionInfoBlock(fixed, {table});
}

std::u16string Utf16At(const void* value, UINT units)
{
    // Copying bytes suits a value of 16-bit units whatever the width of wchar_t; a closing zero
    // counted in the units stays in the text.
    std::u16string text(units, u'\0');
    std::memcpy(text.data(), value, units * 2u);
    return text;
}

TEST(VersionResourceTest, BlockHasTheWindowsLayout)
{
    const std::vector<BYTE> block = Block();
    // 40 bytes of header, key and padding plus 52 of fixed information make 92, so the reads below
    // stay in range.
    ASSERT_GE(block.size(), 92u);
    EXPECT_EQ(block[0] | (block[1] << 8), static_cast<int>(block.size()));   // wLength of the root
    EXPECT_EQ(block[2] | (block[3] << 8), 52);                              // the fixed information
    EXPECT_EQ(block[4] | (block[5] << 8), 0);                               // binary
    const std::u16string key(u"VS_VERSION_INFO");
    EXPECT_EQ(std::memcmp(block.data() + 6, key.data(), key.size() * 2), 0);
    // Key (15 units and a zero) ends at 38, aligned to 40: the fixed info.
    DWORD signature = 0;
    std::memcpy(&signature, block.data() + 40, 4);
    EXPECT_EQ(signature, 0xFEEF04BDu);
    EXPECT_EQ(block.size() % 4, 0u);
}

TEST(VersionResourceTest, QueriesFindTheFixedInfoTheTranslationsAndTheStrings)
{
    const std::vector<BYTE> block = Block();
    const void* value = nullptr;
    UINT length = 0;

    ASSERT_TRUE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\", &value, &length));
    ASSERT_EQ(length, 52u);
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);

    ASSERT_TRUE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    // Language first, then code page, each low byte first: 0x0411 gives 11 04 and 0x04B0 gives B0
    // 04.
    EXPECT_EQ(std::vector<BYTE>(static_cast<const BYTE*>(value), static_cast<const BYTE*>(value) + 4),
              (std::vector<BYTE>{0x11, 0x04, 0xB0, 0x04}));

    // The name must match despite its changed case; seven characters and the closing zero make a
    // length of 8.
    ASSERT_TRUE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\StringFileInfo\\041104B0\\productVERSION",
                               &value, &length));
    EXPECT_EQ(Utf16At(value, length), std::u16string(u"1.2.3.4\0", 8));

    ASSERT_TRUE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\StringFileInfo\\041104b0\\Empty", &value,
                               &length));
    // An empty value still counts its closing zero.
    EXPECT_EQ(length, 1u);

    EXPECT_FALSE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\StringFileInfo\\040904b0\\ProductVersion",
                                &value, &length));
    EXPECT_FALSE(VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), L"\\Nothing", &value, &length));
}

// Every answer to a damaged block lies inside the block.
void ExpectContained(const std::vector<BYTE>& block)
{
    for (const wchar_t* query : {L"\\", L"\\VarFileInfo\\Translation", L"\\StringFileInfo\\041104b0\\ProductVersion",
                                 L"\\StringFileInfo\\041104b0\\Empty"})
    {
        const void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block.data(), static_cast<DWORD>(block.size()), query, &value, &length))
            continue;
        const auto* begin = block.data();
        const auto* at = static_cast<const BYTE*>(value);
        ASSERT_GE(at, begin);
        // String lengths count 16-bit units, so 8 units cover 16 bytes, while the other two
        // queries already answer in bytes.
        const std::size_t bytes = std::wstring_view(query).ends_with(L"Translation") || std::wstring_view(query) == L"\\"
                                      ? length
                                      : std::size_t{length} * 2;
        ASSERT_LE(static_cast<std::size_t>(at - begin) + bytes, block.size());
    }
}

TEST(VersionResourceTest, DamagedBlocksAreNeverReadOutsideTheirBytes)
{
    const std::vector<BYTE> good = Block();
    // The range includes both ends, so the empty block and the whole one are tried too.
    for (std::size_t cut = 0; cut <= good.size(); ++cut)
        ExpectContained(std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(cut)));

    // A fixed seed repeats the same damage on every run.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round)
    {
        std::vector<BYTE> damaged = good;
        for (int flips = 0; flips < 3; ++flips)
            damaged[random() % damaged.size()] = static_cast<BYTE>(random());
        ExpectContained(damaged);
    }
    const void* value = nullptr;
    UINT length = 0;
    EXPECT_FALSE(VerQueryValueW(good.data(), static_cast<DWORD>(good.size()), nullptr, &value, &length));
}

TEST(VersionResourceTest, OnlyLoadedModulesHaveABlock)
{
    // A nonzero start shows that the failed call itself clears the handle.
    DWORD handle = 99;
    EXPECT_EQ(GetFileVersionInfoSizeW(L"/etc/hostname", &handle), 0u);
    EXPECT_EQ(handle, 0u);
    std::vector<BYTE> buffer(16);
    EXPECT_FALSE(GetFileVersionInfoW(L"/etc/hostname", 0, 16, buffer.data()));
}

TEST(VersionResourceTest, ARegisteredModuleIsFoundByAnyPathOfItsFile)
{
    // Static storage puts the address inside the executable's image, where a local would lie on
    // the stack.
    static const char anchor = 0;   // in the test program itself
    RegisterModuleVersionInfo(&anchor, Block());
    const DWORD size = GetFileVersionInfoSizeW(L"/proc/self/exe", nullptr);
    ASSERT_EQ(size, Block().size());
    std::vector<BYTE> data(size);
    // The buffer has the full size; only the stated length is one byte short, and that must be
    // refused.
    EXPECT_FALSE(GetFileVersionInfoW(L"/proc/self/exe", 0, size - 1, data.data()));
    ASSERT_TRUE(GetFileVersionInfoW(L"/proc/self/exe", 0, size, data.data()));
    EXPECT_EQ(data, Block());
}

} // namespace
