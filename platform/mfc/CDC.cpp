/*
 * Records each drawing call as a DrawOp in the handle and, when a bitmap is selected, also paints
 * lines, fills, copies and icons into its pixels; text is only recorded. The bitmap, the window
 * and the recorded operations belong to the handle, so CDC objects on the same handle share them,
 * while pen, brush, colors and current position belong to one CDC object. PixelAccess does the
 * clipping for the painting code. A handle is deleted only by the object that created it, and the
 * wrappers of FromHandle are dropped with it.
 */
#include "platform/mfc/CDC.h"

#include "platform/mfc/CBitmap.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// The temporary DC objects of FromHandle, per thread; an entry goes when the
// DC object that holds the handle goes.
thread_local std::map<HDC, std::unique_ptr<CDC>> t_temporaries;
// Set while an entry is being removed: erasing it runs the CDC destructor, which calls
// ForgetTemporary again and must not touch the map in the middle of the erase.
thread_local bool t_forgetting = false;

void ForgetTemporary(HDC hDC)
{
    if (!hDC || t_forgetting)
        return;
    auto it = t_temporaries.find(hDC);
    if (it == t_temporaries.end())
        return;
    t_forgetting = true;
    // Detaching first leaves the wrapper without a handle when its destructor runs.
    it->second->Detach();
    t_temporaries.erase(it);
    t_forgetting = false;
}

// Whether the hatch pattern of GDI (8 by 8, aligned to the DC origin) sets
// the pixel.
bool HatchSets(int hatch, int x, int y)
{
    // The remainder of a negative number is negative in C++, so 8 is added: x = -3 gives -3, then
    // 5, which continues the pattern evenly to the left of the origin.
    const int px = ((x % 8) + 8) % 8;
    const int py = ((y % 8) + 8) % 8;
    switch (hatch) {
    case HS_HORIZONTAL:
        return py == 7;
    case HS_VERTICAL:
        return px == 7;
    case HS_FDIAGONAL:
        return px == py;
    case HS_BDIAGONAL:
        return px == 7 - py;
    case HS_CROSS:
        return px == 7 || py == 7;
    case HS_DIAGCROSS:
        return px == py || px == 7 - py;
    default:
        return false;
    }
}

// A view of the bitmap's memory that must not outlive it. Without a bitmap, bits stays null, At
// returns null and Set does nothing. Colors are stored as blue, green, red in the first three
// bytes of a pixel, so the bitmap needs at least 24 bits per pixel.
struct PixelAccess {
    BYTE* bits = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bytes = 0;
    bool topDown = false;

    explicit PixelAccess(CBitmap* bitmap)
    {
        BITMAP bm{};
        if (!bitmap || !bitmap->GetBitmap(&bm))
            return;
        bits = static_cast<BYTE*>(bm.bmBits);
        width = bm.bmWidth;
        height = bm.bmHeight;
        pitch = bm.bmWidthBytes;
        bytes = bm.bmBitsPixel / 8;
        topDown = bitmap->IsTopDown();
    }
    BYTE* At(int x, int y) const
    {
        if (!bits || x < 0 || y < 0 || x >= width || y >= height)
            return nullptr;
        // A bottom-up bitmap stores its last row first: with height 10, y = 0 is row 9 in memory.
        const int row = topDown ? y : height - 1 - y;
        return bits + static_cast<size_t>(row) * pitch + static_cast<size_t>(x) * bytes;
    }
    void Set(int x, int y, COLORREF c) const
    {
        if (BYTE* p = At(x, y)) {
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    }
    COLORREF Get(int x, int y) const
    {
        const BYTE* p = At(x, y);
        // Outside the bitmap the result is -1, all bits set. RGB leaves the top byte zero, so no
        // real pixel has this value and callers can test for it.
        return p ? RGB(p[2], p[1], p[0]) : static_cast<COLORREF>(-1);
    }
};

} // namespace

BOOL CPen::CreatePen(int nPenStyle, int nWidth, COLORREF crColor)
{
    m_nStyle = nPenStyle;
    // A width of 0 or less becomes one pixel; only the style PS_NULL makes a pen draw nothing.
    m_nWidth = std::max(nWidth, 1);
    m_crColor = crColor;
    m_bCreated = true;
    return TRUE;
}

BOOL CPen::DeleteObject()
{
    const BOOL had = m_bCreated ? TRUE : FALSE;
    m_bCreated = false;
    return had;
}

BOOL CBrush::CreateSolidBrush(COLORREF crColor)
{
    m_nKind = BS_SOLID;
    m_crColor = crColor;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::CreateHatchBrush(int nIndex, COLORREF crColor)
{
    m_nKind = BS_HATCHED;
    m_nHatch = nIndex;
    m_crColor = crColor;
    m_bCreated = true;
    return TRUE;
}

BOOL CBrush::DeleteObject()
{
    const BOOL had = m_bCreated ? TRUE : FALSE;
    m_bCreated = false;
    return had;
}

CDC::CDC() = default;

CDC::~CDC()
{
    // This comes before DeleteDC, which returns at once for a handle that is not owned; the
    // wrapper must go in that case too.
    ForgetTemporary(m_hDC);
    DeleteDC();
}

CDC* CDC::FromHandle(HDC hDC)
{
    if (!hDC)
        return nullptr;
    auto& entry = t_temporaries[hDC];
    // Later calls on this thread with the same handle return the same object, so its pen and
    // colors persist. Attach leaves it without ownership, and the caller must not delete it.
    if (!entry) {
        entry = std::make_unique<CDC>();
        entry->Attach(hDC);
    }
    return entry.get();
}

BOOL CDC::CreateCompatibleDC(CDC*)
{
    // A second creation is refused, since overwriting the pointer would lose the handle already
    // held.
    if (m_hDC)
        return FALSE;
    m_hDC = new HDC__;
    m_owned = true;
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    if (!m_owned)
        return FALSE;
    // The wrapper has to go while the handle still exists; otherwise the map would keep an object
    // pointing to freed memory.
    ForgetTemporary(m_hDC);
    delete m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return TRUE;
}

BOOL CDC::Attach(HDC hDC)
{
    if (m_hDC || !hDC)
        return FALSE;
    m_hDC = hDC;
    m_owned = false;
    return TRUE;
}

HDC CDC::Detach()
{
    // Ownership is given up too: the destructor no longer deletes the handle, and releasing an
    // owned one falls to the caller.
    HDC hDC = m_hDC;
    m_hDC = nullptr;
    m_owned = false;
    return hDC;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    // A window's DC takes no bitmap. The null returned here is the same as for a DC that had none
    // selected.
    if (!m_hDC || m_hDC->window)
        return nullptr;
    CBitmap* previous = m_hDC->bitmap;
    m_hDC->bitmap = pBitmap;
    return previous;
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return m_hDC ? m_hDC->bitmap : nullptr;
}

CPen* CDC::SelectObject(CPen* pPen)
{
    // Only the pointer is kept, so the pen must outlive its selection. Null selects the default, a
    // solid black pen one pixel wide.
    CPen* previous = m_pPen;
    m_pPen = pPen;
    return previous;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    // Kept as a pointer like the pen; with null, Rectangle fills with solid white.
    CBrush* previous = m_pBrush;
    m_pBrush = pBrush;
    return previous;
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    const COLORREF previous = m_crText;
    m_crText = crColor;
    return previous;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    const COLORREF previous = m_crBk;
    m_crBk = crColor;
    return previous;
}

int CDC::SetBkMode(int nBkMode)
{
    const int previous = m_nBkMode;
    m_nBkMode = nBkMode;
    return previous;
}

CWnd* CDC::GetWindow() const
{
    return m_hDC ? m_hDC->window : nullptr;
}

void CDC::Record(DrawOp op)
{
    if (m_hDC)
        m_hDC->ops.push_back(std::move(op));
}

BOOL CDC::TextOut(int x, int y, const wchar_t* text, int count)
{
    if (!m_hDC || !text || count < 0)
        return FALSE;
    // Takes exactly count characters without looking for a terminator, so the buffer must hold
    // that many.
    const std::wstring s(text, static_cast<std::size_t>(count));
    m_hDC->texts.push_back({x, y, s});
    Record({DrawOp::Text, CRect(x, y, x, y), 0, 0, BS_NULL, 0, 0, m_crText, m_crBk, 0, s});
    return TRUE;
}

int CDC::DrawText(const std::wstring& text, LPRECT lpRect, UINT nFormat)
{
    if (!m_hDC || !lpRect)
        return 0;
    Record({DrawOp::Text, CRect(*lpRect), 0, 0, BS_NULL, 0, 0, m_crText, m_crBk, nFormat, text});
    // The height reported is fixed, whatever the text, format or rectangle.
    return 13;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint previous = m_current;
    m_current = CPoint(x, y);
    return previous;
}

// Walks from one point to the other with Bresenham's integer error term and stamps a width by
// width square at each step. From (0,0) to (3,1), err starts at 3 - 1 = 2 and the points are
// (0,0), (1,0), (2,1), then (3,1) only with includeEnd.
void CDC::StrokeLine(CPoint from, CPoint to, int width, COLORREF color, bool includeEnd)
{
    const PixelAccess px(GetCurrentBitmap());
    if (!px.bits || width <= 0)
        return;
    int x0 = from.x, y0 = from.y;
    const int x1 = to.x, y1 = to.y;
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    // Centers the square on the point, with the spare pixel of an even width to the right and
    // below: width 3 gives -1 to 1, width 2 gives 0 to 1.
    const int lo = -(width - 1) / 2;
    const int hi = lo + width - 1;
    for (;;) {
        const bool atEnd = x0 == x1 && y0 == y1;
        if (!atEnd || includeEnd)
            for (int oy = lo; oy <= hi; ++oy)
                for (int ox = lo; ox <= hi; ++ox)
                    px.Set(x0 + ox, y0 + oy, color);
        if (atEnd)
            break;
        const int e2 = 2 * err;
        // Both tests use the e2 taken before either change, so one pass can step in x and y
        // together, which makes a diagonal move.
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

BOOL CDC::LineTo(int x, int y)
{
    if (!m_hDC)
        return FALSE;
    const int style = m_pPen ? m_pPen->m_nStyle : PS_SOLID;
    // Width 0 makes StrokeLine return at once, yet the line is still recorded and the position
    // still moves.
    const int width = style == PS_NULL ? 0 : (m_pPen ? m_pPen->m_nWidth : 1);
    const COLORREF color = m_pPen ? m_pPen->m_crColor : RGB(0, 0, 0);
    Record({DrawOp::Line, CRect(m_current.x, m_current.y, x, y), color, width, BS_NULL, 0, 0, 0, 0, 0, {}});
    // The end point is left out, so a following LineTo paints the joint once; a line to the
    // current position paints nothing.
    StrokeLine(m_current, CPoint(x, y), width, color, false);
    m_current = CPoint(x, y);
    return TRUE;
}

void CDC::FillWithBrush(const CRect& rect, int kind, int hatch, COLORREF color)
{
    const PixelAccess px(GetCurrentBitmap());
    if (!px.bits || kind == BS_NULL)
        return;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            // A hatch colors its pattern pixels; the gaps get the background color in OPAQUE mode
            // and otherwise keep what was there. The pattern depends on x and y, not on the
            // rectangle, so adjacent fills join up.
            if (kind == BS_SOLID)
                px.Set(x, y, color);
            else if (HatchSets(hatch, x, y))
                px.Set(x, y, color);
            else if (m_nBkMode == OPAQUE)
                px.Set(x, y, m_crBk);
        }
}

BOOL CDC::Rectangle(LPCRECT lpRect)
{
    if (!m_hDC || !lpRect)
        return FALSE;
    const CRect r(*lpRect);
    const int penStyle = m_pPen ? m_pPen->m_nStyle : PS_SOLID;
    const int penWidth = penStyle == PS_NULL ? 0 : (m_pPen ? m_pPen->m_nWidth : 1);
    const COLORREF penColor = m_pPen ? m_pPen->m_crColor : RGB(0, 0, 0);
    const int kind = m_pBrush ? m_pBrush->m_nKind : BS_SOLID;
    const int hatch = m_pBrush ? m_pBrush->m_nHatch : 0;
    const COLORREF brushColor = m_pBrush ? m_pBrush->m_crColor : RGB(255, 255, 255);
    Record({DrawOp::Rectangle, r, penColor, penWidth, kind, hatch, brushColor, 0, 0, 0, {}});
    // The brush fills only the inside of the border. For a 10 by 10 rectangle at the origin with
    // pen width 2 this is 2 to 8 in both directions, and the four strips below cover the rest.
    FillWithBrush(CRect(r.left + penWidth, r.top + penWidth, r.right - penWidth, r.bottom - penWidth), kind, hatch,
                  brushColor);
    if (penWidth > 0) {
        FillWithBrush(CRect(r.left, r.top, r.right, r.top + penWidth), BS_SOLID, 0, penColor);
        FillWithBrush(CRect(r.left, r.bottom - penWidth, r.right, r.bottom), BS_SOLID, 0, penColor);
        FillWithBrush(CRect(r.left, r.top, r.left + penWidth, r.bottom), BS_SOLID, 0, penColor);
        FillWithBrush(CRect(r.right - penWidth, r.top, r.right, r.bottom), BS_SOLID, 0, penColor);
    }
    return TRUE;
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush)
{
    if (!m_hDC || !lpRect || !pBrush)
        return;
    const CRect r(*lpRect);
    Record({DrawOp::FillRect, r, 0, 0, pBrush->m_nKind, pBrush->m_nHatch, pBrush->m_crColor, 0, 0, 0, {}});
    FillWithBrush(r, pBrush->m_nKind, pBrush->m_nHatch, pBrush->m_crColor);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF crColor)
{
    if (!m_hDC || !lpRect)
        return;
    const CRect r(*lpRect);
    Record({DrawOp::FillRect, r, 0, 0, BS_SOLID, 0, crColor, 0, 0, 0, {}});
    FillWithBrush(r, BS_SOLID, 0, crColor);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor)
{
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, crColor);
}

void CDC::DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast)
{
    if (!m_hDC)
        return;
    const PixelAccess px(GetCurrentBitmap());
    const auto invertFrame = [&px](const CRect& r, SIZE s) {
        if (!px.bits)
            return;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const bool frame = x < r.left + s.cx || x >= r.right - s.cx || y < r.top + s.cy || y >= r.bottom - s.cy;
                // Flipping the 24 color bits twice restores them, so drawing the same frame again
                // erases it.
                if (frame)
                    if (const COLORREF c = px.Get(x, y); c != static_cast<COLORREF>(-1))
                        px.Set(x, y, c ^ 0x00FFFFFFu);
            }
    };
    // The old frame is erased first, which works only if the caller passes the same rectangle and
    // size as when it was drawn. Null means there is none yet.
    if (lpRectLast)
        invertFrame(CRect(*lpRectLast), sizeLast);
    if (lpRect) {
        Record({DrawOp::DragRect, CRect(*lpRect), 0, size.cx, BS_NULL, 0, 0, 0, 0, 0, {}});
        invertFrame(CRect(*lpRect), size);
    }
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    if (!m_hDC || !pSrcDC || dwRop != SRCCOPY)
        return FALSE;
    // The copy is recorded even if either side has no bitmap; that case still returns TRUE.
    Record({DrawOp::BitBlt, CRect(x, y, x + nWidth, y + nHeight), 0, 0, BS_NULL, 0, 0, 0, 0, 0, {}});
    const PixelAccess dst(GetCurrentBitmap());
    const PixelAccess src(pSrcDC->GetCurrentBitmap());
    if (!dst.bits || !src.bits)
        return TRUE;
    // Source pixels outside the source bitmap read as -1 and leave the destination unchanged.
    for (int j = 0; j < nHeight; ++j)
        for (int i = 0; i < nWidth; ++i)
            if (const COLORREF c = src.Get(xSrc + i, ySrc + j); c != static_cast<COLORREF>(-1))
                dst.Set(x + i, y + j, c);
    return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    IconResource icon;
    if (!m_hDC || !GetIconPicture(hIcon, icon))
        return FALSE;
    Record({DrawOp::Icon, CRect(x, y, x + icon.width, y + icon.height), 0, 0, BS_NULL, 0, 0, 0, 0, 0, {}});
    const PixelAccess dst(GetCurrentBitmap());
    // The pixel list must match the size before it is indexed; otherwise the icon is recorded but
    // not painted.
    if (!dst.bits || icon.pixels.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
        return TRUE;
    for (int j = 0; j < icon.height; ++j)
        for (int i = 0; i < icon.width; ++i)
            if (const COLORREF c = icon.pixels[static_cast<size_t>(j) * icon.width + i]; c != icon.transparent)
                dst.Set(x + i, y + j, c);
    return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const
{
    return PixelAccess(GetCurrentBitmap()).Get(x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF crColor)
{
    const PixelAccess px(GetCurrentBitmap());
    // Outside the bitmap, or without one, nothing is set. Unlike the other drawing calls, this one
    // records no operation.
    if (!px.At(x, y))
        return static_cast<COLORREF>(-1);
    px.Set(x, y, crColor);
    return crColor;
}
