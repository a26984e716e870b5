/*
 * Runs GLContext and the WGL functions that work with it against memory device contexts and
 * windows. The GLContext tests make a context current on a device context, draw into its target
 * and, where pixels matter, let Finish copy them to the selected bitmap. The WGL tests start a
 * step earlier: a device context must be given a pixel format before wglCreateContext accepts it,
 * and that format decides the kind of context. The current context is shared state, so tests that
 * set one also clear it before they finish.
 */
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/WGL.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A bitmap context accepts only a memory device context with a bitmap selected, so the constructor
// does all three steps. Members are destroyed in reverse order: the device context goes before the
// bitmap it has selected.
struct MemoryDC {
    CBitmap bitmap;
    CDC dc;
    MemoryDC(int w, int h, WORD bpp = 24)
    {
        bitmap.CreateDIBSection(w, h, bpp);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
};

} // namespace

TEST(GLContext, RendersWithoutADisplay)
{
    // Nothing here may depend on an X display.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    {
        MemoryDC target(4, 4);
        GLContext context(GLContext::Kind::Bitmap, 0);
        ASSERT_TRUE(context.MakeCurrent(target.dc.GetSafeHdc()));
        EXPECT_EQ(GLContext::GetCurrent(), &context);
        EXPECT_TRUE(GLContext::IsAnyCurrent());
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        EXPECT_EQ(version.rfind("4.5 (Compatibility Profile)", 0), 0u) << version;
        EXPECT_TRUE(GLContext::LoadEntryPoints());
        EXPECT_TRUE(GLContext::ReleaseCurrent());
        EXPECT_FALSE(GLContext::IsAnyCurrent());
        EXPECT_EQ(GLContext::GetCurrent(), nullptr);
    }
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
}

TEST(GLContext, FinishCopiesTheTargetIntoTheSelectedBitmap)
{
    for (WORD bpp : {24, 32}) {
        MemoryDC target(3, 2, bpp);
        GLContext context(GLContext::Kind::Bitmap, 0);
        ASSERT_TRUE(context.MakeCurrent(target.dc.GetSafeHdc()));
        EXPECT_EQ(context.GetTargetWidth(), 3);
        EXPECT_EQ(context.GetTargetHeight(), 2);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(2, 1, 1, 1); // top right pixel
        glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // The default alignment is 4. With 1 in force a plain 24-bit read would pack the 3-pixel
        // rows into 9 bytes while the bitmap keeps 12 per row, so Finish has to cope with the
        // caller's value and leave it as it was.
        glPixelStorei(GL_PACK_ALIGNMENT, 1); // the caller's pack state survives
        ASSERT_TRUE(context.Finish());
        GLint alignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1);
        BITMAP bm{};
        target.bitmap.GetBitmap(&bm);
        const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
        const int bytes = bpp / 8;
        const unsigned char* topRight = bits + bm.bmWidthBytes + 2 * bytes; // row 1 of a bottom-up bitmap
        EXPECT_EQ(topRight[0], 0) << bpp;   // blue
        EXPECT_EQ(topRight[1], 128) << bpp; // green
        EXPECT_EQ(topRight[2], 255) << bpp; // red
        EXPECT_EQ(bits[2], 0) << bpp;       // bottom left stays black
        GLContext::ReleaseCurrent();
        EXPECT_FALSE(context.Finish()) << "not current";
    }
}

TEST(GLContext, FrameBufferZeroBindsTheCurrentTarget)
{
    MemoryDC a(4, 4);
    MemoryDC b(6, 6);
    GLContext first(GLContext::Kind::Bitmap, 0);
    GLContext second(GLContext::Kind::Bitmap, 0);
    ASSERT_TRUE(first.MakeCurrent(a.dc.GetSafeHdc()));
    GLuint other = 0;
    glGenFramebuffers(1, &other);
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first.GetTargetFrameBuffer());
    // Zero must follow the context that is current at the time of the call, so the same bind is
    // repeated on a second context, this time through the draw-only binding point.
    ASSERT_TRUE(second.MakeCurrent(b.dc.GetSafeHdc()));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), second.GetTargetFrameBuffer());
    GLContext::ReleaseCurrent();
}

TEST(GLContext, MakeCurrentNeedsADeviceContextOfItsKind)
{
    MemoryDC memory(4, 4);
    CDC noBitmap;
    noBitmap.CreateCompatibleDC(nullptr);
    CWnd window;
    window.MoveWindow(0, 0, 0, 0);
    CDC* windowDC = window.GetDC();
    GLContext bitmapContext(GLContext::Kind::Bitmap, 0);
    GLContext windowContext(GLContext::Kind::Window, 2);
    EXPECT_FALSE(bitmapContext.MakeCurrent(nullptr));
    EXPECT_FALSE(bitmapContext.MakeCurrent(noBitmap.GetSafeHdc()));
    EXPECT_FALSE(bitmapContext.MakeCurrent(windowDC->GetSafeHdc()));
    EXPECT_FALSE(windowContext.MakeCurrent(memory.dc.GetSafeHdc()));
    EXPECT_FALSE(GLContext::IsAnyCurrent());
    ASSERT_TRUE(windowContext.MakeCurrent(windowDC->GetSafeHdc()));
    EXPECT_EQ(windowContext.GetTargetWidth(), 1) << "an empty window still gets a picture";
    EXPECT_EQ(windowContext.GetSamples(), 2);
    EXPECT_EQ(bitmapContext.GetSamples(), 0);
    EXPECT_TRUE(windowContext.SwapBuffers());
    GLContext::ReleaseCurrent();
    window.ReleaseDC(windowDC);
}

TEST(GLContext, SampleRequestIsCutToTheDriversMaximum)
{
    GLContext context(GLContext::Kind::Window, 1000);
    CWnd window;
    window.MoveWindow(0, 0, 8, 8);
    CDC* dc = window.GetDC();
    ASSERT_TRUE(context.MakeCurrent(dc->GetSafeHdc()));
    GLint maxSamples = 0, samples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(context.GetSamples(), maxSamples);
    EXPECT_EQ(samples, maxSamples);
    GLContext::ReleaseCurrent();
    window.ReleaseDC(dc);
}

TEST(GLContext, DestroyingAnotherContextKeepsTheCurrentOne)
{
    MemoryDC a(4, 4);
    MemoryDC b(4, 4);
    GLContext keep(GLContext::Kind::Bitmap, 0);
    {
        GLContext gone(GLContext::Kind::Bitmap, 0);
        ASSERT_TRUE(gone.MakeCurrent(b.dc.GetSafeHdc()));
        ASSERT_TRUE(keep.MakeCurrent(a.dc.GetSafeHdc()));
    } // gone deletes its target on its own context, then puts keep back
    EXPECT_EQ(GLContext::GetCurrent(), &keep);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), keep.GetTargetFrameBuffer());
    // A clear on an incomplete framebuffer raises an error, so the check below shows that the
    // target still works and not only that its number is bound.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLContext::ReleaseCurrent();
}

TEST(GLContext, ShareListsJoinsTheMastersObjectsAndStaysCurrent)
{
    MemoryDC a(4, 4);
    MemoryDC b(4, 4);
    GLContext master(GLContext::Kind::Bitmap, 0);
    GLContext other(GLContext::Kind::Bitmap, 0);
    ASSERT_TRUE(master.MakeCurrent(a.dc.GetSafeHdc()));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A name from glGenTextures counts as a texture only after its first bind, so without this
    // line glIsTexture would give false even on master.
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(other.MakeCurrent(b.dc.GetSafeHdc()));
    EXPECT_FALSE(glIsTexture(texture));
    // Both alignments default to 4. Using 1 and 2 makes a reset visible, and two different values
    // show a mix-up between pack and unpack.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    EXPECT_FALSE(other.ShareLists(other));
    ASSERT_TRUE(other.ShareLists(master));
    EXPECT_EQ(GLContext::GetCurrent(), &other) << "current before, current after";
    EXPECT_TRUE(glIsTexture(texture));
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1) << "the pixel-store alignments stay";
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 2);
    // Blue is the first byte of a pixel in the bitmap, so a 255 at offset 0 after Finish shows
    // that drawing still reaches b once the lists are shared.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(other.Finish());
    BITMAP bm{};
    b.bitmap.GetBitmap(&bm);
    EXPECT_EQ(static_cast<const unsigned char*>(bm.bmBits)[0], 255) << "the target was made again";
    GLContext::ReleaseCurrent();
}

TEST(WGL, PixelFormatsAreChosenDescribedAndSetPerSurface)
{
    MemoryDC memory(4, 4);
    CWnd window;
    window.MoveWindow(0, 0, 4, 4);
    CDC* windowDC = window.GetDC();
    const HDC bitmapHdc = memory.dc.GetSafeHdc();
    const HDC windowHdc = windowDC->GetSafeHdc();

    const int count = DescribePixelFormat(bitmapHdc, 0, 0, nullptr);
    // Formats are numbered from 1: the plain window format, the bitmap format, then one window
    // format for each supported sample count. With counts 2, 4 and 8 that is 2 + 3 = 5 formats,
    // and asking for number 6 fails.
    ASSERT_EQ(count, 2 + static_cast<int>(GLContext::SupportedSampleCounts().size()));
    PIXELFORMATDESCRIPTOR pfd;
    EXPECT_EQ(DescribePixelFormat(bitmapHdc, count + 1, sizeof(pfd), &pfd), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    PIXELFORMATDESCRIPTOR window24;
    window24.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    window24.cColorBits = 24;
    window24.cDepthBits = 24;
    PIXELFORMATDESCRIPTOR bitmap24 = window24;
    bitmap24.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL;
    EXPECT_EQ(ChoosePixelFormat(windowHdc, &window24), 1);
    EXPECT_EQ(ChoosePixelFormat(bitmapHdc, &bitmap24), 2);
    ASSERT_EQ(DescribePixelFormat(bitmapHdc, 2, sizeof(pfd), &pfd), count);
    EXPECT_EQ(pfd.nSize, sizeof(PIXELFORMATDESCRIPTOR));
    EXPECT_EQ(pfd.dwFlags, PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT);
    EXPECT_EQ(pfd.cColorBits, 24);
    EXPECT_EQ(pfd.cAlphaBits, 8);
    EXPECT_EQ(pfd.cDepthBits, 24);
    // Only the pixel type differs from window24, so the 0 comes from asking for colour indexes.
    PIXELFORMATDESCRIPTOR indexed = window24;
    indexed.iPixelType = PFD_TYPE_COLORINDEX;
    EXPECT_EQ(ChoosePixelFormat(windowHdc, &indexed), 0);
    EXPECT_EQ(ChoosePixelFormat(nullptr, &window24), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // A format fits its own kind of surface only.
    EXPECT_FALSE(SetPixelFormat(bitmapHdc, 1, &window24));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PIXEL_FORMAT);
    EXPECT_FALSE(SetPixelFormat(windowHdc, 2, &bitmap24));
    EXPECT_FALSE(SetPixelFormat(windowHdc, count + 1, &window24));
    // The two refused calls on this device context must leave it without a format, which reads as
    // 0.
    EXPECT_EQ(GetPixelFormat(windowHdc), 0);
    EXPECT_TRUE(SetPixelFormat(windowHdc, 1, &window24));
    EXPECT_TRUE(SetPixelFormat(bitmapHdc, 2, &bitmap24));
    EXPECT_EQ(GetPixelFormat(windowHdc), 1);
    EXPECT_EQ(GetPixelFormat(bitmapHdc), 2);

    // Contexts take the DC's format.
    HGLRC context = wglCreateContext(bitmapHdc);
    // HGLRC points at an object with GetKind, so the kind derived from format 2 can be read
    // directly.
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->GetKind(), GLContext::Kind::Bitmap);
    EXPECT_EQ(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr) << "no context is current";
    ASSERT_TRUE(wglMakeCurrent(bitmapHdc, context));
    EXPECT_EQ(wglGetCurrentContext(), context);
    EXPECT_NE(wglGetProcAddress("wglChoosePixelFormatARB"), nullptr);
    EXPECT_EQ(wglGetProcAddress("wglSwapIntervalEXT"), nullptr);
    EXPECT_FALSE(wglMakeCurrent(windowHdc, context)) << "a bitmap context does not draw on a window";
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_TRUE(wglDeleteContext(context));

    // Setting a format on memory does not carry over to another device context of the same size
    // and depth.
    MemoryDC fresh(4, 4);
    EXPECT_EQ(wglCreateContext(fresh.dc.GetSafeHdc()), nullptr) << "no pixel format set";
    EXPECT_EQ(wglGetLastCreateError(), "the device context has no pixel format");
    window.ReleaseDC(windowDC);
}

TEST(WGL, ExtendedChoiceMatchesExactFlagsAndMinimumCounts)
{
    CWnd window;
    CDC* dc = window.GetDC();
    const HDC hdc = dc->GetSafeHdc();
    const std::vector<int>& sampleCounts = GLContext::SupportedSampleCounts();
    // Attributes are pairs of name and value, and a 0 where a name is expected ends the list. The
    // result is cut to the 16 slots offered in case count is larger, and a failed call gives an
    // empty list.
    auto choose = [&](std::vector<int> attributes, std::vector<int>& formats) {
        attributes.insert(attributes.end(), {0, 0});
        const FLOAT none[2] = {0, 0};
        formats.assign(16, 0);
        UINT count = 0;
        const BOOL ok = wglChoosePixelFormatARB(hdc, attributes.data(), none, 16, formats.data(), &count);
        formats.resize(ok ? std::min<UINT>(count, 16) : 0);
        return ok;
    };
    std::vector<int> formats;
    ASSERT_TRUE(choose({WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1, WGL_ACCELERATION_ARB,
                        WGL_FULL_ACCELERATION_ARB, WGL_SAMPLES_ARB, 0},
                       formats));
    // Format 2 draws to bitmaps and drops out, which leaves format 1 and the multisampled ones.
    // The sample count of 0 is a minimum, so it excludes none.
    ASSERT_EQ(formats.size(), 1 + sampleCounts.size());
    EXPECT_EQ(formats[0], 1) << "fewest samples first";
    // A bitmap format with full acceleration does not exist.
    ASSERT_TRUE(choose({WGL_DRAW_TO_BITMAP_ARB, 1, WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB}, formats));
    // No match is a successful call with an empty list, unlike an unknown attribute, which makes
    // the call fail.
    EXPECT_TRUE(formats.empty());
    ASSERT_TRUE(choose({WGL_DRAW_TO_BITMAP_ARB, 1, WGL_DEPTH_BITS_ARB, 16}, formats));
    // Depth is a minimum too: 24 bits satisfy a request for 16.
    EXPECT_EQ(formats, std::vector<int>{2});
    ASSERT_TRUE(choose({WGL_DEPTH_BITS_ARB, 32}, formats));
    EXPECT_TRUE(formats.empty()) << "24 depth bits are the most there are";
    if (!sampleCounts.empty()) {
        // Samples are a minimum: the smallest count that reaches it wins.
        ASSERT_TRUE(choose({WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, sampleCounts.front() - 1}, formats));
        ASSERT_FALSE(formats.empty());
        // With counts 2, 4 and 8 the request is for 1 sample. Formats 1 and 2 have no sample
        // buffers, so the first match is format 3 with 2 samples.
        EXPECT_EQ(formats[0], 3);
    }
    // One above the largest count, 9 for counts 2, 4 and 8, cannot be met. With no counts at all
    // the request is for 2, which also finds nothing.
    ASSERT_TRUE(choose({WGL_SAMPLES_ARB, (sampleCounts.empty() ? 1 : sampleCounts.back()) + 1}, formats));
    EXPECT_TRUE(formats.empty());
    EXPECT_FALSE(choose({0x7777, 1}, formats)) << "an unknown attribute";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    window.ReleaseDC(dc);
}
