// CDC and HDC: device contexts, the surfaces drawing lands on.
//
// A device context here is one of three things: a memory DC, which draws into
// the bitmap selected into it (CreateCompatibleDC + SelectObject), a window
// DC, which draws on a window's client area (CWnd::GetDC), or an image's DC
// (CImage::GetDC), which names its image. The HDC handle is the record all
// kinds share; the OpenGL layer reads it to learn the size and kind of
// surface a rendering context draws on.
//
// Drawing: every drawing call is recorded in the handle's record (HDC__::ops,
// in call order, with the pen, brush and colours it used), so that what a
// control drew can be checked; a memory DC with a 24- or 32-bit bitmap
// selected also rasterises it into the bitmap's pixels (rectangles, brushes
// with the GDI hatch patterns, lines with square pens, copies between memory
// DCs, icons). Texts are recorded, never rasterised (no font is rendered
// here).
// Coordinates are the DC's own; nothing is clipped except to the bitmap.
//
// Pens and brushes are named, not owned: the caller keeps them alive while
// they are selected. A new DC has the stock black one-pixel pen, a white
// solid brush, black text on a white opaque background.
//
// A DC does not own its bitmap or its window. Not copyable; one thread at a
// time. No member throws except std::bad_alloc.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <string>
#include <vector>

class CBitmap;
class CImage;
class CWnd;
struct HICON__;
using HICON = HICON__*;

// Pen styles, hatch styles and brush kinds (Windows numbering).
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_NULL = 5;
inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;
inline constexpr int HS_BDIAGONAL = 3;
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;
inline constexpr int BS_SOLID = 0;
inline constexpr int BS_NULL = 1;
inline constexpr int BS_HATCHED = 2;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOPREFIX = 0x0800;
// Raster operation of BitBlt.
inline constexpr DWORD SRCCOPY = 0x00CC0020;

class CPen {
public:
    CPen() = default;
    CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
    BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor);
    BOOL DeleteObject();
    int m_nStyle = PS_SOLID;
    int m_nWidth = 1;
    COLORREF m_crColor = 0;
    bool m_bCreated = false;
};

class CBrush {
public:
    CBrush() = default;
    explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
    CBrush(int nIndex, COLORREF crColor) { CreateHatchBrush(nIndex, crColor); }
    BOOL CreateSolidBrush(COLORREF crColor);
    BOOL CreateHatchBrush(int nIndex, COLORREF crColor);
    BOOL DeleteObject();
    int m_nKind = BS_SOLID;
    int m_nHatch = 0;
    COLORREF m_crColor = RGB(255, 255, 255);
    bool m_bCreated = false;
};

// One recorded drawing call.
struct DrawOp {
    enum Kind { Line, Rectangle, FillRect, Text, BitBlt, DragRect, Icon };
    Kind kind;
    CRect rect;          // Line: from (left, top) to (right, bottom); others: the rectangle
    COLORREF penColor;   // Line, Rectangle: the pen's colour
    int penWidth;        // Line, Rectangle: the pen's width (0: no pen)
    int brushKind;       // Rectangle, FillRect: BS_SOLID, BS_HATCHED or BS_NULL
    int hatch;           // with BS_HATCHED
    COLORREF brushColor; // Rectangle, FillRect: the brush's colour
    COLORREF textColor;  // Text: colours in effect
    COLORREF bkColor;
    UINT format;         // Text: DrawText format (0 for TextOut)
    std::wstring text;   // Text
};

struct HDC__ {
    CBitmap* bitmap = nullptr; // memory DC: the selected bitmap, or none
    CWnd* window = nullptr;    // window DC: the window it draws on
    const CImage* image = nullptr; // image DC: the image it belongs to
    int pixelFormat = 0;           // OpenGL pixel format set on it (WGL.h); 0: none
    // Texts written with TextOut, in order.
    struct Text {
        int x;
        int y;
        std::wstring text;
    };
    std::vector<Text> texts;
    // Every drawing call, in order.
    std::vector<DrawOp> ops;
};
using HDC = HDC__*;

class CDC {
public:
    HDC m_hDC = nullptr;

    CDC();
    // Deletes a DC made by CreateCompatibleDC; an attached one stays.
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // The DC object of a handle for the length of a call (a temporary that
    // does not own it); null for null.
    static CDC* FromHandle(HDC hDC);

    // Makes a memory DC with no bitmap selected (the argument, the DC to be
    // compatible with, only matters on a display with several formats).
    // FALSE when this object already holds a DC.
    BOOL CreateCompatibleDC(CDC* pDC);
    // Deletes the DC this object made; FALSE when it made none.
    BOOL DeleteDC();
    // Wraps a DC made elsewhere without taking ownership.
    BOOL Attach(HDC hDC);
    HDC Detach();
    HDC GetSafeHdc() const { return m_hDC; }

    // Selects a bitmap into a memory DC; returns the previous one (null when
    // there was none, or when this is no memory DC).
    CBitmap* SelectObject(CBitmap* pBitmap);
    // Null selects no bitmap.
    CBitmap* SelectObject(std::nullptr_t) { return SelectObject(static_cast<CBitmap*>(nullptr)); }
    CBitmap* GetCurrentBitmap() const;
    // Select a pen or a brush; the previous one (the stock one is returned
    // as null and is put back by selecting null).
    CPen* SelectObject(CPen* pPen);
    CBrush* SelectObject(CBrush* pBrush);
    COLORREF SetTextColor(COLORREF crColor);
    COLORREF GetTextColor() const { return m_crText; }
    COLORREF SetBkColor(COLORREF crColor);
    COLORREF GetBkColor() const { return m_crBk; }
    int SetBkMode(int nBkMode);

    // Records the text at (x, y) on the DC (HDC__::texts); FALSE without a DC.
    BOOL TextOut(int x, int y, const wchar_t* text, int count);
    int DrawText(const std::wstring& text, LPRECT lpRect, UINT nFormat);
    // Lines with the current pen; LineTo excludes its end point, as GDI does.
    CPoint MoveTo(int x, int y);
    BOOL LineTo(int x, int y);
    // Outline with the current pen, inside with the current brush (right and
    // bottom exclusive).
    BOOL Rectangle(LPCRECT lpRect);
    void FillRect(LPCRECT lpRect, CBrush* pBrush);
    void FillSolidRect(LPCRECT lpRect, COLORREF crColor);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF crColor);
    // The drag rectangle of a rubber band: recorded, and rasterised as an
    // inverted frame of the given thickness.
    void DrawDragRect(LPCRECT lpRect, SIZE size, LPCRECT lpRectLast, SIZE sizeLast);
    // Copies pixels from another memory DC (SRCCOPY only).
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    // Draws the icon's picture with its top-left corner at (x, y), its mask
    // left out (recorded as an Icon op over the picture's rectangle); FALSE
    // for a handle that names no icon.
    BOOL DrawIcon(int x, int y, HICON hIcon);
    // A pixel of the selected bitmap; (COLORREF)-1 outside it or without one.
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF crColor);

    // The window of a window DC, null for a memory DC.
    CWnd* GetWindow() const;

private:
    void Record(DrawOp op);
    void FillWithBrush(const CRect& rect, int kind, int hatch, COLORREF color);
    void StrokeLine(CPoint from, CPoint to, int width, COLORREF color, bool includeEnd);

    bool m_owned = false;
    CPen* m_pPen = nullptr;
    CBrush* m_pBrush = nullptr;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crBk = RGB(255, 255, 255);
    int m_nBkMode = OPAQUE;
    CPoint m_current;
};
