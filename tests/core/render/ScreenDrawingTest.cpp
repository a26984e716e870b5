/*
 * Draws through a rendering context into a 64 x 48 frame, reads the pixels back and checks
 * colours, ink counts and bounds, along with the GL state that a call leaves behind. As a rule a
 * test clears to black, makes one drawing call and reads the frame, so that the ink found comes
 * from that call alone. The screen calls and ScreenPixels count y down from the top, while the
 * context's own pixel reads and plain GL count it up from the bottom. Code that changes texture
 * bindings by direct GL calls must then call SyncCachedGLStatus, because the context keeps a cache
 * of GL state. The last test builds its own window and context to get a multisampled target.
 */
#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/geometry/VectorTypes.h"
#include "core/model/VyuLimitPlane.h"
#include "core/render/VyvFontManager.h"
#include "platform/mfc/CWnd.h"
#include "platform/opennurbs/ON_Color.h"

#include <GL/glew.h>

#include <array>
#include <utility>
#include <vector>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::ScreenPixels;

namespace {

using RGBA = std::array<int, 4>;

// The whole 64 x 48 frame of the fixture.
ScreenPixels ReadFrame()
{
    return ScreenPixels::Read(64, 48);
}

// Depth is cleared together with colour, so that a second drawing in the same test is not hidden
// by depth values left from the first. The black clear colour stays set afterwards.
void ClearBlack()
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

} // namespace

TEST_F(BitmapFrame, BackgroundCornersTakeTheirColours)
{
    const std::array<vector4, 4> colors = {vector4(1, 0, 0, 1), vector4(0, 1, 0, 1), vector4(0, 0, 1, 1),
                                           vector4(1, 1, 1, 1)};
    glMatrixMode(GL_MODELVIEW);
    glTranslated(5, 5, 0); // the gradient ignores the matrices and puts them back
    context.DrawBackGroundColor(colors);
    const ScreenPixels pixels = ReadFrame();
    // Pixel centres lie half a pixel inside the frame, so a corner pixel already holds a little of
    // its neighbours' colours: 0.5/64 across and 0.5/48 down shift a channel by about 2 and 3 of
    // 255. The tolerance of 16 covers that. Alpha is not compared.
    const auto near = [](const RGBA& p, const RGBA& expected) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - expected[i]) > 16)
                return false;
        return true;
    };
    EXPECT_TRUE(near(pixels.At(0, 0), {255, 0, 0, 255})) << "top left";
    EXPECT_TRUE(near(pixels.At(kWidth - 1, 0), {0, 255, 0, 255})) << "top right";
    EXPECT_TRUE(near(pixels.At(0, kHeight - 1), {0, 0, 255, 255})) << "bottom left";
    EXPECT_TRUE(near(pixels.At(kWidth - 1, kHeight - 1), {255, 255, 255, 255})) << "bottom right";

    // The GL state and the context's cached idea of it are checked separately, since the two could
    // disagree.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(context.IsEnabledDepthTest());
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_TRUE(depthWrites);
    // GL returns matrices column by column, so element 12 is the x translation, here the 5 set
    // before the drawing.
    double modelView[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    EXPECT_EQ(modelView[12], 5.0);
}

TEST_F(BitmapFrame, FilledRectanglesCoverTheirWindowPixels)
{
    ClearBlack();
    context.EnableDepthTest();
    context.FillScreenRect(CRect(10, 5, 20, 15), vector4(0, 1, 0, 1));
    const ScreenPixels pixels = ReadFrame();
    // Right and bottom are exclusive, both in the CRect and in the ink bounds: columns 10 to 19
    // and rows 5 to 14 make 10 x 10 = 100 pixels.
    const ScreenPixels::Ink ink = pixels.InkAbove(0);
    EXPECT_EQ(ink.count, 100);
    EXPECT_EQ((std::array<int, 4>{ink.left, ink.top, ink.right, ink.bottom}), (std::array<int, 4>{10, 5, 20, 15}));
    EXPECT_EQ(pixels.At(12, 7), (RGBA{0, 255, 0, 255}));
    EXPECT_TRUE(context.IsEnabledDepthTest()) << "a depth test that was on comes back";
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    ClearBlack();
    // The last two corners coincide, so the four-point form collapses to a triangle whose slanted
    // side runs from (0, 0) to (40, 40). Pixel (2, 37) lies below that side and is filled; (37, 2)
    // lies above it and stays black.
    const ON_2dPoint triangleish[4] = {ON_2dPoint(0, 40), ON_2dPoint(40, 40), ON_2dPoint(0, 0), ON_2dPoint(0, 0)};
    context.FillScreenRect(triangleish, vector4(1, 1, 1, 1));
    const ScreenPixels after = ReadFrame();
    EXPECT_EQ(after.At(2, 37)[0], 255);
    EXPECT_EQ(after.At(37, 2)[0], 0);
}

TEST_F(BitmapFrame, SkipDrawingLeavesTheScreenAlone)
{
    ClearBlack();
    context.EnableTransparencyTest(true);
    context.SetTransparencyTestMode(true); // the translucent pass: opaque materials are skipped
    context.SetupMaterial(0.0, 0.0, ON_Color(0, 0, 0), ON_Color(0, 0, 0), ON_Color(0, 0, 0), ON_Color(0, 0, 0),
                          GL_FRONT);
    // The checks below mean something only while the skip flag is set, so the test stops here if
    // it is not.
    ASSERT_TRUE(context.IsSkipDrawing());
    const float white[4] = {1, 1, 1, 1};
    context.FillScreenRect(CRect(0, 0, 30, 30), vector4(1, 1, 1, 1));
    context.DrawScreenLines({{CPoint(0, 0), CPoint(40, 40)}}, {}, nullptr);
    context.DrawScreenText(L"A", 2, 2, white, false, nullptr);
    CRect extent;
    context.DrawScreenText(L"A", 2, 2, white, true, &extent);
    EXPECT_GT(extent.Width(), 0) << "measuring still answers";
    context.DrawPoint(ON_3dPoint(10, 10, 0));
    // One read covers all the drawing calls above: a single pixel from any of them would fail the
    // test.
    EXPECT_EQ(ReadFrame().InkAbove(0).count, 0);
}

TEST_F(BitmapFrame, ScreenLinesKeepTheLastColourAndPointsNeedOneColourEach)
{
    ClearBlack();
    // Blue is in neither list entry, so it would show up if the third line fell back to the
    // current colour instead of the last listed one.
    context.SetColor(vector4(0, 0, 1, 1));
    context.DrawScreenLines({{CPoint(0, 10), CPoint(64, 10)}, {CPoint(0, 20), CPoint(64, 20)},
                             {CPoint(0, 30), CPoint(64, 30)}},
                            {vector4(1, 0, 0, 1), vector4(0, 1, 0, 1)}, nullptr);
    const ScreenPixels lines = ReadFrame();
    // A line at a whole y runs along the border between two pixel rows and may land in either. The
    // lambda therefore looks one row up and down in column 32 and returns the first colour that is
    // not black. The lines are 10 rows apart, so a neighbour is never picked up.
    const auto rowColour = [&lines](int y) {
        for (int dy = -1; dy <= 1; ++dy)
            if (lines.At(32, y + dy) != RGBA{0, 0, 0, 255})
                return lines.At(32, y + dy);
        return RGBA{0, 0, 0, 255};
    };
    EXPECT_EQ(rowColour(10), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(rowColour(20), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(rowColour(30), (RGBA{0, 255, 0, 255})) << "more lines than colours keep the last one";

    ClearBlack();
    // Three points with two colours: unlike lines, points with a mismatched colour list are not
    // drawn at all.
    context.DrawScreenPoints({CPoint(5, 5), CPoint(6, 6), CPoint(7, 7)}, {vector4(1, 1, 1, 1), vector4(1, 1, 1, 1)});
    EXPECT_EQ(ReadFrame().InkAbove(0).count, 0);
    // At size 1 a point covers one pixel, which lets the ink count equal the number of points.
    context.SetPointSize(1.0f);
    context.DrawScreenPoints({CPoint(5, 5), CPoint(50, 40)}, {vector4(1, 0, 0, 1), vector4(0, 1, 0, 1)});
    const ScreenPixels points = ReadFrame();
    EXPECT_EQ(points.InkAbove(0).count, 2);
}

TEST_F(BitmapFrame, LinesInARectangleAreClippedToIt)
{
    ClearBlack();
    const CRect rect(20, 10, 40, 30);
    context.SetColor(vector4(1, 1, 1, 1));
    // The line spans the full width, but just the 20 columns from 20 to 39 may show. The count
    // check asks for more than 15 to leave room at the ends.
    context.DrawScreenLines({{CPoint(0, 20), CPoint(64, 20)}}, {}, &rect);
    const ScreenPixels::Ink ink = ReadFrame().InkAbove(0);
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 40);
    EXPECT_GT(ink.count, 15);
    // Element 2 is the width. A viewport left at the rectangle's size would give 20 here.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], kWidth) << "the viewport comes back";
}

TEST_F(BitmapFrame, CrossPointsAndRectangleOutlines)
{
    struct Case {
        int size;
        int expectedPixels; // of one diagonal pair
    };
    ClearBlack();
    context.SetColor(vector4(1, 1, 1, 1));
    // The arms reach from 15 to 25, and the bounds allow one pixel more on each side for
    // rasterisation.
    context.DrawScreenCrossPoint(CPoint(20, 20), 11); // half 5
    ScreenPixels::Ink ink = ReadFrame().InkAbove(0);
    EXPECT_GE(ink.left, 14);
    EXPECT_LE(ink.right, 26);
    EXPECT_GE(ink.right - ink.left, 9);

    ClearBlack();
    // A negative size still draws a cross, reaching one pixel either way from the centre.
    context.DrawScreenCrossPoint(CPoint(20, 20), -3); // half 1
    ink = ReadFrame().InkAbove(0);
    EXPECT_GT(ink.count, 0);
    EXPECT_LE(ink.right - ink.left, 3);

    ClearBlack();
    // The outline of a 20 x 15 rectangle is about 2 x (20 + 15) = 70 pixels long, hence the lower
    // limit of 50 below. The bounds again allow one pixel of slack.
    context.DrawScreenRect(CRect(10, 10, 30, 25));
    const ScreenPixels outline = ReadFrame();
    ink = outline.InkAbove(0);
    EXPECT_GE(ink.left, 9);
    EXPECT_LE(ink.right, 31);
    EXPECT_GE(ink.top, 9);
    EXPECT_LE(ink.bottom, 26);
    EXPECT_EQ(outline.At(20, 17), (RGBA{0, 0, 0, 255})) << "an outline, not a fill";
    EXPECT_GT(ink.count, 50);
}

namespace {

// A new RGBA texture of the texels (rows from the bottom), bound; the
// context's cache is told, as the drawing binds through it.
GLuint UploadTexture(Vy::VyvRenderingContext& context, int width, int height, const std::vector<unsigned char>& texels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    context.SyncCachedGLStatus(true);
    return texture;
}

} // namespace

TEST_F(BitmapFrame, ScreenTexturesHaveTheirFirstRowAtTheBottom)
{
    // 4 x 4 texture of 2 x 2 blocks (so that linear filtering inside a block
    // gives the block's colour): rows 0-1 red, green; rows 2-3 blue, white.
    std::vector<unsigned char> texels;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            // Row 0 is the first in memory, which GL places at the bottom of the texture, so rows
            // 2 and 3 are the top half.
            const bool right = column >= 2, top = row >= 2;
            const RGBA c = !top ? (right ? RGBA{0, 255, 0, 255} : RGBA{255, 0, 0, 255})
                                : (right ? RGBA{255, 255, 255, 255} : RGBA{0, 0, 255, 255});
            texels.insert(texels.end(), {static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                         static_cast<unsigned char>(c[2]), static_cast<unsigned char>(c[3])});
        }
    const GLuint texture = UploadTexture(context, 4, 4, texels);
    ClearBlack();
    context.DrawScreenTexture(CRect(0, 0, 64, 48), vector4(1, 1, 1, 1), texture, nullptr, nullptr);
    const ScreenPixels pixels = ReadFrame();
    // Each texel covers 16 x 12 pixels. Pixel (16, 35) has its centre 16.5 from the left and 12.5
    // from the bottom, about where the four texels of the red block meet, so filtering mixes red
    // with red alone.
    EXPECT_EQ(pixels.At(16, 35), (RGBA{255, 0, 0, 255})) << "bottom left: the texture's first rows";
    EXPECT_EQ(pixels.At(48, 35), (RGBA{0, 255, 0, 255}));
    EXPECT_EQ(pixels.At(16, 11), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixels.At(48, 11), (RGBA{255, 255, 255, 255}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));

    ClearBlack();
    // Texture coordinates from 0.5 to 1 select the white quarter, which is stretched over the
    // whole rectangle. Without the clip, pixel (40, 20) would be white too.
    const std::pair<ON_2dPoint, ON_2dPoint> upperRight(ON_2dPoint(0.5, 0.5), ON_2dPoint(1.0, 1.0));
    const CRect clip(0, 0, 32, 48);
    context.DrawScreenTexture(CRect(0, 0, 64, 48), vector4(1, 1, 1, 1), texture, &upperRight, &clip);
    const ScreenPixels clipped = ReadFrame();
    EXPECT_EQ(clipped.At(20, 20), (RGBA{255, 255, 255, 255})) << "only the white block";
    EXPECT_EQ(clipped.At(40, 20), (RGBA{0, 0, 0, 255})) << "outside the clip";
    glDeleteTextures(1, &texture);
    // Deleting a bound texture resets GL's binding to 0, and the name may be handed out again, so
    // the cached binding has to be refreshed.
    context.SyncCachedGLStatus(true);
}

TEST_F(BitmapFrame, ScreenTexturesReachTheRectangleEdgesInTheirOwnColour)
{
    // A picture drawn into a rectangle fills it to its edges: the pixels of
    // the border show the texels next to them, not a blend with the colour
    // beyond the picture (which linear filtering would take up if the
    // texture's edge were not clamped to its own texels).
    const GLuint texture = UploadTexture(context, 1, 1, {255, 0, 0, 255});
    ClearBlack();
    context.DrawScreenTexture(CRect(0, 0, 64, 48), vector4(1, 1, 1, 1), texture, nullptr, nullptr);
    const ScreenPixels pixels = ReadFrame();
    // The four corners, one point each on the top and left edges, and one inside.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{0, 47}, std::pair{63, 47}, std::pair{32, 0},
                               std::pair{0, 24}, std::pair{32, 24}})
        EXPECT_EQ(pixels.At(x, y), (RGBA{255, 0, 0, 255})) << x << ", " << y;
    glDeleteTextures(1, &texture);
    context.SyncCachedGLStatus(true);
}

TEST_F(BitmapFrame, ScreenTextUsesOneFontManagerPerHeight)
{
    ClearBlack();
    const float yellow[4] = {1, 1, 0, 1};
    CRect extent;
    context.DrawScreenText(L"Ab", 3, 4, yellow, false, &extent);
    EXPECT_EQ(extent.top, 4);
    // The text starts at 4 and its box is one font height tall: 4 + 16 = 20.
    EXPECT_EQ(extent.bottom, 20);
    const ScreenPixels::Ink ink = ReadFrame().InkAbove(100);
    EXPECT_GT(ink.count, 10);
    EXPECT_GE(ink.left, 3);
    // Holding the shared pointer keeps this manager alive to the end of the test, so its address
    // cannot be reused and the final inequality is a real one.
    const std::shared_ptr<VyvFontManager> sixteen = context.GetFontMan();
    EXPECT_EQ(sixteen->GetCellSize(), 16);
    context.SetScreenFontHeight(24);
    EXPECT_EQ(context.GetFontMan()->GetCellSize(), 24);
    context.SetScreenFontHeight(16);
    // Going back to 16 finds the same object, not merely an equal one: a manager outlives a change
    // of height until ResetFontMan.
    EXPECT_EQ(context.GetFontMan(), sixteen);

    CRect inRect;
    context.DrawScreenTextInRect(L"Ab", CRect(0, 0, 64, 48), yellow, 2, true, &inRect);
    EXPECT_EQ(inRect.right, 64);
    context.ResetFontMan();
    EXPECT_NE(context.GetFontMan(), sixteen);
}

TEST_F(BitmapFrame, WhilePickingTextIsItsFilledBox)
{
    const CRect pick(0, 0, kWidth, kHeight);
    // Passing a pick rectangle switches the context to picking. It covers the whole frame, so the
    // box keeps its place and size and can be compared in window pixels.
    context.SetupMatrix(ON_Xform(1.0), ON_Xform(1.0), CRect(0, 0, kWidth, kHeight), &pick);
    ClearBlack();
    const float white[4] = {1, 1, 1, 1};
    CRect measured;
    context.DrawScreenText(L"Ab", 5, 6, white, true, &measured);
    context.DrawScreenText(L"Ab", 5, 6, white, false, nullptr);
    const ScreenPixels::Ink ink = ReadFrame().InkAbove(0);
    // Every pixel of the measured box is inked, gaps between the strokes included.
    EXPECT_EQ(ink.count, measured.Width() * measured.Height());
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.top, 6);
}

TEST_F(BitmapFrame, ImmediateLinesPointsAndPlanes)
{
    ClearBlack();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is now one pixel, with y upwards from the bottom left. The point at 3.5 therefore
    // sits on a pixel centre and lights just that pixel.
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    context.SetColor(vector4(1, 1, 1, 1));
    context.SetPointSize(1.0f);
    context.DrawPoint(ON_3dPoint(3.5, 3.5, 0));
    EXPECT_EQ(ReadFrame().InkAbove(0).count, 1);

    VyuLimitPlane plane;
    plane.origin = ON_3dPoint(32, 24, 0);
    // The origin was written directly, so the stored plane equation has to be recomputed from it.
    plane.UpdateEquation();
    plane.SetWidth(10);
    plane.SetHeight(6);
    ClearBlack();
    context.DrawPlane(plane);
    // The filled plane measures 10 x 6 units, thus 60 pixels; an outline would give fewer.
    EXPECT_EQ(ReadFrame().InkAbove(0).count, 60);
}

TEST_F(BitmapFrame, PixelReadsGoRowByRowFromTheBottom)
{
    ClearBlack();
    // The scissor limits glClear to the one pixel at x 2, y 1 from the bottom. It must be off
    // again before the depth clear further down, which has to reach the whole frame.
    glEnable(GL_SCISSOR_TEST);
    glScissor(2, 1, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    std::vector<ON_Color> colors;
    context.GetPixelColors(CRect(1, 0, 4, 2), colors);
    ASSERT_EQ(colors.size(), 6u);
    // The rectangle is 3 wide and 2 high and starts at x 1, so window pixel (2, 1) has index 1 x 3
    // + (2 - 1) = 4.
    EXPECT_EQ(colors[4], ON_Color(255, 0, 0, 255)) << "row 1, column 1 of the rectangle";
    EXPECT_EQ(colors[0], ON_Color(0, 0, 0, 255));
    std::vector<vector4> floats;
    context.GetPixelColors(CRect(1, 0, 4, 2), floats);
    ASSERT_EQ(floats.size(), 6u);
    EXPECT_FLOAT_EQ(floats[4].x, 1.0f);
    EXPECT_FLOAT_EQ(context.GetPixelColor(CPoint(2, 1)).x, 1.0f);

    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_NEAR(context.GetPixelDepth(CPoint(5, 5)), 0.25f, 1e-6);
    std::vector<float> depths;
    context.GetPixelDepths(CRect(0, 0, 3, 3), depths);
    EXPECT_EQ(depths.size(), 9u);
}

TEST_F(BitmapFrame, InvertedReadRectanglesReadNothing)
{
    // The vectors start with five entries, so finding them empty proves that the calls clear their
    // output instead of leaving it untouched.
    std::vector<ON_Color> colors(5);
    std::vector<vector4> floats(5);
    std::vector<float> depths(5);
    // A negative width, a negative height and a width of zero.
    for (const CRect& rect : {CRect(10, 10, 5, 20), CRect(10, 10, 20, 5), CRect(10, 10, 10, 20)}) {
        context.GetPixelColors(rect, colors);
        context.GetPixelColors(rect, floats);
        context.GetPixelDepths(rect, depths);
        EXPECT_TRUE(colors.empty());
        EXPECT_TRUE(floats.empty());
        EXPECT_TRUE(depths.empty());
    }
    // Passing a negative size on to glReadPixels would have recorded GL_INVALID_VALUE.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GL refuses glReadPixels on a multisampled framebuffer, so the samples must first be resolved
// into a single-sampled one. Both colour and depth reads are checked, and the read binding has to
// be restored afterwards.
TEST(ScreenDrawing, MultisampledWindowsAreReadThroughAResolve)
{
    CWnd window;
    window.MoveWindow(0, 0, 20, 10);
    CDC* dc = window.GetDC();
    VyvRenderingContext context(false, 4, nullptr);
    ASSERT_TRUE(context.BeginDraw(dc, false));
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    glClearColor(0, 1, 0, 1);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    std::vector<ON_Color> colors;
    context.GetPixelColors(CRect(3, 2, 7, 5), colors);
    // Columns 3 to 6 and rows 2 to 4 give 4 x 3 = 12 pixels. The frame was cleared to one colour,
    // so averaging the samples cannot change it.
    ASSERT_EQ(colors.size(), 12u);
    for (const ON_Color& c : colors)
        EXPECT_EQ(c, ON_Color(0, 255, 0, 255));
    EXPECT_NEAR(context.GetPixelDepth(CPoint(1, 1)), 0.5f, 1e-6);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Binding 0 is GL's default framebuffer; a nonzero value means that a framebuffer object is
    // bound for reading.
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_NE(read, 0) << "the window's own buffer is bound for reading again";
    // Drawing ends on the same device context it began on, and that context is released only
    // afterwards.
    EXPECT_TRUE(context.EndDraw(dc, false));
    window.ReleaseDC(dc);
}
