/*
 * Loads and saves TGA pictures, starts other programs, lends out device contexts that release
 * themselves, and wraps a few GDI+, processor and input-method calls. A picture is loaded in one
 * forward pass: the header is parsed and checked against the bytes left in the file, and only then
 * is the image created, given its colours and filled row by row. Saving builds the header and
 * palette in memory first and opens the file afterwards. In both directions file exceptions and
 * memory shortage become a false result. The groups share no state, so their functions can be
 * called in any order.
 */
#include "core/base/SystemUtil.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/FileShare.h"
#include "platform/image/GdiPlus.h"
#include "platform/win32/Imm.h"
#include "platform/image/PngResource.h"
#include "platform/win32/Process.h"
#include "platform/win32/SystemInfo.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Vy {
namespace {

// The reader takes these bytes in one piece and ParseHeader picks fields from fixed offsets, so
// the size and the offsets belong together.
constexpr std::size_t kTgaHeaderSize = 18;
constexpr std::size_t kTgaFooterSize = 26;
constexpr char kTgaSignature[] = "TRUEVISION-XFILE.";   // written with its zero byte

enum TgaImageType : BYTE
{
    kColourMapped = 1,
    kTrueColour = 2,
    kGrey = 3,
    kColourMappedRle = 9,
    kTrueColourRle = 10
};

// Bit of the descriptor byte: set when the first stored row is the top one, clear when the file
// begins with the bottom row.
constexpr BYTE kTopRowFirst = 0x20;
// Sizes are read as signed 16-bit values.
constexpr int kMaxTgaDimension = 32767;
constexpr unsigned kMaxColourMapEntries = 256;
// A run-length packet yields at most this many pixels.
constexpr std::uint64_t kMaxPacketPixels = 128;

// Bytes that one colour-map entry of this size takes when it is skipped.
unsigned SkippedEntryBytes(unsigned entryBits)
{
    switch (entryBits)
    {
    case 8: return 1;
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// Buffered reading of a file from a logical position that may lie past its
// end (skipping never fails; reading there does).
class TgaReader
{
public:
    // The file is held by reference and must outlive the reader. Its length is taken once here,
    // and later checks and reads go by that value.
    explicit TgaReader(CFile& file) : m_file(file), m_length(file.GetLength()) {}

    // Gives 0 rather than a wrapped huge number when a skip has moved the position past the end.
    std::uint64_t Remaining() const { return m_position < m_length ? m_length - m_position : 0; }

    // Saturates instead of wrapping, so an enormous skip cannot bring the position back to an
    // earlier part of the file.
    void Skip(std::uint64_t count) { m_position = count > UINT64_MAX - m_position ? UINT64_MAX : m_position + count; }

    // All `count` bytes, or false when the file ends first. File errors throw
    // CFileException.
    bool Read(void* out, std::size_t count)
    {
        auto* target = static_cast<BYTE*>(out);
        while (count > 0)
        {
            // The buffer starts out empty, so the first read always comes through here. Afterwards
            // it is refilled only when the position has left the buffered range, which also covers
            // a skip beyond it.
            if (m_position < m_bufferStart || m_position >= m_bufferStart + m_buffer.size())
            {
                if (!Fill())
                    return false;
            }
            const std::size_t offset = static_cast<std::size_t>(m_position - m_bufferStart);
            // Takes what the buffer still holds and loops for the rest, so a request may span
            // several buffers or be larger than one.
            const std::size_t n = std::min(count, m_buffer.size() - offset);
            std::memcpy(target, m_buffer.data() + offset, n);
            target += n;
            count -= n;
            m_position += n;
        }
        return true;
    }

private:
    bool Fill()
    {
        if (m_position >= m_length)
            return false;
        // The seek is needed each time because Skip changes only the logical position, not that of
        // the file.
        m_file.Seek(static_cast<LONGLONG>(m_position), CFile::begin);
        m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_length - m_position)));
        const UINT n = m_file.Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
        // A short read shrinks the buffer to the bytes really received, so Read never copies stale
        // ones. Zero bytes count as the end of the data.
        m_buffer.resize(n);
        m_bufferStart = m_position;
        return n > 0;
    }

    static constexpr std::size_t kBufferSize = 1 << 16;

    CFile& m_file;
    std::uint64_t m_length;
    std::uint64_t m_position = 0;
    std::vector<BYTE> m_buffer;
    std::uint64_t m_bufferStart = 0;
};

struct TgaHeader
{
    unsigned idLength;
    unsigned colourMapType;
    unsigned imageType;
    unsigned colourMapLength;
    unsigned colourMapEntryBits;
    int width;
    int height;
    unsigned pixelDepth;
    unsigned descriptor;
};

// h must point to at least kTgaHeaderSize bytes. Two-byte fields are stored low byte first: 0x00
// 0x01 gives 256. Width and height go through a signed type, so 0xFFFF becomes -1 and is turned
// down by the caller's size check.
TgaHeader ParseHeader(const BYTE* h)
{
    auto u16 = [h](std::size_t at) { return static_cast<unsigned>(h[at] | (h[at + 1] << 8)); };
    auto s16 = [&u16](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(u16(at))); };
    return TgaHeader{h[0], h[1], h[2], u16(5), h[7], s16(12), s16(14), h[16], h[17]};
}

// Reads each row straight into the image's own memory, so the image must already exist with the
// file's size and depth. Rows follow each other in the file without padding. With height 3 and the
// bottom row first, the targets are rows 2, 1, 0.
bool ReadUncompressed(TgaReader& in, CImage& image, bool topRowFirst)
{
    const int height = image.GetHeight();
    const std::size_t rowBytes = static_cast<std::size_t>(image.GetWidth()) * (image.GetBPP() / 8);
    for (int r = 0; r < height; ++r)
        if (!in.Read(image.GetPixelAddress(0, topRowFirst ? r : height - 1 - r), rowBytes))
            return false;
    return true;
}

// Expands packets pixel by pixel until the last row is full. The position is kept across packets,
// so a packet may run over the end of a row. Data left after the last pixel is ignored, even
// inside a packet.
bool ReadRunLength(TgaReader& in, CImage& image, bool topRowFirst)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const std::size_t pixelBytes = static_cast<std::size_t>(image.GetBPP() / 8);
    const int step = topRowFirst ? 1 : -1;
    int x = 0;
    int y = topRowFirst ? 0 : height - 1;
    // Stores one pixel value and moves on; true once the last row is done.
    auto put = [&](const BYTE* value) {
        std::memcpy(image.GetPixelAddress(x, y), value, pixelBytes);
        // At the end of a row x restarts and y moves one row in storage order. Leaving the image
        // at either end means the picture is complete, and the caller must stop before the next
        // put.
        if (++x == width)
        {
            x = 0;
            y += step;
            return y < 0 || y >= height;
        }
        return false;
    };
    // Large enough for the deepest pixel that LoadTgaFile lets through, 32 bits.
    BYTE value[4];
    for (;;)
    {
        BYTE packet;
        if (!in.Read(&packet, 1))
            return false;
        // The low seven bits hold the count less one, and the top bit selects a run: 0x83 is one
        // value repeated 4 times, 0x02 is followed by 3 separate values.
        const int count = (packet & 0x7F) + 1;
        if ((packet & 0x80) != 0)
        {
            if (!in.Read(value, pixelBytes))
                return false;
            for (int i = 0; i < count; ++i)
                if (put(value))
                    return true;
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                if (!in.Read(value, pixelBytes))
                    return false;
                if (put(value))
                    return true;
            }
        }
    }
}

// Checks everything that can be known from the header before touching the image. An unlisted image
// type returns true with the image unchanged, so true alone does not tell a caller that a picture
// was loaded.
bool LoadTgaFile(CFile& file, CImage& image)
{
    TgaReader in(file);
    BYTE raw[kTgaHeaderSize];
    if (!in.Read(raw, sizeof raw))
        return false;
    const TgaHeader h = ParseHeader(raw);
    in.Skip(h.idLength);

    const bool colourMapped = h.imageType == kColourMapped || h.imageType == kColourMappedRle;
    const bool runLength = h.imageType == kColourMappedRle || h.imageType == kTrueColourRle;
    switch (h.imageType)
    {
    case kColourMapped:
    case kColourMappedRle:
        // The map becomes the 256-entry colour table: a longer one would
        // overrun it.
        if (h.pixelDepth != 8 || h.colourMapType == 0 ||
            (h.colourMapEntryBits != 24 && h.colourMapEntryBits != 32) || h.colourMapLength > kMaxColourMapEntries)
            return false;
        break;
    case kTrueColour:
    case kTrueColourRle:
        if (h.pixelDepth != 16 && h.pixelDepth != 24 && h.pixelDepth != 32)
            return false;
        break;
    case kGrey:
        if (h.pixelDepth != 8)
            return false;
        break;
    default:
        return true;   // not an image type of ours: nothing is read
    }
    // Also catches sizes above 32767, which ParseHeader has turned negative. The products below
    // rely on both values being positive.
    if (h.width <= 0 || h.height <= 0)
        return false;

    const unsigned pixelBytes = h.pixelDepth / 8;
    // A colour-mapped picture has passed the check for 24 or 32 bits, so its entries take 3 or 4
    // bytes. For other types the map is only stepped over.
    const unsigned entryBytes = colourMapped ? h.colourMapEntryBits / 8 : SkippedEntryBytes(h.colourMapEntryBits);
    const std::uint64_t mapBytes = h.colourMapType != 0 ? std::uint64_t{h.colourMapLength} * entryBytes : 0;
    // The least data the picture can come from: every pixel stored, or one
    // packet of the most pixels and a single value for each 128 pixels.
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    // For 300 pixels of 24 bits, run-length data needs at least 3 packets of 1 + 3 bytes, 12 in
    // all, while plain data needs 900.
    const std::uint64_t leastData =
        runLength ? (pixels + kMaxPacketPixels - 1) / kMaxPacketPixels * (1 + pixelBytes) : pixels * pixelBytes;
    // Done before the image is created, so a short file that claims a huge size costs no memory.
    // Comparing with mapBytes first keeps the subtraction from wrapping below zero.
    if (in.Remaining() < mapBytes || in.Remaining() - mapBytes < leastData)
        return false;

    // From here on a false result can leave the image created and only partly filled, so callers
    // must not use its pixels after a failure.
    if (!image.Create(h.width, h.height, static_cast<int>(h.pixelDepth)))
        return false;
    if (colourMapped)
    {
        RGBQUAD table[kMaxColourMapEntries];
        for (unsigned i = 0; i < h.colourMapLength; ++i)
        {
            BYTE entry[4];
            if (!in.Read(entry, entryBytes))
                return false;
            // File entries are in blue, green, red order, the same as the members of RGBQUAD. The
            // fourth byte of a 32-bit entry is read to keep the position right, then dropped.
            table[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
        }
        image.SetColorTable(0, h.colourMapLength, table);
    }
    else
    {
        // Moves to the first pixel; the colour branch gets there by reading its entries.
        in.Skip(mapBytes);
        if (h.imageType == kGrey)
        {
            // Grey pixels are stored as indices into this ramp, where entry 200 is the colour
            // (200, 200, 200), so the pixel bytes can be copied unchanged.
            RGBQUAD ramp[kMaxColourMapEntries];
            for (unsigned i = 0; i < kMaxColourMapEntries; ++i)
            {
                const auto v = static_cast<BYTE>(i);
                ramp[i] = RGBQUAD{v, v, v, 0};
            }
            image.SetColorTable(0, kMaxColourMapEntries, ramp);
        }
    }

    const bool topRowFirst = (h.descriptor & kTopRowFirst) != 0;
    return runLength ? ReadRunLength(in, image, topRowFirst) : ReadUncompressed(in, image, topRowFirst);
}

// Appends the low byte first, the order ParseHeader expects: 0x0120 becomes 0x20, 0x01. Bits above
// the sixteenth are lost, so callers pass values that fit.
void PutU16(std::vector<BYTE>& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v & 0xFF));
    out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}

}  // namespace

// False covers a file that cannot be opened, a malformed or truncated picture, a read error and
// lack of memory alike.
bool LoadTGA(const std::wstring& path, CImage& image)
{
    try
    {
        // Only a regular file: a FIFO would hold the caller for ever.
        CFile file;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary | CFile::regularFileOnly))
            return false;
        return LoadTgaFile(file, image);
    }
    catch (const CException&)
    {
        return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// Writes uncompressed data only: 8-bit images with a full 256-entry palette, the others as true
// colour. Creating the file discards earlier content at path, and a failure after that does not
// remove what was written.
bool SaveTGA(const std::wstring& path, const CImage& image)
{
    const int bpp = image.GetBPP();
    if (image.IsNull() || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32))
        return false;
    // The reader takes sizes as signed 16-bit values.
    if (image.GetWidth() > kMaxTgaDimension || image.GetHeight() > kMaxTgaDimension)
        return false;
    const bool indexed = bpp == 8;

    try
    {
        std::vector<BYTE> head;
        // Header plus palette, 18 + 1024 bytes for an indexed image, so the appends below need no
        // reallocation.
        head.reserve(kTgaHeaderSize + (indexed ? 4 * kMaxColourMapEntries : 0));
        head.push_back(0);                                        // no image ID
        head.push_back(indexed ? 1 : 0);                          // colour-map type
        head.push_back(indexed ? kColourMapped : kTrueColour);    // image type
        PutU16(head, 0);                                          // first colour-map index
        PutU16(head, indexed ? kMaxColourMapEntries : 0);         // colour-map length
        head.push_back(indexed ? 32 : 0);                         // colour-map entry bits
        PutU16(head, 0);                                          // x origin
        PutU16(head, 0);                                          // y origin
        PutU16(head, static_cast<unsigned>(image.GetWidth()));
        PutU16(head, static_cast<unsigned>(image.GetHeight()));
        head.push_back(static_cast<BYTE>(bpp));
        // The row-order bit stays clear here, which must match the loop below that writes from the
        // last row up to row 0.
        head.push_back(bpp == 32 ? 8 : 0);                        // alpha bits; bottom row first
        if (indexed)
        {
            RGBQUAD table[kMaxColourMapEntries];
            image.GetColorTable(0, kMaxColourMapEntries, table);
            for (const RGBQUAD& c : table)
                head.insert(head.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, c.rgbReserved});
        }

        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive | CFile::typeBinary);
        file.Write(head.data(), static_cast<UINT>(head.size()));
        // Pixel bytes only, so any padding between rows in memory stays out of the file: 5 pixels
        // of 24 bits give 15 bytes.
        const auto rowBytes = static_cast<UINT>(image.GetWidth() * (bpp / 8));
        for (int y = image.GetHeight() - 1; y >= 0; --y)
            file.Write(image.GetPixelAddress(0, y), rowBytes);

        BYTE footer[kTgaFooterSize] = {};   // no extension area, no developer directory
        // The first 8 bytes stay zero as the two offsets; the signature's 17 characters and its
        // zero byte fill the remaining 18 of 26.
        std::memcpy(footer + 8, kTgaSignature, sizeof kTgaSignature);
        static_assert(8 + sizeof kTgaSignature == kTgaFooterSize);
        file.Write(footer, sizeof footer);
        // Flushing and closing inside the try block lets a late write error turn the result into
        // false.
        file.Flush();
        file.Close();
        return true;
    }
    catch (const CException&)
    {
        return false;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// ---------------------------------------------------------------- other programs

namespace {

// Positive in a LONGLONG, so a test for a negative result does not detect a failed start.
constexpr LONGLONG kNotStarted = 4294967295LL;   // the 32-bit value with all bits set

// Starts the arguments as one program and waits; the exit code, or
// kNotStarted.
LONGLONG RunAndWait(const std::list<std::wstring>& arguments, const std::wstring* errorFile, ULONGLONG* peakMemoryKiB)
{
    const std::vector<std::wstring> argv(arguments.begin(), arguments.end());
    DWORD exitCode = 0;
    ULONGLONG peakBytes = 0;
    if (!CreateProcessAndWait(argv, errorFile, exitCode, peakBytes))
        return kNotStarted;
    // Set only when the program was started; otherwise the caller's variable keeps its value. The
    // division rounds down, so 2047 bytes count as 1 KiB.
    if (peakMemoryKiB)
        *peakMemoryKiB = peakBytes / 1024;
    return static_cast<LONGLONG>(exitCode);
}

} // namespace

// The argument list is passed on as it is and program is not put in front, so its first element
// must be what the new program sees as its own name. The result is the exit code when waiting,
// otherwise the value that identifies the started process.
LONGLONG CallExternalProgram(const std::wstring& program, const std::list<std::wstring>& arguments, bool wait)
{
    // Borrows the characters of the strings in arguments, which stay alive during the call. The
    // extra slot is for the null pointer that ends the list.
    std::vector<const wchar_t*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::wstring& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const std::intptr_t result = _wspawnvp(wait ? _P_WAIT : _P_NOWAIT, program.c_str(), argv.data());
    if (result >= 0)
        return static_cast<LONGLONG>(result);
    // Saved at once, since building the message below could change errno.
    const int error = errno;
    // These errors are reported as an exception whose text lists the arguments; any other failure
    // gives -1, so callers have to handle both.
    if (error == ENOENT || error == E2BIG || error == ENOEXEC || error == ENOMEM || error == EINVAL)
    {
        std::wstring message = L"cannot launch program(errno=" + std::to_wstring(error) + L"): ";
        for (const std::wstring& argument : arguments)
            message += argument + L" ";
        std::string text;
        ConvertUnicode2MBS(message, text);
        throw std::runtime_error(text);
    }
    return -1;
}

// Waits for the program to end, and reports a failed start by kNotStarted instead of throwing as
// the overload above does.
LONGLONG CallExternalProgram(const std::list<std::wstring>& arguments, bool /*showWindow*/)
{
    return RunAndWait(arguments, nullptr, nullptr);
}

// peakMemoryKiB may be null when only the exit code is wanted.
LONGLONG CallExternalProgramWithGetMemoryInfo(const std::list<std::wstring>& arguments, ULONGLONG* peakMemoryKiB)
{
    return RunAndWait(arguments, nullptr, peakMemoryKiB);
}

LONGLONG CallExternalProgramWithRedirect(const std::list<std::wstring>& arguments, const std::wstring& errorFile)
{
    return RunAndWait(arguments, &errorFile, nullptr);
}

// ---------------------------------------------------------------- device contexts

boost::shared_ptr<CDC> GetAutoReleaseDC(CWnd* window)
{
    if (!window)
        return {};
    CDC* dc = window->GetDC();
    if (!dc)
        return {};
    // The deleter keeps the bare window pointer, so the window must outlive every copy of the
    // result. The context is released when the last copy goes.
    return boost::shared_ptr<CDC>(dc, [window](CDC* handed) { window->ReleaseDC(handed); });
}

// The result refers back to image by address: the image must stay alive and in place until the
// last copy is gone, so never pass a temporary whose context is kept.
boost::shared_ptr<HDC__> GetAutoReleaseDC(const CImage& image)
{
    HDC dc = image.GetDC();
    if (!dc)
        return {};
    const CImage* owner = &image;
    return boost::shared_ptr<HDC__>(dc, [owner](HDC__*) { owner->ReleaseDC(); });
}

// ---------------------------------------------------------------- GDI+

int GetEncoderClsid(const wchar_t* mimeType, GUID* clsid)
{
    UINT count = 0;
    UINT size = 0;
    if (!mimeType || Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return -1;
    // Allocated in units of max_align_t so that the records placed in it are aligned, with the
    // size rounded up: with 16-byte units, 100 bytes take 7. The encoder names lie in this buffer
    // too, so it has to live through the search.
    std::vector<std::max_align_t> buffer((size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return -1;
    for (UINT i = 0; i < count; ++i)
    {
        // An exact, case-sensitive match: "image/png" is found, "image/PNG" is not. The result is
        // the encoder's index, and clsid may be null if only that is needed.
        if (std::wcscmp(encoders[i].MimeType, mimeType) == 0)
        {
            if (clsid)
                *clsid = encoders[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool LoadResorucePNG(UINT resourceId, HINSTANCE module, CImage& image)
{
    std::span<const BYTE> png;
    if (!AfxFindPngResource(module, resourceId, png))
        return false;
    // Decodes directly from the resource bytes, without a copy made here.
    return SUCCEEDED(image.LoadFromMemory(png.data(), png.size()));
}

Gdiplus::Status SaveGdiplusImageAndWaitUntilComplete(Gdiplus::Image& image, const wchar_t* path, const GUID& encoder,
                                                     const Gdiplus::EncoderParameters* parameters)
{
    const Gdiplus::Status status = image.Save(path, &encoder, parameters);
    if (status != Gdiplus::Ok)
        return status;
    // Another program (an indexer, a virus scanner) may still hold the new
    // file; wait until it lets go, but not forever.
    const auto deadline = std::chrono::steady_clock::now() + kExclusiveAccessWait;
    // Tries at least once before looking at the deadline. The steady clock keeps the wait
    // unaffected by changes to the system time.
    while (!TryOpenFileExclusively(path))
    {
        // The picture has been saved at this point; the error says only that exclusive access was
        // not gained in time.
        if (std::chrono::steady_clock::now() >= deadline)
            return Gdiplus::Win32Error;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Gdiplus::Ok;
}

// ---------------------------------------------------------------- system

UINT GetNumberOfProcessors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

// Returns the state before the change, not success: FALSE means either that it was closed or that
// the window has no input context.
BOOL SetImmOpenStatus(HWND window, BOOL open)
{
    const HIMC context = ImmGetContext(window);
    if (!context)
        return FALSE;
    // Has to be read before the next call overwrites it.
    const BOOL previous = ImmGetOpenStatus(context);
    ImmSetOpenStatus(context, open);
    ImmReleaseContext(window, context);
    return previous;
}

}  // namespace Vy
