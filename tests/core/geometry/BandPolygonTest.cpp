#include "core/geometry/BandPolygon.h"

#include <cmath>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

using Vy::CreatePolygonFromPolyline;
using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;
using Points = std::vector<ON_3dPoint>;

namespace {

const VyaMeshPrimitive::VertexArray& Vertices(const boost::intrusive_ptr<VyaMesh>& mesh)
{
    return *mesh->GetVertexArray();
}

} // namespace

TEST(BandPolygonTest, TwoPointsGiveTwoTrianglesFacingDown)
{
    boost::intrusive_ptr<VyaMesh> mesh;
    ASSERT_TRUE(CreatePolygonFromPolyline({{0, 0, 0}, {10, 0, 5}}, 2.0, mesh, nullptr));
    ASSERT_TRUE(mesh);
    const Points expected = {{0, 1, 0}, {0, -1, 0}, {10, 1, 5}, {10, -1, 5}};
    ASSERT_EQ(Vertices(mesh).size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        Vy::Test::ExpectNear(expected[i], Vertices(mesh)[i]);
    EXPECT_EQ(*mesh->GetVertexIndexArray(),
              (VyaMeshPrimitive::TriangleIndexArray{{0, 2, 1}, {1, 2, 3}}));
    EXPECT_FALSE(mesh->GetTextureUVArray());

    const auto& normals = *mesh->GetNormalArray();
    ASSERT_EQ(normals.size(), 2u);
    for (const auto& n : normals)
        EXPECT_LT(n.z, 0.0);
    const auto& normalIndex = std::get<VyaMeshPrimitive::kPerTriangle>(*mesh->GetNormalIndexArray());
    EXPECT_EQ(normalIndex, (std::vector<size_t>{0, 1}));

    // A flat band faces exactly down.
    ASSERT_TRUE(CreatePolygonFromPolyline({{0, 0, 2}, {3, 4, 2}, {6, 0, 2}}, 1.0, mesh, nullptr));
    for (const auto& n : *mesh->GetNormalArray())
        Vy::Test::ExpectNear(ON_3dVector(0, 0, -1), n);
}

TEST(BandPolygonTest, InnerPointsAreMitred)
{
    struct Case
    {
        const char* name;
        Points polyline;
        ON_3dPoint left;  // band vertices at the middle point
        ON_3dPoint right;
    };
    const Case cases[] = {
        // Parallel sides: the plain offsets of the middle point.
        {"collinear", {{0, 0, 0}, {4, 0, 0}, {10, 0, 0}}, {4, 1, 0}, {4, -1, 0}},
        // A left turn: the left side is inside, the right side outside at
        // h * sqrt(2) from the corner.
        {"right angle", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {9, 1, 0}, {11, -1, 0}},
        // Each vertex keeps the height of its point; the width is in XY.
        {"climbing", {{0, 0, 0}, {10, 0, 3}, {10, 10, 7}}, {9, 1, 3}, {11, -1, 3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<VyaMesh> mesh;
        ASSERT_TRUE(CreatePolygonFromPolyline(c.polyline, 2.0, mesh, nullptr));
        ASSERT_EQ(Vertices(mesh).size(), 6u);
        Vy::Test::ExpectNear(c.left, Vertices(mesh)[2], 1e-12);
        Vy::Test::ExpectNear(c.right, Vertices(mesh)[3], 1e-12);
        EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 4u);
        EXPECT_EQ(Vertices(mesh)[4].z, c.polyline[2].z);
        EXPECT_EQ(Vertices(mesh)[5].z, c.polyline[2].z);
    }
}

TEST(BandPolygonTest, CornersAreMitredAtEveryScale)
{
    // The side lines counted as parallel when the cross product of their
    // directions fell below 1e-12, a length squared: a polyline of segments a
    // few millionths long lost every mitre (an acute turn at a scale of 1e-6
    // put its corner vertices a whole width off).
    const Points polyline = {{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}};
    const ON_3dPoint left(-0.11180339887498948, 0.27639320225002103, 0);
    const ON_3dPoint right(0.11180339887498948, 0.72360679774997897, 0);
    const Points corner = {{-0.059016994374947424, 0.25, 0}, {2.0590169943749475, -0.25, 0}};
    for (const double scale : {1e-7, 1e-6, 1e-3, 1.0, 1e3})
    {
        SCOPED_TRACE(scale);
        Points scaled;
        for (const ON_3dPoint& p : polyline)
            scaled.push_back(scale * p);
        boost::intrusive_ptr<VyaMesh> mesh;
        ASSERT_TRUE(CreatePolygonFromPolyline(scaled, 0.5 * scale, mesh, nullptr));
        ASSERT_EQ(Vertices(mesh).size(), 6u);
        Vy::Test::ExpectNear(scale * corner[0], Vertices(mesh)[2], 1e-12 * scale);
        Vy::Test::ExpectNear(scale * corner[1], Vertices(mesh)[3], 1e-12 * scale);
        Vy::Test::ExpectNear(scale * left, Vertices(mesh)[4], 1e-12 * scale);
        Vy::Test::ExpectNear(scale * right, Vertices(mesh)[5], 1e-12 * scale);
    }
}

TEST(BandPolygonTest, SharpTurnHasNoMitreLimit)
{
    // Turning back by 179 degrees sends the outer vertex far away.
    const double a = 179.0 * 3.141592653589793 / 180.0;
    boost::intrusive_ptr<VyaMesh> mesh;
    ASSERT_TRUE(CreatePolygonFromPolyline({{0, 0, 0}, {10, 0, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a), 0}}, 2.0,
                                          mesh, nullptr));
    const ON_3dPoint corner(10, 0, 0);
    const double outer = Vertices(mesh)[3].DistanceTo(corner);
    EXPECT_NEAR(outer, 1.0 / std::sin((3.141592653589793 - a) / 2.0), 1e-6);
    EXPECT_GT(outer, 100.0);
}

TEST(BandPolygonTest, TextureCoordinatesGoToBothSides)
{
    const std::vector<ON_2dPoint> uvs = {{0, 0}, {0.5, 0.25}, {1, 1}};
    boost::intrusive_ptr<VyaMesh> mesh;
    ASSERT_TRUE(CreatePolygonFromPolyline({{0, 0, 0}, {1, 0, 0}, {2, 1, 0}}, 0.5, mesh, &uvs));
    const auto textureUVs = mesh->GetTextureUVArray();
    ASSERT_TRUE(textureUVs);
    ASSERT_EQ(textureUVs->size(), 6u);
    for (size_t j = 0; j < uvs.size(); ++j)
    {
        EXPECT_EQ((*textureUVs)[2 * j], uvs[j]);
        EXPECT_EQ((*textureUVs)[2 * j + 1], uvs[j]);
    }
}

TEST(BandPolygonTest, RefusedInputLeavesTheMeshAlone)
{
    const std::vector<ON_2dPoint> twoUVs = {{0, 0}, {1, 1}};
    struct Case
    {
        const char* name;
        Points polyline;
        const std::vector<ON_2dPoint>* uvs;
    };
    const Case cases[] = {
        {"repeated point", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}}, nullptr},
        {"same XY, other height", {{0, 0, 0}, {0, 0, 1}}, nullptr},
        {"one point", {{0, 0, 0}}, nullptr},
        {"no point", {}, nullptr},
        {"texture count differs", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, &twoUVs},
    };
    boost::intrusive_ptr<VyaMesh> previous(new VyaMesh);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<VyaMesh> mesh = previous;
        EXPECT_FALSE(CreatePolygonFromPolyline(c.polyline, 1.0, mesh, c.uvs));
        EXPECT_EQ(mesh.get(), previous.get());
    }
}

TEST(BandPolygonTest, NumbersThatAreNotFiniteAreRefused)
{
    // A width or a point that no band can be made of: the mesh stays as it
    // was, rather than a band of NaN corners reported as made.
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    struct Case
    {
        const char* name;
        Points polyline;
        double width;
    };
    const Case cases[] = {
        {"NaN width", {{0, 0, 0}, {1, 0, 0}}, nan},
        {"infinite width", {{0, 0, 0}, {1, 0, 0}}, inf},
        {"NaN in a point", {{0, 0, 0}, {1, nan, 0}, {2, 0, 0}}, 1.0},
        {"infinite point", {{0, 0, 0}, {inf, 0, 0}}, 1.0},
        {"NaN height", {{0, 0, 0}, {1, 0, nan}}, 1.0},
    };
    boost::intrusive_ptr<VyaMesh> previous(new VyaMesh);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        boost::intrusive_ptr<VyaMesh> mesh = previous;
        EXPECT_FALSE(CreatePolygonFromPolyline(c.polyline, c.width, mesh, nullptr));
        EXPECT_EQ(mesh.get(), previous.get());
    }
}
