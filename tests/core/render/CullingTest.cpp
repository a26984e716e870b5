/*
 * Decides for boxes, triangles and segments whether they meet the view volume, from plain cases to
 * ones that only touch it. The box tests load GL matrices and then call CullObject, which derives
 * the volume from whatever matrices are current and leaves its corners in the record that
 * GetCullInfo returns. Matrices must therefore be set before the call and corners read after it.
 * The triangle and segment helpers work on plain coordinates and are tested without a rendering
 * frame.
 */
#include "RenderFixture.h"

#include "core/render/ViewVolumeTests.h"
#include "platform/opennurbs/ON_BoundingBox.h"

#include <GL/glew.h>

#include <cmath>

using namespace Vy;
using VyTest::BitmapFrame;

namespace {

// The lower corner comes first, then the upper one; the values are passed on without sorting.
ON_BoundingBox Box(double x0, double y0, double z0, double x1, double y1, double z1)
{
    return ON_BoundingBox(ON_3dPoint(x0, y0, z0), ON_3dPoint(x1, y1, z1));
}

// Identity model-view, then load() on an identity projection (it may go on
// to the model-view).
void LoadProjection(void (*load)())
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    // glOrtho and glFrustum multiply onto the current matrix, so without this reset each load
    // would combine with the projection before it.
    glLoadIdentity();
    load();
    // Model-view is left current whatever load() selected, so a glTranslated in a test moves the
    // model and not the projection.
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

TEST_F(BitmapFrame, CullingSpansTheWholeDepthRangeOfTheDevice)
{
    // Orthographic: x, y in [-1, 1], z from -1 (near) to -10 (far).
    LoadProjection([] { glOrtho(-1, 1, -1, 1, 1, 10); });
    // This is bound before the first CullObject, so the corner checks below depend on it referring
    // to the live record, not to a copy.
    const auto& info = context.GetCullInfo();
    // With near 1 and far 10, z = -1.5 and -2 map to device depths of about -0.89 and -0.78. A
    // test that took the depth range as 0 to 1 would lose this box.
    EXPECT_EQ(context.CullObject(Box(-0.5, -0.5, -2, 0.5, 0.5, -1.5)), VyvRenderingContext::CULL_VISIBLE)
        << "a box in the nearer half of the volume";
    // Corner 0 is on the near plane and corner 7 on the far plane, given in model coordinates.
    EXPECT_NEAR(info.corners[0].z, -1.0, 1e-5) << "the near corners lie on the near plane";
    EXPECT_NEAR(info.corners[7].z, -10.0, 1e-5);
    EXPECT_EQ(context.CullObject(Box(-0.5, -0.5, -0.9, 0.5, 0.5, 0.0)), VyvRenderingContext::CULL_OUTSIDE)
        << "in front of the near plane";
    EXPECT_EQ(context.CullObject(Box(-0.5, -0.5, -12, 0.5, 0.5, -10.5)), VyvRenderingContext::CULL_OUTSIDE);
    EXPECT_EQ(context.CullObject(Box(2, -0.5, -5, 3, 0.5, -4)), VyvRenderingContext::CULL_OUTSIDE) << "beside";
}

TEST_F(BitmapFrame, CullingFindsBoxesThatHoldOrCrossTheVolumeWithoutACornerInIt)
{
    LoadProjection([] { glFrustum(-1, 1, -1, 1, 1, 10); });
    // All eight corners of this box lie outside the volume, so testing box corners alone would
    // reject it. Here the volume's corners are inside the box.
    EXPECT_EQ(context.CullObject(Box(-50, -50, -20, 50, 50, 5)), VyvRenderingContext::CULL_VISIBLE)
        << "a box around the whole volume";
    // Here neither solid holds a corner of the other: at depth 4 the volume is 4 to each side,
    // while the bar is 50 long and only 0.1 high. Only the crossing of edges and faces shows the
    // overlap.
    EXPECT_EQ(context.CullObject(Box(-50, -0.1, -5, 50, 0.1, -4)), VyvRenderingContext::CULL_VISIBLE)
        << "a bar through the volume";
    EXPECT_EQ(context.CullObject(Box(-0.2, -0.2, -5, 0.2, 0.2, -4)), VyvRenderingContext::CULL_VISIBLE);
}

TEST_F(BitmapFrame, CullingSeesABoxBesideAnEdgeOfTheVolumeAsOutside)
{
    // Turned 45 degrees about z, a box near the volume's corner edge is a
    // diamond whose corners lie outside different planes (no plane has them
    // all), yet no edge of either solid crosses the other.
    LoadProjection([] {
        glOrtho(-2, 2, -2, 2, 1, 10);
        glMatrixMode(GL_MODELVIEW);
        glRotated(45, 0, 0, 1);
    });
    // The turn takes (c, 0) to (3, 3), and the box becomes a diamond reaching 1.2 from there along
    // x and y. Its corner (1.8, 3) is within x <= 2 but beyond y = 2. The volume's corner (2, 2)
    // is 1 + 1 = 2 away in that measure, more than 1.2, so the two are apart; tripled to 3.6, the
    // diamond covers it.
    const double c = 3.0 * std::sqrt(2.0);
    const double s = 1.2 / std::sqrt(2.0);
    EXPECT_EQ(context.CullObject(Box(c - s, -s, -5, c + s, s, -4)), VyvRenderingContext::CULL_OUTSIDE);
    EXPECT_EQ(context.CullObject(Box(c - 3 * s, -3 * s, -5, c + 3 * s, 3 * s, -4)), VyvRenderingContext::CULL_VISIBLE)
        << "grown, it reaches into the volume";
}

TEST_F(BitmapFrame, TheCullingRecordFollowsTheMatrices)
{
    LoadProjection([] { glOrtho(-1, 1, -1, 1, 1, 10); });
    // The box does not matter here; the call is made to fill the record with the volume's corners.
    context.CullObject(Box(0, 0, 0, 1, 1, 1));
    const ON_3dPoint before = context.GetCullInfo().corners[0];
    glMatrixMode(GL_MODELVIEW);
    glTranslated(5, 0, 0);
    // The translation takes this box to x from 4.5 to 5.5, outside the volume. Seen in model
    // coordinates the volume itself has moved by -5, which is why the box around x = -5 is
    // visible.
    EXPECT_EQ(context.CullObject(Box(-0.5, -0.5, -3, 0.5, 0.5, -2)), VyvRenderingContext::CULL_OUTSIDE);
    EXPECT_NEAR(context.GetCullInfo().corners[0].x, before.x - 5.0, 1e-5);
    EXPECT_EQ(context.CullObject(Box(-5.5, -0.5, -3, -4.5, 0.5, -2)), VyvRenderingContext::CULL_VISIBLE);
}

TEST(ViewVolumeTests, TrianglesMeetTheCubeByTheirAreaNotOnlyByCornersAndEdges)
{
    struct Case {
        ON_3dPoint a, b, c;
        bool meets;
        const char* what;
    };
    // The cube runs from -1 to 1 on each axis, and touching it counts as meeting. In the case
    // beyond the corner edge, x + y is at least 2.1 while the cube reaches only 2, yet no single
    // face of the cube has the whole triangle outside.
    const Case cases[] = {
        {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, true, "inside"},
        {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, true, "around the cube's section"},
        // In the plane z = 3x + 2.5: its section of the cube (x from -1 to
        // -0.5) lies inside the triangle, whose corners and edges all stay
        // outside the cube and whose x-y projection misses (0, 0).
        {{-1.3, -6, -1.4}, {-1.3, 6, -1.4}, {-0.2, 0, 1.9}, true, "crossing with every corner and edge outside"},
        {{2.1, 0, 0}, {0, 2.1, 0}, {2.1, 2.1, 0}, false, "beyond the corner edge"},
        {{-3, -3, 1.5}, {3, -3, 1.5}, {0, 3, 1.5}, false, "above"},
        {{1, 1, 1}, {2, 2, 2}, {3, 1, 2}, true, "touching a corner"},
        {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, true, "a point inside"},
        {{5, 5, 5}, {5, 5, 5}, {6, 6, 6}, false, "a degenerate one outside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleMeetsDeviceCube(c.a, c.b, c.c), c.meets) << c.what;
    // Comparisons with NaN are false, so a test that only looks for a separating axis would find
    // none and report a hit. The expected answer is no.
    const double nan = std::nan("");
    EXPECT_FALSE(TriangleMeetsDeviceCube({nan, 0, 0}, {0, 0, 0}, {0, 1, 0}));
}

TEST(ViewVolumeTests, TrianglesAreClippedAtTheNearPlane)
{
    // Clip coordinates with w = 1: the near plane is z = -1.
    const ON_4dPoint front1(0, 0, 0, 1), front2(1, 0, 0, 1), front3(0, 1, 0, 1);
    const ON_4dPoint behind1(0, 0, -3, 1), behind2(1, 0, -3, 1);
    EXPECT_EQ(ClipTriangleAtNearPlane(front1, front2, front3).size(), 3u);
    // Cutting off one corner leaves two corners and adds two cut points, so four points come back.
    // With two corners behind, one corner and two cut points remain.
    const auto one = ClipTriangleAtNearPlane(behind1, front2, front3);
    ASSERT_EQ(one.size(), 4u);
    for (const ON_3dPoint& p : one)
        EXPECT_GE(p.z, -1.0 - 1e-12);
    const auto two = ClipTriangleAtNearPlane(behind1, behind2, front3);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NEAR(two[0].z, -1.0, 1e-12);
    EXPECT_TRUE(ClipTriangleAtNearPlane(behind1, behind2, ON_4dPoint(0, 1, -3, 1)).empty());
    // Perspective division.
    const auto divided = ClipTriangleAtNearPlane({2, 2, 0, 2}, {4, 0, 0, 4}, {0, 6, 0, 2});
    ASSERT_EQ(divided.size(), 3u);
    EXPECT_DOUBLE_EQ(divided[0].x, 1.0);
    EXPECT_DOUBLE_EQ(divided[2].y, 3.0);
}

TEST(ViewVolumeTests, SegmentsCrossQuadsInsideOrOnTheirBorder)
{
    const std::array<ON_3dPoint, 4> quad = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                            ON_3dPoint(0, 1, 0)};
    const ON_PlaneEquation plane(0, 0, 1, 0);
    EXPECT_TRUE(SegmentCrossesQuad({0.5, 0.5, -1}, {0.5, 0.5, 1}, plane, quad));
    EXPECT_TRUE(SegmentCrossesQuad({1, 0.5, -1}, {1, 0.5, 1}, plane, quad)) << "on the border";
    EXPECT_TRUE(SegmentCrossesQuad({0.5, 0.5, 0}, {0.5, 0.5, 1}, plane, quad)) << "ending on the face";
    EXPECT_FALSE(SegmentCrossesQuad({1.5, 0.5, -1}, {1.5, 0.5, 1}, plane, quad));
    EXPECT_FALSE(SegmentCrossesQuad({0.5, 0.5, 1}, {0.5, 0.5, 2}, plane, quad));
    // A segment within the plane does not count as crossing, even though it runs right through the
    // quad.
    EXPECT_FALSE(SegmentCrossesQuad({0, 0.5, 0}, {1, 0.5, 0}, plane, quad)) << "lying in the plane";
    std::array<ON_3dPoint, 4> reversed = quad;
    // Swapping corners 1 and 3 walks the same square the other way round, while the plane's normal
    // stays as it was.
    std::swap(reversed[1], reversed[3]);
    EXPECT_TRUE(SegmentCrossesQuad({0.5, 0.5, -1}, {0.5, 0.5, 1}, plane, reversed)) << "either winding";
}

// Geometry lying exactly on the volume's boundary (a point on the near plane,
// a volume corner, a sheet on the far plane) is drawn by GL, so culling keeps
// it; near the origin and 1e6 away from it.
TEST_F(BitmapFrame, CullingKeepsBoxesThatTouchTheVolume)
{
    struct Case {
        const char* what;
        ON_3dPoint lo, hi;
        VyvRenderingContext::CullState expected;
    };
    // This volume is as wide to each side as it is deep: the far corners are at 10, and at depth 2
    // the left side is at x = -2. A sheet ending there touches it, one ending at -2.01 does not.
    const Case cases[] = {
        {"point on the near plane", {0, 0, -1}, {0, 0, -1}, VyvRenderingContext::CULL_VISIBLE},
        {"near corner of the volume", {-1, -1, -1}, {-1, -1, -1}, VyvRenderingContext::CULL_VISIBLE},
        {"far corner of the volume", {10, 10, -10}, {10, 10, -10}, VyvRenderingContext::CULL_VISIBLE},
        {"sheet on the far plane", {-20, -20, -10}, {20, 20, -10}, VyvRenderingContext::CULL_VISIBLE},
        {"sheet touching the left side", {-5, -0.5, -2}, {-2, 0.5, -2}, VyvRenderingContext::CULL_VISIBLE},
        {"point beyond the far plane", {0, 0, -10.01}, {0, 0, -10.01}, VyvRenderingContext::CULL_OUTSIDE},
        {"point before the near plane", {0, 0, -0.99}, {0, 0, -0.99}, VyvRenderingContext::CULL_OUTSIDE},
        {"sheet beside the left side", {-5, -0.5, -2}, {-2.01, 0.5, -2}, VyvRenderingContext::CULL_OUTSIDE},
    };
    for (const double offset : {0.0, 1e6}) {
        LoadProjection([] { glFrustum(-1, 1, -1, 1, 1, 10); });
        // The translation cancels the shift added to the boxes, so the expected states stay the
        // same. What changes is the rounding, which at 1e6 must not push touching boxes outside.
        glTranslated(-offset, -offset, -offset);
        const ON_3dVector shift(offset, offset, offset);
        for (const Case& c : cases)
            EXPECT_EQ(context.CullObject(ON_BoundingBox(c.lo + shift, c.hi + shift)), c.expected)
                << c.what << " at " << offset;
    }
}
