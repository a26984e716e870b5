// CImageList: a row of equally sized pictures that tree and list controls
// draw beside their items.
//
// Add cuts a bitmap into pictures of the list's width (its height must be
// the list's height) and, with ILC_MASK, makes every pixel of the mask
// colour transparent. Draw copies a picture's opaque pixels into a DC (and
// records the copy). Not copyable; one thread at a time; nothing throws
// except std::bad_alloc.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <vector>

class CBitmap;
class CDC;

inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // FALSE for a non-positive size or when the list exists already.
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_bCreated ? reinterpret_cast<HIMAGELIST>(const_cast<CImageList*>(this)) : nullptr; }
    // The index of the first picture added, -1 when nothing could be added.
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    CSize GetImageSize() const { return CSize(m_cx, m_cy); }
    // A pixel of a picture; (COLORREF)-1 when transparent or outside.
    COLORREF GetPixel(int nImage, int x, int y) const;
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);

private:
    bool m_bCreated = false;
    int m_cx = 0;
    int m_cy = 0;
    UINT m_nFlags = 0;
    // Per picture, cx * cy pixels, rows top first; (COLORREF)-1: transparent.
    std::vector<std::vector<COLORREF>> m_images;
};
