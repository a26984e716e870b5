// Full-boundary faces on open and closed surfaces: seams used twice, poles as
// degenerate co-edges, corners shared.
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/FullBoundaryFace.h"
#include "core/model/VymModelEventListener.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/brep/BrepShapes.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/HangWatchdog.h"

namespace Vy::Test {
namespace {

struct Expected
{
    size_t edges;
    size_t vertices;
    std::vector<bool> reversed;   // per co-edge
    std::vector<bool> degenerate; // per co-edge
};

struct Outcome
{
    size_t edges = 0;
    size_t vertices = 0;
    std::vector<bool> reversed;
    std::vector<bool> degenerate;
};

Outcome Inspect(const VymFace& face)
{
    Outcome o;
    std::set<const VymEdge*> edges;
    std::set<const VymVertex*> vertices;
    for (const auto& tedge : face.GetLoops().front()->GetTEdges())
    {
        o.reversed.push_back(tedge->IsReverse3D());
        o.degenerate.push_back(tedge->IsDegenerate());
        if (const auto edge = tedge->GetEdge())
        {
            edges.insert(edge.get());
            vertices.insert(edge->GetVertex(0).get());
            vertices.insert(edge->GetVertex(1).get());
        }
    }
    o.edges = edges.size();
    o.vertices = vertices.size();
    return o;
}

// Every co-edge's UV line starts and ends, on the surface, where its edge
// does in the co-edge's direction; and runs over [0, 1].
void ExpectCoEdgesMatchTheirEdges(const VymFace& face, const std::string& name)
{
    const auto surface = face.GetSurface()->GetPrimitive();
    for (const auto& tedge : face.GetLoops().front()->GetTEdges())
    {
        const auto uv = tedge->GetUVCurve()->GetPrimitive();
        EXPECT_EQ(uv->Domain(), ON_Interval(0.0, 1.0)) << name;
        const auto edge = tedge->GetEdge();
        if (!edge)
            continue;
        const ON_3dPoint a = uv->PointAtStart();
        const ON_3dPoint b = uv->PointAtEnd();
        const auto from = edge->GetVertex(tedge->IsReverse3D() ? 1 : 0);
        const auto to = edge->GetVertex(tedge->IsReverse3D() ? 0 : 1);
        EXPECT_LT(surface->PointAt(a.x, a.y).DistanceTo(from->GetPoint()), 1e-9) << name;
        EXPECT_LT(surface->PointAt(b.x, b.y).DistanceTo(to->GetPoint()), 1e-9) << name;
        const auto curve = edge->GetCurve()->GetPrimitive();
        EXPECT_LT(curve->PointAtStart().DistanceTo(edge->GetVertex(0)->GetPoint()), 1e-9) << name;
        EXPECT_LT(curve->PointAtEnd().DistanceTo(edge->GetVertex(1)->GetPoint()), 1e-9) << name;
    }
}

TEST(CreateFullBoundaryFace, SeamsPolesAndCornersOnPlaneCylinderSphereAndTorus)
{
    const ON_PlaneSurface plane = Shapes::TiltedRectangle();
    const ON_RevSurface cylinder = Shapes::Cylinder();
    const ON_RevSurface sphere = Shapes::Sphere();
    const ON_RevSurface torus = Shapes::Torus();
    struct Case
    {
        const char* name;
        const ON_Surface* surface;
        Expected expected;
    };
    const Case cases[] = {
        {"plane", &plane, {4, 4, {false, false, false, false}, {false, false, false, false}}},
        // Sides 1 and 3 lie on the seam: co-edge 3 runs back along edge 1.
        {"cylinder", &cylinder, {3, 4, {false, false, false, true}, {false, false, false, false}}},
        // Sides 0 and 2 are the poles.
        {"sphere", &sphere, {1, 2, {false, false, false, true}, {true, false, true, false}}},
        // Closed both ways: one corner point, three vertex objects there.
        {"torus", &torus, {2, 3, {false, false, true, true}, {false, false, false, false}}},
    };
    for (const Case& c : cases)
    {
        auto model = VymModel::CreateModel();
        const size_t before = model->GetRegisteredObjectCount();
        boost::intrusive_ptr<VymFace> face;
        ASSERT_TRUE(CreateFullBoundaryFace(*c.surface, model, face)) << c.name;
        ASSERT_TRUE(face) << c.name;
        ASSERT_EQ(face->GetLoops().size(), 1u);
        const Outcome o = Inspect(*face);
        EXPECT_EQ(o.edges, c.expected.edges) << c.name;
        EXPECT_EQ(o.vertices, c.expected.vertices) << c.name;
        EXPECT_EQ(o.reversed, c.expected.reversed) << c.name;
        EXPECT_EQ(o.degenerate, c.expected.degenerate) << c.name;
        ExpectCoEdgesMatchTheirEdges(*face, c.name);
        EXPECT_EQ(BrepLinkProblems(Reachable(*face)), "") << c.name;
        // Face, surface, loop, four co-edges and UV curves, and per
        // remaining edge its curve: nothing else stays registered.
        EXPECT_EQ(model->GetRegisteredObjectCount() - before, 3 + 8 + 2 * o.edges + o.vertices) << c.name;
    }
}

// The NURBS form of a surface gives the face its exact form gives. The pole
// of a rational form is a row of equal points with unequal weights: its
// length came out as rounding noise that the halving of the length integral
// could never bring to agree with itself, so measuring that side ran without
// end (the sphere's NURBS form anywhere, the cone's when moved or scaled).
// Far from the origin that noise is a few units in the last place of the
// coordinates (1e-10 at 1e5), and a pole measured against 1e-12 became an
// edge: the poles and corners are told within the rounding of the
// surface's coordinates.
TEST(CreateFullBoundaryFace, NurbsFormsGiveTheFacesOfTheExactSurfacesMovedOrScaled)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(30));
    const ON_RevSurface sphere = Shapes::Sphere();
    const ON_RevSurface cone = Shapes::Cone();
    const ON_RevSurface torus = Shapes::Torus();
    const std::pair<const char*, const ON_Surface*> surfaces[] = {
        {"sphere", &sphere}, {"cone", &cone}, {"torus", &torus}};
    ON_Xform moved(1.0);
    moved.Translation(1e5, -1e5, 1e5);
    ON_Xform farther(1.0);
    farther.Translation(1e8, -1e8, 1e8);
    ON_Xform shrunk(1e-3);
    shrunk.m_xform[3][3] = 1.0;
    ON_Xform mirrored(1.0);
    mirrored.m_xform[0][0] = -1.0;
    const std::pair<const char*, ON_Xform> placements[] = {
        {"at the origin", ON_Xform(1.0)}, {"at 1e5", moved},   {"at 1e8", farther},
        {"scaled by 1e-3", shrunk},       {"mirrored", mirrored}};
    for (const auto& [name, surface] : surfaces)
    {
        auto exactModel = VymModel::CreateModel();
        boost::intrusive_ptr<VymFace> exactFace;
        CreateFullBoundaryFace(*surface, exactModel, exactFace);
        const Outcome exact = Inspect(*exactFace);
        for (const auto& [where, xform] : placements)
        {
            const std::string label = std::string(name) + " " + where;
            const auto running = watchdog.Start(label);
            ON_NurbsSurface nurbs;
            ASSERT_TRUE(surface->GetNurbForm(nurbs)) << label;
            ASSERT_TRUE(nurbs.Transform(xform)) << label;
            auto model = VymModel::CreateModel();
            boost::intrusive_ptr<VymFace> face;
            ASSERT_TRUE(CreateFullBoundaryFace(nurbs, model, face)) << label;
            const Outcome o = Inspect(*face);
            EXPECT_EQ(o.edges, exact.edges) << label;
            EXPECT_EQ(o.vertices, exact.vertices) << label;
            EXPECT_EQ(o.reversed, exact.reversed) << label;
            EXPECT_EQ(o.degenerate, exact.degenerate) << label;
            ExpectCoEdgesMatchTheirEdges(*face, label);
        }
    }
}

TEST(CreateFullBoundaryFace, TheCylinderSeamRunsFromTheEndOfTheFirstCircleToTheStartOfTheSecond)
{
    auto model = VymModel::CreateModel();
    boost::intrusive_ptr<VymFace> face;
    CreateFullBoundaryFace(Shapes::Cylinder(), model, face);
    const std::vector<boost::intrusive_ptr<VymTEdge>> t(face->GetLoops().front()->GetTEdges().begin(),
                                                        face->GetLoops().front()->GetTEdges().end());
    const auto circle0 = t[0]->GetEdge();
    const auto seam = t[1]->GetEdge();
    const auto circle2 = t[2]->GetEdge();
    EXPECT_EQ(t[3]->GetEdge(), seam);
    EXPECT_EQ(seam->GetVertex(0), circle0->GetVertex(1));
    EXPECT_EQ(seam->GetVertex(1), circle2->GetVertex(0));
    EXPECT_NE(circle0->GetVertex(0), circle0->GetVertex(1)) << "a closed circle keeps two vertex objects";
    EXPECT_EQ(seam->GetTEdges().size(), 2u);
}

TEST(CreateFullBoundaryFace, TheSurfaceIsCopiedAndTheCallerFaceReplaced)
{
    auto model = VymModel::CreateModel();
    ON_PlaneSurface plane = Shapes::TiltedRectangle();
    struct Deletions : VymModelEventListener
    {
        std::vector<const VymModelObject*> deleted;
        void OnDeleteModelObject(VymModelObject* object) override { deleted.push_back(object); }
    };
    auto deletions = std::make_shared<Deletions>();
    model->AddEventListener(deletions);
    boost::intrusive_ptr<VymFace> face = model->Create<VymFace>();
    const VymFace* old = face.get();
    CreateFullBoundaryFace(plane, model, face);
    ASSERT_FALSE(deletions->deleted.empty());
    EXPECT_EQ(deletions->deleted.front(), old) << "the caller's face goes before anything is made";
    EXPECT_NE(face->GetSurface()->GetPrimitive().get(), static_cast<const ON_Surface*>(&plane));
    EXPECT_EQ(face->GetModel(), model.get());
    EXPECT_EQ(face->GetParentBody(), nullptr);
    boost::intrusive_ptr<VymFace> none;
    EXPECT_FALSE(CreateFullBoundaryFace(plane, nullptr, none));
}

TEST(CreateFullBoundaryFace, SideHelpersRefuseIndicesOutsideTheFour)
{
    const ON_RevSurface cylinder = Shapes::Cylinder();
    for (int side : {-1, 4})
    {
        EXPECT_FALSE(GetBoundaryIsoCurve(cylinder, side));
        EXPECT_FALSE(CreateBoundaryUVLine(cylinder, side));
        EXPECT_FALSE(IsBoundaryOnSeam(cylinder, side));
    }
    EXPECT_TRUE(IsBoundaryOnSeam(cylinder, 1));
    EXPECT_TRUE(IsBoundaryOnSeam(cylinder, 3));
    EXPECT_FALSE(IsBoundaryOnSeam(cylinder, 0));
}

} // namespace
} // namespace Vy::Test
