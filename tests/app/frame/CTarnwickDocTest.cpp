// The program's document file: version 101 with three models, older versions
// read, newer ones and broken files refused without touching the document;
// the second model's tessellations follow the settings after a load.
#include "app/frame/CTarnwickDoc.h"

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/AppSetting.h"
#include "core/model/VyaElementCollectVisitor.h"

#include "core/model/PlaneSymbol.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymUserObject.h"
#include "mesh/VyaMesh.h"
#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CFile.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using ModelPtr = boost::intrusive_ptr<Vy::VymModel>;

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

boost::intrusive_ptr<Vy::VymMesh> AddTriangle(const ModelPtr& model, const std::wstring& name,
                                              std::shared_ptr<std::vector<ON_3dPoint>> vertices)
{
    boost::intrusive_ptr<Vy::VyaMesh> primitive(new Vy::VyaMesh);
    primitive->SetVertexArray(vertices);
    primitive->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(
        Vy::VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetName(name);
    shape->SetPrimitive(primitive);
    model->GetWorkBody()->AddShape(shape);
    return shape;
}

std::vector<std::wstring> MeshNames(const ModelPtr& model)
{
    std::vector<std::wstring> names;
    if (model->GetWorkBody())
        for (const auto& shape : model->GetWorkBody()->GetShapes())
            names.push_back(shape->GetName());
    return names;
}

struct DocumentFile : ::testing::Test
{
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    VyTest::TempFolder folder;

    // A saved document: two meshes sharing one vertex array in the main
    // model, one mesh in each of the others.
    std::filesystem::path Saved()
    {
        CTarnwickDoc document;
        auto shared = std::make_shared<std::vector<ON_3dPoint>>(
            std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        AddTriangle(document.GetVymModel(), L"a", shared);
        AddTriangle(document.GetVymModel(), L"b", shared);
        AddTriangle(document.GetSecondModel(), L"second", std::make_shared<std::vector<ON_3dPoint>>(*shared));
        AddTriangle(document.GetEdgeMarkedMeshModel(), L"marked", std::make_shared<std::vector<ON_3dPoint>>(*shared));
        const std::filesystem::path path = folder.Path() / "doc.qmv";
        EXPECT_TRUE(document.OnSaveDocument(path.wstring().c_str()));
        return path;
    }
};

} // namespace

TEST_F(DocumentFile, ARoundTripKeepsThreeModelsAndTheirSharing)
{
    const std::filesystem::path path = Saved();
    int32_t version = 0;
    std::memcpy(&version, ReadBytes(path).data(), 4);
    EXPECT_EQ(version, 101);

    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.wstring().c_str()));
    EXPECT_EQ(MeshNames(document.GetVymModel()), (std::vector<std::wstring>{L"a", L"b"}));
    EXPECT_EQ(MeshNames(document.GetSecondModel()), std::vector<std::wstring>{L"second"});
    EXPECT_EQ(MeshNames(document.GetEdgeMarkedMeshModel()), std::vector<std::wstring>{L"marked"});
    EXPECT_EQ(document.GetVymModel()->GetName(), L"モデル1");
    EXPECT_EQ(document.GetSecondModel()->GetName(), L"モデル2");
    const auto& shapes = document.GetVymModel()->GetWorkBody()->GetShapes();
    auto* a = dynamic_cast<Vy::VymMesh*>(shapes.front().get());
    auto* b = dynamic_cast<Vy::VymMesh*>(shapes.back().get());
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetPrimitive()->GetVertexArray(), b->GetPrimitive()->GetVertexArray()) << "one array, shared";
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// What the models' records have no room for comes after all three of them:
// a reader that stops after the third model (the Windows program) reads the
// file as before, and this one gives the plane symbol of the second model and
// the texture of the main one back.
TEST_F(DocumentFile, ThePlanesAndTexturesOfEveryModelFollowTheThreeModels)
{
    const std::filesystem::path path = folder.Path() / "kept.qmv";
    const std::filesystem::path picture = folder.Path() / "wood.png";
    {
        CTarnwickDoc document;
        auto mesh = AddTriangle(document.GetVymModel(), L"textured", std::make_shared<std::vector<ON_3dPoint>>(
                                                                        std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
        auto texture = document.GetVymModel()->Create<Vy::VymFileTexture>();
        texture->SetTextureFilePath(picture.wstring());
        mesh->SetTexture(texture);
        auto symbol = document.GetSecondModel()->Create<Vy::PlaneSymbol>();
        Vy::VyuLimitPlane plane{ON_Plane(ON_3dPoint(0, 0, 1000000.5), ON_3dVector(0, 0, 1))};
        plane.SetWidth(3);
        plane.SetHeight(2);
        symbol->SetPlane(plane);
        document.GetSecondModel()->GetWorkBody()->AddShape(symbol);
        ASSERT_TRUE(document.OnSaveDocument(path.wstring().c_str()));
    }

    {
        CFile file(path.wstring().c_str(), CFile::modeRead);
        Vy::VymArchive ar(&file, CArchive::load);
        int32_t version = 0;
        ar >> version;
        EXPECT_EQ(version, 101);
        for (int i = 0; i < 3; ++i) {
            Vy::VymModel* read = nullptr;
            ar >> read;
            EXPECT_NE(read, nullptr);
            ModelPtr held(read);
        }
        char magic[4] = {};
        ASSERT_EQ(ar.Read(magic, 4), 4u);
        EXPECT_EQ(std::string(magic, 4), "ORVX");
    }

    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.wstring().c_str()));
    const auto& shapes = document.GetVymModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 1u);
    const auto texture = boost::dynamic_pointer_cast<Vy::VymFileTexture>(
        boost::static_pointer_cast<Vy::VymMesh>(shapes.front())->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(), picture.wstring());
    Vy::VyaElementCollectVisitor<Vy::PlaneSymbol> symbols;
    document.GetSecondModel()->Traverse(symbols);
    ASSERT_EQ(symbols.GetElements().size(), 1u);
    EXPECT_EQ(symbols.GetElements().front()->GetPlane().origin, ON_3dPoint(0, 0, 1000000.5));
    EXPECT_EQ(symbols.GetElements().front()->GetPlane().Width(), 3.0);
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// Older files read like current ones; a newer one, a missing model record, a
// file cut short and an assembly that holds itself are refused, and the
// document keeps all three models it had.
TEST_F(DocumentFile, FilesThatCannotBeReadLeaveTheDocumentAsItWas)
{
    const std::filesystem::path good = Saved();
    const std::string bytes = ReadBytes(good);

    // The same document with a null record for the second model.
    std::filesystem::path nullSecond = folder.Path() / "null.qmv";
    {
        CFile file(nullSecond.wstring().c_str(), CFile::modeCreate | CFile::modeWrite);
        Vy::VymArchive ar(&file, CArchive::store);
        ar << int32_t{101};
        ModelPtr main = Vy::VymModel::CreateModel();
        ar.WriteObject(main.get());
        ar.WriteObject(nullptr);
        ar.WriteObject(main.get());
        ar.Close();
    }
    // An assembly whose instance holds the assembly again.
    std::filesystem::path cycle = folder.Path() / "cycle.qmv";
    {
        CTarnwickDoc looped;
        ModelPtr model = looped.GetSecondModel();
        auto assembly = model->GetRootInstance()->GetChildAssembly();
        auto instance = model->Create<Vy::VymInstance>();
        instance->SetChildAssembly(assembly);
        assembly->AddChildInstance(instance, false);
        ASSERT_TRUE(looped.OnSaveDocument(cycle.wstring().c_str()));
        assembly->EraseChildInstance(instance);   // no reference loop left behind
        instance->EraseChild();
    }

    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
    };
    std::string v100 = bytes, v102 = bytes;
    v100[0] = 100;
    v102[0] = 102;
    const Case cases[] = {
        {"version 100", v100, true},
        {"version 102", v102, false},
        {"null second model", ReadBytes(nullSecond), false},
        {"cut in the third model", bytes.substr(0, bytes.size() - 6), false},
        {"assembly cycle", ReadBytes(cycle), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder.Path() / "case.qmv";
        WriteBytes(path, c.bytes);
        CTarnwickDoc document;
        const ModelPtr models[3] = {document.GetVymModel(), document.GetSecondModel(),
                                    document.GetEdgeMarkedMeshModel()};
        const bool loaded = document.OnOpenDocument(path.wstring().c_str()) != FALSE;
        EXPECT_EQ(loaded, c.loads);
        if (loaded) {
            EXPECT_EQ(MeshNames(document.GetSecondModel()), std::vector<std::wstring>{L"second"});
            continue;
        }
        EXPECT_EQ(document.GetVymModel(), models[0]);
        EXPECT_EQ(document.GetSecondModel(), models[1]);
        EXPECT_EQ(document.GetEdgeMarkedMeshModel(), models[2]);
    }
}

namespace DocumentLoadTest {

// A user object that counts the live objects of its class, so a test sees
// whether objects a load created were freed again.
class LoadCountedObject : public Vy::VymUserObject
{
    DECLARE_SERIAL(LoadCountedObject)

public:
    LoadCountedObject()
    {
        ++s_live;
        ++s_made;
    }
    ~LoadCountedObject() override { --s_live; }

    static inline int s_live = 0;
    static inline int s_made = 0;
};

IMPLEMENT_SERIAL(LoadCountedObject, VymUserObject, VERSIONABLE_SCHEMA | 16)

// An assembly that counts the live assemblies of its class.
class LoadCountedAssembly : public Vy::VymAssembly
{
    DECLARE_SERIAL(LoadCountedAssembly)

public:
    LoadCountedAssembly() { ++s_live; }
    ~LoadCountedAssembly() override { --s_live; }

    static inline int s_live = 0;
};

IMPLEMENT_SERIAL(LoadCountedAssembly, VymAssembly, VERSIONABLE_SCHEMA | 16)

} // namespace DocumentLoadTest

using DocumentLoadTest::LoadCountedAssembly;
using DocumentLoadTest::LoadCountedObject;

// A load refused part way frees every object it read: the document is cut
// at one point after another (and damaged at some), and after each refused
// load no counted object of the file is left alive, though the loads read
// some of them before the fault.
TEST_F(DocumentFile, ARefusedLoadFreesTheObjectsItRead)
{
    const std::filesystem::path path = folder.Path() / "counted.qmv";
    {
        CTarnwickDoc source;
        for (const ModelPtr& model : {source.GetVymModel(), source.GetSecondModel(), source.GetEdgeMarkedMeshModel()}) {
            AddTriangle(model, L"t", std::make_shared<std::vector<ON_3dPoint>>(
                                         std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
            for (int i = 0; i < 2; ++i)
                model->AddUserObject(model->Create<LoadCountedObject>());
        }
        ASSERT_TRUE(source.OnSaveDocument(path.wstring().c_str()));
    }
    ASSERT_EQ(LoadCountedObject::s_live, 0);
    const std::string bytes = ReadBytes(path);

    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.wstring().c_str()));
    EXPECT_EQ(LoadCountedObject::s_live, 6) << "a whole load keeps all six";

    int refusedAfterReadingSome = 0;
    for (size_t cut = 4; cut < bytes.size(); cut += 9) {
        for (bool damage : {false, true}) {
            std::string broken = bytes.substr(0, damage ? bytes.size() : cut);
            if (damage)
                broken[cut] = static_cast<char>(0xFF); // a class tag where a value was
            WriteBytes(path, broken);
            CTarnwickDoc target;
            const int made = LoadCountedObject::s_made;
            if (target.OnOpenDocument(path.wstring().c_str()))
                continue;
            refusedAfterReadingSome += LoadCountedObject::s_made > made;
            ASSERT_EQ(LoadCountedObject::s_live, 6) << "cut or damaged at " << cut << (damage ? " (damaged)" : "");
        }
    }
    EXPECT_GT(refusedAfterReadingSome, 10);
}

// A document whose assemblies hold themselves (in two of its models, one
// directly, one through another assembly) is refused, and none of the
// assemblies it read stays alive: the loops that held each other are undone.
TEST_F(DocumentFile, ARefusedLoadOfAssembliesHoldingThemselvesFreesThem)
{
    const std::filesystem::path path = folder.Path() / "loops.qmv";
    {
        CTarnwickDoc source;
        std::vector<boost::intrusive_ptr<Vy::VymInstance>> loops;
        auto placeUnder = [](const boost::intrusive_ptr<Vy::VymAssembly>& parent, const ModelPtr& model,
                             const boost::intrusive_ptr<Vy::VymAssembly>& child) {
            auto instance = model->Create<Vy::VymInstance>();
            instance->SetChildAssembly(child);
            parent->AddChildInstance(instance, false);
            return instance;
        };
        const ModelPtr second = source.GetSecondModel();
        auto selfHolding = second->Create<LoadCountedAssembly>();
        placeUnder(second->GetRootInstance()->GetChildAssembly(), second, selfHolding);
        loops.push_back(placeUnder(selfHolding, second, selfHolding));
        const ModelPtr marked = source.GetEdgeMarkedMeshModel();
        auto outer = marked->Create<LoadCountedAssembly>();
        auto inner = marked->Create<LoadCountedAssembly>();
        placeUnder(marked->GetRootInstance()->GetChildAssembly(), marked, outer);
        placeUnder(outer, marked, inner);
        loops.push_back(placeUnder(inner, marked, outer));
        ASSERT_EQ(LoadCountedAssembly::s_live, 3);
        ASSERT_TRUE(source.OnSaveDocument(path.wstring().c_str()));
        for (const auto& instance : loops) {   // no loop left behind here
            instance->GetParentAssembly()->EraseChildInstance(instance);
            instance->EraseChild();
        }
    }
    ASSERT_EQ(LoadCountedAssembly::s_live, 0);

    CTarnwickDoc document;
    EXPECT_FALSE(document.OnOpenDocument(path.wstring().c_str()));
    EXPECT_EQ(LoadCountedAssembly::s_live, 0);
}

// A new document empties all three models.
TEST_F(DocumentFile, ANewDocumentReinitialisesEveryModel)
{
    CTarnwickDoc document;
    auto points = std::make_shared<std::vector<ON_3dPoint>>(std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    AddTriangle(document.GetVymModel(), L"a", points);
    AddTriangle(document.GetSecondModel(), L"b", points);
    AddTriangle(document.GetEdgeMarkedMeshModel(), L"c", points);
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_TRUE(MeshNames(document.GetVymModel()).empty());
    EXPECT_TRUE(MeshNames(document.GetSecondModel()).empty());
    EXPECT_TRUE(MeshNames(document.GetEdgeMarkedMeshModel()).empty());
    EXPECT_FALSE(document.IsModified());
}

// A load brings the second model's B-rep tessellations in step with the
// settings: the body keeps its faces and ends with exactly the tessellation
// of the settings' tolerances (one of other tolerances is dropped).
TEST_F(DocumentFile, ALoadTessellatesTheSecondModelWithTheSettingsTolerances)
{
    const AppSetting settings;
    {
        CTarnwickDoc source;
        const ModelPtr second = source.GetSecondModel();
        auto body = second->Create<Vy::VymBody>();
        Vy::Test::MakeBox(*second, *body, ON_3dVector(1, 2, 3));
        auto instance = second->Create<Vy::VymInstance>();
        instance->SetChildBody(body);
        second->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> coarse;
        ASSERT_TRUE(CollectEditableMeshes(settings.GetDistTol(), settings.GetDistTol(), settings.GetCreaseAngle(),
                                          settings.GetCircleDivTol() / 2, second, coarse, false));
        ASSERT_EQ(body->GetProxyMeshes().size(), 1u);
        ASSERT_TRUE(source.OnSaveDocument((folder.Path() / "brep.qmv").wstring().c_str()));
    }
    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument((folder.Path() / "brep.qmv").wstring().c_str()));
    Vy::VyaElementCollectVisitor<Vy::VymFace> faces;
    document.GetSecondModel()->Traverse(faces);
    ASSERT_EQ(faces.GetElements().size(), 6u);
    Vy::VyaElementCollectVisitor<Vy::VymBody> bodies;
    document.GetSecondModel()->Traverse(bodies);
    std::vector<std::pair<double, double>> keys;
    for (const auto& body : bodies.GetElements())
        for (const auto& [key, mesh] : body->GetProxyMeshes())
            keys.emplace_back(key.first, key.second);
    EXPECT_EQ(keys, (std::vector<std::pair<double, double>>{{settings.GetDistTol(), settings.GetCircleDivTol()}}));
}
