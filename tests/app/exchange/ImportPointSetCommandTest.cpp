// The point-set import: instances per file in selection order, the readers
// chosen by extension, the segment numbering against the palette with and
// without separation, and what a failing file leaves.
#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ImportPointSetCommand.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickView.h"
#include "core/base/RegistryUtil.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/formats/PlyWriter.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "ui/VoxelDialog.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr UINT kImportPointSet = 33117;
constexpr UINT kFrameImportPointSet = 32932;

class PointSetImport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Vy::RegistryUtil::Clear(L"ImportPointSetCommand");
        view = Open<CTarnwickView>(true);
        model = document.GetVymModel();
        frame.GetVoxelPalette().SetParameter(VyUI::VoxelDialog::PresetData());
    }
    std::wstring Write(const std::string& name, const std::string& text)
    {
        const std::string path = folder.File(name);
        VyTest::WriteBytes(path, text);
        return std::wstring(path.begin(), path.end());
    }
    // A point set of two points, both labelled `label`, as a PLY file.
    std::wstring Labelled(const std::string& name, unsigned short label)
    {
        const std::string path = folder.File(name);
        const std::wstring wide(path.begin(), path.end());
        const std::vector<ON_3dPoint> points{{0, 0, 0}, {1, 0, 0}};
        const std::vector<unsigned short> labels(2, label);
        EXPECT_TRUE(Vy::WritePly(false, wide.c_str(), points, nullptr, nullptr, &labels, nullptr));
        return wide;
    }
    std::vector<boost::intrusive_ptr<Vy::VymInstance>> Roots() const
    {
        const auto& children = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
        return {children.begin(), children.end()};
    }
    std::vector<std::wstring> RootNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : Roots())
            names.push_back(instance->GetName());
        return names;
    }
    static boost::intrusive_ptr<Vy::VymPointSet> SetOf(const boost::intrusive_ptr<Vy::VymInstance>& instance)
    {
        return boost::static_pointer_cast<Vy::VymPointSet>(instance->GetChildBody()->GetShapes().front());
    }
    std::vector<VyUI::VoxelSegmentData> Palette()
    {
        VyUI::VoxelDialog::PresetData parameters;
        frame.GetVoxelPalette().GetParameter(parameters);
        return parameters.segments;
    }
    void ListInPalette(unsigned short id, const std::wstring& name)
    {
        VyUI::VoxelDialog::PresetData parameters;
        frame.GetVoxelPalette().GetParameter(parameters);
        VyUI::VoxelSegmentData segment;
        segment.id = id;
        segment.name = name;
        parameters.segments.push_back(segment);
        frame.GetVoxelPalette().SetParameter(parameters);
    }

    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

} // namespace

// Through the menu: three NPTS files (one named in capitals) become three
// white instances with per-point normals, in selection order, in a new
// model; the dialog offers the separation, switched on; the folder of the
// first file is remembered.
TEST_F(PointSetImport, MenuReadsEveryFileIntoAnInstanceOfItsOwn)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymPointSet>());
    const std::wstring a = Write("a.npts", "1 2 3 0 0 1\n4 5 6 0 1 0\n");
    const std::wstring b = Write("Scan.NPTS", "1 1 1 1 0 0\n");
    const std::wstring c = Write("c.npts", "0 0 0 0 0 1\r\n");
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswers({b, a, c});
    ui->QueueDialogAnswer(IDOK);
    EXPECT_TRUE(Run(*view, kImportPointSet).empty());

    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"Scan.NPTS", L"a.npts", L"c.npts"}));
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "a new model";
    const auto set = SetOf(Roots()[2]);
    ASSERT_EQ(set->GetPoints().size(), 2u);
    EXPECT_EQ(set->GetPoints()[1].z, 6.0f);
    ASSERT_EQ(set->GetNormals().size(), 2u);
    EXPECT_EQ(set->GetNormals()[1].y, 1.0f);
    EXPECT_EQ(set->GetColor(), ON_Color(255, 255, 255));
    EXPECT_TRUE(document.IsModified());

    const auto request = ui->GetFileDialogs().back().request;
    EXPECT_EQ(request.title, L"点群インポート");
    EXPECT_TRUE(request.multipleSelection);
    EXPECT_EQ(request.filters.size(), 6u);
    const auto fields = ui->GetDialogs().back().request.fields;
    const auto option = std::find_if(fields.begin(), fields.end(),
                                     [](const auto& f) { return f.id == CustomFileDialog::IDC_OPTION; });
    ASSERT_NE(option, fields.end());
    EXPECT_EQ(option->label, L"異なるファイル間でセグメント値を分離");
    EXPECT_EQ(option->value, L"checked");
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportPointSetCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");

    // The main frame's item runs the same command on the active view.
    ui->QueueFileAnswer(IDCANCEL);
    EXPECT_TRUE(Run(frame, kFrameImportPointSet).empty());
    EXPECT_EQ(ui->GetFileDialogs().size(), 2u);
    EXPECT_EQ(ui->GetFileDialogs().back().request.title, L"点群インポート");
}

// Extensions other than npts and ply are read as points only: a count line
// first is passed over.
TEST_F(PointSetImport, OtherExtensionsReadThreeColumnPoints)
{
    ImportPointSetCommand command(view);
    ASSERT_TRUE(command.Import({Write("a.xyz", "1,2, 3\n"), Write("noextension", "4 5 6\n"),
                                Write("count.pts", "2\n1 2 3\n4 5 6\n")},
                               2.0f, false, false));
    const auto roots = Roots();
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(SetOf(roots[1])->GetPoints().front().z, 6.0f) << "scaled by 2";
    EXPECT_TRUE(SetOf(roots[1])->GetNormals().empty());
    EXPECT_EQ(SetOf(roots[2])->GetPoints().front().x, 8.0f);
    EXPECT_EQ(SetOf(roots[3])->GetPoints().size(), 2u);
    EXPECT_EQ(roots[3]->GetName(), L"count.pts");
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// A point file with lines that hold no point is imported with the points it
// has and the user is told how many lines were passed over and where;
// a file in which no line holds a point is not read, with the line named.
TEST_F(PointSetImport, LinesThatHoldNoPointAreCountedAndReported)
{
    const std::wstring damaged = Write("damaged.pts", "1 2 3\nx y z\n4 5 6\n7 8\n9 9 9\n");
    const std::wstring normals = Write("damaged.npts", "1 2 3 0 0 1\n1 2 3\n1 2 3 0 1 0\n");
    const std::wstring later = Write("later.pts", "1 1 1\n");
    ASSERT_TRUE(ImportPointSetCommand(view).Import({damaged, normals}, 1.0f, false, false));
    EXPECT_EQ(ui->GetMessageTexts(),
              (std::vector<std::wstring>{damaged + L"の点として読めない行を読み飛ばしました (2 行、最初は 2 行目)",
                                         normals + L"の点として読めない行を読み飛ばしました (1 行、最初は 2 行目)"}));
    const auto roots = Roots();
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(SetOf(roots[1])->GetPoints().size(), 3u);
    EXPECT_EQ(SetOf(roots[2])->GetPoints().size(), 2u);
    EXPECT_EQ(SetOf(roots[2])->GetNormals().size(), 2u);

    const std::wstring noPoint = Write("words.asc", "x y z\nno points here\n");
    EXPECT_FALSE(ImportPointSetCommand(view).Import({noPoint, later}, 1.0f, false, false));
    ASSERT_EQ(ui->GetMessageTexts().size(), 3u);
    EXPECT_EQ(ui->GetMessageTexts().back(), noPoint + L"の読み込みに失敗しました (1 行目に点がありません)");
    EXPECT_EQ(Roots().size(), 3u) << "the import stops at the file";
}

// Two PLY files that both use segment 3, into a new model whose palette
// lists nothing: without separation both keep 3 and the palette gains one
// "セグメント00003"; with it the second moves to 0, and each value is named
// after its file. Added to a palette that lists 3, the points join 3, or
// move to the lowest free value.
TEST_F(PointSetImport, SegmentValuesAreNumberedAgainstThePalette)
{
    const std::wstring a = Labelled("a.ply", 3);
    const std::wstring b = Labelled("b.ply", 3);
    const auto values = [&](size_t root) { return SetOf(Roots()[root])->GetSegments(); };

    ASSERT_TRUE(ImportPointSetCommand(view).Import({a, b}, 1.0f, false, true));
    // Equal labels of a whole file come as one value for the set.
    EXPECT_EQ(values(1), std::vector<unsigned short>{3});
    EXPECT_EQ(values(2), std::vector<unsigned short>{3});
    auto palette = Palette();
    ASSERT_EQ(palette.size(), 1u);
    EXPECT_EQ(palette[0].id, 3);
    EXPECT_EQ(palette[0].name, L"セグメント00003");
    EXPECT_EQ(palette[0].display_type, 0);
    const ON_Color three = view->GetModelDrawer()->GetSegmentColorTable()[3];
    EXPECT_EQ(palette[0].color, RGB(three.Red(), three.Green(), three.Blue()));

    ASSERT_TRUE(ImportPointSetCommand(view).Import({a, b}, 1.0f, true, true));
    EXPECT_EQ(values(1), std::vector<unsigned short>{3});
    EXPECT_EQ(values(2), std::vector<unsigned short>{0});
    palette = Palette();
    ASSERT_EQ(palette.size(), 2u) << "the palette was reset for the new model";
    EXPECT_EQ(palette[0].id, 0);
    EXPECT_EQ(palette[0].name, L"b.ply：00003");
    EXPECT_EQ(palette[1].id, 3);
    EXPECT_EQ(palette[1].name, L"a.ply：00003");

    frame.GetVoxelPalette().SetParameter(VyUI::VoxelDialog::PresetData());
    ListInPalette(0, L"zero");
    ListInPalette(3, L"mine");
    ASSERT_TRUE(ImportPointSetCommand(view).Import({a}, 1.0f, false, false));
    EXPECT_EQ(values(Roots().size() - 1), std::vector<unsigned short>{3});
    EXPECT_EQ(Palette().size(), 2u) << "the entry of 3 is unchanged";
    ASSERT_TRUE(ImportPointSetCommand(view).Import({a}, 1.0f, true, false));
    EXPECT_EQ(values(Roots().size() - 1), std::vector<unsigned short>{1});
    palette = Palette();
    ASSERT_EQ(palette.size(), 3u);
    EXPECT_EQ(palette.back().id, 1);
    EXPECT_EQ(palette.back().name, L"a.ply：00003");
}

// The first file that fails stops the import with a message: the files read
// before stay attached, the model is not reset even though a new one was
// asked for, the palette is left alone, and the document, whose model did
// change, is marked modified.
TEST_F(PointSetImport, AFailingFileStopsTheImportAndKeepsWhatCameBefore)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymPointSet>());
    const std::wstring good = Write("good.npts", "1 2 3 0 0 1\n");
    const std::wstring later = Write("later.npts", "1 2 3 0 0 1\n");
    const std::wstring noPoints = Write("broken.ply", "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\n"
                                                      "end_header\n");
    const std::wstring missing = (folder.Path() / "missing.npts").wstring();
    document.SetModifiedFlag(FALSE);
    const struct {
        std::wstring failing;
        std::wstring message;
    } cases[] = {{missing, L"点群ファイルを開けません"},
                 {noPoints, noPoints + L"の読み込みに失敗しました (頂点のデータが不正です)"}};
    size_t roots = Roots().size();
    for (const auto& c : cases) {
        document.SetModifiedFlag(FALSE);
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_FALSE(ImportPointSetCommand(view).Import({good, c.failing, later}, 1.0f, false, true));
        const auto messages = ui->GetMessageTexts();
        ASSERT_EQ(messages.size(), before + 1);
        EXPECT_EQ(messages.back(), c.message);
        roots += 1;
        EXPECT_EQ(Roots().size(), roots) << "the first file stays, the last is not read";
        EXPECT_EQ(Roots().back()->GetName(), L"good.npts");
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u) << "not reset";
        EXPECT_TRUE(Palette().empty());
        EXPECT_TRUE(document.IsModified()) << "good.npts was added";
    }
    document.SetModifiedFlag(FALSE);
    EXPECT_FALSE(ImportPointSetCommand(view).Import({missing}, 1.0f, false, true));
    EXPECT_FALSE(document.IsModified()) << "nothing was added";

    model->SetRootInstance(model->Create<Vy::VymInstance>());
    EXPECT_FALSE(ImportPointSetCommand(view).Import({good}, 1.0f, false, false));
    EXPECT_EQ(ui->GetMessageTexts().back(), L"モデルに読み込み先のルートアセンブリがありません");
    ASSERT_TRUE(ImportPointSetCommand(view).Import({good}, 1.0f, false, true));
    EXPECT_EQ(RootNames(), (std::vector<std::wstring>{L"Work body", L"good.npts"}));
}

// Through the menu, a PLY file the reader refuses is named with the reader's
// reason: a cut body, a file that is no PLY, an unknown format. The file read before it
// stays attached (the import stops there) and the document is marked modified.
TEST_F(PointSetImport, AFailedPlyFileThroughTheMenuIsNamedWithTheReadersReason)
{
    const std::wstring good = Write("good.npts", "1 2 3 0 0 1\n");
    const struct
    {
        std::wstring path;
        std::wstring reason;
    } cases[] = {
        {Write("cut.ply", std::string("ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\n"
                                      "property float y\nproperty float z\nend_header\n") +
                              std::string(4, '\0')),
         L"データが不正です"},
        {Write("text.ply", "solid tetrahedron\n"), L"ヘッダーが不正です"},
        {Write("format.ply", "ply\nformat utf8 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                             "property float z\nend_header\n0 0 0\n"),
         L"形式が不明です"},
    };
    for (const auto& c : cases) {
        document.SetModifiedFlag(FALSE);
        const size_t roots = Roots().size();
        ui->QueueFileAnswers({good, c.path});
        ui->QueueDialogAnswer(IDOK);
        EXPECT_EQ(Run(*view, kImportPointSet),
                  std::vector<std::wstring>{c.path + L"の読み込みに失敗しました (" + c.reason + L")"});
        EXPECT_EQ(Roots().size(), roots + 1) << c.path;
        EXPECT_EQ(Roots().back()->GetName(), L"good.npts");
        EXPECT_TRUE(document.IsModified()) << c.path;
    }
}
