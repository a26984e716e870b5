// Text in the code pages the program decodes: all of it, or nothing.
#include "platform/win32/CodePage.h"

#include <gtest/gtest.h>

namespace {

// The test walks one table of inputs, so a new case is a new row; the trace names the row that
// failed.
TEST(CodePage, DecodesWholeTextsAndRefusesInvalidSequences)
{
    struct Case
    {
        const char* what;
        UINT codePage;
        // Rows convert from plain literals, so a row's bytes end at the first zero byte.
        std::string bytes;
        // std::nullopt means the input was refused, which is not the same as an empty result: the
        // empty row expects L"", while the cut-off row expects nullopt although its first two
        // bytes would decode on their own, as the first row shows.
        std::optional<std::wstring> text;
    };
    const Case cases[] = {
        {"Shift_JIS katakana", kJapaneseCodePage, "\x83\x65\x83\x58\x83\x67", L"\u30C6\u30B9\u30C8"},
        {"Shift_JIS kanji and ASCII", kJapaneseCodePage, "\x8E\x52\x93\x63 Taro", L"\u5C71\u7530 Taro"},
        {"half-width katakana", kJapaneseCodePage, "\xB1\xB2", L"\uFF71\uFF72"},
        {"Microsoft's circled one", kJapaneseCodePage, "\x87\x40", L"\u2460"},
        {"a lead byte cut off", kJapaneseCodePage, "\x83\x65\x83", std::nullopt},
        {"UTF-8", CP_UTF8, "\xE3\x83\x86", L"\u30C6"},
        {"Shift_JIS is no UTF-8", CP_UTF8, "\x83\x65", std::nullopt},
        {"an encoded surrogate is no UTF-8", CP_UTF8, "\xED\xA0\x80", std::nullopt},
        {"EUC-JP JIS X 0208", kEucJapaneseCodePage, "\xBB\xB3\xC5\xC4", L"\u5C71\u7530"},
        {"EUC-JP JIS X 0212", kEucJapaneseCodePage, "\x8F\xB0\xA1", L"\u4E02"},
        {"EUC-JP half-width katakana", kEucJapaneseCodePage, "\x8E\xB1", L"\uFF71"},
        {"empty", kJapaneseCodePage, "", L""},
        {"a code page not known", 1252, "abc", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeCodePage(c.codePage, c.bytes), c.text);
    }
}

} // namespace
