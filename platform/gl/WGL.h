// The Windows pixel-format and WGL calls that rendering contexts make, over
// GLContext.
//
// The "driver" here is Mesa through EGL (see GLContext.h). It offers these
// pixel formats, numbered from 1:
//   1  window: draw to window, double buffer, RGBA (24 colour bits, 8 alpha
//      bits), 24 depth bits, no stencil, one sample, full acceleration;
//   2  bitmap: draw to bitmap, GDI support, single buffer, the same colour
//      and depth bits, generic (no acceleration), as GDI's formats are;
//   3… window formats like 1 with sample buffers, one per sample count that
//      GLContext::SupportedSampleCounts reports, ascending.
// No format needs a palette. A format is set on a DC record (a memory DC
// needs a bitmap format and a selected 24- or 32-bit bitmap, a window DC a
// window format); wglCreateContext makes a context of the DC's format.
// wglGetProcAddress knows one extension entry point, wglChoosePixelFormatARB,
// and only while a context is current, as WGL does.
//
// Failures are reported the Windows way: a zero, FALSE or null result with
// the reason in GetLastError (per thread). wglCreateContext also keeps the
// reason as text (wglGetLastCreateError). Nothing here throws except
// std::bad_alloc. Calls belong to the thread that draws.
#pragma once

#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"
#include "platform/win32/WinTypes.h"

#include <string>

using FLOAT = float;
using PROC = void (*)();

struct HPALETTE__;
using HPALETTE = HPALETTE__*;

// Error codes (Windows numbering).
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INVALID_PIXEL_FORMAT = 2000;

// The calling thread's last error code.
DWORD GetLastError();
void SetLastError(DWORD code);

struct PIXELFORMATDESCRIPTOR {
    WORD nSize = 0;
    WORD nVersion = 0;
    DWORD dwFlags = 0;
    BYTE iPixelType = 0;
    BYTE cColorBits = 0;
    BYTE cRedBits = 0;
    BYTE cRedShift = 0;
    BYTE cGreenBits = 0;
    BYTE cGreenShift = 0;
    BYTE cBlueBits = 0;
    BYTE cBlueShift = 0;
    BYTE cAlphaBits = 0;
    BYTE cAlphaShift = 0;
    BYTE cAccumBits = 0;
    BYTE cAccumRedBits = 0;
    BYTE cAccumGreenBits = 0;
    BYTE cAccumBlueBits = 0;
    BYTE cAccumAlphaBits = 0;
    BYTE cDepthBits = 0;
    BYTE cStencilBits = 0;
    BYTE cAuxBuffers = 0;
    BYTE iLayerType = 0;
    BYTE bReserved = 0;
    DWORD dwLayerMask = 0;
    DWORD dwVisibleMask = 0;
    DWORD dwDamageMask = 0;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor keeps its Windows size");

inline constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
inline constexpr DWORD PFD_STEREO = 0x00000002;
inline constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
inline constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
inline constexpr DWORD PFD_SUPPORT_GDI = 0x00000010;
inline constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
inline constexpr DWORD PFD_GENERIC_FORMAT = 0x00000040;
inline constexpr DWORD PFD_NEED_PALETTE = 0x00000080;
inline constexpr BYTE PFD_TYPE_RGBA = 0;
inline constexpr BYTE PFD_TYPE_COLORINDEX = 1;
inline constexpr BYTE PFD_MAIN_PLANE = 0;

// WGL_ARB_pixel_format and WGL_ARB_multisample attribute names and values.
inline constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
inline constexpr int WGL_DRAW_TO_BITMAP_ARB = 0x2002;
inline constexpr int WGL_ACCELERATION_ARB = 0x2003;
inline constexpr int WGL_SUPPORT_GDI_ARB = 0x200F;
inline constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
inline constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
inline constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
inline constexpr int WGL_COLOR_BITS_ARB = 0x2014;
inline constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
inline constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
inline constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
inline constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
inline constexpr int WGL_GENERIC_ACCELERATION_ARB = 0x2026;
inline constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
inline constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
inline constexpr int WGL_TYPE_COLORINDEX_ARB = 0x202C;
inline constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
inline constexpr int WGL_SAMPLES_ARB = 0x2042;

// Window styles of throw-away probe windows: WS_CLIPSIBLINGS and
// WS_CLIPCHILDREN of CWnd.h.

// The best format for the descriptor: one with every surface and support flag
// it asks for (draw to window or bitmap, GDI, OpenGL) and its pixel type,
// preferring its double-buffer choice, then one sample, then the lowest
// number. 0 when none fits or an argument is null.
int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd);
// Fills *ppfd (when not null) with format iPixelFormat; returns the number of
// formats, 0 for a null DC or a format that does not exist.
int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd);
// Sets the DC's format (the descriptor is not used). FALSE for a null DC, a
// format that does not exist or does not fit the DC's surface.
BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR* ppfd);
// The DC's format; 0 when none was set.
int GetPixelFormat(HDC hdc);

// A new context of the DC's pixel format (not current); null when the DC has
// no format or the context cannot be made (the text says why).
HGLRC wglCreateContext(HDC hdc);
const std::string& wglGetLastCreateError();
// Makes hglrc current on this thread drawing on hdc; null hglrc leaves no
// context current.
BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc);
BOOL wglDeleteContext(HGLRC hglrc);
HGLRC wglGetCurrentContext();
// From now on hglrc2 shares display lists and objects with hglrc1 (see
// GLContext::ShareLists).
BOOL wglShareLists(HGLRC hglrc1, HGLRC hglrc2);
// The address of an extension entry point; null without a current context or
// for a name this driver does not offer.
PROC wglGetProcAddress(LPCSTR name);
// Ends the frame of the context current on this thread.
BOOL SwapBuffers(HDC hdc);

using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC hdc, const int* piAttribIList, const FLOAT* pfAttribFList,
                                                UINT nMaxFormats, int* piFormats, UINT* nNumFormats);
// The formats that satisfy the attribute pairs (ended by 0): exact for the
// boolean, acceleration and pixel-type attributes, minimum for bit counts,
// sample buffers and samples. Best first (fewest samples, then the lowest
// number); at most nMaxFormats are stored, *nNumFormats is how many match.
// FALSE for a null DC, a null output, or an attribute it does not know.
BOOL wglChoosePixelFormatARB(HDC hdc, const int* piAttribIList, const FLOAT* pfAttribFList, UINT nMaxFormats,
                             int* piFormats, UINT* nNumFormats);
