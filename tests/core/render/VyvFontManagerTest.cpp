#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/render/VyvFontManager.h"
#include "platform/image/CFont.h"

#include <GL/glew.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Vy;
using VyTest::BitmapSurface;
using VyTest::ScreenPixels;

namespace {

constexpr float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// A frame of 160 x 64 pixels cleared to black, and a font manager of 16-pixel
// cells on it.
class TextFrame : public ::testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 64;

    void SetUp() override
    {
        ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
        glViewport(0, 0, kWidth, kHeight);
        fonts.Reset(L"MS UI Gothic", 16, 1);
    }

    void TearDown() override
    {
        if (VyvRenderingContext::IsDrawing())
            context.EndDraw(&surface.dc, false);
    }

    CRect Measure(const wchar_t* text)
    {
        CRect extent;
        fonts.DrawTextW(text, 0, 0, kWhite, true, &extent);
        return extent;
    }

    BitmapSurface surface{kWidth, kHeight};
    VyvRenderingContext context{true, 0, nullptr};
    VyvFontManager fonts{&context};
};

} // namespace

TEST_F(TextFrame, SixteenPixelCellsMakeAPageOf4096AndTheNextCharacterEvictsOne)
{
    EXPECT_EQ(fonts.GetCellSize(), 16);
    EXPECT_EQ(fonts.GetTotalCells(), 4096);
    EXPECT_NE(fonts.GetFaceName().find(L"IPA"), std::wstring::npos);
    // 4096 distinct characters (CJK ideographs from U+4E00) fill the page.
    for (wchar_t ch = 0x4E00; ch < 0x4E00 + 4096; ++ch) {
        const wchar_t text[2] = {ch, 0};
        fonts.DrawTextW(text, 0, 0, kWhite, true, nullptr);
    }
    EXPECT_EQ(fonts.GetCachedCharCount(), 4096u);
    fonts.DrawTextW(L"A", 0, 0, kWhite, true, nullptr);
    EXPECT_EQ(fonts.GetCachedCharCount(), 4096u) << "the cache never grows";
    EXPECT_TRUE(fonts.IsCached(L'A'));
    int evicted = 0;
    for (wchar_t ch = 0x4E00; ch < 0x4E00 + 4096; ++ch)
        evicted += fonts.IsCached(ch) ? 0 : 1;
    EXPECT_EQ(evicted, 1);
    // The character that took the cell still draws.
    fonts.DrawTextW(L"A", 4, 4, kWhite, false, nullptr);
    EXPECT_GT(ScreenPixels::Read(kWidth, kHeight).InkAbove(128).count, 10);
}

TEST_F(TextFrame, ALatinAndAJapaneseCharacterDrawInsideTheirQuads)
{
    struct Case {
        const wchar_t* text;
        int x, y;
    };
    const Case cases[] = {{L"A", 10, 12}, {L"\u3042", 40, 30}, {L"\u6F22", 100, 0}};
    for (const Case& c : cases) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        CRect extent;
        fonts.DrawTextW(c.text, c.x, c.y, kWhite, false, &extent);
        EXPECT_EQ(extent.left, c.x);
        EXPECT_EQ(extent.top, c.y);
        EXPECT_EQ(extent.bottom, c.y + 16);
        EXPECT_GT(extent.Width(), 3);
        const ScreenPixels::Ink ink = ScreenPixels::Read(kWidth, kHeight).InkAbove(128);
        EXPECT_GT(ink.count, 10) << int(c.text[0]);
        EXPECT_GE(ink.left, extent.left);
        EXPECT_LE(ink.right, extent.right);
        EXPECT_GE(ink.top, extent.top);
        EXPECT_LE(ink.bottom, extent.bottom);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// A line's cell holds the whole of every glyph as GDI's cell of that height
// does, also the parts below the baseline: at the default 16 pixels an
// underscore drew nothing, and g, j, y and brackets lost their lower rows.
// The whole glyph is the font's own drawing of it on a canvas three lines
// tall, within the advance that its quad shows.
TEST_F(TextFrame, GlyphsReachingBelowTheBaselineShowWholeInsideTheirLine)
{
    constexpr int kTop = 4;
    for (const int cell : {8, 16, 24}) {
        fonts.Reset(L"MS UI Gothic", cell, 1);
        CFont font;
        ASSERT_TRUE(font.CreateFont(cell, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                                    L"MS UI Gothic"));
        for (const wchar_t* ch = L"_gjy()[]|A"; *ch; ++ch) {
            SIZE advance{};
            ASSERT_TRUE(font.GetTextExtentPoint32W(ch, 1, &advance));
            std::vector<BYTE> whole;
            ASSERT_TRUE(font.DrawCharMask(*ch, advance.cx, 3 * cell, whole));
            const int expected = static_cast<int>(std::count(whole.begin(), whole.end(), BYTE(255)));
            ASSERT_GT(expected, 0) << static_cast<char>(*ch) << " at " << cell;

            glClear(GL_COLOR_BUFFER_BIT);
            const wchar_t text[2] = {*ch, 0};
            fonts.DrawTextW(text, 10, kTop, kWhite, false, nullptr);
            const ScreenPixels::Ink ink = ScreenPixels::Read(kWidth, kHeight).InkAbove(128);
            EXPECT_EQ(ink.count, expected) << static_cast<char>(*ch) << " at " << cell;
            EXPECT_GE(ink.top, kTop) << static_cast<char>(*ch) << " at " << cell;
            EXPECT_LE(ink.bottom, kTop + cell) << static_cast<char>(*ch) << " at " << cell;
        }
    }
}

TEST_F(TextFrame, TextTakesItsColourAndSpacesDrawNothing)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    fonts.DrawTextW(L"H", 2, 2, red, false, nullptr);
    const ScreenPixels pixels = ScreenPixels::Read(kWidth, kHeight);
    const ScreenPixels::Ink ink = pixels.InkAbove(128);
    ASSERT_GT(ink.count, 0);
    bool sawRed = false;
    for (int y = ink.top; y < ink.bottom; ++y)
        for (int x = ink.left; x < ink.right; ++x) {
            const auto p = pixels.At(x, y);
            EXPECT_EQ(p[1], 0);
            sawRed = sawRed || p[0] == 255;
        }
    EXPECT_TRUE(sawRed);

    glClear(GL_COLOR_BUFFER_BIT);
    CRect spaces;
    fonts.DrawTextW(L"   ", 2, 2, kWhite, false, &spaces);
    EXPECT_GT(spaces.Width(), 0) << "spaces advance the pen";
    EXPECT_EQ(ScreenPixels::Read(kWidth, kHeight).InkAbove(0).count, 0);
}

TEST_F(TextFrame, LinesBreakAtLineFeedsAndTheViewportCutsOnlyDrawing)
{
    const CRect one = Measure(L"AB");
    const CRect two = Measure(L"AB\nABAB");
    EXPECT_EQ(two.Height(), 32);
    EXPECT_EQ(two.Width(), 2 * one.Width());

    // A line longer than the 160-pixel viewport: measured in full, drawn up
    // to the last character that fits.
    const std::wstring longLine(40, L'W');
    CRect measured, drawn;
    fonts.DrawTextW(longLine.c_str(), 0, 0, kWhite, true, &measured);
    fonts.DrawTextW(longLine.c_str(), 0, 0, kWhite, false, &drawn);
    EXPECT_GT(measured.right, kWidth);
    EXPECT_LE(drawn.right, kWidth);
    EXPECT_GT(drawn.right, kWidth - Measure(L"W").Width() - 1);
}

// A label near the window's right edge: its long line is cut there, and the
// lines after it still show where they would be without the cut.
TEST_F(TextFrame, ALineCutAtTheViewportEdgeKeepsTheLinesAfterIt)
{
    const std::wstring text = std::wstring(40, L'W') + L"\nAB\n" + std::wstring(40, L'W') + L"\nA";
    CRect measured;
    fonts.DrawTextW(text.c_str(), 0, 0, kWhite, true, &measured);
    EXPECT_EQ(measured.Height(), 64);
    CRect drawn;
    fonts.DrawTextW(text.c_str(), 0, 0, kWhite, false, &drawn);
    EXPECT_EQ(drawn.Height(), 64) << "all four lines laid out";
    const ScreenPixels pixels = ScreenPixels::Read(kWidth, kHeight);
    const CRect ab = Measure(L"AB");
    for (int line = 0; line < 4; ++line) {
        int ink = 0;
        for (int y = 16 * line; y < 16 * line + 16; ++y)
            for (int x = 0; x < kWidth; ++x)
                ink += pixels.At(x, y)[0] > 128 ? 1 : 0;
        EXPECT_GT(ink, 10) << "line " << line;
    }
    // The short second line is drawn as on its own, not cut.
    int beyond = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = ab.right + 1; x < kWidth; ++x)
            beyond += pixels.At(x, y)[0] > 0 ? 1 : 0;
    EXPECT_EQ(beyond, 0);
}

// A view can ask for text far outside any viewport (a label of a point that
// projects to the end of the int range): nothing is drawn there, and the
// extents stop at the ends of the range instead of wrapping round.
TEST_F(TextFrame, TextAtTheEndsOfTheIntRangeDrawsNothingAndItsExtentsStopThere)
{
    constexpr int kMax = std::numeric_limits<int>::max();
    const int w = Measure(L"W").Width();
    struct Case {
        const wchar_t* text;
        int x, y;
    };
    const Case cases[] = {{L"W", kMax - 5, 4}, {L"W", 4, kMax - 5}, {L"WW\nW", 4, kMax - 20}, {L"WWW", kMax - w, 4}};
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        CRect drawn;
        fonts.DrawTextW(c.text, c.x, c.y, kWhite, false, &drawn);
        EXPECT_EQ(ScreenPixels::Read(kWidth, kHeight).InkAbove(0).count, 0) << c.x << ", " << c.y;
        CRect measured;
        fonts.DrawTextW(c.text, c.x, c.y, kWhite, true, &measured);
        EXPECT_EQ(measured.left, c.x);
        EXPECT_EQ(measured.top, c.y);
        EXPECT_GE(measured.right, c.x) << c.x << ", " << c.y;
        EXPECT_GE(measured.bottom, c.y) << c.x << ", " << c.y;
    }
    CRect inRect;
    fonts.DrawTextInRect(L"W\nW", CRect(0, kMax - 20, 100, kMax), kWhite, 0, false, &inRect);
    EXPECT_EQ(inRect, CRect(0, kMax - 20, w, kMax - 4)) << "one line fits above the bottom";
    EXPECT_EQ(ScreenPixels::Read(kWidth, kHeight).InkAbove(0).count, 0);
}

TEST_F(TextFrame, RectangleLayoutAlignsEachLine)
{
    const int e = Measure(L"AB").Width();
    const CRect rect(10, 5, 110, 60);
    struct Case {
        unsigned long flags;
        int left;
    };
    const Case cases[] = {{0, 10}, {1, 10 + (100 - e) / 2}, {2, 110 - e}, {3, 10 + (100 - e) / 2}};
    for (const Case& c : cases) {
        CRect extent;
        fonts.DrawTextInRect(L"AB", rect, kWhite, c.flags, true, &extent);
        EXPECT_EQ(extent, CRect(c.left, 5, c.left + e, 21)) << c.flags;
        glClear(GL_COLOR_BUFFER_BIT);
        fonts.DrawTextInRect(L"AB", rect, kWhite, c.flags, false, nullptr);
        const ScreenPixels::Ink ink = ScreenPixels::Read(kWidth, kHeight).InkAbove(128);
        EXPECT_GE(ink.left, c.left) << c.flags;
        EXPECT_LE(ink.right, c.left + e) << c.flags;
    }

    // Two lines: the extent covers both; the second, shorter, is centred on
    // its own.
    const int w = Measure(L"W").Width();
    CRect two;
    fonts.DrawTextInRect(L"WW\nW", rect, kWhite, 1, true, &two);
    EXPECT_EQ(two, CRect(10 + (100 - 2 * w) / 2, 5, 10 + (100 - 2 * w) / 2 + 2 * w, 37));
}

TEST_F(TextFrame, RectangleLayoutWrapsAndStopsWhereLinesNoLongerFit)
{
    const int w = Measure(L"W").Width();
    // Wrapped at character boundaries: three characters per line.
    CRect wrapped;
    fonts.DrawTextInRect(L"WWWWWWW", CRect(0, 0, 3 * w + 1, 64), kWhite, 0, true, &wrapped);
    EXPECT_EQ(wrapped, CRect(0, 0, 3 * w, 48));
    // Only the lines that fit above the bottom.
    CRect cut;
    fonts.DrawTextInRect(L"WWWWWWW", CRect(0, 0, 3 * w + 1, 40), kWhite, 0, true, &cut);
    EXPECT_EQ(cut, CRect(0, 0, 3 * w, 32));
    // An empty line ends the text.
    CRect ended;
    fonts.DrawTextInRect(L"W\n\nW", CRect(0, 0, 100, 64), kWhite, 0, true, &ended);
    EXPECT_EQ(ended.bottom, 16);
    // A rectangle narrower than the first character draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    CRect narrow;
    fonts.DrawTextInRect(L"W", CRect(0, 0, w - 1, 64), kWhite, 0, false, &narrow);
    EXPECT_EQ(narrow.Width(), 0);
    EXPECT_EQ(narrow.Height(), 0);
    EXPECT_EQ(ScreenPixels::Read(kWidth, kHeight).InkAbove(0).count, 0);
}

TEST_F(TextFrame, DrawingRestoresTheStateItChanged)
{
    context.EnableDepthTest();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -2, 2);
    glMatrixMode(GL_MODELVIEW);
    fonts.DrawTextW(L"Ab", 0, 0, kWhite, false, nullptr);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(context.IsEnabledDepthTest());
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    EXPECT_DOUBLE_EQ(projection[0], 0.5);
}

TEST_F(TextFrame, ResetRefusesCellSizesWithoutCellsAndKeepsTheCache)
{
    fonts.DrawTextW(L"A", 0, 0, kWhite, true, nullptr);
    for (const auto& [cell, pages] : {std::pair{0, 1}, std::pair{-16, 1}, std::pair{1025, 1}, std::pair{16, 0}}) {
        EXPECT_THROW(fonts.Reset(L"MS UI Gothic", cell, pages), std::invalid_argument) << cell << " " << pages;
        EXPECT_EQ(fonts.GetCellSize(), 16);
        EXPECT_TRUE(fonts.IsCached(L'A'));
    }
    fonts.Reset(L"No Such Face Orvath", 1024, 2);
    EXPECT_EQ(fonts.GetTotalCells(), 2);
    EXPECT_EQ(fonts.GetCachedCharCount(), 0u);
    EXPECT_NE(fonts.GetFaceName().find(L"IPA"), std::wstring::npos) << "the Japanese face stands in";
}

TEST_F(TextFrame, ResetWithoutAContextDoesNothingAndDrawingBeforeResetIsRefused)
{
    VyvFontManager fresh(&context);
    EXPECT_THROW(fresh.DrawTextW(L"A", 0, 0, kWhite, true, nullptr), std::logic_error);
    EXPECT_THROW(fresh.DrawTextInRect(L"A", CRect(0, 0, 50, 50), kWhite, 0, true, nullptr), std::logic_error);
    context.EndDraw(&surface.dc, false);
    fresh.Reset(L"MS UI Gothic", 16, 1);
    EXPECT_EQ(fresh.GetTotalCells(), 0);
}

// Text typed in a multi-line box or read from a file ends its lines with CR LF;
// control characters are no glyphs, so they neither draw the missing-glyph box
// nor widen the line.
TEST_F(TextFrame, ControlCharactersDrawNothingAndTakeNoWidth)
{
    struct Case {
        const wchar_t* text;
        const wchar_t* same; // laid out as this text
    };
    const Case cases[] = {{L"AB\r\nAB", L"AB\nAB"}, {L"A\rB", L"AB"}, {L"A\tB\x1b", L"AB"}, {L"\x7f" L"A", L"A"},
                          {L"A\x85", L"A"}};
    for (const Case& c : cases) {
        const CRect expected = Measure(c.same);
        const CRect measured = Measure(c.text);
        EXPECT_EQ(measured.Width(), expected.Width()) << static_cast<int>(c.text[1]);
        EXPECT_EQ(measured.Height(), expected.Height()) << static_cast<int>(c.text[1]);
        glClear(GL_COLOR_BUFFER_BIT);
        fonts.DrawTextW(c.same, 2, 2, kWhite, false, nullptr);
        const ScreenPixels plain = ScreenPixels::Read(kWidth, kHeight);
        glClear(GL_COLOR_BUFFER_BIT);
        fonts.DrawTextW(c.text, 2, 2, kWhite, false, nullptr);
        EXPECT_TRUE(ScreenPixels::Read(kWidth, kHeight).rgba == plain.rgba) << static_cast<int>(c.text[1]);
    }
    // Characters outside the 16-bit range still draw their own glyph.
    glClear(GL_COLOR_BUFFER_BIT);
    fonts.DrawTextW(L"\U00020BB7", 2, 2, kWhite, false, nullptr);
    EXPECT_GT(ScreenPixels::Read(kWidth, kHeight).InkAbove(0).count, 10);
}
