/*
 * Checks Vy::VywModifyPngResolution on small PNG files that are put together chunk by chunk in
 * memory, so that a pHYs chunk can be moved, repeated, shortened or damaged at will. The builders
 * append to one byte vector, the fixture writes it to a folder of its own, the function runs on
 * that path, and the file is read back. Accepted files may differ only within the pHYs chunk,
 * while refused ones must come back byte for byte. The damage offsets rest on the layout the
 * builders produce: 8 bytes of signature and 25 of IHDR put the next chunk at 33.
 */
#include "core/base/PngResolution.h"

#include "platform/image/CImage.h"
#include "platform/mfc/CString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// CRC-32 of the PNG format, bit by bit (independent of the code under test).
std::uint32_t Crc32(const Bytes& bytes, std::size_t from, std::size_t count)
{
    // The register starts with all bits set and is inverted at the end, as the PNG format
    // requires.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < from + count; ++i)
    {
        crc ^= bytes[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when the bit shifted out was 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

// PNG numbers have their high byte first: 9 becomes 00 00 00 09.
void PutBE(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads four bytes without checking the range, so the caller must have at least that many from the
// position on. The bytes 00 00 0E C3 give 3779. Widening each byte before the shift keeps the top
// one out of a sign bit.
std::uint32_t GetBE(const Bytes& bytes, std::size_t at)
{
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

// Appends length, type, data and CRC, 12 bytes more than the data. The type must have at least
// four characters, because four are copied without a check.
void Chunk(Bytes& out, const char* type, const Bytes& data)
{
    PutBE(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length was written, since the CRC covers the type and the data but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBE(out, Crc32(out, start, 4 + data.size()));
}

// 13 bytes of data, so the whole chunk is 25 bytes long.
Bytes Ihdr()
{
    Bytes data;
    PutBE(data, 1);   // width
    PutBE(data, 1);   // height
    data.insert(data.end(), {8, 2, 0, 0, 0});   // 8-bit RGB
    return data;
}

// A 1x1 RGB picture (red) as a zlib stream with one stored block.
Bytes Idat()
{
    const Bytes raw = {0, 255, 0, 0};   // filter byte, then red
    // After the stream and block bytes come the length of the raw data, 4 with its low byte first,
    // and that length's complement; a change in the size of the raw data needs both changed.
    Bytes data = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF};
    data.insert(data.end(), raw.begin(), raw.end());
    // The Adler-32 checksum that ends a zlib stream. For 0, 255, 0, 0 the first sum ends at 256
    // and the second goes 1, 257, 513, 769, giving 0x03010100.
    std::uint32_t a = 1, b = 0;
    for (const auto c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE(data, (b << 16) | a);
    return data;
}

// Nine bytes: two densities and a unit, where 1 means per metre and 0 leaves the unit unknown.
Bytes Phys(std::uint32_t x, std::uint32_t y, std::uint8_t unit)
{
    Bytes data;
    PutBE(data, x);
    PutBE(data, y);
    data.push_back(unit);
    return data;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Builds a PNG from a list of (type, data) chunks.
Bytes Png(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    // Only the signature is added by itself. Order, repetition and a missing end chunk are taken
    // as given, so invalid files can be built as well.
    Bytes out = kSignature;
    for (const auto& [type, data] : chunks)
        Chunk(out, type, data);
    return out;
}

class PngResolutionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A random name keeps test runs that share the temporary folder from meeting in the same
        // place.
        std::random_device device;
        m_dir = fs::temp_directory_path() / ("orvath-png-" + std::to_string(device()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The stream is closed when the function returns, so the bytes are in the file before the
    // caller uses the path. Writing the same name again replaces the old content.
    std::wstring Write(const Bytes& bytes, const std::string& name = "image.png") const
    {
        std::ofstream out(m_dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return CString::FromUtf8((m_dir / name).string()).GetString();
    }
    Bytes Read(const std::string& name = "image.png") const
    {
        std::ifstream in(m_dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_dir;
};

TEST_F(PngResolutionTest, RewritesThePhysChunkInPlaceWithAValidCrc)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> chunks;
        int dpiX, dpiY;
        // Expected pixels per metre, dots per inch divided by 0.0254 with the fraction dropped: 96
        // gives 3779.5 and so 3779, 72 gives 2834.6 and so 2834, and 1 gives 39.
        std::uint32_t ppmX, ppmY;
    };
    const std::vector<Case> cases = {
        {"right after the header", {{"IHDR", Ihdr()}, {"pHYs", Phys(1, 1, 0)}, {"IDAT", Idat()}, {"IEND", {}}}, 96, 96, 3779, 3779},
        {"after a text chunk",
         {{"IHDR", Ihdr()}, {"tEXt", Bytes{'a', 0, 'b'}}, {"pHYs", Phys(5, 5, 1)}, {"IDAT", Idat()}, {"IEND", {}}},
         300, 72, 11811, 2834},
        {"zero", {{"IHDR", Ihdr()}, {"pHYs", Phys(5, 5, 1)}, {"IDAT", Idat()}, {"IEND", {}}}, 0, 1, 0, 39},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes before = Png(c.chunks);
        const std::wstring path = Write(before);
        ASSERT_TRUE(Vy::VywModifyPngResolution(path.c_str(), c.dpiX, c.dpiY));

        const Bytes after = Read();
        ASSERT_EQ(after.size(), before.size());
        // Locate the chunk in the original and compare everything else.
        std::size_t at = 8;
        // Steps from chunk to chunk by 12 plus the data length: from 8 over the header to 33, and
        // over a text chunk with 3 data bytes to 48. Nothing stops the walk at the end, so each
        // case must contain a pHYs chunk.
        while (std::string(before.begin() + static_cast<long>(at) + 4, before.begin() + static_cast<long>(at) + 8) != "pHYs")
            at += 12 + GetBE(before, at);
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            // The chunk's length field stays in the comparison; the 17 bytes left out are type
            // (4), data (9) and CRC (4).
            if (i < at + 4 || i >= at + 21)
            {
                ASSERT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
        EXPECT_EQ(GetBE(after, at), 9u);
        EXPECT_EQ(GetBE(after, at + 8), c.ppmX);
        EXPECT_EQ(GetBE(after, at + 12), c.ppmY);
        // The unit must be metres even if it was not before: the first case starts with unit 0.
        EXPECT_EQ(after[at + 16], 1);
        // The CRC covers 13 bytes, the type and the nine of data, and must have been computed anew
        // for the new densities.
        EXPECT_EQ(GetBE(after, at + 17), Crc32(after, at + 4, 13));

        CImage image;   // libpng checks every CRC
        EXPECT_TRUE(SUCCEEDED(image.Load(path.c_str())));
        EXPECT_EQ(image.GetPixel(0, 0), RGB(255, 0, 0));
    }
}

TEST_F(PngResolutionTest, RefusesFilesItCannotRewriteAndLeavesThemUnchanged)
{
    // Makes a fresh valid file on each call, so every case below has exactly one defect. Its pHYs
    // chunk starts at byte 33.
    const auto good = [] { return Png({{"IHDR", Ihdr()}, {"pHYs", Phys(1, 1, 1)}, {"IDAT", Idat()}, {"IEND", {}}}); };
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.emplace_back("no pHYs", Png({{"IHDR", Ihdr()}, {"IDAT", Idat()}, {"IEND", {}}}));
    cases.emplace_back("pHYs after IDAT", Png({{"IHDR", Ihdr()}, {"IDAT", Idat()}, {"pHYs", Phys(1, 1, 1)}, {"IEND", {}}}));
    cases.emplace_back("two pHYs",
                       Png({{"IHDR", Ihdr()}, {"pHYs", Phys(1, 1, 1)}, {"pHYs", Phys(1, 1, 1)}, {"IDAT", Idat()}, {"IEND", {}}}));
    cases.emplace_back("short pHYs", Png({{"IHDR", Ihdr()}, {"pHYs", Bytes(8, 0)}, {"IDAT", Idat()}, {"IEND", {}}}));
    cases.emplace_back("header not first", Png({{"pHYs", Phys(1, 1, 1)}, {"IHDR", Ihdr()}, {"IDAT", Idat()}, {"IEND", {}}}));
    cases.emplace_back("no IEND", Png({{"IHDR", Ihdr()}, {"pHYs", Phys(1, 1, 1)}, {"IDAT", Idat()}}));
    cases.emplace_back("type not letters", Png({{"IHDR", Ihdr()}, {"pHY5", Phys(1, 1, 1)}, {"IDAT", Idat()}, {"IEND", {}}}));
    {
        Bytes b = good();
        b[0] = 0x88;
        cases.emplace_back("bad signature", b);
    }
    {
        Bytes b = good();
        // Skips the signature, then length and type, and turns the width from 1 to 257 while the
        // CRC stays as it was.
        b[8 + 8 + 2] ^= 1;   // a byte of the header's data
        cases.emplace_back("bad header CRC", b);
    }
    {
        Bytes b = good();
        // The last byte of the horizontal density goes from 1 to 0, again without a new CRC.
        b[33 + 8 + 3] ^= 1;   // a byte of pHYs's data
        cases.emplace_back("bad pHYs CRC", b);
    }
    {
        Bytes b = good();
        // The end chunk is 12 bytes long, so 7 of them remain and it breaks off within its type.
        b.resize(b.size() - 5);
        cases.emplace_back("truncated", b);
    }
    {
        Bytes b = good();
        // The length becomes 0x7F000009, still a number PNG allows, so only a comparison with the
        // file's size can reject it.
        b[33] = 0x7F;   // the pHYs length reaches far beyond the file
        cases.emplace_back("length beyond the file", b);
    }
    {
        Bytes b = good();
        b[33] = 0x80;   // above 2^31 - 1
        cases.emplace_back("length above the PNG limit", b);
    }
    {
        // A byte search would find these names; the chunk walk does not.
        const std::string text = "plain text that mentions pHYs and later IDAT";
        cases.emplace_back("not a PNG", Bytes(text.begin(), text.end()));
    }
    cases.emplace_back("empty", Bytes{});

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE(what);
        const std::wstring path = Write(bytes);
        EXPECT_FALSE(Vy::VywModifyPngResolution(path.c_str(), 96, 96));
        EXPECT_EQ(Read(), bytes);
    }
}

TEST_F(PngResolutionTest, RefusesResolutionsThatArePngNumbersNoMore)
{
    const Bytes png = Png({{"IHDR", Ihdr()}, {"pHYs", Phys(1, 1, 1)}, {"IDAT", Idat()}, {"IEND", {}}});
    const std::wstring path = Write(png);
    EXPECT_FALSE(Vy::VywModifyPngResolution(path.c_str(), -1, 96));
    EXPECT_FALSE(Vy::VywModifyPngResolution(path.c_str(), 96, 60000000));   // 2.36e9 per metre
    // Has to come before the accepted call below, which does change the file.
    EXPECT_EQ(Read(), png);
    // Just under the largest PNG number, 2147483647, where the refused value above was over it.
    EXPECT_TRUE(Vy::VywModifyPngResolution(path.c_str(), 54000000, 96));   // 2.126e9 per metre
}

TEST_F(PngResolutionTest, AFileThatCannotBeOpenedIsFalse)
{
    const std::wstring absent = CString::FromUtf8((m_dir / "absent.png").string()).GetString();
    EXPECT_FALSE(Vy::VywModifyPngResolution(absent.c_str(), 96, 96));
    // A failed call must not leave a new file behind at that path.
    EXPECT_FALSE(fs::exists(m_dir / "absent.png"));
    EXPECT_FALSE(Vy::VywModifyPngResolution(nullptr, 96, 96));
}

} // namespace
