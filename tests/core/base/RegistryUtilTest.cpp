/*
 * Checks how RegistryUtil stores values and reads them back, with each test working on its own
 * registry folder. Values normally go in through Save and come out through Load, while Raw and
 * StoreText look at the same data underneath, through the registry calls and in the store's text
 * file, and PutRaw plants values of a form that Save does not produce. Two settings live in the
 * process and not in a test: the base key, fixed by its first use, and the view set by
 * SetRedirector. The fixture therefore initializes the base in SetUp and resets the view in
 * TearDown.
 */
#include "core/base/RegistryUtil.h"

#include "core/base/StringUtil.h"
#include "platform/win32/Registry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

// Gives each test an empty per-user registry.
class RegistryUtilTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device device;
        m_home = fs::temp_directory_path() / ("orvath-registryutil-" + std::to_string(device()));
        fs::create_directories(m_home);
        // Copied into a string, because the pointer getenv returned may no longer hold once the
        // variable is set anew.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldXdg = old;
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
        // Counts only the first time in the process; for later tests the base is already fixed. It
        // is made after the variable points to the test's folder.
        Vy::RegistryUtil::InitializeIfFirst(nullptr);
    }
    void TearDown() override
    {
        // The view outlives the test object, so a test that changed it would otherwise pass it on
        // to the next.
        Vy::RegistryUtil::SetRedirector(Vy::RegistryUtil::REDIRECT_NONE);
        // A variable that was not set before is removed again, which is not the same as leaving it
        // empty.
        if (m_oldXdg)
            ::setenv("XDG_CONFIG_HOME", m_oldXdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_home);
    }

    // The running program's key, as the default base makes it.
    static std::wstring ProgramKey()
    {
        // The key ends in the program's file name without its extension, so it follows the name of
        // the test program and is not written out here.
        std::wstring dir, name, stem, ext;
        Vy::GetModulePath(dir, name);
        Vy::SplitFileExtension(name, stem, ext, false);
        return L"Software\\Kelmora\\" + stem;
    }
    // The file that holds the program's values. It lies below the folder XDG_CONFIG_HOME names,
    // and the key's leading "Software" has no folder of its own.
    fs::path Store() const
    {
        std::wstring dir, name, stem, ext;
        Vy::GetModulePath(dir, name);
        Vy::SplitFileExtension(name, stem, ext, false);
        return m_home / "Kelmora" / fs::path(stem) / "registry.ini";
    }
    std::string StoreText() const
    {
        // A store that does not exist reads as an empty text.
        std::ifstream in(Store(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The type and bytes of a value of the program's key.
    static std::pair<DWORD, std::vector<BYTE>> Raw(const std::wstring& section, const wchar_t* name)
    {
        HKEY key = nullptr;
        const std::wstring path = ProgramKey() + L"\\" + section;
        // A section that was never saved comes back as REG_NONE without bytes, so a comparison
        // fails plainly instead of the helper stopping.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        DWORD type = REG_NONE, size = 0;
        std::vector<BYTE> data;
        // The first query, without a buffer, gives only type and size; the second fills the buffer
        // made to that size.
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
        {
            data.resize(size);
            RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        }
        RegCloseKey(key);
        return {type, data};
    }
    static void PutRaw(const std::wstring& section, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
    {
        // Writes type and bytes directly, creating the section if needed, so a test can store
        // texts of odd size or without a final zero.
        HKEY key = nullptr;
        const std::wstring path = ProgramKey() + L"\\" + section;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    }

    fs::path m_home;
    // Empty when the variable was not set before the test.
    std::optional<std::string> m_oldXdg;
};

// Gives the bytes as the store holds them, low byte first, so 'A' becomes 41 00. Characters beyond
// U+FFFF arrive here already as two units.
std::vector<BYTE> Utf16(std::u16string_view units)
{
    std::vector<BYTE> bytes;
    for (const char16_t u : units)
    {
        bytes.push_back(static_cast<BYTE>(u & 0xFF));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    return bytes;
}

TEST_F(RegistryUtilTest, FirstSaveOfAnIntCreatesTheSectionKeyWithFourBinaryBytes)
{
    Vy::RegistryUtil::Save(L"PolygonHealDialog", L"Resolution", 200);

    // 200 is 0xC8, and the four bytes of the int are stored with the lowest first.
    EXPECT_EQ(Raw(L"PolygonHealDialog", L"Resolution"),
              (std::pair<DWORD, std::vector<BYTE>>{REG_BINARY, {0xC8, 0x00, 0x00, 0x00}}));
    EXPECT_NE(StoreText().find("[PolygonHealDialog]\n\"Resolution\"=hex:c8000000\n"), std::string::npos) << StoreText();
    int resolution = 0;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"PolygonHealDialog", L"Resolution", resolution));
    EXPECT_EQ(resolution, 200);
}

TEST_F(RegistryUtilTest, PlainValuesKeepExactlyTheirSize)
{
    Vy::RegistryUtil::Save(L"S", L"flag", true);
    Vy::RegistryUtil::Save(L"S", L"scale", 2.5);
    EXPECT_EQ(Raw(L"S", L"flag").second.size(), 1u);
    EXPECT_EQ(Raw(L"S", L"scale").second.size(), 8u);

    bool flag = false;
    double scale = 0.0;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"flag", flag));
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"scale", scale));
    EXPECT_TRUE(flag);
    EXPECT_EQ(scale, 2.5);

    // A value of another size or type leaves the caller's default.
    int fromDouble = 77;
    // The stored double has 8 bytes and the int needs 4; the load must refuse it and not take the
    // first half.
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"scale", fromDouble));
    EXPECT_EQ(fromDouble, 77);
    // A REG_SZ value of nine units with its zero, 18 bytes, so neither its type nor its size fits
    // a double.
    Vy::RegistryUtil::Save(L"S", L"text", L"12345678");
    double fromText = -1.0;
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"text", fromText));
    EXPECT_EQ(fromText, -1.0);
    int missing = 5;
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"missing", missing));
    EXPECT_EQ(missing, 5);
}

TEST_F(RegistryUtilTest, TextsRoundTripAsZeroTerminatedUtf16)
{
    // The last character lies beyond U+FFFF, so it must be stored as two UTF-16 units and joined
    // again on loading.
    const std::wstring japanese = L"C:\\データ\\形状\U0001F600";
    Vy::RegistryUtil::Save(L"Folders", L"OldFolder", japanese);
    Vy::RegistryUtil::Save(L"Folders", L"AsCString", CString(L"abc"));
    Vy::RegistryUtil::Save(L"Folders", L"AsPointer", L"xy");

    std::u16string expected = u"C:\\データ\\形状\U0001F600";
    expected.push_back(u'\0');
    EXPECT_EQ(Raw(L"Folders", L"OldFolder"), (std::pair<DWORD, std::vector<BYTE>>{REG_SZ, Utf16(expected)}));
    // The length 3 takes the final zero into the comparison, showing that it is part of the stored
    // value.
    EXPECT_EQ(Raw(L"Folders", L"AsPointer").second, Utf16(std::u16string_view(u"xy\0", 3)));

    std::wstring text;
    CString cstring;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"Folders", L"OldFolder", text));
    EXPECT_EQ(text, japanese);
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"Folders", L"AsCString", cstring));
    EXPECT_EQ(cstring, CString(L"abc"));

    // A failed text load keeps the output.
    text = L"keep";
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"Folders", L"missing", text));
    EXPECT_EQ(text, L"keep");
    Vy::RegistryUtil::Save(L"Folders", L"number", 3);
    // A number is stored as binary, so loading it as text fails and the string keeps what the
    // earlier load gave it.
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"Folders", L"number", cstring));
    EXPECT_EQ(cstring, CString(L"abc"));
}

// A folder whose name is not UTF-8 (a Shift-JIS name unpacked from an
// archive) is carried in the program's texts with each such byte as a lone
// surrogate (CString::FromNativePath). Remembered, alone or in a list, it
// comes back byte for byte: those units were stored as U+FFFD, so the file
// dialog of the next export opened in a folder that does not exist.
TEST_F(RegistryUtilTest, ANameThatIsNotUtf8IsRememberedByteForByte)
{
    // The literal is split before "f" because a hex escape takes in all the hex digits that
    // follow; unsplit, \x83f would be read as a single character.
    const std::string bytes = "/tmp/\x91\xab \x83" "f\x81[\x83^/";
    const std::wstring folder = CString::FromNativePath(bytes).GetString();
    Vy::RegistryUtil::Save(L"ExportPLYCommand", L"OldFolder", folder);
    // The second, valid name shows that one odd name does not disturb its neighbours in the list.
    Vy::RegistryUtil::Save(L"S", L"list", std::list<std::wstring>{folder, L"\u8DB3"});
    Vy::RegistryUtil::Save(L"S", L"valid", std::wstring(L"\u8DB3 \U0001F600"));

    std::wstring back;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportPLYCommand", L"OldFolder", back));
    EXPECT_EQ(CString(back.c_str()).ToNativePath(), bytes);
    std::list<std::wstring> list;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"S", L"list", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(CString(list.front().c_str()).ToNativePath(), bytes);
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"S", L"valid", back));
    EXPECT_EQ(back, L"\u8DB3 \U0001F600");
    EXPECT_EQ(Raw(L"S", L"valid").first, static_cast<DWORD>(REG_SZ)) << "well-formed text keeps its plain form";
}

TEST_F(RegistryUtilTest, AWideStringIsStoredWholeAndReadUpToItsFirstZero)
{
    Vy::RegistryUtil::Save(L"S", L"v", std::wstring(L"ab\0cd", 5));
    // Five characters and the added terminator make six units. The part after the inner zero is
    // stored, though Load stops before it.
    EXPECT_EQ(Raw(L"S", L"v").second, Utf16(std::u16string_view(u"ab\0cd\0", 6)));
    std::wstring text;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"v", text));
    EXPECT_EQ(text, L"ab");
}

TEST_F(RegistryUtilTest, TextListsAndVectorsRoundTrip)
{
    const std::list<std::wstring> list = {L"一", L"two words", L"C:\\x"};
    const std::vector<std::wstring> vector = {L"a", L"b"};
    Vy::RegistryUtil::Save(L"S", L"list", list);
    Vy::RegistryUtil::Save(L"S", L"vector", vector);
    // Each text ends with a zero and one more zero ends the list: a, 0, b, 0, 0 are five units,
    // ten bytes.
    EXPECT_EQ(Raw(L"S", L"vector"), (std::pair<DWORD, std::vector<BYTE>>{REG_MULTI_SZ, Utf16(std::u16string_view(u"a\0b\0\0", 5))}));

    // Starting with an old entry shows that loading replaces the content and does not append to
    // it.
    std::list<std::wstring> listBack = {L"old"};
    std::vector<std::wstring> vectorBack = {L"old"};
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"list", listBack));
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"vector", vectorBack));
    EXPECT_EQ(listBack, list);
    EXPECT_EQ(vectorBack, vector);
}

TEST_F(RegistryUtilTest, AnEmptyListIsASingleZeroAndLoadsAsEmpty)
{
    Vy::RegistryUtil::Save(L"S", L"empty", std::list<std::wstring>{});
    // With no texts only the zero that ends the list is left, one unit of two bytes.
    EXPECT_EQ(Raw(L"S", L"empty"), (std::pair<DWORD, std::vector<BYTE>>{REG_MULTI_SZ, {0, 0}}));
    std::list<std::wstring> back = {L"old"};
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"empty", back));
    EXPECT_TRUE(back.empty());
}

TEST_F(RegistryUtilTest, AFailedListLoadLeavesTheListEmpty)
{
    Vy::RegistryUtil::Save(L"S", L"text", L"not a list");
    std::list<std::wstring> list = {L"old"};
    std::vector<std::wstring> vector = {L"old"};
    // Here a failure clears the output, whether the value has the wrong type or does not exist.
    // Single values, and the int and double lists tested further down, keep what they had.
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"text", list));
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"missing", vector));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(vector.empty());
}

TEST_F(RegistryUtilTest, AnEmptyTextEndsAList)
{
    // Stored as a, 0, 0, c, 0, 0. The zero of the empty text directly follows the one after "a"
    // and so reads as the end of the list, and "c" is never reached.
    Vy::RegistryUtil::Save(L"S", L"v", std::vector<std::wstring>{L"a", L"", L"c"});
    std::vector<std::wstring> back;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"v", back));
    EXPECT_EQ(back, std::vector<std::wstring>{L"a"});
}

TEST_F(RegistryUtilTest, IntListsAreDecimalTexts)
{
    Vy::RegistryUtil::Save(L"S", L"ints", std::list<int>{1, -2});
    EXPECT_EQ(Raw(L"S", L"ints").second, Utf16(std::u16string_view(u"1\0-2\0\0", 6)));
    std::list<int> back = {9};
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"ints", back));
    EXPECT_EQ(back, (std::list<int>{1, -2}));

    // Texts read as _wtoi reads them.
    Vy::RegistryUtil::Save(L"S", L"texts", std::list<std::wstring>{L"  42", L"abc", L"-7x", L"99999999999", L"-99999999999", L"+5"});
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"texts", back));
    // Leading blanks are skipped, reading stops at the first character that is no digit, a text
    // without digits gives 0, and numbers out of range stop at the limits of int.
    EXPECT_EQ(back, (std::list<int>{42, 0, -7, INT_MAX, INT_MIN, 5}));

    std::list<int> untouched = {3};
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"missing", untouched));
    EXPECT_EQ(untouched, std::list<int>{3});
}

TEST_F(RegistryUtilTest, DoublesKeepSixDecimals)
{
    Vy::RegistryUtil::Save(L"S", L"doubles", std::vector<double>{0.1, 1e-7, -2.5});
    // 1e-7 has nothing left within six decimals and comes back as 0.0. The literal is split
    // because \0 followed by the digit 0 would be read as one longer escape. The 29 units are 9 +
    // 9 + 10 and the zero that ends the list.
    EXPECT_EQ(Raw(L"S", L"doubles").second, Utf16(std::u16string_view(u"0.100000\0" u"0.000000\0" u"-2.500000\0\0", 29)));
    std::vector<double> back;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"doubles", back));
    EXPECT_EQ(back, (std::vector<double>{0.1, 0.0, -2.5}));

    Vy::RegistryUtil::Save(L"S", L"texts", std::vector<std::wstring>{L" 1.5e3", L"x", L"-0.25z"});
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"texts", back));
    EXPECT_EQ(back, (std::vector<double>{1500.0, 0.0, -0.25}));

    std::vector<double> untouched = {4.0};
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"missing", untouched));
    EXPECT_EQ(untouched, std::vector<double>{4.0});
}

TEST_F(RegistryUtilTest, ValuesOfTheRightTypeButWrongSizeAreNotFound)
{
    // Three bytes are no whole number of two-byte units, so the two odd values are refused
    // although their type is right.
    PutRaw(L"S", L"oddText", REG_SZ, {0x41, 0x00, 0x42});
    PutRaw(L"S", L"oddList", REG_MULTI_SZ, {0x41, 0x00, 0x00});
    // "AB" as four bytes without a final zero; its size is even, so it is still readable.
    PutRaw(L"S", L"unterminated", REG_SZ, {0x41, 0x00, 0x42, 0x00});

    std::wstring text = L"keep";
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"oddText", text));
    EXPECT_EQ(text, L"keep");
    std::vector<std::wstring> list = {L"old"};
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"oddList", list));
    EXPECT_TRUE(list.empty());
    // A text without its zero is read up to the end of the value, no further.
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"unterminated", text));
    EXPECT_EQ(text, L"AB");
}

TEST_F(RegistryUtilTest, ClearDeletesOneValueOrTheWholeSection)
{
    Vy::RegistryUtil::Save(L"S", L"a", 1);
    Vy::RegistryUtil::Save(L"S", L"b", 2);
    Vy::RegistryUtil::Clear(L"S", L"a");
    int value = 0;
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"a", value));
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"b", value));

    Vy::RegistryUtil::Save(L"S\\Deeper", L"c", 3);
    Vy::RegistryUtil::Clear(L"S");   // has a key below: stays
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"b", value));
    // The deeper key has to go first; once nothing lies below the section, clearing it works.
    Vy::RegistryUtil::Clear(L"S\\Deeper");
    Vy::RegistryUtil::Clear(L"S");
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"S", L"b", value));
    EXPECT_EQ(StoreText().find("[S]"), std::string::npos);
}

TEST_F(RegistryUtilTest, TheBaseIsFixedByTheFirstUse)
{
    // SetUp has already fixed the base, so this call must have no effect and the value must land
    // in the usual store.
    Vy::RegistryUtil::InitializeIfFirst(L"Software\\Kelmora\\Elsewhere\\");
    Vy::RegistryUtil::Save(L"S", L"v", 1);
    EXPECT_TRUE(fs::exists(Store()));
    EXPECT_FALSE(fs::exists(m_home / "Kelmora" / "Elsewhere"));
}

TEST_F(RegistryUtilTest, ViewsChangeNothingButTheAccessMask)
{
    for (const auto view : {Vy::RegistryUtil::REDIRECT_32KEY, Vy::RegistryUtil::REDIRECT_64KEY,
                            static_cast<Vy::RegistryUtil::Redirector>(7)})
    {
        Vy::RegistryUtil::SetRedirector(view);
        // All views share one store, and what is saved under a view must be found again under the
        // same one, even for a number cast to the type.
        Vy::RegistryUtil::Save(L"S", L"v", static_cast<int>(view));
        int value = -1;
        EXPECT_TRUE(Vy::RegistryUtil::Load(L"S", L"v", value));
        EXPECT_EQ(value, static_cast<int>(view));
    }
}

TEST_F(RegistryUtilTest, MachineWideLookUpFindsNothingWithoutTheMachineStore)
{
    // The machine-wide store lies outside the test's folder, so the fixture cannot hide it; where
    // one exists, the outcome would depend on the machine.
    if (fs::exists("/etc/Kelmora/registry.ini"))
        GTEST_SKIP() << "this machine has a machine-wide store";
    for (const auto view : {Vy::RegistryUtil::REDIRECT_NONE, Vy::RegistryUtil::REDIRECT_64KEY,
                            Vy::RegistryUtil::REDIRECT_32KEY})
    {
        Vy::RegistryUtil::SetRedirector(view);
        // A recognizable start value, so that a failed look-up which still wrote to the output
        // would be noticed.
        std::wstring path = L"unchanged";
        EXPECT_FALSE(Vy::RegistryUtil::LoadFromHKeyLocalMachine(L"SOFTWARE\\Vendor\\Converter", L"Path", path));
        EXPECT_EQ(path, L"unchanged");
    }
}

} // namespace
