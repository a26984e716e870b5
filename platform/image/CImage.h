// CImage: a device-independent bitmap with ATL's CImage interface, and the
// image files it reads and writes (PNG, JPEG, BMP).
//
// Pixel formats (bits per pixel, as in a Windows DIB section):
//   8  an index into a 256-entry colour table (RGBQUAD), all black after Create
//   16 one little-endian word per pixel, five bits each of red, green, blue
//      (bits 10-14, 5-9, 0-4; bit 15 unused)
//   24 blue, green, red bytes
//   32 blue, green, red and a fourth byte; the fourth byte is alpha only when
//      the image was created with createAlphaChannel (or loaded from a file
//      with transparency), otherwise it is unused
// Every row takes GetPitch() bytes, padded to a multiple of four. Pixels are
// zero after Create.
//
// Row order keeps ATL's convention. Create with a positive height makes a
// bottom-up bitmap: the picture's bottom row comes first in memory, GetBits()
// points at the TOP row of the picture (the last one in memory) and GetPitch()
// is negative. A negative height makes a top-down bitmap: GetBits() is the
// start of memory and GetPitch() positive. In both cases GetBits() + y *
// GetPitch() is picture row y counted from the top, which is what
// GetPixelAddress(x, y) computes; GetHeight() is always positive. Every
// loaded image is bottom-up, whatever the row order of its file.
//
// Files: Load reads regular files only (a FIFO, device or socket fails at
// once, without waiting), recognises the format by the file's first bytes
// (not by its name) and reads
//   PNG  palette without transparency -> 8 bits with the palette as colour
//        table; grey -> 8 bits with a grey ramp table; colour -> 24 bits; any
//        transparency (alpha channel or tRNS) -> 32 bits with alpha.
//        16-bit samples are rounded to 8 bits, no gamma correction is applied.
//   JPEG grey -> 8 bits with a grey ramp table, colour -> 24 bits. CMYK and
//        arithmetic-coded files are refused; any data error the decoder
//        reports (also one it would only warn about) refuses the file.
//   BMP  uncompressed 8, 16 (5-5-5), 24 and 32 bits with a BITMAPINFOHEADER
//        or a later header (32-bit without alpha); bit fields only with the
//        masks of those layouts; compressed and 1/4-bit files are refused.
// Save picks the format from `format` (ImageFormatPNG, ImageFormatJPEG,
// ImageFormatBMP) or, when it is GUID_NULL, from the file name's extension
// (.png, .jpg, .jpeg, .bmp; ASCII letters in any case) and writes
//   PNG  8 bits as a palette image of 256 entries, 24 bits and 16 bits as RGB,
//        32 bits as RGBA with alpha and as RGB (fourth byte dropped) without;
//   JPEG every depth as YCbCr colour at quality 75;
//   BMP  every depth as it is, uncompressed, bottom-up, with a 256-entry
//        colour table for 8 bits.
// A file that cannot be read leaves the image null and yields a failure
// HRESULT (E_FAIL; E_OUTOFMEMORY when memory runs out). Saving builds the
// whole file in memory, then writes it beside the name and renames it over
// what stood there (ReplacingFile: a link or a FIFO at the name is replaced,
// not written through), checking every write and the close: E_FAIL when any
// of them fails, the name then as it was and the system's reason left as the
// thread's last file write error (FileWriteError.h); E_INVALIDARG for a name
// or format that names no encoder, E_FAIL for a null image. Nothing here
// throws except GetPixelAddress.
//
// Hostile files: every size in a header is checked against the bytes the
// file holds before anything is allocated from it, and no bitmap larger than
// kMaxBitmapBytes is ever made.
//
// An image is used by one thread at a time; it cannot be copied.
#pragma once

#include "platform/mfc/CDC.h"
#include "platform/win32/Guid.h"
#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

// One colour-table entry of an indexed bitmap, in the Windows layout.
struct RGBQUAD
{
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};

// GDI's "no colour" value, returned for a pixel outside the image.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

inline constexpr GUID GUID_NULL{};
// The GDI+ file-format identifiers that Save accepts.
inline constexpr GUID ImageFormatBMP{0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatJPEG{0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatPNG{0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};

class CImage
{
public:
    // Create flag: the fourth byte of a 32-bit image is alpha.
    static constexpr DWORD createAlphaChannel = 0x01;
    // The largest bitmap (pitch times height) that Create makes, as for a
    // Windows DIB section whose size must fit a signed 32-bit value.
    static constexpr std::size_t kMaxBitmapBytes = 0x7FFFFFFF;

    CImage() = default;
    ~CImage() = default;
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Makes a new zeroed bitmap, replacing any held one. FALSE (and a null
    // image) for a width <= 0, a height of 0, a depth other than 8, 16, 24 or
    // 32, createAlphaChannel on a depth other than 32, an unknown flag, a
    // bitmap over kMaxBitmapBytes or a failed allocation.
    BOOL Create(int nWidth, int nHeight, int nBPP, DWORD dwFlags = 0);
    void Destroy();
    bool IsNull() const { return m_bits.empty(); }
    // Every image made here is a DIB section: true unless the image is null.
    bool IsDIBSection() const { return !IsNull(); }

    // Zero for a null image.
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetBPP() const { return m_bpp; }
    // Whether the fourth byte of a 32-bit image is alpha (see above).
    bool HasAlphaChannel() const { return m_hasAlpha; }
    // Bytes from one picture row to the next one down: negative for a
    // bottom-up bitmap.
    int GetPitch() const;
    // The picture's top row; null for a null image.
    void* GetBits();
    const void* GetBits() const;
    // The first byte of pixel (x, y), y counted from the top row. Throws
    // std::out_of_range for a pixel outside the image.
    void* GetPixelAddress(int x, int y);
    const void* GetPixelAddress(int x, int y) const;

    // The pixel's colour (an 8-bit pixel through the colour table, 5-bit
    // channels widened to 8 bits, the fourth byte ignored); CLR_INVALID
    // outside the image.
    COLORREF GetPixel(int x, int y) const;
    // As GDI draws a pixel: an 8-bit pixel takes the index of the nearest
    // colour-table entry (the lowest index among equals), a 16-bit pixel the
    // top five bits of each channel, a 32-bit pixel gets 0 in its fourth byte.
    // Nothing happens outside the image.
    void SetPixel(int x, int y, COLORREF color);

    // 256 for an 8-bit image, 0 otherwise.
    int GetMaxColorTableEntries() const;
    // Copy entries [iFirstColor, iFirstColor + nColors) of the table; the
    // range is cut at the table's end and ignored on an image without one.
    void SetColorTable(UINT iFirstColor, UINT nColors, const RGBQUAD* prgbColors);
    void GetColorTable(UINT iFirstColor, UINT nColors, RGBQUAD* prgbColors) const;

    // The image's device context, one for all its users as ATL counts them:
    // the first GetDC makes it, every GetDC counts one more user, every
    // ReleaseDC one less, and the last release deletes it. Its record names
    // this image (HDC__::image). Null for a null image (nothing counted);
    // ReleaseDC without a user does nothing. The image must outlive the DC's
    // users; the count is not guarded (one thread at a time).
    HDC GetDC() const;
    void ReleaseDC() const;
    // The number of users of the device context (0: none made).
    int GetDCUserCount() const { return m_dcUsers; }

    HRESULT Load(LPCTSTR pszFileName);
    // Reads an image file held in memory (PNG, JPEG or BMP, recognised by its
    // first bytes, read as Load reads files). Unlike Load, the image is
    // replaced only when the data decodes: on failure (E_FAIL, E_OUTOFMEMORY,
    // E_INVALIDARG for null data) it stays as it was.
    HRESULT LoadFromMemory(const BYTE* pData, std::size_t nSize);
    HRESULT Save(LPCTSTR pszFileName, const GUID& format = GUID_NULL) const;

private:
    std::vector<BYTE> m_bits;          // rows in memory order
    std::vector<RGBQUAD> m_colorTable;
    int m_width = 0;
    int m_height = 0;       // always positive
    int m_bpp = 0;
    int m_stride = 0;       // bytes per row, positive
    bool m_topDown = false;
    bool m_hasAlpha = false;          // createAlphaChannel
    mutable std::unique_ptr<HDC__> m_dc;   // while it has users
    mutable int m_dcUsers = 0;

    friend struct CImageCodecs;       // the file readers and writers
};

namespace ATL {
using ::CImage;
}
