#include "platform/mfc/CBitmap.h"

#include <cstdlib>
#include <limits>
#include <new>

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

BOOL CBitmap::CreateDIBSection(int width, int height, WORD bitsPerPixel)
{
    if (m_bits || width <= 0 || height == 0 || height == std::numeric_limits<int>::min())
        return FALSE;
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return FALSE;
    const long long rows = std::llabs(static_cast<long long>(height));
    const long long pitch = ((static_cast<long long>(width) * bitsPerPixel + 31) / 32) * 4;
    const long long bytes = pitch * rows;
    if (pitch > std::numeric_limits<LONG>::max() || bytes > (1LL << 31))
        return FALSE;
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
