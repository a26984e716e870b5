/*
 * Checks that version strings can be read from the loaded core library and from a block built in
 * memory with two languages. The bytes of a version block go to EnumVersionLangAndCode, which
 * lists its language and code page pairs, and to GetVersionInfo, which finds one string by name.
 * The pair given to GetVersionInfo is both input and output: a looked-up code page is written back
 * into it, so later calls with the same variable depend on earlier ones.
 */
#include "core/base/VersionInfo.h"

#include "core/base/Md5.h"
#include "platform/win32/VersionResource.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <regex>
#include <string>

namespace {

// The file of the core library, as the loader found it.
std::wstring CoreLibraryPath()
{
    // The typed pointer yields the address of a function in the core library, and dladdr turns
    // that address into the path of the file holding it.
    void (*coreFunction)(const std::string&, std::string&) = &Vy::Md5::GetMD5;
    Dl_info info{};
    EXPECT_NE(dladdr(reinterpret_cast<const void*>(coreFunction), &info), 0);
    return CString(info.dli_fname).GetString();
}

TEST(VersionInfoTest, TheCoreLibraryCarriesItsVersionStrings)
{
    const std::vector<BYTE> data = Vy::GetVersionInfoData(CoreLibraryPath().c_str());
    ASSERT_FALSE(data.empty());

    const std::vector<Vy::LANGANDCODEPAGE> translations = Vy::EnumVersionLangAndCode(data);
    ASSERT_EQ(translations.size(), 1u);
    EXPECT_EQ(translations[0].wLanguage, 0x0411);
    EXPECT_EQ(translations[0].wCodePage, 0x04B0);

    Vy::LANGANDCODEPAGE japanese{0x0411, Vy::kCodePageToLookUp};
    const CString product = Vy::GetVersionInfo(data, L"ProductVersion", japanese);
    EXPECT_EQ(japanese.wCodePage, 0x04B0);   // the code page that was used
    EXPECT_TRUE(std::regex_match(product.ToUtf8(), std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << product.ToUtf8();
    EXPECT_EQ(Vy::GetVersionInfo(data, L"FileVersion", japanese), product);
    EXPECT_EQ(Vy::GetVersionInfo(data, L"CompanyName", japanese), CString(L"Kelmora"));
    EXPECT_EQ(Vy::GetVersionInfo(data, L"ProductName", japanese), CString(L"Orvath"));
    EXPECT_EQ(Vy::GetVersionInfo(data, L"InternalName", japanese), CString(L"Vyrenne_core"));
    EXPECT_EQ(Vy::GetVersionInfo(data, L"productversion", japanese), product);   // names ignore case
}

TEST(VersionInfoTest, FilesThatAreNoLoadedDeliverableHaveNoVersionBlock)
{
    EXPECT_TRUE(Vy::GetVersionInfoData(L"/etc/hostname").empty());
    EXPECT_TRUE(Vy::GetVersionInfoData(L"/no/such/file").empty());
    EXPECT_TRUE(Vy::GetVersionInfoData(nullptr).empty());
}

// A block with two translations, the Japanese one second.
std::vector<BYTE> TwoLanguageBlock()
{
    VS_FIXEDFILEINFO fixed;
    VersionStringTable english{0x0409, 0x04E4, {{L"ProductVersion", L"2.0 en"}}};
    VersionStringTable japanese{0x0411, 0x04B0, {{L"ProductVersion", L"2.0 ja"}, {L"Comments", L"日本語"}}};
    return BuildVersionInfoBlock(fixed, {english, japanese});
}

TEST(VersionInfoTest, ALookedUpCodePageIsTheFirstOfTheLanguageAndIsWrittenBack)
{
    const std::vector<BYTE> data = TwoLanguageBlock();
    const std::vector<Vy::LANGANDCODEPAGE> translations = Vy::EnumVersionLangAndCode(data);
    ASSERT_EQ(translations.size(), 2u);
    EXPECT_EQ(translations[1].wLanguage, 0x0411);

    // 0xFFFF asks for a lookup: 0x0411/0xFFFF finds the second table and comes back as
    // 0x0411/0x04B0, which the Comments query then uses as given.
    Vy::LANGANDCODEPAGE japanese{0x0411, 0xFFFF};
    EXPECT_EQ(Vy::GetVersionInfo(data, L"ProductVersion", japanese), CString(L"2.0 ja"));
    EXPECT_EQ(japanese.wCodePage, 0x04B0);
    EXPECT_EQ(Vy::GetVersionInfo(data, L"Comments", japanese), CString(L"日本語"));

    // A given code page is used as it is.
    Vy::LANGANDCODEPAGE english{0x0409, 0x04E4};
    EXPECT_EQ(Vy::GetVersionInfo(data, L"ProductVersion", english), CString(L"2.0 en"));
    // Page 0x04B0 is in the block, but under Japanese; paired with 0x0409 it matches no table.
    Vy::LANGANDCODEPAGE wrongPage{0x0409, 0x04B0};
    EXPECT_EQ(Vy::GetVersionInfo(data, L"ProductVersion", wrongPage), CString());

    // The block has no German table, so the lookup fails and leaves 0xFFFF in place.
    Vy::LANGANDCODEPAGE german{0x0407, 0xFFFF};
    EXPECT_EQ(Vy::GetVersionInfo(data, L"ProductVersion", german), CString());
    EXPECT_EQ(german.wCodePage, 0xFFFF);
    EXPECT_EQ(Vy::GetVersionInfo(data, L"Missing", japanese), CString());
    EXPECT_EQ(Vy::GetVersionInfo({}, L"ProductVersion", japanese), CString());
}

TEST(VersionInfoTest, DamagedBlocksGiveEmptyResults)
{
    const std::vector<BYTE> good = TwoLanguageBlock();
    // Tries every shorter prefix, from no bytes to one byte missing; the full block is left out
    // because it would answer "2.0 ja".
    for (std::size_t cut = 0; cut < good.size(); ++cut)
    {
        const std::vector<BYTE> truncated(good.begin(), good.begin() + static_cast<long>(cut));
        // Made anew for each length, so a code page written back by one call cannot change what
        // the next one asks.
        Vy::LANGANDCODEPAGE japanese{0x0411, 0xFFFF};
        EXPECT_EQ(Vy::GetVersionInfo(truncated, L"ProductVersion", japanese), CString()) << cut;
        EXPECT_TRUE(Vy::EnumVersionLangAndCode(truncated).empty()) << cut;
    }
}

} // namespace
