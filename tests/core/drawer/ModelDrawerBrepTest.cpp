// The model drawer's B-rep faces, edges, vertices and surfaces on headless
// GL: a face drawn from its body's tessellation or as the iso-curves of its
// surface, edges from their tessellated points or their curves, seen in the
// pixels they leave.
#include "tests/core/render/RenderFixture.h"

#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_RevSurface.h"
#include "tests/core/render/ScreenPixels.h"
#include "tests/core/model/BrepFixtures.h"
#include "tests/core/tessellation/MeshTessellationTestAccess.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Vy;
using VyTest::ReadPixelRGBA;

namespace {

using Pixel = std::array<int, 4>;
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// The face: the rectangle (4.5, 4.5)-(28.5, 20.5) in z = 0 with red edges
// e[0] (bottom), e[1] (right), e[2] (top), e[3] (left) and blue corners. Its
// green plane surface spans 2.5 .. 42.5 both ways, so that its iso-curves
// run through the pixel columns and rows 2, 12, 22, 32 and 42.
const std::array<ON_3dPoint, 4> kCorners{ON_3dPoint(4.5, 4.5, 0), ON_3dPoint(28.5, 4.5, 0),
                                         ON_3dPoint(28.5, 20.5, 0), ON_3dPoint(4.5, 20.5, 0)};

// Probes: inside the face's left and right halves, on the right edge's
// curve, on the bottom edge's curve right of the left half, on an iso-curve
// inside the face, between iso-curves, and on the bottom edge's tessellated
// points, which the face meshes put on the row y = 30.5.
Pixel LeftHalf() { return ReadPixelRGBA(10, 13); }
Pixel RightHalf() { return ReadPixelRGBA(25, 15); }
Pixel RightEdgeCurve() { return ReadPixelRGBA(28, 15); }
Pixel BottomEdgeCurve() { return ReadPixelRGBA(25, 4); }
Pixel IsoCurve() { return ReadPixelRGBA(12, 8); }
Pixel BetweenIsoCurves() { return ReadPixelRGBA(8, 8); }
Pixel TessellatedBottomEdge() { return ReadPixelRGBA(16, 30); }
Pixel FirstCorner() { return ReadPixelRGBA(2, 2); }

enum class Half { Left, Right };

class ModelDrawerBrepFrame : public VyTest::BitmapFrame
{
protected:
    void SetUp() override
    {
        VyTest::BitmapFrame::SetUp();
        context.DisableLighting();
        context.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        drawer->Initialize();
        // Face triangles in the colour of their surface.
        drawer->SetDrawMeshByShapeColor(true);

        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        for (std::size_t i = 0; i < 4; ++i) {
            v[i] = Vy::Test::MakeVertex(*model, kCorners[i]);
            v[i]->SetColor(ON_Color(0, 0, 255, 255));
        }
        face = model->Create<VymFace>();
        auto plane = std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy);
        plane->SetExtents(0, ON_Interval(2.5, 42.5), true);
        plane->SetExtents(1, ON_Interval(2.5, 42.5), true);
        surface = model->Create<VymSurface>();
        surface->SetPrimitive(plane);
        surface->SetColor(ON_Color(0, 255, 0, 255));
        face->SetSurface(surface);
        auto loop = model->Create<VymLoop>();
        for (std::size_t i = 0; i < 4; ++i) {
            e[i] = Vy::Test::MakeEdge(*model, v[i], v[(i + 1) % 4]);
            e[i]->SetColor(ON_Color(255, 0, 0, 255));
            const ON_3dPoint& a = kCorners[i];
            const ON_3dPoint& b = kCorners[(i + 1) % 4];
            t[i] = Vy::Test::MakeTEdge(*model, e[i], Vy::Test::Line2d(a.x, a.y, b.x, b.y));
            loop->AddTEdge(t[i]);
        }
        face->AddLoop(loop);
        body->AddShape(face);
    }

    void TearDown() override
    {
        drawer->Terminate(&context);
        VyTest::BitmapFrame::TearDown();
    }

    // A face mesh of two triangles over one half of the face, whose bottom
    // co-edge runs along two vertices of its own on the row y = 30.5.
    boost::intrusive_ptr<VyaMeshFace> FaceMesh(Half half) const
    {
        const double x0 = half == Half::Left ? 4.5 : 16.5;
        const double x1 = x0 + 12.0;
        boost::intrusive_ptr<VyaMeshFace> mesh(new VyaMeshFace(face, 0.05, 0.5, 8.0));
        auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(VyaMeshPrimitive::VertexArray{
            ON_3dPoint(x0, 4.5, 0), ON_3dPoint(x1, 4.5, 0), ON_3dPoint(x1, 20.5, 0), ON_3dPoint(x0, 20.5, 0),
            ON_3dPoint(4.5, 30.5, 0), ON_3dPoint(28.5, 30.5, 0)});
        auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
            VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 2, 3}});
        mesh->SetVertexArray(vertices);
        mesh->SetVertexIndexArray(triangles);
        auto bottom = std::make_shared<VyaMeshFace::MeshVertexList>(2);
        bottom->front().m_nVertexIndex = 4;
        bottom->back().m_nVertexIndex = 5;
        mesh->GetModifiableTessellatedTEdges().Set(t[0].get(), bottom);
        return mesh;
    }

    // A body tessellation holding the face mesh, as a proxy mesh of the body.
    boost::intrusive_ptr<VymMesh> AddProxy(const ProxyMeshMapKey& key, boost::intrusive_ptr<VyaMeshFace> faceMesh)
    {
        boost::intrusive_ptr<VyaMeshBody> tessellation(new VyaMeshBody(body, key.first, 0.5, key.second));
        VyaMeshTessellationTestAccess::AddFace(*tessellation, face.get(), std::move(faceMesh));
        auto proxy = model->Create<VymMesh>();
        proxy->SetPrimitive(tessellation);
        body->AddProxyMesh(key, proxy);
        return proxy;
    }

    void Draw()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawer->Draw(model, &context, nullptr);
        glFinish();
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
    boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
    boost::intrusive_ptr<VymFace> face;
    boost::intrusive_ptr<VymSurface> surface;
    std::array<boost::intrusive_ptr<VymVertex>, 4> v;
    std::array<boost::intrusive_ptr<VymEdge>, 4> e;
    std::array<boost::intrusive_ptr<VymTEdge>, 4> t;
    std::shared_ptr<VyvModelDrawer> drawer = std::make_shared<VyvModelDrawer>();
};

TEST_F(ModelDrawerBrepFrame, ATessellatedFaceIsItsTrianglesAndItsEdgesTheTessellatedPoints)
{
    AddProxy(ProxyMeshMapKey(0.05, 8.0), FaceMesh(Half::Left));
    Draw();
    EXPECT_EQ(LeftHalf(), kGreen);
    EXPECT_EQ(RightHalf(), kBlack) << "no iso-curves where the tessellation has no triangles";
    EXPECT_EQ(TessellatedBottomEdge(), kRed);
    EXPECT_EQ(BottomEdgeCurve(), kBlack) << "the bottom edge is not drawn from its curve";
    EXPECT_EQ(RightEdgeCurve(), kRed) << "an edge without tessellated points is drawn from its curve";
    EXPECT_EQ(FirstCorner(), kBlack) << "vertices are not shown by default";

    // The second pass draws from the caches.
    Draw();
    EXPECT_EQ(LeftHalf(), kGreen);
    EXPECT_EQ(TessellatedBottomEdge(), kRed);
    EXPECT_EQ(RightEdgeCurve(), kRed);

    // The body once more, 30 pixels to the right: its face and edges are
    // drawn under each instance.
    auto second = model->Create<VymInstance>();
    ON_Xform shift;
    shift.Translation(30, 0, 0);
    second->SetTransform(shift);
    second->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(second, false);
    Draw();
    EXPECT_EQ(RightEdgeCurve(), kRed);
    EXPECT_EQ(ReadPixelRGBA(58, 15), kRed);
    EXPECT_EQ(ReadPixelRGBA(46, 30), kRed);
    EXPECT_EQ(ReadPixelRGBA(40, 13), kGreen);
}

TEST_F(ModelDrawerBrepFrame, AHiddenProxyMeshHidesTheFaceButNotItsEdges)
{
    AddProxy(ProxyMeshMapKey(0.05, 8.0), FaceMesh(Half::Left))->SetVisible(false);
    Draw();
    EXPECT_EQ(LeftHalf(), kBlack);
    EXPECT_EQ(IsoCurve(), kBlack) << "nor as iso-curves";
    EXPECT_EQ(TessellatedBottomEdge(), kRed);
    EXPECT_EQ(RightEdgeCurve(), kRed);
}

TEST_F(ModelDrawerBrepFrame, WithoutTessellationTheSurfaceShowsItsIsoCurvesAndTheEdgesTheirCurves)
{
    Draw();
    // Faint: a third of the surface's alpha, blended over the black.
    const Pixel iso = IsoCurve();
    EXPECT_EQ(iso[0], 0);
    EXPECT_EQ(iso[1], 85);
    EXPECT_EQ(iso[2], 0);
    EXPECT_EQ(BetweenIsoCurves(), kBlack);
    EXPECT_EQ(BottomEdgeCurve(), kRed);
    EXPECT_EQ(TessellatedBottomEdge(), kBlack);

    // A body tessellation without a mesh of this face changes nothing.
    boost::intrusive_ptr<VyaMeshBody> empty(new VyaMeshBody(body, 0.05, 0.5, 8.0));
    auto proxy = model->Create<VymMesh>();
    proxy->SetPrimitive(empty);
    body->AddProxyMesh(ProxyMeshMapKey(0.05, 8.0), proxy);
    drawer->DestroyAllDisplayCaches();
    Draw();
    EXPECT_EQ(IsoCurve()[1], 85);
    EXPECT_EQ(BottomEdgeCurve(), kRed);
}

// An edge whose curve is a circle a billion units across (a model scaled up
// that far) is drawn from a polyline of a millionth of its size: at the
// drawer's 0.001 it took millions of points, and the view minutes to draw.
// At the face's own size the 0.001 holds.
TEST_F(ModelDrawerBrepFrame, AHugeCurveIsDrawnAtAToleranceOfItsSize)
{
    // The drawer's caches, read through the member it offers its own kind.
    struct Caches : VyvModelDrawer
    {
        static std::size_t PointsOf(VyvModelDrawer& drawer, const VymShape* shape)
        {
            const auto find =
                static_cast<DisplayCache* (VyvModelDrawer::*)(const VymShape*)>(&Caches::FindLinkedDisplayCache);
            const DisplayCache* cache = (drawer.*find)(shape);
            return cache ? cache->m_Vbo.second.count : 0;
        }
    };
    struct Case
    {
        double radius;
        std::size_t least, most;
    };
    for (const Case& c : {Case{10.0, 200, 2000}, Case{1e9, 200, 20000}}) {
        e[1]->GetCurve()->SetPrimitive(std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0), c.radius)));
        drawer->DestroyAllDisplayCaches();
        Draw();
        const std::size_t points = Caches::PointsOf(*drawer, e[1].get());
        EXPECT_GE(points, c.least) << c.radius;
        EXPECT_LE(points, c.most) << c.radius;
    }
}

// A small part zoomed to fill the view looks as a large one does: an edge's
// circle and a cylinder's iso-circles seen along their axis, 20 pixels in
// radius whatever their own radius, light only pixels within 1.5 pixels of
// that circle and leave no stretch of it dark. At a fixed 0.001 a circle of
// radius 0.001 became a square whose sides ran 6 pixels inside it.
TEST_F(ModelDrawerBrepFrame, ASmallCircleZoomedInIsDrawnRound)
{
    struct Case {
        std::string what;
        std::function<boost::intrusive_ptr<VymShape>(VymModel&, double)> make;
    };
    const std::vector<Case> cases = {
        {"an edge's circle",
         [](VymModel& m, double r) {
             auto curve = m.Create<VymCurve>();
             curve->SetPrimitive(std::make_shared<ON_ArcCurve>(ON_Circle(ON_3dPoint(0, 0, 0), r)));
             auto edge = m.Create<VymEdge>();
             edge->SetCurve(curve);
             return boost::intrusive_ptr<VymShape>(edge);
         }},
        {"a cylinder's iso-circles",
         [](VymModel& m, double r) {
             auto cylinder = std::make_shared<ON_RevSurface>();
             cylinder->m_curve = new ON_LineCurve(ON_3dPoint(r, 0, 0), ON_3dPoint(r, 0, 0.01 * r));
             auto surface = m.Create<VymSurface>();
             surface->SetPrimitive(cylinder);
             return boost::intrusive_ptr<VymShape>(surface);
         }},
    };
    constexpr double kRadius = 20.0;
    const ON_2dPoint centre(32.0, 24.0);
    for (const Case& c : cases)
        for (double r : {10.0, 1e-2, 1e-3}) {
            SCOPED_TRACE(testing::Message() << c.what << ", radius " << r);
            auto small = VymModel::CreateModel();
            boost::intrusive_ptr<VymShape> shape = c.make(*small, r);
            shape->SetColor(ON_Color(255, 255, 255, 255));
            small->GetWorkBody()->AddShape(shape);
            ON_Xform place(kRadius / r);
            place.m_xform[3][3] = 1.0;
            place.m_xform[0][3] = centre.x;
            place.m_xform[1][3] = centre.y;
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            context.SetModelViewMatrix(place);
            drawer->Draw(small, &context, nullptr);
            glFinish();
            const VyTest::ScreenPixels picture = VyTest::ScreenPixels::Read(kWidth, kHeight);
            // Pixels in GL rows, counted from the bottom as the circle is.
            const auto lit = [&](int x, int y) { return picture.At(x, kHeight - 1 - y)[0] > 0; };
            int off = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (lit(x, y) && std::fabs(std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) - kRadius) > 1.5)
                        ++off;
            EXPECT_EQ(off, 0) << "pixels lit off the circle";
            int dark = 0;
            for (int k = 0; k < 24; ++k) {
                const double a = k * std::acos(-1.0) / 12.0 + 0.1;
                const double x = centre.x + kRadius * std::cos(a), y = centre.y + kRadius * std::sin(a);
                bool found = false;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int px = int(std::floor(x)) + dx, py = int(std::floor(y)) + dy;
                        found = found || (std::hypot(px + 0.5 - x, py + 0.5 - y) <= 1.5 && lit(px, py));
                    }
                dark += found ? 0 : 1;
            }
            EXPECT_EQ(dark, 0) << "places on the circle with no pixel lit near them";
        }
}

TEST_F(ModelDrawerBrepFrame, TheProxyMeshAtTheRenderToleranceIsTakenElseTheFirstInKeyOrder)
{
    struct Case {
        std::string what;
        std::vector<std::pair<ProxyMeshMapKey, Half>> proxies;
        Half drawn;
    };
    const std::vector<Case> cases = {
        {"one at the render tolerance", {{{0.01, 8.0}, Half::Left}, {{0.05, 8.0}, Half::Right}}, Half::Right},
        {"the finer one found is below it", {{{0.001, 8.0}, Half::Right}, {{0.01, 8.0}, Half::Left}}, Half::Right},
        {"none fine enough in circle division", {{{0.01, 16.0}, Half::Left}, {{0.2, 8.0}, Half::Right}}, Half::Left},
        {"only coarser ones", {{{0.5, 8.0}, Half::Left}, {{0.2, 8.0}, Half::Right}}, Half::Right},
    };
    for (const Case& c : cases) {
        body->RemoveAllProxyMeshes();
        for (const auto& [key, half] : c.proxies)
            AddProxy(key, FaceMesh(half));
        Draw();
        EXPECT_EQ(LeftHalf(), c.drawn == Half::Left ? kGreen : kBlack) << c.what;
        EXPECT_EQ(RightHalf(), c.drawn == Half::Right ? kGreen : kBlack) << c.what;
    }
}

TEST_F(ModelDrawerBrepFrame, ARetessellatedFaceNeverDrawsItsOldTriangles)
{
    auto proxy = AddProxy(ProxyMeshMapKey(0.05, 8.0), FaceMesh(Half::Left));
    Draw();
    ASSERT_EQ(LeftHalf(), kGreen);

    // Another face mesh in the same body tessellation: the face itself is
    // unchanged.
    auto* tessellation = const_cast<VyaMeshBody*>(static_cast<const VyaMeshBody*>(proxy->GetPrimitive().get()));
    tessellation->EraseTessellatedFace(face);
    boost::intrusive_ptr<VyaMeshFace> right = FaceMesh(Half::Right);
    VyaMeshTessellationTestAccess::AddFace(*tessellation, face.get(), right);
    Draw();
    EXPECT_EQ(LeftHalf(), kBlack);
    EXPECT_EQ(RightHalf(), kGreen);

    // The same face mesh with fewer triangles: only the first is left, the
    // lower-right half of the right half.
    right->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
    Draw();
    EXPECT_EQ(ReadPixelRGBA(27, 6), kGreen);
    EXPECT_EQ(ReadPixelRGBA(18, 19), kBlack);
}

TEST_F(ModelDrawerBrepFrame, ShownVerticesAreTheEdgesEndsButNotWhenASelectedFaceIsDrawn)
{
    AddProxy(ProxyMeshMapKey(0.05, 8.0), FaceMesh(Half::Left));
    drawer->SetShowVertex(true);
    Draw();
    EXPECT_EQ(FirstCorner(), kBlue) << "a 7-pixel point round (4.5, 4.5)";

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer->DrawSelectedElement(VyvSelectionInfo({}, face), ON_Color(255, 255, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(LeftHalf(), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(TessellatedBottomEdge(), kBlack) << "a selected face is drawn without its edges";
    EXPECT_EQ(RightEdgeCurve(), kBlack);
    EXPECT_EQ(FirstCorner(), kBlack);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer->DrawSelectedElement(VyvSelectionInfo({}, e[1]), ON_Color(255, 255, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(RightEdgeCurve(), (Pixel{255, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(30, 6), kBlack) << "a selected edge adds no vertices";
}

} // namespace
