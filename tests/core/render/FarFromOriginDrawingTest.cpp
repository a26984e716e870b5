// Drawing far from the model origin: the rendering context measures packed
// positions from an origin of their own and draws them under its model-view
// matrix translated there in double precision; data near the model origin
// is packed as it always was.
#include "BufferContents.h"
#include "RenderFixture.h"
#include "ScreenPixels.h"

#include "core/model/VyuLimitPlane.h"
#include "core/render/DrawingOrigin.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Vy;

namespace {

using Index = VyaMeshPrimitive::TriangleIndex;

// The rectangle of w x h centred on c in the XY directions.
VyuLimitPlane Rectangle(const ON_3dPoint& c, double w, double h)
{
    VyuLimitPlane plane(ON_Plane(c, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0)));
    plane.SetWidth(w);
    plane.SetHeight(h);
    return plane;
}

// One triangle with corners a, a + (w, 0), a + (0, h).
boost::intrusive_ptr<VyaMesh> Triangle(const ON_3dPoint& a, double w, double h)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<std::vector<ON_3dPoint>>(
        std::vector<ON_3dPoint>{a, a + ON_3dVector(w, 0, 0), a + ON_3dVector(0, h, 0)}));
    mesh->SetVertexIndexArray(std::make_shared<std::vector<Index>>(std::vector<Index>{{0, 1, 2}}));
    return mesh;
}

class FarDrawingFrame : public VyTest::BitmapFrame {
protected:
    void SetUp() override
    {
        VyTest::BitmapFrame::SetUp();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.DisableLighting();
        context.SetColor(ON_Color(255, 255, 255, 255));
    }

    // 60 pixels per unit, with model point `at` at the lower-left corner.
    void LookAt(const ON_3dPoint& at)
    {
        ON_Xform follow;
        follow.Translation(-at.x, -at.y, -at.z);
        context.SetModelViewMatrix(ON_Xform(60.0) * follow);
    }

    VyTest::ScreenPixels Picture(const ON_3dPoint& at, const std::function<void(const ON_3dVector&)>& draw)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        LookAt(at);
        draw(at - ON_3dPoint(0, 0, 0));
        glFinish();
        return VyTest::ScreenPixels::Read(kWidth, kHeight);
    }
};

} // namespace

TEST(DrawingOrigin, IsTheModelOriginNearItAndTheBoxCentreFarFromIt)
{
    const auto originOf = [](std::initializer_list<ON_3dPoint> points) {
        DrawingOrigin origin;
        for (const ON_3dPoint& p : points)
            origin.Add(p);
        return origin.Get();
    };
    EXPECT_EQ(originOf({}), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(originOf({{0, 0, 0}}), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(originOf({{2, 3, 0}, {14, 13, 0}}), ON_3dPoint(0, 0, 0)) << "within its own size of the origin";
    EXPECT_EQ(originOf({{30, 0, 0}, {40, 2, 0}}), ON_3dPoint(0, 0, 0)) << "four times its size away";
    EXPECT_EQ(originOf({{31, 0, 0}, {41, 2, 0}}), ON_3dPoint(36, 1, 0));
    EXPECT_EQ(originOf({{1e8, 1e8, 1e8}, {1e8 + 1, 1e8 + 2, 1e8 + 3}}), ON_3dPoint(1e8 + 0.5, 1e8 + 1, 1e8 + 1.5));
    EXPECT_EQ(originOf({{5, 5, 5}}), ON_3dPoint(5, 5, 5)) << "a single point away from the origin";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(originOf({{nan, 0, 0}, {1e6, 1e6, 0}, {1e6 + 2, 1e6, 0}}), ON_3dPoint(1e6 + 1, 1e6, 0))
        << "non-finite points are passed over";
    EXPECT_EQ(originOf({{nan, 1e6, 0}}), ON_3dPoint(0, 0, 0));
}

// The buffer of a mesh near the origin holds its positions as they are; one
// far from it holds them from its own origin, which its header carries.
TEST_F(FarDrawingFrame, BuffersCarryTheOriginTheirPositionsAreMeasuredFrom)
{
    VyvVboHolder near;
    context.DrawMesh(Triangle({2, 2, 0}, 12, 12).get(), boost::none, near, boost::none, boost::none);
    EXPECT_EQ(near.second.origin, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(VyTest::FloatContents(near), (std::vector<float>{2, 2, 0, 14, 2, 0, 2, 14, 0}));

    VyvVboHolder far;
    context.DrawMesh(Triangle({1e8 + 2, 1e8 + 2, 1e8}, 12, 12).get(), boost::none, far, boost::none, boost::none);
    EXPECT_EQ(far.second.origin, ON_3dPoint(1e8 + 8, 1e8 + 8, 1e8));
    EXPECT_EQ(VyTest::FloatContents(far), (std::vector<float>{-6, -6, 0, 6, -6, 0, -6, 6, 0}));
}

// The translation to a drawing's origin is undone afterwards: GL's matrix,
// the context's matrix and the matrix mode are as they were.
TEST_F(FarDrawingFrame, TheModelViewMatrixIsPutBackAfterADrawFromAnOrigin)
{
    LookAt({1e6, 1e6, 0});
    const ON_Xform before = context.GetModelViewMatrix();
    GLfloat gl[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    glMatrixMode(GL_PROJECTION);
    VyvVboHolder cache;
    context.DrawMesh(Triangle({1e6 + 0.1, 1e6 + 0.1, 0}, 0.2, 0.2).get(), boost::none, cache, boost::none,
                     boost::none);
    context.DrawLine({1e6 + 0.1, 1e6 + 0.5, 0}, {1e6 + 0.6, 1e6 + 0.5, 0});
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    glMatrixMode(GL_MODELVIEW);
    GLfloat after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(gl, gl + 16));
    EXPECT_EQ(std::memcmp(&context.GetModelViewMatrix(), &before, sizeof before), 0);
    EXPECT_EQ(context.CurrentModelViewMatrix().m_xform[0][3], before.m_xform[0][3])
        << "GL still holds the context's own matrix";
}

// What the context draws itself, far from the origin and zoomed in, looks
// as it does at the origin.
TEST_F(FarDrawingFrame, EveryDrawingOfTheContextLandsWhereItsPositionsLie)
{
    const struct {
        std::string what;
        std::function<void(VyvRenderingContext&, const ON_3dVector&)> draw;
    } cases[] = {
        {"a mesh from a cache",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             VyvVboHolder cache;
             auto mesh = Triangle(ON_3dPoint(0.103, 0.113, 0) + d, 0.571, 0.487);
             rc.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
             glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
             rc.DrawMesh(nullptr, boost::none, cache, boost::none, boost::none);
         }},
        {"a line set",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             rc.DrawLineSet({ON_Line(ON_3dPoint(0.107, 0.613, 0) + d, ON_3dPoint(0.981, 0.077, 0) + d)}, boost::none,
                            boost::none, boost::none);
         }},
        {"a polyline",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             rc.DrawPolyline({ON_3dPoint(0.113, 0.091, 0) + d, ON_3dPoint(0.517, 0.683, 0) + d,
                              ON_3dPoint(0.953, 0.207, 0) + d},
                             boost::none);
         }},
        {"points in double precision",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             glPointSize(3);
             rc.DrawPointSet({ON_3dPoint(0.213, 0.291, 0) + d, ON_3dPoint(0.817, 0.383, 0) + d}, boost::none,
                             boost::none, boost::none, boost::none, boost::none, boost::none);
             glPointSize(1);
         }},
        {"a line and a point",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             rc.DrawLine(ON_3dPoint(0.131, 0.707, 0) + d, ON_3dPoint(0.887, 0.093, 0) + d);
             glPointSize(5);
             rc.DrawPoint(ON_3dPoint(0.611, 0.529, 0) + d);
             glPointSize(1);
         }},
        {"a plane and tiles",
         [](VyvRenderingContext& rc, const ON_3dVector& d) {
             rc.DrawTileBorder(Rectangle(ON_3dPoint(0.413, 0.371, 0) + d, 0.617, 0.443), CSize(3, 2),
                               {CPoint(0, 0), CPoint(2, 1)}, boost::none, boost::none);
             const VyuLimitPlane small = Rectangle(ON_3dPoint(0.873, 0.607, 0) + d, 0.117, 0.093);
             rc.DrawPlane(small);
         }},
    };
    const ON_3dPoint far(1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto draw = [&](const ON_3dVector& d) { c.draw(context, d); };
        const VyTest::ScreenPixels near = Picture(ON_3dPoint(0, 0, 0), draw);
        const VyTest::ScreenPixels there = Picture(far, draw);
        ASSERT_GT(near.InkAbove(0).count, 0);
        EXPECT_EQ(there.rgba, near.rgba);
    }
}

// A clip plane far from the origin cuts where it lies: x = 1e6 + 1/3 + 0.5
// keeps the left 30 columns of a 60-pixel square.
TEST_F(FarDrawingFrame, AClipPlaneFarFromTheOriginCutsWhereItLies)
{
    const ON_3dPoint at(1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0, 0);
    LookAt(at);
    const double equation[4] = {-1, 0, 0, at.x + 0.5};
    const int plane = context.AddClipPlane(equation);
    VyvVboHolder cache;
    context.DrawMesh(Triangle(at + ON_3dVector(0, 0, 0), 1.0, 0.7).get(), boost::none, cache, boost::none,
                     boost::none);
    context.RemoveClipPlane(plane);
    glFinish();
    const auto ink = VyTest::ScreenPixels::Read(kWidth, kHeight).InkAbove(0);
    EXPECT_EQ(ink.left, 0);
    EXPECT_EQ(ink.right, 30);
}
