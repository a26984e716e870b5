// The export dispatcher and the 3dm export: the menu item, the file type
// that decides the writer, the controls that follow the type, the raw
// volume export that replaces all of it, and the 3dm command's own body.
#include "app/exchange/ExportRhinoCommand.h"
#include "app/exchange/ExportShapeCommand.h"

#include "app/frame/CustomFileDialog.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/GZip.h"
#include "core/base/StringUtil.h"
#include "core/base/RegistryUtil.h"
#include "core/exchange/VyxRhinoIO.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymPointSet.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/exchange/ExportTestModels.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

using namespace ExportTest;

constexpr UINT kExportShape = 32993;

class ExportShape : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(false);
        model = document.GetVymModel();
    }
    void AddTriangle(double z) { AddMesh(model, *model->GetWorkBody(), FlatTriangle(z)); }
    // The controls of the last extra-controls page: (field id, value) of
    // those shown.
    std::map<int, std::wstring> ShownControls() const
    {
        std::map<int, std::wstring> shown;
        const auto dialogs = ui->GetDialogs();
        for (const UiDialogField& field : dialogs.back().request.fields)
            shown[field.id] = field.value;
        return shown;
    }

    // Exports through the dialog under the given answers and returns the
    // messages shown; with a limit, files of this process may not grow
    // beyond it (a full disk).
    std::vector<std::wstring> ExportAs(const std::string& name, const std::map<int, std::wstring>& answers,
                                       rlim_t limit = 0)
    {
        ui->QueueFileAnswer(IDOK, Wide(folder.File(name)));
        ui->QueueDialogAnswer(IDOK, answers);
        if (limit == 0)
            return Run(*view, kExportShape);
        Vy::Test::FileSizeLimit small(limit);
        EXPECT_TRUE(small.Ok());
        return Run(*view, kExportShape);
    }

    CTarnwickView* view = nullptr;
    ModelPtr model;
    VyTest::TempFolder folder;
};

// The one message of a failed export names the file and the reason.
void ExpectNamedWithReason(const std::vector<std::wstring>& messages, const std::wstring& path,
                           const std::wstring& reason)
{
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(path), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
    EXPECT_NE(messages[0].find(reason), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
}

constexpr const wchar_t* kSizeLimitReached = L"ファイルの大きさの上限を超えました";
constexpr const wchar_t* kFolderInTheWay = L"同じ名前のフォルダーがあります";
constexpr const wchar_t* kNoPermission = L"アクセスする権限がありません";

} // namespace

TEST_F(ExportShape, TheItemIsEnabledOnlyWithAShape)
{
    CCmdUI empty(kExportShape);
    empty.DoUpdate(&frame, FALSE);
    EXPECT_FALSE(empty.IsEnabled());
    AddTriangle(0);
    CCmdUI item(kExportShape);
    item.DoUpdate(&frame, FALSE);
    EXPECT_TRUE(item.IsEnabled());
}

// The type matched by the chosen name decides the writer; the check box
// (on at first) shows for STL and PLY, the radio buttons for PLY only; a
// name without a known extension keeps the first type, 3dm.
TEST_F(ExportShape, TheFileTypeDecidesTheWriterAndTheControlsShown)
{
    AddTriangle(0);
    struct Case
    {
        const char* name;
        std::map<int, std::wstring> answers;   // given on the extra controls' page
        std::vector<int> shown;                // the controls shown there, by id
        std::string begins;                    // the written file's first bytes (inflated for wrz)
        bool compressed = false;
    };
    constexpr int kCheck = CustomFileDialog::IDC_OPTION;
    constexpr int kRadios = CustomFileDialog::IDC_RADIO0;
    const std::map<int, std::wstring> unticked{{kCheck, L"unchecked"}};
    const std::vector<Case> cases = {
        {"part.3dm", {}, {}, "3D Geometry File Format        4"},
        {"part", {}, {}, "3D Geometry File Format        4"},
        {"scene.wrl", {}, {}, "#VRML V2.0 utf8\r\n"},
        {"scene.WRZ", {}, {}, "#VRML V2.0 utf8\r\n", true},
        {"binary.stl", {}, {kCheck}, "stl binary output"},
        {"text.stl", unticked, {kCheck}, "solid "},
        {"binary.ply", {}, {kCheck, kRadios}, "ply\r\nformat binary_little_endian 1.0\r\n"},
        {"text.ply", unticked, {kCheck, kRadios}, "ply\r\nformat ascii 1.0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->QueueFileAnswer(IDOK, Wide(folder.File(c.name)));
        ui->QueueDialogAnswer(IDOK, c.answers);
        EXPECT_TRUE(Run(*view, kExportShape).empty());
        const std::map<int, std::wstring> controls = ShownControls();
        std::vector<int> shown;
        for (const auto& [id, value] : controls)
            shown.push_back(id);
        EXPECT_EQ(shown, c.shown);
        if (controls.count(kCheck)) {
            EXPECT_EQ(controls.at(kCheck), L"checked") << "on whenever the page opens";
        }
        const std::string path = folder.File(c.name);
        ASSERT_EQ(Vy::IsGzipCompressedFile(path), c.compressed);
        std::string bytes = VyTest::ReadBytes(path);
        if (c.compressed) {
            std::deque<BYTE> inflated;
            ASSERT_TRUE(Vy::GZipDecompress(path, inflated));
            bytes.assign(inflated.begin(), inflated.end());
        }
        EXPECT_EQ(bytes.substr(0, c.begins.size()), c.begins);
    }
    const auto& files = ui->GetFileDialogs();
    EXPECT_EQ(files.back().request.title, L"3DM/メッシュ/点群エクスポート");
    EXPECT_EQ(files.back().request.filters.size(), 5u);
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportShapeCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
}

// With a point set the PLY export writes the point sets at first; "メッシュ"
// writes the meshes. Hidden elements are never written.
TEST_F(ExportShape, PointSetsAreChosenFirstAndOnlyVisibleElementsAreWritten)
{
    AddTriangle(0);
    auto points = model->Create<Vy::VymPointSet>();
    points->SetPoints({{1, 2, 3}, {4, 5, 6}});
    model->GetWorkBody()->AddShape(points);
    auto hidden = AddInstance(model, *model->GetRootInstance(), false, false);
    AddMesh(model, *hidden->GetChildBody(), FlatTriangle(5));
    auto hiddenPoints = model->Create<Vy::VymPointSet>();
    hiddenPoints->SetPoints({{7, 8, 9}});
    hidden->GetChildBody()->AddShape(hiddenPoints);

    ui->QueueFileAnswer(IDOK, Wide(folder.File("points.ply")));
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_OPTION, L"unchecked"}});
    EXPECT_TRUE(Run(*view, kExportShape).empty());
    EXPECT_EQ(ShownControls()[CustomFileDialog::IDC_RADIO0], L"点群");
    const std::string pointsText = VyTest::ReadBytes(folder.File("points.ply"));
    EXPECT_NE(pointsText.find("element vertex 2\r\n"), std::string::npos);
    EXPECT_EQ(pointsText.find("element face"), std::string::npos);

    ui->QueueFileAnswer(IDOK, Wide(folder.File("meshes.ply")));
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_RADIO0, L"メッシュ"}, {CustomFileDialog::IDC_OPTION, L"unchecked"}});
    EXPECT_TRUE(Run(*view, kExportShape).empty());
    const std::string meshText = VyTest::ReadBytes(folder.File("meshes.ply"));
    EXPECT_NE(meshText.find("element vertex 3\r\n"), std::string::npos);
    EXPECT_NE(meshText.find("element face 1\r\n"), std::string::npos);
}

// An export of a model whose elements of the writer's kinds are all hidden
// says so with the file's name and writes nothing, leaving a file of that
// name as it was: a file without elements passed for the export of the
// model. Each writer counts what it writes: 3dm and STL meshes and faces,
// VRML point sets as well. A model without such elements at all is written
// as the empty file of the format.
TEST_F(ExportShape, AnExportOfOnlyHiddenElementsSaysWhyAndLeavesTheFile)
{
    const std::wstring onlyHidden = L"出力する要素がありません（非表示の要素は出力されません）";
    struct Case
    {
        const char* file;
        const wchar_t* heading;
        bool pointSet;           // a shown point set beside the hidden mesh
        const std::wstring* reason;   // null: written
    };
    const Case cases[] = {
        {"part.3dm", L"Exportに失敗しました", false, &onlyHidden},
        {"scene.wrl", L"VRMLエクスポートに失敗しました", false, &onlyHidden},
        {"scene.wrz", L"VRMLエクスポートに失敗しました", false, &onlyHidden},
        {"mesh.stl", L"STLエクスポートに失敗しました", false, &onlyHidden},
        {"points.3dm", L"Exportに失敗しました", true, &onlyHidden},
        {"points.stl", L"STLエクスポートに失敗しました", true, &onlyHidden},
        {"points.wrl", nullptr, true, nullptr},
    };
    auto hidden = AddInstance(model, *model->GetRootInstance(), false, false);
    AddMesh(model, *hidden->GetChildBody(), FlatTriangle(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        model->GetWorkBody()->EraseAllShapes();
        if (c.pointSet) {
            auto points = model->Create<Vy::VymPointSet>();
            points->SetPoints({{1, 2, 3}});
            model->GetWorkBody()->AddShape(points);
        }
        const std::string path = folder.File(c.file);
        VyTest::WriteBytes(path, "kept");
        const std::vector<std::wstring> messages = ExportAs(c.file, {});
        if (!c.reason) {
            EXPECT_EQ(messages.size(), 1u) << "the question whether to replace the file";
            EXPECT_NE(VyTest::ReadBytes(path), "kept");
            continue;
        }
        // After the question whether to replace the file.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1], std::wstring(c.heading) + L"\n" + Wide(c.file) + L"\n" + *c.reason);
        EXPECT_EQ(VyTest::ReadBytes(path), "kept");
    }

    // Without the hidden mesh nothing is left out: a model of points alone
    // gives an STL file without triangles, as before.
    model->GetRootInstance()->GetChildAssembly()->EraseChildInstance(hidden);
    EXPECT_TRUE(ExportAs("alone.stl", {}).empty());
    EXPECT_EQ(VyTest::ReadBytes(folder.File("alone.stl")).size(), 84u);
}

// A 3dm file holds faces and meshes only: an export that leaves point sets
// out writes the rest and then says so, naming the file and the point sets
// left out (those with points, in the bodies written), through the
// dispatcher and through the command alike. A model without them says
// nothing.
TEST_F(ExportShape, A3dmExportTellsThePointSetsItLeavesOut)
{
    const auto addPoints = [&](Vy::VymBody& body, std::vector<ON_3fPoint> points) {
        auto shape = model->Create<Vy::VymPointSet>();
        shape->SetPoints(std::move(points));
        body.AddShape(shape);
    };
    AddTriangle(0);
    const std::wstring left = L"出力しなかった内容があります\n\n";
    EXPECT_TRUE(ExportAs("mesh.3dm", {}).empty());

    addPoints(*model->GetWorkBody(), {{1, 2, 3}, {4, 5, 6}});
    addPoints(*model->GetWorkBody(), {});   // nothing in it to lose
    addPoints(*AddInstance(model, *model->GetRootInstance(), false)->GetChildBody(), {{7, 8, 9}});
    addPoints(*AddInstance(model, *model->GetRootInstance(), false, false)->GetChildBody(), {{0, 0, 1}});
    EXPECT_EQ(ExportAs("points.3dm", {}), std::vector<std::wstring>{left + L"points.3dm:\n点群 2"});
    const std::wstring path = Wide(folder.File("direct.3dm"));
    EXPECT_TRUE(ExportRhinoCommand(view).Export(path, 3));
    EXPECT_EQ(ui->GetMessageTexts().back(), left + L"direct.3dm:\n点群 2");

    // The rest is in the files: the triangle, read back as one mesh.
    for (const char* name : {"points.3dm", "direct.3dm"}) {
        SCOPED_TRACE(name);
        const ModelPtr again = Vy::VymModel::CreateModel();
        Vy::VyxRhinoIO(0.01, false).Import(Wide(folder.File(name)).c_str(), again, nullptr);
        Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
        again->Traverse(meshes);
        ASSERT_EQ(meshes.GetElements().size(), 1u);
        EXPECT_EQ(meshes.GetElements()[0]->GetPrimitive()->GetVertexIndexArray()->size(), 1u);
    }
}

// Cancel writes nothing and remembers nothing.
TEST_F(ExportShape, CancelWritesNothing)
{
    AddTriangle(0);
    Vy::RegistryUtil::Save(L"ExportShapeCommand", L"OldFolder", std::wstring(L"/nowhere/"));
    ui->QueueFileAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kExportShape).empty());
    ui->QueueFileAnswer(IDOK, Wide(folder.File("a.stl")));
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kExportShape).empty());
    EXPECT_TRUE(folder.Entries().empty());
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportShapeCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, L"/nowhere/");
}

// A model with a raster volume is exported as a raw volume only: the raw
// export's own dialog comes instead of the five types.
TEST_F(ExportShape, AVolumeIsExportedAsRawOnly)
{
    AddTriangle(0);
    auto volume = Vy::Test::MakeRaster(
        model, Vy::Test::MakeArray<unsigned char>({2, 2, 2}, [](size_t x, size_t, size_t) { return double(x); }));
    model->GetWorkBody()->AddShape(volume);
    ui->QueueFileAnswer(IDOK, Wide(folder.File("volume")));
    Run(*view, kExportShape);
    ASSERT_EQ(ui->GetFileDialogs().size(), 1u);
    EXPECT_NE(ui->GetFileDialogs().back().request.title, L"3DM/メッシュ/点群エクスポート");
    EXPECT_EQ(VyTest::ReadBytes(folder.File("volume.raw")).size(), 8u);
}

// The raw export writes one volume: with two voxel shapes in the model
// the dispatcher says why it writes nothing, before any dialog.
TEST_F(ExportShape, TwoVolumesAreToldAndNothingIsWritten)
{
    for (int k = 0; k < 2; ++k)
        model->GetWorkBody()->AddShape(Vy::Test::MakeRaster(
            model, Vy::Test::MakeArray<unsigned char>({2, 2, 2}, [](size_t x, size_t, size_t) { return double(x); })));
    ui->QueueFileAnswer(IDOK, Wide(folder.File("volume")));
    EXPECT_EQ(Run(*view, kExportShape), std::vector<std::wstring>{ExportShapeCommand::kSeveralVolumesText});
    EXPECT_TRUE(ui->GetFileDialogs().empty());
    EXPECT_TRUE(folder.Entries().empty());
}

// The 3dm command's own body: the file, then the version; a file that
// cannot be written says so.
TEST_F(ExportShape, RhinoCommandAsksTheVersionAndReportsAFailedFile)
{
    AddTriangle(0);
    ui->QueueFileAnswer(IDOK, Wide(folder.File("v3")));
    ui->QueueDialogAnswer(IDOK, {{ExportRhinoOptionDialog::IDC_VERSION, L"Rhino V3.0"}});
    ExportRhinoCommand(view).DoCommand();
    EXPECT_EQ(VyTest::ReadBytes(folder.File("v3.3dm")).substr(0, 32), "3D Geometry File Format        3");
    EXPECT_EQ(ui->GetDialogs().back().request.title, L"Rhinoエクスポートオプション");
    EXPECT_EQ(ui->GetFileDialogs().back().request.title, L"Rhinoエクスポート");
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportRhinoCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");

    ui->QueueFileAnswer(IDOK, Wide(folder.File("cancelled")));
    ui->QueueDialogAnswer(IDCANCEL);
    ExportRhinoCommand(view).DoCommand();
    EXPECT_FALSE(std::filesystem::exists(folder.File("cancelled.3dm")));

    EXPECT_FALSE(ExportRhinoCommand(view).Export(Wide(folder.File("missing/a.3dm")), 4));
    EXPECT_FALSE(ExportRhinoCommand(view).Export(Wide(folder.File("b.3dm")), 5));
    EXPECT_EQ(ui->GetMessageTexts(),
              (std::vector<std::wstring>{
                  L"Exportに失敗しました\n" + Wide(folder.File("missing/a.3dm")) + L"\nファイルまたはフォルダーがありません",
                  L"Exportに失敗しました\n" + Wide(folder.File("b.3dm")) + L"\n書き出す内容を作れませんでした"}));
}

// Every file type of the dialog tells the user which file it did not write
// and why, and leaves nothing behind: a full disk (files limited to 100
// bytes), a folder at the chosen name, a folder the user may not write in.
TEST_F(ExportShape, AFileThatCannotBeWrittenIsNamedWithItsReasonAndLeavesNothing)
{
    AddTriangle(0);
    AddTriangle(1);
    constexpr int kCheck = CustomFileDialog::IDC_OPTION;
    const std::map<int, std::wstring> text{{kCheck, L"unchecked"}};
    const std::vector<std::pair<std::string, std::map<int, std::wstring>>> cases = {
        {"part.3dm", {}}, {"scene.wrl", {}}, {"scene.wrz", {}}, {"binary.stl", {}},
        {"text.stl", text}, {"binary.ply", {}}, {"text.ply", text},
    };
    for (const auto& [name, answers] : cases) {
        SCOPED_TRACE(name);
        const std::wstring path = Wide(folder.File(name));
        ExpectNamedWithReason(ExportAs(name, answers, 100), path, kSizeLimitReached);
        EXPECT_TRUE(folder.Entries().empty()) << "no partial file";

        std::filesystem::create_directory(folder.File(name));
        std::vector<std::wstring> messages = ExportAs(name, answers);
        ASSERT_EQ(messages.size(), 2u) << "the dialog's question whether to replace what stands there, then the failure";
        EXPECT_EQ(messages[0], Wide(name) + L" は既にあります。\n置き換えますか?");
        messages.erase(messages.begin());
        ExpectNamedWithReason(messages, path, kFolderInTheWay);
        std::filesystem::remove(folder.File(name));
        EXPECT_TRUE(folder.Entries().empty());
    }
}

TEST_F(ExportShape, AFolderWithoutPermissionIsTold)
{
    AddTriangle(0);
    // Even the superuser may not make files in /sys.
    ui->QueueFileAnswer(IDOK, L"/sys/orvath-export.stl");
    ui->QueueDialogAnswer(IDOK, {});
    const std::vector<std::wstring> messages = Run(*view, kExportShape);
    ASSERT_FALSE(std::filesystem::exists("/sys/orvath-export.stl"));
    ExpectNamedWithReason(messages, L"/sys/orvath-export.stl", kNoPermission);
}

// The raw volume export through the dispatcher says the same, and a volume
// whose raw file fails leaves no header file without its data either.
TEST_F(ExportShape, AVolumeThatCannotBeWrittenIsNamedWithItsReason)
{
    auto volume = Vy::Test::MakeRaster(
        model, Vy::Test::MakeArray<unsigned char>({8, 8, 8}, [](size_t x, size_t, size_t) { return double(x); }));
    model->GetWorkBody()->AddShape(volume);
    std::vector<std::wstring> messages;
    {
        ui->QueueFileAnswer(IDOK, Wide(folder.File("volume")));
        Vy::Test::FileSizeLimit small(300);
        ASSERT_TRUE(small.Ok());
        messages = Run(*view, kExportShape);
    }
    ExpectNamedWithReason(messages, Wide(folder.File("volume.raw")), kSizeLimitReached);
    EXPECT_TRUE(folder.Entries().empty());
}
