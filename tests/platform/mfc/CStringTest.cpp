/*
 * Pins down the text behaviour of CString: conversion between wide text, UTF-8 and native path
 * bytes, printf-style formatting, comparison, searching and editing. Most tests are tables of
 * input and expected text, with the edge cases next to the ordinary ones. Two rules recur: case
 * handling touches ASCII letters only, and out-of-range arguments are clamped, except in element
 * access, which throws. Several expectations need a wchar_t that holds a full code point.
 */
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace {

TEST(CStringTest, ConstructsFromEveryTextSource)
{
    EXPECT_EQ(CString(L"abc").GetString(), std::wstring(L"abc"));
    EXPECT_EQ(CString(std::wstring(L"xyz")).GetString(), std::wstring(L"xyz"));
    EXPECT_EQ(CString("plain").GetString(), std::wstring(L"plain"));
    EXPECT_EQ(CString(L'*', 3).GetString(), std::wstring(L"***"));
    // A negative count and a null pointer both give an empty string; the casts below choose
    // between the narrow and wide constructors.
    EXPECT_TRUE(CString(L'*', -2).IsEmpty());
    EXPECT_TRUE(CString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    EXPECT_TRUE(CString(static_cast<const char*>(nullptr)).IsEmpty());

    CString s(L"text");
    EXPECT_EQ(s.GetLength(), 4);
    s.Empty();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetString()[0], L'\0');
}

TEST(CStringTest, Utf8RoundTripKeepsJapaneseAndAstralText)
{
    const char* utf8 = "STL\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB";   // "STLファイル"
    const CString s(utf8);
    // Three ASCII bytes and four sequences of three bytes: 15 bytes become 7 characters.
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_EQ(s, CString(L"STL\u30D5\u30A1\u30A4\u30EB"));
    EXPECT_EQ(s.ToUtf8(), std::string(utf8));

    const CString emoji(L"a\U0001F600b");   // one wchar_t for a code point above U+FFFF
    EXPECT_EQ(emoji.GetLength(), 3);
    // The literal is split because a hex escape takes every hex digit that follows, so the 'b'
    // would become part of \x80.
    EXPECT_EQ(emoji.ToUtf8(), std::string("a\xF0\x9F\x98\x80" "b"));
    EXPECT_EQ(CString::FromUtf8(emoji.ToUtf8()), emoji);
}

TEST(CStringTest, InvalidUtf8DecodesToReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        std::wstring expected;
    };
    // The number of U+FFFD matters as much as their presence. A sequence that starts well but
    // breaks off gives one for the whole fragment, as E3 83 does; bytes that cannot belong
    // together give one each, so ED A0 80 gives three.
    const Case cases[] = {
        {"a\xFF" "b", L"a\uFFFD" "b"},                 // byte that never starts a sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                  // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},        // UTF-16 surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},   // above U+10FFFF
        {"x\xE3\x83", L"x\uFFFD"},                      // truncated sequence at the end
        {"\xE3\x83" "A", L"\uFFFD" "A"},                // truncated sequence before ASCII
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(CString::FromUtf8(c.bytes).GetString()), c.expected) << c.bytes;
}

TEST(CStringTest, NativePathsCarryAnyBytesThroughAWideString)
{
    struct Case
    {
        std::string bytes;
        std::wstring wide;
    };
    // A byte that does not decode is kept as 0xDC00 plus its value, so FF becomes DCFF and E9
    // becomes DCE9. Here each byte of a truncated sequence gets its own character, since merging
    // them as FromUtf8 does would lose the bytes needed to name the file again.
    const Case cases[] = {
        {"plain/\xE5\xBD\xA2.stl", L"plain/\u5F62.stl"},                              // valid UTF-8 decodes
        {"a\xFF" "b", std::wstring(L"a") + wchar_t(0xDCFF) + L"b"},                     // a stray byte
        {"caf\xE9", std::wstring(L"caf") + wchar_t(0xDCE9)},                            // Latin-1
        {"\xC0\xAF", std::wstring{wchar_t(0xDCC0), wchar_t(0xDCAF)}},                  // overlong '/'
        {"\xED\xA0\x80", std::wstring{wchar_t(0xDCED), wchar_t(0xDCA0), wchar_t(0xDC80)}},   // surrogate
        {"x\xE3\x83", std::wstring{L'x', wchar_t(0xDCE3), wchar_t(0xDC83)}},            // truncated
    };
    for (const Case& c : cases) {
        const CString path = CString::FromNativePath(c.bytes);
        EXPECT_EQ(std::wstring(path.GetString()), c.wide) << c.bytes;
        EXPECT_EQ(path.ToNativePath(), c.bytes);
    }
    // Every byte string of two bytes survives the round trip.
    for (int a = 1; a < 256; ++a)
        for (int b = 1; b < 256; ++b) {
            // The braces make a string of these two characters; parentheses would read them as a
            // count and a fill character. Zero is left out of both loops, as a path cannot contain
            // it.
            const std::string bytes{char(a), char(b)};
            // Stops at the first of the 65025 pairs that fails instead of reporting them all.
            ASSERT_EQ(CString::FromNativePath(bytes).ToNativePath(), bytes) << a << " " << b;
        }
}

TEST(CStringTest, InvalidCodePointsEncodeAsReplacementCharacter)
{
    // Neither a surrogate nor a value above 0x10FFFF can be written as a universal character name,
    // so both are appended as numbers. Each must come out as EF BF BD.
    std::wstring bad = L"a";
    bad += static_cast<wchar_t>(0xD800);
    bad += static_cast<wchar_t>(0x110000);
    EXPECT_EQ(CString(bad).ToUtf8(), std::string("a\xEF\xBF\xBD\xEF\xBF\xBD"));
}

TEST(CStringTest, FormatTakesWindowsStyleConversions)
{
    struct Case
    {
        std::wstring expected;
        CString actual;
    };
    // Taking the arguments by value turns string literals into pointers, which is what a
    // printf-style call expects.
    auto fmt = [](const wchar_t* format, auto... args) {
        CString s;
        s.Format(format, args...);
        return s;
    };
    // %s and %c take wide arguments and %S, %hs and %C narrow ones, as in the wide functions on
    // Windows. The rows with %%ls and "ls wide" make sure that a rewrite of the conversions leaves
    // escaped percent signs and ordinary text alone. In the last row 7 and 2 are the width and the
    // precision.
    const Case cases[] = {
        {L"name=wide", fmt(L"name=%s", L"wide")},
        {L"[  ab]", fmt(L"[%4s]", L"ab")},
        {L"narrow \u30D5", fmt(L"narrow %S", "\xE3\x83\x95")},
        {L"narrow h", fmt(L"narrow %hs", "h")},
        {L"wide %ls", fmt(L"wide %%ls")},
        {L"ls wide", fmt(L"%ls wide", L"ls")},
        {L"c=\u30D5 C=z", fmt(L"c=%c C=%C", static_cast<wchar_t>(0x30D5), 'z')},
        {L"-42 007 ff", fmt(L"%d %03u %x", -42, 7u, 255u)},
        {L"3.250000 1.5 1e-07", fmt(L"%lf %g %g", 3.25, 1.5, 1e-7)},
        {L"12345678901", fmt(L"%lld", 12345678901LL)},
        {L"[   2.50]", fmt(L"[%*.*f]", 7, 2, 2.5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.actual.GetString()), c.expected);
}

TEST(CStringTest, FormatGrowsBeyondAnyFixedBuffer)
{
    const std::wstring longText(5000, L'q');
    CString s;
    s.Format(L"<%s>", longText.c_str());
    // 5000 letters plus the two brackets; the check of the last two characters shows that the end
    // was not cut off.
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.Right(2), CString(L"q>"));
}

TEST(CStringTest, AppendFormatKeepsExistingText)
{
    CString s(L"v=");
    s.AppendFormat(L"%d;", 1);
    s.AppendFormat(L"%.1f", 0.5);
    EXPECT_EQ(s, CString(L"v=1;0.5"));
}

TEST(CStringTest, FormatUsesTheCLocaleForNumbers)
{
    // A process locale with a decimal comma must not reach Format.
    const char* candidates[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const char* chosen = nullptr;
    for (const char* name : candidates)
    {
        if (std::setlocale(LC_NUMERIC, name))
        {
            chosen = name;
            break;
        }
    }
    // Failed setlocale calls change nothing, so the skip leaves the locale as it was.
    if (!chosen)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    CString s;
    s.Format(L"%.2f", 1.5);
    // Restored before the check, so a wrong result cannot leave the decimal comma on for later
    // tests.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(s, CString(L"1.50"));
}

TEST(CStringTest, FormatRejectsUnencodableNarrowArgument)
{
    CString s(L"unchanged");
    // Decoding with FromUtf8 would replace these bytes, but Format throws, and the string must
    // keep its old text.
    EXPECT_THROW(s.Format(L"%S", "\xFF\xFE"), std::runtime_error);
    EXPECT_EQ(s, CString(L"unchanged"));
}

TEST(CStringTest, ComparisonsOrderByCodePoint)
{
    const CString abc(L"abc");
    EXPECT_TRUE(abc == L"abc");
    EXPECT_TRUE(L"abc" == abc);
    EXPECT_TRUE(abc != L"abd");
    EXPECT_TRUE(abc != CString(L"ab"));
    EXPECT_TRUE(abc < CString(L"abd"));
    EXPECT_TRUE(abc < L"b");
    EXPECT_TRUE(L"ab" < abc);
    EXPECT_FALSE(abc < abc);
    EXPECT_LT(abc.Compare(L"abd"), 0);
    EXPECT_GT(abc.Compare(L"ab"), 0);
    EXPECT_EQ(abc.Compare(L"abc"), 0);
    // A null pointer orders below "abc" instead of being an error. In the next line 'a' (0x61) is
    // greater than 'A' (0x41), so lower case sorts after upper case.
    EXPECT_GT(abc.Compare(nullptr), 0);
    EXPECT_GT(abc.Compare(L"ABC"), 0);
}

TEST(CStringTest, CompareNoCaseFoldsAsciiOnly)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    };
    // Both sides are folded before comparing: "abc" against "ABD" is decided by c and d, and "ab"
    // is a prefix of "AB C" and therefore smaller.
    const Case cases[] = {
        {L"Model.STL", L"model.stl", 0},
        {L"abc", L"ABD", -1},
        {L"ABD", L"abc", 1},
        {L"ab", L"AB C", -1},
        {L"abc", L"AB", 1},
        {L"", L"", 0},
        {L"\u00C4", L"\u00E4", -1},   // non-ASCII letters stay distinct
        {L"[", L"a", -1},             // '[' (0x5B) sorts below 'a', not above 'A'
    };
    for (const Case& c : cases)
    {
        // Only the sign is part of the contract, so the result is reduced to -1, 0 or 1 before the
        // comparison.
        const int r = CString(c.a).CompareNoCase(c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << CString(c.a).ToUtf8() << " vs " << CString(c.b).ToUtf8();
    }
}

TEST(CStringTest, CaseMappingTouchesAsciiOnly)
{
    CString s(L"Abc\u00C4\u00E4.Stl");
    // The accented letters must come through both mappings unchanged.
    EXPECT_EQ(s.MakeLower(), CString(L"abc\u00C4\u00E4.stl"));
    EXPECT_EQ(s.MakeUpper(), CString(L"ABC\u00C4\u00E4.STL"));
}

TEST(CStringTest, SubstringsClampOutOfRangeArguments)
{
    const CString s(L"hello");
    struct Case
    {
        CString actual;
        const wchar_t* expected;
    };
    // A negative start becomes 0 without shortening the count, so Mid(-2, 2) gives "he", not an
    // empty string. In the last row start plus count would overflow an int; the count has to be
    // limited to the 4 characters that remain.
    const Case cases[] = {
        {s.Left(2), L"he"},       {s.Left(0), L""},         {s.Left(-1), L""},      {s.Left(99), L"hello"},
        {s.Right(3), L"llo"},     {s.Right(0), L""},        {s.Right(-4), L""},     {s.Right(99), L"hello"},
        {s.Mid(1), L"ello"},      {s.Mid(5), L""},          {s.Mid(9), L""},        {s.Mid(-3), L"hello"},
        {s.Mid(1, 3), L"ell"},    {s.Mid(3, 99), L"lo"},    {s.Mid(2, -1), L""},    {s.Mid(-2, 2), L"he"},
        {s.Mid(1, 0x7FFFFFFF), L"ello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, CString(c.expected));
}

TEST(CStringTest, FindReportsPositionsOrMinusOne)
{
    // The dots are at 1 and 3 and the 'c' at 4. A negative start searches from 0, a start past the
    // end finds nothing, and an empty pattern matches where the search starts.
    const CString s(L"a.b.c");
    EXPECT_EQ(s.Find(L'.'), 1);
    EXPECT_EQ(s.Find(L'.', 2), 3);
    EXPECT_EQ(s.Find(L'.', 4), -1);
    EXPECT_EQ(s.Find(L'.', 99), -1);
    EXPECT_EQ(s.Find(L'.', -5), 1);
    EXPECT_EQ(s.Find(L'x'), -1);
    EXPECT_EQ(s.Find(L"b.c"), 2);
    EXPECT_EQ(s.Find(L"b.c", 3), -1);
    EXPECT_EQ(s.Find(L"c", 4), 4);
    EXPECT_EQ(s.Find(L"", 2), 2);
    EXPECT_EQ(s.Find(L"a.b.c.d"), -1);
    EXPECT_EQ(s.ReverseFind(L'.'), 3);
    EXPECT_EQ(s.ReverseFind(L'x'), -1);
    EXPECT_EQ(CString().Find(L'a'), -1);
    EXPECT_EQ(CString().ReverseFind(L'a'), -1);
}

TEST(CStringTest, ReplaceCountsAndDoesNotRescanReplacements)
{
    CString s(L"aaa");
    // Each 'a' is replaced once, giving six; scanning the inserted text again would never end. The
    // six letters then hold three pairs that do not overlap.
    EXPECT_EQ(s.Replace(L"a", L"aa"), 3);
    EXPECT_EQ(s, CString(L"aaaaaa"));
    EXPECT_EQ(s.Replace(L"aa", L""), 3);
    EXPECT_TRUE(s.IsEmpty());

    CString path(L"C:\\dir\\file");
    EXPECT_EQ(path.Replace(L'\\', L'/'), 2);
    EXPECT_EQ(path, CString(L"C:/dir/file"));
    // An empty pattern would match everywhere, so it counts as no match and leaves the text alone.
    EXPECT_EQ(path.Replace(L"", L"x"), 0);
    EXPECT_EQ(path.Replace(L"zz", L"x"), 0);
    EXPECT_EQ(path, CString(L"C:/dir/file"));
}

TEST(CStringTest, TrimRemovesAsciiWhiteSpaceAtTheEnds)
{
    CString s(L" \t\r\n a b \n");
    // The first two trims work on copies, so that s still has both ends for the final Trim. The
    // blank between a and b is kept.
    EXPECT_EQ(CString(s).TrimLeft(), CString(L"a b \n"));
    EXPECT_EQ(CString(s).TrimRight(), CString(L" \t\r\n a b"));
    EXPECT_EQ(s.Trim(), CString(L"a b"));
    EXPECT_TRUE(CString(L" \t ").Trim().IsEmpty());
}

TEST(CStringTest, ConcatenationAndElementAccess)
{
    CString s = CString(L"ab") + L"cd" + L'e';
    s += L"f";
    s += L'g';
    s += CString(L"h");
    EXPECT_EQ(s, CString(L"abcdefgh"));
    // With a literal on the left, the operator cannot be a member of CString and has to be a free
    // function.
    EXPECT_EQ(L"<" + s + L'>', CString(L"<abcdefgh>"));
    EXPECT_EQ(L'#' + CString(L"1"), CString(L"#1"));

    EXPECT_EQ(s[0], L'a');
    EXPECT_EQ(s.GetAt(7), L'h');
    // The index equal to the length reads the terminator, but SetAt refuses it below: writing
    // there would destroy the end mark.
    EXPECT_EQ(s.GetAt(8), L'\0');
    s.SetAt(0, L'A');
    EXPECT_EQ(s.Left(2), CString(L"Ab"));
    EXPECT_THROW(s.GetAt(9), std::out_of_range);
    EXPECT_THROW(s.GetAt(-1), std::out_of_range);
    EXPECT_THROW(s.SetAt(8, L'x'), std::out_of_range);
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(s)), std::wstring(L"Abcdefgh"));
}

} // namespace
