/*
 * Checks the string, path, conversion, resource-text, menu, random-number and file helpers of the
 * Vy namespace against exact expected results, mostly through tables of cases run in a loop. Some
 * of these helpers depend on state that lasts for the whole process: the registered string tables,
 * the chosen language, the random source and the current application object. Tests of that state
 * save and restore it, reseed it, or run in a fresh child process when the very first use matters.
 * File tests work below a temporary folder that a fixture makes and removes for each test. The
 * code expects a POSIX system with 32-bit wchar_t and UTF-8 as the narrow encoding.
 */
#include "core/base/StringUtil.h"

#include "platform/mfc/CMenu.h"
#include "platform/mfc/CWinApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Wide text from UTF-8 bytes (test literals are written as UTF-8 escapes so the
// expected bytes are visible).
std::wstring W(const std::string& utf8)
{
    std::wstring out;
    // The result flag is ignored, so malformed bytes would show up as U+FFFD in the returned text
    // rather than as an error.
    Vy::ConvertUTF82Unicode(utf8, out);
    return out;
}

// ---------------------------------------------------------------- path splits

struct NameSplitCase
{
    // The three fields are also reused with other meanings: the ConnectPath table stores the
    // second argument in dir and the expected result in name.
    std::wstring path;
    std::wstring dir;
    std::wstring name;
};

// The cut falls just behind the last separator, and the separator stays with the folder: in
// "C:\a\b.stl" it is at index 4, so five characters go to dir. A colon counts only at index 1,
// which is why "ab:c.stl" stays whole. In every case dir followed by name gives back the path.
TEST(StringUtilPathTest, SplitFileNameCutsAfterTheLastSeparatorBeyondIndexZero)
{
    const NameSplitCase cases[] = {
        {L"C:\\a\\b.stl", L"C:\\a\\", L"b.stl"},
        {L"C:b", L"C:", L"b"},                       // a drive's ':' is a separator
        {L"/tmp/a:b.stl", L"/tmp/", L"a:b.stl"},     // elsewhere ':' is part of a name
        {L"ab:c.stl", L"", L"ab:c.stl"},
        {L"C:\\a:b\\c", L"C:\\a:b\\", L"c"},
        {L"a\\", L"a\\", L""},
        {L"C:\\a\\", L"C:\\a\\", L""},
        {L"b.stl", L"", L"b.stl"},
        {L"\\b.stl", L"", L"\\b.stl"},               // separator only at index 0
        {L"/b.stl", L"", L"/b.stl"},
        {L"", L"", L""},
        {L"/home/u/model.stl", L"/home/u/", L"model.stl"},
        {L"a/b\\c", L"a/b\\", L"c"},                 // both slashes, the last wins
        {L"C:\\x.y\\file", L"C:\\x.y\\", L"file"},   // dots in folder names do not matter
        {L"//", L"//", L""},
    };
    for (const NameSplitCase& c : cases)
    {
        // Both outputs start with old text, so a split that leaves an output untouched instead of
        // emptying it fails the cases that expect "".
        std::wstring dir = L"old", name = L"old";
        EXPECT_TRUE(Vy::SplitFileName(c.path, dir, name));
        EXPECT_EQ(dir, c.dir) << "path " << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(name, c.name) << "path " << std::string(c.path.begin(), c.path.end());
    }
}

// dotInStem selects which half receives the dot; in both modes stem followed by ext equals the
// original path.
struct ExtensionSplitCase
{
    std::wstring path;
    bool dotInStem;
    std::wstring stem;
    std::wstring ext;
};

// Only a dot at index 0 of the whole string is passed over. In "C:\dir\.hidden" the dot follows a
// separator but is not at index 0, so it still cuts. For "a.b.stl" the dot at index 3 gives "a.b"
// and ".stl", or "a.b." and "stl" when the stem keeps the dot.
TEST(StringUtilPathTest, SplitFileExtensionCutsAtTheLastDotOfTheWholePath)
{
    const ExtensionSplitCase cases[] = {
        {L"C:\\x.y\\file", false, L"C:\\x", L".y\\file"},   // the search crosses separators
        {L"a.b.stl", false, L"a.b", L".stl"},
        {L"a.b.stl", true, L"a.b.", L"stl"},
        {L".ini", false, L".ini", L""},                     // dot only at index 0
        {L".ini", true, L".ini", L""},
        {L"file", false, L"file", L""},
        {L"file", true, L"file", L""},
        {L"a.", false, L"a", L"."},
        {L"a.", true, L"a.", L""},
        {L"C:\\dir\\.hidden", false, L"C:\\dir\\", L".hidden"},
        {L"/tmp/model.STL", true, L"/tmp/model.", L"STL"},
        {L"", false, L"", L""},
    };
    for (const ExtensionSplitCase& c : cases)
    {
        std::wstring stem = L"old", ext = L"old";
        EXPECT_TRUE(Vy::SplitFileExtension(c.path, stem, ext, c.dotInStem));
        // Copying wide characters one by one into a narrow string suits these labels because the
        // paths in the table are all ASCII.
        const std::string label = std::string(c.path.begin(), c.path.end()) + (c.dotInStem ? " (dot in stem)" : "");
        EXPECT_EQ(stem, c.stem) << label;
        EXPECT_EQ(ext, c.ext) << label;
    }
}

// Callers may pass one string as both input and output. A split that wrote its first output before
// taking the second part from the input would lose the file name here, so each output position is
// tried as the alias.
TEST(StringUtilPathTest, SplitsMayWriteIntoTheirOwnInput)
{
    std::wstring path = L"C:\\a\\b.stl";
    std::wstring name;
    Vy::SplitFileName(path, path, name);
    EXPECT_EQ(path, L"C:\\a\\");
    EXPECT_EQ(name, L"b.stl");

    // With no separator the name is the whole input, so the aliased string has to survive being
    // assigned to itself.
    std::wstring bare = L"b.stl";
    std::wstring dir;
    Vy::SplitFileName(bare, dir, bare);
    EXPECT_EQ(dir, L"");
    EXPECT_EQ(bare, L"b.stl");

    std::wstring file = L"x.obj";
    std::wstring stem;
    Vy::SplitFileExtension(file, stem, file, false);
    EXPECT_EQ(stem, L"x");
    EXPECT_EQ(file, L".obj");
}

// Every byte of a multi-byte UTF-8 character is 0x80 or higher, so a bytewise search for a
// backslash, colon or dot cannot match inside a character. In encodings such as Shift-JIS the
// second byte of a character can equal a backslash, and the same search would cut it in two.
TEST(StringUtilPathTest, NarrowSplitsKeepJapaneseUtf8Text)
{
    // "C:\データ\模型.stl"
    const std::string folder = "C:\\\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF\\";
    const std::string file = "\xE6\xA8\xA1\xE5\x9E\x8B.stl";
    std::string dir, name;
    EXPECT_TRUE(Vy::SplitFileName(folder + file, dir, name));
    EXPECT_EQ(dir, folder);
    EXPECT_EQ(name, file);

    std::string stem, ext;
    EXPECT_TRUE(Vy::SplitFileExtension(folder + file, stem, ext, false));
    EXPECT_EQ(stem, folder + "\xE6\xA8\xA1\xE5\x9E\x8B");
    EXPECT_EQ(ext, ".stl");
    EXPECT_TRUE(Vy::SplitFileExtension(folder + file, stem, ext, true));
    EXPECT_EQ(stem, folder + "\xE6\xA8\xA1\xE5\x9E\x8B.");
    EXPECT_EQ(ext, "stl");
}

// The result is what SplitFileExtension gives as the stem with its dot, followed by the new
// extension. Without a usable dot the stem is the whole path, so the new text is simply appended.
TEST(StringUtilPathTest, ConvertExtReplacesTheTextAfterTheLastDot)
{
    EXPECT_EQ(Vy::ConvertExt(L"C:\\a\\b.stl", L"obj"), L"C:\\a\\b.obj");
    EXPECT_EQ(Vy::ConvertExt(L"a.b.stl", L"ply"), L"a.b.ply");
    EXPECT_EQ(Vy::ConvertExt(L"noext", L"obj"), L"noextobj");   // no dot is added
    EXPECT_EQ(Vy::ConvertExt(L".ini", L"bak"), L".inibak");
    EXPECT_EQ(Vy::ConvertExt(L"a.stl", L""), L"a.");
}

struct ExtensionTestCase
{
    std::wstring path;
    std::wstring ext;
    bool expected;
};

// The text compared is what follows the last dot, under the same rules as SplitFileExtension:
// "C:\x.y\file" has the extension "y\file". A path without a usable dot has an empty extension and
// therefore matches only "".
TEST(StringUtilPathTest, IsFileExtensionIgnoresAsciiCaseOnly)
{
    const ExtensionTestCase cases[] = {
        {L"a.STL", L"stl", true},
        {L"x.Stl", L"STL", true},
        {L"/home/u/Model.sTl", L"StL", true},
        {L"a.stl", L".stl", false},   // the extension is given without its dot
        {L"noext", L"", true},
        {L"a.stl", L"", false},
        {L"a.stlx", L"stl", false},
        {L"a.st", L"stl", false},
        {L"a.", L"", true},
        {L".stl", L"stl", false},     // a leading dot is no extension
        {L"C:\\x.y\\file", L"Y\\FILE", true},
        {L"a.\u00C4", L"\u00E4", false},   // A-umlaut is not folded
        {L"a.\u00C4", L"\u00C4", true},
    };
    // Narrowing the non-ASCII cases garbles their label, which affects the failure message only,
    // not the comparison.
    for (const ExtensionTestCase& c : cases)
        EXPECT_EQ(Vy::IsFileExtension(c.path, c.ext), c.expected)
            << std::string(c.path.begin(), c.path.end()) << " vs " << std::string(c.ext.begin(), c.ext.end());

    // "モデル.STL"
    EXPECT_TRUE(Vy::IsFileExtension(std::string("\xE3\x83\xA2\xE3\x83\x87\xE3\x83\xAB.STL"), std::string("stl")));
    EXPECT_FALSE(Vy::IsFileExtension(std::string("a.stl"), std::string("obj")));
}

// A separator already ending the first part is kept, otherwise '/' is inserted, whatever style the
// path uses. One leading separator of the second part is dropped, so "C:\a" and "\b" give
// "C:\a/b". None of this applies when either part is empty.
TEST(StringUtilPathTest, ConnectPathPutsExactlyOneSeparatorBetweenItsArguments)
{
    const NameSplitCase cases[] = {   // first, second, expected
        {L"C:\\a\\", L"b", L"C:\\a\\b"},
        {L"C:\\a\\", L"\\b", L"C:\\a\\b"},
        {L"C:\\a", L"\\b", L"C:\\a/b"},
        {L"/tmp", L"b", L"/tmp/b"},
        {L"/tmp", L"/b", L"/tmp/b"},
        {L"/tmp/", L"/b", L"/tmp/b"},
        {L"a", L"\\\\b", L"a/\\b"},    // only one leading separator is dropped
        {L"", L"\\b", L"\\b"},         // an empty part gives the other unchanged
        {L"a\\", L"", L"a\\"},
        {L"", L"", L""},
        {L"C:", L"b", L"C:/b"},        // ':' does not end a folder here
    };
    for (const NameSplitCase& c : cases)
        EXPECT_EQ(Vy::ConnectPath(c.path, c.dir), c.name)
            << std::string(c.path.begin(), c.path.end()) << " + " << std::string(c.dir.begin(), c.dir.end());
}

// The path loses one trailing backslash and is then split as SplitFileName would do it. "C:\a\b\"
// becomes "C:\a\b" and yields "C:\a\" and "b", while "C:\" becomes "C:", which is all folder and
// leaves no name.
TEST(StringUtilPathTest, GetParentDirDropsOneTrailingBackslashOnly)
{
    const NameSplitCase cases[] = {   // path, parent, name
        {L"C:\\a\\b\\", L"C:\\a\\", L"b"},
        {L"C:\\a\\b", L"C:\\a\\", L"b"},
        {L"C:\\a\\b\\\\", L"C:\\a\\b\\", L""},
        {L"C:\\", L"C:", L""},
        {L"/a/b/", L"/a/b/", L""},   // a trailing slash stays
        {L"/a/b", L"/a/", L"b"},
        {L"b", L"", L"b"},
        {L"", L"", L""},
    };
    for (const NameSplitCase& c : cases)
    {
        std::wstring parent, name;
        // The return value tells whether a name was found; the outputs are filled in either case,
        // so a false result still carries the parent.
        EXPECT_EQ(Vy::GetParentDir(c.path, parent, name), !c.name.empty()) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(parent, c.dir) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(name, c.name) << std::string(c.path.begin(), c.path.end());
    }
}

TEST(StringUtilPathTest, TrailingCharacterHelpers)
{
    // The text ends in two backslashes and one call takes away just one; a forward slash and an
    // empty string are left as they are.
    std::wstring s = L"C:\\a\\\\";
    Vy::EraseLastBackSlash(s);
    EXPECT_EQ(s, L"C:\\a\\");
    s = L"/a/";
    Vy::EraseLastBackSlash(s);
    EXPECT_EQ(s, L"/a/");
    s.clear();
    Vy::EraseLastBackSlash(s);
    EXPECT_EQ(s, L"");

    // On an empty string the output keeps its earlier value, so a caller has to look at the result
    // before using the character.
    wchar_t c = L'?';
    EXPECT_FALSE(Vy::GetLastChar(L"", c));
    EXPECT_EQ(c, L'?');
    EXPECT_TRUE(Vy::GetLastChar(L"ab\u30EB", c));
    EXPECT_EQ(c, L'\u30EB');
}

// ---------------------------------------------------------------- conversions

TEST(StringUtilTextTest, JapaneseTextRoundTripsThroughBothNarrowForms)
{
    // "日本語のSTLファイル" and an emoji above U+FFFF
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAESTL\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"
                             "\xF0\x9F\x98\x80";
    // The emoji is a single wchar_t here because wchar_t holds 32 bits; with 16-bit units it would
    // be a surrogate pair.
    const std::wstring wide = L"\u65E5\u672C\u8A9E\u306ESTL\u30D5\u30A1\u30A4\u30EB\U0001F600";

    std::wstring fromUtf8, fromMbs;
    EXPECT_TRUE(Vy::ConvertUTF82Unicode(utf8, fromUtf8));
    // The MBS functions are expected to treat narrow text as UTF-8 too, so both pairs of
    // conversions must agree byte for byte.
    EXPECT_TRUE(Vy::ConvertMBS2Unicode(utf8, fromMbs));
    EXPECT_EQ(fromUtf8, wide);
    EXPECT_EQ(fromMbs, wide);

    std::string toUtf8, toMbs;
    EXPECT_TRUE(Vy::ConvertUnicode2UTF8(wide, toUtf8));
    EXPECT_TRUE(Vy::ConvertUnicode2MBS(wide, toMbs));
    EXPECT_EQ(toUtf8, utf8);
    EXPECT_EQ(toMbs, utf8);

    EXPECT_EQ(Vy::CreateUnicodeString(utf8), wide);
    EXPECT_EQ(Vy::CreateMBSString(wide), utf8);
}

// Conversion ends at the first zero character as it would for a C string, and that still counts as
// success. The explicit lengths are needed to build such input, since a plain literal would
// already end at the zero.
TEST(StringUtilTextTest, ConversionsStopAtTheFirstZeroAndReplaceTheOutput)
{
    std::wstring wide = L"previous";
    EXPECT_TRUE(Vy::ConvertUTF82Unicode(std::string("ab\0cd", 5), wide));
    EXPECT_EQ(wide, L"ab");
    // Empty input must clear the earlier output, not leave it standing.
    EXPECT_TRUE(Vy::ConvertMBS2Unicode(std::string(), wide));
    EXPECT_EQ(wide, L"");

    std::string narrow = "previous";
    EXPECT_TRUE(Vy::ConvertUnicode2UTF8(std::wstring(L"x\0y", 3), narrow));
    EXPECT_EQ(narrow, "x");
    EXPECT_TRUE(Vy::ConvertUnicode2MBS(std::wstring(), narrow));
    EXPECT_EQ(narrow, "");
}

// One expected text serves both the UTF-8 and the MBS conversion, which must repair bad input in
// the same way.
struct InvalidUtf8Case
{
    std::string bytes;
    std::wstring expected;
};

// Bytes that form a valid beginning of a character share one U+FFFD, and each other bad byte gets
// its own. E3 81 could start a character, so it gives one. After ED only 80 to 9F may follow, so
// ED A0 80 breaks at once and gives three; F4 allows only 80 to 8F, so F4 90 80 80 gives four.
TEST(StringUtilTextTest, InvalidUtf8BecomesOneReplacementPerMaximalSubpart)
{
    // Literals such as "\xE3\x81" "A" are split on purpose: a hex escape takes in all hex digits
    // that follow it, so an unsplit A would become part of the escape.
    const InvalidUtf8Case cases[] = {
        {"\xE3\x81" "A", L"\uFFFD" L"A"},                 // truncated three-byte sequence
        {"\xC0\x80", L"\uFFFD\uFFFD"},                     // overlong zero
        {"\xFF" "b", L"\uFFFD" L"b"},
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},           // an encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\x80\xE6\x97\xA5", L"\uFFFD\u65E5"},             // stray continuation, then a valid character
    };
    for (const InvalidUtf8Case& c : cases)
    {
        std::wstring utf8Out, mbsOut;
        EXPECT_TRUE(Vy::ConvertUTF82Unicode(c.bytes, utf8Out));
        EXPECT_TRUE(Vy::ConvertMBS2Unicode(c.bytes, mbsOut));
        EXPECT_EQ(utf8Out, c.expected);
        EXPECT_EQ(mbsOut, c.expected);
    }
}

// Wide text may hold UTF-16 units even though wchar_t is wider. D83D and DE00 combine as 0x10000 +
// 0x3D * 0x400 + 0x200 = 0x1F600, giving the same four bytes as the single code point. Units that
// form no character become U+FFFD, and the call still reports success.
TEST(StringUtilTextTest, WideTextFromUtf16UnitsEncodesAsTheOtherSystemDoes)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case
    {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},   // a surrogate pair is one code point
        {{wchar_t(0xD800), L'a'}, replacement + "a"},                // unpaired high surrogate
        {{L'a', wchar_t(0xDC00)}, "a" + replacement},                // unpaired low surrogate
        {{wchar_t(0xDE00), wchar_t(0xD83D)}, replacement + replacement},   // wrong order
        {{wchar_t(0x110000)}, replacement},                          // no such code point
    };
    for (const Case& c : cases)
    {
        std::string out;
        EXPECT_TRUE(Vy::ConvertUnicode2UTF8(c.wide, out));
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(StringUtilTextTest, HexTextRoundTripsEveryByteValue)
{
    // All 256 values are covered, so each upper and lower hex digit occurs in every position, in
    // both directions.
    std::vector<BYTE> all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<size_t>(i)] = static_cast<BYTE>(i);

    std::string narrow = "stale";
    std::wstring wide = L"stale";
    EXPECT_TRUE(Vy::ConvertBytes2MBS(all, narrow));
    EXPECT_TRUE(Vy::ConvertBytes2Unicode(all, wide));
    ASSERT_EQ(narrow.size(), 512u);
    EXPECT_EQ(narrow.substr(0, 8), "00010203");
    // Each byte takes two digits, so offset 504 is where byte 252, hexadecimal FC, begins.
    EXPECT_EQ(narrow.substr(504), "FCFDFEFF");
    EXPECT_EQ(wide, std::wstring(narrow.begin(), narrow.end()));

    std::vector<BYTE> back;
    EXPECT_TRUE(Vy::ConvertMBS2Bytes(narrow, back));
    EXPECT_EQ(back, all);
    // Emptied so that the second parser cannot pass on the bytes the first one left behind.
    back.clear();
    EXPECT_TRUE(Vy::ConvertUnicode2Bytes(wide, back));
    EXPECT_EQ(back, all);

    std::string text = "stale";
    EXPECT_TRUE(Vy::ConvertBytes2MBS({0x01, 0xAB}, text));
    EXPECT_EQ(text, "01AB");
    // No bytes is valid input: the call succeeds and replaces the old text with an empty string.
    EXPECT_TRUE(Vy::ConvertBytes2MBS({}, text));
    EXPECT_EQ(text, "");
}

struct HexParseCase
{
    std::string text;
    bool ok;
    std::vector<BYTE> bytes;
};

// The parsers take only 0-9 and A-F in pairs, matching what the writers produce. Any failure
// leaves the output empty, even when a valid pair came first: "12-4" must not hand back the byte
// 0x12.
TEST(StringUtilTextTest, HexParsersAcceptOnlyEvenUpperCaseDigits)
{
    const HexParseCase cases[] = {
        {"", true, {}},
        {"01AB", true, {0x01, 0xAB}},
        {"FF00", true, {0xFF, 0x00}},
        {"0a", false, {}},      // lower-case digit
        {"ABC", false, {}},     // odd length
        {"0G", false, {}},
        {"AB 1", false, {}},
        {"12-4", false, {}},
        {std::string("1\0", 2), false, {}},
    };
    for (const HexParseCase& c : cases)
    {
        // The outputs start with bytes in them, so both a missing clear on failure and appending
        // on success would be noticed.
        std::vector<BYTE> narrowOut = {0x55, 0x66};
        std::vector<BYTE> wideOut = {0x55, 0x66};
        EXPECT_EQ(Vy::ConvertMBS2Bytes(c.text, narrowOut), c.ok) << c.text;
        EXPECT_EQ(narrowOut, c.bytes) << c.text;
        EXPECT_EQ(Vy::ConvertUnicode2Bytes(std::wstring(c.text.begin(), c.text.end()), wideOut), c.ok) << c.text;
        EXPECT_EQ(wideOut, c.bytes) << c.text;
    }
    // Full-width digits and a character whose low bits look like a digit.
    std::vector<BYTE> out = {1};
    EXPECT_FALSE(Vy::ConvertUnicode2Bytes(L"\uFF10\uFF11", out));
    EXPECT_TRUE(out.empty());
    // The low 16 bits of 0x10030 are 0x0030, the code of '0', so a parser that narrowed the
    // character before testing it would wrongly accept this text.
    EXPECT_FALSE(Vy::ConvertUnicode2Bytes(std::wstring{wchar_t(0x10030), L'0'}, out));
}

// The flag chooses the direction, true for upper case and false for lower. Letters outside ASCII
// keep their case, so this folding does not make the two forms of A-umlaut equal.
TEST(StringUtilTextTest, CaseFoldingTouchesAsciiLettersOnly)
{
    const std::wstring mixed = L"Ab-\u00E4\u00C4z\u30D5";
    EXPECT_EQ(Vy::CreateCIString(mixed, true), L"AB-\u00E4\u00C4Z\u30D5");
    EXPECT_EQ(Vy::CreateCIString(mixed, false), L"ab-\u00E4\u00C4z\u30D5");

    // The characters @ [ ` { sit directly beside A, Z, a and z in ASCII, so a range check that is
    // off by one would change one of them.
    std::wstring s = L"AbZ@[`{\u00C4";
    Vy::ToLower(s);
    EXPECT_EQ(s, L"abz@[`{\u00C4");
}

// ---------------------------------------------------------------- string tables

constexpr UINT kBoth = 0x7F000001;          // both languages, in the library
// The ids name where a text is registered: one language only, both, both modules, or nowhere. The
// tables filled in SetUp must keep to this, or the fallback cases lose their meaning.
constexpr UINT kEnglishOnly = 0x7F000002;
constexpr UINT kJapaneseOnly = 0x7F000003;
constexpr UINT kInBothModules = 0x7F000004;  // the program's English beats the library's Japanese
constexpr UINT kAbsent = 0x7F0000FF;

// Registers a small set of library and program texts before each test and puts the process-wide
// language back afterwards.
class StringTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before anything changes, so that TearDown restores the language other tests in this
        // process started with.
        saved_ = Vy::GetResourceLanguage();
        // The registry lives for the whole process: registering the same
        // table again is allowed, so every test may do it.
        const Vy::ResourceStringEntry libraryJapanese[] = {
            {kBoth, L"\u30E1\u30C3\u30B7\u30E5"},   // "メッシュ"
            {kJapaneseOnly, L"\u65E5\u672C\u8A9E"},
            {kInBothModules, L"\u30E9\u30A4\u30D6\u30E9\u30EA"},
        };
        const Vy::ResourceStringEntry libraryEnglish[] = {
            {kBoth, L"Mesh"},
            {kEnglishOnly, L"English only"},
        };
        const Vy::ResourceStringEntry programEnglish[] = {
            {kInBothModules, L"Program"},
        };
        // The same table name is used for both library languages; tables under one name may differ
        // in language, but their module has to stay the same, as a later test checks.
        Vy::RegisterStringTable(L"StringUtilTest.Library", Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese,
                                libraryJapanese);
        Vy::RegisterStringTable(L"StringUtilTest.Library", Vy::ResourceModule::Library, Vy::ResourceLanguage::English,
                                libraryEnglish);
        Vy::RegisterStringTable(L"StringUtilTest.Program", Vy::ResourceModule::Program, Vy::ResourceLanguage::English,
                                programEnglish);
    }
    void TearDown() override { Vy::SetResourceLanguage(saved_); }

private:
    Vy::ResourceLanguage saved_ = Vy::ResourceLanguage::English;
};

// The module is decided before the language: a program text wins even in the wrong language.
// Within a module the preferred language comes first, then the other. For kInBothModules with
// Japanese preferred, the result is therefore "Program" and not the library's Japanese text. An
// unknown id gives an empty string.
TEST_F(StringTableTest, PicksThePreferredLanguageAndFallsBackToAnother)
{
    struct Case
    {
        Vy::ResourceLanguage preferred;
        UINT id;
        std::wstring expected;
    };
    const Case cases[] = {
        {Vy::ResourceLanguage::Japanese, kBoth, L"\u30E1\u30C3\u30B7\u30E5"},
        {Vy::ResourceLanguage::English, kBoth, L"Mesh"},
        {Vy::ResourceLanguage::Japanese, kEnglishOnly, L"English only"},
        {Vy::ResourceLanguage::English, kJapaneseOnly, L"\u65E5\u672C\u8A9E"},
        {Vy::ResourceLanguage::Japanese, kInBothModules, L"Program"},   // module first, then language
        {Vy::ResourceLanguage::English, kInBothModules, L"Program"},
        {Vy::ResourceLanguage::Japanese, kAbsent, L""},
        {Vy::ResourceLanguage::English, kAbsent, L""},
    };
    for (const Case& c : cases)
    {
        // The language is looked up at each load, so switching it takes effect on texts that were
        // registered earlier.
        Vy::SetResourceLanguage(c.preferred);
        EXPECT_EQ(Vy::GetResourceLanguage(), c.preferred);
        EXPECT_EQ(Vy::LoadResourceString(c.id), c.expected) << "id " << c.id;
    }
}

// A rejected table must leave nothing behind. Each attempt includes the otherwise unused kFresh
// id, so any entry stored before the conflict was noticed would be found by the lookup at the end.
TEST_F(StringTableTest, ContradictingRegistrationIsRejectedWhole)
{
    constexpr UINT kFresh = 0x7F000010;
    // The new entry stands ahead of the conflicting one, so code that stored entries while still
    // checking them would leave kFresh registered.
    const Vy::ResourceStringEntry clash[] = {
        {kFresh, L"new"},
        {kBoth, L"Not mesh"},
    };
    EXPECT_THROW(Vy::RegisterStringTable(L"StringUtilTest.Library", Vy::ResourceModule::Library,
                                         Vy::ResourceLanguage::English, clash),
                 std::invalid_argument);
    // One id with two different texts inside a single table is a contradiction as well, even
    // though neither was registered before.
    const Vy::ResourceStringEntry twice[] = {
        {kFresh, L"one"},
        {kFresh, L"two"},
    };
    EXPECT_THROW(Vy::RegisterStringTable(L"StringUtilTest.Library", Vy::ResourceModule::Library,
                                         Vy::ResourceLanguage::English, twice),
                 std::invalid_argument);
    // Here the entry itself is new; the conflict is that this table name already belongs to the
    // library module.
    const Vy::ResourceStringEntry otherKind[] = {{kFresh, L"new"}};
    EXPECT_THROW(Vy::RegisterStringTable(L"StringUtilTest.Library", Vy::ResourceModule::Program,
                                         Vy::ResourceLanguage::English, otherKind),
                 std::invalid_argument);

    Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    // Empty because all three registrations failed, while the earlier text for kBoth is still the
    // original one.
    EXPECT_EQ(Vy::LoadResourceString(kFresh), L"");
    EXPECT_EQ(Vy::LoadResourceString(kBoth), L"Mesh");
}

// A null pointer stands for an unset variable and "" for one that is set but empty; both must be
// passed over, but they are different states of the environment.
struct LocaleCase
{
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    Vy::ResourceLanguage expected;
};

// The language is chosen once per process, so each case runs in a fresh one.
bool DefaultLanguageIs(const LocaleCase& c)
{
    // The last argument of setenv allows overwriting, and null removes the variable, so nothing
    // inherited from the parent's environment can decide a case.
    auto put = [](const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    };
    // All three variables must be in place before GetResourceLanguage is called, because the first
    // call fixes the choice for the process.
    put("LC_ALL", c.lcAll);
    put("LC_MESSAGES", c.lcMessages);
    put("LANG", c.lang);
    return Vy::GetResourceLanguage() == c.expected;
}

TEST(StringTableDeathTest, DefaultLanguageComesFromTheFirstSetMessageLocale)
{
    // In this style the child starts the test program anew instead of continuing a forked copy, so
    // it does not inherit a language that an earlier test already caused to be chosen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The order is LC_ALL, LC_MESSAGES, LANG. The first value that is not empty decides alone: "C"
    // in LC_MESSAGES gives English although LANG asks for Japanese. With nothing set the result is
    // English.
    const LocaleCase cases[] = {
        {"ja_JP.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Vy::ResourceLanguage::Japanese},
        {"", "", "ja_JP.UTF-8", Vy::ResourceLanguage::Japanese},   // empty values are skipped
        {nullptr, "C", "ja_JP.UTF-8", Vy::ResourceLanguage::English},
        {nullptr, nullptr, nullptr, Vy::ResourceLanguage::English},
    };
    // The child reports its answer through the exit code, and _Exit ends it without running static
    // destructors or exit handlers.
    for (const LocaleCase& c : cases)
        EXPECT_EXIT(std::_Exit(DefaultLanguageIs(c) ? 0 : 1), ::testing::ExitedWithCode(0), "")
            << "LANG " << (c.lang ? c.lang : "(unset)");
}

// ---------------------------------------------------------------- menus, application

TEST(StringUtilFrameworkTest, TheMenuHoldingAnItemIsFoundDepthFirst)
{
    // bar: File (popup: 100, Recent (popup: 110, 111)), 200, Edit (popup: 300, 111)
    CMenu bar, file, recent, edit;
    // Submenus are attached through their handles, and all four menu objects stay alive to the end
    // of the test so that those handles remain valid.
    ASSERT_TRUE(recent.AppendMenu(MF_STRING, 110, L"1"));
    ASSERT_TRUE(recent.AppendMenu(MF_STRING, 111, L"2"));
    ASSERT_TRUE(file.AppendMenu(MF_STRING, 100, L"Open"));
    ASSERT_TRUE(file.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(recent.m_hMenu), L"Recent"));
    ASSERT_TRUE(edit.AppendMenu(MF_STRING, 300, L"Undo"));
    ASSERT_TRUE(edit.AppendMenu(MF_STRING, 111, L"Same id again"));
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(file.m_hMenu), L"File"));
    ASSERT_TRUE(bar.AppendMenu(MF_STRING, 200, L"Run"));
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(edit.m_hMenu), L"Edit"));

    // Id 111 exists in both Recent and Edit. From the bar, File is entered first and Recent within
    // it, so Recent is the answer. The result is the menu directly holding the item, not the bar
    // it was searched from.
    const struct
    {
        UINT id;
        HMENU menu;
    } cases[] = {
        {100, file.m_hMenu},   {110, recent.m_hMenu}, {111, recent.m_hMenu},   // the first found depth first
        {200, bar.m_hMenu},    {300, edit.m_hMenu},   {999, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vy::FindMenuIncludingItem(&bar, c.id), c.menu) << c.id;
    // The same id searched from Edit finds Edit itself, so the answer depends on where the search
    // starts.
    EXPECT_EQ(Vy::FindMenuIncludingItem(&edit, 111), edit.m_hMenu);
    EXPECT_EQ(Vy::FindMenuIncludingItem(nullptr, 100), nullptr);

    // A pop-up item needs a live submenu.
    HMENU gone = nullptr;
    {
        // The menu's handle ends with the object, so after this block the saved value no longer
        // refers to a live menu.
        CMenu temporary;
        gone = temporary.m_hMenu;
    }
    EXPECT_FALSE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(gone), L"Gone"));
    // The refused call must not leave a half-added item: File, Run and Edit are still the only
    // three.
    EXPECT_EQ(bar.GetMenuItemCount(), 3u);
}

TEST(StringUtilFrameworkTest, TheCommonApplicationIsTheApplicationObject)
{
    // This needs a process without any other application object at this point; the pointer follows
    // the lifetime of the CWinApp and goes back to null once it is destroyed.
    EXPECT_EQ(Vy::GetVyCommonApp(), nullptr);
    {
        CWinApp app(L"Orvath");
        EXPECT_EQ(Vy::GetVyCommonApp(), &app);
    }
    EXPECT_EQ(Vy::GetVyCommonApp(), nullptr);
}

// ---------------------------------------------------------------- random source

double Scaled(std::mt19937& engine, double low, double high)
{
    // The engine yields 0 to 2^32 - 1, so the quotient lies in [0, 1). With low -3 and high 5, an
    // output of 2^31 gives -3 + 8 * 0.5 = 1.
    return low + (high - low) * (static_cast<double>(engine()) / 4294967296.0);
}

TEST(StringUtilRandomTest, SeedingRepeatsTheStandardMersenneTwisterSequence)
{
    Vy::SRandom(7);
    // Initialisers in braces are evaluated from left to right, so the array holds the draws in
    // sequence order.
    const double first[3] = {Vy::Random(0, 1), Vy::Random(0, 1), Vy::Random(0, 1)};
    Vy::SRandom(7);
    const double second[3] = {Vy::Random(0, 1), Vy::Random(0, 1), Vy::Random(0, 1)};
    std::mt19937 reference(7);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(first[i], second[i]);
        // Exact equality is intended: the same arithmetic on the same engine output gives the same
        // double, and it also shows that each draw uses up one engine output.
        EXPECT_EQ(first[i], Scaled(reference, 0, 1));
    }

    Vy::SRandom(-1);   // the seed's 32 bits, read unsigned
    std::mt19937 allOnes(0xFFFFFFFFu);
    EXPECT_EQ(Vy::Random(0, 1), Scaled(allOnes, 0, 1));
}

TEST(StringUtilRandomTest, DrawsAreScaledIntoTheHalfOpenRange)
{
    Vy::SRandom(2024);
    std::mt19937 reference(2024);
    // Starting values far outside the range, so the first draw replaces both.
    double lowest = 1e9, highest = -1e9;
    for (int i = 0; i < 20000; ++i)
    {
        const double v = Vy::Random(-3.0, 5.0);
        ASSERT_EQ(v, Scaled(reference, -3.0, 5.0)) << "draw " << i;
        ASSERT_GE(v, -3.0);
        ASSERT_LT(v, 5.0);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_LT(lowest, -2.99);   // the draws cover the range
    EXPECT_GT(highest, 4.99);
    // With equal ends the half-open range holds no number at all; the expected result is then the
    // common value.
    EXPECT_EQ(Vy::Random(2.5, 2.5), 2.5);
}

TEST(StringUtilRandomTest, DrawsStayBelowTheUpperEndOfANarrowRangeFarFromZero)
{
    // Between 1e16 and 1e16 + 2 doubles are 2 apart: the scaled draw rounds
    // to the upper end for about half the engine's outputs, which a caller
    // that counts on [low, high) (an index, a cell) must never see.
    constexpr double low = 1e16, high = 1e16 + 2;
    Vy::SRandom(5);
    std::mt19937 reference(5);
    int roundedUp = 0;
    for (int i = 0; i < 1000; ++i)
    {
        // The interval contains just two representable values, low and high, so this is one or the
        // other. Since Random may not return high, low is the only value that can pass the checks
        // below.
        const double exact = Scaled(reference, low, high);
        const double v = Vy::Random(low, high);
        ASSERT_GE(v, low) << "draw " << i;
        ASSERT_LT(v, high) << "draw " << i;
        if (exact >= high)
            ++roundedUp;
        else
            ASSERT_EQ(v, exact) << "draw " << i;   // every other draw as before
    }
    // About half of the 1000 rounds should round up; the much lower limit only makes sure the test
    // did not pass without meeting the case.
    EXPECT_GT(roundedUp, 100);   // the case did arise
}

// The source is created by the first draw, so these run in fresh processes.
bool FirstDrawsFollowSeedOne()
{
    // Random is called here without SRandom, so its values have to match a source seeded with 1.
    // Any earlier draw in the same process would shift the sequence.
    std::mt19937 reference(1);
    for (int i = 0; i < 3; ++i)
        if (Vy::Random(0, 1) != Scaled(reference, 0, 1))
            return false;
    return true;
}

// Several threads race for the first draw. If creation or drawing were not synchronised, there
// could be a second source, or outputs taken twice or lost, and the collected values would differ
// from one sequence of 16000 draws.
bool ConcurrentFirstDrawsShareSeedOneSequence()
{
    constexpr int kThreads = 8;
    constexpr int kDraws = 2000;
    // Sized before the threads start, so the outer vector never moves and each thread appends only
    // to its own inner one.
    std::vector<std::vector<double>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[static_cast<size_t>(t)].push_back(Vy::Random(0, 1));
        });
    // Every thread has to finish before its values are read below.
    for (std::thread& thread : threads)
        thread.join();

    std::vector<double> all;
    for (const auto& values : drawn)
        all.insert(all.end(), values.begin(), values.end());
    std::vector<double> expected;
    std::mt19937 reference(1);
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(Scaled(reference, 0, 1));
    // Which thread gets which draw is up to the scheduler, so both sides are sorted and compared
    // as collections, not in order.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    return all == expected;
}

TEST(StringUtilRandomDeathTest, FirstDrawWithoutSeedingBehavesAsSeedOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(FirstDrawsFollowSeedOne() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(StringUtilRandomDeathTest, ConcurrentFirstDrawsShareOneSequence)
{
    // A new process is needed because earlier tests have already created and seeded the source,
    // which would leave no first draw to race for.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ConcurrentFirstDrawsShareSeedOneSequence() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- file system

class StringUtilFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and a random number keep runs going on at the same time, and leftovers of
        // an aborted run, from sharing a folder.
        root_ = fs::temp_directory_path() /
                (std::string("StringUtilTest-") + info->name() + "-" + std::to_string(std::random_device()()));
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        // The error code overload keeps a failed clean-up from throwing; the error is ignored
        // because the test's result is already settled.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The wide form of a path below the fixture's folder.
    std::wstring Wide(const fs::path& p) const { return W(p.string()); }

    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before the next step looks at it.
    static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

    // Counts direct children only: folders and links count as one each, and their contents are not
    // entered.
    static size_t CountEntries(const fs::path& dir)
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path root_;
};

TEST_F(StringUtilFileTest, CreateDirectoriesMakesEveryMissingFolder)
{
    const fs::path t2 = root_ / "t1" / "t2";
    EXPECT_TRUE(Vy::CreateDirectories(Wide(t2) + L"/"));
    EXPECT_TRUE(fs::is_directory(t2));
    // A folder that already exists counts as success, so callers need not check first; the
    // trailing slash makes no difference.
    EXPECT_TRUE(Vy::CreateDirectories(Wide(t2) + L"/"));   // nothing missing
    EXPECT_TRUE(Vy::CreateDirectories(Wide(t2)));

    // Japanese folder names reach the file system as UTF-8.
    const std::string data = "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF", model = "\xE6\xA8\xA1\xE5\x9E\x8B";
    EXPECT_TRUE(Vy::CreateDirectories(Wide(root_ / data / model)));
    EXPECT_TRUE(fs::is_directory(root_ / data / model));
}

TEST_F(StringUtilFileTest, CreateDirectoriesReportsTheFailedFullPath)
{
    Touch(root_ / "file");
    // A regular file stands in the middle of the path, so nothing can be created beneath it, and
    // the file itself must stay as it was.
    EXPECT_FALSE(Vy::CreateDirectories(Wide(root_ / "file" / "sub" / "deeper")));
    EXPECT_TRUE(fs::is_regular_file(root_ / "file"));

    // A drive ends the walk before anything is created.
    EXPECT_TRUE(Vy::CreateDirectories(L"C:"));
    // "C:" would be an ordinary file name on this system, so the check shows that no such folder
    // was made in the working directory.
    EXPECT_FALSE(fs::exists("C:"));
}

TEST_F(StringUtilFileTest, CreateDirectoriesRefusesAFileWhereTheFolderShouldBe)
{
    // The name exists, but as a file: no folder can be made there, and the
    // caller that goes on to write into it must hear so.
    Touch(root_ / "file");
    EXPECT_FALSE(Vy::CreateDirectories(Wide(root_ / "file")));
    EXPECT_FALSE(Vy::CreateDirectories(Wide(root_ / "file") + L"/"));
    EXPECT_TRUE(fs::is_regular_file(root_ / "file"));

    // A link to a folder is a folder to write into.
    fs::create_directories(root_ / "real");
    fs::create_directory_symlink(root_ / "real", root_ / "link");
    EXPECT_TRUE(Vy::CreateDirectories(Wide(root_ / "link") + L"/"));
    // The link is followed while walking the path, so the new folder appears inside its target.
    EXPECT_TRUE(Vy::CreateDirectories(Wide(root_ / "link" / "inner")));
    EXPECT_TRUE(fs::is_directory(root_ / "real" / "inner"));
}

TEST_F(StringUtilFileTest, CreateDirectoriesMakesShortFolderNamesOfARelativePath)
{
    // Only a drive ("C:") or the root ends the walk: a folder of one or two
    // characters is a folder to make like any other.
    struct WorkingFolder
    {
        // This initialiser runs before the constructor body changes the folder, so it records the
        // old one. The destructor returns there before TearDown deletes root_; otherwise later
        // tests would be left in a folder that no longer exists.
        fs::path before = fs::current_path();
        explicit WorkingFolder(const fs::path& p) { fs::current_path(p); }
        ~WorkingFolder() { fs::current_path(before); }
    } inRoot(root_);
    EXPECT_TRUE(Vy::CreateDirectories(L"ab/c/d/"));
    EXPECT_TRUE(fs::is_directory(root_ / "ab" / "c" / "d"));
    EXPECT_TRUE(Vy::CreateDirectories(L"x"));
    EXPECT_TRUE(fs::is_directory(root_ / "x"));
    // One wide character but three bytes in UTF-8: the name counts as short in one form and not in
    // the other, and must be created either way.
    EXPECT_TRUE(Vy::CreateDirectories(L"\u3042/b"));
    EXPECT_TRUE(fs::is_directory(root_ / "\xE3\x81\x82" / "b"));
    Touch(root_ / "f");
    EXPECT_FALSE(Vy::CreateDirectories(L"f"));
}

TEST_F(StringUtilFileTest, RemoveDirectoriesRemovesTheTreeButNotWhatLinksPointTo)
{
    const fs::path tree = root_ / "tree";
    fs::create_directories(tree / "a" / "b");
    Touch(tree / "top.txt");
    Touch(tree / "a" / "mid.txt");
    Touch(tree / "a" / "b" / ".hidden");
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    Touch(outside / "keep.txt");
    // The link leads out of the tree. Removal has to delete the link itself; going through it
    // would delete keep.txt, which the check below looks for.
    fs::create_directory_symlink(outside, tree / "a" / "link");

    EXPECT_TRUE(Vy::RemoveDirectories(Wide(tree)));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A folder that is already gone counts as removed, but an empty path is refused.
    EXPECT_TRUE(Vy::RemoveDirectories(Wide(root_ / "missing")));
    EXPECT_FALSE(Vy::RemoveDirectories(L""));
}

TEST_F(StringUtilFileTest, RemoveFilesDeletesEveryFileInBatchesAndKeepsFolders)
{
    // Thousands of files show that none is left over when entries vanish while the folder is being
    // worked through; zero files must also count as success.
    for (const int count : {2500, 1000, 0})
    {
        const fs::path folder = root_ / ("f" + std::to_string(count));
        fs::create_directories(folder / "sub");
        Touch(folder / "sub" / "inner.txt");
        fs::create_directory_symlink(folder / "sub", folder / "linkToSub");
        // Odd numbers get an extension and even ones do not, as in "file1.stl" and "file0", so
        // names without a dot have to be matched too.
        for (int i = 0; i < count; ++i)
            Touch(folder / ("file" + std::to_string(i) + (i % 2 ? ".stl" : "")));

        // The trailing slash is what makes this mean the files inside the folder.
        EXPECT_TRUE(Vy::RemoveFiles(Wide(folder) + L"/")) << count;
        EXPECT_EQ(CountEntries(folder), 2u) << count;   // the folder and the link to it
        EXPECT_TRUE(fs::exists(folder / "sub" / "inner.txt"));
    }
}

// Without the slash the last part is a prefix for names beside it: "ab" deletes ab1 and abc.txt in
// the parent and leaves xyz and the folder abdir. A caller who forgets the slash therefore deletes
// siblings, not contents.
TEST_F(StringUtilFileTest, RemoveFilesWithoutTrailingSeparatorMatchesNamesInTheParent)
{
    Touch(root_ / "ab1");
    Touch(root_ / "abc.txt");
    Touch(root_ / "xyz");
    fs::create_directory(root_ / "abdir");
    EXPECT_TRUE(Vy::RemoveFiles(Wide(root_ / "ab")));
    EXPECT_FALSE(fs::exists(root_ / "ab1"));
    EXPECT_FALSE(fs::exists(root_ / "abc.txt"));
    EXPECT_TRUE(fs::exists(root_ / "xyz"));
    EXPECT_TRUE(fs::is_directory(root_ / "abdir"));
}

TEST(StringUtilFileSystemTest, RemoveFilesStopsAtAFileThatCannotBeDeleted)
{
    // The process information files can never be unlinked, not even by root.
    ASSERT_TRUE(fs::exists("/proc/self/status"));
    EXPECT_FALSE(Vy::RemoveFiles(L"/proc/self/"));
    EXPECT_TRUE(fs::exists("/proc/self/status"));
}

TEST(StringUtilFileSystemTest, GetModulePathNamesTheRunningProgram)
{
    std::wstring dir = L"old", name = L"old";
    ASSERT_TRUE(Vy::GetModulePath(dir, name));
    // This is the file name of the test executable, so renaming the build target means changing it
    // here.
    EXPECT_EQ(name, L"core_tests");
    // An assertion that ends the test, because back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), L'/');
    std::string full;
    // The folder keeps its trailing slash, so the two parts join directly into the full path.
    Vy::ConvertUnicode2UTF8(dir + name, full);
    EXPECT_TRUE(fs::is_regular_file(full));
}

} // namespace
