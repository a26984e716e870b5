/*
 * Replaces the resolution stored in a PNG file without moving any other byte.
 * VywModifyPngResolution converts both values before it opens the file, then has
 * FindResolutionChunk check the chunks and their checksums up to IEND, and writes only once that
 * has succeeded. The new record is as long as the old one. A file without a pHYs chunk ahead of
 * its image data stays unchanged and gives false.
 */
#include "core/base/PngResolution.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vy {

namespace {

constexpr std::array<BYTE, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kMaxPngNumber = 0x7FFFFFFFu;

std::uint32_t BigEndian(const BYTE* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void PutBigEndian(BYTE* p, std::uint32_t value)
{
    p[0] = static_cast<BYTE>(value >> 24);
    p[1] = static_cast<BYTE>(value >> 16);
    p[2] = static_cast<BYTE>(value >> 8);
    p[3] = static_cast<BYTE>(value);
}

bool IsLetter(BYTE c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool ReadExactly(CFile& file, BYTE* buffer, UINT count) { return file.Read(buffer, count) == count; }

// Pixels per metre for a resolution in dots per inch, when it is a PNG number.
std::optional<std::uint32_t> PixelsPerMetre(int dpi)
{
    if (dpi < 0)
        return std::nullopt;
    // An inch is 0.0254 m. The result is cut, not rounded: 96 dpi gives 3779.53, stored as 3779.
    const double ppm = static_cast<double>(dpi) / 0.0254;
    // Tested before the cast, because a large int divided by 0.0254 exceeds 32 bits.
    if (ppm >= static_cast<double>(kMaxPngNumber) + 1.0)
        return std::nullopt;
    return static_cast<std::uint32_t>(ppm);
}

// Walks the chunk list and returns the file position of the pHYs chunk that
// precedes the first IDAT; nothing when the file is malformed or has none.
std::optional<ULONGLONG> FindResolutionChunk(CFile& file)
{
    const ULONGLONG length = file.GetLength();
    std::array<BYTE, 8> signature{};
    if (!ReadExactly(file, signature.data(), 8) || signature != kSignature)
        return std::nullopt;

    std::optional<ULONGLONG> phys;
    bool seenData = false;
    bool first = true;
    std::vector<BYTE> block(65536);
    ULONGLONG position = 8;
    while (true)
    {
        // Length, type and checksum take 12 bytes even in an empty chunk. position never passes
        // length, so the unsigned subtraction cannot wrap.
        if (length - position < 12)
            return std::nullopt;   // ends before IEND
        BYTE header[8];
        if (!ReadExactly(file, header, 8))
            return std::nullopt;
        const std::uint32_t dataLength = BigEndian(header);
        const BYTE* type = header + 4;
        if (dataLength > kMaxPngNumber || length - position - 12 < dataLength)
            return std::nullopt;
        if (!IsLetter(type[0]) || !IsLetter(type[1]) || !IsLetter(type[2]) || !IsLetter(type[3]))
            return std::nullopt;
        const auto is = [type](const char* name) {
            return type[0] == name[0] && type[1] == name[1] && type[2] == name[2] && type[3] == name[3];
        };
        // Refuses both a file that starts with another chunk and a second IHDR later on.
        if (first != is("IHDR") || (first && dataLength != 13))
            return std::nullopt;
        first = false;

        // The checksum covers type and data but not the length field. Data is read in blocks, so a
        // huge chunk needs no buffer of its size.
        uLong crc = crc32(0L, type, 4);
        for (std::uint32_t left = dataLength; left > 0;)
        {
            const UINT part = static_cast<UINT>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(block.size())));
            if (!ReadExactly(file, block.data(), part))
                return std::nullopt;
            crc = crc32(crc, block.data(), part);
            left -= part;
        }
        BYTE stored[4];
        if (!ReadExactly(file, stored, 4) || BigEndian(stored) != static_cast<std::uint32_t>(crc))
            return std::nullopt;

        if (is("pHYs"))
        {
            if (phys || dataLength != 9)
                return std::nullopt;
            // Keeps the start of the chunk's length field. A pHYs that first appears after IDAT is
            // passed over, while a second one after a kept one refuses the file.
            if (!seenData)
                phys = position;
        }
        else if (is("IDAT"))
        {
            seenData = true;
        }
        else if (is("IEND"))
        {
            return dataLength == 0 ? phys : std::nullopt;
        }
        position += 12 + static_cast<ULONGLONG>(dataLength);
    }
}

} // namespace

bool VywModifyPngResolution(const wchar_t* path, int dpiX, int dpiY)
{
    const auto ppmX = PixelsPerMetre(dpiX);
    const auto ppmY = PixelsPerMetre(dpiY);
    if (!path || !ppmX || !ppmY)
        return false;
    try
    {
        CFile file;
        if (!file.Open(path, CFile::modeReadWrite))
            return false;
        const std::optional<ULONGLONG> chunk = FindResolutionChunk(file);
        if (!chunk)
            return false;

        BYTE record[17] = {'p', 'H', 'Y', 's'};
        PutBigEndian(record + 4, *ppmX);
        PutBigEndian(record + 8, *ppmY);
        record[12] = 1;   // the metre
        // 13 bytes are summed: 4 of type and 9 of data.
        PutBigEndian(record + 13, static_cast<std::uint32_t>(crc32(0L, record, 13)));

        // Skips the 4-byte length, which stays 9; the 17 bytes written then cover type, data and
        // checksum exactly.
        file.Seek(static_cast<LONGLONG>(*chunk + 4), CFile::begin);
        file.Write(record, sizeof record);
        file.Close();
        return true;
    }
    catch (const CException&)
    {
        return false;
    }
}

} // namespace Vy
