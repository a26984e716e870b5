/*
 * Exercises registry calls whose keys and values are kept in text files, one per program, with a
 * section for a key and a line for a value. The fixture points XDG_CONFIG_HOME at a new folder
 * before each test and restores it afterwards, so no value carries over. Set and Get each open and
 * close their own handle, which means that a value read back has been through the store, and
 * ReadFile shows the text that was written. Further tests place malformed, oversized or special
 * files there before calling, or fork processes that write under a file size limit or at the same
 * time.
 */
#include "platform/win32/Registry.h"
#include "tests/support/FifoReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, which the exact line comparisons need. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Points the per-user stores at a fresh folder for each test.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device device;
        // The random number keeps test runs that overlap on one machine out of each other's
        // folders.
        m_home = fs::temp_directory_path() / ("orvath-registry-" + std::to_string(device()));
        fs::create_directories(m_home);
        // The old value is copied before setenv replaces it, since the pointer from getenv need
        // not stay valid after that. The optional stays empty when the variable was not set, which
        // differs from set but empty.
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            m_oldXdg = old;
        ::setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_oldXdg)
            ::setenv("XDG_CONFIG_HOME", m_oldXdg->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // This takes the stores and their lock files with it, whatever the test left behind.
        fs::remove_all(m_home);
    }

    // The program's name picks the folder; the key path below the program becomes a section name
    // inside the file and no folder of its own.
    fs::path StoreOf(const std::string& program) const { return m_home / "Kelmora" / program / "registry.ini"; }

    // Opens the key, making it if needed, and hands over a handle that the caller must close. A
    // failure is recorded but does not stop the test, so the caller may get nullptr.
    static HKEY Create(const wchar_t* subKey, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    // Gives back the bare status without expecting success, because many callers test a refusal.
    // On success the caller closes the handle.
    static LSTATUS Open(const wchar_t* subKey, REGSAM access, HKEY& key)
    {
        return RegOpenKeyExW(HKEY_CURRENT_USER, subKey, 0, access, &key);
    }
    static void Set(const wchar_t* subKey, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
    {
        HKEY key = Create(subKey);
        // ASSERT leaves only this helper, not the calling test, which goes on with the failure
        // recorded.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The type and bytes of a value; type REG_NONE and no bytes when absent.
    static std::pair<DWORD, std::vector<BYTE>> Get(const wchar_t* subKey, const wchar_t* name, REGSAM access = KEY_READ)
    {
        HKEY key = nullptr;
        // A key that cannot be opened looks the same to the caller as a value that is absent.
        if (Open(subKey, access, key) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        DWORD type = REG_NONE;
        DWORD size = 0;
        std::vector<BYTE> data;
        // The first call passes no buffer and only learns the size; the second fetches the bytes
        // into a vector of that size. An empty value is still found here and keeps its type, with
        // no bytes.
        if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS)
        {
            data.resize(size);
            EXPECT_EQ(RegQueryValueExW(key, name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        }
        else
        {
            // Set again so that REG_NONE reports absence whatever the failed query did to the
            // variable.
            type = REG_NONE;
        }
        RegCloseKey(key);
        return {type, data};
    }

    fs::path m_home;
    // Empty when the variable was not set, in which case TearDown removes it instead of restoring
    // it.
    std::optional<std::string> m_oldXdg;
};

// Writes each unit with its low byte first, as the registry holds text: 0x65E5 becomes E5 65.
// Units are not checked, so a lone surrogate can be built as well.
std::vector<BYTE> Utf16Bytes(std::u16string_view units)
{
    std::vector<BYTE> bytes;
    for (const char16_t u : units)
    {
        bytes.push_back(static_cast<BYTE>(u & 0xFF));
        bytes.push_back(static_cast<BYTE>(u >> 8));
    }
    return bytes;
}

// A REG_SZ value: the text and its terminating zero.
std::vector<BYTE> Sz(std::u16string text)
{
    text.push_back(u'\0');
    return Utf16Bytes(text);
}

constexpr const wchar_t* kHeal = L"Software\\Kelmora\\Orvath\\PolygonHealDialog";

// Stored values must come back with the same type and bytes, so the readable forms are used only
// where they can be turned back exactly. Anything else is written as hex, with the type number in
// brackets unless it is plain binary. A text of three bytes is not made of whole 16-bit units, for
// example, and becomes hex(1):410000.
TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytesInReadableLines)
{
    struct Case
    {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
        std::string line;   // the value's line in the store
    };
    // A multi text ends each item with a zero and the list with one more, so "a" and "日" take five
    // units. The empty list is a single zero unit; two of them would not come back as the same
    // bytes and are kept as hex(7). The dword bytes C8 01 00 00 are read low byte first and give
    // 000001c8. Literals with a zero inside carry an explicit length, as they would otherwise end
    // at that zero.
    const std::vector<Case> cases = {
        {"binary int", REG_BINARY, {0xC8, 0, 0, 0}, "\"v\"=hex:c8000000"},
        {"empty binary", REG_BINARY, {}, "\"v\"=hex:"},
        {"text", REG_SZ, Sz(u"C:\\a \"b\"\n"), "\"v\"=sz:\"C:\\\\a \\\"b\\\"\\n\""},
        {"Japanese text", REG_SZ, Sz(u"解像度\U0001F600"), "\"v\"=sz:\"解像度\U0001F600\""},
        {"control char", REG_SZ, Sz(u"a\x01z"), "\"v\"=sz:\"a\\x01z\""},
        {"empty text", REG_SZ, {0, 0}, "\"v\"=sz:\"\""},
        {"odd text", REG_SZ, {0x41, 0, 0}, "\"v\"=hex(1):410000"},
        {"text without zero", REG_SZ, {0x41, 0}, "\"v\"=hex(1):4100"},
        {"embedded zero", REG_SZ, Utf16Bytes(std::u16string(u"a\0b\0", 4)), "\"v\"=hex(1):6100000062000000"},
        {"lone surrogate", REG_SZ, Utf16Bytes(std::u16string(u"\xD800\0", 2)), "\"v\"=hex(1):00d80000"},
        {"multi text", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0\x65E5\0\0", 5)), "\"v\"=multi_sz:\"a\",\"日\""},
        {"empty list", REG_MULTI_SZ, {0, 0}, "\"v\"=multi_sz:"},
        {"double zero list", REG_MULTI_SZ, {0, 0, 0, 0}, "\"v\"=hex(7):00000000"},
        {"list without end", REG_MULTI_SZ, Utf16Bytes(std::u16string(u"a\0", 2)), "\"v\"=hex(7):61000000"},
        {"dword", REG_DWORD, {0xC8, 0x01, 0, 0}, "\"v\"=dword:000001c8"},
        {"short dword", REG_DWORD, {0xC8}, "\"v\"=hex(4):c8"},
        {"qword", 11, {1, 2, 3, 4, 5, 6, 7, 8}, "\"v\"=hex(11):0102030405060708"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same value, so the type has to change together with the bytes.
        Set(kHeal, L"v", c.type, c.data);
        const auto [type, data] = Get(kHeal, L"v");
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data);
        const std::string store = ReadFile(StoreOf("Orvath"));
        // The line has to follow the section header directly, which also shows that the line of
        // the case before is gone.
        EXPECT_NE(store.find("[PolygonHealDialog]\n" + c.line + "\n"), std::string::npos) << store;
    }
}

TEST_F(RegistryTest, QueryMeasuresFirstAndNeverCopiesIntoAShortBuffer)
{
    Set(kHeal, L"Resolution", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8});
    HKEY key = nullptr;
    ASSERT_EQ(Open(kHeal, KEY_READ, key), ERROR_SUCCESS);

    DWORD size = 0;
    // The name is stored with a capital R and found without it: case does not matter in value
    // names. With no buffer given, the call succeeds and reports the size.
    EXPECT_EQ(RegQueryValueExW(key, L"resolution", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);

    BYTE small[4] = {9, 9, 9, 9};
    // The size goes in as the room in the buffer and comes out as the room needed, here 4 and then
    // 8.
    size = sizeof small;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, L"Resolution", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    // The nines are still there, so not even the part that would have fitted was copied.
    EXPECT_EQ(std::vector<BYTE>(small, small + 4), std::vector<BYTE>(4, 9));

    // A buffer without a size is refused, since the call could not know how much it may write.
    EXPECT_EQ(RegQueryValueExW(key, L"Resolution", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked)
{
    Set(kHeal, L"v", REG_BINARY, {1});
    HKEY reader = nullptr;
    ASSERT_EQ(Open(kHeal, KEY_READ, reader), ERROR_SUCCESS);
    const BYTE byte = 2;
    // The rights asked for when the handle was opened decide, even though the same user may open
    // the key for writing.
    EXPECT_EQ(RegSetValueExW(reader, L"v", 0, REG_BINARY, &byte, 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader, L"v"), ERROR_ACCESS_DENIED);
    RegCloseKey(reader);

    HKEY writer = nullptr;
    // KEY_SET_VALUE alone does not include the right to query, so a handle can be write-only.
    ASSERT_EQ(Open(kHeal, KEY_SET_VALUE, writer), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(writer, L"v", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    RegCloseKey(writer);
    // The value is still 1, so the refused write and the refused delete had no effect.
    EXPECT_EQ(Get(kHeal, L"v").second, std::vector<BYTE>{1});
}

TEST_F(RegistryTest, KeysExistThroughTheirSectionsAndTheKeysBelow)
{
    HKEY key = nullptr;
    EXPECT_EQ(Open(L"Software\\Kelmora\\Orvath\\A", KEY_READ, key), ERROR_FILE_NOT_FOUND);

    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\A\\B", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    // Same key in other letter case. It holds no values and its first handle is closed, so it is
    // found only if the store records empty keys too.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\kelmora\\Orvath\\a\\b", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // A key opened below an open handle is the same key path.
    HKEY child = nullptr;
    // The path is taken relative to the open handle, so this makes A\B\C, as the read by full path
    // confirms below.
    ASSERT_EQ(RegCreateKeyExW(key, L"C", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_SUCCESS);
    const BYTE byte = 7;
    EXPECT_EQ(RegSetValueExW(child, L"x", 0, REG_BINARY, &byte, 1), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);
    EXPECT_EQ(Get(L"Software\\Kelmora\\Orvath\\A\\B\\C", L"x").second, std::vector<BYTE>{7});

    // The parent exists through its children and cannot be deleted before them.
    ASSERT_EQ(Open(L"Software\\Kelmora\\Orvath\\A", KEY_READ, key), ERROR_SUCCESS);
    RegCloseKey(key);
    // B still has C below it, so the keys must be deleted from the bottom up.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\A\\B"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\A\\B"), ERROR_SUCCESS);
    // A was never created by itself and had no section, so it vanished with its last child, and
    // deleting it finds nothing.
    EXPECT_EQ(Open(L"Software\\Kelmora\\Orvath\\A", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, OnlyKeysBelowAProgramKeyHoldValues)
{
    // The first three paths are well formed but lead to no place for values: one stops at the
    // program itself, one lies under another parent, and one has ".." where the program's name
    // would choose a folder. The other four are malformed, with an empty part at the start, middle
    // or end, or with a line break, which would split a section header in a store made of lines.
    const std::vector<std::pair<const wchar_t*, LSTATUS>> cases = {
        {L"Software\\Kelmora\\Orvath", ERROR_ACCESS_DENIED},
        {L"Software\\Other\\Orvath\\S", ERROR_ACCESS_DENIED},
        {L"Software\\Kelmora\\..\\S", ERROR_ACCESS_DENIED},
        {L"Software\\Kelmora\\Orvath\\\\S", ERROR_INVALID_PARAMETER},
        {L"\\Software\\Kelmora\\Orvath\\S", ERROR_INVALID_PARAMETER},
        {L"Software\\Kelmora\\Orvath\\S\\", ERROR_INVALID_PARAMETER},
        {L"Software\\Kelmora\\Orvath\\S\nT", ERROR_INVALID_PARAMETER},
    };
    for (const auto& [subKey, status] : cases)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), status)
            << fs::path(subKey).string();
        // A refused call leaves the caller's handle as it was, so there is nothing to close.
        EXPECT_EQ(key, nullptr);
    }
    // The refusals come before any folder or file is made.
    EXPECT_FALSE(fs::exists(m_home / "Kelmora"));
}

TEST_F(RegistryTest, EachProgramHasItsOwnStore)
{
    Set(L"Software\\Kelmora\\Orvath\\S", L"v", REG_BINARY, {1});
    Set(L"Software\\Kelmora\\Viewer\\S", L"v", REG_BINARY, {2});
    EXPECT_EQ(Get(L"Software\\Kelmora\\Orvath\\S", L"v").second, std::vector<BYTE>{1});
    EXPECT_EQ(Get(L"Software\\Kelmora\\Viewer\\S", L"v").second, std::vector<BYTE>{2});
    EXPECT_TRUE(fs::exists(StoreOf("Orvath")));
    EXPECT_TRUE(fs::exists(StoreOf("Viewer")));
    EXPECT_EQ(ReadFile(StoreOf("Orvath")).find("=hex:02"), std::string::npos);
}

TEST_F(RegistryTest, BothRegistryViewsAreTheSameStore)
{
    HKEY key = nullptr;
    // The key is written through the 32-bit view and read through the 64-bit view and the default
    // one. The flags are accepted but select no separate data.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kHeal, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const BYTE byte = 5;
    EXPECT_EQ(RegSetValueExW(key, L"v", 0, REG_BINARY, &byte, 1), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Get(kHeal, L"v", KEY_READ | KEY_WOW64_64KEY).second, std::vector<BYTE>{5});
    EXPECT_EQ(Get(kHeal, L"v", KEY_READ).second, std::vector<BYTE>{5});
}

TEST_F(RegistryTest, DeletedValuesAndKeysAreGone)
{
    Set(kHeal, L"a", REG_BINARY, {1});
    Set(kHeal, L"b", REG_BINARY, {2});
    HKEY key = nullptr;
    ASSERT_EQ(Open(kHeal, KEY_ALL_ACCESS, key), ERROR_SUCCESS);
    // Deleting ignores case as well: "A" removes "a", and the second attempt finds nothing. The
    // neighbour b must survive the change.
    EXPECT_EQ(RegDeleteValueW(key, L"A"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, L"a"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Get(kHeal, L"a").first, REG_NONE);
    EXPECT_EQ(Get(kHeal, L"b").second, std::vector<BYTE>{2});

    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kHeal), ERROR_SUCCESS);
    // The open handle now names a key that is gone.
    DWORD size = 0;
    // The handle does not keep the deleted key alive; a query through it reports a missing key,
    // and the handle is still closed as usual.
    EXPECT_EQ(RegQueryValueExW(key, L"b", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, MachineWideKeysAreReadOnlyAndAbsentWithoutTheStore)
{
    HKEY key = nullptr;
    // This check stands before the skip because creating a machine-wide key is refused whether or
    // not a store is there.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kelmora\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
    if (fs::exists("/etc/Kelmora/registry.ini"))
        GTEST_SKIP() << "this machine has a machine-wide store";
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kelmora\\Test", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // Deleting an absent key reports that it is not found, where creating one reports that access
    // is denied.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kelmora\\Test"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, HostileStoreLinesAreIgnoredAndTheRestIsRead)
{
    fs::create_directories(StoreOf("Orvath").parent_path());
    // Written directly to the file, past the registry calls. Both kinds of line end are accepted.
    // A bad line costs only itself, while a bad header, empty or with an empty part in its path,
    // also takes the lines below it, so the orphans must not fall to the section before. The
    // second [S] continues the first, and its "good" replaces the earlier one.
    std::ofstream(StoreOf("Orvath"), std::ios::binary) << "garbage before any section\n"
                                                         "[S]\r\n"
                                                         "\"good\"=hex:0102\r\n"
                                                         "\"odd hex\"=hex:010\n"
                                                         "\"bad digit\"=hex:0g\n"
                                                         "\"short dword\"=dword:0102\n"
                                                         "\"empty item\"=multi_sz:\"a\",\"\"\n"
                                                         "\"zero escape\"=sz:\"a\\x00\"\n"
                                                         "\"open quote\"=sz:\"abc\n"
                                                         "\"bad escape\"=sz:\"\\q\"\n"
                                                         "\"trailing\"=sz:\"a\" x\n"
                                                         "\"huge type\"=hex(99999999999):00\n"
                                                         "\"no type\"=01\n"
                                                         "[]\n"
                                                         "\"orphan\"=hex:01\n"
                                                         "[S\\\\T]\n"
                                                         "\"orphan2\"=hex:01\n"
                                                         "[S]\n"
                                                         "\"text\"=sz:\"x\\ty\"\n"
                                                         "\"good\"=hex:03\n";
    const wchar_t* key = L"Software\\Kelmora\\Orvath\\S";
    EXPECT_EQ(Get(key, L"good").second, std::vector<BYTE>{3});   // the later line wins
    EXPECT_EQ(Get(key, L"text").second, Sz(u"x\ty"));
    for (const wchar_t* name : {L"odd hex", L"bad digit", L"short dword", L"empty item", L"zero escape", L"open quote",
                                L"bad escape", L"trailing", L"huge type", L"no type", L"orphan", L"orphan2"})
        EXPECT_EQ(Get(key, name).first, REG_NONE) << fs::path(name).string();

    // The next write keeps what was read and drops the rest.
    Set(key, L"new", REG_BINARY, {4});
    // The store is written anew from the values that were understood, so a single write drops the
    // unreadable lines for good.
    const std::string store = ReadFile(StoreOf("Orvath"));
    EXPECT_NE(store.find("\"good\"=hex:03\n"), std::string::npos);
    EXPECT_EQ(store.find("garbage"), std::string::npos);
    EXPECT_EQ(Get(key, L"text").second, Sz(u"x\ty"));
}

TEST_F(RegistryTest, AnOversizedStoreIsNeitherReadNorOverwritten)
{
    fs::create_directories(StoreOf("Orvath").parent_path());
    std::ofstream(StoreOf("Orvath"), std::ios::binary) << "[S]\n\"v\"=hex:01\n";
    // One byte over the limit. The file begins with a valid section and value, so it is the size
    // that gets it refused and not the content.
    fs::resize_file(StoreOf("Orvath"), kMaxStoreBytes + 1);   // sparse: cheap
    HKEY key = nullptr;
    EXPECT_EQ(Open(L"Software\\Kelmora\\Orvath\\S", KEY_READ, key), ERROR_FILE_NOT_FOUND);
    // Reading may treat the store as absent, but a write must fail: it would replace content that
    // was never read.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\T", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_FILE_INVALID);
    EXPECT_EQ(fs::file_size(StoreOf("Orvath")), kMaxStoreBytes + 1);
}

// A FIFO at the store's name holds no values: the program reads its
// settings at start-up and in every dialog that remembers one, and a read
// that waited for a writer would hold it there for ever.
TEST_F(RegistryTest, AStoreThatIsAFifoIsRefusedWithoutWaiting)
{
    fs::create_directories(StoreOf("Orvath").parent_path());
    ASSERT_EQ(::mkfifo(StoreOf("Orvath").c_str(), 0600), 0);
    // The call runs on a thread of its own, so that one which did block would not hold up the
    // test's thread.
    auto opening = std::async(std::launch::async, [] {
        HKEY key = nullptr;
        return Open(L"Software\\Kelmora\\Orvath\\S", KEY_READ, key);
    });
    ASSERT_TRUE(VyTest::EndsWithoutAWriter(opening, StoreOf("Orvath"))) << "the read waits for a writer";
    EXPECT_EQ(opening.get(), ERROR_FILE_NOT_FOUND);
    auto creating = std::async(std::launch::async, [] {
        HKEY key = nullptr;
        return RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kelmora\\Orvath\\T", 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr);
    });
    ASSERT_TRUE(VyTest::EndsWithoutAWriter(creating, StoreOf("Orvath"))) << "the write waits for a writer";
    // The split is the same as for an oversized store: opening finds no key, creating reports an
    // invalid file.
    EXPECT_EQ(creating.get(), ERROR_FILE_INVALID);
    // The write must not have put a regular file in the place of the FIFO.
    EXPECT_TRUE(fs::is_fifo(StoreOf("Orvath")));
}

// Runs `child` in a forked process and returns its exit status.
template <class Child>
int RunInChild(Child&& child)
{
    // The child inherits the environment and so works on the same store. It leaves through _exit,
    // which runs no exit handlers and does not flush output buffers copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal is reported as 200 plus its number, well apart from the small codes the
    // child returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + WTERMSIG(status);
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldStoreWholeAndNoTemporaryFile)
{
    Set(kHeal, L"Resolution", REG_BINARY, {0xC8, 0, 0, 0});
    const std::string before = ReadFile(StoreOf("Orvath"));

    // The child may write only small files: the rewrite of the store with a
    // large value fails part way.
    const int status = RunInChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, writing past 4096 bytes fails with an error instead of ending the
        // process. The limit holds for the child alone, so the parent can go on writing.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        HKEY key = nullptr;
        // The child reports by exit code, because an expectation that failed in it would not reach
        // the parent's results.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kHeal, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return 1;
        // As hex this takes 200000 digits, far beyond the 4096 bytes allowed, so the failure is
        // certain.
        const std::vector<BYTE> big(100000, 0xAB);
        const LSTATUS result = RegSetValueExW(key, L"Big", 0, REG_BINARY, big.data(), static_cast<DWORD>(big.size()));
        return result == ERROR_WRITE_FAULT ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(StoreOf("Orvath")), before);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(StoreOf("Orvath").parent_path()))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    // The lock file is meant to remain; any other entry would be a leftover of the failed write.
    EXPECT_EQ(entries, (std::vector<std::string>{"registry.ini", "registry.ini.lock"}));
    EXPECT_EQ(Get(kHeal, L"Resolution").second, (std::vector<BYTE>{0xC8, 0, 0, 0}));
}

TEST_F(RegistryTest, ConcurrentWritersOfSeveralProcessesLoseNoValue)
{
    constexpr int kWriters = 3;
    constexpr int kValues = 15;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w)
    {
        // Processes are used instead of threads because the lock has to hold between separate
        // programs. Each write replaces the whole store, so two writers starting from the same
        // content would lose one of their values.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // At most one failure is counted per round, so the total stays within 15 and fits in
            // an exit status.
            int failures = 0;
            for (int i = 0; i < kValues; ++i)
            {
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, kHeal, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
                    ERROR_SUCCESS)
                {
                    ++failures;
                    continue;
                }
                // The writer's number is part of the name, so no two processes write the same
                // value and all 45 must be there at the end.
                const std::wstring name = L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i);
                const BYTE byte = static_cast<BYTE>(i);
                failures += RegSetValueExW(key, name.c_str(), 0, REG_BINARY, &byte, 1) != ERROR_SUCCESS;
                RegCloseKey(key);
            }
            ::_exit(failures);
        }
        children.push_back(pid);
    }
    // All children are waited for before reading, so the check below sees the finished store and
    // no process is left over.
    for (const pid_t pid : children)
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i)
        {
            const std::wstring name = L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i);
            // The byte is the round number, so w2_14 must hold 14; a lost value would come back
            // with no bytes.
            EXPECT_EQ(Get(kHeal, name.c_str()).second, std::vector<BYTE>{static_cast<BYTE>(i)});
        }
}

} // namespace
