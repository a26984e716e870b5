// TGA files: the bytes SaveTGA writes, round trips, the reader's row order and
// run-length packets, and malformed headers.
#include "core/base/SystemUtil.h"

#include "platform/image/CImage.h"

#include <gtest/gtest.h>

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

// Writes the low 16 bits, low byte first, as TGA headers store their numbers: 257 becomes 01 01
// and 0x8000 becomes 00 80. Higher bits are dropped.
void Append16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v & 0xFF));
    out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}

// A TGA file spelt out field by field.
struct Tga
{
    // The tests fill this struct by position, as in Tga{1, 1, 2, 24, 2, 1, 8, 0, ...}, so the
    // order of the members is part of its interface. The defaults describe an uncompressed 2 x 2
    // picture with 24 bits per pixel.
    BYTE colourMapType = 0;
    // The tests use 1 for colour-mapped, 2 for true colour and 3 for grey; adding 8 gives the
    // run-length form, so 9 and 10.
    BYTE imageType = 2;
    // Independent of the size of colourMap below, so that a header can promise more entries than
    // the file holds.
    unsigned colourMapLength = 0;
    BYTE entryBits = 0;
    unsigned width = 2;    // written as 16 bits, so 0x8000 and up read negative
    unsigned height = 2;
    BYTE depth = 24;
    // Bit 0x20 says that the top row is stored first; with it clear the bottom row comes first.
    BYTE descriptor = 0;
    Bytes id = {};
    Bytes colourMap = {};
    Bytes data = {};

    // Makes an 18-byte header (3 + 2 + 2 + 1 + 2 + 2 + 2 + 2 + 1 + 1) followed by image ID, colour
    // map and pixel data. Nothing is checked for consistency, which is what lets the tests build
    // malformed files. The ID length is a single byte, so an ID can have at most 255 bytes.
    Bytes Build() const
    {
        Bytes out{static_cast<BYTE>(id.size()), colourMapType, imageType};
        // Index of the first colour map entry.
        Append16(out, 0);
        Append16(out, colourMapLength);
        out.push_back(entryBits);
        // Horizontal and vertical origin of the picture, both 0.
        Append16(out, 0);
        Append16(out, 0);
        Append16(out, width);
        Append16(out, height);
        out.push_back(depth);
        out.push_back(descriptor);
        out.insert(out.end(), id.begin(), id.end());
        out.insert(out.end(), colourMap.begin(), colourMap.end());
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }
};

// No extension area, no developer directory, the signature and its zero.
const char kFooterText[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
// Built from a pointer range, since the text begins with zeros and would be empty if read as a C
// string. sizeof counts the terminator as well: 8 zeros + 17 characters + 1 = 26 bytes.
const Bytes kFooter(kFooterText, kFooterText + sizeof kFooterText);
static_assert(sizeof kFooterText == 26);

// Stored bytes of picture row y (top = 0).
Bytes Row(const CImage& image, int y)
{
    // Copies only the bytes of the pixels and leaves out the padding that rounds a bitmap row up
    // to 4 bytes: 3 pixels of 24 bits give 9 bytes, not 12. The division by 8 needs a depth of
    // whole bytes.
    const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(0, y));
    return Bytes(p, p + image.GetWidth() * (image.GetBPP() / 8));
}

// Gives neighbouring bytes and neighbouring rows different values, so that swapped rows or shifted
// bytes show up. Byte 2 of row 1, for example, is 2 * 11 + 37 + 3 = 62. Images of 8 bits also get
// a full colour table.
void FillPattern(CImage& image)
{
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        auto* p = static_cast<BYTE*>(image.GetPixelAddress(0, y));
        for (int i = 0; i < image.GetWidth() * (image.GetBPP() / 8); ++i)
            p[i] = static_cast<BYTE>(i * 11 + y * 37 + 3);
    }
    if (image.GetBPP() == 8)
    {
        RGBQUAD table[256];
        // Blue, green and red differ within every entry, so a swapped channel is noticed: entry 1
        // has blue 1, green 91 and red 254.
        for (int i = 0; i < 256; ++i)
            table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i ^ 0x5A), static_cast<BYTE>(255 - i), 0};
        image.SetColorTable(0, 256, table);
    }
}

// Rows as a list, top row first.
std::vector<Bytes> Rows(const CImage& image)
{
    std::vector<Bytes> rows;
    for (int y = 0; y < image.GetHeight(); ++y)
        rows.push_back(Row(image, y));
    return rows;
}

// Leaves out the reserved byte, so comparisons made with this see only the colour.
COLORREF TableColour(const CImage& image, UINT index)
{
    RGBQUAD c;
    image.GetColorTable(index, 1, &c);
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
}

// Gives each test an empty folder named after the process and the test, and helpers to write, load
// and read files in it.
class TgaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("orvath-tga-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process number can come round again, so anything left in a folder of the same name is
        // removed first.
        fs::remove_all(m_dir);
        // Creates parent folders too, which parameterised tests need: their names contain a slash,
        // as in "SavedImageLoadsWithTheSamePixels/8BitTopDown".
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::wstring PathOf(const std::string& name) const { return (m_dir / name).wstring(); }
    Bytes ReadBytes(const std::string& name) const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Writes the bytes and loads them.
    bool Load(const Bytes& file, CImage& image) const
    {
        const fs::path path = m_dir / "in.tga";
        // The temporary stream is closed at the end of the statement, so the bytes have been
        // written out before LoadTGA opens the file. Truncating lets a test load a shorter file
        // after a longer one.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return Vy::LoadTGA(path.wstring(), image);
    }

    fs::path m_dir;
};

// ---------------------------------------------------------------- writing

TEST_F(TgaTest, SavedFilesAreByteExact)
{
    for (const int bpp : {8, 16, 24, 32})
    {
        SCOPED_TRACE(bpp);
        CImage image;
        // With 3 pixels a row of 8, 16 or 24 bits is padded in memory, for example from 9 to 12
        // bytes. The expected file holds unpadded rows, so writing the padding would fail the
        // comparison.
        ASSERT_TRUE(image.Create(3, 2, bpp));
        FillPattern(image);
        if (bpp == 8)
        {
            const RGBQUAD reserved{1, 2, 3, 4};   // the reserved byte is written as held
            image.SetColorTable(255, 1, &reserved);
        }
        ASSERT_TRUE(Vy::SaveTGA(PathOf("out.tga"), image));

        // Empty image ID, colour map flag, image type, and 0 as the first map entry. Only the
        // 8-bit image is colour-mapped; the other depths are true colour.
        Bytes expected{0, static_cast<BYTE>(bpp == 8 ? 1 : 0), static_cast<BYTE>(bpp == 8 ? 1 : 2), 0, 0};
        Append16(expected, bpp == 8 ? 256 : 0);
        expected.push_back(static_cast<BYTE>(bpp == 8 ? 32 : 0));
        // Four zero bytes of origin, width 3, height 2 and the depth.
        expected.insert(expected.end(), {0, 0, 0, 0, 3, 0, 2, 0, static_cast<BYTE>(bpp)});
        // For 32 bits the low part of the descriptor states 8 alpha bits. Bit 0x20 stays clear,
        // matching the bottom-first rows below.
        expected.push_back(static_cast<BYTE>(bpp == 32 ? 8 : 0));
        ASSERT_EQ(expected.size(), 18u);
        if (bpp == 8)
            for (UINT i = 0; i < 256; ++i)
            {
                RGBQUAD c;
                image.GetColorTable(i, 1, &c);
                // Map entries are stored as blue, green, red and reserved, 4 bytes each, which is
                // why the header gives 32 bits per entry.
                expected.insert(expected.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, c.rgbReserved});
            }
        for (const int y : {1, 0})   // bottom row first
        {
            const Bytes row = Row(image, y);
            expected.insert(expected.end(), row.begin(), row.end());
        }
        expected.insert(expected.end(), kFooter.begin(), kFooter.end());
        EXPECT_EQ(ReadBytes("out.tga"), expected);
        if (bpp == 8)
        {
            const Bytes file = ReadBytes("out.tga");
            // Entry 255 lies 4 * 255 bytes after the 18-byte header. It is compared with literal
            // values here, because the expected bytes above were themselves read from the image.
            EXPECT_EQ(Bytes(file.begin() + 18 + 4 * 255, file.begin() + 18 + 4 * 256), (Bytes{1, 2, 3, 4}));
        }
    }
}

TEST_F(TgaTest, SaveRefusesWhatItCannotWriteReadably)
{
    CImage null;
    EXPECT_FALSE(Vy::SaveTGA(PathOf("null.tga"), null));
    EXPECT_FALSE(fs::exists(m_dir / "null.tga"));   // refused before the file is made

    // 32768 is the first size that no longer fits a signed 16-bit number. Each side is tried by
    // itself with the other at 1.
    for (const auto& [w, h] : {std::pair{32768, 1}, {1, 32768}})
    {
        CImage big;
        ASSERT_TRUE(big.Create(w, h, 8));
        EXPECT_FALSE(Vy::SaveTGA(PathOf("big.tga"), big));
        EXPECT_FALSE(fs::exists(m_dir / "big.tga"));
    }
    // The accepted side of the limit: 32767 is written and can be read back.
    CImage widest;
    ASSERT_TRUE(widest.Create(32767, 1, 8));
    EXPECT_TRUE(Vy::SaveTGA(PathOf("widest.tga"), widest));
    CImage back;
    EXPECT_TRUE(Vy::LoadTGA(PathOf("widest.tga"), back));
    EXPECT_EQ(back.GetWidth(), 32767);
}

TEST_F(TgaTest, WriteFailuresAreReported)
{
    CImage image;
    ASSERT_TRUE(image.Create(64, 64, 24));
    // Fails because the folder is missing, whereas /dev/full below can be opened and fails when
    // data is written.
    EXPECT_FALSE(Vy::SaveTGA(PathOf("no-such-dir/out.tga"), image));
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(Vy::SaveTGA(L"/dev/full", image));   // every write fails with ENOSPC
}

// ---------------------------------------------------------------- round trips

struct RoundTripCase
{
    int bpp;
    int height;   // negative: a top-down source bitmap
};

class TgaRoundTripTest : public TgaTest, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(TgaRoundTripTest, SavedImageLoadsWithTheSamePixels)
{
    const RoundTripCase& c = GetParam();
    CImage source;
    // At 7 pixels wide, rows of 8, 16 and 24 bits need padding (21 bytes become 24, for instance),
    // so a mix-up of row length and stride would damage the pixels.
    ASSERT_TRUE(source.Create(7, c.height, c.bpp));
    FillPattern(source);
    ASSERT_TRUE(Vy::SaveTGA(PathOf("rt.tga"), source));

    CImage loaded;
    ASSERT_TRUE(Vy::LoadTGA(PathOf("rt.tga"), loaded));
    EXPECT_EQ(loaded.GetWidth(), 7);
    EXPECT_EQ(loaded.GetHeight(), std::abs(c.height));
    EXPECT_EQ(loaded.GetBPP(), c.bpp);
    // Both lists start at the top row of the picture, so the order of rows in memory, which
    // depends on the sign of the height, does not matter.
    EXPECT_EQ(Rows(loaded), Rows(source));
    // The number of entries is 0 above 8 bits, so only the colour-mapped cases enter this loop.
    for (UINT i = 0; i < static_cast<UINT>(source.GetMaxColorTableEntries()); ++i)
        ASSERT_EQ(TableColour(loaded, i), TableColour(source, i)) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(EachDepthAndRowOrder, TgaRoundTripTest,
                         ::testing::Values(RoundTripCase{8, 5}, RoundTripCase{8, -5}, RoundTripCase{16, 5},
                                           RoundTripCase{16, -5}, RoundTripCase{24, 5}, RoundTripCase{24, -5},
                                           RoundTripCase{32, 5}, RoundTripCase{32, -5}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // negative height is spelt out: {16, -5} becomes "16BitTopDown".
                             return std::to_string(info.param.bpp) + (info.param.height < 0 ? "BitTopDown" : "BitBottomUp");
                         });

// ---------------------------------------------------------------- reading

// Bottom-first rows with bit 0x20 clear and top-first rows with it set give
// the same upright picture, for every image type.
TEST_F(TgaTest, BothStoredRowOrdersGiveTheSameUprightPicture)
{
    // 2 x 2 pictures: top row {a, b}, bottom row {c, d}.
    struct Case
    {
        const char* what;
        Tga file;
        Bytes topRow, bottomRow;      // stored bytes, uncompressed
        Bytes rleTop, rleBottom;      // the same rows as run-length packets
    };
    // In a packet's first byte the high bit marks a run and the low seven bits hold the pixel
    // count less one: 0x01 is two raw pixels, 0x81 one value repeated twice. Grey has no packets
    // because its run-length round is skipped below.
    const Case cases[] = {
        {"colour-mapped", {1, 1, 2, 24, 2, 2, 8, 0, {}, {10, 20, 30, 40, 50, 60}}, {0, 1}, {1, 1},
         {0x01, 0, 1}, {0x81, 1}},
        {"true colour 16", {0, 2, 0, 0, 2, 2, 16}, {1, 2, 3, 4}, {5, 6, 7, 8}, {0x01, 1, 2, 3, 4}, {0x01, 5, 6, 7, 8}},
        {"true colour 24", {0, 2, 0, 0, 2, 2, 24}, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 7, 8, 9},
         {0x01, 1, 2, 3, 4, 5, 6}, {0x81, 7, 8, 9}},
        {"true colour 32", {0, 2, 0, 0, 2, 2, 32}, {1, 2, 3, 4, 5, 6, 7, 8}, {9, 9, 9, 9, 9, 9, 9, 9},
         {0x01, 1, 2, 3, 4, 5, 6, 7, 8}, {0x81, 9, 9, 9, 9}},
        {"grey", {0, 3, 0, 0, 2, 2, 8}, {100, 200}, {50, 0}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<Bytes> expected{c.topRow, c.bottomRow};
        for (const bool rle : {false, true})
            for (const bool topFirst : {false, true})
            {
                if (rle && c.file.imageType == 3)
                    continue;   // grey has no run-length type of ours (11 is not read)
                SCOPED_TRACE(std::string(rle ? "run-length" : "uncompressed") + (topFirst ? ", top first" : ", bottom first"));
                Tga file = c.file;
                if (rle)
                    file.imageType = static_cast<BYTE>(file.imageType + 8);
                // Descriptor and stored row order change together, so the expected picture is the
                // same in all rounds.
                file.descriptor = topFirst ? 0x20 : 0x00;
                const Bytes& first = rle ? (topFirst ? c.rleTop : c.rleBottom) : (topFirst ? c.topRow : c.bottomRow);
                const Bytes& second = rle ? (topFirst ? c.rleBottom : c.rleTop) : (topFirst ? c.bottomRow : c.topRow);
                file.data = first;
                file.data.insert(file.data.end(), second.begin(), second.end());
                CImage image;
                ASSERT_TRUE(Load(file.Build(), image));
                EXPECT_EQ(image.GetBPP(), file.depth);
                EXPECT_EQ(Rows(image), expected);
            }
    }
}

TEST_F(TgaTest, ColourMapsAndGreyRampBecomeTheColourTable)
{
    // Type 1 with 24-bit entries (blue, green, red) and with 32-bit entries
    // (the fourth byte is not kept).
    CImage mapped24;
    // The map holds entry 0 = (10, 20, 30) and entry 1 = (40, 50, 60) as blue, green, red. The
    // pixels are {1, 0}, so the left one shows entry 1, RGB(60, 50, 40).
    ASSERT_TRUE(Load(Tga{1, 1, 2, 24, 2, 1, 8, 0, {}, {10, 20, 30, 40, 50, 60}, {1, 0}}.Build(), mapped24));
    EXPECT_EQ(mapped24.GetPixel(0, 0), RGB(60, 50, 40));
    EXPECT_EQ(mapped24.GetPixel(1, 0), RGB(30, 20, 10));
    EXPECT_EQ(TableColour(mapped24, 2), RGB(0, 0, 0));   // entries past the map stay black

    CImage mapped32;
    ASSERT_TRUE(Load(Tga{1, 1, 1, 32, 1, 1, 8, 0, {}, {10, 20, 30, 99}, {0}}.Build(), mapped32));
    RGBQUAD entry;
    mapped32.GetColorTable(0, 1, &entry);
    EXPECT_EQ(entry.rgbBlue, 10);
    EXPECT_EQ(entry.rgbRed, 30);
    EXPECT_EQ(entry.rgbReserved, 0);

    CImage grey;
    ASSERT_TRUE(Load(Tga{0, 3, 0, 0, 1, 1, 8, 0, {}, {}, {77}}.Build(), grey));
    EXPECT_EQ(grey.GetPixel(0, 0), RGB(77, 77, 77));
    // A grey file has no map of its own; the loader supplies a table in which index i is the grey
    // level i.
    for (const UINT i : {0u, 128u, 255u})
        EXPECT_EQ(TableColour(grey, i), RGB(i, i, i));
}

TEST_F(TgaTest, ImageIdAndSkippedColourMapsArePassedOver)
{
    struct Case
    {
        const char* what;
        BYTE imageType, entryBits;
        unsigned mapLength;
        // Must equal mapLength times the entry size in bytes, for example 3 entries of 32 bits =
        // 12; otherwise the pixels would start at the wrong place.
        std::size_t mapBytes;
    };
    const Case cases[] = {
        {"true colour, 24-bit entries", 2, 24, 2, 6},
        {"true colour, 32-bit entries", 2, 32, 3, 12},
        {"true colour, 16-bit entries", 2, 16, 1, 2},
        {"true colour, 8-bit entries", 2, 8, 5, 5},
        {"run-length, 24-bit entries", 10, 24, 1, 3},
        {"grey, 24-bit entries", 3, 24, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tga file{1, c.imageType, c.mapLength, c.entryBits, 1, 1, static_cast<BYTE>(c.imageType == 3 ? 8 : 24)};
        file.id = {'i', 'd', '!'};
        // Filler unlike any pixel value used here, so that skipping too little of the map shows up
        // in the pixel check.
        file.colourMap = Bytes(c.mapBytes, 0xEE);
        // The run-length form is a raw packet of one pixel (0x00) before the same three bytes.
        // Stored as blue, green, red, they read back as RGB(3, 2, 1).
        file.data = c.imageType == 10 ? Bytes{0x00, 1, 2, 3} : c.imageType == 3 ? Bytes{9} : Bytes{1, 2, 3};
        CImage image;
        ASSERT_TRUE(Load(file.Build(), image));
        EXPECT_EQ(image.GetPixel(0, 0), c.imageType == 3 ? RGB(9, 9, 9) : RGB(3, 2, 1));
    }
}

TEST_F(TgaTest, RunLengthPacketsRunOnIntoTheNextRow)
{
    // 130 x 2, colour-mapped run-length, bottom row first: 127 raw indices,
    // then a run of 128 that starts 3 pixels before the end of the bottom row
    // and fills 125 pixels of the row above, then the last 5 pixels raw.
    Tga file{1, 9, 1, 24, 130, 2, 8, 0, {}, {0, 0, 0}};
    // 0x7E is 126, so 127 raw pixels follow.
    file.data.push_back(0x7E);
    for (int i = 0; i < 127; ++i)
        file.data.push_back(static_cast<BYTE>(i));
    // 0xFF repeats 200 for 128 pixels and 0x04 announces 5 raw ones: 127 + 128 + 5 = 260 = 130 *
    // 2, exactly the picture.
    file.data.insert(file.data.end(), {0xFF, 200, 0x04, 1, 2, 3, 4, 5});
    CImage image;
    ASSERT_TRUE(Load(file.Build(), image));

    // Parentheses matter here: 125 copies of the value 200, not a list of two bytes.
    Bytes bottom, top(125, 200);
    for (int i = 0; i < 127; ++i)
        bottom.push_back(static_cast<BYTE>(i));
    bottom.insert(bottom.end(), 3, 200);
    top.insert(top.end(), {1, 2, 3, 4, 5});
    EXPECT_EQ(Row(image, 1), bottom);
    EXPECT_EQ(Row(image, 0), top);
}

TEST_F(TgaTest, RunLengthDataEndsWithThePictureNotWithTheFile)
{
    // 3 x 1 picture, 24-bit.
    struct Case
    {
        const char* what;
        Bytes data;
        bool ok;
    };
    // Only the three pixels of the picture count. A run of 128 (0xFF) is cut off at the third, and
    // spare bytes after the last pixel are ignored, but two pixels out of three, or a raw pixel
    // with one byte instead of three, fail.
    const Case cases[] = {
        {"a run of 3, then bytes that are not read", {0x82, 1, 2, 3, 0xDE, 0xAD}, true},
        {"a run longer than the rest of the picture", {0xFF, 1, 2, 3}, true},
        {"raw 2, raw 1", {0x01, 1, 2, 3, 4, 5, 6, 0x00, 1, 2, 3}, true},
        {"one pixel short", {0x01, 1, 2, 3, 4, 5, 6}, false},
        {"a packet without its value", {0x01, 1, 2, 3, 4, 5, 6, 0x00, 0x00}, false},
    };
    for (const Case& c : cases)
    {
        Tga file{0, 10, 0, 0, 3, 1, 24};
        file.data = c.data;
        CImage image;
        EXPECT_EQ(Load(file.Build(), image), c.ok) << c.what;
        if (c.ok)
        {
            // The last pixel is 1, 2, 3 in every accepted case, so this shows that decoding
            // reached the end.
            EXPECT_EQ(image.GetPixel(2, 0), RGB(3, 2, 1)) << c.what;
        }
    }
}

TEST_F(TgaTest, UnknownImageTypesReadAsTrueAndLeaveTheImageAlone)
{
    // For these types a true result does not mean that a picture was loaded; a caller sees only
    // that the image is as it was before.
    for (const BYTE type : {0, 4, 11, 32, 255})
    {
        SCOPED_TRACE(int{type});
        CImage image;
        ASSERT_TRUE(image.Create(1, 1, 24));
        image.SetPixel(0, 0, RGB(1, 2, 3));
        // This size and depth would be refused for a type the loader reads, so success shows that
        // the type is looked at first.
        Tga file{0, type, 0, 0, 0x8000, 0x8000, 3};   // nothing else of the header is looked at
        ASSERT_TRUE(Load(file.Build(), image));
        EXPECT_EQ(image.GetWidth(), 1);
        EXPECT_EQ(image.GetPixel(0, 0), RGB(1, 2, 3));
    }
}

// Highest resident memory of the process so far. Linux reports it in KiB, and it never goes down.
long PeakResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(TgaTest, MalformedHeadersAreRefused)
{
    const Bytes pixels24(12, 1);   // 2 x 2 x 3
    struct Case
    {
        const char* what;
        Bytes file;
    };
    // Where a size or count is the point, the data is there in full: 257 entries come with 771
    // bytes and 65535 with 4 * 65535, so these refusals are not due to a short file. The cut cases
    // miss by little: 11 of 12 pixel bytes, 3 of 4 run pixels, 2 of 3 bytes of a value.
    const Case cases[] = {
        {"shorter than a header", Bytes(17, 0)},
        {"width over 32767 (negative)", Tga{0, 2, 0, 0, 0x8000, 2, 24, 0, {}, {}, pixels24}.Build()},
        {"height over 32767 (negative)", Tga{0, 2, 0, 0, 2, 0xFFFF, 24, 0, {}, {}, pixels24}.Build()},
        {"height over 32767, run-length", Tga{0, 10, 0, 0, 2, 0x8001, 24, 0, {}, {}, {0xFF, 1, 2, 3}}.Build()},
        {"colour-mapped, height over 32767", Tga{1, 1, 2, 24, 2, 0xFFFE, 8, 0, {}, Bytes(6, 0), Bytes(4, 0)}.Build()},
        {"zero width", Tga{0, 2, 0, 0, 0, 2, 24, 0, {}, {}, pixels24}.Build()},
        {"zero height", Tga{0, 2, 0, 0, 2, 0, 24, 0, {}, {}, pixels24}.Build()},
        {"colour-mapped with 16-bit pixels", Tga{1, 1, 2, 24, 2, 2, 16, 0, {}, Bytes(6, 0), Bytes(8, 0)}.Build()},
        {"colour-mapped without a map", Tga{0, 1, 0, 24, 2, 2, 8, 0, {}, {}, Bytes(4, 0)}.Build()},
        {"colour-mapped with 16-bit entries", Tga{1, 1, 2, 16, 2, 2, 8, 0, {}, Bytes(4, 0), Bytes(4, 0)}.Build()},
        {"colour map of 257 entries", Tga{1, 1, 257, 24, 2, 2, 8, 0, {}, Bytes(771, 0), Bytes(4, 0)}.Build()},
        {"run-length colour map of 65535 entries",
         Tga{1, 9, 65535, 32, 1, 1, 8, 0, {}, Bytes(4 * 65535, 0), {0x00, 0}}.Build()},
        {"true colour with 8-bit pixels", Tga{0, 2, 0, 0, 2, 2, 8, 0, {}, {}, Bytes(4, 0)}.Build()},
        {"true colour with 15-bit pixels", Tga{0, 2, 0, 0, 2, 2, 15, 0, {}, {}, Bytes(8, 0)}.Build()},
        {"run-length true colour with 8-bit pixels", Tga{0, 10, 0, 0, 2, 2, 8, 0, {}, {}, {0x83, 0}}.Build()},
        {"grey with 16-bit pixels", Tga{0, 3, 0, 0, 2, 2, 16, 0, {}, {}, Bytes(8, 0)}.Build()},
        {"image ID past the end", [] {
             Bytes f = Tga{0, 2, 0, 0, 1, 1, 24}.Build();
             // The header now announces a 200-byte image ID, but the file ends right after its 18
             // header bytes.
             f[0] = 200;
             return f;
         }()},
        {"colour map cut", Tga{1, 1, 256, 24, 1, 1, 8, 0, {}, Bytes(700, 0), {}}.Build()},
        {"rows cut", Tga{0, 2, 0, 0, 2, 2, 24, 0, {}, {}, Bytes(11, 1)}.Build()},
        {"run-length cut", Tga{0, 10, 0, 0, 2, 2, 24, 0, {}, {}, {0x82, 1, 2, 3}}.Build()},
        {"run-length value cut", Tga{0, 10, 0, 0, 1, 1, 24, 0, {}, {}, {0x80, 1, 2}}.Build()},
    };
    for (const Case& c : cases)
    {
        CImage image;
        EXPECT_FALSE(Load(c.file, image)) << c.what;
    }
    CImage image;
    EXPECT_FALSE(Vy::LoadTGA(PathOf("absent.tga"), image));
    // A folder exists and can on some systems even be opened for reading, so this differs from the
    // absent file above.
    EXPECT_FALSE(Vy::LoadTGA(m_dir.wstring(), image));   // a folder
}

// A header that promises 30000 x 30000 pixels (2.7 GB at 24 bits, 900 MB at
// 8) over a few bytes is refused before the bitmap is made.
TEST_F(TgaTest, HeadersPromisingMoreThanTheFileHoldsAllocateNothing)
{
    const long before = PeakResidentKiB();
    for (const BYTE type : {1, 3, 9, 10})
    {
        SCOPED_TRACE(int{type});
        // The mapped types get one valid 3-byte entry, so that the promised size is what gets them
        // refused.
        const bool mapped = type == 1 || type == 9;
        Tga file{static_cast<BYTE>(mapped ? 1 : 0), type, static_cast<unsigned>(mapped ? 1 : 0),
                 static_cast<BYTE>(mapped ? 24 : 0), 30000, 30000, static_cast<BYTE>(type == 10 ? 24 : 8)};
        file.colourMap = mapped ? Bytes(3, 0) : Bytes{};
        // Even read as packets the data falls far short: 500 two-byte packets of 128 pixels give
        // 64,000 of the 900 million pixels promised.
        file.data = Bytes(1000, 0xFF);   // as run-length: one pixel value of 128 pixels per packet
        CImage image;
        EXPECT_FALSE(Load(file.Build(), image));
        EXPECT_TRUE(image.IsNull());
    }
    // In KiB, so the limit is 256 MiB, well under the smaller of the two bitmaps.
    EXPECT_LT(PeakResidentKiB() - before, 256 * 1024);
}

}  // namespace
