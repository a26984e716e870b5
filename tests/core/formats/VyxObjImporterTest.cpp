#include "core/formats/VyxObjImporter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/formats/PolygonTestFaces.h"
#include "tests/core/formats/StlTestFiles.h"

namespace Vy::Test {
namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using Triangles = std::vector<TriangleIndex>;
using MeshList = std::vector<boost::intrusive_ptr<VymMesh>>;

// Counts what an import makes.
class CountingCreator : public VyxObjElementCreator
{
public:
    boost::intrusive_ptr<VymFileTexture> OnCreateTexture(boost::intrusive_ptr<VymModel> model) override
    {
        ++textures;
        return VyxObjElementCreator::OnCreateTexture(model);
    }
    boost::intrusive_ptr<VymMesh> OnCreateMesh(boost::intrusive_ptr<VymModel> model) override
    {
        ++meshes;
        return VyxObjElementCreator::OnCreateMesh(model);
    }
    boost::intrusive_ptr<VymMaterial> OnCreateMaterial(boost::intrusive_ptr<VymModel> model) override
    {
        ++materials;
        return VyxObjElementCreator::OnCreateMaterial(model);
    }
    int textures = 0;
    int meshes = 0;
    int materials = 0;
};

struct Imported
{
    bool result = false;
    MeshList meshes;
    boost::intrusive_ptr<VymModel> model;
    std::vector<std::string> comments;
};

Imported Import(const TempDir& dir, const std::string& obj, const std::string& mtl = {})
{
    if (!mtl.empty())
        dir.Write("m.mtl", mtl);
    Imported out;
    out.model = VymModel::CreateModel();
    VyxObjImporter importer;
    out.result = importer.Import(dir.Write("a.obj", obj).c_str(), out.model, out.meshes);
    out.comments = importer.GetCommentLines();
    return out;
}

Triangles TrianglesOf(const VymMesh& mesh)
{
    return *mesh.GetPrimitive()->GetVertexIndexArray();
}

const std::string kSquareVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(VyxObjImporterTest, FacesWithoutGroupsGiveOneMeshOverTheSharedArrays)
{
    TempDir dir;
    {
        const Imported empty = Import(dir, "");
        EXPECT_TRUE(empty.result);
        EXPECT_TRUE(empty.meshes.empty());
    }
    const Imported in = Import(dir, "# made by hand\r\n" + kSquareVertices + "f 1 2 3\r\n\r\nf 1 3 4\nv 5 5 5 9\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 1u);
    const VymMesh& mesh = *in.meshes[0];
    EXPECT_EQ(mesh.GetName(), L"");
    EXPECT_TRUE(mesh.GetMaterial()) << "the initial material";
    EXPECT_EQ(TrianglesOf(mesh), (Triangles{{0, 1, 2}, {0, 2, 3}}));
    const auto& vertices = *mesh.GetPrimitive()->GetVertexArray();
    ASSERT_EQ(vertices.size(), 5u) << "every point of the file, also those read after the faces";
    EXPECT_EQ(vertices[4], ON_3dPoint(5, 5, 5)) << "a fourth number is ignored";
    EXPECT_FALSE(mesh.GetPrimitive()->GetTextureUVArray()) << "no texture index per triangle: dropped";
    EXPECT_EQ(mesh.GetPrimitive()->GetNormalArray()->size(), 4u) << "normals made per corner";
    EXPECT_EQ(in.comments, (std::vector<std::string>{"# made by hand"}));
}

TEST(VyxObjImporterTest, GroupAndMaterialLinesEachStartAMesh)
{
    TempDir dir;
    const Imported in = Import(dir,
                               "mtllib m.mtl\n" + kSquareVertices +
                                   "f 1 2 3\ng a\nusemtl red\nf 1 3 4\nusemtl red\ng\nf 2 3 4\n",
                               "newmtl red\nKd 1 0 0\nNs 128\nmap_Kd tex.png\nnewmtl  black\nKd  1 1 1\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 4u);
    EXPECT_EQ(in.meshes[0]->GetName(), L"");
    EXPECT_EQ(TrianglesOf(*in.meshes[0]).size(), 1u);
    EXPECT_EQ(in.meshes[1]->GetName(), L"a");
    EXPECT_EQ(in.meshes[1]->GetMaterial(), in.meshes[0]->GetMaterial()) << "made before the usemtl line";
    EXPECT_TRUE(TrianglesOf(*in.meshes[1]).empty());
    EXPECT_EQ(in.meshes[2]->GetName(), L"a");
    EXPECT_EQ(TrianglesOf(*in.meshes[2]), (Triangles{{0, 2, 3}}));
    EXPECT_EQ(in.meshes[3]->GetName(), L"a") << "a bare g line changes nothing";
    EXPECT_EQ(in.meshes[3]->GetMaterial(), in.meshes[2]->GetMaterial()) << "the same entry again";
    EXPECT_EQ(TrianglesOf(*in.meshes[3]), (Triangles{{1, 2, 3}}));

    const auto red = in.meshes[2]->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(red->m_diffuse, ON_Color(255, 0, 0));
    // Ns grows with the gloss; the program's Shine falls with it (0 is drawn
    // with GL shininess 128, the glossiest).
    EXPECT_DOUBLE_EQ(red->Shine(), 0.0);
    const auto* texture = dynamic_cast<const VymFileTexture*>(in.meshes[2]->GetTexture().get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(), dir.WidePath("tex.png"));
}

// Tabs and runs of blanks separate words as a single space does: exporters
// indent material files with tabs, and a hand-edited file lines numbers up.
TEST(VyxObjImporterTest, WordsAreSeparatedBySpacesAndTabs)
{
    TempDir dir;
    const Imported in = Import(dir, "mtllib m.mtl\nv\t0 0 0\nv 1\t0\t0\nv  0 1 0\t\nusemtl x\nf\t1 2  3\n",
                               "Kd 1 1 1\nnewmtl x\n\tKd  1 1 1\n\tKa 0.5 0.5\n newmtl y\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 1u);
    EXPECT_EQ(TrianglesOf(*in.meshes[0]), (Triangles{{0, 1, 2}}));
    EXPECT_EQ((*in.meshes[0]->GetPrimitive()->GetVertexArray())[1], ON_3dPoint(1, 0, 0));
    const auto front = in.meshes[0]->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(front->m_diffuse, ON_Color(255, 255, 255)) << "a tab-indented line with a double blank";
    EXPECT_EQ(front->m_ambient, ON_Color(128, 128, 0)) << "a missing component is 0";
}

// Editors that save UTF-8 put a byte-order mark in front of the text, of
// the OBJ file and of its material library alike: it is no keyword.
TEST(VyxObjImporterTest, AByteOrderMarkBeforeTheFirstLineIsPassedOver)
{
    TempDir dir;
    const Imported in = Import(dir, "\xEF\xBB\xBF# saved by an editor\nmtllib m.mtl\n" + kSquareVertices +
                                        "usemtl red\nf 1 2 3\n",
                               "\xEF\xBB\xBFnewmtl red\nKd 1 0 0\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 1u);
    EXPECT_EQ(in.comments, (std::vector<std::string>{"# saved by an editor"}));
    EXPECT_EQ(in.meshes[0]->GetMaterial()->GetPrimitive(0)->m_diffuse, ON_Color(255, 0, 0));

    const Imported bare = Import(dir, "\xEF\xBB\xBF" + kSquareVertices + "f 1 2 3\n");
    ASSERT_TRUE(bare.result);
    ASSERT_EQ(bare.meshes.size(), 1u);
    EXPECT_EQ((*bare.meshes[0]->GetPrimitive()->GetVertexArray()).size(), 4u);
}

TEST(VyxObjImporterTest, CornerFormsAndRelativeIndices)
{
    TempDir dir;
    const Imported in = Import(dir, kSquareVertices +
                                        "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 0 -1\n"
                                        "f -3/1/1 -2/2/1 -1/3/1\n"
                                        "f 1//2 2//2 \\\n 3//2\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 1u);
    const auto primitive = in.meshes[0]->GetPrimitive();
    EXPECT_EQ(TrianglesOf(*in.meshes[0]), (Triangles{{1, 2, 3}, {0, 1, 2}})) << "the continued line is one face";
    EXPECT_FALSE(primitive->GetTextureUVArray()) << "the second face has no texture indices";
    ASSERT_TRUE(primitive->GetNormalIndexArray());
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*primitive->GetNormalIndexArray()),
              (Triangles{{0, 0, 0}, {1, 1, 1}}))
        << "normal indices of both faces: kept";
}

TEST(VyxObjImporterTest, TexturesAndNormalsThatStayInStepAreKept)
{
    TempDir dir;
    const Imported in = Import(dir, kSquareVertices + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nf 1/1/1 2/2/1 3/3/1\n");
    const auto primitive = in.meshes.at(0)->GetPrimitive();
    ASSERT_TRUE(primitive->GetTextureUVIndexArray());
    EXPECT_EQ(*primitive->GetTextureUVIndexArray(), (Triangles{{0, 1, 2}}));
    EXPECT_EQ(primitive->GetTextureUVArray()->size(), 3u);
    EXPECT_EQ(primitive->GetNormalArray()->size(), 1u) << "the file's normals, not recomputed";
}

TEST(VyxObjImporterTest, FacesNamingMissingPositionsAreDroppedWhole)
{
    struct Case
    {
        const char* face;
        size_t triangles;
    };
    const Case cases[] = {
        {"f 1 2 3", 1},         {"f 0 1 2", 0},         {"f 1 2 5", 0},          {"f -5 1 2", 0},
        {"f 1 2 3 0", 0},       {"f 1 2 3 99", 0},      {"f 1 2 3 -9", 0},       {"f 1 2 3 4 0", 0},
        {"f /1 2 3", 0},        {"f 1 x 2 3", 1},       {"f 1/ 2/ 3/", 1},       {"f 1 2 99999999999", 0},
        {"f 1 2 3/1/1/1", 0},   {"f 1 2", 0},           {"f 1 2 3 4", 2},        {"f -2147483648 1 2", 0},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const Imported in = Import(dir, kSquareVertices + c.face + "\n");
        ASSERT_TRUE(in.result) << c.face;
        ASSERT_EQ(in.meshes.size(), 1u) << c.face;
        EXPECT_EQ(TrianglesOf(*in.meshes[0]).size(), c.triangles) << c.face;
    }
}

TEST(VyxObjImporterTest, QuadsAreSplitThroughTheCornerFarthestFromTheOtherSides)
{
    TempDir dir;
    // A dart: corner 3 (index 2) is the reflex one; the only diagonal inside
    // runs from it to corner 1.
    const Imported in = Import(dir, "v 0 0 0\nv 2 1 0\nv 0 0.5 0\nv -2 1 0\nf 2 3 4 1\n");
    ASSERT_EQ(in.meshes.size(), 1u);
    const Triangles triangles = TrianglesOf(*in.meshes[0]);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0][0], triangles[1][0]);
    EXPECT_EQ(triangles[0][2], triangles[1][1]) << "the two triangles share the diagonal from the start corner";
    const size_t start = triangles[0][0];
    const size_t end = triangles[0][2];
    EXPECT_TRUE((start == 0 && end == 2) || (start == 2 && end == 0)) << start << "-" << end;
}

// A face that names a position twice in a row (a quad with two corners
// welded into one, as exporters write a collapsed corner; a polygon closed
// by repeating its first corner) is the polygon of its distinct corners: no
// triangle over the repeated position, whose sides would run twice along
// one edge and make it look non-manifold. A face left with a side alone
// has no area: it is dropped and counted.
TEST(VyxObjImporterTest, ACornerRepeatingItsNeighbourCountsOnce)
{
    const struct {
        const char* what;
        const char* face;
        size_t triangles, dropped;
    } cases[] = {
        {"a quad with a welded corner", "f 1 2 2 3\n", 1, 0},
        {"a triangle closed by its first corner", "f 1 2 3 1\n", 1, 0},
        {"a pentagon with a welded corner", "f 1 1 2 3 4\n", 2, 0},
        {"by relative indices", "f -4 -3 -3 -2\n", 1, 0},
        {"nothing left but a side", "f 1 2 2\n", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto model = VymModel::CreateModel();
        MeshList meshes;
        VyxObjImporter importer;
        ASSERT_TRUE(importer.Import(dir.Write("a.obj", kSquareVertices + c.face).c_str(), model, meshes));
        ASSERT_EQ(meshes.size(), 1u);
        EXPECT_EQ(importer.GetDroppedFaceCount(), c.dropped);
        const Triangles triangles = TrianglesOf(*meshes[0]);
        EXPECT_EQ(triangles.size(), c.triangles);
        for (const TriangleIndex& t : triangles)
            EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) << t[0] << " " << t[1] << " " << t[2];
    }
}

TEST(VyxObjImporterTest, LinesThatAreNotOfTheFormatStopTheImportButItsMeshesAreFinished)
{
    TempDir dir;
    const Imported stopped = Import(dir, kSquareVertices + "vt 0 0\nf 1/1 2/1 3/1\nf 1 3 4\nvp 1 2 3\nf 1 2 4\n");
    EXPECT_FALSE(stopped.result) << "a keyword outside the subset read";
    ASSERT_EQ(stopped.meshes.size(), 1u);
    EXPECT_EQ(TrianglesOf(*stopped.meshes[0]).size(), 2u);
    EXPECT_FALSE(stopped.meshes[0]->GetPrimitive()->GetTextureUVArray()) << "finished: texture indices fell short";
    ASSERT_TRUE(stopped.meshes[0]->GetPrimitive()->GetNormalIndexArray());
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*stopped.meshes[0]->GetPrimitive()->GetNormalIndexArray()).size(),
              2u);

    const Imported spaced = Import(dir, "   v 1 2 3\nsg 1\ns off\n");
    EXPECT_TRUE(spaced.result) << "indented keywords and any s-word are read";

    const Imported unknown = Import(dir, "vp 1 2\n");
    EXPECT_FALSE(unknown.result);
}

TEST(VyxObjImporterTest, MeshesAlreadyInTheListAreFinishedToo)
{
    TempDir dir;
    auto model = VymModel::CreateModel();
    MeshList meshes;
    VyxObjImporter importer;
    ASSERT_TRUE(importer.Import(dir.Write("a.obj", kSquareVertices + "vn 0 0 1\nf 1//1 2//1 3//1\n").c_str(), model,
                                meshes));
    // Drop the normals' step with the triangles, as an editing caller might.
    auto primitive = meshes[0]->GetModifiablePrimitive();
    primitive->GetModifiableVertexIndexArray()->push_back({0, 2, 3});
    ASSERT_TRUE(importer.Import(dir.Write("b.obj", "").c_str(), model, meshes));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*meshes[0]->GetPrimitive()->GetNormalIndexArray()).size(), 2u);
}

TEST(VyxObjImporterTest, AFileThatCannotBeOpenedCreatesNothing)
{
    TempDir dir;
    auto creator = boost::make_shared<CountingCreator>();
    VyxObjImporter importer;
    importer.SetElementCreator(creator);
    MeshList meshes;
    auto model = VymModel::CreateModel();
    EXPECT_FALSE(importer.Import(dir.WidePath("missing.obj").c_str(), model, meshes));
    EXPECT_FALSE(importer.Import(dir.Path("").wstring().c_str(), model, meshes)) << "a folder";
    EXPECT_EQ(creator->materials + creator->meshes + creator->textures, 0);

    VyxObjImporter copy(importer);
    EXPECT_TRUE(copy.Import(dir.Write("a.obj", kSquareVertices + "f 1 2 3\n").c_str(), model, meshes));
    EXPECT_EQ(creator->meshes, 1) << "copies share the creator";
    EXPECT_EQ(creator->materials, 1);
    EXPECT_THROW(importer.SetElementCreator(nullptr), std::invalid_argument);
}

// Whole files an attacker or a broken exporter could hand over: each one is
// read to a defined end (true or false), never past an array, and every
// triangle it yields names finite positions inside the mesh's vertex array.
TEST(VyxObjImporterTest, HostileFilesEndCleanlyWithSoundTriangles)
{
    std::string collinear = "";
    std::string longFace = "f";
    for (int i = 1; i <= 2000; ++i)
    {
        collinear += "v " + std::to_string(i) + " 0 0\n";
        longFace += " " + std::to_string(i);
    }
    struct Case
    {
        const char* what;
        std::string obj;
        std::string mtl;
        bool result;
        size_t triangles;   // over all meshes
    };
    const std::string pentagon = "v 0 0 0\nv 2 0 0\nv 3 2 0\nv 1 3 0\nv -1 2 0\n";
    const Case cases[] = {
        {"pentagon", pentagon + "f 1 2 3 4 5\n", "", true, 3},
        {"NaN corner", "v 0 0 0\nv 2 0 0\nv nan 2 0\nv 1 3 0\nv -1 2 0\nf 1 2 3 4 5\n", "", true, 0},
        {"infinite corner", "v 0 0 0\nv 2 0 0\nv 3 inf 0\nv 1 3 0\nv -1 2 0\nf 1 2 3 4 5\n", "", true, 0},
        {"NaN quad", "v 0 0 0\nv 1 0 0\nv nan 1 0\nv 0 1 0\nf 1 2 3 4\n", "", true, 0},
        {"NaN and infinite triangles", pentagon + "v nan 0 0\nv 0 -inf 0\nf 1 2 6\nf 7 1 2\nf 1 2 3\n", "", true, 1},
        // Cut at a scale near 1, as any other face: nothing overflows.
        {"huge pentagon", "v 0 0 0\nv 1e308 0 0\nv 1e308 1e308 0\nv 0 1e308 0\nv -1e308 1 0\nf 1 2 3 4 5\n", "",
         true, 3},
        {"repeated corners", pentagon + "f 1 1 1 1 1\n", "", true, 0},
        {"self-crossing star", "v 0 0 0\nv 2 2 0\nv 2 0 0\nv 0 2 0\nv 1 3 0\nf 1 2 3 4 5\n", "", true, 0},
        {"long collinear face", collinear + longFace + "\n", "", true, 0},
        {"backslash at the end", pentagon + "f 1 2 3 \\", "", true, 1},
        {"byte-order mark", "\xEF\xBB\xBFv 0 0 0\n", "", true, 0},   // passed over, as editors write it
        {"NUL bytes", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3" + std::string(2, '\0') + "\nf 1 2 3\n", "", true, 1},
        {"index overflow", pentagon + "f 1 2 2147483648\nf 1 2 -2147483649\n", "", true, 0},
        {"texture and normal out of range", pentagon + "vt 0 0\nvn 0 0 1\nf 1/9/9 2/1/1 3/1/-7\n", "", true, 1},
        {"unknown material and a folder as MTL", "mtllib .\nusemtl none\n" + pentagon + "f 1 2 3\n", "", true, 1},
        {"hostile MTL", "mtllib m.mtl\nusemtl a\n" + pentagon + "f 1 2 3\n",
         "Kd 1 1 1\nnewmtl\nnewmtl a\nKd nan inf -1e300\nNs 1e400\nKs\nmap_Kd\nmap_Kd missing.png\n", true, 1},
        {"empty lines only", "\r\n\r\n\n", "", true, 0},
        {"old Macintosh line ends", "v 0 0 0\rv 1 0 0\rv 0 1 0\rf 1 2 3\r\rf 3 2 1", "", true, 2},
        {"mixed line ends", "v 0 0 0\r\nv 1 0 0\rv 0 1 0\nf 1 2 3\r", "", true, 1},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const Imported in = Import(dir, c.obj, c.mtl);
        EXPECT_EQ(in.result, c.result) << c.what;
        size_t triangles = 0;
        for (const auto& mesh : in.meshes)
        {
            const auto& primitive = *mesh->GetPrimitive();
            const auto& vertices = *primitive.GetVertexArray();
            for (const TriangleIndex& t : *primitive.GetVertexIndexArray())
            {
                for (size_t k = 0; k < 3; ++k)
                {
                    ASSERT_LT(t[k], vertices.size()) << c.what;
                    const ON_3dPoint& p = vertices[t[k]];
                    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
                    EXPECT_TRUE(finite) << c.what;
                }
            }
            triangles += primitive.GetVertexIndexArray()->size();
            if (const auto uv = primitive.GetTextureUVIndexArray())
            {
                for (const TriangleIndex& t : *uv)
                {
                    for (size_t k = 0; k < 3; ++k)
                        ASSERT_LT(t[k], primitive.GetTextureUVArray()->size()) << c.what;
                }
            }
        }
        if (std::string(c.what) == "self-crossing star")
        {
            EXPECT_GE(triangles, 1u) << "a crossing face is still covered";
        }
        else
        {
            EXPECT_EQ(triangles, c.triangles) << c.what;
        }
    }
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// What an import drops is counted for the caller's warning, and a library
// named on many lines is read once.
TEST(VyxObjImporterTest, DroppedFacesAreCountedAndEachLibraryIsReadOnce)
{
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 0\n";
    struct Case
    {
        const char* what;
        std::string obj;
        size_t dropped;
    };
    std::string manyLibraries;
    for (int i = 0; i < 50; ++i)
        manyLibraries += "mtllib m.mtl\n";
    const Case cases[] = {
        {"sound", triangle + "f 1 2 3\n", 0},
        {"out of range and not finite", triangle + "f 1 2 9\nf 1 2 4\nf 1 2 3\n", 2},
        {"five corners on one vertex", triangle + "f 1 1 1 1 1\n", 1},
        {"a library named fifty times", manyLibraries + "usemtl a\n" + triangle + "f 1 2 3\n", 0},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        dir.Write("m.mtl", "newmtl a\nKd 1 0 0\n");
        auto creator = boost::make_shared<CountingCreator>();
        VyxObjImporter importer;
        importer.SetElementCreator(creator);
        MeshList meshes;
        EXPECT_TRUE(importer.Import(dir.Write("a.obj", c.obj).c_str(), VymModel::CreateModel(), meshes)) << c.what;
        EXPECT_EQ(importer.GetDroppedFaceCount(), c.dropped) << c.what;
        // The start material, and "a" once per reading of the library.
        EXPECT_EQ(creator->materials, c.obj.find("mtllib") != std::string::npos ? 2 : 1) << c.what;
    }
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// A file whose name is not UTF-8 (Latin-1 "é" is the byte 0xE9) is opened by
// the bytes of its name, and so is the library it names.
TEST(VyxObjImporterTest, NamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    TempDir dir;
    // (Written by their bytes: the wide form of such a name is ours alone.)
    std::ofstream(dir.Path("caf\xE9.mtl"), std::ios::binary) << "newmtl a\nKd 1 0 0\n";
    std::ofstream(dir.Path("caf\xE9.obj"), std::ios::binary)
        << "mtllib caf\xE9.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::wstring path = CString::FromNativePath(dir.Path("caf\xE9.obj").string()).GetString();
    auto creator = boost::make_shared<CountingCreator>();
    VyxObjImporter importer;
    importer.SetElementCreator(creator);
    MeshList meshes;
    ASSERT_TRUE(importer.Import(path.c_str(), VymModel::CreateModel(), meshes));
    size_t triangles = 0;
    for (const auto& mesh : meshes)
        triangles += TrianglesOf(*mesh).size();
    EXPECT_EQ(triangles, 1u);
    EXPECT_EQ(creator->materials, 2) << "the library was read";
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

std::string ObjNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

// Faces of five or more corners become n - 2 triangles over their own
// corners that cover them exactly (none turned over seen along the face's
// normal, their areas adding up to the face's), and no point is added: a
// side the face shares with a neighbour stays one side of both, so the mesh
// gets no free edge that the file's faces do not have. Each polygon (seeded
// random stars, flat and slightly warped, a concave hexagon, a U whose
// second corner lies 0.001 off its plane) is ringed by one triangle on each
// of its sides.
TEST(VyxObjImporterTest, PolygonsBecomeCornerTrianglesThatCoverThemWithoutCracks)
{
    for (const PolygonTest::PolygonCase& c : PolygonTest::PolygonCases(100, 3)) {
        SCOPED_TRACE(c.what);
        std::string obj;
        std::vector<std::vector<size_t>> fileFaces;
        size_t positions = 0;
        for (const auto& polygon : c.polygons) {
            const size_t first = positions;
            const size_t n = polygon.size();
            std::vector<size_t> face;
            for (const ON_3dPoint& p : polygon) {
                obj += "v " + ObjNumber(p.x) + " " + ObjNumber(p.y) + " " + ObjNumber(p.z) + "\n";
                face.push_back(positions++);
            }
            fileFaces.push_back(face);
            // Beside each side, outside it seen from +z: the ring's triangles.
            for (size_t i = 0; i < n; ++i) {
                const ON_3dPoint& p = polygon[i];
                const ON_3dPoint& q = polygon[(i + 1) % n];
                const ON_3dPoint apex = 0.5 * (p + q) + 0.5 * ON_3dVector(q.y - p.y, p.x - q.x, 0);
                obj += "v " + ObjNumber(apex.x) + " " + ObjNumber(apex.y) + " " + ObjNumber(apex.z) + "\n";
                fileFaces.push_back({first + (i + 1) % n, first + i, positions++});
            }
        }
        for (const auto& face : fileFaces) {
            obj += "f";
            for (size_t corner : face)
                obj += " " + std::to_string(corner + 1);
            obj += "\n";
        }
        TempDir dir;
        const Imported in = Import(dir, obj);
        ASSERT_TRUE(in.result);
        ASSERT_EQ(in.meshes.size(), 1u);
        const auto& points = *in.meshes[0]->GetPrimitive()->GetVertexArray();
        const Triangles triangles = TrianglesOf(*in.meshes[0]);
        EXPECT_EQ(points.size(), positions) << "no point added";
        std::vector<std::vector<size_t>> made;
        for (const TriangleIndex& t : triangles)
            made.push_back({t[0], t[1], t[2]});
        EXPECT_EQ(PolygonTest::FreeEdges(made), PolygonTest::FreeEdges(fileFaces)) << "no new free edge";

        size_t expected = 0;
        for (const auto& face : fileFaces)
            expected += face.size() - 2;
        ASSERT_EQ(triangles.size(), expected) << "n - 2 triangles per face";
        size_t next = 0;
        size_t wrong = 0;
        for (const auto& face : fileFaces) {
            std::vector<std::array<size_t, 3>> ofFace;
            for (size_t k = 0; k + 2 < face.size(); ++k, ++next)
                ofFace.push_back({triangles[next][0], triangles[next][1], triangles[next][2]});
            if (!PolygonTest::CoversExactly(points, face, ofFace))
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "of " << fileFaces.size() << " faces, covered wrongly";
    }
}

} // namespace Vy::Test

namespace Vy::Test {
namespace {

// A coordinate that is not a number token (a word, a decimal comma, a
// number with a tail) stops the import naming its line and the token; it
// is never read as 0 or as its leading number. Values left out stay 0 as
// the format allows.
TEST(VyxObjImporterTest, WordsForCoordinatesAreRefusedNamingLineAndToken)
{
    TempDir dir;
    const struct {
        const char* line;
        const char* token;
    } cases[] = {
        {"v abc 0 0", "abc"}, {"v 1,5 0 0", "1,5"}, {"vn 0 0 1.0x", "1.0x"}, {"vt 0.5 half", "half"},
        {"v 0 0 0x1", "0x1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::string obj = kSquareVertices + "# a comment\n" + c.line + "\nf 1 2 3\n";
        VyxObjImporter importer;
        std::vector<boost::intrusive_ptr<VymMesh>> meshes;
        std::string why;
        EXPECT_FALSE(importer.Import(dir.Write("a.obj", obj).c_str(), VymModel::CreateModel(), meshes, &why));
        EXPECT_NE(why.find("line 6"), std::string::npos) << why;
        EXPECT_NE(why.find(std::string("\"") + c.token + "\""), std::string::npos) << why;
    }
    const Imported spelled = Import(dir, "v +1 -.5 2.\nv 1e3 1E-2 -0\nvt 0.5\nv 1 2 3 0.5 0.5 0.5\nf 1 2 4\n");
    EXPECT_TRUE(spelled.result);
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// The library and the picture an MTL file names are both found by the
// bytes of their names: a picture named in Shift_JIS bytes (木目.png), as
// Japanese Windows programs write it, is the file under those bytes and
// loads, as its library is.
TEST(VyxObjImporterTest, PicturesNamedInOtherBytesAreFoundAsLibrariesAre)
{
    TempDir dir;
    const std::string picture = "\x96\xD8\x96\xDA.png";   // 木目.png in Shift_JIS
    const std::string library = "\x8D\xDE\x8E\xBF.mtl";   // 材質.mtl in Shift_JIS
    CImage image;
    ASSERT_TRUE(image.Create(2, 2, 24));
    ASSERT_EQ(image.Save(CString::FromNativePath(dir.Path(picture).string()).GetString(), ImageFormatPNG), S_OK);
    std::ofstream(dir.Path(library), std::ios::binary) << "newmtl a\r\nKd 1 0 0\r\nmap_Kd " << picture << "\r\n";
    const Imported in = Import(dir, "mtllib " + library + "\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(in.result);
    ASSERT_FALSE(in.meshes.empty());
    const auto* texture = dynamic_cast<const VymFileTexture*>(in.meshes.back()->GetTexture().get());
    ASSERT_NE(texture, nullptr) << "the library was read";
    EXPECT_EQ(CString(texture->GetTextureFilePath().c_str()).ToNativePath(), dir.Path(picture).string());
    EXPECT_NE(texture->Load(), nullptr) << "the picture is found and loads";
}

// Names with blanks as other programs write them: a library or picture
// line whose whole rest names a file is that one file ("mtllib my
// model.mtl"); otherwise its words are the names, each library of them read
// ("mtllib a.mtl b.mtl", as the format allows several).
TEST(VyxObjImporterTest, NamesWithBlanksAndSeveralLibrariesAreFound)
{
    TempDir dir;
    dir.Write("my model.mtl", "newmtl red\nKd 1 0 0\nmap_Kd wood grain.png\n");
    dir.Write("wood grain.png", "grain");
    dir.Write("a.mtl", "newmtl green\nKd 0 1 0\n");
    dir.Write("b.mtl", "newmtl blue\nKd 0 0 1\nmap_Kd b.png  \n");
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const Imported in =
        Import(dir, "mtllib my model.mtl  \nmtllib a.mtl b.mtl\n" + triangle +
                        "usemtl red\nf 1 2 3\nusemtl green\nf 1 2 3\nusemtl blue\nf 1 2 3\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 3u);
    const auto diffuse = [&](size_t m) {
        return in.meshes[m]->GetMaterial() ? in.meshes[m]->GetMaterial()->GetPrimitive(0)->m_diffuse : ON_Color();
    };
    EXPECT_EQ(diffuse(0), ON_Color(255, 0, 0));
    EXPECT_EQ(diffuse(1), ON_Color(0, 255, 0));
    EXPECT_EQ(diffuse(2), ON_Color(0, 0, 255));
    const auto path = [&](size_t m) {
        const auto* texture = dynamic_cast<const VymFileTexture*>(in.meshes[m]->GetTexture().get());
        return texture ? texture->GetTextureFilePath() : std::wstring();
    };
    EXPECT_EQ(path(0), dir.WidePath("wood grain.png"));
    EXPECT_EQ(path(2), dir.WidePath("b.png")) << "a missing picture keeps its first word";
}

// Material names may hold blanks, as some exporters write them: "usemtl"
// picks the material of the whole name it gives (blanks at the end of either
// line aside), not the last one defined under the same first word.
TEST(VyxObjImporterTest, MaterialNamesWithBlanksAreWholeNames)
{
    TempDir dir;
    const Imported in = Import(dir,
                               "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                               "usemtl my mat\nf 1 2 3\nusemtl my other \nf 1 2 3\nusemtl plain\nf 1 2 3\n",
                               "newmtl my mat\nKd 1 0 0\nnewmtl my other\nKd 0 1 0\nnewmtl plain  \nKd 0 0 1\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 3u);
    const ON_Color expected[] = {ON_Color(255, 0, 0), ON_Color(0, 255, 0), ON_Color(0, 0, 255)};
    for (size_t m = 0; m < 3; ++m) {
        ASSERT_TRUE(in.meshes[m]->GetMaterial()) << m;
        EXPECT_EQ(in.meshes[m]->GetMaterial()->GetPrimitive(0)->m_diffuse, expected[m]) << m;
    }
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// Meshes of a file without normals get smooth normals made over the
// positions their own triangles use; they are the normals, numbered the
// same way, that the whole shared position list gives (positions no
// triangle of the mesh uses have none). Runs of "usemtl" and "g" over one
// folded grid, with positions used by no face among them.
TEST(VyxObjImporterTest, NormalsOfEachRunAreThoseOverTheWholeList)
{
    std::string obj;
    const int n = 6;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(std::abs(x - 2) * 0.7) +
                   (x == 3 && y == 3 ? "\nv 9 9 9\n" : "\n");
    const auto index = [&](int x, int y) {
        const int i = y * n + x;
        return std::to_string(i + (i > 3 * n + 3 ? 2 : 1));
    };
    int run = 0;
    for (int y = 0; y + 1 < n; ++y)
    {
        obj += (run % 2 ? "usemtl a\n" : "g part" + std::to_string(run) + "\n");
        ++run;
        for (int x = 0; x + 1 < n; ++x)
            obj += "f " + index(x, y) + " " + index(x + 1, y) + " " + index(x + 1, y + 1) + "\nf " + index(x, y) +
                   " " + index(x + 1, y + 1) + " " + index(x, y + 1) + "\n";
    }
    TempDir dir;
    const Imported in = Import(dir, obj, "newmtl a\nKd 1 0 0\n");
    ASSERT_TRUE(in.result);
    ASSERT_EQ(in.meshes.size(), 5u);
    for (const auto& mesh : in.meshes)
    {
        const VyaMeshPrimitive& read = *mesh->GetPrimitive();
        VyaMesh whole;
        whole.SetCreaseAngle(read.GetCreaseAngle());
        whole.SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(*read.GetVertexArray()));
        whole.SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(*read.GetVertexIndexArray()));
        whole.CreateNormalPerVertex();
        ASSERT_EQ(read.GetVertexIndexArray()->size(), 10u);
        EXPECT_EQ(read.GetVertexArray()->size(), size_t(n * n + 1)) << "the file's whole list is kept";
        EXPECT_EQ(*read.GetNormalArray(), *whole.GetNormalArray());
        EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*read.GetNormalIndexArray()),
                  std::get<VyaMeshPrimitive::kPerCorner>(*whole.GetNormalIndexArray()));
    }
}

} // namespace
} // namespace Vy::Test
