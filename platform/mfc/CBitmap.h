// CBitmap: a device-independent bitmap section, the memory a memory device
// context draws into.
//
// The pixels live in client memory owned by the bitmap, laid out as GDI lays
// out a DIB section: blue, green, red (and a fourth byte at 32 bits) per
// pixel, each row padded to a multiple of four bytes, rows bottom-up (the
// first row in memory is the lowest on screen) unless the bitmap was made
// with a negative height, which means top-down rows. Not copyable; one thread
// at a time. No member throws.
#pragma once

#include "platform/mfc/AfxModuleState.h"
#include "platform/win32/WinTypes.h"

#include <memory>
#include <vector>

// A bitmap resource compiled in: width by height pixels, rows top first.
struct BitmapResource {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
};
// Registers the bitmap resource nID of a module (a second registration
// replaces the first). Safe from any thread.
void RegisterBitmapResource(HINSTANCE module, UINT nID, BitmapResource bitmap);

// What GetBitmap reports, with the Win32 field names.
struct BITMAP {
    LONG bmType;       // always 0
    LONG bmWidth;      // pixels
    LONG bmHeight;     // rows, always positive
    LONG bmWidthBytes; // bytes per row, a multiple of 4
    WORD bmPlanes;     // always 1
    WORD bmBitsPixel;  // 24 or 32
    void* bmBits;      // first byte of the pixel memory
};

class CBitmap {
public:
    CBitmap();
    ~CBitmap();
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    // Makes a zero-filled section of width x |height| pixels at 24 or 32 bits
    // per pixel (negative height: top-down rows). FALSE, and nothing made,
    // for a non-positive size, another depth, a section too large to address
    // (more than 2^31 bytes) or when the bitmap already holds a section.
    BOOL CreateDIBSection(int width, int height, WORD bitsPerPixel);
    // Makes a 24-bit top-down section from the bitmap resource of the module
    // that is MFC's resource handle; FALSE when it has none or the bitmap
    // already holds a section.
    BOOL LoadBitmap(UINT nIDResource);
    // A pixel (top-left origin); (COLORREF)-1 outside or without a section.
    COLORREF GetPixel(int x, int y) const;
    // Frees the section; the bitmap may be made again.
    BOOL DeleteObject();

    // Fills *bm and returns sizeof(BITMAP); 0 (and *bm untouched) when the
    // bitmap holds no section.
    int GetBitmap(BITMAP* bm) const;
    // True when the first row in memory is the top row.
    bool IsTopDown() const { return m_topDown; }
    // The pixel memory, null when there is no section.
    BYTE* GetBits() { return m_bits.get(); }
    const BYTE* GetBits() const { return m_bits.get(); }

private:
    std::unique_ptr<BYTE[]> m_bits;
    LONG m_width = 0;
    LONG m_height = 0;
    LONG m_pitch = 0;
    WORD m_bitsPerPixel = 0;
    bool m_topDown = false;
};
