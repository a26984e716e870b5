// CImage: bitmap layout and pixel access, and the PNG, JPEG and BMP files it
// reads and writes, including damaged and hostile ones.
#include "platform/image/CImage.h"
#include "platform/win32/FileWriteError.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

// A picture in which every byte differs from its neighbours, so that a
// swapped row, column or channel shows.
void FillPattern(CImage& image)
{
    // Create also takes 16 bits, so the pattern works in stored bytes, not colours: 1, 2, 3 or 4
    // per pixel.
    const int bytesPerPixel = image.GetBPP() / 8;
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        // The address is asked for anew on each row because rows may run up or down in memory.
        // Padding at the row's end is left alone.
        auto* p = static_cast<BYTE*>(image.GetPixelAddress(0, y));
        // Values wrap at 256. Row 0 starts 5, 12, 19 and row 1 starts 36, 43, 50, so a shift by
        // one byte or one row changes what a comparison sees.
        for (int i = 0; i < image.GetWidth() * bytesPerPixel; ++i)
            p[i] = static_cast<BYTE>(i * 7 + y * 31 + 5);
    }
    // Indexed pixels need distinct colours behind them, or two different indices could look the
    // same when compared by colour.
    if (image.GetBPP() == 8)
    {
        RGBQUAD table[256];
        // RGBQUAD lists blue first: entry 10 is blue 10, green 245, red 30. Blue alone equals the
        // index, so no two entries are equal.
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
        image.SetColorTable(0, 256, table);
    }
}

// Same size, depth, stored pixel bytes and colour table.
void ExpectSameBitmap(const CImage& expected, const CImage& actual)
{
    // A failed ASSERT returns from this helper only, and the calling test carries on after it.
    ASSERT_FALSE(actual.IsNull());
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    ASSERT_EQ(actual.GetBPP(), expected.GetBPP());
    // The pixel bytes without the padding: 13 pixels at 24 bits give 39, although the row takes 40
    // in memory.
    const std::size_t rowBytes = static_cast<std::size_t>(expected.GetWidth()) * (expected.GetBPP() / 8);
    // Rows are matched by their y, not by their place in memory, so a top-down source can equal a
    // bottom-up loaded image.
    for (int y = 0; y < expected.GetHeight(); ++y)
        ASSERT_EQ(std::memcmp(expected.GetPixelAddress(0, y), actual.GetPixelAddress(0, y), rowBytes), 0) << "row " << y;
    // Depths other than 8 bits report no entries, so the loop is skipped for them.
    for (int i = 0; i < expected.GetMaxColorTableEntries(); ++i)
    {
        // Left unset, because each index is below the table size and GetColorTable then fills the
        // entry. The reserved byte is not compared.
        RGBQUAD a, b;
        expected.GetColorTable(static_cast<UINT>(i), 1, &a);
        actual.GetColorTable(static_cast<UINT>(i), 1, &b);
        ASSERT_TRUE(a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue) << "entry " << i;
    }
}

// Same colours at every pixel, each channel within `tolerance`.
void ExpectSameColours(const CImage& expected, const CImage& actual, int tolerance)
{
    ASSERT_FALSE(actual.IsNull());
    ASSERT_EQ(actual.GetWidth(), expected.GetWidth());
    ASSERT_EQ(actual.GetHeight(), expected.GetHeight());
    for (int y = 0; y < expected.GetHeight(); ++y)
        for (int x = 0; x < expected.GetWidth(); ++x)
        {
            // GetPixel resolves the depth and the colour table, so the two images may be stored in
            // different formats, such as a 16-bit source against its 24-bit PNG.
            const COLORREF a = expected.GetPixel(x, y), b = actual.GetPixel(x, y);
            ASSERT_LE(std::abs(GetRValue(a) - GetRValue(b)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(GetGValue(a) - GetGValue(b)), tolerance) << x << "," << y;
            ASSERT_LE(std::abs(GetBValue(a) - GetBValue(b)), tolerance) << x << "," << y;
        }
}

// Gives each test a directory of its own, made before the test body and deleted with its content
// afterwards. The helpers take names relative to it, so tests never deal with absolute paths
// except where they mean to.
class CImageFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side apart, and the test name keeps
        // the tests of one process apart.
        m_dir = fs::temp_directory_path() /
                ("orvath-cimage-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left. A path that does not
        // exist is no error here.
        fs::remove_all(m_dir);
        // The name of a parameterised test contains a slash, so more than one directory level may
        // have to be made.
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::wstring PathOf(const std::string& name) const { return (m_dir / name).wstring(); }

    // A file that cannot be opened yields an empty vector, so callers check the size before they
    // index into it.
    Bytes ReadBytes(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Truncates first: several tests write one name again and again in a loop, and a shorter file
    // must not keep the tail of the longer one before it.
    void WriteBytes(const std::string& name, const Bytes& bytes) const
    {
        std::ofstream out(m_dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path m_dir;
};

// ---------------------------------------------------------------- bitmap

TEST(CImageTest, CreateAcceptsOnlyValidShapesAndDepths)
{
    struct Case
    {
        int width, height, bpp;
        // Passed straight to Create. The alpha flag is accepted with 32 bits and refused with 24.
        DWORD flags;
        bool ok;
    };
    // A negative height asks for a top-down image and is valid, while a negative width is not.
    // INT_MIN is the one negative height that has no positive counterpart in an int, so it cannot
    // be turned into a row count.
    const Case cases[] = {
        {5, 3, 8, 0, true},      {5, 3, 16, 0, true},    {5, 3, 24, 0, true},
        {5, 3, 32, 0, true},     {5, -3, 24, 0, true},   {5, 3, 32, CImage::createAlphaChannel, true},
        {0, 3, 24, 0, false},    {-5, 3, 24, 0, false},  {5, 0, 24, 0, false},
        {5, 3, 1, 0, false},     {5, 3, 4, 0, false},    {5, 3, 15, 0, false},
        {5, 3, 24, CImage::createAlphaChannel, false},   {5, 3, 32, 0x10, false},
        {65536, 65536, 32, 0, false},   // 16 GiB: over the bitmap limit, never allocated
        {5, INT_MIN, 24, 0, false},
    };
    for (const Case& c : cases)
    {
        CImage image;
        ASSERT_TRUE(image.Create(4, 4, 24));   // a failed Create leaves no old image behind
        EXPECT_EQ(image.Create(c.width, c.height, c.bpp, c.flags) != FALSE, c.ok)
            << c.width << "x" << c.height << "x" << c.bpp;
        EXPECT_EQ(image.IsNull(), !c.ok);
        EXPECT_EQ(image.IsDIBSection(), c.ok);
    }
}

TEST(CImageTest, RowsFollowAtlOrderForBothSignsOfHeight)
{
    struct Case
    {
        // The stride is the width in bytes rounded up to a multiple of four: 5 pixels at 24 bits
        // are 15 bytes and take 16, 5 at 16 bits are 10 and take 12, 4 at 8 bits need no padding.
        int width, height, bpp, stride;
    };
    // Rows are padded to four bytes.
    const Case cases[] = {{5, 3, 8, 8}, {5, 3, 16, 12}, {5, 3, 24, 16}, {5, 3, 32, 20}, {5, -3, 24, 16}, {4, -2, 8, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bpp));
        CImage image;
        ASSERT_TRUE(image.Create(c.width, c.height, c.bpp));
        const int rows = std::abs(c.height);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), rows);
        EXPECT_EQ(image.GetBPP(), c.bpp);
        // Bottom-up (positive height): the top row is the last in memory.
        EXPECT_EQ(image.GetPitch(), c.height > 0 ? -c.stride : c.stride);
        // GetBits points at the top row of the picture in both orders, not at the start of the
        // memory block. Every other address is reached from it by adding the signed pitch.
        const auto* top = static_cast<const BYTE*>(image.GetBits());
        EXPECT_EQ(image.GetPixelAddress(0, 0), top);
        EXPECT_EQ(image.GetPixelAddress(0, rows - 1), top + (rows - 1) * image.GetPitch());
        // For 5 x 3 at 24 bits the pitch is -16, so pixel (4, 1) lies at top - 16 + 12, four bytes
        // below the top row's address.
        EXPECT_EQ(image.GetPixelAddress(c.width - 1, 1), top + image.GetPitch() + (c.width - 1) * (c.bpp / 8));
        // The start of the pixel memory: the bottom row in a bottom-up image, the top row in a
        // top-down one. For 5 x 3 at 24 bits the top row is 2 x 16 = 32 bytes above it.
        const BYTE* lowest = c.height > 0 ? static_cast<const BYTE*>(image.GetPixelAddress(0, rows - 1)) : top;
        EXPECT_EQ(top - lowest, c.height > 0 ? (rows - 1) * c.stride : 0);
        EXPECT_EQ(image.GetMaxColorTableEntries(), c.bpp == 8 ? 256 : 0);
        // A new image is black throughout. At 8 bits this also shows that table entry 0 starts out
        // black.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(image.GetPixel(x, y), RGB(0, 0, 0));
    }
}

TEST(CImageTest, PixelAddressOutsideTheImageThrowsAndColoursAreClipped)
{
    CImage image;
    ASSERT_TRUE(image.Create(4, 3, 24));
    // One step beyond each edge of a 4 x 3 image. Only the first pair spells out its type, and the
    // others take it over.
    for (const auto& [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}})
    {
        EXPECT_THROW(image.GetPixelAddress(x, y), std::out_of_range);
        EXPECT_EQ(image.GetPixel(x, y), CLR_INVALID);
        image.SetPixel(x, y, RGB(1, 2, 3));   // ignored
    }
    // Four pixels at 24 bits fill their 12-byte row without padding, so a write to (-1, 0) that
    // was let through would land on (3, 1). That is why the whole picture is checked.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.GetPixel(x, y), RGB(0, 0, 0));

    // An image that was never created answers each query with a defined value or the same
    // exception, so callers need not test IsNull before they read a pixel.
    CImage null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.IsDIBSection());
    EXPECT_EQ(null.GetBits(), nullptr);
    EXPECT_EQ(null.GetPitch(), 0);
    EXPECT_THROW(null.GetPixelAddress(0, 0), std::out_of_range);
    EXPECT_EQ(null.GetPixel(0, 0), CLR_INVALID);
}

TEST(CImageTest, SetPixelStoresEachDepthsLayout)
{
    struct Case
    {
        int bpp;
        Bytes stored;        // bytes at the pixel address after SetPixel(RGB(255, 8, 131))
        // At 16 bits this differs from the colour set: 131 keeps its top five bits, 16, which
        // widen to 16 * 8 + 16 / 4 = 132. Red 255 and green 8 survive unchanged.
        COLORREF readBack;
    };
    const Case cases[] = {
        {24, {131, 8, 255}, RGB(255, 8, 131)},
        {32, {131, 8, 255, 0}, RGB(255, 8, 131)},   // fourth byte 0, as GDI draws
        // 5-5-5: the top five bits of each channel (31, 1, 16), widened back
        // by repeating their top bits.
        {16, {(1 << 5 | 16) & 0xFF, 31 << 2}, RGB(255, 8, 132)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bpp);
        CImage image;
        ASSERT_TRUE(image.Create(3, 2, c.bpp));
        // Filled with a value that is in none of the expected results, so that the stored 0 of the
        // 32-bit case is proved to be written and not left over from Create.
        std::memset(image.GetPixelAddress(1, 1), 0xEE, static_cast<std::size_t>(c.bpp / 8));
        image.SetPixel(1, 1, RGB(255, 8, 131));
        const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(1, 1));
        EXPECT_EQ(Bytes(p, p + c.bpp / 8), c.stored);
        EXPECT_EQ(image.GetPixel(1, 1), c.readBack);
        // The neighbours on both sides must stay black: a store that is too wide for the depth
        // would spill into one of them.
        EXPECT_EQ(image.GetPixel(0, 1), RGB(0, 0, 0));
        EXPECT_EQ(image.GetPixel(2, 1), RGB(0, 0, 0));
    }
}

TEST(CImageTest, EightBitPixelsUseTheNearestTableEntry)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    // The members are in the order blue, green, red, so the first entry, with 255 in third place,
    // is red.
    const RGBQUAD colours[3] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};   // red, green, blue
    // Fills entries 1 to 3. Entry 0 and those from 4 on keep the black they were created with and
    // compete for the nearest match too.
    image.SetColorTable(1, 3, colours);
    // The colour is off red by 55, 30 and 40 and off black by 200, 30 and 40, so red wins however
    // the differences are weighed together.
    image.SetPixel(0, 0, RGB(200, 30, 40));   // nearest red
    image.SetPixel(1, 0, RGB(10, 20, 230));   // nearest blue
    image.SetPixel(0, 1, RGB(0, 0, 0));       // entry 0 and entries 4.. are black: the lowest wins
    EXPECT_EQ(*static_cast<const BYTE*>(image.GetPixelAddress(0, 0)), 1);
    EXPECT_EQ(*static_cast<const BYTE*>(image.GetPixelAddress(1, 0)), 3);
    EXPECT_EQ(*static_cast<const BYTE*>(image.GetPixelAddress(0, 1)), 0);
    // Reading gives the entry's colour, not the colour that was asked for.
    EXPECT_EQ(image.GetPixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(image.GetPixel(1, 0), RGB(0, 0, 255));
}

TEST(CImageTest, ColourTableRangesAreCutAtTheTableEnd)
{
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 8));
    RGBQUAD ten[10];
    for (int i = 0; i < 10; ++i)
        ten[i] = RGBQUAD{static_cast<BYTE>(i + 1), 0, 0, 0};
    // Six of the ten entries fit, so the table ends with the blue values 1 to 6.
    image.SetColorTable(250, 10, ten);   // only 250..255 exist
    // Zeroed beforehand, because the last two elements must show that nothing was copied into
    // them.
    RGBQUAD back[10] = {};
    // Asks for 248 to 257: elements 0 and 1 are the untouched black entries, element 2 is entry
    // 250 and element 7 is entry 255.
    image.GetColorTable(248, 10, back);
    EXPECT_EQ(back[0].rgbBlue, 0);
    EXPECT_EQ(back[2].rgbBlue, 1);
    EXPECT_EQ(back[7].rgbBlue, 6);
    EXPECT_EQ(back[8].rgbBlue, 0);   // beyond the table: not written
    image.SetColorTable(256, 1, ten);   // starts past the end: ignored

    // A 24-bit image has no table, so setting entries does nothing and getting them leaves the
    // caller's buffer as it was, here with its nines.
    CImage rgb;
    ASSERT_TRUE(rgb.Create(2, 2, 24));
    rgb.SetColorTable(0, 1, ten);
    RGBQUAD untouched{9, 9, 9, 9};
    rgb.GetColorTable(0, 1, &untouched);
    EXPECT_EQ(untouched.rgbBlue, 9);
}

// ---------------------------------------------------------------- files

struct RoundTrip
{
    // The extension chooses the format that Save writes, and the name also becomes part of the
    // test's name, so it must differ from row to row.
    const char* name;
    int bpp;
    int height;       // negative: a top-down source image
    DWORD flags;
    // The depth after loading, which need not be the depth saved: a 16-bit image comes back from
    // PNG with 24 bits, but from BMP with 16.
    int loadedBpp;
    int tolerance;    // -1: the stored bytes must be equal
};

// Joins the per-test directory to the table of cases, so that each case writes its file into a
// directory of its own.
class CImageRoundTripTest : public CImageFileTest, public ::testing::WithParamInterface<RoundTrip>
{
};

TEST_P(CImageRoundTripTest, SavedFileLoadsTheSamePicture)
{
    const RoundTrip& c = GetParam();
    CImage source;
    // A width of 13 needs row padding at 8, 16 and 24 bits (13 to 16, 26 to 28 and 39 to 40
    // bytes), which brings out a mix-up of width and stride.
    ASSERT_TRUE(source.Create(13, c.height, c.bpp, c.flags));
    FillPattern(source);
    ASSERT_EQ(source.Save(PathOf(c.name).c_str()), S_OK);

    CImage loaded;
    ASSERT_EQ(loaded.Load(PathOf(c.name).c_str()), S_OK);
    EXPECT_EQ(loaded.GetBPP(), c.loadedBpp);
    EXPECT_LT(loaded.GetPitch(), 0);   // loaded images are bottom-up
    // Raw bytes can be compared only where the depth is kept. Where it changes, the colours must
    // still match, with a tolerance of 0 for the lossless formats.
    if (c.tolerance < 0)
        ExpectSameBitmap(source, loaded);
    else
        ExpectSameColours(source, loaded, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    EachFormatAndDepth, CImageRoundTripTest,
    ::testing::Values(RoundTrip{"p8.png", 8, 7, 0, 8, -1}, RoundTrip{"p8td.png", 8, -7, 0, 8, -1},
                      RoundTrip{"p16.png", 16, 7, 0, 24, 0}, RoundTrip{"p24.png", 24, 7, 0, 24, -1},
                      RoundTrip{"p24td.png", 24, -7, 0, 24, -1},
                      RoundTrip{"p32a.png", 32, 7, CImage::createAlphaChannel, 32, -1},
                      RoundTrip{"p32.png", 32, 7, 0, 24, 0},   // no alpha: the fourth byte is not saved
                      RoundTrip{"b8.bmp", 8, 7, 0, 8, -1}, RoundTrip{"b16.bmp", 16, 7, 0, 16, -1},
                      RoundTrip{"b24.bmp", 24, 7, 0, 24, -1}, RoundTrip{"b24td.BMP", 24, -7, 0, 24, -1},
                      RoundTrip{"b32.bmp", 32, 7, 0, 32, -1}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
        // A test name may hold letters, digits and underscores only, so "p8.png" becomes "p8_png".
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '.')
                ch = '_';
        return name;
    });

// JPEG is lossy: a smooth picture comes back close, not equal.
TEST_F(CImageFileTest, JpegRoundTripKeepsSmoothPicturesClose)
{
    struct Case
    {
        const char* name;
        int bpp;
        int height;
    };
    // The list also varies the spelling of the extension and the order of the rows, since neither
    // may change the result.
    for (const Case& c : {Case{"a.jpg", 24, 24}, Case{"b.JPEG", 24, -24}, Case{"c.jpg", 32, 24}, Case{"d.jpeg", 8, 24},
                          Case{"e.jpg", 16, 24}})
    {
        SCOPED_TRACE(c.name);
        CImage source;
        ASSERT_TRUE(source.Create(32, c.height, c.bpp));
        // A grey ramp turns each 8-bit pixel into the nearest grey of the colour set below. The
        // loaded file is then compared with those greys, not with the colours passed in.
        if (c.bpp == 8)
        {
            RGBQUAD grey[256];
            for (int i = 0; i < 256; ++i)
                grey[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            source.SetColorTable(0, 256, grey);
        }
        // The largest values are 31 * 8 = 248 and 23 * 10 = 230, so no channel wraps and the
        // picture stays smooth.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                source.SetPixel(x, y, RGB(x * 8, y * 10, 128));
        ASSERT_EQ(source.Save(PathOf(c.name).c_str()), S_OK);
        const Bytes file = ReadBytes(c.name);
        ASSERT_GE(file.size(), 3u);
        // A JPEG file opens with the start-of-image marker FF D8, so this shows that the extension
        // really led to a JPEG.
        EXPECT_EQ(file[0], 0xFF);
        EXPECT_EQ(file[1], 0xD8);

        CImage loaded;
        ASSERT_EQ(loaded.Load(PathOf(c.name).c_str()), S_OK);
        // The loaded depth is 24 for each source, the 8-bit grey one included.
        EXPECT_EQ(loaded.GetBPP(), 24);
        ExpectSameColours(source, loaded, 12);
    }
}

TEST_F(CImageFileTest, SaveChoosesTheFormatFromTheGuidOrTheExtension)
{
    CImage image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    struct Case
    {
        const char* name;
        // GUID_NULL leaves the choice to the extension.
        const GUID* format;
        HRESULT result;
        Bytes magic;   // the file's first bytes; empty: no file
    };
    // The extension is matched without regard to case. "png" without a dot is a bare name, not an
    // extension, and is refused like "h".
    const Case cases[] = {
        {"a.PNG", &GUID_NULL, S_OK, {0x89, 'P', 'N', 'G'}},
        {"b.Jpg", &GUID_NULL, S_OK, {0xFF, 0xD8, 0xFF}},
        {"c.jpeg", &GUID_NULL, S_OK, {0xFF, 0xD8, 0xFF}},
        {"d.bmp", &GUID_NULL, S_OK, {'B', 'M'}},
        {"e.png", &ImageFormatBMP, S_OK, {'B', 'M'}},   // an explicit format wins over the name
        {"f.dat", &ImageFormatJPEG, S_OK, {0xFF, 0xD8, 0xFF}},
        {"g.gif", &GUID_NULL, E_INVALIDARG, {}},
        {"h", &GUID_NULL, E_INVALIDARG, {}},
        {"png", &GUID_NULL, E_INVALIDARG, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.Save(PathOf(c.name).c_str(), *c.format), c.result);
        // A refused format must be noticed before the file is made, so no empty file is left at
        // the name.
        if (c.magic.empty())
        {
            EXPECT_FALSE(fs::exists(m_dir / c.name));
            continue;
        }
        const Bytes file = ReadBytes(c.name);
        ASSERT_GE(file.size(), c.magic.size());
        EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.magic.size())), c.magic);
    }
    // A directory name that looks like a format's: the extension after the
    // last slash decides.
    fs::create_directories(m_dir / "dir.png");
    EXPECT_EQ(image.Save(PathOf("dir.png/name").c_str()), E_INVALIDARG);

    CImage null;
    // The extension is valid, so the error is about the missing picture: E_FAIL, not E_INVALIDARG.
    EXPECT_EQ(null.Save(PathOf("null.png").c_str()), E_FAIL);
    EXPECT_FALSE(fs::exists(m_dir / "null.png"));
}

TEST_F(CImageFileTest, WriteFailuresAreReported)
{
    CImage image;
    ASSERT_TRUE(image.Create(64, 64, 24));
    FillPattern(image);
    // The extension is fine and only the directory is absent, so the failure is reported as E_FAIL
    // and not as a bad argument.
    EXPECT_EQ(image.Save(PathOf("missing-dir/a.png").c_str()), E_FAIL);
    // A full disk: every write to /dev/full fails with ENOSPC.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The format has to be given, because the device's name has no extension to choose by. Each
    // encoder has its own way of writing, so each is tried.
    for (const GUID* format : {&ImageFormatPNG, &ImageFormatJPEG, &ImageFormatBMP})
        EXPECT_EQ(image.Save(L"/dev/full", *format), E_FAIL);
}

// A picture reaches its name whole or not at all, as every file the program
// writes: a symbolic link there is replaced and the file it points to kept, a
// write that fails part way (a full disk) leaves the older picture as it was
// and the system's reason for the caller's message, and a FIFO there is
// replaced without waiting for a reader.
TEST_F(CImageFileTest, SaveReplacesWhatStandsAtTheNameWholeOrNotAtAll)
{
    CImage image;
    ASSERT_TRUE(image.Create(64, 64, 24));
    FillPattern(image);
    // Known content behind the link: if Save followed the link, these four bytes would be
    // overwritten.
    const Bytes precious{'k', 'e', 'e', 'p'};
    WriteBytes("precious.txt", precious);
    fs::create_symlink(m_dir / "precious.txt", m_dir / "link.png");
    ASSERT_EQ(::mkfifo((m_dir / "fifo.png").c_str(), 0600), 0);
    // symlink_status does not follow links, so a link left in place fails here even if it leads to
    // a good picture.
    const auto expectPicture = [&](const char* name) {
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir / name))) << name;
        CImage loaded;
        ASSERT_EQ(loaded.Load(PathOf(name).c_str()), S_OK) << name;
        ExpectSameBitmap(image, loaded);
    };

    ASSERT_EQ(image.Save(PathOf("link.png").c_str()), S_OK);
    expectPicture("link.png");
    EXPECT_EQ(ReadBytes("precious.txt"), precious) << "written through the link";

    // Taken once the link has been replaced, so these are the bytes of a real picture that the
    // failing saves below must keep.
    const Bytes older = ReadBytes("link.png");
    for (const GUID* format : {&ImageFormatPNG, &ImageFormatBMP, &ImageFormatJPEG})
    {
        // A write beyond the process's file size limit fails with EFBIG, which stands in for a
        // disk that fills up during the save.
        Vy::Test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        // Cleared in each round. Otherwise the reason left by the round before would satisfy the
        // check even if this Save recorded none.
        ClearLastFileWriteError();
        EXPECT_EQ(image.Save(PathOf("link.png").c_str(), *format), E_FAIL);
        EXPECT_EQ(GetLastFileWriteError(), EFBIG);
    }
    EXPECT_EQ(ReadBytes("link.png"), older) << "the older picture cut off";

    // Opening a FIFO for writing normally blocks until a reader opens it, so a Save that opened
    // the name directly would hang. The watchdog guards against that.
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    {
        const auto running = watchdog.Start("a picture saved over a FIFO");
        ASSERT_EQ(image.Save(PathOf("fifo.png").c_str()), S_OK);
    }
    expectPicture("fifo.png");
    // Directory order is unspecified, hence the sort before comparing. The exact list also catches
    // a temporary file left by one of the failed saves.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fifo.png", "link.png", "precious.txt"})) << "no temporary left";
}

TEST_F(CImageFileTest, LoadContentDecidesTheFormatNotTheName)
{
    CImage image;
    ASSERT_TRUE(image.Create(3, 2, 24));
    FillPattern(image);
    // The explicit format puts PNG data under a .bmp name, so a loader that went by the extension
    // would fail below.
    ASSERT_EQ(image.Save(PathOf("really-png.bmp").c_str(), ImageFormatPNG), S_OK);
    CImage loaded;
    ASSERT_EQ(loaded.Load(PathOf("really-png.bmp").c_str()), S_OK);
    ExpectSameBitmap(image, loaded);
}

TEST_F(CImageFileTest, UnreadableFilesFailAndLeaveTheImageNull)
{
    WriteBytes("text.png", Bytes{'h', 'e', 'l', 'l', 'o'});
    WriteBytes("empty.bmp", Bytes{});
    // A directory exists at its path and yet holds no picture, which a plain existence check would
    // let through.
    fs::create_directories(m_dir / "folder.png");
    for (const char* name : {"text.png", "empty.bmp", "folder.png", "absent.png"})
    {
        SCOPED_TRACE(name);
        CImage image;
        ASSERT_TRUE(image.Create(2, 2, 24));   // Load replaces whatever was held
        EXPECT_EQ(image.Load(PathOf(name).c_str()), E_FAIL);
        EXPECT_TRUE(image.IsNull());
    }
    CImage image;
    // A null path is the caller's mistake and is told apart from a file that cannot be read.
    EXPECT_EQ(image.Load(nullptr), E_INVALIDARG);
}

// Every proper prefix of a valid file is refused.
TEST_F(CImageFileTest, TruncatedFilesAreRefused)
{
    CImage image;
    ASSERT_TRUE(image.Create(19, 11, 24));
    FillPattern(image);
    for (const char* name : {"t.png", "t.jpg", "t.bmp"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(image.Save(PathOf(name).c_str()), S_OK);
        const Bytes whole = ReadBytes(name);
        // The last cuts are the hard ones: two bytes off a JPEG remove just its end marker, one
        // byte off a PNG breaks only the last chunk's checksum, and in this BMP, with 57 pixel
        // bytes in a 60-byte row, both short cuts take nothing but padding.
        for (std::size_t length : {std::size_t{1}, whole.size() / 3, whole.size() / 2, whole.size() - 2, whole.size() - 1})
        {
            WriteBytes("cut", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            CImage loaded;
            EXPECT_EQ(loaded.Load(PathOf("cut").c_str()), E_FAIL) << "length " << length;
            EXPECT_TRUE(loaded.IsNull());
        }
    }
}

TEST_F(CImageFileTest, DamagedPixelDataIsRefused)
{
    CImage image;
    ASSERT_TRUE(image.Create(40, 40, 24));
    FillPattern(image);
    // BMP is left out because it has no checksum: changed pixel bytes there are simply another
    // valid picture.
    for (const char* name : {"d.png", "d.jpg"})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(image.Save(PathOf(name).c_str()), S_OK);
        Bytes file = ReadBytes(name);
        // Flip bytes in the middle of the compressed data (PNG: a bad CRC
        // or bad deflate data; JPEG: bad Huffman codes or a stray marker).
        for (std::size_t i = file.size() / 2; i < file.size() / 2 + 8; ++i)
            file[i] ^= 0xA5;
        // The length is unchanged, so the refusal has to come from the content and not from a file
        // that ends early.
        WriteBytes("damaged", file);
        CImage loaded;
        EXPECT_EQ(loaded.Load(PathOf("damaged").c_str()), E_FAIL);
        EXPECT_TRUE(loaded.IsNull());
    }
}

// ---------------------------------------------------------------- hostile headers

std::uint32_t Crc32(const BYTE* data, std::size_t size)
{
    // The checksum PNG puts on each chunk: it starts with all bits set, takes the low bit first
    // and is inverted at the end. Empty input gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is mixed in exactly when a 1 is shifted out, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its numbers with the high byte first: 0x12345678 is appended as 12 34 56 78.
void PutBE32(Bytes& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<BYTE>(v >> shift));
}

// A PNG file with this IHDR, the given raw (filtered) rows as one stored
// deflate block, optional PLTE / tRNS chunks, and IEND; all checksums right.
struct PngSpec
{
    std::uint32_t width, height;
    // Depth counts bits per sample, not per pixel. Colour type 0 is grey, 2 is colour, 4 is grey
    // with alpha and 6 is colour with alpha. Interlace 1 selects Adam7. Nothing checks these, so a
    // test can write invalid values.
    BYTE depth, colourType, interlace = 0;
    // Each row starts with its filter byte, 0 for none: a row of two grey pixels 10 and 200 is {0,
    // 10, 200}.
    Bytes raw;
    Bytes trns = {};
};

Bytes PngFile(const PngSpec& spec)
{
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length counts the data alone, while the checksum covers the type and the data. Mixing up
    // the two would make a reader reject the file for the wrong reason.
    auto chunk = [&file](const char* type, const Bytes& data) {
        PutBE32(file, static_cast<std::uint32_t>(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        PutBE32(file, Crc32(body.data(), body.size()));
    };
    Bytes ihdr;
    PutBE32(ihdr, spec.width);
    PutBE32(ihdr, spec.height);
    // The two zeros are the compression and filter methods, for which PNG defines no other value.
    ihdr.insert(ihdr.end(), {spec.depth, spec.colourType, 0, 0, spec.interlace});
    chunk("IHDR", ihdr);
    // Has to stand before IDAT, as PNG requires.
    if (!spec.trns.empty())
        chunk("tRNS", spec.trns);
    // zlib header, one final stored block, Adler-32.
    Bytes zlib{0x78, 0x01, 0x01};
    // A stored block holds its length in 16 bits, so raw must stay within 65535 bytes.
    const auto n = static_cast<std::uint16_t>(spec.raw.size());
    // The length, low byte first, and then its complement as a check: three bytes of data give 03
    // 00 FC FF.
    zlib.insert(zlib.end(), {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(~n),
                             static_cast<BYTE>(~n >> 8)});
    zlib.insert(zlib.end(), spec.raw.begin(), spec.raw.end());
    // Adler-32 over the raw bytes, not the block around them. For {0, 10, 200} s1 runs 1, 11, 211
    // and s2 runs 1, 12, 223, giving 0x00DF00D3.
    std::uint32_t s1 = 1, s2 = 0;
    for (BYTE b : spec.raw)
    {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    PutBE32(zlib, (s2 << 16) | s1);
    chunk("IDAT", zlib);
    chunk("IEND", Bytes{});
    return file;
}

TEST_F(CImageFileTest, PngPixelKindsMapToBitmapDepths)
{
    struct Case
    {
        const char* what;
        PngSpec spec;
        int bpp;
        COLORREF pixel00, pixel10;
        Bytes stored00;   // bytes of pixel (0, 0)
    };
    // The first raw byte is the row's filter. In the 2-bit case 0x70 is 01 11 0000, so the samples
    // 1 and 3 are scaled by 85 to 85 and 255. In the 16-bit case 0x1234 becomes 0x12 and 0x0102
    // becomes 1. The six tRNS bytes are three 16-bit samples, 1, 2, 3, which match the first pixel
    // and give it alpha 0.
    const Case cases[] = {
        {"8-bit grey", {2, 1, 8, 0, 0, {0, 10, 200}}, 8, RGB(10, 10, 10), RGB(200, 200, 200), {10}},
        {"2-bit grey, expanded", {2, 1, 2, 0, 0, {0, 0x70}}, 8, RGB(85, 85, 85), RGB(255, 255, 255), {85}},
        {"grey with alpha", {2, 1, 8, 4, 0, {0, 10, 128, 20, 255}}, 32, RGB(10, 10, 10), RGB(20, 20, 20),
         {10, 10, 10, 128}},
        {"16-bit colour, rounded", {2, 1, 16, 2, 0, {0, 0x12, 0x34, 0xFF, 0xFF, 0x00, 0x00, 1, 2, 3, 4, 5, 6}}, 24,
         RGB(0x12, 0xFF, 0x00), RGB(1, 3, 5), {0x00, 0xFF, 0x12}},
        {"colour with a transparent colour", {2, 1, 8, 2, 0, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 0, 2, 0, 3}}, 32,
         RGB(1, 2, 3), RGB(4, 5, 6), {3, 2, 1, 0}},
        {"colour with alpha", {2, 1, 8, 6, 0, {0, 1, 2, 3, 40, 4, 5, 6, 50}}, 32, RGB(1, 2, 3), RGB(4, 5, 6),
         {3, 2, 1, 40}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteBytes("kind.png", PngFile(c.spec));
        CImage image;
        ASSERT_EQ(image.Load(PathOf("kind.png").c_str()), S_OK);
        EXPECT_EQ(image.GetBPP(), c.bpp);
        EXPECT_EQ(image.GetPixel(0, 0), c.pixel00);
        EXPECT_EQ(image.GetPixel(1, 0), c.pixel10);
        // The raw bytes are checked as well, because a COLORREF has no room for the alpha value in
        // the fourth byte.
        const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(0, 0));
        EXPECT_EQ(Bytes(p, p + c.bpp / 8), c.stored00);
        if (c.bpp == 8)
        {
            RGBQUAD entry;
            // No pixel of these pictures uses entry 77, so this shows that the whole ramp was set
            // and not just the entries in use.
            image.GetColorTable(77, 1, &entry);   // a grey ramp
            EXPECT_TRUE(entry.rgbRed == 77 && entry.rgbGreen == 77 && entry.rgbBlue == 77);
        }
    }
}

TEST_F(CImageFileTest, InterlacedPngFillsEveryPixel)
{
    // 2 x 2 grey, Adam7: pass 1 holds (0,0), pass 6 (1,0), pass 7 row 1.
    WriteBytes("interlaced.png", PngFile({2, 2, 8, 0, 1, {0, 11, 0, 22, 0, 33, 44}}));
    // At this size passes 2 to 5 have no pixels, and an empty pass has no filter byte either. The
    // raw bytes are therefore {0, 11}, {0, 22} and {0, 33, 44}.
    CImage image;
    ASSERT_EQ(image.Load(PathOf("interlaced.png").c_str()), S_OK);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(11, 11, 11));
    EXPECT_EQ(image.GetPixel(1, 0), RGB(22, 22, 22));
    EXPECT_EQ(image.GetPixel(0, 1), RGB(33, 33, 33));
    EXPECT_EQ(image.GetPixel(1, 1), RGB(44, 44, 44));
}

TEST_F(CImageFileTest, PngHeadersThatPromiseMoreThanTheFileHoldsAreRefused)
{
    struct Case
    {
        const char* what;
        std::uint32_t width, height;
        BYTE depth, colourType;
    };
    // Each file carries just 8 raw bytes. Even the 4 x 4 picture needs 4 * (1 + 12) = 52, and the
    // wide row needs four times 0x7FFFFFFF, which no longer fits in 32 bits. Depth 7 and colour
    // type 5 do not exist in PNG.
    const Case cases[] = {
        {"huge colour picture", 100000, 100000, 8, 2},
        {"huge 1-bit picture", 1000000, 1000000, 1, 0},
        {"wide row", 0x7FFFFFFF, 1, 8, 6},
        {"zero width", 0, 1, 8, 2},
        {"bad depth", 4, 4, 7, 2},
        {"bad colour type", 4, 4, 8, 5},
        {"too little data for its size", 300, 300, 8, 2},
        {"rows missing", 4, 4, 8, 2},
    };
    for (const Case& c : cases)
    {
        // The checksums are right even for impossible headers, so a refusal cannot be put down to
        // a broken chunk.
        WriteBytes("hostile.png", PngFile({c.width, c.height, c.depth, c.colourType, 0, Bytes(8, 0)}));
        CImage image;
        EXPECT_EQ(image.Load(PathOf("hostile.png").c_str()), E_FAIL) << c.what;
        EXPECT_TRUE(image.IsNull()) << c.what;
    }
}

TEST_F(CImageFileTest, JpegHeadersThatCannotBeReadSafelyAreRefused)
{
    CImage image;
    ASSERT_TRUE(image.Create(16, 16, 24));
    FillPattern(image);
    ASSERT_EQ(image.Save(PathOf("base.jpg").c_str()), S_OK);
    const Bytes base = ReadBytes("base.jpg");
    // Finds the baseline frame header, marker FF C0, starting after the two-byte start marker. The
    // bound i + 8 keeps the size fields patched below inside the file. Since the search starts at
    // 2, a result of 0 means not found.
    std::size_t sof = 0;
    for (std::size_t i = 2; i + 8 < base.size(); ++i)
        if (base[i] == 0xFF && base[i + 1] == 0xC0)
        {
            sof = i;
            break;
        }
    ASSERT_NE(sof, 0u);

    // 60000 x 60000 pixels cannot come out of a file this small.
    Bytes huge = base;
    // After the marker come a two-byte length and one precision byte, so the height is at offsets
    // 5 and 6 and the width at 7 and 8, high byte first: 0xEA60 is 60000.
    huge[sof + 5] = 0xEA;
    huge[sof + 6] = 0x60;
    huge[sof + 7] = 0xEA;
    huge[sof + 8] = 0x60;
    // Arithmetic coding (SOF9) is refused before decoding.
    Bytes arithmetic = base;
    arithmetic[sof + 1] = 0xC9;
    // A zero width is an error of the decoder.
    Bytes zeroWidth = base;
    zeroWidth[sof + 7] = 0;
    zeroWidth[sof + 8] = 0;
    for (const Bytes* file : {&huge, &arithmetic, &zeroWidth})
    {
        WriteBytes("hostile.jpg", *file);
        CImage loaded;
        EXPECT_EQ(loaded.Load(PathOf("hostile.jpg").c_str()), E_FAIL);
        EXPECT_TRUE(loaded.IsNull());
    }
}

// A BMP file header and BITMAPINFOHEADER with the given fields, followed by
// `extra` zero bytes.
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::uint32_t compression,
          std::uint32_t coloursUsed, std::uint32_t pixelOffset, std::size_t extra,
          std::uint32_t headerSize = 40, std::uint16_t planes = 1)
{
    // The file header takes 14 bytes and the info header 40, so whatever follows starts at offset
    // 54. That is why the callers pass 54 as the pixel offset when there is no table or mask.
    Bytes file{'B', 'M'};
    // BMP is low byte first, the opposite of PutBE32.
    auto u32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto u16 = [&file](std::uint16_t v) {
        file.push_back(static_cast<BYTE>(v));
        file.push_back(static_cast<BYTE>(v >> 8));
    };
    // The file size and the reserved fields stay 0. Valid cases load all the same, so the loader
    // does not depend on the size stored here.
    u32(0);
    u32(0);
    u32(pixelOffset);
    // Only the stated size varies: 40 bytes of header are written whatever it says, which lets a
    // test claim 12 or 4000.
    u32(headerSize);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(planes);
    u16(bpp);
    u32(compression);
    // Image size and the two resolutions, all left at 0.
    u32(0);
    u32(0);
    u32(0);
    u32(coloursUsed);
    u32(0);
    file.insert(file.end(), extra, BYTE{0});
    return file;
}

TEST_F(CImageFileTest, BmpHeadersAreCheckedAgainstTheFile)
{
    struct Case
    {
        const char* what;
        Bytes file;
        bool ok;
    };
    // Rows of 2 pixels at 24 bits take 8 bytes, so 16 extra bytes are exactly enough and 15 are
    // one short. With 2 colours the same 16 are an 8-byte table and two 4-byte rows, hence offset
    // 62. For 257 colours there is room for all 1028 table bytes, so a short file is not the
    // reason there, while 256 entries need 1024 bytes and get 16.
    const Case cases[] = {
        {"2x2 24-bit, complete", Bmp(2, 2, 24, 0, 0, 54, 16), true},
        {"2x2 24-bit, top-down", Bmp(2, -2, 24, 0, 0, 54, 16), true},
        {"2x2 8-bit, 2 colours", Bmp(2, 2, 8, 0, 2, 62, 16), true},
        {"32-bit standard bit fields", Bmp(1, 1, 32, 3, 0, 66, 16), false},   // masks are zero here
        {"last row short", Bmp(2, 2, 24, 0, 0, 54, 15), false},
        {"pixel offset past the end", Bmp(2, 2, 24, 0, 0, 0x7FFFFFFF, 16), false},
        {"rows times pitch overflows", Bmp(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0, 54, 16), false},
        {"negative width", Bmp(-2, 2, 24, 0, 0, 54, 16), false},
        {"zero height", Bmp(2, 0, 24, 0, 0, 54, 16), false},
        {"most negative height", Bmp(2, INT32_MIN, 24, 0, 0, 54, 16), false},
        {"4-bit", Bmp(2, 2, 4, 0, 0, 54, 16), false},
        {"run-length", Bmp(2, 2, 8, 1, 0, 1078, 16), false},
        {"257 colours", Bmp(2, 2, 8, 0, 257, 54, 1100), false},
        {"colour table past the end", Bmp(2, 2, 8, 0, 256, 54, 16), false},
        {"core header", Bmp(2, 2, 24, 0, 0, 54, 16, 12), false},
        {"header larger than the file", Bmp(2, 2, 24, 0, 0, 54, 16, 4000), false},
        {"two planes", Bmp(2, 2, 24, 0, 0, 54, 16, 40, 2), false},
        {"header cut", Bytes{'B', 'M', 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        WriteBytes("hostile.bmp", c.file);
        CImage image;
        EXPECT_EQ(image.Load(PathOf("hostile.bmp").c_str()), c.ok ? S_OK : E_FAIL) << c.what;
        // Checked along with the result code, since a failed load must not leave a half-made
        // picture.
        EXPECT_EQ(image.IsNull(), !c.ok) << c.what;
    }
}

long PeakResidentKiB()
{
    // On Linux ru_maxrss is in KiB and is a high-water mark: it does not fall when memory is
    // freed, so even a bitmap that was released at once would show.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Headers that promise a 16000 x 16000 colour picture (768 MB) in a file of
// a few hundred bytes are refused before the bitmap is made: the process's
// peak memory does not grow by anything near that.
TEST_F(CImageFileTest, HostileHeadersAllocateNoBitmapForTheirPromise)
{
    constexpr std::uint32_t side = 16000;
    CImage small;
    ASSERT_TRUE(small.Create(16, 16, 24));
    FillPattern(small);
    ASSERT_EQ(small.Save(PathOf("base.jpg").c_str()), S_OK);
    Bytes jpeg = ReadBytes("base.jpg");
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
        {
            // 16000 is 0x3E80, so 3E goes into the high bytes of height and width and 80 into the
            // low ones.
            jpeg[i + 5] = jpeg[i + 7] = static_cast<BYTE>(side >> 8);
            jpeg[i + 6] = jpeg[i + 8] = static_cast<BYTE>(side & 0xFF);
            break;
        }
    const Bytes png = PngFile({side, side, 8, 2, 0, Bytes(64, 0)});
    const Bytes bmp = Bmp(side, side, 24, 0, 0, 54, 64);

    // Read after the three files have been built, so that making them does not count towards the
    // growth.
    const long before = PeakResidentKiB();
    // The cast gives the list one element type: jpeg is not const, while png and bmp are.
    for (const Bytes* file : {static_cast<const Bytes*>(&jpeg), &png, &bmp})
    {
        WriteBytes("promise", *file);
        CImage image;
        EXPECT_EQ(image.Load(PathOf("promise").c_str()), E_FAIL);
    }
    // 256 MiB is about a third of one promised bitmap. It leaves the decoders ample room and still
    // catches a single such allocation.
    EXPECT_LT(PeakResidentKiB() - before, 256 * 1024);
}

TEST_F(CImageFileTest, BmpBitFieldsAreReadOnlyWithThePlainMasks)
{
    // 1x1 32-bit with BI_BITFIELDS and the masks after a 40-byte header.
    auto withMasks = [](std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
        // No extra zeros here: the 12 mask bytes and the 4 pixel bytes are appended by hand, and
        // the pixel offset is therefore 54 + 12 = 66.
        Bytes file = Bmp(1, 1, 32, 3, 0, 66, 0);
        for (std::uint32_t mask : {red, green, blue})
            for (int i = 0; i < 4; ++i)
                file.push_back(static_cast<BYTE>(mask >> (8 * i)));
        file.insert(file.end(), {0x30, 0x20, 0x10, 0x00});   // blue, green, red, unused
        return file;
    };
    // The pixel reads as 0x00102030, so with these masks red is 0x10, green 0x20 and blue 0x30,
    // the same layout as an ordinary 32-bit picture.
    WriteBytes("plain.bmp", withMasks(0xFF0000, 0xFF00, 0xFF));
    CImage image;
    ASSERT_EQ(image.Load(PathOf("plain.bmp").c_str()), S_OK);
    EXPECT_EQ(image.GetBPP(), 32);
    EXPECT_EQ(image.GetPixel(0, 0), RGB(0x10, 0x20, 0x30));

    // Red and blue change places. Such a file is refused rather than shown with the two colours
    // exchanged.
    WriteBytes("swapped.bmp", withMasks(0xFF, 0xFF00, 0xFF0000));
    EXPECT_EQ(image.Load(PathOf("swapped.bmp").c_str()), E_FAIL);
}

TEST_F(CImageFileTest, BmpRowsLandUprightInBothStoredOrders)
{
    // 1 x 2, 24-bit: first stored row red, second blue (each padded to 4).
    for (const std::int32_t height : {2, -2})
    {
        // The sign of the height is the only difference between the two files, and the pixel bytes
        // are the same.
        Bytes file = Bmp(1, height, 24, 0, 0, 54, 0);
        // Blue, green, red and one padding byte per row: {0, 0, 255, 0} is the red pixel and {255,
        // 0, 0, 0} the blue one.
        file.insert(file.end(), {0, 0, 255, 0, 255, 0, 0, 0});
        WriteBytes("rows.bmp", file);
        CImage image;
        ASSERT_EQ(image.Load(PathOf("rows.bmp").c_str()), S_OK);
        // Bottom-up files store the bottom row first.
        EXPECT_EQ(image.GetPixel(0, height > 0 ? 1 : 0), RGB(255, 0, 0));
        // The second stored row is the other one: the top row for height 2, the bottom row for
        // height -2.
        EXPECT_EQ(image.GetPixel(0, height > 0 ? 0 : 1), RGB(0, 0, 255));
    }
}

}  // namespace
