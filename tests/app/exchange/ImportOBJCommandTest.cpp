// The OBJ import command: the tree it builds under the root assembly, the
// reset after a successful read only, refusals, and the dialog's folder.
#include "app/exchange/ImportOBJCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/CTarnwickView.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kThreeObjects = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\n"
                                      "g a\nf 1 2 3\n"
                                      "g b\nf 1 2 4\n"
                                      "g c\nf 1 3 4\n";

class ObjImport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(false);
        model = document.GetVymModel();
    }
    std::wstring Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.File(name);
        VyTest::WriteBytes(path, text);
        return std::wstring(path.begin(), path.end());
    }
    const Vy::VymAssembly::ChildList& RootChildren() const
    {
        return model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    }
    std::vector<std::wstring> RootNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : RootChildren())
            names.push_back(instance->GetName());
        return names;
    }

    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

} // namespace

// One instance named after the file holds an assembly of one unnamed
// instance per mesh, each with a body of that mesh alone; a second import
// adds a sibling of the same name.
TEST_F(ObjImport, EachMeshGetsItsOwnInstanceBelowOneNamedAfterTheFile)
{
    const std::wstring path = Write("part.obj", kThreeObjects);
    ImportOBJCommand command(view);
    ASSERT_TRUE(command.Import(path.c_str(), false));
    ASSERT_TRUE(command.Import(path.c_str(), false));
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"part.obj", L"part.obj"}));

    const auto fileInstance = RootChildren().back();
    ASSERT_TRUE(fileInstance->GetChildAssembly());
    const auto& meshes = fileInstance->GetChildAssembly()->GetChildInstances();
    ASSERT_EQ(meshes.size(), 3u);
    std::vector<std::wstring> meshNames;
    for (const auto& instance : meshes) {
        EXPECT_EQ(instance->GetName(), model->Create<Vy::VymInstance>()->GetName()) << "left unnamed";
        ASSERT_TRUE(instance->GetChildBody());
        const auto& shapes = instance->GetChildBody()->GetShapes();
        ASSERT_EQ(shapes.size(), 1u);
        ASSERT_TRUE(shapes.front()->IsKindOf(Vy::VymMesh::GetThisClass()));
        const auto mesh = boost::static_pointer_cast<Vy::VymMesh>(shapes.front());
        EXPECT_EQ(mesh->GetPrimitive()->GetVertexIndexArray()->size(), 1u);
        meshNames.push_back(mesh->GetName());
    }
    EXPECT_EQ(meshNames, (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

// The reset happens only after a good read: a failed file keeps the old
// tree whole; a good one replaces it, the new instance beside "Work body".
// A file without faces gives an instance with an empty assembly.
TEST_F(ObjImport, ResetFollowsOnlyASuccessfulRead)
{
    auto old = model->Create<Vy::VymMesh>();
    model->GetWorkBody()->AddShape(old);
    ImportOBJCommand command(view);

    const std::wstring bad = Write("bad.obj", "v 0 0 0\nbogus line\n");
    const std::wstring missing = Write("x", "") + L".absent.obj";
    for (const std::wstring& path : {bad, missing}) {
        EXPECT_FALSE(command.Import(path.c_str(), true));
        EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    }

    ASSERT_TRUE(command.Import(Write("empty.obj", "v 0 0 0\n").c_str(), true));
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"empty.obj"}));
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    ASSERT_TRUE(RootChildren().back()->GetChildAssembly());
    EXPECT_TRUE(RootChildren().back()->GetChildAssembly()->GetChildInstances().empty());
}

// A model left without a root assembly is refused before the file is read;
// asking for a reset gives it one again.
TEST_F(ObjImport, ModelWithoutRootAssemblyIsRefusedUnlessReset)
{
    const std::wstring path = Write("part.obj", kThreeObjects);
    model->SetRootInstance(model->Create<Vy::VymInstance>());
    const size_t objects = model->GetRegisteredObjectCount();
    ImportOBJCommand command(view);
    EXPECT_FALSE(command.Import(path.c_str(), false));
    EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
    ASSERT_TRUE(command.Import(path.c_str(), true));
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"part.obj"}));
}

// A file the importer cannot take is named with its reason; the model and
// the document stay as they were.
TEST_F(ObjImport, AFailedCommandSaysWhyAndLeavesTheDocumentUnmodified)
{
    const std::wstring odd = Write("odd.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\ncurv 0 1 1 2\n");
    const struct {
        std::wstring path;
        std::wstring message;
    } cases[] = {
        {odd, L"読み込みに失敗しました\n\nodd.obj: 5 行目: キーワード \"curv\" は読み込めません"},
        {Write("word.obj", "v 0 0 0\nv 1 0 0\nv zero 1 0\nf 1 2 3\n"),
         L"読み込みに失敗しました\n\nword.obj: 3 行目: \"zero\" は数値ではありません"},
    };
    for (const auto& c : cases) {
        document.SetModifiedFlag(FALSE);
        const std::vector<std::wstring> names = RootNames();
        ui->QueueFileAnswer(IDOK, c.path);
        const size_t before = ui->GetMessageTexts().size();
        ImportOBJCommand(view).DoCommand();
        const std::vector<std::wstring> all = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  std::vector<std::wstring>{c.message});
        EXPECT_EQ(RootNames(), names);
        EXPECT_FALSE(document.IsModified());
    }
}

// The command asks with its own title and filter, remembers the folder and
// imports into a reset model, marking the document.
TEST_F(ObjImport, CommandImportsTheChosenFileIntoAResetModel)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    const std::wstring path = Write("chosen.obj", kThreeObjects);
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, path);
    ImportOBJCommand(view).DoCommand();

    EXPECT_TRUE(ui->GetMessageTexts().empty());
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"chosen.obj"}));
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    EXPECT_TRUE(document.IsModified());
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportOBJCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
    ASSERT_EQ(ui->GetFileDialogs().size(), 1u);
    const UiFileRequest request = ui->GetFileDialogs().front().request;
    EXPECT_EQ(request.title, L"Choose Wavefront OBJ file");
    EXPECT_TRUE(request.open);
    EXPECT_EQ(request.defaultExtension, L"obj");
}

// Faces the importer drops (an index beyond the positions read) are told
// with their count after the import, as the PLY import tells of faces it
// passes over; a file without such faces says nothing.
TEST_F(ObjImport, FacesTheImportDropsAreTold)
{
    const std::wstring dropping =
        Write("dropping.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\nf 1 7 3\n");
    ui->QueueFileAnswer(IDOK, dropping);
    const size_t before = ui->GetMessageTexts().size();
    ImportOBJCommand(view).DoCommand();
    const std::vector<std::wstring> all = ui->GetMessageTexts();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), SkippedFacesText(dropping, 2));
    EXPECT_NE(all.back().find(L"dropping.obj"), std::wstring::npos);
    EXPECT_TRUE(document.IsModified()) << "the faces read are kept";

    ui->QueueFileAnswer(IDOK, Write("whole.obj", kThreeObjects));
    const size_t quiet = ui->GetMessageTexts().size();
    ImportOBJCommand(view).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts().size(), quiet);
}

// A material library that cannot be opened is told with the file's name and
// the library's after the import, which reads the meshes all the same
// (without that library's materials); a file whose libraries are all found
// says nothing.
TEST_F(ObjImport, LibrariesThatCannotBeOpenedAreTold)
{
    Write("here.mtl", "newmtl red\nKd 1 0 0\n");
    const std::string faces = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
    const struct {
        const char* what;
        std::string obj;
        std::vector<std::wstring> messages;
    } cases[] = {
        {"one library missing", "mtllib gone.mtl\nmtllib here.mtl\n" + faces,
         {L"part.objの読み込みで、マテリアルファイルを開けませんでした (gone.mtl)"}},
        {"all found", "mtllib here.mtl\n" + faces, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetModifiedFlag(FALSE);
        ui->QueueFileAnswer(IDOK, Write("part.obj", c.obj));
        const size_t before = ui->GetMessageTexts().size();
        ImportOBJCommand(view).DoCommand();
        const std::vector<std::wstring> all = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.messages);
        EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"part.obj"}));
        EXPECT_TRUE(document.IsModified()) << "the mesh read is kept";
    }
}
