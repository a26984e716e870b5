/*
 * Keeps pictures as plain arrays of pixels. Create fixes the picture size, which Add uses to cut
 * bitmaps and GetPixel and Draw use as bounds; until Create succeeds, and again after
 * DeleteImageList, Add refuses and there is nothing to draw.
 */
#include "platform/mfc/CImageList.h"

#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int)
{
    if (m_bCreated || cx <= 0 || cy <= 0)
        return FALSE;
    m_bCreated = true;
    m_cx = cx;
    m_cy = cy;
    m_nFlags = nFlags;
    return TRUE;
}

BOOL CImageList::DeleteImageList()
{
    if (!m_bCreated)
        return FALSE;
    m_bCreated = false;
    m_images.clear();
    return TRUE;
}

int CImageList::Add(CBitmap* pbmImage, COLORREF crMask)
{
    BITMAP bm{};
    if (!m_bCreated || !pbmImage || !pbmImage->GetBitmap(&bm) || bm.bmHeight != m_cy || bm.bmWidth < m_cx)
        return -1;
    const int first = GetImageCount();
    // Integer division drops a leftover strip: a bitmap 50 pixels wide with m_cx 16 gives pictures
    // starting at x 0, 16 and 32, and the last 2 columns are ignored.
    for (int n = 0; n + 1 <= bm.bmWidth / m_cx; ++n) {
        std::vector<COLORREF> image(static_cast<size_t>(m_cx) * m_cy);
        for (int y = 0; y < m_cy; ++y)
            for (int x = 0; x < m_cx; ++x) {
                COLORREF c = pbmImage->GetPixel(n * m_cx + x, y);
                // The all-ones value cannot collide with a colour made by RGB, whose top byte is
                // zero, so it can mark transparency inside the pixel array itself.
                if ((m_nFlags & ILC_MASK) && c == crMask)
                    c = static_cast<COLORREF>(-1);
                image[static_cast<size_t>(y) * m_cx + x] = c;
            }
        m_images.push_back(std::move(image));
    }
    return first;
}

COLORREF CImageList::GetPixel(int nImage, int x, int y) const
{
    if (nImage < 0 || nImage >= GetImageCount() || x < 0 || y < 0 || x >= m_cx || y >= m_cy)
        return static_cast<COLORREF>(-1);
    return m_images[static_cast<size_t>(nImage)][static_cast<size_t>(y) * m_cx + x];
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT)
{
    if (!pDC || !pDC->m_hDC || nImage < 0 || nImage >= GetImageCount())
        return FALSE;
    pDC->m_hDC->ops.push_back({DrawOp::BitBlt, CRect(pt.x, pt.y, pt.x + m_cx, pt.y + m_cy), 0, 0, BS_NULL, 0, 0, 0, 0,
                               0, {}});
    for (int y = 0; y < m_cy; ++y)
        for (int x = 0; x < m_cx; ++x)
            if (const COLORREF c = GetPixel(nImage, x, y); c != static_cast<COLORREF>(-1))
                pDC->SetPixel(pt.x + x, pt.y + y, c);
    return TRUE;
}
