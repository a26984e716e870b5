// Whether a mesh can be seen: counted samples on the GPU, or its triangles
// against the device cube.
#include "RenderFixture.h"

#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Xform.h"

#include <GL/glew.h>

#include <stdexcept>

using namespace Vy;
using VyTest::BitmapSurface;

namespace {

using Index = VyaMeshPrimitive::TriangleIndex;

boost::intrusive_ptr<VyaMesh> Triangle(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<std::vector<ON_3dPoint>>(std::vector<ON_3dPoint>{a, b, c}));
    mesh->SetVertexIndexArray(std::make_shared<std::vector<Index>>(std::vector<Index>{Index(0, 1, 2)}));
    return mesh;
}

// glFrustum(-1, 1, -1, 1, 1, 10) as a transform.
ON_Xform Frustum()
{
    ON_Xform xf(1.0);
    xf.m_xform[2][2] = -11.0 / 9.0;
    xf.m_xform[2][3] = -20.0 / 9.0;
    xf.m_xform[3][2] = -1.0;
    xf.m_xform[3][3] = 0.0;
    return xf;
}

// A frame on a small bitmap whose context draws for a view of either
// projection kind; the stored projection is identity (orthographic: device
// coordinates are model coordinates) or Frustum().
class OcclusionFrame : public ::testing::Test {
protected:
    // The model-view matrix is identity, so mesh coordinates are eye coordinates. The hook
    // captures the flag by value because it is called after this function has returned.
    void Open(bool perspective)
    {
        context = std::make_unique<VyvRenderingContext>(
            true, 0, VyvRenderingContext::ViewHooks([perspective] { return perspective; }, [] {}));
        ASSERT_TRUE(context->BeginDraw(&surface.dc, false));
        context->SetupMatrix(ON_Xform(1.0), perspective ? Frustum() : ON_Xform(1.0), CRect(0, 0, 64, 48), nullptr);
    }
    void TearDown() override
    {
        // A test whose frame did not open has nothing to end here.
        if (VyvRenderingContext::IsDrawing())
            context->EndDraw(&surface.dc, false);
    }

    // Declared before the context, so it is destroyed after it. The context is made in Open, where
    // the kind of projection is known.
    BitmapSurface surface{64, 48};
    std::unique_ptr<VyvRenderingContext> context;
};

struct Case {
    const char* what;
    ON_3dPoint a, b, c;
    bool culled;
};

} // namespace

TEST_F(OcclusionFrame, OrthographicTrianglesAreSeenWhenTheyMeetTheDeviceCube)
{
    Open(false);
    // Testing corners alone would cull the second and third rows, which have no corner in the cube
    // but pass through it. Touching counts as seen: x = 1 lies on the face and is kept, x = 2 is
    // culled.
    const Case cases[] = {
        {"inside", {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}, false},
        {"around the cube, every corner outside", {-10, -10, 0}, {10, -10, 0}, {0, 10, 0}, false},
        {"an edge across the cube", {-5, 0, 0}, {5, 0, 0}, {5, 0.5, 3}, false},
        {"touching a face", {1, -0.5, 0}, {3, -0.5, 0}, {1, 0.5, 0}, false},
        {"beside", {2, -0.5, 0}, {3, -0.5, 0}, {2, 0.5, 0}, true},
        {"in front of the near plane", {-0.5, -0.5, -1.5}, {0.5, -0.5, -1.5}, {0, 0.5, -1.5}, true},
        {"beyond a corner of the cube, its plane cutting the cube", {1.5, 3, 0}, {3, 1.5, 0}, {3, 3, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context->IsOcclusionCulled(*Triangle(c.a, c.b, c.c), false), c.culled) << c.what;
}

TEST_F(OcclusionFrame, PerspectiveTrianglesAreClippedAtTheNearPlaneBeforeTheTest)
{
    Open(true);
    // Here w = -z, so a corner at z = 5 has w = -5, and dividing by it would mirror the point; at
    // z = 0 there is nothing to divide by. Clipping at z = -1 comes first. Beside the volume, (5,
    // 0, -2) lands at 5 / 2 = 2.5, and the edges to z = 3 meet the near plane at x = 5, outside
    // again. At z = -20 the device depth is 10 / 9, past the far plane.
    const Case cases[] = {
        {"in front, inside", {-0.5, -0.5, -5}, {0.5, -0.5, -5}, {0, 0.5, -5}, false},
        {"one corner behind the eye, the front part crossing the volume", {-20, 0, -5}, {20, 0, -5}, {0, 0, 5}, false},
        {"two corners behind the eye, the front part inside", {0, 0, -5}, {0.2, 0, 5}, {-0.2, 0, 5}, false},
        {"wholly behind the eye", {-0.5, -0.5, 2}, {0.5, -0.5, 2}, {0, 0.5, 2}, true},
        {"behind the eye in the eye plane", {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}, true},
        {"reaching behind the eye beside the volume", {5, 0, -2}, {5, 1, 3}, {5, -1, 3}, true},
        {"beyond the far plane", {-0.5, -0.5, -20}, {0.5, -0.5, -20}, {0, 0.5, -20}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context->IsOcclusionCulled(*Triangle(c.a, c.b, c.c), false), c.culled) << c.what;
}

TEST_F(OcclusionFrame, TheGeometricTestNeedsTheContextsView)
{
    // Made without view hooks, so the context cannot tell which kind of projection it draws for.
    VyvRenderingContext viewless(true, 0, nullptr);
    ASSERT_TRUE(viewless.BeginDraw(&surface.dc, false));
    EXPECT_THROW(viewless.IsOcclusionCulled(*Triangle({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), false), std::logic_error);
    // Ended by hand, since TearDown ends frames through the fixture's context, which this test
    // leaves empty.
    viewless.EndDraw(&surface.dc, false);
}

TEST_F(OcclusionFrame, TheSampleQueryCountsWhatReachesTheViewportAndRestoresTheWrites)
{
    Open(false);
    struct QueryCase {
        const char* what;
        ON_3dPoint a, b, c;
        bool culled;
        bool depthMask;
    };
    const QueryCase cases[] = {
        {"inside, depth writes on", {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}, false, true},
        {"inside, depth writes off", {-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0, 0.5, 0}, false, false},
        {"outside", {2, -0.5, 0}, {3, -0.5, 0}, {2, 0.5, 0}, true, true},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Switched off beforehand, so finding it on afterwards shows that the query itself turned
        // it on.
        context->DisableDepthTest();
        glDepthMask(c.depthMask ? GL_TRUE : GL_FALSE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // White on black, so colour written by the query would show at the pixel read below.
        glColor4f(1, 1, 1, 1);
        EXPECT_EQ(context->IsOcclusionCulled(*Triangle(c.a, c.b, c.c), true), c.culled);
        EXPECT_TRUE(context->IsEnabledDepthTest()) << "depth testing is on afterwards, whatever before";
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        // The mask must return to what this row set, which is why the inside triangle is run with
        // writes on and off.
        EXPECT_EQ(mask == GL_TRUE, c.depthMask);
        GLboolean colorMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
        EXPECT_TRUE(colorMask[0] && colorMask[1] && colorMask[2] && colorMask[3]);
        // (32, 24) is the middle of the 64 x 48 picture, device point (0, 0), which the inside
        // triangle covers.
        EXPECT_EQ(VyTest::ReadPixelRGBA(32, 24)[0], 0) << "the query draws no colour";
    }
}
