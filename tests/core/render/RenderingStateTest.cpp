/*
 * Drives the rendering context inside a frame on a 64 x 48 bitmap and reads the outcome back with
 * GL's own query calls, so what the context believes and what GL holds are checked apart. Several
 * tests change GL directly after a context call: if the context's cache still matches the request,
 * the next call sends nothing and the foreign value survives. SyncCachedGLStatus(true) re-reads GL
 * into that cache, after which the same request goes through. The coordinate tests instead compare
 * projected points with values worked out by hand or with the points they began from. One texture
 * test opens its own frames, because it depends on what happens between them.
 */
#include "RenderFixture.h"

#include "core/geometry/VectorTypes.h"
#include "core/model/VymMaterial.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Material.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <boost/multi_array.hpp>

#include <cmath>
#include <limits>

using namespace Vy;
using VyTest::BitmapFrame;

namespace {

// GL_FRONT and GL_BACK must be asked for separately, since GL's material query does not take
// GL_FRONT_AND_BACK. For GL_SHININESS GL writes one float, so the value is in element 0 and the
// others stay zero.
std::array<float, 4> MaterialOf(GLenum face, GLenum property)
{
    std::array<float, 4> v{};
    glGetMaterialfv(face, property, v.data());
    return v;
}

// GL stores matrices by column: row r, column c is at element c * 4 + r, whereas m_xform is
// indexed [r][c].
std::array<double, 16> CurrentMatrix(GLenum which)
{
    std::array<double, 16> m{};
    glGetDoublev(which, m.data());
    return m;
}

// The bottom row makes the clip weight w equal to -z, so points in front of the eye (negative z)
// get a positive weight. Depth runs from -1 at z = -1 (clip z = 1.2 - 2.2 = -1, w = 1) to 1 at z =
// -11 (clip z = 13.2 - 2.2 = 11, w = 11). The scales 1.5 and 2.0 suit a 4:3 window such as 64 x
// 48.
ON_Xform Perspective()
{
    ON_Xform p(1.0);
    p.m_xform[0][0] = 1.5;
    p.m_xform[1][1] = 2.0;
    p.m_xform[2][2] = -1.2;
    p.m_xform[2][3] = -2.2;
    p.m_xform[3][2] = -1.0;
    p.m_xform[3][3] = 0.0;
    return p;
}

} // namespace

// --- cached switches ----------------------------------------------------------

TEST_F(BitmapFrame, CachedSwitchesReachGLOnlyWhenTheCacheDiffers)
{
    // The rest of the test needs the depth test on in both GL and the cache, which is how the
    // frame starts.
    ASSERT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_DEPTH_TEST); // behind the cache's back
    context.EnableDepthTest();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST)) << "the cache already said enabled";
    // The sync copies GL's disabled state into the cache; only then does the next enable count as
    // a change and reach GL.
    context.SyncCachedGLStatus(true);
    EXPECT_FALSE(context.IsEnabledDepthTest());
    context.EnableDepthTest();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));

    // The switches are const members, so the pointer types need the const to match them.
    struct Pair {
        void (VyvRenderingContext::*enable)() const;
        void (VyvRenderingContext::*disable)() const;
        GLenum capability;
    };
    const Pair pairs[] = {
        {&VyvRenderingContext::EnableLighting, &VyvRenderingContext::DisableLighting, GL_LIGHTING},
        {&VyvRenderingContext::EnableBlending, &VyvRenderingContext::DisableBlending, GL_BLEND},
        {&VyvRenderingContext::EnableColorMaterial, &VyvRenderingContext::DisableColorMaterial, GL_COLOR_MATERIAL},
        {&VyvRenderingContext::EnableTexture2D, &VyvRenderingContext::DisableTexture2D, GL_TEXTURE_2D},
        {&VyvRenderingContext::EnableAlphaTest, &VyvRenderingContext::DisableAlphaTest, GL_ALPHA_TEST},
    };
    // Enabling before disabling makes the second call a real change whatever state the switch
    // started in, so at least one call per pair has to reach GL.
    for (const Pair& p : pairs) {
        (context.*p.enable)();
        EXPECT_TRUE(glIsEnabled(p.capability)) << std::hex << p.capability;
        (context.*p.disable)();
        EXPECT_FALSE(glIsEnabled(p.capability)) << std::hex << p.capability;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    context.BindTexture2D(texture);
    // The cache still holds the texture's name, so the second bind is dropped and GL stays on
    // texture 0. After the sync the cache says 0, and the same bind goes through.
    glBindTexture(GL_TEXTURE_2D, 0); // behind the cache's back
    context.BindTexture2D(texture);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    context.SyncCachedGLStatus(true);
    context.BindTexture2D(texture);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(texture));

    // 0.25 and 0.75 are exact in binary, so the values read back can be compared without a
    // tolerance.
    context.SetDepthRange(0.25, 0.75);
    double range[2];
    glGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.25);
    EXPECT_EQ(range[1], 0.75);
}

// --- matrices and coordinates --------------------------------------------------

TEST_F(BitmapFrame, SetupMatrixLoadsViewportModelViewAndProjection)
{
    ON_Xform modelView(1.0);
    modelView.Translation(1.0, 2.0, 3.0);
    const ON_Xform projection = Perspective();
    // The rectangle is left, top, right, bottom, while GL's viewport is x, y, width, height: (2,
    // 3, 42, 33) becomes 2, 3, 40, 30. A null last argument means no pick rectangle.
    EXPECT_TRUE(context.SetupMatrix(modelView, projection, CRect(2, 3, 42, 33), nullptr));
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ((std::array<GLint, 4>{viewport[0], viewport[1], viewport[2], viewport[3]}),
              (std::array<GLint, 4>{2, 3, 40, 30}));
    // SetupMatrix leaves GL_PROJECTION as the current matrix mode. Code that goes on to change the
    // model-view matrix with plain GL calls must select its mode first.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    const auto mv = CurrentMatrix(GL_MODELVIEW_MATRIX);
    EXPECT_EQ(mv[12], 1.0); // translation in the fourth column
    EXPECT_EQ(mv[13], 2.0);
    EXPECT_EQ(mv[14], 3.0);
    const auto p = CurrentMatrix(GL_PROJECTION_MATRIX);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(static_cast<float>(p[c * 4 + r]), static_cast<float>(projection.m_xform[r][c])); // GL keeps floats
    // These compare whole double matrices. Entries such as -1.2 have no exact single-precision
    // form, so the getters must return the doubles that were passed in, not values that went
    // through floats.
    EXPECT_EQ(context.GetModelViewMatrix(), modelView);
    EXPECT_EQ(context.GetProjectionMatrix(), projection);
    EXPECT_EQ(context.GetViewport(), CRect(2, 3, 42, 33));
}

// Picking narrows the view to a small rectangle by putting a pick matrix to the left of the
// projection, so it acts after the projection, on clip coordinates.
TEST_F(BitmapFrame, PickRectangleMultipliesThePickMatrixInFront)
{
    const ON_Xform projection = Perspective();
    const CRect pick(10, 12, 16, 20);
    context.SetupMatrix(ON_Xform(1.0), projection, CRect(0, 0, 64, 48), &pick);
    const auto actual = CurrentMatrix(GL_PROJECTION_MATRIX);

    // The expected matrix is built with GL's own calls, in the order pick matrix then projection.
    // The reverse order would give a different product.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint v[4] = {0, 0, 64, 48};
    // The rectangle (10, 12, 16, 20) has its centre at (13, 16) and measures 6 x 8. Its y counts
    // down from the top and GL's counts up, so the centre becomes 48 - 16 = 32.
    gluPickMatrix(13, 48 - 16, 6, 8, v);
    double gl[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            gl[c * 4 + r] = projection.m_xform[r][c];
    glMultMatrixd(gl);
    const auto expected = CurrentMatrix(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << i;
}

TEST_F(BitmapFrame, WorldToScreenRoundsHalfUpAndTruncatesTowardZero)
{
    // Viewport 128 x 128: window x = 64 ndc.x + 64, window y = 64 - 64 ndc.y.
    context.SetupMatrix(ON_Xform(1.0), ON_Xform(1.0), CRect(0, 0, 128, 128), nullptr);
    // Pixels come from adding 0.5 and cutting off the fraction: 10.5 gives 11.0 and so 11, 20.4
    // gives 20.9 and so 20, and -0.7 gives -0.2 and so 0. Rounding down with floor would turn the
    // last one into -1.
    const std::vector<ON_3dPoint> world = {
        ON_3dPoint(-53.5 / 64.0, 43.6 / 64.0, 0.0), // (10.5, 20.4)
        ON_3dPoint(-64.7 / 64.0, 0.0, 0.0),         // x = -0.7: -0.2 truncates to 0
        ON_3dPoint(0.0, 0.0, 0.5),
    };
    std::vector<CPoint> pixels;
    context.CalcWorldToScreen(world, pixels);
    ASSERT_EQ(pixels.size(), 3u);
    EXPECT_EQ(pixels[0], CPoint(11, 20));
    EXPECT_EQ(pixels[1], CPoint(0, 64));
    EXPECT_EQ(pixels[2], CPoint(64, 64));
    // The ON_2dPoint overload returns the window position unrounded. -53.5 / 64 is exact in
    // binary, so x is compared tightly, while 43.6 / 64 is not and y gets a tolerance.
    std::vector<ON_2dPoint> exact;
    context.CalcWorldToScreen(world, exact);
    EXPECT_DOUBLE_EQ(exact[0].x, 10.5);
    EXPECT_NEAR(exact[0].y, 20.4, 1e-12);
}

TEST_F(BitmapFrame, WorldToScreenSaturatesFarOutsideTheWindow)
{
    // Points near the eye plane project billions of pixels away; they stay
    // on their own side of the window.
    context.SetupMatrix(ON_Xform(1.0), ON_Xform(1.0), CRect(0, 0, 128, 128), nullptr);
    // 1e9 * 64 is about 6.4e10, far beyond the largest int of 2147483647, so converting it
    // directly has no defined result. Window y runs downwards, so y = -1e9 ends at the maximum,
    // the same end as x = +1e9.
    const std::vector<ON_3dPoint> world = {
        ON_3dPoint(1e9, -1e9, 0.0),
        ON_3dPoint(-1e9, 1e9, 0.0),
        ON_3dPoint(33554431.0 / 64.0, 0.0, 0.0), // window x 2^25 + 63: still exact
    };
    std::vector<CPoint> pixels;
    context.CalcWorldToScreen(world, pixels);
    ASSERT_EQ(pixels.size(), 3u);
    EXPECT_EQ(pixels[0], CPoint(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()));
    EXPECT_EQ(pixels[1], CPoint(std::numeric_limits<int>::min(), std::numeric_limits<int>::min()));
    // 33554431 + 64 = 33554495 is not a multiple of 4, the spacing of floats above 2^25. A
    // calculation in single precision would miss this pixel.
    EXPECT_EQ(pixels[2], CPoint(33554431 + 64, 64));
}

// A point behind the eye of a perspective view has no place on the screen;
// dividing by its negative weight would mirror it into the window (an
// annotation behind the camera showed its label there).
TEST_F(BitmapFrame, WorldToScreenPutsPointsBehindTheEyeOutsideTheWindow)
{
    const CRect window(0, 0, 64, 48);
    context.SetupMatrix(ON_Xform(1.0), Perspective(), window, nullptr);
    // The weight is -z, so the first three points have weights -3, -1 and -2, and the fourth lies
    // on the eye plane with weight 0. A plain division would put the first at x = 0.3 / -3 = -0.1,
    // window x = 32 - 3.2 = 28.8, well inside. The last point has weight 3 and belongs at about
    // (35.2, 22.4).
    const std::vector<ON_3dPoint> world = {
        ON_3dPoint(0.2, 0.1, 3.0), ON_3dPoint(-0.5, -0.2, 1.0), ON_3dPoint(0.0, 0.0, 2.0), ON_3dPoint(0.3, -0.3, 0.0),
        ON_3dPoint(0.2, 0.1, -3.0), // in front: on the screen
    };
    std::vector<CPoint> pixels;
    context.CalcWorldToScreen(world, pixels);
    ASSERT_EQ(pixels.size(), world.size());
    // The right and bottom edges are outside: a window 64 wide has columns 0 to 63.
    const auto inside = [&](const CPoint& p) {
        return p.x >= window.left && p.x < window.right && p.y >= window.top && p.y < window.bottom;
    };
    // The bound i + 1 leaves out the last point, the one in front of the eye.
    for (std::size_t i = 0; i + 1 < world.size(); ++i)
        EXPECT_FALSE(inside(pixels[i])) << "point " << i << " at " << pixels[i].x << ", " << pixels[i].y;
    EXPECT_TRUE(inside(pixels.back()));
}

TEST_F(BitmapFrame, ScreenToWorldInvertsWorldToScreen)
{
    ON_Xform modelView(1.0);
    modelView.Rotation(0.3, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
    // Moves the scene 5 units away from the eye. World z runs from 0 to 1.98, so eye z stays
    // between -5 and -3.02 and every point has a positive weight.
    modelView.m_xform[2][3] = -5.0;
    context.SetupMatrix(modelView, Perspective(), CRect(0, 0, 64, 48), nullptr);
    std::vector<ON_3dPoint> world;
    for (int i = 0; i < 100; ++i) // enough points for the parallel path
        world.emplace_back(0.01 * i - 0.5, 0.3 - 0.005 * i, 0.02 * i);
    // The unrounded overload is needed here: whole pixels would lose far more than the 1e-9
    // allowed below.
    std::vector<ON_2dPoint> screen;
    context.CalcWorldToScreen(world, screen);
    std::vector<ON_Line> lines;
    // A screen position has no depth, so it leads back to a line of sight and not to a point. The
    // check is that each world point lies on its own line.
    context.CalcScreenToWorld(screen, lines);
    ASSERT_EQ(lines.size(), world.size());
    for (std::size_t i = 0; i < world.size(); ++i)
        EXPECT_LT(lines[i].DistanceTo(world[i]), 1e-9) << i;

    // View-volume coordinates keep the depth, so this round trip must return the points
    // themselves.
    std::vector<ON_3dPoint> volume, back;
    context.CalcWorldToViewVolume(world, volume);
    context.CalcViewVolumeToWorld(volume, back);
    for (std::size_t i = 0; i < world.size(); ++i)
        EXPECT_LT(back[i].DistanceTo(world[i]), 1e-9) << i;

    // Clip coordinates are taken before the division by w. Dividing them must give the view-volume
    // values. With this projection w is minus the eye z, for example 5 for the first point at
    // world z = 0.
    std::vector<ON_4dPoint> clip;
    context.CalcWorldToClippingCoordinate(world, clip);
    for (std::size_t i = 0; i < world.size(); ++i) {
        EXPECT_NEAR(clip[i].x / clip[i].w, volume[i].x, 1e-12);
        EXPECT_NEAR(clip[i].w, -(modelView * world[i]).z, 1e-12); // w is the eye distance
    }
}

TEST_F(BitmapFrame, ScreenPointsMapToDeviceDepthZeroAndLinesToDepthOne)
{
    // With identity matrices world and device coordinates are the same, so the expected points can
    // be read off the window: (64, 64) is the centre (0, 0) and (128, 0) the top right corner (1,
    // 1).
    context.SetupMatrix(ON_Xform(1.0), ON_Xform(1.0), CRect(0, 0, 128, 128), nullptr);
    std::vector<ON_3dPoint> points;
    context.CalcScreenToWorld(std::vector<CPoint>{CPoint(64, 64), CPoint(128, 0)}, points);
    EXPECT_LT(points[0].DistanceTo(ON_3dPoint(0, 0, 0)), 1e-12);
    EXPECT_LT(points[1].DistanceTo(ON_3dPoint(1, 1, 0)), 1e-12);
    std::vector<ON_Line> lines;
    context.CalcScreenToWorld(std::vector<CPoint>{CPoint(64, 64)}, lines);
    EXPECT_LT(lines[0].to.DistanceTo(ON_3dPoint(0, 0, 1)), 1e-12);
}

// --- lights ----------------------------------------------------------------------

TEST_F(BitmapFrame, LightNumbersTakeSlotsUntilEightAreUsed)
{
    const vector3 direction(0, 0, -1);
    // Numbers 10 to 17 take GL_LIGHT0 to GL_LIGHT7 in turn. Light numbers are the caller's own
    // labels, not GL slots.
    for (std::size_t number = 10; number < 18; ++number)
        EXPECT_TRUE(context.SetupDirectionalLight(number, direction)) << number;
    EXPECT_TRUE(context.SetupDirectionalLight(12, direction)) << "a held number reuses its slot";
    float before[4];
    glGetLightfv(GL_LIGHT7, GL_POSITION, before);
    // The refused direction has x = 1 while the eight lights held have x = 0, so comparing x alone
    // shows whether the last slot was overwritten.
    EXPECT_FALSE(context.SetupDirectionalLight(99, vector3(1, 0, 0)));
    float after[4];
    glGetLightfv(GL_LIGHT7, GL_POSITION, after);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_FALSE(context.EraseLight(99));
    EXPECT_TRUE(context.EraseLight(13)); // slot 3 is free again
    // The vector3 overload normalises (2, 0, 0) and sets it as GL's position with its sign kept.
    // The ON_3dVector overload used in DirectionalSpotAndPointLightsSetTheirParameters reverses
    // the sign.
    EXPECT_TRUE(context.SetupDirectionalLight(99, vector3(2, 0, 0)));
    glGetLightfv(GL_LIGHT3, GL_POSITION, after);
    EXPECT_EQ((std::array<float, 4>{after[0], after[1], after[2], after[3]}), (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_FALSE(context.SetupDirectionalLight(static_cast<std::size_t>(-1), direction))
        << "a number that does not fit a slot is never held";
}

// GL transforms a light position by the model-view matrix current at the time of the call and
// returns it in eye space. With a rotated view loaded, (-1, 1, 5) normalised, about (-0.19, 0.19,
// 0.96), comes back only if that rotation does not act on it.
TEST_F(BitmapFrame, DefaultLightKeepsItsDirectionInEyeSpace)
{
    ON_Xform modelView(1.0);
    modelView.Rotation(0.7, ON_3dVector(1, 2, 3), ON_3dPoint(4, 5, 6));
    context.SetModelViewMatrix(modelView);
    ASSERT_TRUE(context.SetupDefaultLight());
    float position[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, position);
    ON_3dVector expected(-1, 1, 5);
    expected.Unitize();
    EXPECT_NEAR(position[0], expected.x, 1e-5);
    EXPECT_NEAR(position[1], expected.y, 1e-5);
    EXPECT_NEAR(position[2], expected.z, 1e-5);
    EXPECT_EQ(position[3], 0.0f);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    float ambient[4];
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(ambient[0], 0.1f);

    // Erasing must also blacken the light and the global ambient term. A second erase finds no
    // default light and reports false.
    ASSERT_TRUE(context.EraseDefaultLight());
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, ambient);
    EXPECT_EQ(ambient[0], 0.0f);
    float model[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, model);
    EXPECT_EQ(model[0], 0.0f);
    EXPECT_FALSE(context.EraseDefaultLight());
}

TEST_F(BitmapFrame, DirectionalSpotAndPointLightsSetTheirParameters)
{
    // The direction is the way the light travels, so GL's position is its reverse: (0, 0, -2)
    // becomes (0, 0, 1) with w = 0. Diffuse, ambient and specular each get a different pure
    // colour, so a mix-up between them would show. The final false leaves the light switched off.
    ASSERT_TRUE(context.SetupDirectionalLight(1, ON_3dVector(0, 0, -2), ON_Color(255, 0, 0), ON_Color(0, 255, 0),
                                              ON_Color(0, 0, 255), false));
    float v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{0, 0, 1, 0}));
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    EXPECT_EQ(v[0], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_EQ(v[1], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
    EXPECT_EQ(v[2], 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));

    // The angles are in radians. The cutoff of 0.6 becomes about 34.4 degrees, and the 0.5 gives
    // an exponent of about 2.65, with which the light falls to about 0.71 of its strength at 0.5
    // radians off the axis.
    ASSERT_TRUE(context.SetupSpotLight(2, vector3(1, 0.5f, 0.25f), 0.5f, 0.6f, vector3(0, 0, -3), vector3(1, 2, 3), 0));
    glGetLightfv(GL_LIGHT1, GL_SPOT_EXPONENT, v);
    EXPECT_NEAR(v[0], 0.5 * std::log(0.5) / std::log(std::cos(0.5)), 1e-4);
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, v);
    EXPECT_NEAR(v[0], 0.6 * 180.0 / 3.14159265358979, 1e-3);
    glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, v);
    EXPECT_NEAR(v[2], -1.0f, 1e-6);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, v);
    EXPECT_EQ(v[0], 0.5f);

    // One colour feeds several terms: ambient is 0.5 times it and specular 2 times it. Results
    // above one are kept (0.8 becomes 1.6), and alpha is set to 1 whatever the colour's own alpha
    // is.
    ASSERT_TRUE(context.SetupLight(3, 0.5f, vector4(0.2f, 0.4f, 0.8f, 0.3f), 2.0f, true));
    glGetLightfv(GL_LIGHT2, GL_AMBIENT, v);
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{0.1f, 0.2f, 0.4f, 1.0f}));
    glGetLightfv(GL_LIGHT2, GL_SPECULAR, v);
    EXPECT_EQ((std::array<float, 4>{v[0], v[1], v[2], v[3]}), (std::array<float, 4>{0.4f, 0.8f, 1.6f, 1.0f}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT2));
}

// --- materials ----------------------------------------------------------------------

TEST_F(BitmapFrame, TransparencyTestSkipsOneKindOfMaterialPerPass)
{
    struct Case {
        bool testOn;
        bool mode;
        double transparency;
        bool skip;
    };
    // With the test off nothing is skipped. With it on, mode false skips translucent materials and
    // mode true skips opaque ones, so two passes over a scene draw each material once.
    const Case cases[] = {
        {false, false, 0.5, false}, {true, false, 0.0, false}, {true, false, 0.5, true},
        {true, true, 0.0, true},    {true, true, 0.5, false},
    };
    const ON_Color grey(128, 128, 128);
    for (const Case& c : cases) {
        // The switches are set before SetupMaterial, the call that brings in the transparency they
        // are weighed against.
        context.EnableTransparencyTest(c.testOn);
        context.SetTransparencyTestMode(c.mode);
        context.SetupMaterial(10.0, c.transparency, grey, grey, grey, grey, GL_FRONT_AND_BACK);
        EXPECT_EQ(context.IsSkipDrawing(), c.skip) << c.testOn << c.mode << c.transparency;
    }
    context.InitGLStatus();
    EXPECT_FALSE(context.IsSkipDrawing());
}

TEST_F(BitmapFrame, MaterialIsSentOnlyWhenItChanges)
{
    const vector4 diffuse(0.5f, 0.25f, 1.0f, 0.75f);
    // The first argument scales the diffuse colour into the ambient one: 0.5 * (0.5, 0.25, 1.0)
    // gives (0.25, 0.125, 0.5). Alpha is not scaled and stays 0.75.
    context.SetupMaterial(0.5f, 20.0f, diffuse, vector4(0, 0, 0, 1), vector4(1, 1, 1, 1), GL_FRONT_AND_BACK);
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_AMBIENT), (std::array<float, 4>{0.25f, 0.125f, 0.5f, 0.75f}));
    EXPECT_EQ(MaterialOf(GL_BACK, GL_DIFFUSE), (std::array<float, 4>{0.5f, 0.25f, 1.0f, 0.75f}));

    const float other[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, other); // behind the cache's back
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 99.0f);
    context.SetupMaterial(0.5f, 20.0f, diffuse, vector4(0, 0, 0, 1), vector4(1, 1, 1, 1), GL_FRONT_AND_BACK);
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_DIFFUSE)[0], 0.1f) << "unchanged values are not sent again";
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_SHININESS)[0], 99.0f);
    // The cache now holds the foreign values, so the same material differs from it and is sent
    // again.
    context.SyncCachedGLStatus(true);
    context.SetupMaterial(0.5f, 20.0f, diffuse, vector4(0, 0, 0, 1), vector4(1, 1, 1, 1), GL_FRONT_AND_BACK);
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_DIFFUSE)[0], 0.5f);
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_SHININESS)[0], 20.0f);
}

// A mesh whose material differs between its sides sets each side on its own;
// the next mesh, with one material for both sides, must reach both. A value
// sent to one side says nothing about the other, nor does a re-read front.
TEST_F(BitmapFrame, EachSideKeepsTheMaterialLastSentToIt)
{
    // For an 's' step the shininess and face are ignored.
    struct Step {
        char colour; // 'r', 'g', 'b'; 's' re-reads the cache from GL
        float shininess;
        GLenum face;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        char front, back;
        float frontShininess, backShininess;
    };
    // Each sequence defeats a simpler cache. In the first, remembering just the last material sent
    // would see blue again and leave the front red. In the fourth, a re-read that took the front's
    // red for both sides would skip the last step and leave the back blue.
    const Case cases[] = {
        {"two-sided, then the back's material on both",
         {{'r', 10, GL_FRONT}, {'b', 50, GL_BACK}, {'b', 50, GL_FRONT_AND_BACK}}, 'b', 'b', 50, 50},
        {"two-sided, then the front's material on both",
         {{'r', 10, GL_FRONT}, {'b', 50, GL_BACK}, {'r', 10, GL_FRONT_AND_BACK}}, 'r', 'r', 10, 10},
        {"one side changed, then both as before",
         {{'r', 10, GL_FRONT_AND_BACK}, {'g', 20, GL_BACK}, {'r', 10, GL_FRONT_AND_BACK}}, 'r', 'r', 10, 10},
        {"two-sided, re-read, then the front's material on both",
         {{'r', 10, GL_FRONT}, {'b', 50, GL_BACK}, {'s', 0, 0}, {'r', 10, GL_FRONT_AND_BACK}}, 'r', 'r', 10, 10},
        {"the same side twice, then the other",
         {{'g', 20, GL_FRONT_AND_BACK}, {'r', 10, GL_FRONT}, {'r', 10, GL_FRONT}, {'r', 10, GL_BACK}}, 'r', 'r', 10,
         10},
    };
    const auto rgba = [](char colour) {
        return vector4(colour == 'r' ? 1.0f : 0.0f, colour == 'g' ? 1.0f : 0.0f, colour == 'b' ? 1.0f : 0.0f, 1.0f);
    };
    const vector4 none(0, 0, 0, 1);
    for (const Case& c : cases) {
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        // Grey with shininess 1 matches no step, and the sync puts it in the cache, so a case
        // cannot pass on values left over from the one before.
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1.0f);
        context.SyncCachedGLStatus(true);
        for (const Step& step : c.steps) {
            if (step.colour == 's')
                context.SyncCachedGLStatus(true);
            else
                context.SetupMaterial(0.5f, step.shininess, rgba(step.colour), none, none, step.face);
        }
        const vector4 front = rgba(c.front), back = rgba(c.back);
        EXPECT_EQ(MaterialOf(GL_FRONT, GL_DIFFUSE), (std::array<float, 4>{front.x, front.y, front.z, 1.0f}))
            << c.name;
        EXPECT_EQ(MaterialOf(GL_BACK, GL_DIFFUSE), (std::array<float, 4>{back.x, back.y, back.z, 1.0f})) << c.name;
        EXPECT_EQ(MaterialOf(GL_FRONT, GL_SHININESS)[0], c.frontShininess) << c.name;
        EXPECT_EQ(MaterialOf(GL_BACK, GL_SHININESS)[0], c.backShininess) << c.name;
    }
}

TEST_F(BitmapFrame, OpenNurbsMaterialMapsShineAndTransparency)
{
    ON_Material material;
    // Three quarters of full shine is expected to give 32, not the 96 of a straight scale to GL's
    // limit of 128. Transparency 0.25 becomes alpha 0.75 in both diffuse and specular, and 51 /
    // 255 is the 0.2.
    material.SetShine(ON_Material::MaxShine() * 0.75);
    material.SetTransparency(0.25);
    material.m_diffuse = ON_Color(255, 0, 51);
    material.m_specular = ON_Color(0, 255, 0);
    context.SetupMaterial(&material, GL_FRONT);
    EXPECT_FLOAT_EQ(MaterialOf(GL_FRONT, GL_SHININESS)[0], 32.0f);
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_DIFFUSE), (std::array<float, 4>{1.0f, 0.0f, 0.2f, 0.75f}));
    EXPECT_EQ(MaterialOf(GL_FRONT, GL_SPECULAR), (std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.75f}));
}

TEST_F(BitmapFrame, DefaultMaterialFollowsTheBackFaceSwitch)
{
    // The switch is static and shared with other tests, so it is restored at the end. Keep to
    // EXPECT checks in between: a failing ASSERT would return before the restore.
    const bool saved = VymMaterial::IsEnableDefaultBackFaceMaterial();
    // Side 0 is the front material and side 1 the back one.
    auto diffuseOf = [](int side) {
        const ON_Color c = VymMaterial::GetDefaultMaterial(side).m_diffuse;
        return static_cast<float>(c.FractionRed());
    };
    VymMaterial::EnableDefaultBackFaceMaterial(true);
    context.SetupDefaultMaterial();
    const float front = MaterialOf(GL_FRONT, GL_DIFFUSE)[0];
    EXPECT_FLOAT_EQ(front, diffuseOf(0));
    EXPECT_FLOAT_EQ(MaterialOf(GL_BACK, GL_DIFFUSE)[0], diffuseOf(1));

    VymMaterial::EnableDefaultBackFaceMaterial(false);
    context.SyncCachedGLStatus(true);
    const float marker[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    // Overwriting both sides and syncing makes the cache hold the marker, so the back must really
    // be sent. With the switch off it takes the front's material, side 0.
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, marker);
    context.SyncCachedGLStatus(true);
    context.SetupDefaultMaterial();
    EXPECT_FLOAT_EQ(MaterialOf(GL_BACK, GL_DIFFUSE)[0], diffuseOf(0));
    VymMaterial::EnableDefaultBackFaceMaterial(saved);
}

// --- clip planes ------------------------------------------------------------------

TEST_F(BitmapFrame, ClipPlanesAreRemovedInReverseOrder)
{
    const double equation[4] = {1, 0, 0, 0};
    // The returned value is the GL name of the plane, which is also what RemoveClipPlane takes.
    EXPECT_EQ(context.AddClipPlane(equation), static_cast<int>(GL_CLIP_PLANE0));
    EXPECT_EQ(context.AddClipPlane(equation), static_cast<int>(GL_CLIP_PLANE0 + 1));
    EXPECT_EQ(context.GetClipPlaneCount(), 2);
    context.RemoveClipPlane(GL_CLIP_PLANE0); // out of order: both stay on
    EXPECT_EQ(context.GetClipPlaneCount(), 1);
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
    EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + 1));
    // The count is now 1, which makes plane 0 the last one held, so the same call that switched
    // nothing off before does so now.
    context.RemoveClipPlane(GL_CLIP_PLANE0);
    EXPECT_EQ(context.GetClipPlaneCount(), 0);
    EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0));
    context.RemoveClipPlane(GL_CLIP_PLANE0);
    EXPECT_EQ(context.GetClipPlaneCount(), 0) << "never below zero";
}

// --- textures -----------------------------------------------------------------------

namespace {
// Reads level 0, whose first row is the bottom one. The caller gives the full size: 3 x 2 RGB
// texels are 18 bytes with rows packed without padding. Binding here bypasses the context's cache,
// so texture 0 is bound again afterwards, the state in which CreateTexture leaves GL.
std::vector<unsigned char> TextureRows(GLuint texture, GLenum format, int bytes)
{
    std::vector<unsigned char> data(static_cast<std::size_t>(bytes));
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return data;
}

GLint InternalFormat(GLuint texture)
{
    GLint format = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return format;
}
}

TEST_F(BitmapFrame, ImageTexturesStartWithTheBottomRow)
{
    for (int bpp : {24, 32, 8}) {
        CImage image;
        ASSERT_TRUE(image.Create(3, 2, bpp));
        if (bpp == 8) {
            // RGBQUAD lists blue first, so {40, 50, 60} is red 60, green 50, blue 40, the same
            // colour as the RGB(60, 50, 40) of the other depths. For 8 bits the pixels hold table
            // indices.
            RGBQUAD table[2] = {{0, 0, 0, 0}, {40, 50, 60, 0}};
            image.SetColorTable(0, 2, table);
            for (int x = 0; x < 3; ++x)
                *static_cast<unsigned char*>(image.GetPixelAddress(x, 1)) = 1; // bottom row: entry 1
        } else {
            for (int x = 0; x < 3; ++x)
                image.SetPixel(x, 1, RGB(60, 50, 40)); // bottom row
        }
        const GLuint texture = context.CreateTexture(image, true);
        ASSERT_NE(texture, 0u);
        // A row is 3 texels of 3 bytes, so byte 9 starts the second row, the image's top one.
        // CImage counts y from the top and GL from the bottom, hence y = 1 comes first.
        const auto rgb = TextureRows(texture, GL_RGB, 18);
        EXPECT_EQ(rgb[0], 60) << bpp;
        EXPECT_EQ(rgb[1], 50) << bpp;
        EXPECT_EQ(rgb[2], 40) << bpp;
        EXPECT_EQ(rgb[9], 0) << bpp; // top row black
        EXPECT_EQ(InternalFormat(texture), GL_RGB) << bpp;
        EXPECT_TRUE(context.DeleteTexture(texture));
        EXPECT_FALSE(glIsTexture(texture));
    }
    CImage alpha;
    // The alpha channel together with a false second argument gives an RGBA texture; the opaque
    // images above were stored as RGB.
    ASSERT_TRUE(alpha.Create(2, 2, 32, CImage::createAlphaChannel));
    const GLuint translucent = context.CreateTexture(alpha, false);
    EXPECT_EQ(InternalFormat(translucent), GL_RGBA);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "texture creation leaves texture 0 bound";
}

TEST_F(BitmapFrame, AnImageBeyondTheTextureSizeLimitIsShrunkToFitNotLeftEmpty)
{
    // GL takes no texture wider or taller than its limit: such an image is
    // drawn smaller rather than leaving the mesh untextured without a word.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    ASSERT_GT(limit, 0);
    struct Case {
        const char* what;
        int width, height, bpp;
    };
    // Three texels over the limit are enough to force shrinking. The other side is just 2 texels,
    // and scaling must not bring it down to zero.
    for (const Case& c : {Case{"wide", limit + 3, 2, 24}, Case{"tall", 2, limit + 3, 32}}) {
        CImage image;
        ASSERT_TRUE(image.Create(c.width, c.height, c.bpp));
        // Red on the left or bottom half, blue on the other.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // Image rows count from the top, so y >= height / 2 is the bottom half. That puts
                // red at GL's first texel in both shapes and blue at its last.
                const bool first = c.width > c.height ? x < c.width / 2 : y >= c.height / 2;
                image.SetPixel(x, y, first ? RGB(255, 0, 0) : RGB(0, 0, 255));
            }
        const GLuint texture = context.CreateTexture(image, true);
        ASSERT_NE(texture, 0u);
        GLint width = 0, height = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        EXPECT_GT(width, 0) << c.what;
        EXPECT_GT(height, 0) << c.what;
        EXPECT_LE(width, limit) << c.what;
        EXPECT_LE(height, limit) << c.what;
        // An empty texture has already failed the checks above; the guard keeps the code below
        // from indexing an empty vector.
        if (width > 0 && height > 0) {
            std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
            EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<int, 3>{255, 0, 0})) << c.what;
            const std::size_t last = rgb.size() - 3;
            EXPECT_EQ((std::array<int, 3>{rgb[last], rgb[last + 1], rgb[last + 2]}), (std::array<int, 3>{0, 0, 255}))
                << c.what;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // GL keeps an error until it is asked for, so this also covers the upload inside
        // CreateTexture, where too large a size would raise one.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        context.DeleteTexture(texture);
    }
}

TEST_F(BitmapFrame, ColourArrayTexturesKeepStorageOrder)
{
    // The first extent is the texture's width and the second its height, but texels are taken in
    // memory order, where the last index runs fastest. colors[0][1] is therefore the second texel
    // of the first row, and colors[1][2], element 1 * 3 + 2 = 5, starts at byte 20. The alpha
    // bytes 0, 10 and 200 arrive unchanged.
    boost::multi_array<ON_Color, 2> colors(boost::extents[2][3]);
    colors[0][0] = ON_Color(255, 0, 0, 0);
    colors[0][1] = ON_Color(0, 255, 0, 10);
    colors[1][2] = ON_Color(0, 0, 255, 200);
    const GLuint texture = context.CreateTexture(colors, false);
    GLint width = 0, height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    const auto rgba = TextureRows(texture, GL_RGBA, 24);
    EXPECT_EQ((std::array<int, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), (std::array<int, 4>{255, 0, 0, 0}));
    EXPECT_EQ((std::array<int, 4>{rgba[4], rgba[5], rgba[6], rgba[7]}), (std::array<int, 4>{0, 255, 0, 10}));
    EXPECT_EQ((std::array<int, 4>{rgba[20], rgba[21], rgba[22], rgba[23]}), (std::array<int, 4>{0, 0, 255, 200}));
    EXPECT_EQ(InternalFormat(context.CreateTexture(colors, true)), GL_RGB);
}

TEST(RenderingTextures, QueuedTexturesGoAtTheNextResettingFrame)
{
    // The surface is declared first so that it outlives the context drawing on it. The test opens
    // its own frames because the fixture's is already open when a test body starts.
    VyTest::BitmapSurface surface(4, 4);
    VyvRenderingContext context(true, 0, nullptr);
    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture only once it is bound; without this glIsTexture would be
    // false from the start and the last check would prove nothing.
    context.BindTexture2D(texture);
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
    context.SetUnusedTexture(texture);
    // The second argument true keeps the state of the frame before, and such a frame does not
    // empty the queue. The next one, begun with false, deletes the texture.
    ASSERT_TRUE(context.BeginDraw(&surface.dc, true));
    EXPECT_TRUE(glIsTexture(texture)) << "a keep-state frame leaves the queue";
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
    ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
    EXPECT_FALSE(glIsTexture(texture));
    ASSERT_TRUE(context.EndDraw(&surface.dc, false));
}

TEST_F(BitmapFrame, MipmappedTexturesGetMipmapFiltering)
{
    // Must come before CreateTexture, which builds the levels and sets the filter.
    context.EnableMipmap(true);
    boost::multi_array<ON_Color, 2> colors(boost::extents[4][4]);
    const GLuint texture = context.CreateTexture(colors, true);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_LINEAR);
    GLint levelWidth = 0;
    // A 4 x 4 texture has levels 4, 2 and 1 wide. Level 2 would report width 0 if the chain had
    // not been built down to the end.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelWidth);
    EXPECT_EQ(levelWidth, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
}
