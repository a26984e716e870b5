/*
 * Checks GLContext against memory device contexts and windows: a context is made current on a
 * device context, GL draws into the framebuffer the context uses as its target, and Finish copies
 * the result into the bitmap selected in that device context. Which context is current is state
 * shared between the tests, so each one releases it before it finishes and the next can expect
 * none. The cases cover reading pixels back, the redirected framebuffer zero, refused device
 * contexts, sample limits and destruction order.
 */
#include "platform/CBitmap.h"
#include "platform/CDC.h"
#include "platform/CWnd.h"
#include "platform/GLContext.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The bitmap is declared before the device context, so the device context is destroyed first and
// does not outlive the bitmap it has selected.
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
    // The value is copied because the pointer from getenv may stop being valid once unsetenv
    // changes the environment. After that the pointer only tells whether the variable was set.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    {
        MemoryDC target(4, 4);
        GLContext context(GLContext::Kind::Bitmap, 0);
        ASSERT_TRUE(context.MakeCurrent(target.dc.GetSafeHdc()));
        EXPECT_EQ(GLContext::GetCurrent(), &context);
        EXPECT_TRUE(GLContext::IsAnyCurrent());
        const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test: 0 means the version begins with that text, and any other text gives npos.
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
        glPixelStorei(GL_PACK_ALIGNMENT, 1); // the caller's pack state survives
        ASSERT_TRUE(context.Finish());
        GLint alignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 1);
        BITMAP bm{};
        target.bitmap.GetBitmap(&bm);
        const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
        const int bytes = bpp / 8;
        // Rows are padded to 4 bytes. At 24 bits a row is 9 bytes, stored as 12, so the pixel
        // starts at 12 + 2 * 3 = 18; at 32 bits it starts at 12 + 2 * 4 = 20.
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
    // Another framebuffer is bound first, so the next bind of zero has to change the binding to
    // reach the target.
    glBindFramebuffer(GL_FRAMEBUFFER, other);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), first.GetTargetFrameBuffer());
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
    // The four refusals above must not leave a context current.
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
    // GL_SAMPLES reports on the bound framebuffer, so this checks the buffer really made and not
    // just the number the context returns.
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
        // Declared in the inner scope so that it is destroyed while keep is current. Framebuffer
        // names belong to one context, so deleting this target with keep current could hit a
        // framebuffer of keep with the same number.
        GLContext gone(GLContext::Kind::Bitmap, 0);
        ASSERT_TRUE(gone.MakeCurrent(b.dc.GetSafeHdc()));
        ASSERT_TRUE(keep.MakeCurrent(a.dc.GetSafeHdc()));
    } // gone deletes its target on its own context, then puts keep back
    EXPECT_EQ(GLContext::GetCurrent(), &keep);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), keep.GetTargetFrameBuffer());
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLContext::ReleaseCurrent();
}
