#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchange/VRMLTokenizer.h"

namespace Vy::VRMLImporterNS {
namespace {

std::vector<std::wstring> Tokens(const std::string& text)
{
    std::istringstream stream(text);
    VRMLTokenizer tokenizer;
    tokenizer.ReadStream(stream);
    std::vector<std::wstring> tokens;
    while (tokenizer.HasMoreTokens())
        tokens.push_back(tokenizer.GetToken());
    return tokens;
}

TEST(VRMLTokenizer, CutsTextIntoWordsBracketsAndQuotedStrings)
{
    struct Case
    {
        std::string text;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {"", {}},
        {"#VRML V2.0 utf8\n", {}},
        {"Transform{children[Shape{}]}", {L"Transform", L"{", L"children", L"[", L"Shape", L"{", L"}", L"]", L"}"}},
        {"1.0,2.0 ,, 3", {L"1.0", L"2.0", L"3"}},
        {"abc#comment\ndef", {L"abc", L"def"}},
        // A comment ends at CR too: files with CR-only line ends would
        // otherwise read as one long comment.
        {"a # comment ending in CR\r after it\nb", {L"a", L"after", L"it", L"b"}},
        {"ab\"cd x", {L"ab\"cd", L"x"}},
        {"\"a # {b}\n[c]\" d", {L"\"a # {b}\n[c]\"", L"d"}},
        // quote, a, backslash quote, b, two backslashes, c, backslash d, quote
        {"\"a\\\"b\\\\c\\d\"", {L"\"a\"b\\cd\""}},
        {"\"unterminated to the end", {L"\"unterminated to the end"}},
        {"\t\r\n x \t", {L"x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(VRMLTokenizer, DecodesUtf8AsTheWindowsReaderDoes)
{
    EXPECT_EQ(Tokens("\xC3\xA9"), std::vector<std::wstring>{std::wstring(1, wchar_t(0x00E9))});
    // Code points above U+FFFF keep their low 16 bits.
    EXPECT_EQ(Tokens("\xF0\x9F\x98\x80"), std::vector<std::wstring>{std::wstring(1, wchar_t(0xF600))});
    // A stray continuation byte is sign-extended.
    EXPECT_EQ(Tokens("\x80"), std::vector<std::wstring>{std::wstring(1, wchar_t(0xFF80))});
    // A sequence cut off by the end keeps the bits gathered so far.
    EXPECT_EQ(Tokens("\xC3"), std::vector<std::wstring>{std::wstring(1, wchar_t(0x03))});
}

// Text in another encoding than UTF-8 (a Latin-1 or Shift-JIS comment, name
// or string, as editors and other programs write them) puts a lead byte
// before bytes that do not continue its sequence. Such a lead byte is a
// character by itself, as a stray byte is, and takes none of the bytes
// after it: a line feed, blank or quote there still ends the comment, word
// or string.
TEST(VRMLTokenizer, ALeadByteTakesNoByteThatContinuesNoSequence)
{
    const auto stray = [](unsigned char byte) { return wchar_t(0xFF00 | byte); };
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<std::wstring> tokens;
    };
    const Case cases[] = {
        {"Latin-1 e acute ends a comment line", "# caf\xE9\nShape { }", {L"Shape", L"{", L"}"}},
        {"Shift-JIS ends a comment line", "# \x96\xCA\nGroup { }", {L"Group", L"{", L"}"}},
        {"lead byte of four before a line feed", "#\xF0\nA\nB", {L"A", L"B"}},
        {"Latin-1 e acute ends a word", "caf\xE9 x", {std::wstring(L"caf") + stray(0xE9), L"x"}},
        {"Latin-1 e acute ends a string", "\"caf\xE9\" x", {std::wstring(L"\"caf") + stray(0xE9) + L"\"", L"x"}},
        {"a sequence broken in its middle", "\xE3\x81 y", {std::wstring{stray(0xE3), stray(0x81)}, L"y"}},
        {"a whole sequence after a broken one", "\xC3\xC3\xA9", {std::wstring{stray(0xC3), wchar_t(0xE9)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.what;
}

TEST(VRMLTokenizer, PeekSkipAndEndOfInput)
{
    std::istringstream stream("a b c");
    VRMLTokenizer tokenizer;
    tokenizer.ReadStream(stream);
    EXPECT_EQ(tokenizer.PeekToken(), L"a");
    EXPECT_EQ(tokenizer.GetToken(), L"a");
    tokenizer.SkipToken();
    // The scan is one token ahead: after taking "b" it has scanned "c".
    EXPECT_EQ(tokenizer.GetReadPosition(), 5u);
    EXPECT_EQ(tokenizer.GetToken(), L"c");
    EXPECT_FALSE(tokenizer.HasMoreTokens());
    EXPECT_THROW(tokenizer.GetToken(), reach_eof);
    EXPECT_THROW(tokenizer.PeekToken(), reach_eof);
    EXPECT_THROW(tokenizer.SkipToken(), reach_eof);
}

TEST(VRMLTokenizer, ReadsTheBytesOfAnInflatedFile)
{
    const std::string text = "#VRML V2.0 utf8\nGroup { }";
    VRMLTokenizer tokenizer;
    tokenizer.SetBuffer(std::deque<unsigned char>(text.begin(), text.end()));
    EXPECT_EQ(tokenizer.GetBuffer().size(), text.size());
    EXPECT_EQ(tokenizer.GetToken(), L"Group");
    EXPECT_EQ(tokenizer.GetToken(), L"{");
    EXPECT_EQ(tokenizer.GetToken(), L"}");
    EXPECT_FALSE(tokenizer.HasMoreTokens());
}

} // namespace
} // namespace Vy::VRMLImporterNS
