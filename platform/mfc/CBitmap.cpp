/*
 * Keeps a process-wide table of compiled-in images and builds pixel sections in memory that each
 * bitmap owns. RegisterBitmapResource fills the table under a lock; LoadBitmap copies an entry
 * out, has CreateDIBSection allocate the memory, then converts the pixels into it. A non-null
 * m_bits marks a bitmap that holds a section: both makers refuse to run while it is set, and
 * DeleteObject clears it together with the geometry.
 */
#include "platform/mfc/CBitmap.h"

#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace {

struct BitmapTable {
    std::mutex mutex;
    std::map<std::pair<HINSTANCE, UINT>, BitmapResource> bitmaps;
};

BitmapTable& Bitmaps()
{
    // Constructed on first use, so a registration made during another file's static initialisation
    // still finds a usable table.
    static BitmapTable table;
    return table;
}

} // namespace

void RegisterBitmapResource(HINSTANCE module, UINT nID, BitmapResource bitmap)
{
    BitmapTable& table = Bitmaps();
    std::lock_guard lock(table.mutex);
    table.bitmaps[{module, nID}] = std::move(bitmap);
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    if (m_bits)
        return FALSE;
    BitmapResource resource;
    {
        BitmapTable& table = Bitmaps();
        std::lock_guard lock(table.mutex);
        auto it = table.bitmaps.find({AfxGetResourceHandle(), nIDResource});
        if (it == table.bitmaps.end())
            return FALSE;
        // Copied while the lock is held, so a later registration under the same key cannot change
        // the pixels during the conversion.
        resource = it->second;
    }
    // The loop below indexes the vector unchecked, so the count must match exactly: a 3 x 2 image
    // needs 6 pixels.
    if (resource.width <= 0 || resource.height <= 0 ||
        resource.pixels.size() != static_cast<size_t>(resource.width) * static_cast<size_t>(resource.height))
        return FALSE;
    if (!CreateDIBSection(resource.width, -resource.height, 24))
        return FALSE;
    for (int y = 0; y < resource.height; ++y)
        for (int x = 0; x < resource.width; ++x) {
            const COLORREF c = resource.pixels[static_cast<size_t>(y) * resource.width + x];
            BYTE* p = m_bits.get() + static_cast<size_t>(y) * m_pitch + static_cast<size_t>(x) * 3;
            // COLORREF keeps red in its low byte, while the section stores blue first.
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return TRUE;
}

COLORREF CBitmap::GetPixel(int x, int y) const
{
    if (!m_bits || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return static_cast<COLORREF>(-1);
    // In a bottom-up section of 10 rows, y = 0 is memory row 9.
    const int row = m_topDown ? y : m_height - 1 - y;
    const BYTE* p = m_bits.get() + static_cast<size_t>(row) * m_pitch + static_cast<size_t>(x) * (m_bitsPerPixel / 8);
    return RGB(p[2], p[1], p[0]);
}

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateDIBSection(int width, int height, WORD bitsPerPixel)
{
    if (m_bits || width <= 0 || height == 0 || height == std::numeric_limits<int>::min())
        return FALSE;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return FALSE;
    const long long rows = std::llabs(static_cast<long long>(height));
    // Rounds each row up to whole 32-bit units: 5 pixels at 24 bits are 120 bits, giving 16 bytes.
    const long long pitch = ((static_cast<long long>(width) * bitsPerPixel + 31) / 32) * 4;
    const long long bytes = pitch * rows;
    if (pitch > std::numeric_limits<LONG>::max() || bytes > (1LL << 31))
        return FALSE;
    // The trailing parentheses zero the pixels. The geometry is set only after the allocation
    // succeeds, so a failure leaves the bitmap empty.
    m_bits.reset(new (std::nothrow) BYTE[static_cast<std::size_t>(bytes)]());
    if (!m_bits)
        return FALSE;
    m_width = width;
    m_height = static_cast<LONG>(rows);
    m_pitch = static_cast<LONG>(pitch);
    m_bitsPerPixel = bitsPerPixel;
    m_topDown = height < 0;
    return TRUE;
}

BOOL CBitmap::DeleteObject()
{
    if (!m_bits)
        return FALSE;
    m_bits.reset();
    m_width = m_height = m_pitch = 0;
    m_bitsPerPixel = 0;
    m_topDown = false;
    return TRUE;
}

int CBitmap::GetBitmap(BITMAP* bm) const
{
    if (!m_bits || !bm)
        return 0;
    bm->bmType = 0;
    bm->bmWidth = m_width;
    bm->bmHeight = m_height;
    bm->bmWidthBytes = m_pitch;
    bm->bmPlanes = 1;
    bm->bmBitsPixel = m_bitsPerPixel;
    bm->bmBits = m_bits.get();
    return static_cast<int>(sizeof(BITMAP));
}
