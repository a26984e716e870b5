/*
 * Exports small meshes built in memory as an OBJ file with a material library beside it, and
 * checks what lands on disk. A fixture supplies the model that creates meshes, materials and
 * textures, and a private folder that takes the output. Some tests compare the written text byte
 * for byte, line ends and vertex numbers included; others read the file back through the importer
 * and compare geometry, names, colours or textures with what went in. Expected vertex numbers
 * follow from the order of the groups and the merging of equal positions, so changing a mesh's
 * name or points can shift the numbers of others.
 */
#include "core/formats/VyxObjExporter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/formats/VyxObjImporter.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/formats/StlTestFiles.h"
#include "tests/support/FileSizeLimit.h"

namespace Vy::Test {
namespace {

using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using MeshList = std::vector<boost::intrusive_ptr<VymMesh>>;

// A fresh model and a fresh folder for one test. The folder is deleted with the fixture, so files
// must be read while the fixture is still alive.
struct Fixture
{
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    TempDir dir;

    // A mesh of the given triangles over `points`, with its own material.
    boost::intrusive_ptr<VymMesh> Mesh(const std::wstring& name, std::vector<ON_3dPoint> points,
                                       std::vector<TriangleIndex> triangles)
    {
        // The material is a new object with default values. Two meshes from here therefore have
        // separate but equal materials until a test changes one, which is what the tests of shared
        // and distinct library entries build on. The indices are stored unchecked here, so a test
        // can build a mesh whose triangle points past its vertices.
        auto mesh = model->Create<VymMesh>();
        mesh->SetName(name);
        mesh->SetMaterial(model->Create<VymMaterial>());
        boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
        primitive->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(std::move(points)));
        primitive->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(std::move(triangles)));
        mesh->SetPrimitive(primitive);
        return mesh;
    }
    // The same right triangle at height `z`: two with equal `z` have their three positions in
    // common, two with different `z` have none. Tests pick `z` to decide whether vertices merge.
    boost::intrusive_ptr<VymMesh> Triangle(const std::wstring& name, double z = 0.0)
    {
        return Mesh(name, {{0, 0, z}, {1, 0, z}, {0, 1, z}}, {{0, 1, 2}});
    }
    // The target is fixed to "out.obj", so a second export in one fixture goes to the same path.
    // Tests that need another file name call the exporter directly.
    bool Export(const MeshList& meshes, VyxObjExporter::HeaderCreator* header = nullptr)
    {
        return VyxObjExporter().Export(dir.WidePath("out.obj").c_str(), meshes, header);
    }
    // A missing file reads as an empty string, just as an empty file does, so a test that cares
    // about the difference has to ask the file system as well.
    std::string Obj() const { return dir.Read("out.obj"); }
    std::string Mtl() const { return dir.Read("out.mtl"); }
};

TEST(VyxObjExporterTest, AnEmptyListGivesTheFrameOfBothFiles)
{
    Fixture f;
    ASSERT_TRUE(f.Export({}));
    EXPECT_EQ(f.Obj(), "o out\r\n\r\nmtllib out.mtl\r\n\r\n"
                       "# 0 vertices\r\n\r\n# 0 normals\r\n\r\n# 0 texture vertices\r\n\r\n# 0 obj_polys\r\n\r\n");
    // Checked apart from the content, because reading a missing library would also give the empty
    // string expected below.
    EXPECT_TRUE(std::filesystem::exists(f.dir.Path("out.mtl")));
    EXPECT_EQ(f.Mtl(), "");
}

// The input order b, a, b, nameless, nameless must come out as a, b, group0, group1. Vertices are
// numbered in that output order: a takes 1 to 3, the first b 4 to 6, the second b only adds 7, and
// the nameless ones take 8 to 13.
TEST(VyxObjExporterTest, GroupsByNameInNameOrderAndValuesWrittenOnce)
{
    Fixture f;
    auto b1 = f.Triangle(L"b");
    auto a = f.Triangle(L"a", 1.0);
    // Two of the three corners are also corners of the first b at height 0, so its face is written
    // as 4 5 7 and only (5, 5, 5) is a new vertex.
    auto b2 = f.Mesh(L"b", {{0, 0, 0}, {1, 0, 0}, {5, 5, 5}}, {{0, 1, 2}});
    b2->SetMaterial(b1->GetMaterial());
    auto nameless1 = f.Triangle(L"", 2.0);
    auto nameless2 = f.Triangle(L"", 3.0);
    // No material at all must give the same entry as a freshly created one, so the library still
    // ends up with mat.0001 alone.
    nameless1->SetMaterial(nullptr);
    ASSERT_TRUE(f.Export({b1, a, b2, nameless1, nameless2}));
    const std::string obj = f.Obj();
    const std::string faces = obj.substr(obj.find("g "));
    EXPECT_EQ(faces,
              "g a\r\n\r\nusemtl mat.0001\r\nf 1 2 3\r\n\r\n"
              "g b\r\n\r\nusemtl mat.0001\r\nf 4 5 6\r\n\r\nusemtl mat.0001\r\nf 4 5 7\r\n\r\n"
              "g group0\n\r\n\r\nusemtl mat.0001\r\nf 8 9 10\r\n\r\n"
              "g group1\n\r\n\r\nusemtl mat.0001\r\nf 11 12 13\r\n\r\n"
              "# 5 obj_polys\r\n\r\n")
        << "equal materials share one entry; a mesh without material is written with the default one";
    // The three vertices of a, at height 1, come first although a was second in the list: the
    // vertex lines follow the sorted groups.
    EXPECT_NE(obj.find("v 0 0 1\r\nv 1 0 1\r\nv 0 1 1\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nv 5 5 5\r\n"),
              std::string::npos);
    EXPECT_NE(obj.find("# 13 vertices\r\n"), std::string::npos);
    const std::string mtl = f.Mtl();
    EXPECT_EQ(mtl.find("newmtl mat.0001\r\n"), 0u);
    EXPECT_EQ(mtl.find("newmtl mat.0002\r\n"), std::string::npos);
    EXPECT_NE(mtl.find("Ni 1\r\nillum 2\r\n\r\n"), std::string::npos);
}

// Three meshes carry normals only, both normals and texture coordinates, and texture coordinates
// without indices. Their corners must be written as v//vn, v/vt/vn and plain v. The names n, t and
// u are already in name order, so the vertices are numbered 1 to 3, 4 to 6 and 7 to 9.
TEST(VyxObjExporterTest, CornerReferencesFollowWhatTheMeshCarries)
{
    Fixture f;
    auto normalsOnly = f.Triangle(L"n");
    auto primitive = normalsOnly->GetModifiablePrimitive();
    primitive->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(
        VyaMeshPrimitive::NormalArray{{0, 0, 1}, {0, 0, 1}}));
    // One index for the whole triangle instead of one per corner. It picks the second of two equal
    // normals, yet the file says 1, since equal normals are written once and numbered from 1.
    primitive->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{1}));

    auto both = f.Triangle(L"t", 1.0);
    auto tp = both->GetModifiablePrimitive();
    // 1e-7 is small enough to be written with an exponent, which must have two digits as in C:
    // 1e-07. The corner indices 0, 1, 1 become vt numbers 1, 2, 2.
    tp->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(VyaMeshPrimitive::UVArray{{0, 0}, {1e-7, 0.5}}));
    tp->SetTextureUVIndexArray(
        std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(VyaMeshPrimitive::TriangleIndexArray{{0, 1, 1}}));
    tp->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(VyaMeshPrimitive::NormalArray{{0, 0, 1}}));
    tp->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::vector<TriangleIndex>{{0, 0, 0}}));

    // There is a texture coordinate but no index triple for the mesh's one triangle. The mesh must
    // still be exported, with its corners written as if it had no texture coordinates.
    auto shortTextures = f.Triangle(L"u", 2.0);
    auto sp = shortTextures->GetModifiablePrimitive();
    sp->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(VyaMeshPrimitive::UVArray{{0, 0}}));
    sp->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>());

    ASSERT_TRUE(f.Export({normalsOnly, both, shortTextures}));
    const std::string obj = f.Obj();
    EXPECT_NE(obj.find("f 1//1 2//1 3//1\r\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("f 4/1/1 5/2/1 6/2/1\r\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("f 7 8 9\r\n"), std::string::npos) << obj;
    EXPECT_NE(obj.find("vt 0 0\r\nvt 1e-07 0.5\r\n"), std::string::npos) << "C-standard exponents";
    EXPECT_NE(obj.find("vn 0 0 1\r\n# 1 normals"), std::string::npos);
}

// Records what the header creator was given and adds a line.
class RecordingHeader : public VyxObjExporter::HeaderCreator
{
public:
    explicit RecordingHeader(bool accept) : m_accept(accept) {}
    // Returning false makes the whole export fail. The table is copied so that the test can look
    // at it after the export has returned, and the line is added without a line end because the
    // exporter writes that itself.
    bool CreateHeader(const VyxObjExporter::VertexNumberTable& numbers, std::vector<std::string>& lines) override
    {
        table = numbers;
        lines.push_back("# header");
        return m_accept;
    }
    VyxObjExporter::VertexNumberTable table;

private:
    bool m_accept;
};

TEST(VyxObjExporterTest, TheHeaderSeesTheVertexNumbersAndCanCancel)
{
    Fixture f;
    // No triangle uses the second point (9, 9, 9), so the table must hold -1 for it and number the
    // others 0, 1, 2 without a gap. The table counts from 0, the file from 1.
    auto mesh = f.Mesh(L"m", {{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}}, {{0, 2, 3}});
    // The refused export has to run first: while the folder is still empty, the checks that
    // neither file exists prove that this export wrote nothing.
    RecordingHeader refuse(false);
    EXPECT_FALSE(f.Export({mesh}, &refuse));
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("out.obj")));
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("out.mtl")));

    RecordingHeader accept(true);
    ASSERT_TRUE(f.Export({mesh}, &accept));
    ASSERT_EQ(accept.table.size(), 1u);
    EXPECT_EQ(accept.table.begin()->second, (std::vector<int>{0, -1, 1, 2}));
    // Searching backwards from position 0 can only match at the very start, so this demands that
    // the header line comes before everything else.
    EXPECT_EQ(f.Obj().rfind("# header\r\no out\r\n", 0), 0u);
}

// The red values fall from 30 over 20 to 10 while the meshes are listed m0, m1, m2, so numbering
// by first use cannot be mistaken for sorting by colour. Colours are written as fractions of 255:
// 30 / 255 gives 0.117647 and 20 / 255 gives 0.0784314.
TEST(VyxObjExporterTest, MaterialsAreNamedAndWrittenInOrderOfFirstUse)
{
    Fixture f;
    MeshList meshes;
    auto texture = f.model->Create<VymFileTexture>();
    f.dir.Write("skin.png", "picture");
    texture->SetTextureFilePath(f.dir.WidePath("skin.png"));
    for (int i = 0; i < 3; ++i)
    {
        auto mesh = f.Triangle(L"m" + std::to_wstring(i), i);
        mesh->GetMaterial()->GetModifiablePrimitive(0)->m_diffuse = ON_Color(10 * (3 - i), 0, 0);
        // Only the middle mesh has a texture, so the first entry, compared in full below, must
        // have no map_Kd line.
        if (i == 1)
            mesh->SetTexture(texture);
        meshes.push_back(mesh);
    }
    ASSERT_TRUE(f.Export(meshes));
    const std::string mtl = f.Mtl();
    EXPECT_EQ(mtl.substr(0, mtl.find("newmtl mat.0002")),
              "newmtl mat.0001\r\nKa 0 0 0\r\nKd 0.117647 0 0\r\nKs 0.501961 0.501961 0.501961\r\n"
              "Ns 87.5219\r\nNi 1\r\nillum 2\r\n\r\n"); // the GL shininess it is drawn with
    EXPECT_NE(mtl.find("newmtl mat.0002\r\nKa 0 0 0\r\nKd 0.0784314 0 0\r\n"), std::string::npos);
    EXPECT_NE(mtl.find("map_Kd skin.png\r\n"), std::string::npos) << "the file name without its folder";
}

// Shines from 0 to 99.99 in steps of 0.01 keep the 10000 materials apart. Numbers are padded to
// four digits, so 9999 is the last that fits and the next one must grow to five digits rather than
// be cut or wrap round.
TEST(VyxObjExporterTest, TheTenThousandthMaterialDropsTheZeroPadding)
{
    Fixture f;
    MeshList meshes;
    for (int i = 0; i < 10000; ++i)
    {
        auto mesh = f.Triangle(L"m");
        mesh->GetMaterial()->GetModifiablePrimitive(0)->SetShine(i * 0.01);
        meshes.push_back(mesh);
    }
    ASSERT_TRUE(f.Export(meshes));
    const std::string mtl = f.Mtl();
    EXPECT_NE(mtl.find("newmtl mat.9999\r\n"), std::string::npos);
    EXPECT_NE(mtl.find("newmtl mat.10000\r\n"), std::string::npos);
}

// wood.png already lies beside the output with other content and must keep it, while stone.png is
// missing there and must be copied. The existing file does not make the export fail.
TEST(VyxObjExporterTest, TexturesAreCopiedBesideTheFileUnlessOneIsThere)
{
    Fixture f;
    std::filesystem::create_directories(f.dir.Path("src"));
    f.dir.Write("src/wood.png", "new wood");
    f.dir.Write("src/stone.png", "stone");
    f.dir.Write("wood.png", "old wood");
    MeshList meshes;
    for (const char* name : {"src/wood.png", "src/stone.png"})
    {
        auto texture = f.model->Create<VymFileTexture>();
        texture->SetTextureFilePath(f.dir.WidePath(name));
        auto mesh = f.Triangle(L"m");
        mesh->SetTexture(texture);
        meshes.push_back(mesh);
    }
    ASSERT_TRUE(f.Export(meshes));
    EXPECT_EQ(f.dir.Read("wood.png"), "old wood");
    EXPECT_EQ(f.dir.Read("stone.png"), "stone");
}

TEST(VyxObjExporterTest, BrokenListsAndFailedWritesWriteNothing)
{
    Fixture f;
    // Corners 1 and 2 of the triangle point past the only vertex. This and the null mesh below
    // must both be refused before an output file appears.
    auto bad = f.Mesh(L"m", {{0, 0, 0}}, {{0, 1, 2}});
    EXPECT_FALSE(f.Export({bad}));
    EXPECT_FALSE(f.Export({nullptr}));
    EXPECT_FALSE(std::filesystem::exists(f.dir.Path("out.obj")));

    // The heights differ, so none of the 6000 vertices merge. Even the shortest line, "v 0 0 0"
    // with CR LF, takes 9 bytes, which makes at least 54,000 bytes against the limit of 4096, and
    // the write has to fail part of the way.
    MeshList big;
    for (int i = 0; i < 2000; ++i)
        big.push_back(f.Triangle(L"m", i));
    {
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(f.Export(big));
    }
    // This test puts no file of its own into the folder, so an empty folder covers all three
    // failed exports, leftovers under other names included.
    EXPECT_TRUE(std::filesystem::is_empty(f.dir.Path(""))) << "no partial or temporary file";
}

// The names first and second are in name order already, so the meshes can be compared by position
// in the list. The height 0.125 is exact in binary and the comparison needs no tolerance.
TEST(VyxObjExporterTest, WhatIsWrittenReadsBackAsTheSameMeshes)
{
    Fixture f;
    auto first = f.Mesh(L"first", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.125}}, {{0, 1, 2}, {0, 2, 3}});
    first->GetModifiablePrimitive()->CreateNormalPerVertex();
    auto second = f.Triangle(L"second", -3.5);
    ASSERT_TRUE(f.Export({first, second}));
    EXPECT_EQ(f.Obj().find('\n'), f.Obj().find("\r\n") + 1) << "CR LF line ends";

    MeshList read;
    VyxObjImporter importer;
    ASSERT_TRUE(importer.Import(f.dir.WidePath("out.obj").c_str(), f.model, read));
    MeshList back;   // a "g" line and the "usemtl" line after it each start a mesh
    for (const auto& mesh : read)
        if (!mesh->GetPrimitive()->GetVertexIndexArray()->empty())
            back.push_back(mesh);
    ASSERT_EQ(back.size(), 2u);
    for (size_t m = 0; m < 2; ++m)
    {
        // Inside the loop `read` is one mesh's primitive and hides the list of the same name.
        // Corners are compared by position through each side's own indices, because the reader may
        // number its vertices differently.
        const auto& original = *(m == 0 ? first : second)->GetPrimitive();
        const auto& read = *back[m]->GetPrimitive();
        EXPECT_EQ(back[m]->GetName(), m == 0 ? L"first" : L"second");
        ASSERT_EQ(read.GetVertexIndexArray()->size(), original.GetVertexIndexArray()->size());
        for (size_t t = 0; t < original.GetVertexIndexArray()->size(); ++t)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_EQ((*read.GetVertexArray())[(*read.GetVertexIndexArray())[t][c]],
                          (*original.GetVertexArray())[(*original.GetVertexIndexArray())[t][c]]);
        EXPECT_EQ(back[m]->GetMaterial()->GetPrimitive(0)->Diffuse(),
                  (m == 0 ? first : second)->GetMaterial()->GetPrimitive(0)->Diffuse())
            << "colours travel without their alpha byte";
    }
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// A file name that is not UTF-8 (Latin-1 bytes) is written by its bytes:
// the OBJ file, the .mtl beside it, the names inside the OBJ file and the
// texture copied beside it; the file reads back with its material.
TEST(VyxObjExporterTest, NamesThatAreNotUtf8AreWrittenByTheirBytes)
{
    Fixture f;
    // Neither byte is valid UTF-8 here: E9 would need continuation bytes after it, and FF never
    // occurs in UTF-8. A hex escape takes in every hex digit that follows, so the character after
    // one must not be a hex digit; "-" and the "x" in the texture's name are not.
    const std::string stem = "caf\xE9-\xFF";
    std::filesystem::create_directories(f.dir.Path("src"));
    // The temporary stream closes at the end of the statement, so the texture is complete on disk
    // before the export copies it.
    std::ofstream(f.dir.Path("src") / "t\xE9x.png", std::ios::binary) << "texture";
    auto texture = f.model->Create<VymFileTexture>();
    texture->SetTextureFilePath(CString::FromNativePath((f.dir.Path("src") / "t\xE9x.png").string()).GetString());
    auto mesh = f.Triangle(L"m");
    mesh->SetTexture(texture);
    const CString path = CString::FromNativePath(f.dir.Path(stem + ".obj").string());
    ASSERT_TRUE(VyxObjExporter().Export(path.GetString(), MeshList{mesh}, nullptr));

    ASSERT_TRUE(std::filesystem::exists(f.dir.Path(stem + ".obj")));
    ASSERT_TRUE(std::filesystem::exists(f.dir.Path(stem + ".mtl")));
    EXPECT_EQ(f.dir.Read("t\xE9x.png"), "texture") << "the texture is copied by its bytes";
    const std::string obj = f.dir.Read(stem + ".obj");
    EXPECT_NE(obj.find("o " + stem + "\r\n"), std::string::npos);
    EXPECT_NE(obj.find("mtllib " + stem + ".mtl\r\n"), std::string::npos);
    EXPECT_NE(f.dir.Read(stem + ".mtl").find("map_Kd t\xE9x.png\r\n"), std::string::npos);

    MeshList read;
    ASSERT_TRUE(VyxObjImporter().Import(path.GetString(), VymModel::CreateModel(), read));
    // Any mesh will do, because the reader may also return empty meshes, started by a "g" line,
    // that have no texture.
    EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const auto& m) { return m->GetTexture() != nullptr; }))
        << "the material library and its texture were found by their names";
}

} // namespace
} // namespace Vy::Test

namespace Vy::Test {
namespace {

// The material library is named so that every OBJ reader finds it and so
// that it never lands on the OBJ file itself: no blank in the name written
// after "mtllib" (readers split that line into words, several libraries
// being allowed), and a library of its own when the OBJ file is itself
// called "<stem>.mtl" (in any letter case, for case-blind disks). The
// geometry stays, and the file reads back with its red material.
TEST(VyxObjExporterTest, TheMaterialLibraryIsNamedApartAndWithoutBlanks)
{
    struct Case
    {
        std::string file;
        std::string library;
    };
    // Each blank or tab becomes its own "_", so two spaces give two. A plain name swaps its
    // extension for .mtl; a name with blanks, or one already ending in .mtl in any case, keeps its
    // whole file name and gets .mtl after it.
    const Case cases[] = {
        {"out.obj", "out.mtl"},
        {"my model.obj", "my_model.obj.mtl"},
        {"tab\tand  two.obj", "tab_and__two.obj.mtl"},
        {"model.mtl", "model.mtl.mtl"},
        {"Model.MTL", "Model.MTL.mtl"},
        {"my model.mtl", "my_model.mtl.mtl"},
        {"plain", "plain.mtl"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        // A new folder for each case, so that a library left by an earlier one cannot be found in
        // place of the expected one, for instance on a disk where model.mtl and Model.MTL are the
        // same file.
        Fixture f;
        auto mesh = f.Triangle(L"m");
        mesh->GetMaterial()->GetModifiablePrimitive(0)->m_diffuse = ON_Color(255, 0, 0);
        const std::wstring path = CString::FromNativePath(f.dir.Path(c.file).string()).GetString();
        ASSERT_TRUE(VyxObjExporter().Export(path.c_str(), MeshList{mesh}, nullptr));

        const std::string obj = f.dir.Read(c.file);
        EXPECT_NE(obj.find("\r\nmtllib " + c.library + "\r\n"), std::string::npos) << obj.substr(0, 60);
        EXPECT_NE(obj.find("f 1 2 3\r\n"), std::string::npos) << "the geometry is still there";
        EXPECT_EQ(f.dir.Read(c.library).rfind("newmtl mat.0001\r\n", 0), 0u);

        MeshList read;
        EXPECT_TRUE(VyxObjImporter().Import(path.c_str(), VymModel::CreateModel(), read));
        // The last mesh is the one started by "usemtl", so it has the material. The test for an
        // empty list keeps a failed import from reaching back() on it.
        const auto material = read.empty() ? nullptr : read.back()->GetMaterial();
        EXPECT_TRUE(material && material->GetPrimitive(0)->Diffuse() == ON_Color(255, 0, 0))
            << "the library was found";
    }
}

// A name whose blanks became "_" names its library from the whole file name
// ("my model.obj" -> "my_model.obj.mtl"): "my_model.mtl" is the library of
// "my_model.obj", which may stand beside it, and neither export writes over
// the other's materials.
TEST(VyxObjExporterTest, ANameWithBlanksKeepsOffTheLibraryOfItsUnderscoredTwin)
{
    // Both exports share one folder on purpose, and nothing is read back until both are done. Were
    // the library names equal, the second export would replace the first one's red with blue and
    // the first read would show it.
    Fixture f;
    const std::pair<const char*, ON_Color> exports[] = {{"my_model.obj", ON_Color(255, 0, 0)},
                                                        {"my model.obj", ON_Color(0, 0, 255)}};
    for (const auto& [file, colour] : exports)
    {
        auto mesh = f.Triangle(L"m");
        mesh->GetMaterial()->GetModifiablePrimitive(0)->m_diffuse = colour;
        const std::wstring path = CString::FromNativePath(f.dir.Path(file).string()).GetString();
        ASSERT_TRUE(VyxObjExporter().Export(path.c_str(), MeshList{mesh}, nullptr));
    }
    for (const auto& [file, colour] : exports)
    {
        SCOPED_TRACE(file);
        const std::wstring path = CString::FromNativePath(f.dir.Path(file).string()).GetString();
        MeshList read;
        EXPECT_TRUE(VyxObjImporter().Import(path.c_str(), VymModel::CreateModel(), read));
        const auto material = read.empty() ? nullptr : read.back()->GetMaterial();
        ASSERT_TRUE(material);
        EXPECT_EQ(material->GetPrimitive(0)->Diffuse(), colour);
    }
}

// A shape name is written as one word, so that every reader keeps it whole
// (the format lets "g" name several groups): blanks and control characters
// become "_". A name with a line break in it no longer ends the line, whose
// rest the reader refused as an unknown keyword.
TEST(VyxObjExporterTest, GroupNamesAreWrittenAsOneWord)
{
    struct Case
    {
        std::wstring name;
        std::string written;
    };
    const Case cases[] = {
        {L"Left arm", "Left_arm"},
        {L"a\tb  c", "a_b__c"},
        {L"line\nbreak", "line_break"},
        {L"cr\rlf", "cr_lf"},
        {L"\x6728\x76EE", "\xE6\x9C\xA8\xE7\x9B\xAE"},   // 木目 stays as it is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.written);
        Fixture f;
        ASSERT_TRUE(f.Export({f.Triangle(c.name)}));
        // The blank line straight after the name proves that the name is the whole rest of the "g"
        // line and that no part of it slipped onto the next.
        EXPECT_NE(f.Obj().find("g " + c.written + "\r\n\r\n"), std::string::npos);

        MeshList read;
        ASSERT_TRUE(VyxObjImporter().Import(f.dir.WidePath("out.obj").c_str(), VymModel::CreateModel(), read));
        ASSERT_FALSE(read.empty());
        // Every mesh read must have the name, the empty one started by the "g" line too; the
        // triangle itself is in the last.
        for (const auto& mesh : read)
            EXPECT_EQ(mesh->GetName(), CString::FromNativePath(c.written).GetString());
        EXPECT_EQ(read.back()->GetPrimitive()->GetVertexIndexArray()->size(), 1u);
    }
}

// A texture whose file name has a blank is copied beside the OBJ file under
// that name with "_" for the blank, and "map_Kd" names the copy: a reader
// that takes words finds it as well as one that takes the rest of the line.
TEST(VyxObjExporterTest, TextureCopiesAreNamedWithoutBlanks)
{
    Fixture f;
    std::filesystem::create_directories(f.dir.Path("src"));
    f.dir.Write("src/wood grain.png", "grain");
    auto texture = f.model->Create<VymFileTexture>();
    texture->SetTextureFilePath(f.dir.WidePath("src/wood grain.png"));
    auto mesh = f.Triangle(L"m");
    mesh->SetTexture(texture);
    ASSERT_TRUE(f.Export({mesh}));
    EXPECT_NE(f.Mtl().find("map_Kd wood_grain.png\r\n"), std::string::npos) << f.Mtl();
    EXPECT_EQ(f.dir.Read("wood_grain.png"), "grain");

    MeshList read;
    ASSERT_TRUE(VyxObjImporter().Import(f.dir.WidePath("out.obj").c_str(), VymModel::CreateModel(), read));
    ASSERT_FALSE(read.empty());
    const auto* file = dynamic_cast<const VymFileTexture*>(read.back()->GetTexture().get());
    ASSERT_NE(file, nullptr);
    // The path must lead to the copy beside the OBJ file, not to the original in src, which still
    // has the blank in its name.
    EXPECT_EQ(file->GetTextureFilePath(), f.dir.WidePath("wood_grain.png"));
}

// Every coordinate reads back as the double it was (the shortest text that
// does): positions of a part a millionth wide a million away, thirds, the
// ends of the range and subnormals; texture coordinates and normals alike.
TEST(VyxObjExporterTest, NumbersReadBackToTheSameDouble)
{
    // These need up to 17 significant digits, so a shorter fixed precision would already fail on
    // 1e6 + 1e-6. The long ones near the end are the largest double, the smallest normal one
    // (negative) and the smallest subnormal.
    const double values[] = {1e6 + 1e-6,
                             1e6 + 3e-6 / 7,
                             -1e6 - 1.0 / 3,
                             1.0 / 3,
                             0.1,
                             123456789.12345679,
                             1.7976931348623157e308,
                             -2.2250738585072014e-308,
                             4.9406564584124654e-324,
                             -0.0};
    Fixture f;
    std::vector<ON_3dPoint> points;
    std::vector<TriangleIndex> triangles;
    for (size_t i = 0; i < std::size(values); ++i)
    {
        const double v = values[i];
        // The sums and products stay finite even for the largest double: halving or negating it
        // cannot overflow, and adding 2 or taking it from 1e6 is lost in rounding.
        points.push_back({v, 1e6 - v, v * 0.5});
        points.push_back({v, 2.0 + v, -v});
        points.push_back({-v, v, 1.0 / 7 + v});
        // Value i owns points 3i to 3i + 2, so i = 2 gives the triangle 6, 7, 8.
        triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    auto mesh = f.Mesh(L"m", points, triangles);
    auto primitive = mesh->GetModifiablePrimitive();
    VyaMeshPrimitive::UVArray uvs;
    VyaMeshPrimitive::NormalArray normals;
    VyaMeshPrimitive::TriangleIndexArray uvIndices;
    for (size_t i = 0; i < points.size(); ++i)
    {
        uvs.emplace_back(points[i].x, points[i].y);
        // The normals are deliberately not of unit length. They must come back unchanged, so
        // neither writing nor reading may normalise them.
        normals.emplace_back(points[i].z, points[i].x, 1.0 / 3);
    }
    primitive->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(uvs));
    // Texture coordinates and normals were made one per point, in the same order, so the
    // triangles' vertex indices serve for all three arrays.
    primitive->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(triangles));
    primitive->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(normals));
    primitive->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(triangles));
    ASSERT_TRUE(f.Export({mesh}));

    MeshList read;
    ASSERT_TRUE(VyxObjImporter().Import(f.dir.WidePath("out.obj").c_str(), VymModel::CreateModel(), read));
    ASSERT_FALSE(read.empty());
    const auto& back = *read.back()->GetPrimitive();
    ASSERT_EQ(back.GetVertexIndexArray()->size(), triangles.size());
    // Normals must come back with one index per corner; std::get throws if the reader stored them
    // in another form.
    const auto& backNormals = std::get<VyaMeshPrimitive::kPerCorner>(*back.GetNormalIndexArray());
    for (size_t t = 0; t < triangles.size(); ++t)
        for (size_t c = 0; c < 3; ++c)
        {
            // `i` is the index in the arrays that were written. The values read are looked up
            // through their own indices, since merging may have renumbered them, and compared with
            // == because a tolerance would hide a lost last digit.
            const size_t i = triangles[t][c];
            const ON_3dPoint p = (*back.GetVertexArray())[(*back.GetVertexIndexArray())[t][c]];
            const ON_2dPoint uv = (*back.GetTextureUVArray())[(*back.GetTextureUVIndexArray())[t][c]];
            const ON_3dVector n = (*back.GetNormalArray())[backNormals[t][c]];
            EXPECT_TRUE(p.x == points[i].x && p.y == points[i].y && p.z == points[i].z) << t << " " << c;
            EXPECT_TRUE(uv.x == uvs[i].x && uv.y == uvs[i].y) << t << " " << c;
            EXPECT_TRUE(n.x == normals[i].x && n.y == normals[i].y && n.z == normals[i].z) << t << " " << c;
        }
}

} // namespace
} // namespace Vy::Test
