/*
 * Checks two kinds of view locking: a view's picture held off screen, then read back or blitted to
 * the window, and the locking of every registered view together. A stub view paints a known
 * two-colour picture into whichever target it is handed, so a flipped or badly stretched result
 * shows as a wrong colour at a chosen pixel. The lock draws that picture while it is constructed,
 * and the tests then read or blit it with single-sampled and multisampled targets. The locker
 * tests replace the views with screens that count their calls and stay registered for as long as
 * they live.
 */
#include "tests/core/render/RenderFixture.h"
#include "tests/core/render/ScreenPixels.h"

#include "core/geometry/VectorTypes.h"
#include "core/render/VyvAllViewLocker.h"
#include "core/view/VyvLockImageFBO.h"
#include "core/view/VyvView.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Color.h"

#include <GL/glew.h>

#include <array>
#include <stdexcept>

using namespace Vy;
using VyTest::ScreenPixels;

namespace {

// A view whose picture is its top half red and its bottom half blue, drawn
// into the target as the view's pipeline does: a frame of its own, the
// target bound, a multisampled target resolved at the end.
class TwoColourView : public VyvView {
public:
    // The sample count here belongs to the window's context; the sample count of the locked
    // picture is given separately to the lock. Both callbacks capture this, which holds because
    // the context is a member and dies with the view.
    explicit TwoColourView(int samples)
        : m_context(false, samples, {[this] { return IsPerspectiveMode(); }, [this] { InvalidateEX(); }})
    {
        m_pWindowRenderingContext = &m_context;
    }
    // m_context is destroyed after this body but before the base class destructor runs, so the
    // base pointer is cleared first or it would dangle there.
    ~TwoColourView() override { m_pWindowRenderingContext = nullptr; }

    mutable int draws = 0;
    mutable bool lastDrawHUD = false;

protected:
    bool DrawImpl(CDC* dc, VyvRenderingContext* context, const CRect& viewport, const std::array<vector4, 4>&,
                  const VyvRenderingContext::FBO* target, bool drawHUD) const override
    {
        ++draws;
        lastDrawHUD = drawHUD;
        // Nothing has been bound or changed at this point, so a refused frame can return without
        // cleaning up.
        if (!context->BeginDraw(dc, false))
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, target ? target->frameBuffer : 0);
        glViewport(0, 0, viewport.Width(), viewport.Height());
        // glClear ignores the viewport but obeys the scissor box, which is what confines each
        // colour to its half. GL counts rows from the bottom: at height 30, rows 0 to 14 become
        // blue and 15 to 29 red.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, viewport.Width(), viewport.Height() / 2);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Subtracting the half instead of reusing it covers odd heights: 31 gives 15 blue rows and
        // 16 red ones, with no row left unpainted.
        glScissor(0, viewport.Height() / 2, viewport.Width(), viewport.Height() - viewport.Height() / 2);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The scissor also clips glBlitFramebuffer, so leaving it on would resolve only the red
        // half below.
        glDisable(GL_SCISSOR_TEST);
        if (target && static_cast<signed char>(target->code) >= 2) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target->frameBuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->resolveFrameBuffer);
            // Source and destination rectangles must have the same size when the source is
            // multisampled; GL rejects a resolve that also scales.
            glBlitFramebuffer(0, 0, viewport.Width(), viewport.Height(), 0, 0, viewport.Width(), viewport.Height(),
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return context->EndDraw(dc, !target);
    }

private:
    VyvRenderingContext m_context;
};

// TwoColourView leaves this parameter unnamed and unread, so the colours the tests expect come
// from its two clears alone.
const std::array<vector4, 4> kBackground = {vector4(0, 0, 0, 1), vector4(0, 0, 0, 1), vector4(0, 0, 0, 1),
                                            vector4(0, 0, 0, 1)};

using Rgb3 = std::array<int, 3>;

Rgb3 ImagePixel(const CImage& image, int x, int yFromTop)
{
    // A COLORREF keeps red in its lowest byte: pure blue is 0xFF0000 and comes out as {0, 0, 255}.
    const COLORREF c = image.GetPixel(x, yFromTop);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// The window's picture, read in a frame of its own.
ScreenPixels WindowPixels(VyvView& view)
{
    CRect client;
    view.GetClientRect(&client);
    CDC* dc = view.GetDC();
    VyvRenderingContext* context = view.GetWindowRenderingContext();
    // A gtest ASSERT needs a function returning void, so a failure here is recorded and the
    // function carries on.
    EXPECT_TRUE(context->BeginDraw(dc, true));
    std::vector<ON_Color> colors;
    context->GetPixelColors(CRect(0, 0, client.Width(), client.Height()), colors);
    context->EndDraw(dc, false);
    view.ReleaseDC(dc);
    ScreenPixels pixels;
    pixels.width = client.Width();
    pixels.height = client.Height();
    for (const ON_Color& c : colors)
        pixels.rgba.insert(pixels.rgba.end(), {static_cast<unsigned char>(c.Red()), static_cast<unsigned char>(c.Green()),
                                               static_cast<unsigned char>(c.Blue()), static_cast<unsigned char>(c.Alpha())});
    return pixels;
}

} // namespace

TEST(LockImage, TheReadPictureIsUpright)
{
    for (int samples : {1, 4}) {
        TwoColourView view(0);
        view.MoveWindow(0, 0, 40, 30);
        VyvLockImageFBO lock(&view, samples, CSize(40, 30), kBackground, true);
        // The constructor has already drawn the picture, once, before anything asks to read it.
        EXPECT_EQ(view.draws, 1);
        EXPECT_TRUE(view.lastDrawHUD);
        const std::shared_ptr<CImage> image = lock.ReadLockedImage();
        ASSERT_EQ(image->GetWidth(), 40);
        ASSERT_EQ(image->GetHeight(), 30);
        EXPECT_EQ(image->GetBPP(), 32);
        // y counts from the top here, so row 2 lies in the red half (rows 0 to 14) and row 27 in
        // the blue one. A readback left in GL's bottom-up order would swap the two.
        EXPECT_EQ(ImagePixel(*image, 5, 2), (Rgb3{255, 0, 0})) << "the top is red, samples " << samples;
        EXPECT_EQ(ImagePixel(*image, 35, 27), (Rgb3{0, 0, 255})) << "the bottom is blue, samples " << samples;
        EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    }
}

TEST(LockImage, TheBlitStretchesThePictureOverALargerWindow)
{
    struct Case {
        int windowSamples;
        int pictureSamples;
    };
    for (const Case& c : {Case{0, 1}, Case{4, 1}, Case{0, 4}, Case{4, 4}}) {
        TwoColourView view(c.windowSamples);
        view.MoveWindow(0, 0, 40, 30);
        VyvLockImageFBO lock(&view, c.pictureSamples, CSize(40, 30), kBackground, true);
        // The picture stays 40 x 30, so each of its pixels has to cover 2 x 2 window pixels and
        // the colour boundary moves from row 15 to row 30. The checks at rows 20 and 40 lie on
        // either side of it.
        view.MoveWindow(0, 0, 80, 60); // resized while locked
        EXPECT_TRUE(lock.BlitLockedImage()) << c.windowSamples << " " << c.pictureSamples;
        EXPECT_FALSE(VyvRenderingContext::IsDrawing());
        const ScreenPixels window = WindowPixels(view);
        ASSERT_EQ(window.width, 80);
        EXPECT_EQ(window.At(10, 5), (std::array<int, 4>{255, 0, 0, 255})) << c.windowSamples << " " << c.pictureSamples;
        EXPECT_EQ(window.At(70, 55), (std::array<int, 4>{0, 0, 255, 255}));
        EXPECT_EQ(window.At(40, 20), (std::array<int, 4>{255, 0, 0, 255})) << "the top half fills the top half";
        EXPECT_EQ(window.At(40, 40), (std::array<int, 4>{0, 0, 255, 255}));
        // No GL error was left behind by the blit.
        CDC* dc = view.GetDC();
        // glGetError needs a current context, hence a frame opened just for this question.
        view.GetWindowRenderingContext()->BeginDraw(dc, true);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        view.GetWindowRenderingContext()->EndDraw(dc, false);
        view.ReleaseDC(dc);
    }
}

TEST(LockImage, AViewWithoutARenderingContextIsRefused)
{
    class ContextlessView : public VyvView {};
    ContextlessView view;
    EXPECT_THROW(VyvLockImageFBO(&view, 1, CSize(4, 4), kBackground, true), std::invalid_argument);
    EXPECT_THROW(VyvLockImageFBO(nullptr, 1, CSize(4, 4), kBackground, true), std::invalid_argument);
}

namespace {

// A view as the locker sees it; its lock can be made to fail.
class CountingScreen : public VyvLockableScreen {
public:
    // Registration lasts exactly as long as the object, so a locker created in a test sees the
    // screens declared before it.
    explicit CountingScreen(bool fails = false) : m_fails(fails) { RegisterViewScreen(this); }
    ~CountingScreen() override { UnregisterViewScreen(this); }
    // The call is counted before the throw and the depth is raised after it, so a failed lock
    // leaves depth at 0. The result is true only for the outermost lock.
    bool LockScreen() override
    {
        ++locks;
        if (m_fails)
            throw std::runtime_error("cannot lock");
        return ++depth == 1;
    }
    bool UnlockScreen() override
    {
        ++unlocks;
        return --depth == 0;
    }
    int depth = 0;
    int locks = 0;
    int unlocks = 0;

private:
    bool m_fails;
};

} // namespace

TEST(AllViewLocker, AViewIsUnlockedOnlyWhenItsLockSucceeded)
{
    CountingScreen first;
    CountingScreen failing(true);
    CountingScreen last;
    // The constructor throws, so the locker's destructor never runs; the constructor itself has to
    // release the screens it had already locked.
    EXPECT_THROW(VyvAllViewLocker(), std::runtime_error);
    EXPECT_EQ(failing.locks, 1);
    EXPECT_EQ(failing.unlocks, 0) << "a failed lock is not listed, so never unlocked";
    EXPECT_EQ(failing.depth, 0);
    EXPECT_EQ(first.unlocks, 1);
    EXPECT_EQ(first.depth, 0);
    EXPECT_EQ(last.locks, 0) << "locking stops at the failure";
}

TEST(AllViewLocker, OverlappingLockersKeepTheViewsFrozenUntilBothAreGone)
{
    CountingScreen view;
    // Held by pointer so that the outer locker can be destroyed before the inner one, an order
    // that plain nested scopes cannot produce.
    auto outer = std::make_unique<VyvAllViewLocker>();
    {
        VyvAllViewLocker inner;
        EXPECT_EQ(view.depth, 2);
        outer.reset();
        EXPECT_EQ(view.depth, 1) << "still frozen by the inner locker";
        inner.UnlockAll();
        inner.UnlockAll();
        EXPECT_EQ(view.depth, 0) << "a second UnlockAll unlocks nothing";
    }
    // The inner destructor has run after two explicit UnlockAll calls and found nothing left to
    // release: two locks, two unlocks.
    EXPECT_EQ(view.depth, 0);
    EXPECT_EQ(view.unlocks, 2);
}
