#include "platform/image/CFont.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Rows and columns of the mask that hold glyph pixels.
struct Ink {
    int count = 0;
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

Ink InkOf(const std::vector<BYTE>& mask, int width)
{
    Ink ink;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == 0)
            continue;
        EXPECT_EQ(mask[i], 255) << "one bit per pixel";
        const int x = static_cast<int>(i % static_cast<std::size_t>(width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(width));
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
    }
    return ink;
}

BOOL MakeFont(CFont& font, int height, LPCTSTR face)
{
    return font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// Whether the process has a font file open (FreeType maps the file of every
// face it loads).
bool AFontFileIsMapped()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(".ttf") != std::string::npos || line.find(".otf") != std::string::npos ||
            line.find(".ttc") != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(CFont, TheJapaneseUserInterfaceFaceIsTheIpaGothicFont)
{
    CFont font;
    ASSERT_TRUE(MakeFont(font, 16, L"MS UI Gothic"));
    EXPECT_NE(font.GetFamilyName().find(L"IPA"), std::wstring::npos) << font.GetFamilyName().size();
    EXPECT_NEAR(font.GetCellHeight(), 16, 1) << "a positive height is the cell height";
    EXPECT_GT(font.GetAscent(), 8);
    EXPECT_LE(font.GetAscent(), 16);
    CFont characterHeight;
    ASSERT_TRUE(MakeFont(characterHeight, -16, L"MS UI Gothic"));
    EXPECT_GT(characterHeight.GetCellHeight(), 16) << "a negative height is the em size";
}

// A positive height is the cell exactly, as GDI makes it, and the cell holds
// the glyphs that reach below the baseline: the Japanese face's horizontal
// header leaves Latin descenders and the underscore below it, so a 16-pixel
// cell came out 17 pixels high and still cut them (the underscore vanished).
TEST(CFont, ACellHeightIsMetExactlyAndHoldsTheDescenders)
{
    for (const int height : {8, 10, 12, 16, 24, 33, 64}) {
        for (const wchar_t* face : {L"MS UI Gothic", L""}) {
            CFont font;
            ASSERT_TRUE(MakeFont(font, height, face));
            EXPECT_EQ(font.GetCellHeight(), height) << height;
            EXPECT_GT(font.GetAscent(), height / 2) << height;
            EXPECT_LT(font.GetAscent(), height) << height;
            for (const wchar_t* ch = L"_gjpqy()[]"; *ch; ++ch) {
                std::vector<BYTE> cell, tall;
                ASSERT_TRUE(font.DrawCharMask(*ch, 2 * height, height, cell));
                ASSERT_TRUE(font.DrawCharMask(*ch, 2 * height, 3 * height, tall));
                EXPECT_GT(InkOf(tall, 2 * height).count, 0) << static_cast<char>(*ch) << " at " << height;
                EXPECT_EQ(InkOf(cell, 2 * height).count, InkOf(tall, 2 * height).count)
                    << static_cast<char>(*ch) << " at " << height;
            }
        }
    }
}

TEST(CFont, AFaceThatIsNotInstalledIsNoFont)
{
    CFont font;
    EXPECT_FALSE(MakeFont(font, 16, L"No Such Face Orvath"));
    EXPECT_TRUE(font.IsNull());
    SIZE size{};
    EXPECT_FALSE(font.GetTextExtentPoint32W(L"A", 1, &size));
    std::vector<BYTE> mask;
    EXPECT_FALSE(font.DrawCharMask(L'A', 16, 16, mask));
    ASSERT_TRUE(MakeFont(font, 0, L""));
    EXPECT_NEAR(font.GetCellHeight(), 16, 1) << "the default cell, the default face";
    EXPECT_TRUE(font.DeleteObject());
    EXPECT_FALSE(font.DeleteObject());
}

TEST(CFont, TheStockUserInterfaceFontIsOneJapaneseCapableFontForTheProcess)
{
    CFont* font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), font->GetSafeHandle()) << "one object";
    EXPECT_NE(font->GetFamilyName().find(L"IPA"), std::wstring::npos);
    SIZE size{};
    EXPECT_TRUE(font->GetTextExtentPoint32W(L"\u8868\u793a", 2, &size)) << "Japanese text measures";
    EXPECT_GT(size.cx, 12);
    EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT + 1), nullptr);
    CFont empty;
    EXPECT_EQ(empty.GetSafeHandle(), nullptr);
}

// A program whose windows are never drawn (the healing program's frame) hands
// the stock font to its trees without paying for the font search and the
// face: the font is looked up when it is first asked something.
TEST(CFont, TheStockFontLoadsItsFaceWhenFirstAsked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // a fresh process: no font made yet
    EXPECT_EXIT(
        {
            CFont* font = CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
            const bool loadedWhenHandedOut = AFontFileIsMapped();
            const bool holdsAFont = !font->IsNull();
            const bool loadedWhenAsked = AFontFileIsMapped();
            std::exit((loadedWhenHandedOut ? 1 : 0) | (holdsAFont ? 0 : 2) | (loadedWhenAsked ? 0 : 4));
        },
        testing::ExitedWithCode(0), "");
}

TEST(CFont, CharactersAreDrawnWhiteOnBlackFromTheCellsTopLeft)
{
    CFont font;
    ASSERT_TRUE(MakeFont(font, 16, L"MS UI Gothic"));
    std::vector<BYTE> mask;
    ASSERT_TRUE(font.DrawCharMask(L'A', 16, 16, mask));
    ASSERT_EQ(mask.size(), 256u);
    const Ink a = InkOf(mask, 16);
    EXPECT_GT(a.count, 10);
    EXPECT_LT(a.right, 12) << "a Latin letter is narrower than the cell";
    EXPECT_LT(a.bottom, font.GetAscent() + 1) << "'A' stands on the baseline";
    EXPECT_GT(a.top, 0);

    ASSERT_TRUE(font.DrawCharMask(L'\u3042', 16, 16, mask)); // hiragana a
    const Ink hiragana = InkOf(mask, 16);
    EXPECT_GT(hiragana.count, 15);
    EXPECT_GT(hiragana.right, 9) << "a Japanese character is about as wide as the cell";

    ASSERT_TRUE(font.DrawCharMask(L' ', 16, 16, mask));
    EXPECT_EQ(InkOf(mask, 16).count, 0);

    ASSERT_TRUE(font.DrawCharMask(L'W', 3, 4, mask));
    EXPECT_EQ(mask.size(), 12u) << "cut to the cell";
    EXPECT_FALSE(font.DrawCharMask(L'W', 0, 4, mask));
}

TEST(CFont, TheExtentIsTheSumOfTheAdvances)
{
    CFont font;
    ASSERT_TRUE(MakeFont(font, 16, L"MS UI Gothic"));
    SIZE one{}, three{}, japanese{}, none{};
    ASSERT_TRUE(font.GetTextExtentPoint32W(L"A", 1, &one));
    ASSERT_TRUE(font.GetTextExtentPoint32W(L"AAAx", 3, &three));
    ASSERT_TRUE(font.GetTextExtentPoint32W(L"\u3042", 1, &japanese));
    ASSERT_TRUE(font.GetTextExtentPoint32W(L"", 0, &none));
    EXPECT_GT(one.cx, 4);
    EXPECT_EQ(three.cx, 3 * one.cx);
    EXPECT_EQ(one.cy, font.GetCellHeight());
    EXPECT_GT(japanese.cx, one.cx);
    EXPECT_EQ(none.cx, 0);
    EXPECT_FALSE(font.GetTextExtentPoint32W(L"A", -1, &one));
}
