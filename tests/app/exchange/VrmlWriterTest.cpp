// The program's VRML 2.0 writer and its command: the text it writes (a
// golden file), B-rep bodies through their tessellation, gzip for "wrz",
// what a failed file leaves, and the command's dialogs.
#include "app/exchange/ExportVRMLCommand.h"
#include "app/exchange/VrmlWriter.h"

#include "app/frame/CTarnwickView.h"
#include "core/base/GZip.h"
#include "core/base/RegistryUtil.h"
#include "core/exchange/VRMLImporter.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/formats/EdgeMarkedMesh.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPolyline.h"
#include "core/tessellation/VyaMeshBody.h"
#include "platform/opennurbs/ON_Material.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/app/exchange/ExportTestModels.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <tuple>
#include <filesystem>

namespace {

using namespace ExportTest;
using Vy::VyaMeshPrimitive;

constexpr const wchar_t* kCompressionFailed = L"wrzファイルの書き出しに失敗しました";

// A model of every case the writer tells apart:
//  - the work body: a square with per-corner normals, colours and colour
//    indices and a material of its own; a triangle with per-triangle normals
//    and per-triangle colour indices but no colour array; a triangle with an
//    empty colour array; a triangle without normals (written with a normal
//    made for it);
//  - an assembly holding an edge-marked mesh's instance, a hidden instance
//    (left out) and an empty assembly.
ModelPtr FixtureModel()
{
    const ModelPtr model = Vy::VymModel::CreateModel();
    Vy::VymBody& work = *model->GetWorkBody();

    auto square = MakeMesh({{0, 0, 0}, {1234567, 0, 0}, {1234567, 0.1, 0}, {0, 0.1, 1e-5}}, {TI(0, 1, 2), TI(0, 2, 3)});
    square->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(
        VyaMeshPrimitive::NormalArray{{0, 0, 1}, {0, 0.6, 0.8}, {0, 0, -1}}));
    square->SetNormalIndexArray(
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<TI>{TI(0, 1, 0), TI(0, 0, 2)}));
    square->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(
        VyaMeshPrimitive::ColorArray{ON_Color(255, 0, 0), ON_Color(0, 128, 255)}));
    square->SetColorIndexArray(
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<TI>{TI(0, 1, 1), TI(1, 1, 0)}));
    auto material = model->Create<Vy::VymMaterial>();
    material->GetModifiablePrimitive(0)->m_diffuse = ON_Color(51, 102, 153);
    material->GetModifiablePrimitive(0)->m_specular = ON_Color(0, 0, 255);
    material->GetModifiablePrimitive(0)->SetShine(0.25 * ON_Material::MaxShine());
    material->GetModifiablePrimitive(0)->SetTransparency(0.5);
    AddMesh(model, work, square)->SetMaterial(material);

    auto uncoloured = FlatTriangle(2);
    uncoloured->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{0}));
    AddMesh(model, work, uncoloured);

    auto emptyColours = FlatTriangle(3);
    emptyColours->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>());
    AddMesh(model, work, emptyColours);

    AddMesh(model, work, MakeMesh({{9, 9, 9}, {8, 9, 9}, {9, 8, 9}}, {TI(0, 1, 2)}));

    auto group = AddInstance(model, *model->GetRootInstance(), true);
    auto marked = MakeMesh<EdgeMarkedMesh>({{0, 0, 4}, {1, 0, 4}, {0, 1, 4}}, {TI(0, 1, 2)});
    marked->CreateNormalPerTriangle();
    marked->m_markedEdges = {{2, 1}, {0, 1}};
    marked->m_markColor = ON_Color(255, 128, 0);
    AddMesh(model, *AddInstance(model, *group, false)->GetChildBody(), marked);
    auto hidden = AddInstance(model, *group, false, false);
    AddMesh(model, *hidden->GetChildBody(), FlatTriangle(7));
    AddInstance(model, *group, true);
    return model;
}

std::string GoldenFile(const char* name)
{
    return VyTest::ReadBytes((std::filesystem::path(ORVATH_TEST_DATA_DIR) / "vrml" / name).string());
}

class VrmlWriterTest : public ::testing::Test
{
protected:
    std::vector<std::wstring> Messages() const { return ui->GetMessageTexts(); }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    VyTest::TempFolder folder;
};

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string Inflated(const std::string& path)
{
    std::deque<BYTE> bytes;
    EXPECT_TRUE(Vy::GZipDecompress(path, bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

// The file read back through the VRML reader into `target`: its top
// instance (null when unread).
boost::intrusive_ptr<Vy::VymInstance> ReadBack(const std::string& path, const ModelPtr& target)
{
    Vy::VRMLImporterNS::VRMLImporter importer;
    struct Observer : Vy::VRMLImporterNS::VRMLImporterProgressObserver
    {
        bool OnProgress(const std::pair<uint64_t, uint64_t>&) override { return true; }
    } observer;
    if (!importer.Import(path.c_str(), observer))
        return nullptr;
    Vy::VRMLImporterNS::VRMLToVyModelConverter converter;
    return converter.Convert(&importer, target);
}

} // namespace

TEST_F(VrmlWriterTest, WritesTheFixtureModelAsTheGoldenFile)
{
    const std::string path = folder.File("fixture.wrl");
    ASSERT_TRUE(WriteVrml(FixtureModel(), 0.1, 8.0, Wide(path)));
    EXPECT_EQ(VyTest::ReadBytes(path), GoldenFile("writer-fixture.wrl"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(VrmlWriterTest, EmptyModelIsOneEmptyGroupAndAModelWithoutRootIsRefused)
{
    const ModelPtr model = Vy::VymModel::CreateModel();
    model->GetRootInstance()->GetChildAssembly()->EraseAllChildInstances();
    const std::string path = folder.File("empty.wrl");
    ASSERT_TRUE(WriteVrml(model, 0.1, 8.0, Wide(path)));
    EXPECT_EQ(VyTest::ReadBytes(path), "#VRML V2.0 utf8\r\n\r\nGroup {\r\n\tchildren [\r\n\t]\r\n}\r\n");
    EXPECT_FALSE(WriteVrml(nullptr, 0.1, 8.0, Wide(folder.File("none.wrl"))));
}

// A B-rep body's faces come from its tessellation for the writer's
// tolerances: shared arrays are written once and every face indexes them;
// a tessellation without shared vertices gives each face its own arrays;
// without shared normals, or without a tessellation fine enough, nothing of
// the faces is written.
TEST_F(VrmlWriterTest, BrepFacesComeFromAMatchingBodyTessellation)
{
    struct Case
    {
        const char* name;
        double distTol;
        bool dropVertices, dropNormals;
        size_t faceSets, coordinates;
    };
    const Case cases[] = {
        {"shared arrays", 0.01, false, false, 6, 1},
        {"coarser tolerance still takes the finer tessellation", 0.02, false, false, 6, 1},
        {"finer tolerance than the tessellation", 0.005, false, false, 0, 0},
        {"faces with arrays of their own", 0.01, true, false, 6, 6},
        {"shared vertices without normals", 0.01, false, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelPtr model = Vy::VymModel::CreateModel();
        auto instance = AddInstance(model, *model->GetRootInstance(), false);
        auto body = boost::intrusive_ptr<Vy::VymBody>(instance->GetChildBody());
        Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
        for (const auto& shape : body->GetShapes())
            shape->SetColor(ON_Color(0, 51, 255));
        const boost::intrusive_ptr<Vy::VymMesh> tessellation = body->Tessellate(0.01, 0.5, 8.0, nullptr);
        ASSERT_TRUE(tessellation);
        auto* meshBody = dynamic_cast<Vy::VyaMeshBody*>(tessellation->GetModifiablePrimitive().get());
        ASSERT_NE(meshBody, nullptr);
        if (c.dropVertices)
            meshBody->SetVertexArray(nullptr);
        if (c.dropNormals)
            meshBody->SetNormalArray(nullptr);
        body->AddProxyMesh(Vy::ProxyMeshMapKey(0.01, 8.0), tessellation);

        const std::string path = folder.File("box.wrl");
        ASSERT_TRUE(WriteVrml(model, c.distTol, 8.0, Wide(path)));
        const std::string text = VyTest::ReadBytes(path);
        EXPECT_EQ(Occurrences(text, "geometry IndexedFaceSet {"), c.faceSets);
        EXPECT_EQ(Occurrences(text, " Coordinate {"), c.coordinates);
        EXPECT_EQ(Occurrences(text, " Normal {"), c.coordinates);
        // Faces indexing the body's arrays take their own colour; faces
        // written as meshes of their own take the mesh default.
        const char* diffuse = c.dropVertices ? "diffuseColor 0.462745 0.368627 0.0862745\r\n"
                                             : "diffuseColor 0 0.2 1\r\n";
        EXPECT_EQ(Occurrences(text, diffuse), c.faceSets);
    }
}

// "wrz" in any case is compressed after writing and reads back through the
// program's VRML reader: the points, triangles, colours and marked edges.
// Any other extension stays text.
TEST_F(VrmlWriterTest, WrzIsCompressedAndReadsBack)
{
    const ModelPtr model = FixtureModel();
    const std::string golden = GoldenFile("writer-fixture.wrl");
    for (const char* name : {"a.wrz", "b.WRZ", "c.wrl", "d.wrz.bak", "e"}) {
        const std::string path = folder.File(name);
        ASSERT_TRUE(WriteVrml(model, 0.1, 8.0, Wide(path))) << name;
        const bool compressed = Vy::IsGzipCompressedFile(path);
        EXPECT_EQ(compressed, name[0] == 'a' || name[0] == 'b') << name;
        EXPECT_EQ(compressed ? Inflated(path) : VyTest::ReadBytes(path), golden) << name;
    }

    const ModelPtr target = Vy::VymModel::CreateModel();
    const auto top = ReadBack(folder.File("a.wrz"), target);
    ASSERT_TRUE(top);

    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    top->Traverse(meshes);
    ASSERT_EQ(meshes.GetElements().size(), 5u) << "square, three triangles, the edge-marked mesh";
    const auto square = meshes.GetElements()[0]->GetPrimitive();
    ASSERT_EQ(square->GetVertexIndexArray()->size(), 2u);
    ON_BoundingBox box;
    for (const ON_3dPoint& p : *square->GetVertexArray())
        box.Set(p, true);
    EXPECT_EQ(box.m_max.x, 1234567.0) << "every digit of a coordinate";
    EXPECT_NEAR(box.m_max.y, 0.1, 1e-12);
    ASSERT_TRUE(square->GetColorArray());
    std::set<unsigned> colours;
    for (const ON_Color& c : *square->GetColorArray())
        colours.insert(static_cast<unsigned>(ON_Color(c.Red(), c.Green(), c.Blue())));
    EXPECT_EQ(colours, (std::set<unsigned>{static_cast<unsigned>(ON_Color(255, 0, 0)),
                                           static_cast<unsigned>(ON_Color(0, 128, 255))}));
    const auto front = meshes.GetElements()[0]->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(front->m_diffuse.Blue(), 153);
    EXPECT_NEAR(front->Transparency(), 0.5, 1e-9);
    EXPECT_FALSE(meshes.GetElements()[2]->GetPrimitive()->GetColorArray()) << "no Color node for no colours";

    Vy::VyaElementCollectVisitor<Vy::VymPolyline> lines;
    top->Traverse(lines);
    ASSERT_EQ(lines.GetElements().size(), 2u);
    EXPECT_EQ(lines.GetElements()[0]->GetPoints(), (std::vector<ON_3dPoint>{{0, 1, 4}, {1, 0, 4}}));
    EXPECT_EQ(lines.GetElements()[1]->GetPoints(), (std::vector<ON_3dPoint>{{0, 0, 4}, {1, 0, 4}}));
    EXPECT_EQ(lines.GetElements()[1]->GetColor().Green(), 128);
}

// A shape moved by its instance's transform (as the point-set symbol drag
// leaves it) is written where the model shows it, and reads back there.
TEST_F(VrmlWriterTest, AMovedInstanceIsWrittenWhereItIsShown)
{
    const ModelPtr model = Vy::VymModel::CreateModel();
    const auto moved = AddInstance(model, *model->GetRootInstance(), false);
    ON_Xform shift;
    shift.Translation(5, -2, 1);
    moved->SetTransform(shift);
    AddMesh(model, *moved->GetChildBody(), FlatTriangle(0));
    const std::string path = folder.File("moved.wrl");
    ASSERT_TRUE(WriteVrml(model, 0.1, 8.0, Wide(path)));

    const ModelPtr target = Vy::VymModel::CreateModel();
    const auto top = ReadBack(path, target);
    ASSERT_TRUE(top);
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    top->Traverse(meshes);
    ASSERT_EQ(meshes.GetElements().size(), 1u);
    std::set<std::tuple<double, double, double>> read;
    for (const ON_3dPoint& p : *meshes.GetElements()[0]->GetPrimitive()->GetVertexArray())
        read.insert({p.x, p.y, p.z});
    EXPECT_EQ(read, (std::set<std::tuple<double, double, double>>{{5, -2, 1}, {6, -2, 1}, {5, -1, 1}}));
}

// A file that cannot be made or completed gives false, leaves what stood at
// the name and tells the user which file and why; a compression that fails
// after the text was written says so.
TEST_F(VrmlWriterTest, FailuresGiveFalseKeepTheOldFileAndAreTold)
{
    const ModelPtr model = FixtureModel();
    const std::string old = folder.File("old.wrl");
    VyTest::WriteBytes(old, "old");
    EXPECT_FALSE(WriteVrml(model, 0.1, 8.0, Wide(folder.File("missing/a.wrl"))));
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    EXPECT_FALSE(WriteVrml(model, 0.1, 8.0, L"/dev/full"));
    {
        Vy::Test::FileSizeLimit limit(100);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(WriteVrml(model, 0.1, 8.0, Wide(old)));
    }
    EXPECT_EQ(VyTest::ReadBytes(old), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.wrl"});
    const std::wstring heading = L"VRMLエクスポートに失敗しました\n";
    EXPECT_EQ(Messages(),
              (std::vector<std::wstring>{heading + Wide(folder.File("missing/a.wrl")) + L"\nファイルまたはフォルダーがありません",
                                         heading + L"/dev/full\n同じ名前のデバイスなどがあり、置き換えられません",
                                         heading + Wide(old) + L"\nファイルの大きさの上限を超えました"}));

    // The empty model's 47 bytes of text fit; their gzip form (header,
    // trailer and barely compressible text) does not.
    const ModelPtr empty = Vy::VymModel::CreateModel();
    empty->GetRootInstance()->GetChildAssembly()->EraseAllChildInstances();
    {
        Vy::Test::FileSizeLimit limit(50);
        ASSERT_TRUE(limit.Ok());
        EXPECT_FALSE(WriteVrml(empty, 0.1, 8.0, Wide(folder.File("small.wrz"))));
    }
    ASSERT_EQ(Messages().size(), 4u);
    EXPECT_EQ(Messages().back().rfind(std::wstring(kCompressionFailed) + L"\n" + Wide(folder.File("small.wrz")), 0), 0u);
}

namespace {

class VrmlExportCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    VyTest::TempFolder folder;
};

} // namespace

// In a mesh view the command asks no tolerances: the file dialog only. A
// name without extension gets "cad" and stays text; the folder is
// remembered only after OK.
TEST_F(VrmlExportCommand, AsksTheFileRemembersTheFolderAndWritesText)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    AddMesh(document.GetVymModel(), *document.GetVymModel()->GetWorkBody(), FlatTriangle(0));
    Vy::RegistryUtil::Save(L"ExportVRMLCommand", L"OldFolder", std::wstring(L"/nowhere/"));

    ui->QueueFileAnswer(IDCANCEL);
    ExportVRMLCommand(view).DoCommand();
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportVRMLCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, L"/nowhere/");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});

    ui->QueueFileAnswer(IDOK, Wide(folder.File("scene")));
    ExportVRMLCommand(view).DoCommand();
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    const std::string text = VyTest::ReadBytes(folder.File("scene.cad"));
    EXPECT_EQ(text.rfind("#VRML V2.0 utf8\r\n", 0), 0u);
    EXPECT_EQ(Occurrences(text, "geometry IndexedFaceSet {"), 1u);
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportVRMLCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
    const auto& files = ui->GetFileDialogs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.back().request.title, L"Specify VRML file name");
    EXPECT_EQ(files.front().request.folder, L"/nowhere/");
    EXPECT_TRUE(ui->GetDialogs().empty()) << "no tessellation dialog outside the first B-rep view";
}
