// Sweeps of a face along a vector and around an axis: the faces made, the
// edges they share, and where their geometry lies.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/FaceExtrusion.h"
#include "core/framework/VyxCheckBrepTopologyCommand.h"
#include "core/model/VymMesh.h"
#include "core/tessellation/VyaUVLoopReCreator.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/tessellation/ClosedMeshChecks.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

using FacePtr = boost::intrusive_ptr<VymFace>;
using EdgePtr = boost::intrusive_ptr<VymEdge>;

std::vector<boost::intrusive_ptr<VymTEdge>> CoEdgesOf(const VymFace& face)
{
    const auto& loop = *face.GetLoops().front();
    return std::vector<boost::intrusive_ptr<VymTEdge>>(loop.GetTEdges().begin(), loop.GetTEdges().end());
}

// Whether the face's co-edges chain end to start around its loop.
bool IsChained(const VymFace& face)
{
    const auto tedges = CoEdgesOf(face);
    for (size_t k = 0; k < tedges.size(); ++k)
    {
        const auto& t = *tedges[k];
        const auto& n = *tedges[(k + 1) % tedges.size()];
        if (t.GetEdge()->GetVertex(t.IsReverse3D() ? 0 : 1) != n.GetEdge()->GetVertex(n.IsReverse3D() ? 1 : 0))
            return false;
    }
    return true;
}

// Whether a point lies on the face's surface (within 1e-9), found by
// sampling the surface densely enough for the small shapes here.
double DistanceToSurface(const ON_Surface& surface, const ON_3dPoint& p)
{
    const ON_Interval u = surface.Domain(0);
    const ON_Interval v = surface.Domain(1);
    double best = 1e300;
    const int n = 400;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; j += n / 4)
            best = std::min(best, surface.PointAt(u.ParameterAt(double(i) / n), v.ParameterAt(double(j) / n)).DistanceTo(p));
    return best;
}

TEST(ExtrudeFace, ASquareBecomesAClosedBoxOfTopAndFourSidesSharingTheirUprightEdges)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    s.face->SetName(L"base");
    auto material = model->Create<VymMaterial>();
    s.surface->SetMaterial(material);
    const ON_Color colours[4] = {ON_Color(255, 0, 0), ON_Color(0, 255, 0), ON_Color(0, 0, 255), ON_Color(9, 9, 9)};
    for (size_t i = 0; i < 4; ++i)
        s.e[i]->SetColor(colours[i]);

    auto earlier = model->Create<VymFace>();
    earlier->SetSurface(model->Create<VymSurface>());
    std::vector<FacePtr> faces{earlier};
    ASSERT_TRUE(ExtrudeFace(s.face, ON_3dVector(0, 0, 2), faces));
    ASSERT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces[0], earlier);
    for (const FacePtr& face : faces)
    {
        EXPECT_EQ(face->GetName(), L"base");
        EXPECT_EQ(face->GetSurface()->GetMaterial(), material) << "the same material object";
    }

    // The top: the square moved up and facing down.
    const FacePtr top = faces[1];
    for (const auto& tedge : CoEdgesOf(*top))
    {
        EXPECT_EQ(tedge->GetEdge()->GetVertex(0)->GetPoint().z, 2.0);
        EXPECT_TRUE(tedge->IsReverse3D());
    }
    EXPECT_TRUE(IsChained(*top));

    // Sides in loop order, each a four-sided loop whose corners lie on its
    // ruled surface, the first co-edge on the base edge.
    for (size_t i = 0; i < 4; ++i)
    {
        const FacePtr side = faces[2 + i];
        const auto tedges = CoEdgesOf(*side);
        ASSERT_EQ(tedges.size(), 4u);
        EXPECT_EQ(tedges[0]->GetEdge(), s.e[i]);
        EXPECT_TRUE(IsChained(*side)) << i;
        const auto surface = side->GetSurface()->GetPrimitive();
        for (const auto& tedge : tedges)
            EXPECT_LT(DistanceToSurface(*surface, tedge->GetEdge()->GetVertex(0)->GetPoint()), 1e-9) << i;
    }
    // The uprights are shared by neighbouring sides and coloured by the
    // edge of the co-edge that made them (side 0 makes both of its own).
    for (size_t i = 0; i < 4; ++i)
    {
        const auto upright = CoEdgesOf(*faces[2 + i])[1]->GetEdge();
        EXPECT_EQ(upright->GetTEdges().size(), 2u) << "shared by two neighbouring sides";
        const auto line = upright->GetCurve()->GetPrimitive();
        EXPECT_EQ(std::fabs(line->PointAtEnd().z - line->PointAtStart().z), 2.0);
    }
    EXPECT_EQ(CoEdgesOf(*faces[2])[1]->GetEdge()->GetColor(), colours[0]);
    EXPECT_EQ(CoEdgesOf(*faces[2])[3]->GetEdge()->GetColor(), colours[0]);
    EXPECT_EQ(CoEdgesOf(*faces[3])[3]->GetEdge()->GetColor(), colours[1]);

    // With the base the faces close a consistently oriented shell.
    auto body = WorkBody(*model);
    body->AddShape(s.face);
    for (size_t k = 1; k < faces.size(); ++k)
        body->AddShape(faces[k]);
    EXPECT_TRUE(ClassifyEdgeUse({body}).IsEmpty());
    EXPECT_EQ(s.face->GetLoops().front()->GetTEdges().size(), 4u) << "the base keeps its loop";
}

TEST(ExtrudeFace, DegenerateCoEdgesGetNoSideAndAFaceThatCannotBeCopiedGivesFalse)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    s.t[2]->SetDegenerate(true);
    std::vector<FacePtr> faces;
    ASSERT_TRUE(ExtrudeFace(s.face, ON_3dVector(0, 0, 1), faces));
    EXPECT_EQ(faces.size(), 4u);

    auto bare = model->Create<VymFace>(); // no surface: it cannot be turned round
    std::vector<FacePtr> none;
    EXPECT_FALSE(ExtrudeFace(bare, ON_3dVector(0, 0, 1), none));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(ExtrudeFace(nullptr, ON_3dVector(0, 0, 1), none));
}

// A sweep by no vector, or by one that is not finite, makes no solid: it is
// refused before anything is made, as a rotation by no angle is. (A zero
// sweep laid a reversed copy on the face and four sides of no area.)
TEST(ExtrudeFace, ASweepOfNoLengthOrNotFiniteIsRefusedMakingNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const ON_3dVector& v : {ON_3dVector(0, 0, 0), ON_3dVector(0, 0, nan), ON_3dVector(inf, 0, -1)})
    {
        SCOPED_TRACE(testing::Message() << v.x << " " << v.y << " " << v.z);
        auto model = VymModel::CreateModel();
        Square s = MakeSquare(*model);
        const size_t objects = model->GetRegisteredObjectCount();
        std::vector<FacePtr> faces;
        EXPECT_FALSE(ExtrudeFace(s.face, v, faces));
        EXPECT_TRUE(faces.empty());
        EXPECT_EQ(model->GetRegisteredObjectCount(), objects) << "nothing new in the model";
    }
}

// A rectangle in a vertical plane through the z axis, at angle `phi` about
// it, from radius r0 to r1 and height 0 to 1.
Polyhedron VerticalRectangle(VymModel& model, double phi, double r0, double r1)
{
    const ON_3dVector d(std::cos(phi), std::sin(phi), 0);
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0) + r0 * d, ON_3dPoint(0, 0, 0) + r1 * d,
                                         ON_3dPoint(0, 0, 1) + r1 * d, ON_3dPoint(0, 0, 1) + r0 * d};
    return MakePolyhedron(model, points, {{0, 1, 2, 3}});
}

ON_3dPoint Turned(const ON_3dPoint& p, double angle)
{
    ON_Xform rotation;
    rotation.Rotation(angle, ON_3dVector(0, 0, 1), ON_3dPoint(0, 0, 0));
    return rotation * p;
}

TEST(RotateExtrudeFace, SideArcsTurnWithTheSweepOnEverySideOfTheAxisAlsoForAHalfTurn)
{
    // Rectangles towards +x, +y and -x (radial directions with p.x > 0, = 0
    // and < 0), swept by a quarter, a half and three quarters of a turn.
    for (double phi : {0.0, ON_PI / 2, ON_PI})
    {
        for (double theta : {ON_PI / 2, ON_PI, 1.5 * ON_PI})
        {
            auto model = VymModel::CreateModel();
            Polyhedron p = VerticalRectangle(*model, phi, 1.0, 2.0);
            const ON_Arc sweep(ON_Circle(ON_Plane::World_xy, 1.0), theta);
            std::vector<FacePtr> faces;
            ASSERT_TRUE(RotateExtrudeFace(1e-6, 1e-9, p.faces[0], sweep, faces)) << phi << " " << theta;
            ASSERT_EQ(faces.size(), 5u);
            std::set<const VymEdge*> arcs;
            for (size_t k = 1; k < faces.size(); ++k)
            {
                EXPECT_TRUE(IsChained(*faces[k]));
                for (const auto& tedge : CoEdgesOf(*faces[k]))
                {
                    const auto primitive = tedge->GetEdge()->GetCurve()->GetPrimitive();
                    if (dynamic_cast<const ON_ArcCurve*>(primitive.get()))
                        arcs.insert(tedge->GetEdge().get());
                }
            }
            ASSERT_EQ(arcs.size(), 4u) << "one arc per vertex, shared by the neighbouring sides";
            for (const VymEdge* arc : arcs)
            {
                // The arc joins a vertex of the face and its turned copy (in
                // either order) and passes where the sweep has turned the
                // vertex half way: on the revolved surfaces.
                const bool fromFace = std::count(p.vertices.begin(), p.vertices.end(), arc->GetVertex(0)) == 1;
                const ON_3dPoint x = arc->GetVertex(fromFace ? 0 : 1)->GetPoint();
                const ON_3dPoint y = arc->GetVertex(fromFace ? 1 : 0)->GetPoint();
                EXPECT_LT(y.DistanceTo(Turned(x, theta)), 1e-9);
                const auto curve = arc->GetCurve()->GetPrimitive();
                EXPECT_LT(curve->PointAtStart().DistanceTo(arc->GetVertex(0)->GetPoint()), 1e-9);
                EXPECT_LT(curve->PointAtEnd().DistanceTo(arc->GetVertex(1)->GetPoint()), 1e-9);
                EXPECT_LT(curve->PointAt(curve->Domain().Mid()).DistanceTo(Turned(x, 0.5 * theta)), 1e-9)
                    << "phi " << phi << " theta " << theta << (fromFace ? " from the face" : " from the copy");
                EXPECT_EQ(arc->GetTEdges().size(), 2u);
            }
        }
    }
}

TEST(RotateExtrudeFace, EdgesOnTheAxisGetNoSideAndTheirEndsNoArc)
{
    auto model = VymModel::CreateModel();
    // Edge 3-0 lies on the z axis.
    Polyhedron p = VerticalRectangle(*model, 0.0, 0.0, 1.0);
    p.Edge(0, 1)->SetColor(ON_Color(1, 2, 3));
    const ON_Arc sweep(ON_Circle(ON_Plane::World_xy, 1.0), ON_PI / 2);
    std::vector<FacePtr> faces;
    ASSERT_TRUE(RotateExtrudeFace(1e-6, 1e-9, p.faces[0], sweep, faces));
    ASSERT_EQ(faces.size(), 4u) << "end face and three sides";
    EXPECT_EQ(CoEdgesOf(*faces[1]).size(), 3u) << "bottom edge: one end on the axis";
    EXPECT_EQ(CoEdgesOf(*faces[2]).size(), 4u) << "far edge";
    EXPECT_EQ(CoEdgesOf(*faces[3]).size(), 3u) << "top edge";
    EXPECT_EQ(CoEdgesOf(*faces[1])[1]->GetEdge()->GetColor(), ON_Color(1, 2, 3));
    // The end face lies in the plane turned by the sweep.
    for (const auto& tedge : CoEdgesOf(*faces[0]))
        EXPECT_LT(std::fabs(tedge->GetEdge()->GetVertex(0)->GetPoint().x), 1e-12);
    // Each side's corners lie on its revolved surface.
    for (size_t k = 1; k < faces.size(); ++k)
    {
        const auto surface = faces[k]->GetSurface()->GetPrimitive();
        for (const auto& tedge : CoEdgesOf(*faces[k]))
        {
            for (size_t end = 0; end < 2; ++end)
                EXPECT_LT(DistanceToSurface(*surface, tedge->GetEdge()->GetVertex(end)->GetPoint()), 1e-9) << k;
        }
    }
}

TEST(RotateExtrudeFace, AFullTurnHasNoArcDirectionAndFails)
{
    auto model = VymModel::CreateModel();
    Polyhedron p = VerticalRectangle(*model, 0.0, 1.0, 2.0);
    const ON_Arc sweep(ON_Circle(ON_Plane::World_xy, 1.0), 2 * ON_PI);
    std::vector<FacePtr> faces;
    EXPECT_FALSE(RotateExtrudeFace(1e-6, 1e-9, p.faces[0], sweep, faces));
    EXPECT_EQ(faces.size(), 1u) << "the end face made before the failure stays";
}

// The program tessellates a swept solid as its import of pieces does: the
// sides' trim curves are made from their edges first.
boost::intrusive_ptr<VymMesh> TessellateWithNewTrimCurves(VymBody& body)
{
    for (const auto& shape : body.GetShapes())
    {
        const auto* face = dynamic_cast<const VymFace*>(shape.get());
        auto nurbs = std::make_shared<ON_NurbsSurface>();
        if (!face || !face->GetSurface()->GetPrimitive()->GetNurbForm(*nurbs))
            continue;
        const VyaUVLoopReCreator creator(false, true, 0.01, nurbs, 8.0);
        bool outer = true;
        for (const auto& loop : face->GetLoops())
        {
            if (creator.Execute(outer, loop) == VyaUVLoopReCreator::LoopInvalid)
            {
                loop->Reverse();
                if (creator.Execute(outer, loop) != VyaUVLoopReCreator::Success)
                    loop->Reverse();
            }
            outer = false;
        }
    }
    return body.Tessellate(0.01, 0.5, 8.0, nullptr);
}

// The unit square in the xy plane faces +z; every sweep below goes to -z,
// so the square is the solid's outside and the swept solid must tessellate
// into one closed mesh facing out, whose volume is the sweep's.
TEST(SweptFace, MakesASolidWhoseFacesAllTurnOutwards)
{
    struct Sweep
    {
        const char* name;
        double angle; // 0: along -z by 1
        double volume;
    };
    // About the line x = -1 along +y, which turns +x towards -z: the square
    // lies from 1 to 2 off the axis, its centre 1.5 off.
    const Sweep sweeps[] = {
        {"extrusion", 0.0, 1.0},
        {"quarter turn", ON_PI / 2, 1.5 * ON_PI / 2},
        {"half turn", ON_PI, 1.5 * ON_PI},
        {"three quarter turn", 1.5 * ON_PI, 1.5 * 1.5 * ON_PI},
    };
    for (const Sweep& sweep : sweeps)
    {
        auto model = VymModel::CreateModel();
        Square s = MakeSquare(*model);
        std::vector<FacePtr> faces;
        if (sweep.angle == 0.0)
            ASSERT_TRUE(ExtrudeFace(s.face, ON_3dVector(0, 0, -1), faces));
        else
        {
            const ON_Plane axis(ON_3dPoint(-1, 0, 0), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, -1));
            ASSERT_TRUE(RotateExtrudeFace(1e-6, 1e-9, s.face, ON_Arc(ON_Circle(axis, 1.0), sweep.angle), faces))
                << sweep.name;
        }
        auto body = WorkBody(*model);
        body->AddShape(s.face);
        for (const FacePtr& face : faces)
            body->AddShape(face);

        const auto shape = TessellateWithNewTrimCurves(*body);
        ASSERT_TRUE(shape) << sweep.name;
        const auto mesh = shape->GetPrimitive();
        const auto triangles = mesh->GetVertexIndexArray();
        EXPECT_EQ(ClosedMeshProblems(*triangles), "") << sweep.name;
        EXPECT_NEAR(SignedVolume(*mesh->GetVertexArray(), *triangles), sweep.volume, 0.03 * sweep.volume)
            << sweep.name;
    }
}

} // namespace
} // namespace Vy::Test
