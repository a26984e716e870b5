// Welding inside one mesh, and merging of meshes.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "tests/mesh/MeshFixtures.h"

namespace Vy::Test {
namespace {

using Sources = std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>;
using Map = std::vector<std::vector<int32_t>>;

// Covers the two ways of making equal vertices one: MergeSameData welds inside a single mesh,
// while the static Merge welds several source meshes into a target. Each test builds small meshes,
// runs one of the two and reads the arrays back. The numbering differs between them: MergeSameData
// leaves the vertices sorted by coordinates, Merge numbers them in the order the triangles first
// use them. Vertices that no triangle uses disappear in both. The failure cases also check which
// arrays are still untouched after a throw or a refusal.
TEST(MeshMergeSameData, SortsVerticesAndRewritesTriangles)
{
    auto mesh = MakeMesh({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->MergeSameData();
    EXPECT_EQ(*mesh->GetVertexArray(),
              (std::vector<ON_3dPoint>{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}));
    // Old vertices 0, 1 and 2 move to places 2, 0 and 1, so (0, 1, 2) becomes (2, 0, 1): the
    // corners keep their winding and only their numbers change.
    EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(2, 0, 1));
}

TEST(MeshMergeSameData, WeldsExactlyEqualPointsOnly)
{
    const double z = 1.0;
    // The next double above 1.0, so a weld with any tolerance would join vertices 2 and 4 and fail
    // below.
    const double zNext = std::nextafter(z, 2.0);
    // Vertices 0 and 3 are equal (-0.0 vs +0.0); 4 differs from 2 in the last bit;
    // vertex 5 is unused and disappears.
    auto mesh = MakeMesh({{-0.0, 0, z}, {1, 0, z}, {0, 1, z}, {0.0, 0, z}, {0, 1, zNext}, {9, 9, 9}},
                         {{0, 1, 2}, {3, 4, 1}});
    mesh->MergeSameData();
    const auto& v = *mesh->GetVertexArray();
    // Of six vertices, 3 joins 0 and the unused 5 goes, which leaves four.
    ASSERT_EQ(v.size(), 4u);
    const auto& t = *mesh->GetVertexIndexArray();
    // These corners were vertices 0 and 3, which differ only in the sign of zero.
    EXPECT_EQ(t[0][0], t[1][0]);
    // These were vertices 2 and 4, one bit apart in z, and they must stay two vertices.
    EXPECT_NE(t[0][2], t[1][1]);
    EXPECT_EQ(t[0][1], t[1][2]);
}

// NaN compares false with every number and with itself. A sort on plain less-than would lose the
// strict weak ordering that standard sorting requires, and a test with == would not weld two NaN
// points.
TEST(MeshMergeSameData, NaNCoordinatesDoNotBreakTheOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto mesh = MakeMesh({{nan, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {0, 1, 0}, {1, 0, 0}},
                         {{0, 1, 3}, {2, 4, 3}});
    mesh->MergeSameData();
    const auto& t = *mesh->GetVertexIndexArray();
    // The two NaN points become one, the two (1, 0, 0) points become one, and (0, 1, 0) stays:
    // five vertices turn into three.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 3u);
    EXPECT_EQ(t[0][1], t[1][1]);
    EXPECT_EQ(t[0][0], t[1][0]);
}

// No texture index array is set, so the vertex indices address the texture coordinates too. Two
// vertices may then weld only when both point and coordinate are equal, and both lists must be
// reordered together.
TEST(MeshMergeSameData, TextureCoordinatesAddressedByVertexIndicesWeldWithTheirVertices)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}},
                         {{0, 1, 2}, {3, 1, 4}});
    auto texture = std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}, {0, 1}});
    mesh->SetTextureUVArray(texture);
    mesh->MergeSameData();
    // (0,0,0) appears with two texture coordinates and stays twice; (0,1,0) welds.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 4u);
    EXPECT_EQ(mesh->GetTextureUVArray()->size(), 4u);
    const auto& t = *mesh->GetVertexIndexArray();
    // Old vertices 0 and 3 share a point but carry (0, 0) and (0.5, 0.5); one number for both
    // would lose one of the coordinates.
    EXPECT_NE(t[0][0], t[1][0]);
    EXPECT_EQ(t[0][2], t[1][2]);
    for (const TI& tri : t)
        for (int c = 0; c < 3; ++c)
        {
            // Every corner still reads the texture coordinate it had.
            const ON_3dPoint p = (*mesh->GetVertexArray())[tri[c]];
            const ON_2dPoint uv = (*mesh->GetTextureUVArray())[tri[c]];
            // This point has a single coordinate in the input, so its expected value does not
            // depend on which triangle is being read.
            if (p == ON_3dPoint(1, 0, 0))
            {
                EXPECT_EQ(uv, ON_2dPoint(1, 0));
            }
        }
    EXPECT_EQ((*mesh->GetTextureUVArray())[t[1][0]], ON_2dPoint(0.5, 0.5));
}

TEST(MeshMergeSameData, TextureWithItsOwnIndicesIsLeftConsistent)
{
    // Texture coordinates addressed through their own index array are not
    // parallel to the vertices: welding must not reorder them.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{0, 1, 2}, {3, 2, 1}});
    auto texture = std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}});
    auto textureIndices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        std::vector<TI>{{3, 2, 1}, {0, 1, 2}});
    mesh->SetTextureUVArray(texture);
    mesh->SetTextureUVIndexArray(textureIndices);
    mesh->MergeSameData();
    // Vertices 0 and 3 weld, so the vertex list shrinks to three while the texture list below
    // keeps its four entries.
    EXPECT_EQ(mesh->GetVertexArray()->size(), 3u);
    EXPECT_EQ(*mesh->GetTextureUVArray(),
              (std::vector<ON_2dPoint>{{0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}}));
    // The texture triangles keep their old numbers even though the vertex triangles were
    // renumbered.
    EXPECT_EQ((*mesh->GetTextureUVIndexArray())[0], TI(3, 2, 1));
}

TEST(MeshMergeSameData, UVArrayKeptPerVertexFollowsItsVertices)
{
    auto mesh = MakeMesh({{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}, {3, 2, 0}});
    // Each coordinate repeats the x of its vertex, so a pair can be checked after the sort without
    // knowing where it went: a vertex at x = 1 must still carry (1, 1).
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{2, 2}, {1, 1}, {0, 0}, {1, 1}}));
    mesh->MergeSameData();
    const auto& v = *mesh->GetVertexArray();
    const auto& uv = *mesh->GetUVArray();
    // The loop indexes uv by the vertex count, so unequal sizes have to stop the test here.
    ASSERT_EQ(uv.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(uv[i], ON_2dPoint(v[i].x, v[i].x));
}

// Normals are indexed per triangle and colours per corner. Welding has to rewrite the numbers
// inside each form without turning one form into the other.
TEST(MeshMergeSameData, NormalsAndColoursKeepTheirAlternative)
{
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}});
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(
        std::vector<ON_3dVector>{{0, 0, 1}, {1, 0, 0}, {0, 0, 1}}));
    mesh->SetNormalIndexArray(PerTriangle({2, 0}));
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(
        std::vector<ON_Color>{ON_Color(1, 2, 3), ON_Color(9, 9, 9), ON_Color(1, 2, 3)}));
    mesh->SetColorIndexArray(PerCorner({{0, 1, 2}, {2, 2, 0}}));
    mesh->MergeSameData();
    EXPECT_EQ(*mesh->GetNormalArray(), (std::vector<ON_3dVector>{{0, 0, 1}}));
    // Normals 2 and 0 are both (0, 0, 1) and become entry 0; normal 1 is used by no triangle and
    // is dropped.
    EXPECT_EQ(PerTriangleList(*mesh->GetNormalIndexArray()), (std::vector<size_t>{0, 0}));
    EXPECT_EQ(mesh->GetColorArray()->size(), 2u);
    // Colours 0 and 2 are equal, so the corners (2, 2, 0) all become 0. Colour (9, 9, 9) survives
    // as the second entry because the first triangle uses it.
    EXPECT_EQ(PerCornerList(*mesh->GetColorIndexArray())[1], TI(0, 0, 0));
}

TEST(MeshMergeSameData, IndexBeyondItsArrayThrowsBeforeChangingThatStep)
{
    auto mesh = MakeMesh({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1));
    // The normal list has one entry, so index 5 lies outside it.
    mesh->SetNormalIndexArray(PerTriangle({5}));
    EXPECT_THROW(mesh->MergeSameData(), std::out_of_range);
    // The vertex step had finished; the normal step changed nothing.
    EXPECT_EQ((*mesh->GetVertexIndexArray())[0], TI(2, 0, 1));
    EXPECT_EQ(PerTriangleList(*mesh->GetNormalIndexArray())[0], 5u);

    auto bad = MakeMesh({{1, 0, 0}}, {{0, 0, 3}});
    EXPECT_THROW(bad->MergeSameData(), std::out_of_range);
    // Here the vertex step itself meets the bad index, 3 with one vertex, and must throw before it
    // rewrites the triangle.
    EXPECT_EQ((*bad->GetVertexIndexArray())[0], TI(0, 0, 3));
}

TEST(MeshMerge, WeldsAcrossSourcesInOrderOfFirstUse)
{
    auto a = MakeMesh({{9, 9, 9}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{2, 1, 3}});
    auto b = MakeMesh({{0, 1, 0}, {0, 0, -0.0}, {5, 5, 5}}, {{1, 0, 2}});
    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    Map vertexMap;
    ASSERT_TRUE(VyaMeshPrimitive::Merge(target, Sources{a, b}, &vertexMap, nullptr, nullptr));
    EXPECT_EQ(*target->GetVertexArray(),
              (std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}));
    EXPECT_EQ(*target->GetVertexIndexArray(), (std::vector<TI>{{0, 1, 2}, {0, 2, 3}}));
    // There is one row per source, giving the target index of each source vertex. In a, the
    // triangle (2, 1, 3) hands out 0, 1 and 2, and unused vertex 0 gets -1. In b, vertex 1 equals
    // target vertex 0 despite its -0.0, vertex 0 finds 2, and vertex 2 is new and gets 3.
    EXPECT_EQ(vertexMap, (Map{{-1, 1, 0, 2}, {2, 0, 3}}));
    // The target gets an array of its own, so later edits of it do not reach the source.
    EXPECT_NE(target->GetVertexArray(), a->GetVertexArray());
}

TEST(MeshMerge, CarriesNormalsAndColoursOnlyWhenEverySourceAgrees)
{
    auto withColours = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    withColours->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, ON_Color(1, 2, 3)));
    withColours->SetColorIndexArray(PerTriangle({0}));
    withColours->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    withColours->SetNormalIndexArray(PerTriangle({0}));
    auto perCornerNormals = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    perCornerNormals->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    perCornerNormals->SetNormalIndexArray(PerCorner({{0, 0, 0}}));

    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    ASSERT_TRUE(VyaMeshPrimitive::Merge(target, Sources{withColours, perCornerNormals}, nullptr, nullptr, nullptr));
    // The second source has no colours, so the target gets neither colours nor colour indices.
    EXPECT_FALSE(target->GetColorArray());
    EXPECT_FALSE(target->GetColorIndexArray());
    // Both sources have normals, but one indexes them per triangle and the other per corner, so
    // they are dropped as well.
    EXPECT_FALSE(target->GetNormalArray());

    boost::intrusive_ptr<VyaMesh> single(new VyaMesh);
    Map colorMap;
    // The same mesh may be listed twice; its equal colours weld to one entry, and the map still
    // gets a row for each listing.
    ASSERT_TRUE(VyaMeshPrimitive::Merge(single, Sources{withColours, withColours}, nullptr, nullptr, &colorMap));
    EXPECT_EQ(*single->GetColorArray(), (std::vector<ON_Color>{ON_Color(1, 2, 3)}));
    EXPECT_EQ(PerTriangleList(*single->GetColorIndexArray()), (std::vector<size_t>{0, 0}));
    EXPECT_EQ(single->GetNormalArray()->size(), 1u);
    EXPECT_EQ(colorMap, (Map{{0}, {0}}));
}

TEST(MeshMerge, SourceWithoutTrianglesContributesNothing)
{
    auto a = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    auto noTriangles = MakeMesh({{3, 3, 3}}, {});
    noTriangles->SetVertexIndexArray(nullptr);
    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    // The map arrives with a row in it, which shows that Merge appends its rows and does not clear
    // the map.
    Map vertexMap{{42}};
    ASSERT_TRUE(VyaMeshPrimitive::Merge(target, Sources{a, noTriangles}, &vertexMap, nullptr, nullptr));
    EXPECT_EQ(vertexMap, (Map{{42}, {0, 1, 2}, {-1}}));
    EXPECT_EQ(target->GetVertexArray()->size(), 3u);
}

TEST(MeshMerge, RefusesNoSourcesOrTheTargetAmongThem)
{
    auto a = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const auto vertices = a->GetVertexArray();
    EXPECT_FALSE(VyaMeshPrimitive::Merge(a, Sources{}, nullptr, nullptr, nullptr));
    EXPECT_FALSE(VyaMeshPrimitive::Merge(a, Sources{a}, nullptr, nullptr, nullptr));
    // Comparing the pointers shows that a refused merge did not even replace the array by an equal
    // one.
    EXPECT_EQ(a->GetVertexArray(), vertices);
}

TEST(MeshMerge, ClearsUVArraysButKeepsTheTargetsTextureIndices)
{
    auto a = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    target->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(3));
    target->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(3));
    auto textureIndices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(1);
    target->SetTextureUVIndexArray(textureIndices);
    ASSERT_TRUE(VyaMeshPrimitive::Merge(target, Sources{a}, nullptr, nullptr, nullptr));
    EXPECT_FALSE(target->GetUVArray());
    EXPECT_FALSE(target->GetTextureUVArray());
    // The texture indices stay the very same array, although both coordinate lists are cleared.
    EXPECT_EQ(target->GetTextureUVIndexArray(), textureIndices);
}

TEST(MeshMerge, IndexBeyondTheVertexArrayLeavesTheTargetAlone)
{
    auto bad = MakeMesh({{0, 0, 0}}, {{0, 0, 7}});
    boost::intrusive_ptr<VyaMesh> target(new VyaMesh);
    EXPECT_THROW(VyaMeshPrimitive::Merge(target, Sources{bad}, nullptr, nullptr, nullptr), std::out_of_range);
    // The target started without vertices and still has none, so the bad index is found before any
    // result is stored.
    EXPECT_FALSE(target->GetVertexArray());
}

} // namespace
} // namespace Vy::Test
