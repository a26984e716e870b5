/*
 * Checks the reading of slice lists directly, then drives two commands through the program frame:
 * 33023, which shows voxel values in a histogram dialog, and 33150, which exports slices of a
 * volume to a folder. A test puts shapes into the model's work body, queues the dialog answers,
 * and then runs the command. Run hands back the message texts, while the dialogs shown are
 * recorded in ui. Shapes and recorded dialogs pile up within a test, so the order of additions
 * matters and dialog counts are compared with an earlier count.
 */
#include "app/voxel/AnalyzeVoxelCommand.h"
#include "app/voxel/ExportSlicePlygonDistanceVoxel.h"
#include "app/frame/HistogramDialog.h"
#include "platform/win32/MessageBox.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "mesh/VyaMesh.h"
#include "core/base/StringUtil.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/voxel/VoxelTestImages.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

using VoxelTest::ImagePtr;
using VoxelTest::MakeFilledImage;

// An empty piece between two commas is skipped, but one at either end fails the whole text.
// Reading a piece stops at the first character that cannot continue an integer, so "7 8,3.9" gives
// 7 and 3. Repeats and negative numbers are kept; whether a slice exists is not decided here.
TEST(ParseSliceNumbers, ReadsCommaSeparatedIntegers)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        std::vector<int> numbers;
    };
    const std::vector<Case> cases = {
        {L"0,3", true, {0, 3}},        {L"1,,2", true, {1, 2}},     {L"4, 5", true, {4, 5}},
        {L"7 8,3.9", true, {7, 3}},    {L"-1,2,2", true, {-1, 2, 2}}, {L"", false, {}},
        {L",1", false, {}},            {L"1,", false, {}},          {L"x", false, {}},
        {L"99999999999", false, {}},
    };
    for (const Case& c : cases) {
        // Starts with a leftover 42 so that a parser that appends instead of replacing fails the
        // comparison. After a refusal the content of out is left unchecked.
        std::vector<int> out = {42};
        EXPECT_EQ(ParseSliceNumbers(c.text, out), c.ok) << std::string(c.text, c.text + wcslen(c.text));
        if (c.ok) {
            EXPECT_EQ(out, c.numbers);
        }
    }
}

namespace {

class AnalyzeAndExport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(false);
    }
    boost::intrusive_ptr<Vy::VymModel> Model() { return document.GetVymModel(); }
    void Add(boost::intrusive_ptr<Vy::VymShape> shape) { Model()->GetWorkBody()->AddShape(shape); }
    // The export refuses to run without a mesh, so its tests add this cube of edge 0.6 beside the
    // volume.
    void AddBox()
    {
        auto mesh = Model()->Create<Vy::VymMesh>();
        boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
        box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0.2, 0.2, 0.2), ON_3dPoint(0.8, 0.8, 0.8)));
        mesh->SetPrimitive(box);
        Add(mesh);
    }

    CTarnwickView* view = nullptr;
};

} // namespace

// One volume (a point set beside it does not count): every voxel less the
// offset, shown over -40000 .. 40000; two volumes: the message.
TEST_F(AnalyzeAndExport, TheHistogramShowsValuesLessTheOffset)
{
    // The weights 1, 2 and 4 give the eight voxels the distinct values 0 to 7. With the offset of
    // 1000 taken away they run from -1000 at voxel (0, 0, 0) to -993 at (1, 1, 1).
    const ImagePtr image = MakeFilledImage<unsigned short>(
        Model(), {2, 2, 2}, [](size_t x, size_t y, size_t z) { return static_cast<unsigned short>(x + 2 * y + 4 * z); });
    image->SetOffset(1000);
    Add(image);
    Add(Model()->Create<Vy::VymPointSet>());
    const std::vector<double> values = CollectVoxelValues(*image);
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values.front(), -1000.0);
    EXPECT_EQ(*std::max_element(values.begin(), values.end()), -993.0);

    EXPECT_TRUE(Run(*view, 33023).empty());
    ASSERT_FALSE(ui->GetDialogs().empty());
    const auto fields = ui->GetDialogs().back().request.fields;
    const auto field = [&](int id) {
        for (const auto& f : fields)
            if (f.id == id)
                return f.value;
        // Matches neither expected text, so a field missing from the dialog fails the comparison.
        return std::wstring(L"?");
    };
    // The range does not follow the data: the values span just -1000 to -993, yet the fields show
    // the full fixed range.
    EXPECT_EQ(field(HistogramDialog::IDC_RANGE_MIN), L"-40000.000000");
    EXPECT_EQ(field(HistogramDialog::IDC_RANGE_MAX), L"40000.000000");

    // The first volume is still in the work body, so this one makes two.
    Add(MakeFilledImage<unsigned short>(Model(), {1, 1, 1}, [](size_t, size_t, size_t) { return 1; }));
    EXPECT_EQ(Run(*view, 33023), std::vector<std::wstring>{AnalyzeVoxelText::kNotOneVolume});
}

// A single volume of another element type is refused in words the user
// reads, before any dialog.
TEST_F(AnalyzeAndExport, OnlyA16BitVolumeIsAnalysed)
{
    const auto one = [](size_t, size_t, size_t) { return 1; };
    const ImagePtr images[] = {
        MakeFilledImage<unsigned char>(Model(), {2, 2, 2}, one), MakeFilledImage<float>(Model(), {2, 2, 2}, one),
        MakeFilledImage<ON_3fVector>(Model(), {2, 2, 2}, [](size_t, size_t, size_t) { return ON_3fVector(1, 0, 0); })};
    for (const ImagePtr& image : images) {
        Add(image);
        EXPECT_EQ(Run(*view, 33023), std::vector<std::wstring>{AnalyzeVoxelText::kNotShortVolume});
        EXPECT_TRUE(ui->GetDialogs().empty());
        // Without this the next round would find two volumes and get the message about their
        // number instead of their type.
        Model()->GetWorkBody()->EraseShape(image);
    }
}

// The export writes each chosen slice's files into the folder; Cancel
// writes nothing; without a mesh or with two volumes it says so first.
TEST_F(AnalyzeAndExport, TheExportWritesTheChosenSlices)
{
    VyTest::TempFolder folder;
    Add(MakeFilledImage<float>(Model(), {4, 4, 4}, [](size_t, size_t, size_t) { return 1.0f; }));
    // The volume is already there, so the missing mesh is the one thing left to complain about.
    EXPECT_EQ(Run(*view, 33150), std::vector<std::wstring>{ExportSliceText::kNoMesh});
    AddBox();
    const size_t dialogs = ui->GetDialogs().size();
    // Answers must be queued before Run, because the dialog takes its answer while the command is
    // running.
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, 33150).empty());
    ASSERT_EQ(ui->GetDialogs().size(), dialogs + 1);
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"Z軸") << "Z when it opens";
    EXPECT_TRUE(folder.Entries().empty());

    // Slices 0 and 3 are the first and last of the four along Y, so both ends of the valid range
    // are exercised.
    ui->QueueDialogAnswer(IDOK, {{ExportSlicePolygonDistanceVoxelDialog::IDC_AXIS, L"Y軸"},
                                 {ExportSlicePolygonDistanceVoxelDialog::IDC_SLICES, L"0,3"},
                                 {ExportSlicePolygonDistanceVoxelDialog::IDC_FOLDER, folder.Path().wstring()}});
    EXPECT_TRUE(Run(*view, 33150).empty());
    std::vector<std::string> written = folder.Entries();
    // Sorted so that the comparison does not depend on the order in which the folder lists its
    // entries.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"innerpos_y0.txt", "innerpos_y3.txt", "polyline_y0.txt",
                                                 "polyline_y3.txt"}));

    Add(MakeFilledImage<float>(Model(), {2, 2, 2}, [](size_t, size_t, size_t) { return 1.0f; }));
    EXPECT_EQ(Run(*view, 33150), std::vector<std::wstring>{AnalyzeVoxelText::kNotOneVolume});
}

// Slice text that does not parse, a slice outside the volume and an empty
// folder are told in the program's language (the slice named), and write
// nothing; the dialog stays open for text that does not parse.
TEST_F(AnalyzeAndExport, RefusedInputIsToldInTheProgramsLanguage)
{
    VyTest::TempFolder folder;
    Add(MakeFilledImage<float>(Model(), {4, 4, 4}, [](size_t, size_t, size_t) { return 1.0f; }));
    AddBox();
    struct Case {
        const wchar_t* slices;
        bool useFolder;
        const wchar_t* part;   // a piece the message must hold
    };
    // The volume has slices 0 to 3. In "1,4" the first number is valid and 4 is one past the end;
    // since the folder must stay empty, the whole list has to be checked before slice 1 is
    // written. "-1" parses as a number and is refused for its range, unlike "a".
    const Case cases[] = {
        {L"a", true, L"スライス位置"},
        {L"1,4", true, L"スライス位置がボクセルの範囲外です: 4"},
        {L"-1", true, L"スライス位置がボクセルの範囲外です: -1"},
        {L"1", false, L"出力先フォルダ"},
    };
    for (const Case& c : cases) {
        ui->QueueDialogAnswer(IDOK, {{ExportSlicePolygonDistanceVoxelDialog::IDC_AXIS, L"X軸"},
                                     {ExportSlicePolygonDistanceVoxelDialog::IDC_SLICES, c.slices},
                                     {ExportSlicePolygonDistanceVoxelDialog::IDC_FOLDER,
                                      c.useFolder ? folder.Path().wstring() : L""}});
        const size_t dialogs = ui->GetDialogs().size();
        const bool staysOpen = std::wstring(c.slices) == L"a";
        // The dialog that stays open needs a second answer to close it. That is why this case adds
        // two to the dialog record where the others add one, though still a single message is
        // expected.
        if (staysOpen)
            ui->QueueDialogAnswer(IDCANCEL);
        const std::vector<std::wstring> messages = Run(*view, 33150);
        ASSERT_EQ(messages.size(), 1u) << Vy::CreateMBSString(c.slices);
        EXPECT_NE(messages[0].find(c.part), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
        EXPECT_EQ(ui->GetDialogs().size(), dialogs + (staysOpen ? 2 : 1)) << Vy::CreateMBSString(c.slices);
        EXPECT_TRUE(folder.Entries().empty()) << Vy::CreateMBSString(c.slices);
    }
}

// A full disk (files limited to 20 bytes): the export names the first file
// it could not write and why, in the program's language, and leaves no cut
// file behind (the short outline files still fit).
TEST_F(AnalyzeAndExport, SliceFilesThatCannotBeWrittenAreToldAndLeaveNothing)
{
    VyTest::TempFolder folder;
    Add(MakeFilledImage<float>(Model(), {4, 4, 4}, [](size_t, size_t, size_t) { return 1.0f; }));
    AddBox();
    ui->QueueDialogAnswer(IDOK, {{ExportSlicePolygonDistanceVoxelDialog::IDC_AXIS, L"Y軸"},
                                 {ExportSlicePolygonDistanceVoxelDialog::IDC_SLICES, L"0,3"},
                                 {ExportSlicePolygonDistanceVoxelDialog::IDC_FOLDER, folder.Path().wstring()}});
    std::vector<std::wstring> messages;
    {
        // The limit is confined to this block so that the checks below run without it; messages is
        // declared outside to outlive it.
        Vy::Test::FileSizeLimit limit(20);
        ASSERT_TRUE(limit.Ok());
        messages = Run(*view, 33150);
    }
    ASSERT_EQ(messages.size(), 1u);
    // Were all 16 cells of the slice listed as pairs like "0, 0, ", six characters each, they
    // would take 96 bytes, far above the limit of 20.
    EXPECT_NE(messages[0].find((folder.Path() / "innerpos_y0.txt").wstring()), std::wstring::npos)
        << Vy::CreateMBSString(messages[0]);
    EXPECT_NE(messages[0].find(L"ファイルの大きさの上限を超えました"), std::wstring::npos);
    // Searching backwards from position 0 can match just at the start of the name, so this is a
    // prefix test. Outline files may remain.
    for (const std::string& name : folder.Entries())
        EXPECT_EQ(name.rfind("innerpos_", 0), std::string::npos) << name << ": a cut file";
}
