// FTF pieces built into a body: base faces, sweeps, holes, polygon sets and
// the pieces that cannot be built.
#include "app/exchange/FtfPieceBuilder.h"

#include "core/brep/BrepFaceCollectors.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Material.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using FacePtr = boost::intrusive_ptr<Vy::VymFace>;

// A fresh model and its work body for one case; the tests make a new one per case, so shapes of an
// earlier case never enter a count.
struct Built
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    // Initialised from model, so model must stay declared above it: members are initialised in the
    // order of their declaration.
    boost::intrusive_ptr<Vy::VymBody> body = model->GetWorkBody();

    // Keeps the order in which the body holds its shapes, because the tests take front() as the
    // first face built. Shapes of another class, such as the mesh of a polygon set, are skipped,
    // so a check that nothing was built looks at GetShapes() instead.
    std::vector<FacePtr> Faces() const
    {
        std::vector<FacePtr> faces;
        for (const auto& shape : body->GetShapes())
            if (auto* face = dynamic_cast<Vy::VymFace*>(shape.get()))
                faces.push_back(face);
        return faces;
    }
};

std::vector<boost::intrusive_ptr<Vy::VymEdge>> EdgesOf(const FacePtr& face)
{
    std::vector<boost::intrusive_ptr<Vy::VymEdge>> edges;
    CollectFaceEdges(face, edges);
    return edges;
}

// The box of every vertex of the faces.
ON_BoundingBox VertexBox(const std::vector<FacePtr>& faces)
{
    // A new box is invalid, so the first vertex goes in with the grow flag false and replaces it;
    // from then on the box is valid and grows. Only edge ends are measured: the bulge of an arc
    // between its two vertices does not count, and no faces give an invalid box.
    ON_BoundingBox box;
    for (const FacePtr& face : faces)
        for (const auto& edge : EdgesOf(face))
            for (size_t end = 0; end < 2; ++end)
                if (auto vertex = edge->GetVertex(end))
                    box.Set(vertex->GetPoint(), box.IsValid());
    return box;
}

// The face needs a surface whose material has a primitive at index 0; nothing here checks for
// null.
ON_Color DiffuseOf(const FacePtr& face)
{
    return face->GetSurface()->GetMaterial()->GetPrimitive(0)->m_diffuse;
}

// Also the starting point for other kinds: tests overwrite the type, radius, points or axis
// afterwards. Directions 1 and 3 sweep along X and Z, while 4 takes the direction from m_axis,
// which stays unset here.
std::shared_ptr<FTF::Piece> Cuboid(int direction, ON_3dVector size, ON_3dPoint origin = ON_3dPoint(0, 0, 0))
{
    auto piece = std::make_shared<FTF::Piece>();
    piece->m_nNumber = 1;
    piece->m_nType = FTF::kCuboid;
    piece->m_nDirection = direction;
    piece->m_origin = origin;
    piece->m_size = size;
    return piece;
}

// A sector about the Z axis that starts at (10, 0, 0) and is swept 4 upwards. The width is
// measured inwards from radius 10: 3 leaves an inner arc of radius 7, and 10 reaches the centre,
// which gives the pie slice. The angle is in degrees, unlike that of MakeRotatedArc.
std::shared_ptr<FTF::Piece> ArcPrism(double width, double angle)
{
    auto piece = std::make_shared<FTF::Piece>();
    piece->m_nType = FTF::kArcPrism;
    piece->m_nDirection = 3;
    piece->m_points = {ON_3dPoint(10, 0, 0)};
    piece->m_radiusVector = ON_3dVector(10, 10, 0);
    piece->m_widthVector = ON_3dVector(0, width, 0);
    piece->m_size = ON_3dVector(0, 0, 4);
    piece->m_axis = ON_3dVector(0, 0, 1);
    piece->m_dAngle = angle;
    return piece;
}

} // namespace

// A cuboid becomes six faces: its base (named, coloured) and the sweep.
TEST(FtfPieceBuilder, CuboidIsABaseFaceSweptAlongItsAxis)
{
    struct Case
    {
        int direction;
        ON_3dPoint min, max;
    };
    // The origin is the centre of the base face, not a corner of the box. With size (10, 20, 30),
    // direction 3 gives x from -5 to 5, y from -10 to 10 and z from 0 to 30; direction 1 runs x
    // from 0 to 10 and centres y and z instead.
    const Case cases[] = {
        {3, {-5, -10, 0}, {5, 10, 30}},
        {1, {0, -10, -15}, {10, 10, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Built built;
        ASSERT_TRUE(FTF::AddPieceToBody(built.body, Cuboid(c.direction, ON_3dVector(10, 20, 30))));
        const auto faces = built.Faces();
        ASSERT_EQ(faces.size(), 6u);
        EXPECT_EQ(faces.front()->GetName(), L"PieceNo:1, Type:直方体(100)");
        EXPECT_EQ(DiffuseOf(faces.front()), ON_Color(55, 88, 219, 255));
        const auto baseEdges = EdgesOf(faces.front());
        ASSERT_EQ(baseEdges.size(), 4u);
        for (const auto& edge : baseEdges)
            EXPECT_EQ(edge->GetColor(), ON_Color(55, 88, 219, 255));
        // The base lies where the sweep starts, so it already has the minimum corner of the whole
        // box; the maximum is reached only with the swept faces.
        const ON_BoundingBox base = VertexBox({faces.front()});
        EXPECT_EQ(base.m_min, c.min);
        const ON_BoundingBox all = VertexBox(faces);
        EXPECT_EQ(all.m_min, c.min);
        EXPECT_EQ(all.m_max, c.max);
    }
}

TEST(FtfPieceBuilder, CylinderIsTwoHalfCircles)
{
    Built built;
    auto piece = Cuboid(3, ON_3dVector(0, 0, 7), ON_3dPoint(1, 2, 3));
    piece->m_nType = FTF::kCylinder;
    piece->m_radiusVector = ON_3dVector(5, 5, 0);
    ASSERT_TRUE(FTF::AddPieceToBody(built.body, piece));
    const auto faces = built.Faces();
    ASSERT_FALSE(faces.empty());
    const auto edges = EdgesOf(faces.front());
    ASSERT_EQ(edges.size(), 2u);
    // Distinct ends show that the edge is an open half and not a closed circle; the second half
    // starts at the vertex where the first one ends.
    EXPECT_NE(edges[0]->GetVertex(0), edges[0]->GetVertex(1));
    EXPECT_EQ(edges[0]->GetVertex(1), edges[1]->GetVertex(0));
    for (const auto& edge : edges)
        for (double t : {0.0, 0.3, 0.7, 1.0}) {
            const auto curve = edge->GetCurve()->GetPrimitive();
            const ON_3dPoint p = curve->PointAt(curve->Domain().ParameterAt(t));
            EXPECT_NEAR(p.DistanceTo(ON_3dPoint(1, 2, 3)), 5.0, 1e-9);
            EXPECT_NEAR(p.z, 3.0, 1e-12);
        }
    // The base stands at z = 3 and the sweep is 7 long, so the top is at 10.
    EXPECT_NEAR(VertexBox(faces).m_max.z, 10.0, 1e-9);
}

// Arc prisms: an annular sector has four edges, a pie slice three; one too
// thin builds nothing and succeeds; a full turn cannot be made and fails
// without leaving anything.
TEST(FtfPieceBuilder, ArcPrisms)
{
    struct Case
    {
        const char* what;
        double width, angle;
        bool result;
        size_t baseEdges;   // 0: nothing built
    };
    // Too thin or too short counts as success with an empty body, while a turn of 360 degrees or
    // more is a failure; callers can tell the two apart only by the result.
    const Case cases[] = {
        {"annular sector", 3, 90, true, 4},
        {"pie slice", 10, 90, true, 3},
        {"too thin", 0.00005, 90, true, 0},
        {"too short", 3, 0.00005, true, 0},
        {"full turn", 3, 360, false, 0},
        {"more than a full turn", 3, 400, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built built;
        EXPECT_EQ(FTF::AddPieceToBody(built.body, ArcPrism(c.width, c.angle)), c.result);
        const auto faces = built.Faces();
        if (c.baseEdges == 0) {
            // Looks at all shapes, since Faces() would miss one of another class.
            EXPECT_TRUE(built.body->GetShapes().empty());
            continue;
        }
        ASSERT_FALSE(faces.empty());
        EXPECT_EQ(EdgesOf(faces.front()).size(), c.baseEdges);
        const ON_BoundingBox box = VertexBox({faces.front()});
        EXPECT_NEAR(box.m_max.x, 10.0, 1e-9);
        EXPECT_NEAR(box.m_max.y, 10.0, 1e-9) << "a quarter turn ends on the y axis";
    }
}

TEST(FtfPieceBuilder, RotatedArcs)
{
    // Angles are in radians and may have either sign: -ON_PI / 2 ends at (0, -2, 0). Zero and a
    // full turn either way are refused, while 1.9 * ON_PI still makes an arc.
    const std::pair<double, bool> cases[] = {
        {ON_PI / 2, true}, {-ON_PI / 2, true}, {1.9 * ON_PI, true}, {2 * ON_PI, false}, {-2 * ON_PI, false}, {0.0, false}};
    for (const auto& [angle, makes] : cases) {
        SCOPED_TRACE(angle);
        ON_Arc arc;
        EXPECT_EQ(FTF::MakeRotatedArc(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dVector(0, 0, 1), angle, arc), makes);
        if (makes) {
            EXPECT_NEAR(arc.EndPoint().DistanceTo(ON_3dPoint(2 * std::cos(angle), 2 * std::sin(angle), 0)), 0.0, 1e-9);
        }
    }
    ON_Arc arc;
    // A zero axis gives no direction to turn about, so even a usable angle fails.
    EXPECT_FALSE(FTF::MakeRotatedArc(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dVector(0, 0, 0), 1.0, arc));
}

// Direction 4 sweeps a polygon along the unit axis by the length of the
// extent, whatever the axis's own length.
TEST(FtfPieceBuilder, FreeAxisPolygonSweepsByItsExtent)
{
    Built built;
    // The extent (0, 3, 4) has length 5, so the top is expected at z = 5; an axis of length 10
    // that was not made a unit vector first would put it at 50.
    auto piece = Cuboid(4, ON_3dVector(0, 3, 4));
    piece->m_nType = FTF::kPolygonPrism;
    piece->m_points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    piece->m_axis = ON_3dVector(0, 0, 10);
    ASSERT_TRUE(FTF::AddPieceToBody(built.body, piece));
    const ON_BoundingBox box = VertexBox(built.Faces());
    EXPECT_NEAR(box.m_max.z, 5.0, 1e-12);
    EXPECT_NEAR(box.m_min.z, 0.0, 1e-12);
}

// A hole of height 10 along Z reaches 0.05 beyond each end; kinds 1 to 3
// colour it, another kind keeps the type colour.
TEST(FtfPieceBuilder, HolesAreStretchedAndColoured)
{
    // Kind 2 has a colour of its own; 5 is outside 1 to 3 and so shows the colour of the cylinder
    // type.
    const std::pair<int, ON_Color> kinds[] = {
        {2, ON_Color(128, 0, 255, 0)}, {5, ON_Color(235, 215, 40, 255)}};
    for (const auto& [kind, color] : kinds) {
        SCOPED_TRACE(kind);
        Built built;
        auto body = Cuboid(3, ON_3dVector(20, 20, 10));
        auto hole = Cuboid(3, ON_3dVector(0, 0, 10));
        hole->m_nNumber = 2;
        hole->m_nType = FTF::kCylinder;
        hole->m_radiusVector = ON_3dVector(2, 2, 0);
        hole->m_nHoleKind = kind;
        body->AddHole(hole);
        ASSERT_TRUE(FTF::AddPieceToBody(built.body, body));
        const auto faces = built.Faces();
        std::vector<FacePtr> holeFaces;
        // Faces of the hole and of the piece around it land in the same body, so the name, built
        // from piece number and type, is what tells them apart.
        for (const FacePtr& face : faces)
            if (face->GetName() == L"PieceNo:2, Type:シリンダ(200)")
                holeFaces.push_back(face);
        ASSERT_FALSE(holeFaces.empty());
        EXPECT_EQ(faces.front(), holeFaces.front()) << "the hole comes first";
        const ON_BoundingBox box = VertexBox(holeFaces);
        EXPECT_NEAR(box.m_min.z, -0.05, 1e-9);
        EXPECT_NEAR(box.m_max.z, 10.05, 1e-9);
        EXPECT_NEAR(box.m_max.x, 2.0, 1e-9) << "not stretched across the axis";
        for (const FacePtr& face : holeFaces)
            EXPECT_EQ(DiffuseOf(face), color);
    }
}

TEST(FtfPieceBuilder, PolygonSetWeldsEqualCornersAndIgnoresFileNormals)
{
    Built built;
    auto piece = std::make_shared<FTF::Piece>();
    piece->m_nType = FTF::kPolygonSet;
    FTF::Triangle a, b;
    // Deliberately not the normal of the triangle: the corners give (1, 0, 0) x (0, 1, 0) = (0, 0,
    // 1), which is what the mesh must hold.
    a.m_normal = ON_3dVector(5, 5, 5);
    a.m_corners[0] = ON_3dPoint(0, 0, 0);
    a.m_corners[1] = ON_3dPoint(1, 0, 0);
    a.m_corners[2] = ON_3dPoint(0, 1, 0);
    b.m_corners[0] = ON_3dPoint(1, 0, 0);
    b.m_corners[1] = ON_3dPoint(1, 1, 0);
    b.m_corners[2] = ON_3dPoint(0, 1, 0);
    piece->m_triangles = {a, b};
    ASSERT_TRUE(FTF::AddPieceToBody(built.body, piece));
    ASSERT_EQ(built.body->GetShapes().size(), 1u);
    auto* shape = dynamic_cast<Vy::VymMesh*>(built.body->GetShapes().front().get());
    ASSERT_TRUE(shape);
    const auto mesh = shape->GetPrimitive();
    // Six corners, two of them shared, leave four vertices. Triangle b finds (1, 0, 0) as 1 and
    // (0, 1, 0) as 2, and only (1, 1, 0) is new, as 3, which gives {1, 3, 2}.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 4u);
    EXPECT_EQ(*mesh->GetVertexIndexArray(),
              (Vy::VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {1, 3, 2}}));
    ASSERT_TRUE(mesh->GetNormalArray());
    EXPECT_EQ(mesh->GetNormalArray()->front(), ON_3dVector(0, 0, 1));
}

// Pieces without a base plane or outline add nothing, holes neither.
TEST(FtfPieceBuilder, UnbuildablePiecesAddNothing)
{
    // Four reasons to fail: an unknown type, a cuboid with a free axis even though the axis is
    // set, a polygon along a free axis that was never set, and an outline whose points lie on one
    // line and span no plane.
    auto unknown = Cuboid(3, ON_3dVector(1, 1, 1));
    unknown->m_nType = 1000;
    auto freeCuboid = Cuboid(4, ON_3dVector(1, 1, 1));
    freeCuboid->m_axis = ON_3dVector(0, 0, 1);
    auto noAxis = Cuboid(4, ON_3dVector(1, 1, 1));
    noAxis->m_nType = FTF::kPolygonPrism;
    noAxis->m_points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto collinear = Cuboid(3, ON_3dVector(1, 1, 1));
    collinear->m_nType = FTF::kPolygonPrism;
    collinear->m_points = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    for (const auto& piece : {unknown, freeCuboid, noAxis, collinear}) {
        // This hole is an ordinary cuboid that could be built by itself. As holes come before
        // their piece in the body, the empty body below shows that a failing piece leaves none of
        // them behind.
        piece->AddHole(Cuboid(3, ON_3dVector(1, 1, 1)));
        Built built;
        EXPECT_FALSE(FTF::AddPieceToBody(built.body, piece));
        EXPECT_TRUE(built.body->GetShapes().empty());
    }
}
