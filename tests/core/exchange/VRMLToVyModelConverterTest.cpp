#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchange/VRMLGeometryConversion.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/exchange/VRMLTestSupport.h"
#include "tests/core/formats/PolygonTestFaces.h"

namespace Vy::VRMLImporterNS {
namespace {

using Test::ImportText;
using Test::TempDir;
using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

// An imported scene and a model to convert it into.
struct Scene
{
    TempDir dir;
    VRMLImporter importer;
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();

    explicit Scene(const std::string& body)
    {
        EXPECT_TRUE(ImportText(importer, dir, body)) << std::string(importer.GetErrLog().begin(), importer.GetErrLog().end());
    }
    NodePtr Root(size_t i) const { return importer.GetRootNode().at(i); }
    // The geometry node of root Shape i.
    NodePtr Geometry(size_t i) const { return boost::any_cast<NodePtr>(Root(i)->fields.at(L"geometry")); }
    boost::intrusive_ptr<VymMesh> FaceSet(size_t i) { return ConvertIndexedFaceSet(&importer, model, Geometry(i)); }
};

ON_Color ToColorForTest(const SFVec3f& value)
{
    ON_Color color;
    color.SetFractionalRGBA(value.x, value.y, value.z, 1.0);
    return color;
}

std::vector<TriangleIndex> Triangles(const std::vector<int>& list)
{
    std::vector<TriangleIndex> triangles;
    TriangulateIndices(list, triangles);
    return triangles;
}

TEST(VRMLGeometry, TriangulatesPolygonsAsFans)
{
    EXPECT_EQ(Triangles({0, 1, 2, 3, -1}), (std::vector<TriangleIndex>{{1, 2, 0}, {2, 3, 0}}));
    EXPECT_EQ(Triangles({0, 1, -1, 2, 3, 4}), (std::vector<TriangleIndex>{{3, 4, 2}}));
    EXPECT_EQ(Triangles({-5, 7, 8, 9, -2, 1}), (std::vector<TriangleIndex>{{8, 9, 7}}));
    EXPECT_TRUE(Triangles({0, 1}).empty());
}

TEST(VRMLGeometry, FaceSetNumbersVerticesInOrderOfFirstUse)
{
    Scene scene("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                "  coordIndex [ 0 1 2 3 -1 ] } }\n"
                "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                "  coordIndex [ 3 2 1 ] } }\n");
    const auto quad = scene.FaceSet(0)->GetPrimitive();
    EXPECT_EQ(*quad->GetVertexArray(),
              (std::vector<ON_3dPoint>{ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(0, 0, 0), ON_3dPoint(0, 1, 0)}));
    EXPECT_EQ(*quad->GetVertexIndexArray(), (std::vector<TriangleIndex>{{0, 1, 2}, {1, 3, 2}}));
    // No normal node, crease angle 0: one normal per triangle.
    ASSERT_TRUE(quad->GetNormalIndexArray());
    EXPECT_FALSE(quad->IsNormalPerVertex());
    const auto tri = scene.FaceSet(1)->GetPrimitive();
    EXPECT_EQ(tri->GetVertexArray()->size(), 3u);
    EXPECT_EQ(tri->GetVertexArray()->at(0), ON_3dPoint(1, 1, 0));
}

TEST(VRMLGeometry, BindsNormalsColoursAndTextureCoordinates)
{
    Scene scene(
        // per-vertex normals with an empty normalIndex follow coordIndex
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }\n"
        "  normal Normal { vector [ 0 0 1, 0 1 0, 1 0 0 ] } coordIndex [ 2 0 1 -1 ] } }\n"
        // per-triangle normals of a quad
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
        "  normal Normal { vector [ 0 0 1, 0 0 -1 ] } normalPerVertex FALSE normalIndex [ 1 ]\n"
        "  color Color { color [ 1 0 0 ] } colorPerVertex FALSE colorIndex [ 0 ]\n"
        "  texCoord TextureCoordinate { point [ 0 0, 1 0, 1 1, 0 1 ] }\n"
        "  coordIndex [ 0 1 2 3 -1 ] } }\n"
        // no normal node, per vertex, crease angle 0.5: smoothed
        "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }\n"
        "  creaseAngle 0.5 coordIndex [ 0 1 2 -1 ] } }\n");
    const auto first = scene.FaceSet(0)->GetPrimitive();
    ASSERT_TRUE(first->IsNormalPerVertex());
    // The fan of 2 0 1 is the triangle (0, 1, 2): its corners take normals
    // 0, 1 and 2, numbered in order of first use.
    EXPECT_EQ(*first->GetNormalArray(),
              (std::vector<ON_3dVector>{ON_3dVector(0, 0, 1), ON_3dVector(0, 1, 0), ON_3dVector(1, 0, 0)}));

    const auto quad = scene.FaceSet(1)->GetPrimitive();
    ASSERT_FALSE(quad->IsNormalPerVertex());
    // per face: both triangles of the quad take its one normal
    EXPECT_EQ(std::get<0>(*quad->GetNormalIndexArray()), (std::vector<size_t>{0, 0}));
    EXPECT_EQ(*quad->GetNormalArray(), (std::vector<ON_3dVector>{ON_3dVector(0, 0, -1)}));
    ASSERT_TRUE(quad->GetColorArray());
    EXPECT_EQ(quad->GetColorArray()->at(0), ON_Color(255, 0, 0, 255));
    // one colour for the one face
    EXPECT_EQ(std::get<0>(*quad->GetColorIndexArray()), (std::vector<size_t>{0, 0}));
    ASSERT_TRUE(quad->GetTextureUVIndexArray());
    EXPECT_EQ(quad->GetTextureUVArray()->size(), 4u);

    const auto smooth = scene.FaceSet(2)->GetPrimitive();
    EXPECT_TRUE(smooth->IsNormalPerVertex());
}

// ccw FALSE says the faces run clockwise seen from their front. A closed
// tetrahedron written clockwise with ccw FALSE reads as the solid it is
// (volume +1/6, as written counter-clockwise), each corner keeping its own
// point, colour and texture coordinate; normals made per triangle point out,
// normals the file gives stay as given. The same faces without ccw FALSE
// face inward, as written.
TEST(VRMLGeometry, ClockwiseFacesMarkedCcwFalseAreTurned)
{
    const std::string points = "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] }\n"
                               "  coordIndex [ 1 2 0 -1 3 1 0 -1 2 3 0 -1 3 2 1 -1 ]\n";
    Scene scene("Shape { geometry IndexedFaceSet { ccw FALSE " + points +
                "  color Color { color [ 1 0 0, 0 1 0, 0 0 1, 1 1 0 ] }\n"
                "  texCoord TextureCoordinate { point [ 0 0, 1 0, 0 1, 1 1 ] } } }\n"
                "Shape { geometry IndexedFaceSet { ccw FALSE " + points +
                "  normal Normal { vector [ -1 -1 -1, 1 0 0, 0 1 0, 0 0 1 ] } } }\n"
                "Shape { geometry IndexedFaceSet { " + points + " } }\n");
    const std::vector<ON_3dPoint> corner = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0),
                                            ON_3dPoint(0, 0, 1)};
    const ON_3dPoint inside(0.25, 0.25, 0.25);
    // The point number of a vertex of the mesh.
    const auto pointOf = [&](const ON_3dPoint& vertex) {
        return static_cast<size_t>(std::find(corner.begin(), corner.end(), vertex) - corner.begin());
    };

    const auto coloured = scene.FaceSet(0)->GetPrimitive();
    EXPECT_NEAR(coloured->CalcVolume(ON_3dPoint(0, 0, 0)), 1.0 / 6.0, 1e-12);
    const auto& vertices = *coloured->GetVertexArray();
    const auto& triangles = *coloured->GetVertexIndexArray();
    const auto& colourCorners = std::get<1>(*coloured->GetColorIndexArray());
    const auto& uvCorners = *coloured->GetTextureUVIndexArray();
    const ON_Color colours[] = {ON_Color(255, 0, 0, 255), ON_Color(0, 255, 0, 255), ON_Color(0, 0, 255, 255),
                                ON_Color(255, 255, 0, 255)};
    const ON_2dPoint uvs[] = {ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(0, 1), ON_2dPoint(1, 1)};
    ASSERT_EQ(triangles.size(), 4u);
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        for (size_t j = 0; j < 3; ++j)
        {
            const size_t point = pointOf(vertices[triangles[t][j]]);
            ASSERT_LT(point, 4u);
            EXPECT_EQ(coloured->GetColorArray()->at(colourCorners[t][j]), colours[point]) << t << " " << j;
            EXPECT_EQ(coloured->GetTextureUVArray()->at(uvCorners[t][j]), uvs[point]) << t << " " << j;
        }
        const ON_3dPoint centre = (vertices[triangles[t][0]] + vertices[triangles[t][1]] + vertices[triangles[t][2]]) / 3.0;
        const auto& made = std::get<0>(*coloured->GetNormalIndexArray());
        EXPECT_GT(ON_DotProduct(coloured->GetNormalArray()->at(made[t]), centre - inside), 0.0) << "made normal " << t;
    }

    const auto given = scene.FaceSet(1)->GetPrimitive();
    EXPECT_NEAR(given->CalcVolume(ON_3dPoint(0, 0, 0)), 1.0 / 6.0, 1e-12);
    const ON_3dVector normals[] = {ON_3dVector(-1, -1, -1), ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0),
                                   ON_3dVector(0, 0, 1)};
    const auto& normalCorners = std::get<1>(*given->GetNormalIndexArray());
    for (size_t t = 0; t < given->GetVertexIndexArray()->size(); ++t)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_EQ(given->GetNormalArray()->at(normalCorners[t][j]),
                      normals[pointOf(given->GetVertexArray()->at(given->GetVertexIndexArray()->at(t)[j]))])
                << t << " " << j;

    EXPECT_NEAR(scene.FaceSet(2)->GetPrimitive()->CalcVolume(ON_3dPoint(0, 0, 0)), -1.0 / 6.0, 1e-12);
}

// Indices that name nothing never reach the mesh.
TEST(VRMLGeometry, HostileIndicesAreRefusedOrReplaced)
{
    enum Result
    {
        NoMesh,
        ComputedNormals,
        FileNormals,
        NoColours,
        NoTextureCoordinates
    };
    struct Case
    {
        const char* fields;
        Result result;
    };
    const char* const points = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } ";
    const Case cases[] = {
        {"coordIndex [ 0 1 4 -1 ]", NoMesh},
        {"coordIndex [ 0 1 2147483647 -1 ]", NoMesh},
        {"normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 1 -1 ] coordIndex [ 0 1 2 -1 ]", ComputedNormals},
        {"normal Normal { vector [ 0 0 1 ] } normalIndex [ 0 0 0 -1 0 0 0 -1 ] coordIndex [ 0 1 2 -1 ]",
         ComputedNormals},
        {"normal Normal { vector [ ] } coordIndex [ 0 1 2 -1 ]", ComputedNormals},
        {"normal Normal { vector [ 0 0 1 ] } normalIndex [ -1 ] coordIndex [ 0 1 2 -1 ]", ComputedNormals},
        {"normal Normal { vector [ 0 0 1 ] } normalPerVertex FALSE normalIndex [ -3 ] coordIndex [ 0 1 2 -1 ]",
         ComputedNormals},
        {"normal Normal { vector [ 0 0 1 ] } normalPerVertex FALSE normalIndex [ 0 0 ] coordIndex [ 0 1 2 -1 ]",
         ComputedNormals},
        // one normal for the one face (of two triangles)
        {"normal Normal { vector [ 0 0 1 ] } normalPerVertex FALSE coordIndex [ 0 1 2 3 -1 ]", FileNormals},
        {"normal Normal { vector [ 0 0 1 ] } normalPerVertex FALSE normalIndex [ 0 0 ] coordIndex [ 0 1 2 3 -1 ]",
         ComputedNormals},
        {"normal Normal { vector [ 0 0 1, 0 1 0 ] } normalPerVertex FALSE coordIndex [ 0 1 2 3 -1 ]", FileNormals},
        {"color Color { color [ 1 0 0 ] } coordIndex [ 0 1 2 -1 ]", NoColours},
        {"color Color { color [ 1 0 0 ] } colorIndex [ 0 0 5 -1 ] coordIndex [ 0 1 2 -1 ]", NoColours},
        {"texCoord TextureCoordinate { point [ 0 0 ] } coordIndex [ 0 1 2 -1 ]", NoTextureCoordinates},
        {"texCoord TextureCoordinate { point [ 0 0 ] } texCoordIndex [ 0 0 0 -1 0 0 0 ] coordIndex [ 0 1 2 -1 ]",
         NoTextureCoordinates},
    };
    for (const Case& c : cases)
    {
        std::string body = "Shape { geometry IndexedFaceSet { ";
        body.append(points).append(c.fields).append(" } }");
        Scene scene(body);
        const auto mesh = scene.FaceSet(0);
        if (c.result == NoMesh)
        {
            EXPECT_FALSE(mesh) << c.fields;
            continue;
        }
        ASSERT_TRUE(mesh) << c.fields;
        const auto primitive = mesh->GetPrimitive();
        const size_t triangles = primitive->GetVertexIndexArray()->size();
        ASSERT_TRUE(primitive->GetNormalArray()) << c.fields;
        ASSERT_TRUE(primitive->GetNormalIndexArray()) << c.fields;
        EXPECT_EQ(IndexArraySize(*primitive->GetNormalIndexArray()), triangles) << c.fields;
        if (c.result == ComputedNormals)
        {
            EXPECT_EQ(primitive->GetNormalArray()->at(0), ON_3dVector(0, 0, 1)) << c.fields;
        }
        if (c.result == NoColours)
        {
            EXPECT_FALSE(primitive->GetColorArray()) << c.fields;
        }
        if (c.result == NoTextureCoordinates)
        {
            EXPECT_FALSE(primitive->GetTextureUVArray()) << c.fields;
        }
    }
    // The computed normals of the refused ones are the triangles' own: a
    // file normal (0, 0, 1) would look the same, so make sure a flipped one
    // is replaced.
    Scene flipped("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0 ] }\n"
                  "  normal Normal { vector [ 0 0 -1 ] } normalIndex [ 0 0 9 -1 ] coordIndex [ 0 1 2 -1 ] } }");
    EXPECT_EQ(flipped.FaceSet(0)->GetPrimitive()->GetNormalArray()->at(0), ON_3dVector(0, 0, 1));

    Scene empty("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } } }\n"
                "Shape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }");
    ASSERT_TRUE(empty.FaceSet(0));
    EXPECT_TRUE(empty.FaceSet(0)->GetPrimitive()->GetVertexIndexArray()->empty());
    EXPECT_FALSE(empty.FaceSet(1));
}

// One face naming a point that does not exist loses that face only; the
// other faces keep their per-face and per-corner values in step, and the
// import counts the loss for its warning.
TEST(VRMLGeometry, AFaceNamingAMissingPointIsDroppedAloneAndCounted)
{
    struct Case
    {
        const char* fields;
        size_t triangles;
        size_t dropped;
    };
    const char* const points = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 0 0 1 ] } ";
    const Case cases[] = {
        {"coordIndex [ 0 1 2 -1 0 2 9 -1 0 3 4 -1 ]", 2, 1},
        {"coordIndex [ 9 1 2 3 -1 0 1 2 -1 ]", 1, 1},                 // the first corner of a fan
        {"coordIndex [ 0 1 2 3 9 -1 0 1 4 -1 ]", 1, 1},               // a later corner: the whole face goes
        {"coordIndex [ 0 1 2 -1 0 2 3 -1 ]", 2, 0},
    };
    for (const Case& c : cases)
    {
        std::string body = "Shape { geometry IndexedFaceSet { ";
        body.append(points).append(c.fields).append(" } }");
        Scene scene(body);
        const auto mesh = scene.FaceSet(0);
        ASSERT_TRUE(mesh) << c.fields;
        EXPECT_EQ(mesh->GetPrimitive()->GetVertexIndexArray()->size(), c.triangles) << c.fields;
        EXPECT_EQ(scene.importer.GetDroppedFaceCount(), c.dropped) << c.fields;
    }
    // Per-face colours: the face after the dropped one keeps its own colour.
    Scene coloured("Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
                   "  color Color { color [ 1 0 0, 0 1 0, 0 0 1 ] } colorPerVertex FALSE\n"
                   "  coordIndex [ 0 1 2 -1 0 2 7 -1 0 2 3 -1 ] } }");
    const auto mesh = coloured.FaceSet(0);
    ASSERT_TRUE(mesh);
    const auto primitive = mesh->GetPrimitive();
    ASSERT_EQ(primitive->GetVertexIndexArray()->size(), 2u);
    ASSERT_TRUE(primitive->GetColorArray());
    ASSERT_TRUE(primitive->GetColorIndexArray());
    const auto& perTriangle = std::get<std::vector<size_t>>(*primitive->GetColorIndexArray());
    ASSERT_EQ(perTriangle.size(), 2u);
    EXPECT_EQ(primitive->GetColorArray()->at(perTriangle[0]), primitive->GetColorArray()->at(0));
    EXPECT_NE(primitive->GetColorArray()->at(perTriangle[1]), primitive->GetColorArray()->at(perTriangle[0]))
        << "the third face's colour, not the dropped second one's";
}

// A face that is not convex is cut over its own corners: n - 2 triangles
// covering the face exactly, none turned over, and the per-corner normals and
// texture coordinates, given through index lists of their own, staying with
// their corners. So it is whether the face set says its faces may be concave
// (convex FALSE) or leaves VRML's default (convex TRUE), as files of other
// programs leave it over concave faces: the fan of such a face overlaps
// itself, turns a triangle over and leaves its outline.
TEST(VRMLGeometry, FacesThatMayBeConcaveAreCutWithoutOverlap)
{
    struct Case
    {
        const char* what;
        std::vector<ON_3dPoint> corners;
    };
    const std::vector<ON_3dPoint> hexagon = PolygonTest::ConcaveHexagon();
    const Case cases[] = {
        {"L, its fan leaving the outline", {{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}}},
        {"concave hexagon", hexagon},
        {"concave hexagon, the other way round", {hexagon.rbegin(), hexagon.rend()}},
        {"U with its second corner off the plane", PolygonTest::UShape()},
    };
    for (const Case& c : cases)
    {
        const size_t n = c.corners.size();
        // Point i is corner i; the normals and texture coordinates are listed
        // the other way round, so their index lists differ from coordIndex.
        std::ostringstream points, normals, uvs, coordIndex, otherIndex;
        for (std::ostringstream* values : {&points, &normals, &uvs})
            values->precision(17);
        for (size_t i = 0; i < n; ++i)
        {
            const ON_3dPoint& p = c.corners[i];
            const ON_3dPoint& q = c.corners[n - 1 - i];
            points << p.x << ' ' << p.y << ' ' << p.z << ", ";
            normals << q.x << ' ' << q.y << ' ' << q.z << ", ";
            uvs << q.x << ' ' << q.y << ", ";
            coordIndex << i << ' ';
            otherIndex << n - 1 - i << ' ';
        }
        std::string fields = "coord Coordinate { point [ " + points.str() + "] }\n" +
                             "  normal Normal { vector [ " + normals.str() + "] } normalIndex [ " + otherIndex.str() +
                             "-1 ]\n" + "  texCoord TextureCoordinate { point [ " + uvs.str() + "] } texCoordIndex [ " +
                             otherIndex.str() + "-1 ]\n  coordIndex [ " + coordIndex.str() + "-1 ]";
        Scene scene("Shape { geometry IndexedFaceSet { convex FALSE " + fields + " } }\n" +
                    "Shape { geometry IndexedFaceSet { " + fields + " } }\n");

        for (const size_t set : {0u, 1u})
        {
            const std::string what = std::string(c.what) + (set == 0 ? ", convex FALSE" : ", convex TRUE");
            const auto cut = scene.FaceSet(set);
            ASSERT_TRUE(cut) << what;
            const auto primitive = cut->GetPrimitive();
            const auto& vertices = *primitive->GetVertexArray();
            const auto& triangles = *primitive->GetVertexIndexArray();
            ASSERT_EQ(vertices.size(), n) << what;
            ASSERT_EQ(triangles.size(), n - 2) << what;
            std::vector<size_t> face;
            for (const ON_3dPoint& corner : c.corners)
                face.push_back(static_cast<size_t>(
                    std::find(vertices.begin(), vertices.end(), corner) - vertices.begin()));
            ASSERT_EQ(std::count(face.begin(), face.end(), n), 0) << what;
            std::vector<std::array<size_t, 3>> cornerTriples;
            for (const TriangleIndex& t : triangles)
                cornerTriples.push_back({t[0], t[1], t[2]});
            EXPECT_TRUE(PolygonTest::CoversExactly(vertices, face, cornerTriples)) << what;

            ASSERT_TRUE(primitive->IsNormalPerVertex()) << what;
            const auto& normalIndices = std::get<std::vector<TriangleIndex>>(*primitive->GetNormalIndexArray());
            ASSERT_EQ(normalIndices.size(), triangles.size()) << what;
            ASSERT_TRUE(primitive->GetTextureUVIndexArray()) << what;
            const auto& uvIndices = *primitive->GetTextureUVIndexArray();
            ASSERT_EQ(uvIndices.size(), triangles.size()) << what;
            for (size_t i = 0; i < triangles.size(); ++i)
                for (size_t j = 0; j < 3; ++j)
                {
                    const ON_3dPoint& p = vertices[triangles[i][j]];
                    EXPECT_EQ(primitive->GetNormalArray()->at(normalIndices[i][j]), ON_3dVector(p.x, p.y, p.z))
                        << what << ", triangle " << i << " corner " << j;
                    EXPECT_EQ(primitive->GetTextureUVArray()->at(uvIndices[i][j]), ON_2dPoint(p.x, p.y))
                        << what << ", triangle " << i << " corner " << j;
                }
        }
    }
}

// Per-face values and the faces dropped for a missing point stay in step
// with the faces after faces cut over their corners.
TEST(VRMLGeometry, CutFacesKeepPerFaceValuesInStep)
{
    Scene scene("Shape { geometry IndexedFaceSet { convex FALSE\n"
                "  coord Coordinate { point [ 0 0 0, 2 0 0, 2 1 0, 1 1 0, 1 3 0, 0 3 0, 5 5 5 ] }\n"
                "  color Color { color [ 1 0 0, 0 1 0, 0 0 1 ] } colorPerVertex FALSE\n"
                "  colorIndex [ 0 1 2 ]\n"
                "  coordIndex [ 0 1 2 3 4 5 -1 0 1 2 9 -1 1 2 6 -1 ] } }");
    const auto mesh = scene.FaceSet(0);
    ASSERT_TRUE(mesh);
    const auto primitive = mesh->GetPrimitive();
    ASSERT_EQ(primitive->GetVertexIndexArray()->size(), 5u);
    EXPECT_EQ(scene.importer.GetDroppedFaceCount(), 1u);
    ASSERT_TRUE(primitive->GetColorIndexArray());
    const auto& perTriangle = std::get<std::vector<size_t>>(*primitive->GetColorIndexArray());
    ASSERT_EQ(perTriangle.size(), 5u);
    EXPECT_EQ(primitive->GetColorArray()->at(perTriangle[0]), ON_Color(255, 0, 0, 255));
    EXPECT_EQ(primitive->GetColorArray()->at(perTriangle[3]), ON_Color(255, 0, 0, 255));
    EXPECT_EQ(primitive->GetColorArray()->at(perTriangle[4]), ON_Color(0, 0, 255, 255));
    const TriangleIndex last = primitive->GetVertexIndexArray()->back();
    EXPECT_EQ(primitive->GetVertexArray()->at(last[1]), ON_3dPoint(5, 5, 5));
}

// A value given per face (colorPerVertex or normalPerVertex FALSE) belongs to
// every triangle the face is cut into, whether the set says its faces are
// convex or not, and a face with a repeated corner, cut into fewer
// triangles, keeps the faces after it in step.
TEST(VRMLGeometry, EveryTriangleOfAFaceTakesItsPerFaceValue)
{
    const std::string points = "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0, 2 1 0 ] }\n";
    struct Case
    {
        const char* what;
        std::string fields;
        std::vector<size_t> faceOfTriangle;
    };
    const Case cases[] = {
        {"square and triangle", "coordIndex [ 0 1 2 3 -1 1 4 5 -1 ]", {0, 0, 1}},
        {"square and triangle, index list", "coordIndex [ 0 1 2 3 -1 1 4 5 -1 ] %I [ 1 0 ]", {1, 1, 0}},
        {"square with a corner repeated (convex FALSE only)", "coordIndex [ 0 1 1 2 3 -1 1 4 5 -1 ]", {0, 0, 1}},
        {"a face of two corners between", "coordIndex [ 0 1 2 3 -1 0 2 -1 1 4 5 -1 ]", {0, 0, 2}},
    };
    const SFVec3f values[] = {{0.2, 0.2, 0.2}, {0.8, 0.8, 0.8}, {0.4, 0.4, 0.4}};
    for (const char* convex : {"TRUE", "FALSE"})
        for (const bool colours : {true, false})
            for (const Case& c : cases)
            {
                // Said convex, a face keeps its fan, a repeated corner's
                // triangle included.
                if (std::string(convex) == "TRUE" && std::string(c.what).find("repeated") != std::string::npos)
                    continue;
                const std::string what = std::string(c.what) + (colours ? ", colours" : ", normals") +
                                         ", convex " + convex;
                std::string fields = c.fields;
                const size_t at = fields.find("%I");
                if (at != std::string::npos)
                    fields.replace(at, 2, colours ? "colorIndex" : "normalIndex");
                const std::string list = "[ 0.2 0.2 0.2, 0.8 0.8 0.8, 0.4 0.4 0.4 ]";
                const std::string valueNode = colours ? "color Color { color " + list + " } colorPerVertex FALSE\n"
                                                      : "normal Normal { vector " + list + " } normalPerVertex FALSE\n";
                Scene scene("Shape { geometry IndexedFaceSet { convex " + std::string(convex) + "\n" + points +
                            valueNode + fields + " } }");
                const auto mesh = scene.FaceSet(0);
                ASSERT_TRUE(mesh) << what;
                const auto primitive = mesh->GetPrimitive();
                ASSERT_EQ(primitive->GetVertexIndexArray()->size(), c.faceOfTriangle.size()) << what;
                const auto indices = colours ? primitive->GetColorIndexArray() : primitive->GetNormalIndexArray();
                ASSERT_TRUE(indices) << what;
                const auto& perTriangle = std::get<std::vector<size_t>>(*indices);
                ASSERT_EQ(perTriangle.size(), c.faceOfTriangle.size()) << what;
                for (size_t t = 0; t < perTriangle.size(); ++t)
                {
                    const SFVec3f& expected = values[c.faceOfTriangle[t]];
                    if (colours)
                        EXPECT_EQ(primitive->GetColorArray()->at(perTriangle[t]),
                                  ToColorForTest(expected)) << what << ", triangle " << t;
                    else
                        EXPECT_EQ(primitive->GetNormalArray()->at(perTriangle[t]),
                                  ON_3dVector(expected.x, expected.y, expected.z)) << what << ", triangle " << t;
                }
            }
}

// Under convex FALSE a face with a repeated corner is cut over its corners
// as the PLY and OBJ readers cut it: covered exactly, none turned over, not
// the fan (which leaves this outline).
TEST(VRMLGeometry, ConcaveFaceWithARepeatedCornerIsCutOverItsCorners)
{
    // The L of TriangulatesConcaveFaces with its third corner given twice.
    Scene scene("Shape { geometry IndexedFaceSet { convex FALSE\n"
                "  coord Coordinate { point [ 2 0 0, 2 1 0, 1 1 0, 1 3 0, 0 3 0, 0 0 0 ] }\n"
                "  coordIndex [ 0 1 2 2 3 4 5 -1 ] } }");
    const auto mesh = scene.FaceSet(0);
    ASSERT_TRUE(mesh);
    const auto primitive = mesh->GetPrimitive();
    const auto& vertices = *primitive->GetVertexArray();
    const auto& triangles = *primitive->GetVertexIndexArray();
    ASSERT_EQ(triangles.size(), 4u);
    std::vector<size_t> face;
    for (const ON_3dPoint& corner : std::vector<ON_3dPoint>{{2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}, {0, 0, 0}})
        face.push_back(static_cast<size_t>(std::find(vertices.begin(), vertices.end(), corner) - vertices.begin()));
    std::vector<std::array<size_t, 3>> cornerTriples;
    for (const TriangleIndex& t : triangles)
        cornerTriples.push_back({t[0], t[1], t[2]});
    EXPECT_TRUE(PolygonTest::CoversExactly(vertices, face, cornerTriples));
}

TEST(VRMLGeometry, LineSetsAndPointSets)
{
    Scene scene("Shape { geometry IndexedLineSet { coord Coordinate { point [ 0 0 0, 1 0 0, 2 0 0, 3 0 0, 4 0 0 ] }\n"
                "  coordIndex [ 0 1 -1 2 -1 3 4 ] }\n"
                "  appearance Appearance { texture ImageTexture { } } }\n"
                "Shape { geometry IndexedLineSet { coordIndex [ 0 1 -1 ] } }\n"
                "Shape { geometry PointSet { coord Coordinate { point [ 1 2 3, 4 5 6 ] }\n"
                "  color Color { color [ 1 0 0 ] } } }\n"
                "Shape { geometry PointSet { coord Coordinate { point [ 1 2 3 ] } color Color { color [ 0 1 0 ] } } }\n"
                "Shape { geometry Box { } }\n");
    std::vector<boost::intrusive_ptr<VymObject>> objects;
    ASSERT_TRUE(ConvertShape(&scene.importer, scene.model, scene.Root(0), objects));
    // The end of the list ends the last polyline as a -1 does (a final -1 is
    // optional); a single point makes none.
    ASSERT_EQ(objects.size(), 2u);
    const auto* polyline = static_cast<VymPolyline*>(objects[0].get());
    EXPECT_EQ(polyline->GetPoints(), (std::vector<ON_3dPoint>{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}));
    EXPECT_EQ(static_cast<VymPolyline*>(objects[1].get())->GetPoints(),
              (std::vector<ON_3dPoint>{ON_3dPoint(3, 0, 0), ON_3dPoint(4, 0, 0)}));
    // An appearance without material keeps the default colour.
    EXPECT_EQ(polyline->GetColor(), ON_Color(0, 255, 0, 255));

    objects.clear();
    EXPECT_FALSE(ConvertShape(&scene.importer, scene.model, scene.Root(1), objects));
    const auto mismatched = ConvertPointSet(&scene.importer, scene.model, scene.Geometry(2));
    ASSERT_TRUE(mismatched);
    EXPECT_EQ(mismatched->GetPoints().size(), 2u);
    EXPECT_TRUE(mismatched->GetColors().empty());
    const auto matched = ConvertPointSet(&scene.importer, scene.model, scene.Geometry(3));
    ASSERT_EQ(matched->GetColors().size(), 1u);
    EXPECT_EQ(matched->GetColors()[0], ON_Color(0, 255, 0, 255));
    EXPECT_FALSE(ConvertShape(&scene.importer, scene.model, scene.Root(4), objects));
}

TEST(VRMLGeometry, MaterialsClampAndTexturesResolveAgainstTheFile)
{
    Scene scene("Shape { appearance Appearance {\n"
                "  material Material { diffuseColor 1 0.5 0 transparency 0.5 shininess 0.25 ambientIntensity 1 }\n"
                "  texture ImageTexture { url \"tex/a.png\" } } }\n"
                "Shape { appearance Appearance {\n"
                "  material Material { diffuseColor 1e300 -5 -1e300 emissiveColor 1.7e308 2 1 transparency -1e300\n"
                "    ambientIntensity 1e300 shininess -7 }\n"
                "  texture ImageTexture { url [ \"http://example.com/a.png\" ] } } }\n"
                "Shape { appearance Appearance { texture PixelTexture { image 1 1 1 255 } } }\n");
    const NodePtr first = boost::any_cast<NodePtr>(scene.Root(0)->fields.at(L"appearance"));
    const auto material = ConvertMaterial(&scene.importer, scene.model, first);
    ASSERT_TRUE(material);
    const auto front = material->GetPrimitive(0);
    EXPECT_EQ(front->m_diffuse, ON_Color(255, 127, 0, 127));
    EXPECT_EQ(front->m_ambient, ON_Color(255, 127, 0, 127));
    EXPECT_EQ(front->Transparency(), 0.5);
    EXPECT_DOUBLE_EQ(front->Shine(), ON_Material::MaxShine() * 0.75);
    const auto texture = ConvertTexture(&scene.importer, scene.model, first);
    ASSERT_TRUE(texture);
    const std::wstring expected = scene.dir.WidePath("tex/a.png");
    EXPECT_EQ(static_cast<VymFileTexture*>(texture.get())->GetTextureFilePath(), expected);

    const NodePtr second = boost::any_cast<NodePtr>(scene.Root(1)->fields.at(L"appearance"));
    const auto clamped = ConvertMaterial(&scene.importer, scene.model, second)->GetPrimitive(0);
    EXPECT_EQ(clamped->m_diffuse, ON_Color(255, 0, 0, 255));
    EXPECT_EQ(clamped->m_emission, ON_Color(255, 255, 255, 255));
    EXPECT_EQ(clamped->m_ambient, ON_Color(255, 0, 0, 255));
    EXPECT_EQ(clamped->Shine(), ON_Material::MaxShine());
    const auto web = ConvertTexture(&scene.importer, scene.model, second);
    EXPECT_EQ(static_cast<VymFileTexture*>(web.get())->GetTextureFilePath(), L"http://example.com/a.png");

    // A texture node without url is no texture, not a failed conversion.
    const NodePtr third = boost::any_cast<NodePtr>(scene.Root(2)->fields.at(L"appearance"));
    EXPECT_FALSE(ConvertTexture(&scene.importer, scene.model, third));
}

// ------------------------------------------------------------ the scene

std::vector<boost::intrusive_ptr<VymInstance>> Children(const boost::intrusive_ptr<VymInstance>& instance)
{
    const auto assembly = instance->GetChildAssembly();
    if (!assembly)
        return {};
    return {assembly->GetChildInstances().begin(), assembly->GetChildInstances().end()};
}

// A texture url that names its scheme is no path beside the file: a web
// address stays as written, whatever its scheme, and a file url names its
// file's path (with a drive letter as written on Windows). They were joined
// to the VRML file's folder as relative paths, naming no image.
TEST(VRMLGeometry, TextureUrlsWithASchemeAreNoPathsBesideTheFile)
{
    struct Case
    {
        const char* url;
        std::wstring path;
    };
    const Case cases[] = {
        {"https://example.com/a.png", L"https://example.com/a.png"},
        {"ftp://example.com/a.png", L"ftp://example.com/a.png"},
        {"file:///tmp/scene/a.png", L"/tmp/scene/a.png"},
        {"file:///C:/textures/a.png", L"C:/textures/a.png"},
        {"FILE:///tmp/b.png", L"/tmp/b.png"},
    };
    for (const Case& c : cases)
    {
        Scene scene(std::string("Shape { appearance Appearance { texture ImageTexture { url \"") + c.url +
                    "\" } } }\n");
        const NodePtr appearance = boost::any_cast<NodePtr>(scene.Root(0)->fields.at(L"appearance"));
        const auto texture = ConvertTexture(&scene.importer, scene.model, appearance);
        ASSERT_TRUE(texture) << c.url;
        EXPECT_EQ(static_cast<VymFileTexture*>(texture.get())->GetTextureFilePath(), c.path) << c.url;
    }
}

TEST(VRMLToVyModelConverter, BuildsTheInstanceTree)
{
    {
        Scene scene("");
        VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&scene.importer, scene.model);
        EXPECT_FALSE(top->GetChildAssembly());
        EXPECT_FALSE(top->GetChildBody());
        EXPECT_EQ(Children(scene.model->GetRootInstance()).back(), top);
    }
    {
        // Nodes that draw nothing of their own and hold no geometry add nothing.
        Scene scene("Shape { geometry PointSet { coord Coordinate { point 1 2 3 } } }\n"
                    "Inline { url \"elsewhere.wrl\" }\n"
                    "Viewpoint { }\n");
        VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&scene.importer, scene.model);
        const auto children = Children(top);
        ASSERT_EQ(children.size(), 1u);
        ASSERT_TRUE(children[0]->GetChildBody());
        EXPECT_EQ(children[0]->GetChildBody()->GetShapes().size(), 1u);
    }
}

// The x of the first point of every point set below `instance`, in tree order.
void CollectPointXs(const boost::intrusive_ptr<VymInstance>& instance, std::vector<float>& xs)
{
    if (instance->GetChildBody())
        for (const auto& shape : instance->GetChildBody()->GetShapes())
            if (const auto* points = dynamic_cast<const VymPointSet*>(shape.get()))
                xs.push_back(points->GetPoints().at(0).x);
    for (const auto& child : Children(instance))
        CollectPointXs(child, xs);
}

// A prototype's body is its definition, not a part of the scene: the reader
// lists it among the root nodes, and it was converted once where it stands
// (a phantom triangle at the origin), while the prototype's instances, which
// the conversion does not read, vanished without a word. The instances are
// now named among what the import did not read, and the body adds nothing.
TEST(VRMLToVyModelConverter, APrototypeBodyIsNoPartOfTheSceneAndItsInstancesAreNamed)
{
    Scene scene("PROTO Part [ field SFVec3f where 0 0 0 ] { Transform { translation IS where children\n"
                "  Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                "  coordIndex [ 0 1 2 -1 ] } } } }\n"
                "EXTERNPROTO Ext [ field SFFloat r ] \"ext.wrl#Ext\"\n"
                "Part { where 10 0 0 }\n"
                "Group { children [ Part { where 20 0 0 } Ext { r 2 } ] }\n"
                "Shape { geometry PointSet { coord Coordinate { point 1 2 3 } } }\n");
    ASSERT_EQ(scene.importer.GetRootNode().size(), 4u);
    VRMLToVyModelConverter converter;
    const auto top = converter.Convert(&scene.importer, scene.model);
    std::vector<float> xs;
    CollectPointXs(top, xs);
    EXPECT_EQ(xs, std::vector<float>{1});
    std::function<size_t(const boost::intrusive_ptr<VymInstance>&)> meshes = [&](const auto& instance) {
        size_t count = 0;
        if (instance->GetChildBody())
            for (const auto& shape : instance->GetChildBody()->GetShapes())
                count += dynamic_cast<const VymMesh*>(shape.get()) ? 1 : 0;
        for (const auto& child : Children(instance))
            count += meshes(child);
        return count;
    };
    EXPECT_EQ(meshes(top), 0u);
    EXPECT_EQ(scene.importer.GetUnreadNodes(), (std::map<std::wstring, size_t>{{L"Ext", 1}, {L"Part", 2}}));
}

TEST(VRMLToVyModelConverter, GroupingNodesKeepTheGeometryAViewerShows)
{
    // Geometry inside Collision and Billboard is always shown, a Switch shows
    // its chosen child and an LOD its first (most detailed) level: none of it
    // may vanish from the model.
    const auto shape = [](int x) {
        return "Shape { geometry PointSet { coord Coordinate { point " + std::to_string(x) + " 0 0 } } }";
    };
    struct Case
    {
        std::string node;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {"Collision { collide FALSE children [ " + shape(1) + " " + shape(2) + " ] proxy " + shape(9) + " }", {1, 2}},
        {"Billboard { axisOfRotation 0 0 0 children " + shape(3) + " }", {3}},
        {"Switch { whichChoice 1 choice [ " + shape(7) + " " + shape(4) + " " + shape(8) + " ] }", {4}},
        {"Switch { choice [ " + shape(7) + " ] }", {}},
        {"Switch { whichChoice 5 choice [ " + shape(7) + " ] }", {}},
        {"LOD { range [ 10 ] level [ " + shape(5) + " " + shape(8) + " ] }", {5}},
        {"Transform { translation 10 0 0 children Collision { children Switch { whichChoice 0 choice " + shape(6) +
             " } } }",
         {16}},
    };
    for (const Case& c : cases)
    {
        Scene scene(c.node + "\n");
        VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&scene.importer, scene.model);
        std::vector<float> xs;
        CollectPointXs(top, xs);
        EXPECT_EQ(xs, c.xs) << c.node;
    }
}

ON_3fPoint FirstPoint(const boost::intrusive_ptr<VymInstance>& instance)
{
    const auto& shape = instance->GetChildBody()->GetShapes().front();
    return static_cast<const VymPointSet*>(shape.get())->GetPoints().at(0);
}

TEST(VRMLToVyModelConverter, MultipliesTransformsAndTheUnitIntoTheGeometry)
{
    Scene scene("DEF P Shape { geometry PointSet { coord Coordinate { point 1 0 0 } } }\n"
                "Transform { translation 1 2 3 children [ USE P\n"
                "  Transform { rotation 0 0 1 1.5707963 children USE P }\n"
                "  Transform { scale 2 2 2 children Group { children USE P } } ] }\n"
                "Transform { }\n");
    VRMLToVyModelConverter converter;
    converter.SetUnit(10.0);
    const auto top = converter.Convert(&scene.importer, scene.model);
    const auto level1 = Children(top);
    ASSERT_EQ(level1.size(), 3u);
    EXPECT_EQ(FirstPoint(level1[0]), ON_3fPoint(10, 0, 0));
    const auto transformed = Children(level1[1]);
    ASSERT_EQ(transformed.size(), 3u);
    EXPECT_EQ(FirstPoint(transformed[0]), ON_3fPoint(20, 20, 30));
    const auto rotated = FirstPoint(Children(transformed[1]).at(0));
    EXPECT_NEAR(rotated.x, 10.0, 1e-4);
    EXPECT_NEAR(rotated.y, 30.0, 1e-4);
    const auto scaled = FirstPoint(Children(Children(transformed[2]).at(0)).at(0));
    EXPECT_EQ(scaled, ON_3fPoint(30, 20, 30));
    // USE converts the node again: nothing is shared.
    EXPECT_NE(level1[0]->GetChildBody()->GetShapes().front(), transformed[0]->GetChildBody()->GetShapes().front());
    // No instance keeps a transform, and a default Transform never had one.
    for (const auto& instance : {top, level1[1], level1[2], transformed[1]})
        EXPECT_FALSE(instance->GetTransform());
    EXPECT_TRUE(Children(level1[2]).empty());
}

TEST(VRMLToVyModelConverter, TransformsFarFromTheOriginKeepTheirDigits)
{
    // A part placed by its Transform 1e5 and 1e6 from the origin lands where
    // the file says, to far below the file's last digit (a single-precision
    // step there is 0.008 and 0.06).
    struct Case
    {
        const char* transform;
        std::array<ON_3dPoint, 3> corners;   // where the points (1,0,0), (1,1,0), (1,0,1) land
    };
    const Case cases[] = {
        {"translation 100000.01 -250000.03 0.5",
         {ON_3dPoint(100001.01, -250000.03, 0.5), ON_3dPoint(100001.01, -249999.03, 0.5),
          ON_3dPoint(100001.01, -250000.03, 1.5)}},
        {"translation 1000000.01 0 2000000.07",
         {ON_3dPoint(1000001.01, 0, 2000000.07), ON_3dPoint(1000001.01, 1, 2000000.07),
          ON_3dPoint(1000001.01, 0, 2000001.07)}},
        {"translation 100000 0 0 rotation 0 0 1 3.141592653589793",
         {ON_3dPoint(99999, 0, 0), ON_3dPoint(99999, -1, 0), ON_3dPoint(99999, 0, 1)}},
        {"center 1000000 0 0 scale 1.5 1.5 1.5",
         {ON_3dPoint(-499998.5, 0, 0), ON_3dPoint(-499998.5, 1.5, 0), ON_3dPoint(-499998.5, 0, 1.5)}},
    };
    for (const Case& c : cases)
    {
        Scene scene(std::string("Transform { ") + c.transform +
                    " children Shape { geometry IndexedFaceSet { coord Coordinate {\n"
                    "  point [ 1 0 0, 1 1 0, 1 0 1 ] } coordIndex [ 0 1 2 -1 ] } } }\n");
        VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&scene.importer, scene.model);
        const auto placed = Children(Children(top).at(0));
        ASSERT_EQ(placed.size(), 1u) << c.transform;
        const auto* shape = dynamic_cast<const VymMesh*>(placed[0]->GetChildBody()->GetShapes().front().get());
        ASSERT_TRUE(shape && shape->GetPrimitive()) << c.transform;
        const auto& vertices = *shape->GetPrimitive()->GetVertexArray();
        ASSERT_EQ(vertices.size(), 3u) << c.transform;
        for (const ON_3dPoint& corner : c.corners)
        {
            const bool found = std::any_of(vertices.begin(), vertices.end(), [&](const ON_3dPoint& v) {
                return std::abs(v.x - corner.x) < 1e-6 && std::abs(v.y - corner.y) < 1e-6 &&
                       std::abs(v.z - corner.z) < 1e-6;
            });
            EXPECT_TRUE(found) << c.transform << ": no vertex at " << corner.x << " " << corner.y << " "
                               << corner.z << ", first vertex " << vertices[0].x << " " << vertices[0].y << " "
                               << vertices[0].z;
        }
    }
}

TEST(VRMLToVyModelConverter, AMirroringTransformKeepsAClosedFaceSetFacingOut)
{
    // A tetrahedron with outward counter-clockwise faces, placed once as it
    // is and once mirrored in x: both come out as solids of volume 1/6.
    Scene scene("DEF T Shape { geometry IndexedFaceSet { coord Coordinate {\n"
                "  point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] }\n"
                "  coordIndex [ 0 2 1 -1 0 1 3 -1 0 3 2 -1 1 2 3 -1 ] } }\n"
                "Transform { scale -1 1 1 children USE T }\n");
    VRMLToVyModelConverter converter;
    const auto top = converter.Convert(&scene.importer, scene.model);
    const auto level1 = Children(top);
    ASSERT_EQ(level1.size(), 2u);
    const auto placed = Children(level1[1]);
    ASSERT_EQ(placed.size(), 1u);
    for (const auto& instance : {level1[0], placed[0]})
    {
        ASSERT_TRUE(instance->GetChildBody());
        const auto* shape = dynamic_cast<const VymMesh*>(instance->GetChildBody()->GetShapes().front().get());
        ASSERT_TRUE(shape && shape->GetPrimitive());
        EXPECT_NEAR(shape->GetPrimitive()->CalcVolume(ON_3dPoint(0, 0, 0)), 1.0 / 6.0, 1e-12);
    }
}

// A rotation about an axis of no length turns nothing (it scaled the points
// by the cosine of its angle), and a scale of 0 flattens the shape where its
// Transform puts it (a face set was left unplaced, its translation lost, as
// its normals have no inverse transform to follow: they are made anew).
TEST(VRMLToVyModelConverter, DegenerateRotationsAndScalesPlaceTheShapeAsWritten)
{
    struct Case
    {
        const char* transform;
        std::vector<ON_3dPoint> corners;   // where the points (0,0,0), (1,0,0), (0,1,0) and (0,0,1) land
    };
    const Case cases[] = {
        {"rotation 0 0 0 1", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"rotation 0 0 0 1 translation 5 0 0", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {5, 0, 1}}},
        {"scaleOrientation 0 0 0 2 scale 2 1 1", {{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"scale 0 1 1 translation 5 0 0", {{5, 0, 0}, {5, 0, 0}, {5, 1, 0}, {5, 0, 1}}},
        {"scale 0 0 0", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        Scene scene(std::string("Transform { ") + c.transform +
                    " children Shape { geometry IndexedFaceSet { coord Coordinate {\n"
                    "  point [ 0 0 0, 1 0 0, 0 1 0, 0 0 1 ] }\n"
                    "  coordIndex [ 0 2 1 -1 0 1 3 -1 0 3 2 -1 1 2 3 -1 ] } } }\n");
        VRMLToVyModelConverter converter;
        const auto top = converter.Convert(&scene.importer, scene.model);
        const auto placed = Children(Children(top).at(0));
        ASSERT_EQ(placed.size(), 1u) << c.transform;
        const auto* shape = dynamic_cast<const VymMesh*>(placed[0]->GetChildBody()->GetShapes().front().get());
        ASSERT_TRUE(shape && shape->GetPrimitive()) << c.transform;
        const auto primitive = shape->GetPrimitive();
        // Vertices in order of first use: points 2, 1, 0, 3.
        const std::vector<ON_3dPoint> expected{c.corners[2], c.corners[1], c.corners[0], c.corners[3]};
        ASSERT_EQ(primitive->GetVertexArray()->size(), 4u) << c.transform;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_LT(primitive->GetVertexArray()->at(i).DistanceTo(expected[i]), 1e-12)
                << c.transform << ", vertex " << i;
        ASSERT_TRUE(primitive->GetNormalArray()) << c.transform;
        for (const ON_3dVector& n : *primitive->GetNormalArray())
            EXPECT_TRUE(n.IsValid()) << c.transform;
    }
}

TEST(VRMLToVyModelConverter, RefusesAnExpansionThatCannotFitAndCanBeCancelled)
{
    std::string chain = "DEF L0 Shape { geometry PointSet { coord Coordinate { point 1 2 3 } } }\n";
    for (int i = 1; i <= 40; ++i)
        chain += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
                 std::to_string(i - 1) + " ] }\n";
    Scene scene(chain);
    const size_t before = Children(scene.model->GetRootInstance()).size();
    VRMLToVyModelConverter converter;
    try
    {
        converter.Convert(&scene.importer, scene.model);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "VRML scene is too large to expand");
    }
    EXPECT_EQ(Children(scene.model->GetRootInstance()).size(), before);

    Scene small("Group { children [ Shape { geometry PointSet { coord Coordinate { point 1 2 3 } } } ] }");
    Vy::Test::CountingObserver stop(1);
    converter.SetProgressObserver(&stop);
    EXPECT_THROW(converter.Convert(&small.importer, small.model), cancel_exception);
    Vy::Test::CountingObserver all;
    converter.SetProgressObserver(&all);
    converter.Convert(&small.importer, small.model);
    EXPECT_GE(all.calls, 2u);
    EXPECT_EQ(all.last.first, all.last.second);
}

} // namespace
} // namespace Vy::VRMLImporterNS
