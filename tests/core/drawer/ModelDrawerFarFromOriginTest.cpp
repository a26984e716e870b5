// Shapes far from the model origin, zoomed in: every kind the model drawer
// draws from single-precision positions (meshes, point sets, polylines, line
// sets, B-rep vertices and selected portions) looks there as it looks near
// the origin. GL keeps positions and its model-view matrix in single
// precision, about 1/16 of a unit at 1e6: without positions measured from an
// origin of their own the picture moves and bends by pixels.
#include "tests/core/render/RenderFixture.h"
#include "tests/core/render/ScreenPixels.h"

#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/model/VymAnnotation.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Vy;

namespace {

// Pixels per model unit, and where the far pictures are taken. The offset is
// a multiple of 1/16, so that a point set (single precision itself) holds
// its points there exactly; 60 pixels per unit keeps the camera's
// translation off single precision.
constexpr double kZoom = 60.0;
const ON_3dVector kFar(1e6 + 0.3125, 1e6 + 0.3125, 0.0);

// What a case puts into the body, shifted by the offset, and the element it
// draws selected (none: the case is drawn by a pass).
struct Scene {
    boost::intrusive_ptr<VymModel> model;
    boost::intrusive_ptr<VymBody> body;
    std::function<std::shared_ptr<VyvSelectionPortion>()> portion;
    boost::intrusive_ptr<VymShape> selected;
};

// Three triangles around (0.2 .. 0.9, 0.1 .. 0.7).
boost::intrusive_ptr<VyaMesh> Triangles(const ON_3dVector& offset)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    auto vertices = std::make_shared<std::vector<ON_3dPoint>>();
    auto triangles = std::make_shared<std::vector<VyaMeshPrimitive::TriangleIndex>>();
    for (std::size_t t = 0; t < 3; ++t) {
        const double x = 0.203 + 0.247 * double(t);
        vertices->insert(vertices->end(), {ON_3dPoint(x, 0.113, 0) + offset, ON_3dPoint(x + 0.171, 0.131, 0) + offset,
                                           ON_3dPoint(x + 0.033, 0.687, 0) + offset});
        triangles->push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// A point set of points (x, y) / 16 + offset: multiples of 1/16 are exact
// in single precision at the offset.
boost::intrusive_ptr<VymPointSet> AddPoints(Scene& scene, const std::vector<std::pair<int, int>>& sixteenths,
                                            const ON_3dVector& offset)
{
    auto points = scene.model->Create<VymPointSet>();
    std::vector<ON_3fPoint> list;
    for (const auto& [x, y] : sixteenths) {
        const ON_3dPoint p = ON_3dPoint(x / 16.0, y / 16.0, 0) + offset;
        list.emplace_back(float(p.x), float(p.y), float(p.z));
    }
    points->SetPoints(list);
    points->SetColor(ON_Color(0, 255, 0, 255));
    scene.body->AddShape(points);
    return points;
}

boost::intrusive_ptr<VymMesh> AddMesh(Scene& scene, const ON_3dVector& offset)
{
    auto mesh = scene.model->Create<VymMesh>();
    mesh->SetPrimitive(Triangles(offset));
    scene.body->AddShape(mesh);
    return mesh;
}

template <class Portion, class Elements>
std::function<std::shared_ptr<VyvSelectionPortion>()> PortionOf(Elements elements)
{
    return [elements] {
        auto portion = std::make_shared<Portion>();
        portion->m_elements = elements;
        return portion;
    };
}

struct FarCase {
    std::string what;
    std::function<void(Scene&, const ON_3dVector&)> build;
};

const std::vector<FarCase>& Cases()
{
    static const std::vector<FarCase> cases = {
        {"a mesh", [](Scene& s, const ON_3dVector& d) { AddMesh(s, d); }},
        {"a point set",
         [](Scene& s, const ON_3dVector& d) { AddPoints(s, {{3, 1}, {5, 4}, {7, 7}, {9, 10}, {11, 13}}, d); }},
        {"a polyline",
         [](Scene& s, const ON_3dVector& d) {
             auto line = s.model->Create<VymPolyline>();
             line->SetPoints({ON_3dPoint(0.113, 0.091, 0) + d, ON_3dPoint(0.517, 0.683, 0) + d,
                              ON_3dPoint(0.953, 0.207, 0) + d});
             line->SetColor(ON_Color(255, 255, 0, 255));
             s.body->AddShape(line);
         }},
        {"a line set",
         [](Scene& s, const ON_3dVector& d) {
             auto lines = s.model->Create<VymLineSet>();
             lines->SetLines({ON_Line(ON_3dPoint(0.107, 0.613, 0) + d, ON_3dPoint(0.981, 0.077, 0) + d),
                              ON_Line(ON_3dPoint(0.307, 0.053, 0) + d, ON_3dPoint(0.331, 0.733, 0) + d)});
             lines->SetColor(ON_Color(0, 255, 255, 255));
             s.body->AddShape(lines);
         }},
        {"a B-rep vertex",
         [](Scene& s, const ON_3dVector& d) {
             auto vertex = s.model->Create<VymVertex>();
             vertex->SetPoint(ON_3dPoint(0.517, 0.389, 0) + d);
             vertex->SetColor(ON_Color(255, 0, 255, 255));
             s.body->AddShape(vertex);
         }},
        {"an annotation's arrows",
         [](Scene& s, const ON_3dVector& d) {
             auto note = s.model->Create<VymAnnotation>();
             note->SetTextPosition(ON_3dPoint(0.911, 0.717, 0) + d);
             note->SetArrowHeads({ON_3dPoint(0.141, 0.103, 0) + d, ON_3dPoint(0.593, 0.071, 0) + d});
             note->SetColor(ON_Color(255, 128, 0, 255));
             s.body->AddShape(note);
         }},
        {"selected triangles",
         [](Scene& s, const ON_3dVector& d) {
             s.selected = AddMesh(s, d);
             s.portion = PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{0, 2});
         }},
        {"selected edges",
         [](Scene& s, const ON_3dVector& d) {
             s.selected = AddMesh(s, d);
             s.portion = PortionOf<VyvMeshSelectionEdgePortion>(std::vector<PairSorted<unsigned>>{{0, 2}, {4, 5}});
         }},
        {"selected vertices",
         [](Scene& s, const ON_3dVector& d) {
             s.selected = AddMesh(s, d);
             s.portion = PortionOf<VyvMeshSelectionVertexPortion>(std::vector<unsigned>{1, 5, 6});
         }},
        {"selected points",
         [](Scene& s, const ON_3dVector& d) {
             s.selected = AddPoints(s, {{5, 3}, {9, 5}, {13, 7}, {17, 9}}, d);
             s.portion = PortionOf<VyvPointSetSelectionPortion>(std::vector<unsigned>{1, 3});
         }},
    };
    return cases;
}

class FarFromOrigin : public VyTest::BitmapFrame
{
protected:
    // The case's picture with its shapes shifted by the offset and the
    // camera following them, zoomed to kZoom pixels per unit.
    VyTest::ScreenPixels Picture(const FarCase& c, const ON_3dVector& offset)
    {
        Scene scene;
        scene.model = VymModel::CreateModel();
        scene.body = scene.model->GetWorkBody();
        c.build(scene, offset);
        auto drawer = std::make_shared<VyvModelDrawer>();
        drawer->Initialize();
        drawer->SetPointSetSize(3.0);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.DisableLighting();
        context.SetColor(ON_Color(255, 255, 255, 255));
        ON_Xform zoom(kZoom);
        ON_Xform follow;
        follow.Translation(-offset.x, -offset.y, -offset.z);
        context.SetModelViewMatrix(zoom * follow);
        if (scene.selected) {
            VyvSelectionInfo selected({}, scene.selected, scene.portion());
            drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
        } else {
            drawer->Draw(scene.model, &context, nullptr);
        }
        glFinish();
        drawer->Terminate(&context);
        return VyTest::ScreenPixels::Read(kWidth, kHeight);
    }
};

} // namespace

TEST_F(FarFromOrigin, EveryKindOfShapeIsDrawnWhereItLies)
{
    for (const FarCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        const VyTest::ScreenPixels near = Picture(c, ON_3dVector(0, 0, 0));
        const VyTest::ScreenPixels far = Picture(c, kFar);
        ASSERT_GT(near.InkAbove(0).count, 0) << "the case draws something";
        EXPECT_EQ(far.rgba, near.rgba);
    }
}

// The issue's own case: a triangle whose corner lies 0.03 units from
// (1e6, 1e6), at 64 pixels per unit, starts 1.92 pixels right of and above
// the picture's corner, not at it.
TEST_F(FarFromOrigin, AZoomedTriangleStartsAtItsCorner)
{
    const ON_3dPoint corner(1e6 + 0.03, 1e6 + 0.03, 0);
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
    primitive->SetVertexArray(std::make_shared<std::vector<ON_3dPoint>>(
        std::vector<ON_3dPoint>{corner, corner + ON_3dVector(0.5, 0, 0), corner + ON_3dVector(0, 0.5, 0)}));
    primitive->SetVertexIndexArray(std::make_shared<std::vector<VyaMeshPrimitive::TriangleIndex>>(
        std::vector<VyaMeshPrimitive::TriangleIndex>{{0, 1, 2}}));
    mesh->SetPrimitive(primitive);
    model->GetWorkBody()->AddShape(mesh);
    auto drawer = std::make_shared<VyvModelDrawer>();
    drawer->Initialize();

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    context.DisableLighting();
    context.SetColor(ON_Color(255, 255, 255, 255));
    ON_Xform zoom(64.0);
    ON_Xform follow;
    follow.Translation(-1e6, -1e6, 0);
    context.SetModelViewMatrix(zoom * follow);
    drawer->Draw(model, &context, nullptr);
    glFinish();
    drawer->Terminate(&context);

    // Rows and columns counted from the lower left: the corner at (1.92,
    // 1.92) lights pixel 2 (centre 2.5) and leaves pixels 0 and 1 dark.
    const auto lit = [](int x, int y) { return VyTest::ReadPixelRGBA(x, y)[0] > 0; };
    EXPECT_FALSE(lit(1, 10));
    EXPECT_TRUE(lit(2, 10));
    EXPECT_FALSE(lit(10, 1));
    EXPECT_TRUE(lit(10, 2));
}
