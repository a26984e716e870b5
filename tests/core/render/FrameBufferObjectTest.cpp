/*
 * Drives the context's frame buffer objects through creation, use, failure and release, checking
 * GL's own state rather than just the record handed back. One group of tests calls CreateFBO and
 * DeleteFBO directly inside the fixture's frame; the other goes through CreateAutoReleaseFBO,
 * whose shared pointer frees the object when dropped. Leaks are found by counting GL names before
 * and after and comparing the two counts. Handles are copied out of a record before it is
 * released, so that GL can still be asked about them afterwards.
 */
#include "RenderFixture.h"

#include "core/render/AutoReleaseFBO.h"
#include "core/render/VyvGLException.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"

#include <GL/glew.h>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::ReadPixelRGBA;

namespace {

using FBO = VyvRenderingContext::FBO;

// How many GL objects of each kind exist among the low names, to see that
// nothing was left behind.
struct LiveObjects {
    int textures = 0;
    int renderBuffers = 0;
    int frameBuffers = 0;
    // Compares numbers of objects, not their names: one object freed and another of the same kind
    // made compare as equal.
    bool operator==(const LiveObjects&) const = default;
};

LiveObjects CountLiveObjects()
{
    LiveObjects live;
    // Name 0 is no object, so the scan starts at 1. Names from 400 on go unnoticed, so the
    // comparison relies on the driver handing out low names.
    for (GLuint name = 1; name < 400; ++name) {
        live.textures += glIsTexture(name) ? 1 : 0;
        live.renderBuffers += glIsRenderbuffer(name) ? 1 : 0;
        live.frameBuffers += glIsFramebuffer(name) ? 1 : 0;
    }
    return live;
}

GLint FrameBufferBinding()
{
    // GL has no binding of -1, so a query that wrote nothing cannot pass for frame buffer 0.
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    return binding;
}

GLint InternalFormatOfColour(const FBO& fbo)
{
    GLint format = 0;
    // The code is a signed number in a char, so 254 counts as -2 and may be a texture. Above 1 it
    // is a sample count, and the colour buffer is a renderbuffer even if a texture was asked for.
    // The record must have a colour buffer; the caller skips this for code 255.
    if (fbo.usesTexture && static_cast<signed char>(fbo.code) <= 1) {
        glBindTexture(GL_TEXTURE_2D, fbo.colorBuffer);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
    } else {
        glBindRenderbuffer(GL_RENDERBUFFER, fbo.colorBuffer);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    }
    return format;
}

} // namespace

// The context draws into a frame buffer of its own, so binding 0 must lead back to that one,
// through the core call and the EXT call alike. Other tests here bind 0 to return to the picture.
TEST_F(BitmapFrame, FrameBufferZeroIsTheContextsOwnPicture)
{
    const GLint target = FrameBufferBinding();
    EXPECT_NE(target, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(FrameBufferBinding(), target);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    EXPECT_EQ(FrameBufferBinding(), target);
}

TEST_F(BitmapFrame, FormatCodesMakeTheirKindOfObject)
{
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The row with code 4 expects exactly 4 samples, which a smaller driver limit would not allow.
    ASSERT_GE(maxSamples, 4);
    struct Case {
        unsigned char code;
        bool useTexture;
        signed char effective;
        GLint colourFormat; // 0: no colour buffer
        bool resolve;
    };
    // Codes are written as unsigned bytes and come back signed: 254 is -2, 253 is -3, 252 is -4,
    // and 200 is 200 - 256 = -56. Sample counts above the driver's limit are cut down to it: with
    // a limit of 8, code 12 yields 8.
    const Case cases[] = {
        {0, false, 0, GL_RGBA, false},
        {1, true, 1, GL_RGBA, false},
        {254, true, -2, GL_RGBA32F, false},
        {254, false, -2, GL_RGBA32F, false},
        {253, false, -3, GL_R8, false},
        {252, true, -4, GL_R32F, false},
        {255, false, -1, 0, false},
        {4, false, 4, GL_RGBA, true},
        {static_cast<unsigned char>(maxSamples + 4), true, static_cast<signed char>(maxSamples), GL_RGBA, true},
        {200, false, -56, GL_RGBA, false}, // signed reading below 2: single sample
    };
    const LiveObjects before = CountLiveObjects();
    for (const Case& c : cases) {
        FBO fbo;
        context.CreateFBO(16, 8, static_cast<char>(c.code), c.useTexture, fbo);
        EXPECT_EQ(static_cast<signed char>(fbo.code), c.effective) << int(c.code);
        EXPECT_EQ(fbo.width, 16);
        EXPECT_EQ(fbo.height, 8);
        EXPECT_EQ(FrameBufferBinding(), static_cast<GLint>(context.GetHRC()->GetTargetFrameBuffer()))
            << "frame buffer 0 is bound afterwards";
        EXPECT_NE(fbo.frameBuffer, 0u);
        EXPECT_NE(fbo.depthBuffer, 0u);
        // Code 255 makes a depth buffer without a colour buffer, so a zero name is the expected
        // result there and an error elsewhere.
        EXPECT_EQ(fbo.colorBuffer != 0, c.colourFormat != 0) << int(c.code);
        if (c.colourFormat) {
            EXPECT_EQ(InternalFormatOfColour(fbo), c.colourFormat) << int(c.code);
        }
        EXPECT_EQ(fbo.resolveFrameBuffer != 0, c.resolve) << int(c.code);
        if (c.resolve) {
            // GL_SAMPLES describes the frame buffer that is bound, so the object has to be bound
            // before asking.
            glBindFramebuffer(GL_FRAMEBUFFER, fbo.frameBuffer);
            GLint samples = 0;
            glGetIntegerv(GL_SAMPLES, &samples);
            EXPECT_EQ(samples, c.effective);
        }
        context.DeleteFBO(fbo);
        // Checked inside the loop so that a GL error is charged to the code that raised it and not
        // to a later row.
        EXPECT_TRUE(context.CheckError()) << int(c.code);
    }
    EXPECT_EQ(CountLiveObjects(), before) << "DeleteFBO frees every object";
}

TEST_F(BitmapFrame, FloatFrameBufferKeepsValuesAboveOne)
{
    FBO fbo;
    context.CreateFBO(4, 4, static_cast<char>(254), false, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.frameBuffer);
    glViewport(0, 0, 4, 4);
    context.DisableBlending();
    // A fixed-point colour buffer would hold 1, 0, 0.125 and 1 instead. The four values are exact
    // in binary, so the comparison below needs no tolerance.
    glClearColor(2.5f, -1.0f, 0.125f, 7.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    float pixel[4] = {0, 0, 0, 0};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_FLOAT, pixel);
    EXPECT_EQ((std::array<float, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
              (std::array<float, 4>{2.5f, -1.0f, 0.125f, 7.0f}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context.DeleteFBO(fbo);
}

TEST_F(BitmapFrame, MultisampledObjectResolvesIntoItsSingleSampleTarget)
{
    FBO fbo;
    context.CreateFBO(8, 8, 4, true, fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.frameBuffer);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Binding GL_FRAMEBUFFER set both the read and the draw target. The blit needs them apart:
    // samples are read from the multisampled object and averaged into the resolve one. GL wants
    // equal rectangles for this, hence no scaling.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.frameBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo.resolveFrameBuffer);
    glBlitFramebuffer(0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // glReadPixels refuses a multisampled frame buffer, so the pixel is read from the resolved
    // copy.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.resolveFrameBuffer);
    EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    context.DeleteFBO(fbo);
    EXPECT_TRUE(context.CheckError());
}

TEST_F(BitmapFrame, IncompleteObjectsThrowAndLeaveNothingBehind)
{
    struct Case {
        unsigned char code;
        bool useTexture;
        const char* message;
    };
    // The message depends on the code: 255 has no samples, yet fails with the same text as the
    // multisampled code 4.
    const Case cases[] = {
        {0, false, "cannot create FBO"},
        {0, true, "cannot create FBO"},
        {254, false, "cannot create FBO"},
        {4, false, "cannot create MSAA FBO"},
        {255, false, "cannot create MSAA FBO"},
    };
    const LiveObjects before = CountLiveObjects();
    for (const Case& c : cases) {
        FBO fbo;
        try {
            context.CreateFBO(0, 0, static_cast<char>(c.code), c.useTexture, fbo); // zero size: incomplete
            ADD_FAILURE() << "no exception for code " << int(c.code);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The caller's record must hold zeros after the throw, since stale names in it could later
        // be deleted a second time.
        EXPECT_EQ(fbo.frameBuffer, 0u);
        EXPECT_EQ(fbo.colorBuffer, 0u);
        EXPECT_EQ(fbo.depthBuffer, 0u);
        // Failed calls may leave several error flags set and glGetError clears one at a time, so
        // the loop drains them before the next row.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    EXPECT_EQ(CountLiveObjects(), before);
}

TEST_F(BitmapFrame, DeletingAZeroedRecordOnlyRebindsFrameBufferZero)
{
    FBO fbo;
    context.CreateFBO(4, 4, 0, false, fbo);
    // Binding a live object first makes the return to frame buffer 0 visible; the same object must
    // survive the call, which the counts confirm.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.frameBuffer);
    const LiveObjects before = CountLiveObjects();
    context.DeleteFBO(FBO{});
    EXPECT_EQ(FrameBufferBinding(), static_cast<GLint>(context.GetHRC()->GetTargetFrameBuffer()));
    EXPECT_EQ(CountLiveObjects(), before);
    EXPECT_TRUE(context.CheckError());
    context.DeleteFBO(fbo);
}

TEST(FrameBufferObject, MinimalPowersOfTwo)
{
    // The result is the smallest power of two not below n, and at least 1, so -5 and 0 both give
    // 1. The largest accepted n is 2^30 - 1, which gives 2^30; n = 2^30 itself is refused.
    const std::pair<int, int> cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {200, 256},
                                         {300, 512}, {1024, 1024}, {1073741823, 1073741824}};
    for (const auto& [n, expected] : cases)
        EXPECT_EQ(CalcMinPow2(n), expected) << n;
    try {
        CalcMinPow2(1073741824);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "n is too large in CalcMinPow2()");
    }
}

// Prepares a window and a context but opens no frame, because who opens and ends the frame is what
// these tests examine. The window is declared before the context and so outlives it.
class AutoReleaseFrameBuffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.MoveWindow(0, 0, 40, 30);
        dc = window.GetDC();
        ASSERT_TRUE(context.Initialize(dc));
    }
    void TearDown() override { window.ReleaseDC(dc); }

    CWnd window;
    CDC* dc = nullptr;
    VyvRenderingContext context{false, 0, nullptr};
};

TEST_F(AutoReleaseFrameBuffer, OutsideAFrameOpensAndEndsItsOwn)
{
    // Sizes are rounded up to powers of two: 300 x 200 becomes 512 x 256.
    std::shared_ptr<FBO> fbo = CreateAutoReleaseFBO(&context, &window, 0, true, CSize(300, 200));
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    EXPECT_EQ(fbo->width, 512);
    EXPECT_EQ(fbo->height, 256);
    const GLuint frameBuffer = fbo->frameBuffer;
    fbo.reset(); // frees on the window's context in a frame of its own
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    // The object's own frame is over by now, so a new one is opened to have a current context to
    // ask.
    ASSERT_TRUE(context.BeginDraw(dc, true));
    EXPECT_FALSE(glIsFramebuffer(frameBuffer));
    EXPECT_TRUE(context.EndDraw(dc, false));
}

TEST_F(AutoReleaseFrameBuffer, InsideAFrameUsesIt)
{
    ASSERT_TRUE(context.BeginDraw(dc, true));
    // Code 2 asks for two samples, which brings a resolve frame buffer along; 5 x 9 is rounded up
    // to 8 x 16.
    std::shared_ptr<FBO> fbo = CreateAutoReleaseFBO(&context, &window, 2, false, CSize(5, 9));
    EXPECT_TRUE(VyvRenderingContext::IsDrawing());
    EXPECT_EQ(fbo->width, 8);
    EXPECT_EQ(fbo->height, 16);
    EXPECT_NE(fbo->resolveFrameBuffer, 0u);
    const GLuint frameBuffer = fbo->frameBuffer;
    EXPECT_TRUE(glIsFramebuffer(frameBuffer));
    fbo.reset();
    EXPECT_TRUE(VyvRenderingContext::IsDrawing()) << "the caller's frame stays open";
    EXPECT_FALSE(glIsFramebuffer(frameBuffer));
    EXPECT_TRUE(context.EndDraw(dc, false));
}

TEST_F(AutoReleaseFrameBuffer, ReleaseWithAPendingErrorStillDeletesAndDoesNotThrow)
{
    ASSERT_TRUE(context.BeginDraw(dc, true));
    const LiveObjects before = CountLiveObjects();
    std::shared_ptr<FBO> fbo = CreateAutoReleaseFBO(&context, &window, 0, true, CSize(16, 16));
    const GLuint frameBuffer = fbo->frameBuffer;
    // No GL capability has this value, so the call raises GL_INVALID_ENUM and does nothing else.
    glEnable(0x1234); // an error someone else left pending
    testing::internal::CaptureStderr();
    // shared_ptr::reset is noexcept, so an exception leaving the deleter would end the program.
    // The pending error therefore has to be reported on stderr, which is captured here.
    EXPECT_NO_THROW(fbo.reset());
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("GLError AutoReleaseFBO.cpp("), std::string::npos) << report;
    EXPECT_FALSE(glIsFramebuffer(frameBuffer));
    EXPECT_EQ(CountLiveObjects(), before) << "the pending error did not leak the objects";
    EXPECT_TRUE(context.CheckError());
    EXPECT_TRUE(context.EndDraw(dc, false));
}

TEST_F(AutoReleaseFrameBuffer, PendingErrorsAreThrownAndOwnFrameIsEnded)
{
    ASSERT_TRUE(context.BeginDraw(dc, true));
    glEnable(0x1234); // a GL error the caller left pending
    try {
        CreateAutoReleaseFBO(&context, &window, 0, false, CSize(4, 4));
        FAIL();
    } catch (const VyvGLException& e) {
        EXPECT_EQ(e.GetGLError(), GL_INVALID_ENUM);
        EXPECT_EQ(std::string(e.what()).rfind("GLError AutoReleaseFBO.cpp(", 0), 0u) << e.what();
    }
    // The caller's frame has outlived the exception and is the caller's to end. The request after
    // it runs with no frame open.
    EXPECT_TRUE(context.EndDraw(dc, false));

    // A failure inside its own frame still ends that frame.
    EXPECT_THROW(CreateAutoReleaseFBO(&context, &window, 0, false, CSize(2000000000, 4)), std::runtime_error);
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
}

// An object larger than the driver allows fails with its own message, and
// the failure is over with it: the next object of an ordinary size is made.
// The GL errors of the failed calls stayed pending, so the next request, a
// picture of 100 x 100 after one too wide, failed with "GLError".
TEST_F(AutoReleaseFrameBuffer, AnObjectTooLargeFailsAloneAndTheNextIsMade)
{
    ASSERT_TRUE(context.BeginDraw(dc, true));
    // The limit can be asked for while a context is current, which takes a short frame of its own.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    ASSERT_GT(largest, 0);
    EXPECT_TRUE(context.EndDraw(dc, false));
    for (unsigned char code : {0, 254, 4, 255})
        for (bool useTexture : {false, true})
            for (bool inFrame : {false, true}) {
                SCOPED_TRACE(testing::Message() << "code " << int(code) << " texture " << useTexture << " in a frame "
                                                << inFrame);
                if (inFrame) {
                    ASSERT_TRUE(context.BeginDraw(dc, true));
                }
                // One past the limit is enough, as rounding up to a power of two only makes it
                // wider.
                const CSize tooWide(largest + 1, 4);
                EXPECT_THROW(CreateAutoReleaseFBO(&context, &window, static_cast<char>(code), useTexture, tooWide),
                             std::runtime_error);
                std::shared_ptr<FBO> fbo;
                EXPECT_NO_THROW(fbo = CreateAutoReleaseFBO(&context, &window, static_cast<char>(code), useTexture,
                                                           CSize(100, 100)));
                EXPECT_TRUE(fbo && fbo->frameBuffer != 0);
                // Released before EndDraw, so that the deletion also happens inside the caller's
                // frame when there is one.
                fbo.reset();
                if (inFrame) {
                    EXPECT_TRUE(context.CheckError());
                    EXPECT_TRUE(context.EndDraw(dc, false));
                }
            }
}
