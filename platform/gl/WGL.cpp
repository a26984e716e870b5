/*
 * Serves pixel-format queries from one table built on first use and passes context calls on to
 * GLContext, turning its results into zero, FALSE or null plus an error code. A format travels as
 * its 1-based number: choosing yields one, SetPixelFormat stores it on the DC, and
 * wglCreateContext reads it back to pick the context's kind and sample count, so a format must be
 * set before a context is made. The error code and the creation text are thread-local, so a
 * failure on one thread is not seen on another.
 */
#include "platform/gl/WGL.h"

#include "platform/mfc/CBitmap.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

// A successful call leaves the old code in place, so it means something only right after a
// failure, or after SetLastError(0) before the call.
thread_local DWORD t_lastError = 0;
thread_local std::string t_lastCreateError;

// The defaults are the values both kinds of format share; Formats() sets only what differs.
struct PixelFormat {
    bool window = false;
    bool bitmap = false;
    bool doubleBuffer = false;
    bool gdi = false;
    // Flags() derives PFD_GENERIC_FORMAT from this: anything but full acceleration counts as
    // generic.
    int acceleration = WGL_FULL_ACCELERATION_ARB;
    int colorBits = 24;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 0;
    int samples = 0; // 0: no sample buffers
};

// The formats of the table in the header, index 0 being format 1.
const std::vector<PixelFormat>& Formats()
{
    // The initialiser runs once even with several threads calling. If it throws, the table stays
    // unbuilt and the next call tries again.
    static const std::vector<PixelFormat> formats = [] {
        std::vector<PixelFormat> list;
        PixelFormat window;
        window.window = true;
        window.doubleBuffer = true;
        list.push_back(window);
        PixelFormat bitmap;
        bitmap.bitmap = true;
        bitmap.gdi = true;
        bitmap.acceleration = WGL_NO_ACCELERATION_ARB;
        list.push_back(bitmap);
        // The push order fixes the public numbers, so new kinds belong after the existing ones.
        // With supported counts 2, 4 and 8 these become formats 3, 4 and 5.
        for (int samples : GLContext::SupportedSampleCounts()) {
            PixelFormat multisampled = window;
            multisampled.samples = samples;
            list.push_back(multisampled);
        }
        return list;
    }();
    return formats;
}

// Number 0, a DC's "no format set", gives null like any other number out of range. The pointer
// stays valid because the table never changes once built.
const PixelFormat* FormatAt(int index)
{
    const auto& formats = Formats();
    if (index < 1 || static_cast<std::size_t>(index) > formats.size())
        return nullptr;
    return &formats[static_cast<std::size_t>(index - 1)];
}

// A plain window format gives 0x20 | 0x04 | 0x01 = 0x25, the bitmap format 0x20 | 0x08 | 0x10 |
// 0x40 = 0x78.
DWORD Flags(const PixelFormat& f)
{
    DWORD flags = PFD_SUPPORT_OPENGL;
    if (f.window)
        flags |= PFD_DRAW_TO_WINDOW;
    if (f.bitmap)
        flags |= PFD_DRAW_TO_BITMAP;
    if (f.doubleBuffer)
        flags |= PFD_DOUBLEBUFFER;
    if (f.gdi)
        flags |= PFD_SUPPORT_GDI;
    if (f.acceleration != WGL_FULL_ACCELERATION_ARB)
        flags |= PFD_GENERIC_FORMAT;
    return flags;
}

// Whether the format can be set on the DC's surface.
bool FitsSurface(HDC hdc, const PixelFormat& f)
{
    // A DC with a window is judged by that alone; the bitmap is looked at only when there is no
    // window.
    if (hdc->window)
        return f.window;
    if (!f.bitmap || !hdc->bitmap)
        return false;
    BITMAP bm{};
    return hdc->bitmap->GetBitmap(&bm) && (bm.bmBitsPixel == 24 || bm.bmBitsPixel == 32);
}

// Value of one WGL attribute of a format; false for an unknown attribute.
bool AttributeValue(const PixelFormat& f, int attribute, int& value)
{
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB:
        value = f.window;
        return true;
    case WGL_DRAW_TO_BITMAP_ARB:
        value = f.bitmap;
        return true;
    case WGL_ACCELERATION_ARB:
        value = f.acceleration;
        return true;
    case WGL_SUPPORT_GDI_ARB:
        value = f.gdi;
        return true;
    case WGL_SUPPORT_OPENGL_ARB:
        value = 1;
        return true;
    case WGL_DOUBLE_BUFFER_ARB:
        value = f.doubleBuffer;
        return true;
    case WGL_PIXEL_TYPE_ARB:
        value = WGL_TYPE_RGBA_ARB;
        return true;
    case WGL_COLOR_BITS_ARB:
        value = f.colorBits;
        return true;
    case WGL_ALPHA_BITS_ARB:
        value = f.alphaBits;
        return true;
    case WGL_DEPTH_BITS_ARB:
        value = f.depthBits;
        return true;
    case WGL_STENCIL_BITS_ARB:
        value = f.stencilBits;
        return true;
    case WGL_SAMPLE_BUFFERS_ARB:
        value = f.samples > 0 ? 1 : 0;
        return true;
    case WGL_SAMPLES_ARB:
        value = f.samples;
        return true;
    default:
        return false;
    }
}

// For these a larger actual value also satisfies the request: asking for 16 depth bits accepts 24.
// The others must match exactly, so asking for double buffer 0 rules out the window formats.
bool IsMinimumAttribute(int attribute)
{
    switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
        return true;
    default:
        return false;
    }
}

// FALSE also serves as the 0 that the functions returning a number give on failure.
BOOL Fail(DWORD code)
{
    t_lastError = code;
    return FALSE;
}

} // namespace

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD code)
{
    t_lastError = code;
}

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd)
{
    if (!hdc)
        return Fail(ERROR_INVALID_HANDLE);
    if (!ppfd)
        return Fail(ERROR_INVALID_PARAMETER);
    // Double buffering is left out of the mask because it is only a preference: a single-buffered
    // window request still gets format 1. Asking for window and bitmap together fits no format and
    // fails.
    constexpr DWORD required = PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
    const bool wantsDouble = (ppfd->dwFlags & PFD_DOUBLEBUFFER) != 0;
    int best = 0;
    int bestScore = 0;
    const auto& formats = Formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const PixelFormat& f = formats[i];
        if ((Flags(f) & ppfd->dwFlags & required) != (ppfd->dwFlags & required) || ppfd->iPixelType != PFD_TYPE_RGBA)
            continue;
        // The weights 4, 2 and 1 make each preference outrank the later ones together. A
        // double-buffered window request with 32 depth bits scores 4 + 2 + 0 = 6 for format 1 and
        // 4 for a multisampled one.
        const int score = (f.doubleBuffer == wantsDouble ? 4 : 0) + (f.samples == 0 ? 2 : 0) +
                          (f.depthBits >= ppfd->cDepthBits ? 1 : 0);
        // Strictly greater, so the lowest number wins a tie.
        if (best == 0 || score > bestScore) {
            best = static_cast<int>(i) + 1;
            bestScore = score;
        }
    }
    if (best == 0)
        return Fail(ERROR_INVALID_PIXEL_FORMAT);
    return best;
}

int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd)
{
    if (!hdc)
        return Fail(ERROR_INVALID_HANDLE);
    // The count is returned for a null descriptor before the format number is looked at, so
    // callers can ask for it with any number.
    const int count = static_cast<int>(Formats().size());
    if (!ppfd)
        return count;
    const PixelFormat* f = FormatAt(iPixelFormat);
    if (!f || nBytes < sizeof(PIXELFORMATDESCRIPTOR))
        return Fail(ERROR_INVALID_PARAMETER);
    PIXELFORMATDESCRIPTOR d;
    d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    d.nVersion = 1;
    d.dwFlags = Flags(*f);
    d.iPixelType = PFD_TYPE_RGBA;
    d.cColorBits = static_cast<BYTE>(f->colorBits);
    d.cRedBits = d.cGreenBits = d.cBlueBits = 8;
    // The shifts describe a 32-bit pixel 0xAARRGGBB, with blue in the lowest byte.
    d.cRedShift = 16;
    d.cGreenShift = 8;
    d.cBlueShift = 0;
    d.cAlphaBits = static_cast<BYTE>(f->alphaBits);
    d.cAlphaShift = 24;
    d.cDepthBits = static_cast<BYTE>(f->depthBits);
    d.cStencilBits = static_cast<BYTE>(f->stencilBits);
    d.iLayerType = PFD_MAIN_PLANE;
    *ppfd = d;
    return count;
}

BOOL SetPixelFormat(HDC hdc, int iPixelFormat, const PIXELFORMATDESCRIPTOR*)
{
    if (!hdc)
        return Fail(ERROR_INVALID_HANDLE);
    const PixelFormat* f = FormatAt(iPixelFormat);
    if (!f || !FitsSurface(hdc, *f))
        return Fail(ERROR_INVALID_PIXEL_FORMAT);
    // Only the number is kept; a refused format leaves the earlier one in place.
    hdc->pixelFormat = iPixelFormat;
    return TRUE;
}

int GetPixelFormat(HDC hdc)
{
    if (!hdc)
        return Fail(ERROR_INVALID_HANDLE);
    return hdc->pixelFormat;
}

HGLRC wglCreateContext(HDC hdc)
{
    // Cleared first, so the text is empty after a success and never left from an earlier call.
    t_lastCreateError.clear();
    if (!hdc) {
        t_lastCreateError = "no device context";
        Fail(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const PixelFormat* f = FormatAt(hdc->pixelFormat);
    if (!f) {
        t_lastCreateError = "the device context has no pixel format";
        Fail(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    try {
        return new GLContext(f->bitmap ? GLContext::Kind::Bitmap : GLContext::Kind::Window, f->samples);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        t_lastCreateError = e.what();
        Fail(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
}

// The reference is to the thread's own string, which the next wglCreateContext on this thread
// overwrites; copy it to keep it.
const std::string& wglGetLastCreateError()
{
    return t_lastCreateError;
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc)
{
    // The DC is ignored here, so it may be null when releasing.
    if (!hglrc)
        return GLContext::ReleaseCurrent() ? TRUE : FALSE;
    return hglrc->MakeCurrent(hdc) ? TRUE : Fail(ERROR_INVALID_HANDLE);
}

BOOL wglDeleteContext(HGLRC hglrc)
{
    if (!hglrc)
        return Fail(ERROR_INVALID_HANDLE);
    delete hglrc;
    return TRUE;
}

HGLRC wglGetCurrentContext()
{
    return GLContext::GetCurrent();
}

BOOL wglShareLists(HGLRC hglrc1, HGLRC hglrc2)
{
    if (!hglrc1 || !hglrc2)
        return Fail(ERROR_INVALID_HANDLE);
    // The order is swapped on purpose: the second context is made again in the first one's share
    // group.
    return hglrc2->ShareLists(*hglrc1) ? TRUE : Fail(ERROR_INVALID_PARAMETER);
}

PROC wglGetProcAddress(LPCSTR name)
{
    // Any current OpenGL context will do, not just one of ours.
    if (!name || !GLContext::IsAnyCurrent())
        return nullptr;
    if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        return reinterpret_cast<PROC>(&wglChoosePixelFormatARB);
    return nullptr;
}

BOOL SwapBuffers(HDC)
{
    // The DC plays no part; the thread's current context decides which frame ends.
    GLContext* current = GLContext::GetCurrent();
    return current && current->SwapBuffers() ? TRUE : FALSE;
}

BOOL wglChoosePixelFormatARB(HDC hdc, const int* piAttribIList, const FLOAT* pfAttribFList, UINT nMaxFormats,
                             int* piFormats, UINT* nNumFormats)
{
    if (!hdc)
        return Fail(ERROR_INVALID_HANDLE);
    if (!piFormats || !nNumFormats)
        return Fail(ERROR_INVALID_PARAMETER);
    // No floating-point attribute is known.
    if (pfAttribFList && pfAttribFList[0] != 0.0f)
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<std::pair<int, int>> wanted;
    // A null or empty list sets no conditions, so every format matches.
    for (const int* a = piAttribIList; a && a[0] != 0; a += 2) {
        int unused = 0;
        // Any format would do for testing whether the name is known. Doing it here lets the
        // matching loop ignore AttributeValue's result.
        if (!AttributeValue(Formats().front(), a[0], unused))
            return Fail(ERROR_INVALID_PARAMETER);
        wanted.emplace_back(a[0], a[1]);
    }
    std::vector<int> matches;
    const auto& formats = Formats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        bool ok = true;
        for (const auto& [attribute, value] : wanted) {
            int actual = 0;
            AttributeValue(formats[i], attribute, actual);
            ok = IsMinimumAttribute(attribute) ? actual >= value : actual == value;
            if (!ok)
                break;
        }
        if (ok)
            matches.push_back(static_cast<int>(i) + 1);
    }
    // Stable, so equal sample counts keep ascending numbers. With counts 2, 4 and 8, asking for at
    // least 4 samples gives formats 4 and 5, in that order.
    std::stable_sort(matches.begin(), matches.end(),
                     [](int a, int b) { return FormatAt(a)->samples < FormatAt(b)->samples; });
    // With room for one and two matches, one number is stored but the count reported is 2. No
    // match is still a success, with a count of 0.
    const std::size_t stored = std::min<std::size_t>(nMaxFormats, matches.size());
    std::copy_n(matches.begin(), stored, piFormats);
    *nNumFormats = static_cast<UINT>(matches.size());
    return TRUE;
}
