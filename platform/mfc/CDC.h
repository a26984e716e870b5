// CDC and HDC: device contexts, the surfaces drawing lands on.
//
// A device context here is one of three things: a memory DC, which draws into
// the bitmap selected into it (CreateCompatibleDC + SelectObject), a window
// DC, which draws on a window's client area (CWnd::GetDC), or an image's DC
// (CImage::GetDC), which names its image. The HDC handle is the record all
// kinds share; the OpenGL layer reads it to learn
// the size and kind of surface a rendering context draws on. A DC does not
// own its bitmap or its window. Not copyable; one thread at a time. No member
// throws.
#pragma once

#include "platform/win32/WinTypes.h"

#include <string>
#include <vector>

class CBitmap;
class CImage;
class CWnd;

struct HDC__ {
    CBitmap* bitmap = nullptr; // memory DC: the selected bitmap, or none
    CWnd* window = nullptr;    // window DC: the window it draws on
    const CImage* image = nullptr; // image DC: the image it belongs to
    int pixelFormat = 0;           // OpenGL pixel format set on it (WGL.h); 0: none
    // Texts written with TextOut, in order (no font rasterises them here).
    struct Text {
        int x;
        int y;
        std::wstring text;
    };
    std::vector<Text> texts;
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
    CBitmap* GetCurrentBitmap() const;
    // Records the text at (x, y) on the DC (HDC__::texts); FALSE without a DC.
    BOOL TextOut(int x, int y, const wchar_t* text, int count);
    // The window of a window DC, null for a memory DC.
    CWnd* GetWindow() const;

private:
    bool m_owned = false;
};
