// Primitive solids.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/mesh/MeshFixtures.h"

namespace Vy::Test {
namespace {

// Tests the calls that turn a mesh into a box, a cone or a cylinder. A successful call replaces
// vertices, triangles and normals and drops the colours, while texture data and crease angle stay.
// The results are judged by vertex layout, by the absence of free edges, by normals that agree
// with the winding, and by a volume compared with an exact value. A refused call returns false and
// must leave the mesh holding the very same arrays, which is why the tests compare pointers and
// not contents.
constexpr double kPi = 3.141592653589793;

// Holds both what a solid must drop (colours and their indices) and what it must keep (texture
// coordinates and crease angle).
boost::intrusive_ptr<VyaMesh> MeshWithColoursAndTexture()
{
    auto mesh = MakeMesh({{0, 0, 0}}, {});
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1));
    mesh->SetColorIndexArray(PerTriangle({0}));
    mesh->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(2));
    mesh->SetCreaseAngle(0.25);
    return mesh;
}

// An empty list means that no edge is left without its partner triangle. Which side faces out is
// settled by the callers, through the sign of CalcVolume.
void ExpectClosedAndOutward(const VyaMeshPrimitive& mesh)
{
    std::vector<VyaMeshPrimitive::FreeEdge> edges;
    mesh.GetFreeEdges(edges);
    EXPECT_TRUE(edges.empty());
}

TEST(MeshSolids, BoxReplacesGeometryAndDropsColours)
{
    auto mesh = MeshWithColoursAndTexture();
    const auto texture = mesh->GetTextureUVArray();
    ON_BoundingBox box(ON_3dPoint(1, 2, 3), ON_3dPoint(3, 5, 7));
    ASSERT_TRUE(mesh->SetDataAsBox(box));
    EXPECT_FALSE(mesh->GetColorArray());
    EXPECT_FALSE(mesh->GetColorIndexArray());
    EXPECT_EQ(mesh->GetTextureUVArray(), texture);
    EXPECT_EQ(mesh->GetCreaseAngle(), 0.25);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 8u);
    // Corner 6 is the maximum corner of the box, so this pins part of the vertex order.
    EXPECT_EQ((*mesh->GetVertexArray())[6], ON_3dPoint(3, 5, 7));
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 12u);
    EXPECT_EQ(mesh->GetNormalArray()->size(), 6u);
    EXPECT_FALSE(mesh->IsNormalPerVertex());
    // The sides are 2, 3 and 4, so the volume is 24; inward winding would give it the opposite
    // sign.
    EXPECT_NEAR(mesh->CalcVolume(ON_3dPoint(0, 0, 0)), 2.0 * 3.0 * 4.0, 1e-12);
    ExpectClosedAndOutward(*mesh);
    // Triangles 2f and 2f+1 use the face normal f, which agrees with their winding.
    const auto& normals = *mesh->GetNormalArray();
    const auto& indices = PerTriangleList(*mesh->GetNormalIndexArray());
    const auto& v = *mesh->GetVertexArray();
    for (size_t t = 0; t < 12; ++t)
    {
        // Integer division pairs the triangles: 4 and 5 both use normal 2.
        EXPECT_EQ(indices[t], t / 2);
        const TI& tri = (*mesh->GetVertexIndexArray())[t];
        // The cross product of two edges points to the side the winding faces, and a positive dot
        // product means that the stored normal points there too.
        EXPECT_GT(ON_DotProduct(ON_CrossProduct(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]), normals[t / 2]), 0.0);
    }
}

TEST(MeshSolids, ConeAndCylinderRefuseFewerThanThreeSegments)
{
    auto mesh = MakeUnitCube();
    const auto vertices = mesh->GetVertexArray();
    // Two segments would put the rim points on one line through the axis and enclose nothing.
    EXPECT_FALSE(mesh->SetDataAsCone(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), 1.0, 2));
    EXPECT_FALSE(mesh->SetDataAsCylinder(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), 1.0, 2));
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
}

TEST(MeshSolids, SolidsOfCornersOrRadiiThatAreNotFiniteAreRefused)
{
    // They were made of NaN corners and reported as made.
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(bad);
        auto mesh = MakeUnitCube();
        const auto vertices = mesh->GetVertexArray();
        const auto triangles = mesh->GetVertexIndexArray();
        // One bad coordinate in one corner has to be enough for a refusal.
        EXPECT_FALSE(mesh->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, bad, 1))));
        EXPECT_FALSE(mesh->SetDataAsCone(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), bad, 12));
        EXPECT_FALSE(mesh->SetDataAsCone(ON_3dPoint(bad, 0, 0), ON_3dPoint(0, 0, 1), 1.0, 12));
        EXPECT_FALSE(mesh->SetDataAsCylinder(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, bad), 1.0, 12));
        EXPECT_FALSE(mesh->SetDataAsCylinder(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), bad, 12));
        // The same pointers as before show that the check comes before any array is replaced.
        EXPECT_EQ(mesh->GetVertexArray(), vertices);
        EXPECT_EQ(mesh->GetVertexIndexArray(), triangles);
    }
}

TEST(MeshSolids, SolidsWithoutVolumeAreRefused)
{
    // Each was made of triangles without area (or turned inside out) and
    // reported as made.
    struct Case
    {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        bool (*make)(VyaMeshPrimitive&);
    };
    const Case cases[] = {
        {"cone of radius 0",
         [](VyaMeshPrimitive& m) { return m.SetDataAsCone(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), 0.0, 8); }},
        {"cylinder of radius 0",
         [](VyaMeshPrimitive& m) { return m.SetDataAsCylinder(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), 0.0, 8); }},
        {"cone of height 0",
         [](VyaMeshPrimitive& m) { return m.SetDataAsCone(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 3), 1.0, 8); }},
        {"cylinder of height 0",
         [](VyaMeshPrimitive& m) { return m.SetDataAsCylinder(ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 3), 1.0, 8); }},
        {"cylinder whose rim rounds onto its axis far out",
         [](VyaMeshPrimitive& m) {
             // Near 1e8 neighbouring doubles lie about 1.5e-8 apart, so adding 1e-9 changes
             // nothing. The radius is positive, yet the rim points fall onto the axis; a test of
             // the radius alone would miss this.
             return m.SetDataAsCylinder(ON_3dPoint(1e8, 1e8, 0), ON_3dPoint(1e8, 1e8, 1), 1e-9, 8);
         }},
        {"box with its minimum above its maximum",
         [](VyaMeshPrimitive& m) { return m.SetDataAsBox(ON_BoundingBox(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 1))); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto mesh = MakeUnitCube();
        const auto vertices = mesh->GetVertexArray();
        const auto triangles = mesh->GetVertexIndexArray();
        const auto normals = mesh->GetNormalArray();
        EXPECT_FALSE(c.make(*mesh));
        EXPECT_EQ(mesh->GetVertexArray(), vertices);
        EXPECT_EQ(mesh->GetVertexIndexArray(), triangles);
        EXPECT_EQ(mesh->GetNormalArray(), normals);
    }
    // The box of a flat model is still made: callers take it for the model's
    // extent.
    auto flat = MakeUnitCube();
    // The extent in z is zero, so equal minimum and maximum must pass while a minimum above the
    // maximum is refused.
    EXPECT_TRUE(flat->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0))));
    EXPECT_EQ(flat->GetVertexIndexArray()->size(), 12u);
}

TEST(MeshSolids, ConeOfNegativeRadiusHasNormalsAlongItsFaces)
{
    // The rim lies on the other side of the axis; the side normals pointed
    // into the solid.
    auto mesh = MakeMesh({}, {});
    ASSERT_TRUE(mesh->SetDataAsCone(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 2), -1.0, 16));
    // A positive volume shows that the triangles still face outward although the radius is
    // negative.
    EXPECT_GT(mesh->CalcVolume(ON_3dPoint(0, 0, 0)), 0.0);
    const auto& v = *mesh->GetVertexArray();
    const auto& n = *mesh->GetNormalArray();
    const auto& corners = PerCornerList(*mesh->GetNormalIndexArray());
    const auto& triangles = *mesh->GetVertexIndexArray();
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        const TI& tri = triangles[t];
        // This is the direction the winding gives; each corner normal has to lie on the same side
        // of the face.
        const ON_3dVector face = ON_CrossProduct(v[tri[1]] - v[tri[0]], v[tri[2]] - v[tri[0]]);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_GT(ON_DotProduct(n[corners[t][k]], face), 0.0) << "triangle " << t << " corner " << k;
    }
}

TEST(MeshSolids, ConeHasItsTipAtTheSecondPointAndItsRimAroundTheFirst)
{
    const ON_3dPoint base(1, 2, 3), tip(1, 2, 7);
    const double radius = 2.0;
    auto mesh = MeshWithColoursAndTexture();
    ASSERT_TRUE(mesh->SetDataAsCone(base, tip, radius, 3));
    // Three rim points plus the tip and the base centre make five vertices; the six triangles are
    // three on the side and three in the base.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 5u);
    EXPECT_EQ(mesh->GetNormalArray()->size(), 5u);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 6u);
    EXPECT_TRUE(mesh->IsNormalPerVertex());
    EXPECT_FALSE(mesh->GetColorArray());

    const auto& v = *mesh->GetVertexArray();
    // The tip comes first, the base centre second and the rim from index 2 on, which the loops
    // below rely on.
    EXPECT_EQ(v[0], tip);
    EXPECT_EQ(v[1], base);
    for (size_t k = 2; k < 5; ++k)
    {
        EXPECT_NEAR(v[k].z, base.z, 1e-12);
        EXPECT_NEAR(v[k].DistanceTo(base), radius, 1e-12);
    }
    // Volume of a cone with n = 3: the tetrahedron-like solid over the inscribed
    // triangle: (1/3) * base area * height.
    const double baseArea = 0.5 * 3 * radius * radius * std::sin(2 * kPi / 3);
    // With radius 2 and height 4 the base area is about 5.196, so the volume is about 6.928. It
    // belongs to the inscribed triangle, not to the round cone.
    EXPECT_NEAR(mesh->CalcVolume(base), baseArea * 4.0 / 3.0, 1e-9);
    ExpectClosedAndOutward(*mesh);
}

TEST(MeshSolids, ConeSideNormalsPointOutwardAndAcrossTheSlope)
{
    const double radius = 1.0, height = 1.0;
    auto mesh = MakeMesh({}, {});
    ASSERT_TRUE(mesh->SetDataAsCone(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, height), radius, 64));
    const auto& v = *mesh->GetVertexArray();
    const auto& n = *mesh->GetNormalArray();
    // The tip normal follows the axis and the base normal opposes it; the rim normals start at
    // index 2.
    EXPECT_EQ(n[0], ON_3dVector(0, 0, 1));
    EXPECT_EQ(n[1], ON_3dVector(0, 0, -1));
    for (size_t k = 2; k < v.size(); ++k)
    {
        // Perpendicular to the slant line from the rim point to the tip.
        EXPECT_NEAR(ON_DotProduct(n[k], v[0] - v[k]), 0.0, 1e-12);
        // The test for perpendicularity would also pass for a normal turned inward, so the sign is
        // checked separately.
        EXPECT_GT(ON_DotProduct(n[k], v[k] - ON_3dPoint(0, 0, 0)), 0.0);
        EXPECT_NEAR(n[k].Length(), 1.0, 1e-12);
    }
    const double exact = kPi * radius * radius * height / 3.0;
    // The 64-sided base lies inside the circle, so the volume comes out about 0.16 percent low,
    // well within the one percent allowed.
    EXPECT_NEAR(mesh->CalcVolume(ON_3dPoint(0, 0, 0)), exact, exact * 0.01);
}

TEST(MeshSolids, CylinderIsClosedWithRingsAroundBothEnds)
{
    const ON_3dPoint bottom(0, 0, 0), top(3, 0, 0);
    const double radius = 0.5;
    auto mesh = MeshWithColoursAndTexture();
    ASSERT_TRUE(mesh->SetDataAsCylinder(bottom, top, radius, 3));
    // Two rings of three plus two further vertices make eight; each segment brings four triangles,
    // so three segments give twelve.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 8u);
    EXPECT_EQ(mesh->GetNormalArray()->size(), 5u);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 12u);
    EXPECT_GT(mesh->CalcVolume(bottom), 0.0);
    ExpectClosedAndOutward(*mesh);

    auto fine = MakeMesh({}, {});
    ASSERT_TRUE(fine->SetDataAsCylinder(bottom, top, radius, 128));
    const auto& v = *fine->GetVertexArray();
    for (size_t k = 0; k < 128; ++k)
    {
        // The ring around the first point fills places 2 to 129, and the ring around the second
        // starts at 2 + 128 = 130.
        EXPECT_NEAR(v[2 + k].x, 0.0, 1e-12);
        EXPECT_NEAR(v[130 + k].x, 3.0, 1e-12);
        EXPECT_NEAR(v[2 + k].DistanceTo(bottom), radius, 1e-12);
    }
    const double exact = kPi * radius * radius * 3.0;
    // With 128 segments the loss against the round cylinder is about 0.04 percent, so 0.1 percent
    // is enough room.
    EXPECT_NEAR(fine->CalcVolume(bottom), exact, exact * 0.001);
}

} // namespace
} // namespace Vy::Test
