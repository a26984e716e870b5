// The text of DICOM attributes that the converters' DICOM library leaves
// undecoded: undeclared text and DICOM's Japanese code extensions.
#include "volume/import/DicomText.h"
#include "volume/import/SdxWrapper.h"

#include <gtest/gtest.h>

using namespace VyDicom;

namespace {

// Checks how DICOM bytes become wide strings on two paths. Text without a declared character set
// is tried as UTF-8 first and as the Japanese code page second, while text with declared terms
// goes through the ISO 2022 decoder together with those terms. That decoder answers input it does
// not take with an empty optional, not with a partial string.
TEST(DicomText, UndeclaredTextIsUtf8OrElseTheJapaneseCodePage)
{
    EXPECT_EQ(DecodeUndeclaredText("Test^Patient"), L"Test^Patient");
    // 0x83 cannot start a UTF-8 character, so this text falls through to the code page, where each
    // byte pair is one katakana.
    EXPECT_EQ(DecodeUndeclaredText("\x83\x65\x83\x58\x83\x67"), L"\u30C6\u30B9\u30C8");
    EXPECT_EQ(DecodeUndeclaredText("\xE5\xB1\xB1\xE7\x94\xB0"), L"\u5C71\u7530");
    // Valid in neither: the bytes are kept.
    EXPECT_EQ(ConvertToMultiByte(DecodeUndeclaredText("A\x83")), "A\x83");
}

// The examples of DICOM's Japanese person names (PS3.5 H.3.1 and H.3.2).
TEST(DicomText, JapaneseCodeExtensionsAsDeclared)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> terms;
        std::string bytes;
        // std::nullopt stands for a refusal of the whole value: a pair cut off after its first
        // byte must not yield a shortened name.
        std::optional<std::wstring> text;
    };
    const std::wstring kanji = L"\u5C71\u7530^\u592A\u90CE=\u3084\u307E\u3060^\u305F\u308D\u3046";
    const Case cases[] = {
        {"IR 87 after ASCII", {"", "ISO 2022 IR 87"},
         "Yamada^Tarou=\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B=\x1b$B$d$^$@\x1b(B^\x1b$B$?$m$&\x1b(B",
         L"Yamada^Tarou=" + kanji},
        {"IR 87 after JIS X 0201", {"ISO 2022 IR 13", "ISO 2022 IR 87"},
         "\xd4\xcf\xc0\xde^\xc0\xdb\xb3=\x1b$B;3ED\x1b(J^\x1b$BB@O:\x1b(J=\x1b$B$d$^$@\x1b(J^\x1b$B$?$m$&\x1b(J",
         L"\uFF94\uFF8F\uFF80\uFF9E^\uFF80\uFF9B\uFF73=" + kanji},
        {"JIS X 0212", {"", "ISO 2022 IR 159"}, "\x1b$(D0!\x1b(B", L"\u4E02"},
        {"a character set of another language", {"", "ISO 2022 IR 149"}, "\x1b$)C\xfb\xf3", std::nullopt},
        {"an escape not of these sets", {"", "ISO 2022 IR 87"}, "\x1b$)C\xfb\xf3", std::nullopt},
        {"a two-byte character cut off", {"", "ISO 2022 IR 87"}, "\x1b$B;", std::nullopt},
        {"a high byte without katakana", {"", "ISO 2022 IR 87"}, "\xd4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeIso2022Japanese(c.bytes, c.terms), c.text);
    }
}

} // namespace
