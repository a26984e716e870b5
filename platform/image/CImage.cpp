/*
 * Decodes PNG, JPEG and BMP data into an in-memory bitmap, encodes it back into these formats, and
 * gives access to its pixels, colour table and device context. Loading picks a decoder by the
 * first bytes of the data; the decoder checks the claimed dimensions against the data's length,
 * calls Create and fills the rows through GetPixelAddress. Saving picks an encoder by GUID or file
 * extension, builds the whole file in memory and only then replaces the one on disk. PNG and JPEG
 * work runs in functions guarded by setjmp, while their callers own whatever must be released
 * afterwards.
 */
#include "platform/image/CImage.h"

#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CString.h"
#include "platform/win32/ReplacingFile.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>   // jpeglib.h needs FILE
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

// The codecs below need one private fact of the image (whether its fourth
// byte is alpha); everything else goes through the public interface.
struct CImageCodecs
{
    static bool HasAlpha(const CImage& image) { return image.m_hasAlpha; }
};

namespace {

using Bytes = std::vector<BYTE>;

// Bytes of one DWORD-aligned row.
std::uint64_t StrideOf(std::uint64_t width, int bpp) { return (width * static_cast<unsigned>(bpp) + 31) / 32 * 4; }

// Whether a width x height bitmap of this depth stays within the limit.
bool BitmapFits(std::uint64_t width, std::uint64_t height, int bpp)
{
    // The zero test also protects the division below, and the INT_MAX tests let callers cast both
    // dimensions to int.
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return false;
    // Dividing the limit by the height gives the same answer as multiplying stride by height,
    // without a product that could overflow 64 bits.
    return StrideOf(width, bpp) <= CImage::kMaxBitmapBytes / height;
}

// Repeats the top three bits in the low ones, so that the 5-bit range fills the 8-bit one: 0 stays
// 0, 16 becomes 132 and 31 becomes 255.
BYTE Widen5(unsigned v) { return static_cast<BYTE>((v << 3) | (v >> 2)); }

// Both readers assemble little-endian values byte by byte, so p needs no alignment. The caller
// must have checked that the bytes exist.
std::uint16_t ReadU16(const BYTE* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t ReadU32(const BYTE* p)
{
    // Each byte is widened to unsigned before the shift; a top byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void PutU16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v & 0xFF));
    out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
}
void PutU32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

// Makes entry i the grey level i, so that an 8-bit grey sample can be stored unchanged as its own
// palette index. It needs an 8-bit image, since other depths have no table to fill.
void SetGreyRamp(CImage& image)
{
    RGBQUAD ramp[256];
    for (int i = 0; i < 256; ++i)
        ramp[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    image.SetColorTable(0, 256, ramp);
}

// Picture row y as red, green, blue bytes (the fourth byte dropped, 5-bit
// channels widened, indices looked up).
void RowToRgb(const CImage& image, int y, BYTE* out)
{
    // GetPixelAddress hides whether rows are stored from the top or the bottom, so y counts from
    // the top of the picture here.
    const auto* p = static_cast<const BYTE*>(image.GetPixelAddress(0, y));
    const int width = image.GetWidth();
    switch (image.GetBPP())
    {
    case 8: {
        // The table is copied once per row, which keeps the pixel loop down to an array lookup.
        RGBQUAD table[256];
        image.GetColorTable(0, 256, table);
        for (int x = 0; x < width; ++x, out += 3)
        {
            const RGBQUAD& c = table[p[x]];
            out[0] = c.rgbRed;
            out[1] = c.rgbGreen;
            out[2] = c.rgbBlue;
        }
        break;
    }
    case 16:
        for (int x = 0; x < width; ++x, out += 3)
        {
            const unsigned v = ReadU16(p + 2 * x);
            out[0] = Widen5((v >> 10) & 31);
            out[1] = Widen5((v >> 5) & 31);
            out[2] = Widen5(v & 31);
        }
        break;
    // Takes 24 and 32 bits alike: both store blue, green, red, and the step of 3 or 4 bytes skips
    // the fourth byte where there is one.
    default: {
        const int step = image.GetBPP() / 8;
        for (int x = 0; x < width; ++x, out += 3, p += step)
        {
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
        }
        break;
    }
    }
}

// ---------------------------------------------------------------- files

// The whole file; false when it cannot be opened or it changes length while
// read. Read errors throw CFileException.
bool ReadWholeFile(LPCTSTR path, Bytes& bytes)
{
    // A picture is a regular file: a FIFO without a writer would hold the
    // caller (a view's first paint, an export) for ever, a device read on.
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary | CFile::regularFileOnly))
        return false;
    const ULONGLONG length = file.GetLength();
    // Past max_size, resize would throw std::length_error, which Load does not catch;
    // std::bad_alloc ends there as E_OUTOFMEMORY.
    if (length > bytes.max_size())
        throw std::bad_alloc();
    bytes.resize(static_cast<std::size_t>(length));
    std::size_t done = 0;
    while (done < bytes.size())
    {
        // Read takes its count as a UINT, so a large file is fetched in pieces of at most 1 GiB; a
        // 3 GiB file needs at least three rounds.
        const auto chunk = static_cast<UINT>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        const UINT n = file.Read(bytes.data() + done, chunk);
        // No bytes before the measured length is reached means that the file became shorter;
        // without this exit the loop would never end.
        if (n == 0)
            return false;
        done += n;
    }
    file.Close();
    return true;
}

// Writes the file whole or not at all, as every file of the program is
// written: the bytes go to a temporary file beside it, renamed over the name
// once they all reached it. What stood at the name (an older picture, a
// symbolic link, a FIFO) is replaced, never written through, so a failed write
// leaves it as it was and nothing waits for a FIFO's reader. False on failure,
// with the system's reason left as the thread's last file write error.
bool WriteWholeFile(LPCTSTR path, const Bytes& bytes)
{
    ReplacingFile file(CString(path).ToNativePath());
    // The order matters: Commit is reached only after a successful open and a complete write, so a
    // partial file never takes the name.
    return file.IsOpen() && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

// ---------------------------------------------------------------- PNG
//
// libpng reports errors by longjmp. The functions that call setjmp hold no
// object with a destructor, and nothing between them and libpng's error
// callback does either; memory they fill belongs to their callers.

const BYTE kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// deflate never expands more than 1032 bytes out of one byte in.
constexpr std::uint64_t kDeflateMaxRatio = 1032;

// A read cursor over bytes owned by the caller. PngRead keeps position at or below size.
struct PngSource
{
    const BYTE* data;
    std::size_t size;
    std::size_t position;
};

struct PngSink
{
    Bytes* out;
};

// libpng requires that its error callback does not return. The jump lands in the setjmp of the
// guarded function in progress, which then returns false; the message is dropped.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// PNG warnings are ignored and decoding goes on, whereas a JPEG warning refuses the file.
void PngWarning(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, std::size_t count)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with the bytes left, instead of adding count to position, cannot overflow.
    // png_error does not return, so the copy below runs only when all the bytes are there.
    if (count > source->size - source->position)
        png_error(png, "the file ends early");
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void PngWrite(png_structp png, png_bytep data, std::size_t count)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    // Growing the list can throw, and an exception must not travel through libpng's C frames. It
    // is turned into a flag, and png_error is called only after the handler has ended, so that the
    // longjmp does not leave a catch block.
    bool failed = false;
    try
    {
        sink->out->insert(sink->out->end(), data, data + count);
    }
    catch (...)
    {
        failed = true;
    }
    if (failed)
        png_error(png, "out of memory");
}

// The sink is memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// Reads the header, sets up the libpng transformations that make each row match the bitmap's own
// layout, then decodes straight into the image's rows. A false result may leave the image created
// and partly filled; the callers discard it.
bool DecodePngGuarded(png_structp png, png_infop info, PngSource* source, CImage* image)
{
    // Any libpng error below comes back to this point with a non-zero value. Nothing needs
    // releasing here, because DecodePng destroys the structs on both paths.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, PngRead);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colorType, nullptr, nullptr, nullptr);
    // The file must hold enough compressed data for its picture.
    const std::uint64_t rawRowBytes = (static_cast<std::uint64_t>(width) * png_get_channels(png, info) * depth + 7) / 8;
    // Refuses a header that promises more than the file could inflate to, before any bitmap is
    // allocated. A 100-byte file yields at most 103200 bytes, so with rows of 3000 bytes 34 rows
    // pass and 35 do not. The height test also guards the division.
    if (height == 0 || rawRowBytes > kDeflateMaxRatio * source->size / height)
        return false;

    const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    int bpp = 0;
    bool palette = false, grey = false;
    // The bitmap has no 16-bit channels, so such samples are scaled down to 8 bits first.
    if (depth == 16)
        png_set_scale_16(png);
    switch (colorType)
    {
    case PNG_COLOR_TYPE_PALETTE:
        // Transparency is held per palette entry, which the bitmap's colour table cannot express,
        // so the indices are expanded to 32-bit blue, green, red, alpha.
        if (hasTrns)
        {
            png_set_palette_to_rgb(png);
            png_set_tRNS_to_alpha(png);
            png_set_bgr(png);
            bpp = 32;
        }
        else
        {
            // Indices of 1, 2 or 4 bits are spread to one per byte and otherwise left alone, since
            // they must still select the same palette entries.
            png_set_packing(png);
            bpp = 8;
            palette = true;
        }
        break;
    case PNG_COLOR_TYPE_GRAY:
        // There is no grey-with-alpha bitmap, so grey is copied into three colour channels. These
        // are equal, which is why this case and the next one need no png_set_bgr.
        if (hasTrns)
        {
            png_set_expand(png);
            png_set_gray_to_rgb(png);
            bpp = 32;
        }
        else
        {
            // Unlike palette indices, short grey samples are scaled to the full range, so that
            // they fit the grey ramp: a 1-bit 1 becomes 255, a 4-bit 5 becomes 85.
            png_set_expand_gray_1_2_4_to_8(png);
            bpp = 8;
            grey = true;
        }
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        png_set_gray_to_rgb(png);
        bpp = 32;
        break;
    case PNG_COLOR_TYPE_RGB:
        png_set_bgr(png);
        if (hasTrns)
            png_set_tRNS_to_alpha(png);
        bpp = hasTrns ? 32 : 24;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        png_set_bgr(png);
        bpp = 32;
        break;
    default:
        return false;
    }
    // Must come before png_read_update_info, which fixes the transformed row layout. The result is
    // 7 for an interlaced picture and 1 otherwise.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row gets a bare pointer and no length, so the transformed row must have exactly the
    // bytes that a bitmap row holds for its pixels.
    if (png_get_rowbytes(png, info) != static_cast<std::uint64_t>(width) * bpp / 8)
        return false;
    // Only the 32-bit cases come from sources with transparency, so that depth and the alpha flag
    // go together here.
    if (!BitmapFits(width, height, bpp) ||
        !image->Create(static_cast<int>(width), static_cast<int>(height), bpp,
                       bpp == 32 ? CImage::createAlphaChannel : 0))
        return false;

    if (palette)
    {
        png_colorp entries = nullptr;
        int count = 0;
        // The file may define fewer than 256 colours; the entries after count keep the zeroes from
        // Create and so show black.
        if (png_get_PLTE(png, info, &entries, &count) != 0)
        {
            RGBQUAD table[256] = {};
            count = std::clamp(count, 0, 256);
            for (int i = 0; i < count; ++i)
                table[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
            image->SetColorTable(0, static_cast<UINT>(count), table);
        }
    }
    else if (grey)
    {
        SetGreyRamp(*image);
    }

    // Each pass of an interlaced picture adds its pixels to rows that earlier passes partly
    // filled, so every pass must be given the same row addresses.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, static_cast<png_bytep>(image->GetPixelAddress(0, static_cast<int>(y))), nullptr);
    // The chunks after the picture up to IEND, with their checksums.
    png_read_end(png, nullptr);
    return true;
}

// Owns the libpng structs, so that they are destroyed whether the guarded part returns normally or
// through a longjmp. Expects a file that already matched the PNG signature.
bool DecodePng(const Bytes& file, CImage& image)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{file.data(), file.size(), 0};
    const bool ok = DecodePngGuarded(png, info, &source, &image);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Writes the image through sink. The row buffer comes from the caller, because a vector in this
// function would be skipped by a longjmp.
bool EncodePngGuarded(png_structp png, png_infop info, const CImage* image, PngSink* sink, BYTE* rgbRow)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, sink, PngWrite, PngFlush);

    const int bpp = image->GetBPP();
    // Without the alpha flag the fourth byte of a 32-bit pixel has no meaning, so such an image is
    // written as plain RGB.
    const bool alpha = bpp == 32 && CImageCodecs::HasAlpha(*image);
    const int colorType = bpp == 8 ? PNG_COLOR_TYPE_PALETTE : alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->GetWidth()), static_cast<png_uint_32>(image->GetHeight()), 8,
                 colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (bpp == 8)
    {
        // All 256 entries are written, used or not, so every possible index byte has a colour.
        RGBQUAD table[256];
        image->GetColorTable(0, 256, table);
        png_color entries[256];
        for (int i = 0; i < 256; ++i)
            entries[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
        png_set_PLTE(png, info, entries, 256);
    }
    png_write_info(png, info);

    // 8-bit indices, 24-bit and alpha pixels go out as they are stored;
    // the others are converted row by row.
    const bool direct = bpp == 8 || bpp == 24 || alpha;
    // Stored pixels begin with blue while PNG begins with red. Rows from RowToRgb are already in
    // red, green, blue order and must not be swapped again.
    if (direct && bpp != 8)
        png_set_bgr(png);
    for (int y = 0; y < image->GetHeight(); ++y)
    {
        if (direct)
        {
            png_write_row(png, static_cast<png_const_bytep>(image->GetPixelAddress(0, y)));
        }
        else
        {
            RowToRgb(*image, y, rgbRow);
            png_write_row(png, rgbRow);
        }
    }
    png_write_end(png, nullptr);
    return true;
}

bool EncodePng(const CImage& image, Bytes& out)
{
    // Allocated before libpng is involved, so a failed allocation throws while there is no struct
    // to release.
    Bytes rgbRow(static_cast<std::size_t>(image.GetWidth()) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngSink sink{&out};
    const bool ok = EncodePngGuarded(png, info, &image, &sink, rgbRow.data());
    png_destroy_write_struct(&png, &info);
    return ok;
}

// ---------------------------------------------------------------- JPEG
//
// libjpeg reports errors by longjmp too; the same rule as for PNG holds.

// A sequential or progressive Huffman-coded file spends at least one bit on
// every 8x8 block of the first component it codes, and a component has at
// least 1/16 of the blocks of the largest one.
constexpr std::uint64_t kJpegMaxPixelsPerByte = 8 * 64 * 16;

struct JpegErrorManager
{
    jpeg_error_mgr pub;   // first, so that libjpeg's pointer is ours
    std::jmp_buf jump;
};

// The cast back from cinfo->err works because pub is the first member of JpegErrorManager. libjpeg
// requires that this callback does not return.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// A warning (level -1) means damaged data: the file is refused.
void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    // Levels of 0 and above are trace messages and are ignored.
    if (level < 0)
        JpegErrorExit(cinfo);
}

// Replaces the default handler, which prints to stderr.
void JpegOutputMessage(j_common_ptr) {}

void SetUpJpegErrors(JpegErrorManager& errors)
{
    // Fills in the whole callback table, so it has to run before the three replacements below.
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    errors.pub.emit_message = JpegEmitMessage;
    errors.pub.output_message = JpegOutputMessage;
}

// A destination that appends to a byte list.
struct JpegSink
{
    jpeg_destination_mgr pub;   // first, as libjpeg expects
    Bytes* out;
};

void JpegSinkInit(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
    bool failed = false;
    try
    {
        // Starts with 64 KiB. While compressing, the list's size is the size of the buffer and not
        // the amount written; JpegSinkTerm puts that right at the end.
        sink->out->resize(1u << 16);
    }
    catch (...)
    {
        failed = true;
    }
    // As in PngWrite, the error is raised after the handler has ended, since error_exit leaves by
    // longjmp.
    if (failed)
    {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    sink->pub.next_output_byte = sink->out->data();
    sink->pub.free_in_buffer = sink->out->size();
}

// Called when the whole list is full: doubles it.
boolean JpegSinkEmpty(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
    // libjpeg calls this once no free byte is left, so the whole size counts as used: 65536 bytes
    // become 131072, with the second half free.
    const std::size_t used = sink->out->size();
    bool failed = false;
    try
    {
        sink->out->resize(used * 2);
    }
    catch (...)
    {
        failed = true;
    }
    if (failed)
    {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    // The resize may have moved the storage, so the pointer is taken afresh from data() and not
    // advanced from its old value.
    sink->pub.next_output_byte = sink->out->data() + used;
    sink->pub.free_in_buffer = sink->out->size() - used;
    // TRUE tells libjpeg that the buffer was dealt with; FALSE would ask it to suspend
    // compression.
    return TRUE;
}

void JpegSinkTerm(j_compress_ptr cinfo)
{
    auto* sink = reinterpret_cast<JpegSink*>(cinfo->dest);
    // Cuts off the part never written: a list of 65536 bytes with 60000 still free shrinks to
    // 5536. Only after this does the list hold exactly the file.
    sink->out->resize(sink->out->size() - sink->pub.free_in_buffer);
}

// Decodes straight into the image's rows after checking the header against the file's size. As
// with PNG, a false result may leave a partly filled image behind.
bool DecodeJpegGuarded(jpeg_decompress_struct* cinfo, JpegErrorManager* errors, const Bytes* file, CImage* image)
{
    // Set before the first libjpeg call, because even creating the decompressor can raise an
    // error.
    if (setjmp(errors->jump))
        return false;
    jpeg_create_decompress(cinfo);
    // libjpeg reads from this memory without copying it, so the file bytes must outlive the
    // decompression.
    jpeg_mem_src(cinfo, file->data(), static_cast<unsigned long>(file->size()));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    // Arithmetic coding (which Windows does not read either) has no bound on
    // its compression, so the size check below would not hold.
    if (cinfo->arith_code)
        return false;
    int bpp = 0;
    // Grey stays one byte per pixel; YCbCr and RGB are delivered as blue, green, red, the bitmap's
    // own order, so no row needs converting. Other colour spaces, such as CMYK, are refused.
    switch (cinfo->jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        bpp = 8;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        cinfo->out_color_space = JCS_EXT_BGR;
        bpp = 24;
        break;
    default:
        return false;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(cinfo->image_width) * cinfo->image_height;
    // One byte can stand for at most 8192 pixels here, so a picture of 10000 x 10000 needs a file
    // of at least 12207 bytes.
    if (pixels / kJpegMaxPixelsPerByte > file->size())
        return false;
    // Gives the output size before jpeg_start_decompress allocates its working memory, so an
    // oversized picture is turned away early.
    jpeg_calc_output_dimensions(cinfo);
    if (cinfo->output_components != bpp / 8 || !BitmapFits(cinfo->output_width, cinfo->output_height, bpp))
        return false;
    jpeg_start_decompress(cinfo);
    if (!image->Create(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), bpp))
        return false;
    if (bpp == 8)
        SetGreyRamp(*image);
    while (cinfo->output_scanline < cinfo->output_height)
    {
        JSAMPROW row = static_cast<JSAMPROW>(image->GetPixelAddress(0, static_cast<int>(cinfo->output_scanline)));
        // The memory source holds the whole file, so each call is expected to deliver its one row;
        // anything else ends the decoding.
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1)
            return false;
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

bool DecodeJpeg(const Bytes& file, CImage& image)
{
    // Zeroed, so that the destroy call below finds no memory manager to release if creating the
    // decompressor failed.
    jpeg_decompress_struct cinfo{};
    JpegErrorManager errors{};
    SetUpJpegErrors(errors);
    cinfo.err = &errors.pub;
    const bool ok = DecodeJpegGuarded(&cinfo, &errors, &file, &image);
    jpeg_destroy_decompress(&cinfo);
    return ok;
}

bool EncodeJpegGuarded(jpeg_compress_struct* cinfo, JpegErrorManager* errors, JpegSink* sink, const CImage* image,
                       BYTE* rgbRow)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_compress(cinfo);
    // The destination can be attached only after jpeg_create_compress, which clears the struct
    // apart from its error manager.
    sink->pub.init_destination = JpegSinkInit;
    sink->pub.empty_output_buffer = JpegSinkEmpty;
    sink->pub.term_destination = JpegSinkTerm;
    cinfo->dest = &sink->pub;
    cinfo->image_width = static_cast<JDIMENSION>(image->GetWidth());
    cinfo->image_height = static_cast<JDIMENSION>(image->GetHeight());
    // Every depth goes through RowToRgb, so libjpeg sees a single input form. Alpha is dropped,
    // and an 8-bit image is written in colour even when its table is grey.
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    jpeg_set_defaults(cinfo);
    // TRUE keeps the quantisation values within the 8 bits that baseline JPEG allows.
    jpeg_set_quality(cinfo, 75, TRUE);
    jpeg_start_compress(cinfo, TRUE);
    for (int y = 0; y < image->GetHeight(); ++y)
    {
        RowToRgb(*image, y, rgbRow);
        JSAMPROW row = rgbRow;
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
}

bool EncodeJpeg(const CImage& image, Bytes& out)
{
    // libjpeg would refuse these dimensions too, but only after the buffers had been set up.
    if (image.GetWidth() > JPEG_MAX_DIMENSION || image.GetHeight() > JPEG_MAX_DIMENSION)
        return false;
    Bytes rgbRow(static_cast<std::size_t>(image.GetWidth()) * 3);
    jpeg_compress_struct cinfo{};
    JpegErrorManager errors{};
    SetUpJpegErrors(errors);
    cinfo.err = &errors.pub;
    JpegSink sink{};
    sink.out = &out;
    const bool ok = EncodeJpegGuarded(&cinfo, &errors, &sink, &image, rgbRow.data());
    jpeg_destroy_compress(&cinfo);
    return ok;
}

// ---------------------------------------------------------------- BMP

constexpr std::size_t kBmpFileHeaderSize = 14;
constexpr std::uint32_t kBmpInfoHeaderSize = 40;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;

// Bit-field masks are accepted when they describe the plain layout anyway.
bool StandardMasks(int bpp, std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    // The plain 16-bit layout has 5 bits per channel with the top bit unused. A 5-6-5 file, whose
    // red mask is 0xF800, is therefore refused.
    if (bpp == 16)
        return red == 0x7C00 && green == 0x03E0 && blue == 0x001F;
    if (bpp == 32)
        return red == 0x00FF0000 && green == 0x0000FF00 && blue == 0x000000FF;
    return false;
}

// Accepts uncompressed 8, 16, 24 and 32-bit files whose header has at least 40 bytes. All offsets
// and sizes are checked against the file's length before the image is created, so the copy loop
// needs no checks.
bool DecodeBmp(const Bytes& file, CImage& image)
{
    const std::size_t size = file.size();
    // These 54 bytes cover every fixed header field read below, the last of which ends at byte 50.
    if (size < kBmpFileHeaderSize + kBmpInfoHeaderSize)
        return false;
    const BYTE* p = file.data();
    const std::uint32_t pixelOffset = ReadU32(p + 10);
    const std::uint32_t headerSize = ReadU32(p + 14);
    // Longer headers are accepted and, apart from colour masks, their additional fields are
    // ignored. The subtraction cannot wrap after the size test above.
    if (headerSize < kBmpInfoHeaderSize || headerSize > size - kBmpFileHeaderSize)
        return false;
    const auto width = static_cast<std::int32_t>(ReadU32(p + 18));
    const auto height = static_cast<std::int32_t>(ReadU32(p + 22));
    const unsigned planes = ReadU16(p + 26);
    const int bpp = ReadU16(p + 28);
    const std::uint32_t compression = ReadU32(p + 30);
    const std::uint32_t colorsUsed = ReadU32(p + 46);
    // A negative height is valid and means that the top row comes first. INT32_MIN is excluded
    // because its magnitude does not fit an int.
    if (width <= 0 || height == 0 || height == INT32_MIN || planes != 1)
        return false;
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return false;

    // Where the colour table (or the masks of a short header) starts.
    std::uint64_t tableOffset = kBmpFileHeaderSize + headerSize;
    if (compression == kBiBitfields)
    {
        // The masks start at byte 54 in both forms: right behind a 40-byte header, or inside a
        // longer one.
        const BYTE* masks = p + kBmpFileHeaderSize + kBmpInfoHeaderSize;
        if (headerSize == kBmpInfoHeaderSize)
        {
            if (size < tableOffset + 12)
                return false;
            // Masks behind a short header push the colour table back by 12 bytes, from 54 to 66.
            tableOffset += 12;
        }
        else if (headerSize < kBmpInfoHeaderSize + 12)
        {
            // A header of 41 to 51 bytes is too long for masks behind it and too short to contain
            // them.
            return false;
        }
        if (!StandardMasks(bpp, ReadU32(masks), ReadU32(masks + 4), ReadU32(masks + 8)))
            return false;
    }
    else if (compression != kBiRgb)
    {
        return false;
    }

    // Widened to 64 bits before the sign is changed.
    const std::uint64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    const std::uint64_t stride = StrideOf(static_cast<std::uint64_t>(width), bpp);
    // Every row must be present with its padding, the last one included. Dividing the bytes left
    // avoids a large product, and stride is not zero because width is positive.
    if (pixelOffset > size || rows > (size - pixelOffset) / stride)
        return false;

    RGBQUAD table[256] = {};
    std::uint32_t tableEntries = 0;
    if (bpp == 8)
    {
        // A count of 0 stands for the full table of 256 colours.
        tableEntries = colorsUsed == 0 ? 256 : colorsUsed;
        if (tableEntries > 256 || tableOffset + 4ull * tableEntries > size)
            return false;
        for (std::uint32_t i = 0; i < tableEntries; ++i)
        {
            const BYTE* e = p + tableOffset + 4 * i;
            // Both the file and RGBQUAD begin with blue; the file's fourth byte is replaced by 0.
            table[i] = RGBQUAD{e[0], e[1], e[2], 0};
        }
    }

    // Created without the alpha flag even for 32 bits: the fourth byte is copied along but not
    // treated as alpha.
    if (!BitmapFits(static_cast<std::uint64_t>(width), rows, bpp) ||
        !image.Create(width, static_cast<int>(rows), bpp))
        return false;
    if (bpp == 8)
        image.SetColorTable(0, tableEntries, table);
    // Only pixel bytes are copied, so the padding in the image keeps its zeroes whatever the
    // file's padding holds.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bpp / 8);
    for (std::uint64_t r = 0; r < rows; ++r)
    {
        // A positive height stores the bottom row first.
        const auto y = static_cast<int>(height > 0 ? rows - 1 - r : r);
        std::memcpy(image.GetPixelAddress(0, y), p + pixelOffset + r * stride, rowBytes);
    }
    return true;
}

bool EncodeBmp(const CImage& image, Bytes& out)
{
    const int bpp = image.GetBPP();
    const std::uint32_t tableBytes = bpp == 8 ? 256 * 4 : 0;
    const std::uint64_t stride = StrideOf(static_cast<std::uint64_t>(image.GetWidth()), bpp);
    // A 10 x 10 image of 24 bits has 30 pixel bytes in a 32-byte row, so 320 pixel bytes and a
    // file of 374.
    const std::uint64_t pixelBytes = stride * static_cast<std::uint64_t>(image.GetHeight());
    const std::uint64_t pixelOffset = kBmpFileHeaderSize + kBmpInfoHeaderSize + tableBytes;
    const std::uint64_t fileSize = pixelOffset + pixelBytes;
    // The header stores the file size in 32 bits.
    if (fileSize > UINT32_MAX)
        return false;
    out.reserve(static_cast<std::size_t>(fileSize));
    out.push_back('B');
    out.push_back('M');
    PutU32(out, static_cast<std::uint32_t>(fileSize));
    PutU32(out, 0);   // two reserved words
    PutU32(out, static_cast<std::uint32_t>(pixelOffset));

    PutU32(out, kBmpInfoHeaderSize);
    PutU32(out, static_cast<std::uint32_t>(image.GetWidth()));
    PutU32(out, static_cast<std::uint32_t>(image.GetHeight()));   // bottom-up
    PutU16(out, 1);
    PutU16(out, static_cast<unsigned>(bpp));
    PutU32(out, kBiRgb);
    PutU32(out, static_cast<std::uint32_t>(pixelBytes));
    PutU32(out, 0);   // resolution unknown
    PutU32(out, 0);
    PutU32(out, bpp == 8 ? 256 : 0);
    PutU32(out, 0);

    if (bpp == 8)
    {
        RGBQUAD table[256];
        image.GetColorTable(0, 256, table);
        // The table always goes out with 256 entries, which matches the 1024 bytes counted in
        // pixelOffset.
        for (const RGBQUAD& c : table)
        {
            out.push_back(c.rgbBlue);
            out.push_back(c.rgbGreen);
            out.push_back(c.rgbRed);
            out.push_back(0);
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.GetWidth()) * static_cast<std::size_t>(bpp / 8);
    // A positive height in the header promises the bottom row first, so the picture is walked
    // upwards whichever way the image stores its rows.
    for (int y = image.GetHeight() - 1; y >= 0; --y)
    {
        const auto* row = static_cast<const BYTE*>(image.GetPixelAddress(0, y));
        out.insert(out.end(), row, row + rowBytes);
        // Fills the row up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get 1
        // byte of padding.
        out.insert(out.end(), static_cast<std::size_t>(stride) - rowBytes, BYTE{0});
    }
    return true;
}

// ---------------------------------------------------------------- formats

enum class FileFormat
{
    unknown,
    png,
    jpeg,
    bmp
};

// Goes by the leading bytes alone, so a picture with the wrong extension still loads. Each length
// test comes before the bytes are read, and empty data gives unknown.
FileFormat FormatOfContents(const Bytes& file)
{
    if (file.size() >= 8 && std::memcmp(file.data(), kPngSignature, 8) == 0)
        return FileFormat::png;
    if (file.size() >= 3 && file[0] == 0xFF && file[1] == 0xD8 && file[2] == 0xFF)
        return FileFormat::jpeg;
    if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M')
        return FileFormat::bmp;
    return FileFormat::unknown;
}

// Decodes a whole image file of any format Load reads; false for another
// format or data that does not decode.
bool DecodeFile(const Bytes& file, CImage& image)
{
    switch (FormatOfContents(file))
    {
    case FileFormat::png: return DecodePng(file, image);
    case FileFormat::jpeg: return DecodeJpeg(file, image);
    case FileFormat::bmp: return DecodeBmp(file, image);
    case FileFormat::unknown: break;
    }
    return false;
}

FileFormat FormatOfName(LPCTSTR path)
{
    const std::wstring name(path);
    const std::size_t slash = name.find_last_of(L'/');
    const std::size_t dot = name.find_last_of(L'.');
    // A dot before the last slash belongs to a directory: "/a.b/picture" has no extension, while
    // "/a.b/picture.PNG" has one.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return FileFormat::unknown;
    std::wstring extension = name.substr(dot + 1);
    // Only the letters A to Z are folded, so the result does not depend on the locale.
    for (wchar_t& c : extension)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    if (extension == L"png")
        return FileFormat::png;
    if (extension == L"jpg" || extension == L"jpeg")
        return FileFormat::jpeg;
    if (extension == L"bmp")
        return FileFormat::bmp;
    return FileFormat::unknown;
}

FileFormat FormatOfGuid(const GUID& format)
{
    if (SameGuid(format, ImageFormatPNG))
        return FileFormat::png;
    if (SameGuid(format, ImageFormatJPEG))
        return FileFormat::jpeg;
    if (SameGuid(format, ImageFormatBMP))
        return FileFormat::bmp;
    return FileFormat::unknown;
}

}  // namespace

// ---------------------------------------------------------------- CImage

BOOL CImage::Create(int nWidth, int nHeight, int nBPP, DWORD dwFlags)
{
    // The old picture goes before the arguments are checked, so any FALSE leaves an empty image.
    Destroy();
    // INT_MIN has no positive counterpart, so the negation below could not represent it.
    if (nWidth <= 0 || nHeight == 0 || nHeight == INT_MIN)
        return FALSE;
    if (nBPP != 8 && nBPP != 16 && nBPP != 24 && nBPP != 32)
        return FALSE;
    if ((dwFlags & ~createAlphaChannel) != 0 || ((dwFlags & createAlphaChannel) != 0 && nBPP != 32))
        return FALSE;
    const int height = nHeight < 0 ? -nHeight : nHeight;
    if (!BitmapFits(static_cast<std::uint64_t>(nWidth), static_cast<std::uint64_t>(height), nBPP))
        return FALSE;
    const auto stride = static_cast<std::size_t>(StrideOf(static_cast<std::uint64_t>(nWidth), nBPP));
    try
    {
        // Zeroes pixels and padding alike, so decoders and the caller start from a defined state.
        m_bits.assign(stride * static_cast<std::size_t>(height), BYTE{0});
        if (nBPP == 8)
            m_colorTable.assign(256, RGBQUAD{});
    }
    catch (const std::bad_alloc&)
    {
        // The pixels may already be allocated when the colour table fails, so both are released.
        Destroy();
        return FALSE;
    }
    // The fields are set only once both allocations have succeeded, so they never describe memory
    // that is not there.
    m_width = nWidth;
    m_height = height;
    m_bpp = nBPP;
    m_stride = static_cast<int>(stride);
    // A negative height asks for the top row first in memory, a positive one for the bottom row
    // first.
    m_topDown = nHeight < 0;
    m_hasAlpha = (dwFlags & createAlphaChannel) != 0;
    return TRUE;
}

void CImage::Destroy()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. The device
    // context and its user count are left alone.
    std::vector<BYTE>().swap(m_bits);
    std::vector<RGBQUAD>().swap(m_colorTable);
    m_width = m_height = m_bpp = m_stride = 0;
    m_topDown = false;
    m_hasAlpha = false;
}

// The signed distance from one picture row to the next one below, to be used with GetBits: row y
// starts at GetBits() + y * GetPitch().
int CImage::GetPitch() const { return m_topDown ? m_stride : -m_stride; }

void* CImage::GetBits() { return const_cast<void*>(static_cast<const CImage*>(this)->GetBits()); }

const void* CImage::GetBits() const
{
    if (IsNull())
        return nullptr;
    // The address of the picture's top row, which is the last one stored in a bottom-up image: for
    // 10 rows of 32 bytes it lies 288 bytes in.
    return m_topDown ? m_bits.data() : m_bits.data() + static_cast<std::size_t>(m_height - 1) * m_stride;
}

void* CImage::GetPixelAddress(int x, int y)
{
    return const_cast<void*>(static_cast<const CImage*>(this)->GetPixelAddress(x, y));
}

const void* CImage::GetPixelAddress(int x, int y) const
{
    // An empty image has width and height 0, so every coordinate throws there.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        throw std::out_of_range("CImage::GetPixelAddress: pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside the image");
    // Turns the picture row into the stored one: in a bottom-up image of 10 rows, y = 0 is stored
    // row 9.
    const int row = m_topDown ? y : m_height - 1 - y;
    return m_bits.data() + static_cast<std::size_t>(row) * m_stride + static_cast<std::size_t>(x) * (m_bpp / 8);
}

COLORREF CImage::GetPixel(int x, int y) const
{
    // Tested here so that an outside pixel gives CLR_INVALID and not the exception from
    // GetPixelAddress.
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return CLR_INVALID;
    const auto* p = static_cast<const BYTE*>(GetPixelAddress(x, y));
    switch (m_bpp)
    {
    case 8: {
        // An 8-bit image has a table of 256 entries, so no index byte can fall outside it.
        const RGBQUAD& c = m_colorTable[*p];
        return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    case 16: {
        const unsigned v = ReadU16(p);
        return RGB(Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31));
    }
    default:
        return RGB(p[2], p[1], p[0]);
    }
}

void CImage::SetPixel(int x, int y, COLORREF color)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    auto* p = static_cast<BYTE*>(GetPixelAddress(x, y));
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (m_bpp)
    {
    // Stores the index of the nearest table colour by squared distance, whose maximum of 195075
    // fits an int. Since the comparison is strict, the lowest index wins among equal ones, as with
    // duplicate colours.
    case 8: {
        int best = 0;
        int bestDistance = INT_MAX;
        for (int i = 0; i < 256; ++i)
        {
            const RGBQUAD& c = m_colorTable[static_cast<std::size_t>(i)];
            const int dr = c.rgbRed - r, dg = c.rgbGreen - g, db = c.rgbBlue - b;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        *p = static_cast<BYTE>(best);
        break;
    }
    case 16: {
        // The low three bits of each channel are lost: 200 is stored as 25 and GetPixel returns it
        // as 206.
        const unsigned v = (static_cast<unsigned>(r >> 3) << 10) | (static_cast<unsigned>(g >> 3) << 5) |
                           static_cast<unsigned>(b >> 3);
        p[0] = static_cast<BYTE>(v & 0xFF);
        p[1] = static_cast<BYTE>(v >> 8);
        break;
    }
    default:
        p[0] = static_cast<BYTE>(b);
        p[1] = static_cast<BYTE>(g);
        p[2] = static_cast<BYTE>(r);
        // COLORREF carries no alpha, so the fourth byte is cleared; in an image with the alpha
        // flag this sets the pixel's alpha to 0.
        if (m_bpp == 32)
            p[3] = 0;
        break;
    }
}

int CImage::GetMaxColorTableEntries() const { return m_bpp == 8 ? 256 : 0; }

void CImage::SetColorTable(UINT iFirstColor, UINT nColors, const RGBQUAD* prgbColors)
{
    // Only 8-bit images have a table, so for other depths and for empty images the call does
    // nothing.
    if (prgbColors == nullptr || iFirstColor >= m_colorTable.size())
        return;
    // The count is cut at the table's end: 10 colours from index 250 set only the 6 entries up to
    // 255.
    const std::size_t count = std::min<std::size_t>(nColors, m_colorTable.size() - iFirstColor);
    std::copy(prgbColors, prgbColors + count, m_colorTable.begin() + iFirstColor);
}

void CImage::GetColorTable(UINT iFirstColor, UINT nColors, RGBQUAD* prgbColors) const
{
    // On this return the caller's array is left untouched.
    if (prgbColors == nullptr || iFirstColor >= m_colorTable.size())
        return;
    const std::size_t count = std::min<std::size_t>(nColors, m_colorTable.size() - iFirstColor);
    std::copy(m_colorTable.begin() + iFirstColor, m_colorTable.begin() + iFirstColor + count, prgbColors);
}

HDC CImage::GetDC() const
{
    if (IsNull())
        return nullptr;
    // All users share one context, made on the first request. It holds a pointer to this image, so
    // the image must stay alive and in place while the context is used.
    if (!m_dc) {
        m_dc = std::make_unique<HDC__>();
        m_dc->image = this;
    }
    ++m_dcUsers;
    return m_dc.get();
}

void CImage::ReleaseDC() const
{
    // A release without a matching GetDC is ignored, so the count cannot go below zero.
    if (m_dcUsers == 0)
        return;
    // The context lasts until its last user releases it; pointers handed out earlier are invalid
    // from then on.
    if (--m_dcUsers == 0)
        m_dc.reset();
}

HRESULT CImage::Load(LPCTSTR pszFileName)
{
    // The held picture is dropped first, so every failure, even a null name, leaves the image
    // empty. LoadFromMemory keeps the old picture instead.
    Destroy();
    if (pszFileName == nullptr)
        return E_INVALIDARG;
    try
    {
        Bytes file;
        if (!ReadWholeFile(pszFileName, file))
            return E_FAIL;
        if (!DecodeFile(file, *this))
        {
            // A decoder can fail after creating the image and filling some rows, so the remains
            // are removed.
            Destroy();
            return E_FAIL;
        }
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        Destroy();
        return E_OUTOFMEMORY;
    }
    catch (const CException&)
    {
        Destroy();
        return E_FAIL;
    }
}

HRESULT CImage::LoadFromMemory(const BYTE* pData, std::size_t nSize)
{
    if (pData == nullptr)
        return E_INVALIDARG;
    try
    {
        const Bytes file(pData, pData + nSize);
        // Decoding goes into a separate image, so this one keeps its picture when the data is
        // refused or memory runs out.
        CImage decoded;
        if (!DecodeFile(file, decoded))
            return E_FAIL;
        // The device context (and its users) stay with this image.
        m_bits.swap(decoded.m_bits);
        // From here on nothing can throw, so the fields change as a whole. The old pixels and
        // table pass to decoded and are freed with it.
        m_colorTable.swap(decoded.m_colorTable);
        m_width = decoded.m_width;
        m_height = decoded.m_height;
        m_bpp = decoded.m_bpp;
        m_stride = decoded.m_stride;
        m_topDown = decoded.m_topDown;
        m_hasAlpha = decoded.m_hasAlpha;
        return S_OK;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (const CException&)
    {
        return E_FAIL;
    }
}

HRESULT CImage::Save(LPCTSTR pszFileName, const GUID& format) const
{
    if (pszFileName == nullptr)
        return E_INVALIDARG;
    if (IsNull())
        return E_FAIL;
    try
    {
        // GUID_NULL leaves the choice to the file's extension; any other GUID decides alone,
        // whatever the name says.
        const FileFormat fileFormat = SameGuid(format, GUID_NULL) ? FormatOfName(pszFileName) : FormatOfGuid(format);
        Bytes bytes;
        bool ok = false;
        switch (fileFormat)
        {
        case FileFormat::png: ok = EncodePng(*this, bytes); break;
        case FileFormat::jpeg: ok = EncodeJpeg(*this, bytes); break;
        case FileFormat::bmp: ok = EncodeBmp(*this, bytes); break;
        // Neither the GUID nor the extension names a format that can be written, and the file
        // system has not been touched yet.
        case FileFormat::unknown: return E_INVALIDARG;
        }
        if (!ok)
            return E_FAIL;
        // Reached only with a completely encoded picture, so an encoder's failure leaves an
        // existing file as it was.
        return WriteWholeFile(pszFileName, bytes) ? S_OK : E_FAIL;
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    catch (const CException&)
    {
        return E_FAIL;
    }
}
