// The mesh import commands: the facet import's dispatch by extension and its
// new-or-append choice over several files, the STL import's instances, and
// the VRML import's unit, naming, refusal and Stop.
#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ImportFacetCommand.h"
#include "app/exchange/ImportSTLCommand.h"
#include "app/exchange/ImportVRMLCommand.h"

#include "app/frame/CTarnwickView.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

constexpr UINT kImportFacet = 32996;

constexpr const char* kTwoSolids = "solid a\n"
                                   " facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n"
                                   "   vertex 0 1 0\n  endloop\n endfacet\nendsolid a\n"
                                   "solid b\n"
                                   " facet normal 0 0 1\n  outer loop\n   vertex 0 0 5\n   vertex 1 0 5\n"
                                   "   vertex 0 1 5\n  endloop\n endfacet\nendsolid b\n";
// Why the reader refuses "solid x\n facet\n".
const std::wstring kBadStlReason = L"line 2 does not follow the STL grammar";
// The same as the user reads it.
const std::wstring kBadStlReasonShown = L"2 行目が STL の文法に従っていません";
constexpr const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
constexpr const char* kTriangleVrml =
    "#VRML V2.0 utf8\n"
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 2 0 0, 0 3 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";

class MeshImport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        for (const wchar_t* section : {L"ImportFacetCommand", L"ImportSTLCommand", L"ImportVRMLCommand"})
            Vy::RegistryUtil::Clear(section);
        view = Open<CTarnwickView>(false);
        model = document.GetVymModel();
    }
    std::wstring Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.File(name);
        VyTest::WriteBytes(path, text);
        return std::wstring(path.begin(), path.end());
    }
    std::vector<std::wstring> RootNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            names.push_back(instance->GetName());
        return names;
    }
    // Every mesh below the instance, depth first.
    static std::vector<boost::intrusive_ptr<Vy::VymMesh>> MeshesBelow(const boost::intrusive_ptr<Vy::VymInstance>& top)
    {
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        std::function<void(const boost::intrusive_ptr<Vy::VymInstance>&)> walk = [&](const auto& instance) {
            if (auto body = instance->GetChildBody())
                for (const auto& shape : body->GetShapes())
                    if (shape->IsKindOf(Vy::VymMesh::GetThisClass()))
                        meshes.push_back(boost::static_pointer_cast<Vy::VymMesh>(shape));
            if (auto assembly = instance->GetChildAssembly())
                for (const auto& child : assembly->GetChildInstances())
                    walk(child);
        };
        walk(top);
        return meshes;
    }
    void AddOldShape() { model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>()); }

    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

} // namespace

// Through the menu with "新規": the OBJ file resets the model, the txt file
// is refused by name and does not use up the choice, the STL file appends
// one instance per solid; the dialog takes several files, names its radio
// buttons, and the first file's folder is remembered.
TEST_F(MeshImport, MenuImportsEveryFileByItsExtensionIntoANewModel)
{
    AddOldShape();
    const std::wstring obj = Write("part.obj", kTriangleObj);
    const std::wstring txt = Write("notes.txt", "x");
    const std::wstring stl = Write("two.stl", kTwoSolids);
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswers({obj, txt, stl});
    ui->QueueDialogAnswer(IDOK);   // "新規" as preset
    EXPECT_EQ(Run(*view, kImportFacet), std::vector<std::wstring>{ImportFacetCommand::kUnsupportedText});

    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "reset by the first supported file";
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"part.obj", L"two.stl", L"two.stl"}));
    EXPECT_TRUE(document.IsModified());
    const auto files = ui->GetFileDialogs();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].request.title, L"ファセットインポート");
    EXPECT_TRUE(files[0].request.multipleSelection);
    EXPECT_EQ(files[0].request.filters.size(), 7u);
    const auto fields = ui->GetDialogs().back().request.fields;
    const auto field = [&](int id) {
        const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.id == id; });
        return found == fields.end() ? nullptr : &*found;
    };
    ASSERT_TRUE(field(CustomFileDialog::IDC_RADIO0));
    EXPECT_EQ(field(CustomFileDialog::IDC_RADIO0)->choices, (std::vector<std::wstring>{L"新規", L"追加"}));
    EXPECT_EQ(field(CustomFileDialog::IDC_RADIO0)->value, L"新規");
    EXPECT_FALSE(field(CustomFileDialog::IDC_OPTION)) << "the check box is hidden";
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportFacetCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");

    // "追加" keeps everything and appends.
    ui->QueueFileAnswers({stl});
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_RADIO0, L"追加"}});
    EXPECT_TRUE(Run(*view, kImportFacet).empty());
    EXPECT_EQ(RootNames().size(), 6u);

    // Cancelled: nothing changes.
    ui->QueueFileAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kImportFacet).empty());
    EXPECT_EQ(RootNames().size(), 6u);
}

// Which file resets the model: the first one read, not one refused by its
// extension (in any mix of letter cases) nor one its reader fails on.
TEST_F(MeshImport, TheFirstFileReadTakesTheNewModelChoice)
{
    const std::wstring stl = Write("UP.STL", kTwoSolids);
    const std::wstring wrz = Write("scene.Wrz", kTriangleVrml);   // plain text under a gzip name is read too
    const std::wstring vrml = Write("scene.VRML", kTriangleVrml);
    const std::wstring none = Write("noextension", kTwoSolids);
    const std::wstring txt = Write("a.txt", kTwoSolids);
    const std::wstring badStl = Write("bad.stl", "solid x\n facet\n");
    const std::wstring badVrml = Write("bad.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ ");
    const std::wstring badInp = Write("bad.inp", "*Node\n1,0,0,0\n*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n");
    const std::wstring badObj = (folder.Path() / "missing.obj").wstring();
    const std::wstring badPly = Write("bad.ply", "ply\nformat ascii 1.0\nend_header\n");
    const struct
    {
        std::vector<std::wstring> paths;
        size_t messages;
        std::vector<std::wstring> names;   // after the work body, with the old shape gone
    } cases[] = {
        {{txt, stl}, 1, {L"UP.STL", L"UP.STL"}},
        {{none, vrml, stl}, 1, {L"scene.VRML", L"UP.STL", L"UP.STL"}},
        {{wrz}, 0, {L"scene.Wrz"}},
        {{badStl, stl}, 1, {L"UP.STL", L"UP.STL"}},
        {{badVrml, badInp, stl}, 2, {L"UP.STL", L"UP.STL"}},
        {{badObj, badPly, wrz}, 2, {L"scene.Wrz"}},
    };
    for (const auto& c : cases) {
        AddOldShape();
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_TRUE(ImportFacetCommand(view).ImportFiles(c.paths, true));
        EXPECT_EQ(ui->GetMessageTexts().size() - before, c.messages);
        EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
        std::vector<std::wstring> expected{L"Work body"};
        expected.insert(expected.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(RootNames(), expected);
    }
}

// Through the menu with "新規": a file that fails leaves the new model to
// the next file read; when none is read the model stays as it was and the
// document unmarked.
TEST_F(MeshImport, MenuNewModelWaitsForTheFirstFileRead)
{
    AddOldShape();
    const std::wstring bad = Write("bad.stl", "solid x\n facet\n");
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswers({bad});
    ui->QueueDialogAnswer(IDOK); // "新規" as preset
    EXPECT_EQ(Run(*view, kImportFacet).size(), 1u) << "the file not read is named";
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_FALSE(document.IsModified());

    ui->QueueFileAnswers({bad, Write("two.stl", kTwoSolids)});
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, kImportFacet).size(), 1u);
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "reset by the file read";
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"two.stl", L"two.stl"}));
    EXPECT_TRUE(document.IsModified());
}

// Through the menu: a PLY and an OBJ file that cannot be read are each named
// with the reader's reason; with nothing read the document stays unmarked.
TEST_F(MeshImport, MenuNamesEveryPlyAndObjFileNotReadWithItsReason)
{
    AddOldShape();
    const std::wstring ply = Write("cut.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                                              "property float y\nproperty float z\nend_header\n0 0 0\n");
    const std::wstring obj = Write("odd.obj", "v 0 0 0\nbogus\n");
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswers({ply, obj});
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, kImportFacet),
              (std::vector<std::wstring>{L"読み込みに失敗しました\n\ncut.ply: 頂点の数だけの行がありません",
                                         L"読み込みに失敗しました\n\nodd.obj: 2 行目: キーワード \"bogus\" は読み込めません"}));
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_FALSE(document.IsModified());
}

// Through the menu with "新規": a deck whose reader throws, and an STL file
// the reader refuses, are each named with the reason, and the files after
// them are read; the model is new and the document marked modified, as
// after any import.
TEST_F(MeshImport, MenuReadsTheFilesAfterOneThatFails)
{
    AddOldShape();
    const std::wstring obj = Write("part.obj", kTriangleObj);
    const std::wstring deck = Write("notes.inp", "not a keyword\n*Node\n1, 0, 0, 0\n");
    const std::wstring badStl = Write("bad.stl", "solid x\n facet\n");
    const std::wstring stl = Write("two.stl", kTwoSolids);
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswers({obj, deck, badStl, stl});
    ui->QueueDialogAnswer(IDOK); // "新規" as preset
    EXPECT_EQ(Run(*view, kImportFacet),
              (std::vector<std::wstring>{L"読み込みに失敗しました\n\nnotes.inp: 形式が不明です",
                                         L"読み込みに失敗しました\n\nbad.stl: " + kBadStlReasonShown}));
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "reset by the first file read";
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"part.obj", L"two.stl", L"two.stl"}));
    EXPECT_TRUE(document.IsModified());
}

// Each solid becomes an instance named after the file with one mesh; a file
// the reader refuses adds nothing and says nothing but gives its reason to
// the caller; a model without a root assembly says so and is left alone
// unless reset.
TEST_F(MeshImport, StlImportMakesAnInstancePerSolidAndRefusesQuietly)
{
    const std::wstring stl = Write("two.stl", kTwoSolids);
    ImportSTLCommand command(view);
    EXPECT_TRUE(command.Import(stl.c_str(), false));
    const auto& list = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    const std::vector<boost::intrusive_ptr<Vy::VymInstance>> children(list.begin(), list.end());
    ASSERT_EQ(children.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const auto meshes = MeshesBelow(children[i]);
        ASSERT_EQ(meshes.size(), 1u);
        ASSERT_TRUE(meshes[0]->GetPrimitive());
        EXPECT_EQ(meshes[0]->GetPrimitive()->GetVertexArray()->size(), 3u);
    }
    EXPECT_EQ(MeshesBelow(children[2])[0]->GetPrimitive()->GetVertexArray()->at(0).z, 5.0);

    const size_t objects = model->GetRegisteredObjectCount();
    std::string why;
    EXPECT_FALSE(command.Import(Write("bad.stl", "solid x\n facet\n").c_str(), true, &why));
    EXPECT_EQ(CString::FromUtf8(why.c_str()).GetString(), kBadStlReason);
    EXPECT_FALSE(command.Import((folder.Path() / "missing.stl").wstring().c_str(), true, &why));
    EXPECT_EQ(why.rfind("cannot open it: ", 0), 0u) << why;
    EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
    EXPECT_TRUE(ui->GetMessageTexts().empty());

    model->SetRootInstance(model->Create<Vy::VymInstance>());
    EXPECT_FALSE(command.Import(stl.c_str(), false));
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"モデルに読み込み先のルートアセンブリがありません"});
    EXPECT_TRUE(command.Import(stl.c_str(), true));
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"two.stl", L"two.stl"}));
}

// A text file whose every solid was read and that ends in blank lines is
// imported, as the healing job heals it: the blank lines hold nothing lost.
TEST_F(MeshImport, StlImportTakesATextFileEndingInBlankLines)
{
    const std::wstring stl = Write("blank.stl", std::string(kTwoSolids) + "\r\n  \n");
    ImportSTLCommand command(view);
    std::string why;
    EXPECT_TRUE(command.Import(stl.c_str(), true, &why)) << why;
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"blank.stl", L"blank.stl"}));
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// The facet import reads VRML in millimetres without asking; the VRML
// command asks the unit (inches: 25.4) and remembers it; the top instance
// is named after the file.
TEST_F(MeshImport, VrmlImportScalesByTheUnitAndNamesTheTopInstance)
{
    const std::wstring path = Write("tri.wrl", kTriangleVrml);
    ASSERT_TRUE(ImportVRMLCommand(view).Import(path.c_str(), 1.0, false));
    EXPECT_TRUE(ui->GetDialogs().empty()) << "no unit question";
    auto top = model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back();
    EXPECT_EQ(top->GetName(), L"tri.wrl");
    auto meshes = MeshesBelow(top);
    ASSERT_EQ(meshes.size(), 1u);
    double largest = 0;
    for (const ON_3dPoint& p : *meshes[0]->GetPrimitive()->GetVertexArray())
        largest = std::max(largest, p.y);
    EXPECT_EQ(largest, 3.0);

    AddOldShape();
    ui->QueueFileAnswer(IDOK, path);
    ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"inches"}});
    ImportVRMLCommand(view).DoCommand();
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "a new model";
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"tri.wrl"}));
    meshes = MeshesBelow(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back());
    ASSERT_EQ(meshes.size(), 1u);
    largest = 0;
    for (const ON_3dPoint& p : *meshes[0]->GetPrimitive()->GetVertexArray())
        largest = std::max(largest, p.y);
    EXPECT_NEAR(largest, 3.0 * 25.4, 1e-4);
    std::wstring unit;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportVRMLCommand", L"OldUnit", unit));
    EXPECT_EQ(unit, L"inches");
    EXPECT_EQ(ui->GetProgressDisplays().size(), 2u) << "one progress display per read";
}

// What a VRML file holds and the import does not read (geometry kinds
// without a reader, faces naming points the file lacks, other files it
// inlines) is named after the import, with the file; a file read whole
// shows nothing.
TEST_F(MeshImport, VrmlImportNamesWhatItDidNotRead)
{
    const std::wstring path = Write("parts.wrl", "#VRML V2.0 utf8\n"
                                                 "Shape { geometry Box { } }\n"
                                                 "Transform { children [ Shape { geometry Box { size 1 2 3 } }\n"
                                                 "  Shape { geometry Sphere { } } ] }\n"
                                                 "Inline { url \"other.wrl\" }\n"
                                                 "Shape { geometry IndexedFaceSet { coord Coordinate {\n"
                                                 "  point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 0 1 7 -1 ] } }\n");
    ASSERT_TRUE(ImportVRMLCommand(view).Import(path.c_str(), 1.0, false));
    const auto messages = ui->GetMessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    const std::wstring& notice = messages[0];
    EXPECT_EQ(notice.rfind(ImportVRMLCommand::kNotReadText, 0), 0u) << Vy::CreateMBSString(notice);
    for (const wchar_t* part : {L"parts.wrl", L"Box 2", L"Sphere 1", L"Inline 1", L"存在しない点を指す面 1"})
        EXPECT_NE(notice.find(part), std::wstring::npos) << Vy::CreateMBSString(part);
    auto top = model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back();
    ASSERT_EQ(MeshesBelow(top).size(), 1u) << "what could be read was read";

    ASSERT_TRUE(ImportVRMLCommand(view).Import(Write("tri.wrl", kTriangleVrml).c_str(), 1.0, false));
    EXPECT_EQ(ui->GetMessageTexts().size(), 1u) << "a file read whole adds no notice";
}

// Cancel in the unit dialog ends the VRML import before anything is read:
// the model the import would have replaced keeps its shapes and stays
// unmodified.
TEST_F(MeshImport, VrmlUnitCancelLeavesTheModel)
{
    AddOldShape();
    document.SetModifiedFlag(FALSE);
    const std::vector<std::wstring> names = RootNames();
    ui->QueueFileAnswer(IDOK, Write("tri.wrl", kTriangleVrml));
    ui->QueueDialogAnswer(IDCANCEL, {{UnitDialog::IDC_UNIT, L"inches"}});
    ImportVRMLCommand(view).DoCommand();
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_EQ(RootNames(), names);
    EXPECT_FALSE(document.IsModified());
    EXPECT_TRUE(ui->GetProgressDisplays().empty()) << "nothing read";
}

// A broken file and a stopped read end with the failure message, the file
// and the reader's log and leave the user's model as it was, also when the command
// asked for a new model; a model without a root assembly is refused before
// reading.
TEST_F(MeshImport, VrmlFailuresSayWhyAndLeaveTheModel)
{
    const std::wstring broken = Write("broken.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ ");
    AddOldShape();
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, broken);
    ImportVRMLCommand(view).DoCommand();
    auto messages = ui->GetMessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(std::wstring(ImportVRMLCommand::kReadFailedText) + L"\r\n\r\n", 0), 0u);
    EXPECT_GT(messages[0].size(), std::wstring(ImportVRMLCommand::kReadFailedText).size() + 4) << "the log follows";
    EXPECT_NE(messages[0].find(broken), std::wstring::npos) << "the file is named: one of several chosen";
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u) << "the model was not reset";
    EXPECT_FALSE(document.IsModified());

    std::string big = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ ";
    for (int i = 0; i < 200000; ++i)
        big += "1 2 3, ";
    big += "] } coordIndex [ 0 1 2 -1 ] } }\n";
    const std::wstring large = Write("large.wrl", big);
    ui->RequestStop();
    EXPECT_FALSE(ImportVRMLCommand(view).Import(large.c_str(), 1.0, true));
    messages = ui->GetMessageTexts();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].rfind(ImportVRMLCommand::kReadFailedText, 0), 0u);
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u) << "a stopped read does not reset either";

    model->SetRootInstance(model->Create<Vy::VymInstance>());
    const size_t objects = model->GetRegisteredObjectCount();
    EXPECT_FALSE(ImportVRMLCommand(view).Import(Write("tri.wrl", kTriangleVrml).c_str(), 1.0, false));
    EXPECT_EQ(ui->GetMessageTexts().back(), L"モデルに読み込み先のルートアセンブリがありません");
    EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
}

// A file that reads but whose shared nodes (DEF and USE) would expand beyond
// what the conversion takes is refused before the model is reset: the
// failure message names the file and the reason, and the user's model stays
// as it was, through the menu and through the facet import's call.
TEST_F(MeshImport, VrmlTooLargeToExpandIsRefusedBeforeTheModelIsReset)
{
    std::string chain = "#VRML V2.0 utf8\nDEF L0 Shape { geometry PointSet { coord Coordinate { point 1 2 3 } } }\n";
    for (int i = 1; i <= 40; ++i)
        chain += "DEF L" + std::to_string(i) + " Group { children [ USE L" + std::to_string(i - 1) + " USE L" +
                 std::to_string(i - 1) + " ] }\n";
    const std::wstring path = Write("shared.wrl", chain);
    AddOldShape();
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, path);
    ImportVRMLCommand(view).DoCommand();
    auto messages = ui->GetMessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(std::wstring(ImportVRMLCommand::kReadFailedText) + L"\r\n\r\n", 0), 0u)
        << Vy::CreateMBSString(messages[0]);
    EXPECT_NE(messages[0].find(path), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"too large to expand"), std::wstring::npos) << "the reason is named";
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u) << "the model was not reset";
    EXPECT_FALSE(document.IsModified());

    bool read = true;
    EXPECT_NO_THROW(read = ImportVRMLCommand(view).Import(path.c_str(), 1.0, true));
    EXPECT_FALSE(read);
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
}
