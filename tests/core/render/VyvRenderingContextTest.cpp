/*
 * Exercises a rendering context through its life: choosing a pixel format for a device context,
 * making the GL context, opening and closing frames, and delivering the picture to a bitmap. Frame
 * tests run BeginDraw, raw GL calls and EndDraw in that order, reading pixels from GL inside the
 * frame or from the bitmap after it. BeginDraw initialises the context on first use; its second
 * argument keeps the GL state when true, and resets it and clears the picture when false. Further
 * tests cover failing set-up, sharing, threads, extension names and the reporting of GL errors.
 */
#include "RenderFixture.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvVboManager.h"
#include "platform/mfc/CWnd.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/WGL.h"

#include <GL/glew.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::BitmapSurface;
using VyTest::ReadPixelRGBA;

namespace {

// Covers the pixels with x + y below about 32, counted from the bottom left, in the current
// colour. Pixel (4, 4) is inside and (40, 30) outside.
void DrawTriangle(float z)
{
    glBegin(GL_TRIANGLES);
    glVertex3f(0.0f, 0.0f, z);
    glVertex3f(32.0f, 0.0f, z);
    glVertex3f(0.0f, 32.0f, z);
    glEnd();
}

// One frame that clears to the given colour.
void ClearFrame(VyvRenderingContext& context, CDC& dc, float r, float g, float b)
{
    // A failed ASSERT returns from this helper only, not from the test that called it. On success
    // the frame stays open, and the caller has to end it.
    ASSERT_TRUE(context.BeginDraw(&dc, false));
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

} // namespace

TEST(RenderingContext, ReportsTheGLItRendersWith)
{
    BitmapSurface surface(4, 4);
    VyvRenderingContext context(true, 0, nullptr);
    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    // glGetString needs a current context, so the strings are read while the frame is open.
    const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    RecordProperty("GL_VERSION", version);
    RecordProperty("GL_RENDERER", renderer);
    std::printf("GL_VERSION %s | GL_RENDERER %s\n", version.c_str(), renderer.c_str());
    // rfind from position 0 can match only at the start, so this is a prefix test; the driver's
    // own text may follow.
    EXPECT_EQ(version.rfind("4.5 (Compatibility Profile)", 0), 0u) << version;
    EXPECT_TRUE(VyvRenderingContext::IsAvailableGLVersion());
    EXPECT_TRUE(VyvRenderingContext::CanUseGLEW());
    EXPECT_TRUE(context.EndDraw(&surface.dc, false));
}

TEST_F(BitmapFrame, DrawsPrimitivesIntoTheBitmapWithDepthTest)
{
    // Red triangle at z = 0, a green line in front of everything, blue points
    // behind the triangle: one hidden by it, one where nothing else is.
    glColor4f(1, 0, 0, 1);
    DrawTriangle(0.0f);
    glColor4f(0, 1, 0, 1);
    glBegin(GL_LINES);
    glVertex3f(0.0f, 40.5f, 0.5f);
    glVertex3f(64.0f, 40.5f, 0.5f);
    glEnd();
    glPointSize(5.0f);
    glColor4f(0, 0, 1, 1);
    glBegin(GL_POINTS);
    // Half coordinates put the points on pixel centres. The first has x + y = 21, below 32, so the
    // triangle covers it; the second, at 61, lies clear of it.
    glVertex3f(10.5f, 10.5f, -0.5f);
    glVertex3f(50.5f, 10.5f, -0.5f);
    glEnd();

    // Read back inside the frame, as the voxeliser does.
    EXPECT_EQ(ReadPixelRGBA(4, 4), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(50, 10), (std::array<int, 4>{0, 0, 255, 255}));
    // The surface is compared only after this call, which hands the finished picture to the
    // bitmap.
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());

    struct Case {
        int x, y;
        // Bitmap bytes run blue, green, red, so the red triangle reads {0, 0, 255}.
        std::array<int, 3> bgr;
    };
    const Case cases[] = {
        {4, 4, {0, 0, 255}},   // triangle
        {10, 10, {0, 0, 255}}, // point hidden behind the triangle
        {50, 10, {255, 0, 0}}, // point in the open
        {50, 40, {0, 255, 0}}, // line
        {40, 30, {0, 0, 0}},   // cleared background
        {1, 20, {0, 0, 255}},
        {20, 1, {0, 0, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(surface.PixelBGR(c.x, c.y), c.bgr) << c.x << "," << c.y;

    // Bottom-up rows: the first bytes in memory are the bottom row.
    BITMAP bm{};
    surface.bitmap.GetBitmap(&bm);
    const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
    // Pixel 1 starts at byte 3 of a 24-bit row, and red is the third of its bytes.
    EXPECT_EQ(bits[3 * 1 + 2], 255);                          // red of (1, 0)
    // The last row in memory is the top of the picture. Stepping by bmWidthBytes takes in any
    // padding at the end of a row.
    EXPECT_EQ(bits[(kHeight - 1) * bm.bmWidthBytes + 2], 0);  // top-left is background
}

TEST(RenderingContext, TopDownThirtyTwoBitBitmapGetsItsRowsInItsOwnOrder)
{
    CBitmap bitmap;
    // A negative height asks for a top-down bitmap, whose first row in memory is the top one.
    ASSERT_TRUE(bitmap.CreateDIBSection(8, -6, 32));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    VyvRenderingContext context(true, 0, nullptr);
    ASSERT_TRUE(context.BeginDraw(&dc, false));
    glEnable(GL_SCISSOR_TEST);
    // The scissor box limits glClear as well, so only GL row 0 turns blue and the rest keeps the
    // black from the start of the frame.
    glScissor(0, 0, 8, 1); // bottom row only
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(context.EndDraw(&dc, false));

    BITMAP bm{};
    bitmap.GetBitmap(&bm);
    const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
    const unsigned char* firstRow = bits;
    // With six rows the last one starts five strides in. GL row 0 has to land here and not at the
    // start of the memory.
    const unsigned char* lastRow = bits + 5 * bm.bmWidthBytes;
    EXPECT_EQ(firstRow[0], 0); // top row: background
    EXPECT_EQ(lastRow[0], 255); // bottom row: blue
    // Pixel 7 is the last of the row at four bytes each, so the blue reaches the full width.
    EXPECT_EQ(lastRow[4 * 7], 255);
}

TEST(RenderingContext, KeepStateBeginInitialisesAndTouchesNothing)
{
    BitmapSurface surface(8, 8);
    VyvRenderingContext context(true, 0, nullptr);
    EXPECT_FALSE(context.IsInitialized());
    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    EXPECT_TRUE(context.IsInitialized());
    EXPECT_TRUE(VyvRenderingContext::IsDrawing());
    EXPECT_NE(context.GetVboMan(), nullptr);
    // Alignment 1 means pixel rows without padding; GL itself starts with 4.
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    // A green clear colour and a disabled depth test are both things a resetting BeginDraw would
    // undo, so finding them in the next frame shows that nothing was touched.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));

    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    float clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    // The picture survives too: no clear was issued in this second frame.
    EXPECT_EQ(ReadPixelRGBA(3, 3), (std::array<int, 4>{0, 255, 0, 255}));
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
}

TEST(RenderingContext, FrameStartStateIsApplied)
{
    BitmapSurface surface(8, 8);
    VyvRenderingContext context(true, 0, nullptr);
    context.SetDefaultPolygonOffset({2.0f, 3.0f});
    // This first frame leaves each of these settings different from the frame-start value, so the
    // second frame has to put them back itself.
    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glLineWidth(3.0f);
    glClearColor(1, 1, 1, 1);
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));

    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    struct Switch {
        GLenum capability;
        bool on;
    };
    const Switch switches[] = {{GL_DEPTH_TEST, true},   {GL_BLEND, true},       {GL_COLOR_MATERIAL, false},
                               {GL_CULL_FACE, false},   {GL_TEXTURE_2D, false}, {GL_ALPHA_TEST, false},
                               {GL_LINE_SMOOTH, false}, {GL_POLYGON_OFFSET_FILL, true}};
    for (const Switch& s : switches)
        EXPECT_EQ(glIsEnabled(s.capability) == GL_TRUE, s.on) << std::hex << s.capability;
    struct Value {
        GLenum name;
        GLint expected;
    };
    const Value values[] = {{GL_DEPTH_FUNC, GL_LESS},          {GL_BLEND_SRC, GL_SRC_ALPHA},
                            {GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA}, {GL_ALPHA_TEST_FUNC, GL_GREATER},
                            {GL_CULL_FACE_MODE, GL_BACK},      {GL_COLOR_MATERIAL_FACE, GL_FRONT_AND_BACK},
                            {GL_COLOR_MATERIAL_PARAMETER, GL_DIFFUSE}, {GL_TEXTURE_BINDING_2D, 0},
                            {GL_LIGHT_MODEL_TWO_SIDE, 1}};
    for (const Value& v : values) {
        // Starts at -1, which is none of the expected values, so a query that writes nothing
        // cannot pass.
        GLint actual = -1;
        glGetIntegerv(v.name, &actual);
        EXPECT_EQ(actual, v.expected) << std::hex << v.name;
    }
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(envMode, GL_MODULATE);
    float f = 0.0f;
    glGetFloatv(GL_ALPHA_TEST_REF, &f);
    EXPECT_FLOAT_EQ(f, 0.01f);
    glGetFloatv(GL_LINE_WIDTH, &f);
    EXPECT_EQ(f, 1.0f);
    // Factor and units are the pair given to SetDefaultPolygonOffset before the first frame.
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &f);
    EXPECT_EQ(f, 2.0f);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &f);
    EXPECT_EQ(f, 3.0f);
    float colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ((std::array<float, 4>{colour[0], colour[1], colour[2], colour[3]}), (std::array<float, 4>{0, 0, 0, 1}));
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ((std::array<float, 4>{colour[0], colour[1], colour[2], colour[3]}), (std::array<float, 4>{1, 1, 1, 1}));
    // The frame started cleared (the clear colour is the frame-start one).
    EXPECT_EQ(ReadPixelRGBA(2, 2), (std::array<int, 4>{0, 0, 0, 255}));
    // The context keeps its own view of these switches, which has to agree with the GL state read
    // above.
    EXPECT_TRUE(context.IsEnabledDepthTest());
    EXPECT_FALSE(context.IsEnabledLighting());
    EXPECT_TRUE(context.EndDraw(&surface.dc, false));
}

TEST(RenderingContext, ContextsOneAfterAnotherKeepTheirOwnPictures)
{
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : colours) {
        // Both objects are new on each turn. The context is declared after the surface and so is
        // destroyed before it.
        BitmapSurface surface(5, 3);
        auto context = std::make_shared<VyvRenderingContext>(true, 0, nullptr);
        ClearFrame(*context, surface.dc, c[0], c[1], c[2]);
        ASSERT_TRUE(context->EndDraw(&surface.dc, false));
        // The colour is given as red, green, blue and read back in reverse order. Pixel (4, 2) is
        // the corner farthest from the origin of a 5 x 3 picture.
        EXPECT_EQ(surface.PixelBGR(4, 2), (std::array<int, 3>{int(c[2] * 255), int(c[1] * 255), int(c[0] * 255)}));
    }
}

TEST(RenderingContext, TwoContextsOnOneThreadSwitchWhenMadeCurrent)
{
    BitmapSurface first(6, 6);
    BitmapSurface second(9, 4);
    VyvRenderingContext a(true, 0, nullptr);
    VyvRenderingContext b(true, 0, nullptr);
    ClearFrame(a, first.dc, 1, 0, 0);
    EXPECT_EQ(GLContext::GetCurrent(), a.GetHRC());
    // b's frame opens inside a's: the thread switches to b.
    ClearFrame(b, second.dc, 0, 1, 0);
    EXPECT_EQ(GLContext::GetCurrent(), b.GetHRC());
    EXPECT_TRUE(VyvRenderingContext::IsDrawing());
    EXPECT_EQ(ReadPixelRGBA(8, 3), (std::array<int, 4>{0, 255, 0, 255}));
    // Frames close in the reverse of the order they opened. The flag checked below drops only when
    // the outer one has ended too.
    ASSERT_TRUE(b.EndDraw(&second.dc, false));
    // a's frame ends on a's own context and picture.
    ASSERT_TRUE(a.EndDraw(&first.dc, false));
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    // Each check reads the far corner of its own surface, so a picture of the other context's size
    // or colour would show.
    EXPECT_EQ(first.PixelBGR(5, 5), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(second.PixelBGR(8, 3), (std::array<int, 3>{0, 255, 0}));

    // Each keeps its own GL state across the switches.
    ASSERT_TRUE(a.BeginDraw(&first.dc, true));
    // ClearFrame left red as the clear colour in one context and green in the other. Keep-state
    // frames read these back without setting them again.
    float clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 1.0f);
    ASSERT_TRUE(b.BeginDraw(&second.dc, true));
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[1], 1.0f);
    EXPECT_TRUE(b.EndDraw(&second.dc, false));
    EXPECT_TRUE(a.EndDraw(&first.dc, false));
}

TEST(RenderingContext, ReselectedBitmapOfAnotherSizeResizesTheTarget)
{
    BitmapSurface surface(4, 4);
    VyvRenderingContext context(true, 0, nullptr);
    ClearFrame(context, surface.dc, 1, 0, 0);
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
    CBitmap larger;
    ASSERT_TRUE(larger.CreateDIBSection(20, 10, 24));
    // The device context stays the same and only its bitmap changes, so the context has to look at
    // the size again when the next frame begins.
    surface.dc.SelectObject(&larger);
    ClearFrame(context, surface.dc, 0, 0, 1);
    EXPECT_EQ(context.GetHRC()->GetTargetWidth(), 20);
    EXPECT_EQ(context.GetHRC()->GetTargetHeight(), 10);
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
    BITMAP bm{};
    larger.GetBitmap(&bm);
    // Byte offset of pixel (19, 9), the top right corner of the 20 x 10 bitmap: nine strides up,
    // then 19 pixels of three bytes. Blue is the first byte.
    EXPECT_EQ(static_cast<const unsigned char*>(bm.bmBits)[9 * bm.bmWidthBytes + 3 * 19], 255);
}

TEST(RenderingContext, EndDrawOfAnIncompleteDrawLeavesNoContextCurrent)
{
    BitmapSurface surface(4, 4);
    VyvRenderingContext context(true, 0, nullptr);
    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    const float vertices[6] = {0, 0, 1, 0, 0, 1};
    // One vertex pointer is set and no normal pointer, so the counts of the two differ when the
    // frame ends.
    context.GetVboMan()->SetVertexPointer(0, 2, GL_FLOAT, 0, vertices);
    try {
        context.EndDraw(&surface.dc, false);
        FAIL() << "an incomplete draw must be reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SetNormalPointer count != SetVertexPointer count");
    }
    // The exception must not leave the frame open, or the thread would still count as drawing.
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
    // The manager is usable again: the next frame is clean.
    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    EXPECT_TRUE(context.EndDraw(&surface.dc, false));
}

TEST(RenderingContext, DeviceContextThatDoesNotFitTheModeIsAnError)
{
    CWnd window;
    window.MoveWindow(0, 0, 10, 10);
    CDC* windowDC = window.GetDC();
    // No bitmap is selected into this one, which makes it unfit for bitmap mode although it is a
    // memory device context.
    CDC emptyMemoryDC;
    emptyMemoryDC.CreateCompatibleDC(nullptr);
    BitmapSurface surface(4, 4);
    struct Case {
        bool bitmapMode;
        CDC* dc;
        const char* message;
    };
    // A null device context gives one message in both modes. One of the wrong kind gives the
    // other: a window or a bare memory context in bitmap mode, a bitmap surface in window mode.
    const Case cases[] = {
        {true, nullptr, "Failed to find acceptable pixel format. Error = 6"},
        {false, nullptr, "Failed to find acceptable pixel format. Error = 6"},
        {true, windowDC, "Failed to set acceptable pixel format. Error = 2000"},
        {true, &emptyMemoryDC, "Failed to set acceptable pixel format. Error = 2000"},
        {false, &surface.dc, "Failed to set acceptable pixel format. Error = 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        VyvRenderingContext context(c.bitmapMode, 0, nullptr);
        // The second attempt uses the same object through BeginDraw. It must fail with the same
        // message, which shows that the first failure left nothing half made.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    context.Initialize(c.dc);
                else
                    context.BeginDraw(c.dc, false);
                // Reached only when the call returned. ADD_FAILURE records this and goes on, so
                // the state checks below still run.
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
            EXPECT_FALSE(context.IsInitialized());
            EXPECT_EQ(context.GetHRC(), nullptr);
            EXPECT_FALSE(VyvRenderingContext::IsDrawing());
        }
    }
    window.ReleaseDC(windowDC);
}

namespace {

// A context whose pixel-format choice a test decides.
class ChoosingContext : public VyvRenderingContext {
public:
    // Base runs the real choice and False declines. TrueWithoutFormat reports success without
    // calling the base, so the device context gets no format.
    enum class Choice { Base, False, TrueWithoutFormat };
    ChoosingContext(bool bitmapMode, int samples, Choice extended, Choice legacy)
        : VyvRenderingContext(bitmapMode, samples, nullptr)
        , m_extended(extended)
        , m_legacy(legacy)
    {
    }
    // These counters show which of the two choices Initialize asked, and how often.
    int extendedCalls = 0;
    int legacyCalls = 0;

    using VyvRenderingContext::SetupGLPalette;

protected:
    bool OnSetPixelFormat(HDC hdc, bool bitmapMode, int samples) override
    {
        ++extendedCalls;
        // The base call is wrapped in a lambda so that it runs only for Choice::Base. Called
        // directly, it would set a format even when the test wants a refusal.
        return Decide(m_extended, [&] { return VyvRenderingContext::OnSetPixelFormat(hdc, bitmapMode, samples); });
    }
    bool OnSetPixelFormat_legacy(HDC hdc, bool bitmapMode) override
    {
        ++legacyCalls;
        return Decide(m_legacy, [&] { return VyvRenderingContext::OnSetPixelFormat_legacy(hdc, bitmapMode); });
    }

private:
    template <typename Base>
    static bool Decide(Choice choice, Base base)
    {
        // False falls through to the comparison and yields false; only TrueWithoutFormat yields
        // true there.
        return choice == Choice::Base ? base() : choice == Choice::TrueWithoutFormat;
    }
    Choice m_extended;
    Choice m_legacy;
};

// The sample count a request of n gives: halved until some format has at
// least that many samples, the one with the fewest such; else none.
int ExpectedSamples(int n)
{
    // Returning the first count that is large enough gives the smallest only if the list is
    // ascending. With counts 2, 4 and 8, a request of 3 gives 4, 6 gives 8, and 64 is halved to
    // 32, 16 and then 8. A request of 0 skips the loop.
    const std::vector<int>& counts = GLContext::SupportedSampleCounts();
    for (; n > 0; n /= 2)
        for (int s : counts)
            if (s >= n)
                return s;
    return 0;
}

} // namespace

TEST(RenderingContext, PixelFormatFollowsModeAndSampleRequest)
{
    BitmapSurface surface(4, 4);
    CWnd window;
    window.MoveWindow(0, 0, 8, 8);
    struct Case {
        bool bitmapMode;
        int samples;
        DWORD flags; // the chosen format's surface and buffer flags
    };
    // The last count is taken as the largest. Twice that plus one is more than any format has, and
    // halving it once gives the largest again: 8 becomes 17, then 8.
    const int maxSamples = GLContext::SupportedSampleCounts().empty() ? 0 : GLContext::SupportedSampleCounts().back();
    const Case cases[] = {
        // No bitmap format is accelerated: the extended choice falls back to
        // ChoosePixelFormat with the bitmap descriptor.
        {true, 0, PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI},
        {true, 8, PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI},
        {false, 0, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER},
        {false, 3, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER},
        {false, 6, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER},
        {false, 64, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER},
        {false, maxSamples * 2 + 1, PFD_DRAW_TO_WINDOW | PFD_DOUBLEBUFFER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bitmapMode ? "bitmap" : "window") << " samples " << c.samples);
        CDC* windowDC = window.GetDC();
        CDC* dc = c.bitmapMode ? &surface.dc : windowDC;
        // The surface and the window serve several cases, so the format left by the case before is
        // removed and each context has to choose for itself.
        dc->GetSafeHdc()->pixelFormat = 0;
        ChoosingContext context(c.bitmapMode, c.samples, ChoosingContext::Choice::Base, ChoosingContext::Choice::Base);
        ASSERT_TRUE(context.Initialize(dc));
        // The real extended choice succeeds by itself in both modes, so the legacy one is not
        // asked.
        EXPECT_EQ(context.legacyCalls, 0);
        PIXELFORMATDESCRIPTOR pfd;
        ASSERT_NE(DescribePixelFormat(dc->GetSafeHdc(), GetPixelFormat(dc->GetSafeHdc()), sizeof(pfd), &pfd), 0);
        // Only these flags are compared; others that the format may carry do not matter.
        constexpr DWORD kSurface = PFD_DRAW_TO_WINDOW | PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI | PFD_DOUBLEBUFFER;
        EXPECT_EQ(pfd.dwFlags & kSurface, c.flags);
        EXPECT_TRUE(pfd.dwFlags & PFD_SUPPORT_OPENGL);
        EXPECT_EQ(pfd.cColorBits, 24);
        EXPECT_EQ(pfd.cDepthBits, 24);
        EXPECT_EQ(ChoosingContext::SetupGLPalette(dc->GetSafeHdc()), nullptr) << "no format needs a palette";
        ASSERT_TRUE(context.BeginDraw(dc, true));
        GLint samples = -1;
        glGetIntegerv(GL_SAMPLES, &samples);
        // Bitmap contexts get no samples even when eight are requested; for windows the helper
        // works out the count.
        EXPECT_EQ(samples, c.bitmapMode ? 0 : ExpectedSamples(c.samples));
        EXPECT_TRUE(context.EndDraw(dc, false));
        window.ReleaseDC(windowDC);
    }
}

TEST(RenderingContext, LegacyChoiceStandsInForTheExtendedOne)
{
    using Choice = ChoosingContext::Choice;
    BitmapSurface surface(4, 4);
    // The extended choice declines, so Initialize turns to the real legacy one. The counters
    // confirm one call of each.
    ChoosingContext legacy(true, 0, Choice::False, Choice::Base);
    ASSERT_TRUE(legacy.Initialize(&surface.dc));
    EXPECT_EQ(legacy.extendedCalls, 1);
    EXPECT_EQ(legacy.legacyCalls, 1);
    PIXELFORMATDESCRIPTOR pfd;
    DescribePixelFormat(surface.dc.GetSafeHdc(), GetPixelFormat(surface.dc.GetSafeHdc()), sizeof(pfd), &pfd);
    EXPECT_EQ(pfd.dwFlags & (PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI), PFD_DRAW_TO_BITMAP | PFD_SUPPORT_GDI);
    // Drawing a frame shows that the legacy format gives a working context, not just a successful
    // return.
    ClearFrame(legacy, surface.dc, 0, 0, 1);
    ASSERT_TRUE(legacy.EndDraw(&surface.dc, false));
    EXPECT_EQ(surface.PixelBGR(1, 1), (std::array<int, 3>{255, 0, 0}));

    CWnd window;
    window.MoveWindow(0, 0, 8, 8);
    CDC* dc = window.GetDC();
    ChoosingContext windowLegacy(false, 4, Choice::False, Choice::Base);
    // BeginDraw is called without Initialize here, so the fallback is also taken when a frame sets
    // the context up. The four samples requested do not reach the legacy choice, which has no
    // parameter for them.
    ASSERT_TRUE(windowLegacy.BeginDraw(dc, true));
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0) << "the legacy descriptor asks for no samples";
    EXPECT_TRUE(windowLegacy.EndDraw(dc, false));
    window.ReleaseDC(dc);
}

TEST(RenderingContext, NoPixelFormatMeansNoContext)
{
    using Choice = ChoosingContext::Choice;
    BitmapSurface surface(4, 4);
    // Without this a format already on the device context could hide the refusal.
    surface.dc.GetSafeHdc()->pixelFormat = 0;
    // Both choices decline: Initialize reports false and makes nothing.
    ChoosingContext declined(true, 0, Choice::False, Choice::False);
    EXPECT_FALSE(declined.Initialize(&surface.dc));
    // The frame tries the set-up again and reports the same refusal as false, without an
    // exception.
    EXPECT_FALSE(declined.BeginDraw(&surface.dc, false));
    EXPECT_EQ(declined.GetHRC(), nullptr);
    EXPECT_EQ(declined.GetVboMan(), nullptr);
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());

    // A choice that claims success without setting a format: the context
    // cannot be made, which is an exception, not a null context used later.
    ChoosingContext claimed(true, 0, Choice::TrueWithoutFormat, Choice::Base);
    try {
        claimed.BeginDraw(&surface.dc, false);
        FAIL() << "a context without a pixel format was made";
    } catch (const std::runtime_error& e) {
        // Only the beginning of the message is fixed; what follows is the reason given by the
        // layer below.
        EXPECT_EQ(std::string(e.what()).rfind("cannot create the OpenGL rendering context: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(claimed.IsInitialized());
    EXPECT_EQ(claimed.GetHRC(), nullptr);
    // The extended choice claimed success, so there was no cause to ask the legacy one.
    EXPECT_EQ(claimed.legacyCalls, 0);
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
}

TEST(RenderingContextDeathTest, FirstUseOnManyThreadsAtOnceIsSafe)
{
    // A fresh process, so that the entry-point loading and the pixel-format
    // probe really happen first here, on several threads at once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process of the death test, where the result can only leave through the
    // exit code: 0 when all six threads succeeded, otherwise 1.
    auto drawOnThreads = [] {
        constexpr int kThreads = 6;
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t, &good] {
                // Sizes run from 4 x 3 to 9 x 3, so a thread that got another's target would find
                // its pixel wrong or out of place.
                BitmapSurface surface(4 + t, 3);
                VyvRenderingContext context(true, 0, nullptr);
                // Leaving early skips the count, so the total falls short and the process exits
                // with 1.
                if (!context.BeginDraw(&surface.dc, false))
                    return;
                glClearColor(0, 1, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                const bool ok = context.EndDraw(&surface.dc, false) && VyvRenderingContext::CanUseGLEW() &&
                                surface.PixelBGR(2 + t, 1) == std::array<int, 3>{0, 255, 0};
                CWnd window;
                window.MoveWindow(0, 0, 4, 4);
                CDC* dc = window.GetDC();
                // A window context follows on the same thread, so the window formats and a sample
                // request are also tried under contention.
                VyvRenderingContext windowContext(false, 2, nullptr);
                const bool windowOk = windowContext.BeginDraw(dc, true) && windowContext.EndDraw(dc, false);
                window.ReleaseDC(dc);
                if (ok && windowOk)
                    ++good;
            });
        // All threads are joined before the count is read and the process ends.
        for (auto& thread : threads)
            thread.join();
        std::exit(good == kThreads ? 0 : 1);
    };
    // The empty pattern matches whatever the child prints; only the exit code decides.
    EXPECT_EXIT(drawOnThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(RenderingContext, WindowContextDrawsAtTheClientSize)
{
    CWnd window;
    window.MoveWindow(0, 0, 30, 20);
    CDC* dc = window.GetDC();
    VyvRenderingContext context(false, 4, nullptr);
    ASSERT_TRUE(context.Initialize(dc));
    ASSERT_TRUE(context.BeginDraw(dc, false));
    // The target takes its size from the window's client area, and the viewport read below has to
    // follow it.
    EXPECT_EQ(context.GetHRC()->GetTargetWidth(), 30);
    EXPECT_EQ(context.GetHRC()->GetTargetHeight(), 20);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(viewport[3], 20);
    EXPECT_TRUE(context.EndDraw(dc, true));
    // The window changes size between frames. The next BeginDraw has to notice, even though it
    // keeps the GL state.
    window.MoveWindow(0, 0, 50, 40);
    ASSERT_TRUE(context.BeginDraw(dc, true));
    EXPECT_EQ(context.GetHRC()->GetTargetWidth(), 50);
    EXPECT_TRUE(context.EndDraw(dc, false));
    // Terminate comes after the last frame and before the device context is released, as it still
    // takes that device context. Afterwards the object is as if never initialised.
    EXPECT_TRUE(context.Terminate(dc));
    EXPECT_FALSE(context.IsInitialized());
    EXPECT_EQ(context.GetHRC(), nullptr);
    window.ReleaseDC(dc);
}

TEST(RenderingContext, SharedContextsShareObjectsAndTheVboManager)
{
    BitmapSurface first(4, 4);
    BitmapSurface second(4, 4);
    VyvRenderingContext master(true, 0, nullptr);
    VyvRenderingContext other(true, 0, nullptr);
    ASSERT_TRUE(master.Initialize(&first.dc));
    ASSERT_TRUE(other.Initialize(&second.dc));
    // The managers must differ first, or the equality after sharing would prove nothing.
    ASSERT_NE(other.GetVboMan(), master.GetVboMan());
    // Both contexts are initialised by now and no frame is open on either.
    other.ShareResource(&master);
    EXPECT_EQ(other.GetVboMan(), master.GetVboMan());

    ASSERT_TRUE(master.BeginDraw(&first.dc, true));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name; the texture comes into being when first bound. Without
    // the bind, glIsTexture would be false even in the context that made it.
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(master.EndDraw(&first.dc, false));
    ASSERT_TRUE(other.BeginDraw(&second.dc, true));
    // The name was made in the other context after sharing began, so it is known here only through
    // the shared objects.
    EXPECT_TRUE(glIsTexture(texture));
    // Sharing keeps the byte-aligned pixel rows that Initialize set up.
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    EXPECT_TRUE(other.EndDraw(&second.dc, false));

    // Sharing with a context that has no GL context fails and keeps the own manager.
    VyvRenderingContext lonely(true, 0, nullptr);
    VyvRenderingContext empty(true, 0, nullptr);
    BitmapSurface third(4, 4);
    ASSERT_TRUE(lonely.Initialize(&third.dc));
    // Remembered before the failing call, so that the check can tell a kept manager from a
    // replaced one.
    VyvVboManager* own = lonely.GetVboMan();
    // The second context was never initialised and has no GL context to share.
    lonely.ShareResource(&empty);
    EXPECT_EQ(lonely.GetVboMan(), own);
}

TEST_F(BitmapFrame, ExtensionsAreMatchedAsWholeWords)
{
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // The driver has to list this name. Otherwise the partial names below would be refused for
    // lack of any match, not because they are partial.
    ASSERT_NE(std::strstr(extensions, "GL_ARB_vertex_buffer_object"), nullptr);
    struct Case {
        const char* name;
        bool supported;
    };
    // The fourth name joins two extensions with a space, and the last two are empty and null; each
    // of them has to give false.
    const Case cases[] = {
        {"GL_ARB_vertex_buffer_object", true},
        {"GL_ARB_vertex_buffer", false},     // the beginning of a longer name
        {"vertex_buffer_object", false},     // the end of a longer name
        {"GL_ARB_vertex_buffer_object GL_ARB_multitexture", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VyvRenderingContext::IsExtensionSupported(c.name), c.supported) << (c.name ? c.name : "null");
}

TEST_F(BitmapFrame, CheckErrorReportsAndClearsTheGLError)
{
    // Shows that no earlier error is pending, so the failure below comes from the bad glEnable
    // alone.
    EXPECT_TRUE(context.CheckError());
    glEnable(0x1234); // GL_INVALID_ENUM
    EXPECT_FALSE(context.CheckError());
    // GL holds an error until it is read. The failing call read it, so this one passes.
    EXPECT_TRUE(context.CheckError());
}

TEST_F(BitmapFrame, ThrowOnGLErrorThrowsThePendingErrorOnceAndPassesWithoutOne)
{
    EXPECT_NO_THROW(ThrowOnGLError("clean(1)"));
    glEnable(0x1234); // GL_INVALID_ENUM
    try {
        ThrowOnGLError("Draw.cpp(3)");
        ADD_FAILURE() << "no exception for a pending GL error";
    } catch (const VyvGLException& e) {
        // 0x0500 is GL_INVALID_ENUM, the error that glEnable sets for an unknown capability. The
        // location is the text given to ThrowOnGLError, unchanged.
        EXPECT_EQ(e.GetGLError(), 0x0500);
        EXPECT_EQ(e.GetLocation(), "Draw.cpp(3)");
    }
    EXPECT_NO_THROW(ThrowOnGLError("after(4)")) << "the error was read and cleared";
}

TEST(GLException, MessageNamesLocationAndCode)
{
    struct Case {
        int code;
        const char* location;
        const char* message;
    };
    // The code is printed in lower-case hexadecimal, filled up to four digits: 0x502 becomes
    // 0x0502, while 0x1ABCDE keeps its six.
    const Case cases[] = {
        {0x502, "Draw.cpp(12)", "GLError Draw.cpp(12) 0x0502"},
        {0x8CD6, "Fbo.cpp(7)", "GLError Fbo.cpp(7) 0x8cd6"},
        {0x1ABCDE, "x(1)", "GLError x(1) 0x1abcde"},
    };
    for (const Case& c : cases) {
        const VyvGLException e(c.code, c.location);
        EXPECT_STREQ(e.what(), c.message);
        // Exceptions may be copied while thrown and caught, so a copy has to carry the message,
        // location and code as well.
        const VyvGLException copy = e;
        EXPECT_STREQ(copy.what(), c.message);
        EXPECT_EQ(copy.GetLocation(), c.location);
        EXPECT_EQ(copy.GetGLError(), c.code);
    }
    // The macro gives the file name without its directory, then a bracket. Only that prefix is
    // compared, so the test does not depend on where this statement stands.
    const VyvGLException tagged(0x500, VYV_GL_LOCATION);
    EXPECT_EQ(tagged.GetLocation().rfind("VyvRenderingContextTest.cpp(", 0), 0u) << tagged.GetLocation();
}
