// The FTF import from the main frame's menu identifier: the model replaced
// on success, untouched with a message on failure.
#include "app/exchange/ImportFTFCommand.h"

#include "app/frame/OptionDialogs.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/formats/FtfReader.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymMesh.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Defines.h"
#include "tests/app/exchange/ImportCommandFixture.h"
#include "tests/core/tessellation/ClosedMeshChecks.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

using ImportCommandTest::ImportCommands;
using ImportCommandTest::InstanceList;
using ImportCommandTest::RootInstances;

const char* const kCuboidFile = "$PIECE 1\n1 0\n100 3 1\n0 0 0\n10 20 30\n0 0 0\n0 0 0\n0 0 1\n";

} // namespace

// 33000 replaces the B-rep view's model by the file's pieces in millimetres.
TEST_F(ImportCommands, FtfImportReplacesTheModel)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const auto model = view->GetModel();
    const size_t before = RootInstances(model).size();
    ui->QueueFileAnswer(IDOK, Write("cuboid.ftf", kCuboidFile));
    ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"meters"}});
    EXPECT_TRUE(Run(frame, 33000).empty());

    const InstanceList instances = RootInstances(model);
    ASSERT_EQ(instances.size(), 2u) << before;
    EXPECT_EQ(instances[0]->GetName(), L"Work body");
    const auto body = instances[1]->GetChildBody();
    ASSERT_EQ(body->GetShapes().size(), 6u);
    auto* base = dynamic_cast<Vy::VymFace*>(body->GetShapes().front().get());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->GetName(), L"PieceNo:1, Type:直方体(100)");
    std::wstring unit;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportFTFCommand", L"OldUnit", unit));
    EXPECT_EQ(unit, L"meters");
    EXPECT_TRUE(document.IsModified());
}

// Files that cannot be opened or read leave the model as it was and say
// which file and why: where it could not be opened, the line and what was
// wrong there, or that the file ends before its records do.
TEST_F(ImportCommands, FtfFilesThatCannotBeReadLeaveTheModel)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const auto model = view->GetModel();
    ImportFTFCommand command(view);
    command.Import(Write("ok.ftf", kCuboidFile));
    const InstanceList imported = RootInstances(model);
    ASSERT_EQ(imported.size(), 2u);

    struct Case
    {
        const char* what;
        std::wstring path;
        std::vector<std::wstring> messages;
    };
    const std::wstring notFtf = std::wstring(ImportFTFCommand::kNotFtfText) + L"\n\n";
    const std::wstring cannotOpen = L"FTF ファイルを開けません\n\n";
    std::filesystem::create_directory(folder.Path() / "folder.ftf");
    ASSERT_EQ(mkfifo((folder.Path() / "fifo.ftf").c_str(), 0600), 0);
    const std::string cuboidRecord = std::string(kCuboidFile).substr(std::string("$PIECE 1\n").size());
    const Case cases[] = {
        {"not an FTF file", Write("bad.ftf", "$PIECE 1\n1 0\n"), {notFtf + L"bad.ftf: 1 個のレコードのうち 0 個でファイルが終わっています"}},
        {"missing file", (folder.Path() / "missing.ftf").wstring(),
         {cannotOpen + L"missing.ftf: 開けません: ファイルまたはフォルダーがありません"}},
        {"a folder", (folder.Path() / "folder.ftf").wstring(), {cannotOpen + L"folder.ftf: フォルダーです"}},
        {"a FIFO", (folder.Path() / "fifo.ftf").wstring(), {cannotOpen + L"fifo.ftf: 通常のファイルではありません"}},
        {"hole before body", Write("hole.ftf", "$PIECE 1\n1 1\n100 3 1\n0 0 0\n1 1 1\n0 0 0\n0 0 0\n0 0 1\n"),
         {FTF::kHoleBeforeBodyText, notFtf + L"hole.ftf: 1 番目のレコードが母体より前の穴パーツです"}},
        {"a line beyond the bound", Write("long.ftf", "$PIECE 1\n" + std::string(100000, ' ') + "1 0\n"),
         {notFtf + L"long.ftf: 2 行目が 65536 文字を超えています"}},
        {"more records announced than held", Write("two.ftf", "$PIECE 2\n" + cuboidRecord),
         {notFtf + L"two.ftf: 2 個のレコードのうち 1 個でファイルが終わっています"}},
        {"a record cut short", Write("cut.ftf", "$PIECE 1\n1 0\n100 3 1\n0 0 0\n10 20"),
         {notFtf + L"cut.ftf: 5 行目: 1 番目のレコードが FTF の書式に従っていません"}},
        {"not a number", Write("nan.ftf", "$PIECE 1\n1 0\n100 3 1\n0 nan 0\n1 1 1\n0 0 0\n0 0 0\n0 0 1\n"),
         {notFtf + L"nan.ftf: 4 行目: \"nan\" は有限の数ではありません"}},
        {"a negative count", Write("neg.ftf", "# counts\n$PIECE -1\n"),
         {notFtf + L"neg.ftf: 2 行目: \"-1\" は範囲内の整数ではありません"}},
        {"no header", Write("nohead.ftf", cuboidRecord), {notFtf + L"nohead.ftf: 1 行目: ヘッダーが \"$PIECE\" とレコード数ではありません"}},
        {"an empty file", Write("empty.ftf", ""), {notFtf + L"empty.ftf: ファイルが空です"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = ui->GetMessageTexts().size();
        command.Import(c.path);
        const auto texts = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(texts.begin() + static_cast<std::ptrdiff_t>(before), texts.end()),
                  c.messages);
        EXPECT_EQ(RootInstances(model), imported);
    }
}

// Pieces the import cannot build (a prism along a free axis other than a
// polygon prism, a type it does not know) are named in a notice after the
// import; the pieces it can build are imported as ever.
TEST_F(ImportCommands, FtfPiecesThatCannotBeBuiltAreNamed)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const std::string tail = "0 0 0\n10 20 30\n0 0 0\n0 0 0\n";
    const std::string file = "$PIECE 3\n1 0\n100 3 1\n" + tail + "0 0 1\n" + "2 0\n100 4 1\n" + tail + "1 1 0\n" +
                             "3 0\n300 3 1\n" + tail + "0 0 1\n";
    ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"millimeters"}});
    ImportFTFCommand(view).Import(Write("pieces.ftf", file));
    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{std::wstring(ImportFTFCommand::kNotBuiltText) +
                                        L"\n\npieces.ftf:\nPieceNo:2, Type:直方体(100)\nPieceNo:3, Type:不明(300)"});
    const InstanceList instances = RootInstances(view->GetModel());
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[1]->GetChildBody()->GetShapes().size(), 6u) << "the cuboid along z";
}

// Cancel in the unit dialog ends the import: the model the file would have
// replaced stays as it was, unmodified, and the unit shown is not
// remembered.
TEST_F(ImportCommands, FtfUnitCancelLeavesTheModel)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const auto model = view->GetModel();
    const InstanceList before = RootInstances(model);
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, Write("cuboid.ftf", kCuboidFile));
    ui->QueueDialogAnswer(IDCANCEL, {{UnitDialog::IDC_UNIT, L"meters"}});
    EXPECT_TRUE(Run(frame, 33000).empty());
    EXPECT_EQ(RootInstances(model), before);
    EXPECT_FALSE(document.IsModified());
    std::wstring unit;
    EXPECT_FALSE(Vy::RegistryUtil::Load(L"ImportFTFCommand", L"OldUnit", unit) && unit == L"meters");
}

// An imported solid is shown and exported from its display mesh: that mesh
// must close and face out whatever the piece's type and axis (a 1 x 2 x 3
// cuboid encloses +6; an inside-out one gives -6). A polygon prism's outline
// may turn either way about its sweep.
TEST_F(ImportCommands, FtfPiecesImportAsClosedSolidsFacingOut)
{
    struct Case
    {
        const char* what;
        std::string record; // after "$PIECE 1" and "1 0"
        double volume, tolerance;
    };
    const std::string cuboid = "\n0.5 -3 2\n1 2 3\n0 0 0\n0 0 0\n0 0 1\n";
    const std::string triangle = "400 3 4\n0 0 0\n";
    const std::string prism = "0 0 2\n0 0 0\n0 0 0\n0 0 1\n";
    const Case cases[] = {
        {"cuboid along x", "100 1 1" + cuboid, 6.0, 1e-9},
        {"cuboid along y", "100 2 1" + cuboid, 6.0, 1e-9},
        {"cuboid along z", "100 3 1" + cuboid, 6.0, 1e-9},
        {"polygon turning about its sweep", triangle + "0 0 0\n2 0 0\n0 3 0\n" + prism, 6.0, 1e-9},
        {"polygon turning against its sweep", triangle + "0 0 0\n0 3 0\n2 0 0\n" + prism, 6.0, 1e-9},
        {"cylinder along x", "200 1 1\n0 0 0\n2 0 0\n0 0 0\n1 1 0\n1 0 0\n", 2.0 * ON_PI, 0.05},
        {"quarter ring", "210 3 2\n0 0 0\n2 0 0\n0 0 1\n0 1 0\n2 2 0\n0 0 1 90\n", 0.75 * ON_PI, 0.05},
        {"quarter ring turning against its sweep", "210 3 2\n0 0 0\n2 0 0\n0 0 1\n0 1 0\n2 2 0\n0 0 -1 90\n",
         0.75 * ON_PI, 0.05},
    };
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    ImportFTFCommand command(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetModifiedFlag(FALSE);   // each import replaces the last unasked
        ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"millimeters"}});
        command.Import(Write("piece.ftf", "$PIECE 1\n1 0\n" + c.record));

        const InstanceList instances = RootInstances(view->GetModel());
        ASSERT_EQ(instances.size(), 2u);
        const auto& proxies = instances[1]->GetChildBody()->GetProxyMeshes();
        ASSERT_EQ(proxies.size(), 1u);
        const auto mesh = proxies.begin()->second->GetPrimitive();
        const auto triangles = mesh->GetVertexIndexArray();
        EXPECT_EQ(Vy::Test::ClosedMeshProblems(*triangles), "");
        EXPECT_NEAR(Vy::Test::SignedVolume(*mesh->GetVertexArray(), *triangles), c.volume, c.tolerance * c.volume);
    }
}

// The pieces take the place of the B-rep view's whole model, which the
// document saves: a document holding unsaved work is asked about first, as
// New and Open ask. Cancel keeps the model and the edit mark, No lets the
// import replace the model; a file that does not read asks nothing.
TEST_F(ImportCommands, FtfImportAsksBeforeReplacingUnsavedWork)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const auto model = view->GetModel();
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    const InstanceList before = RootInstances(model);
    const std::wstring ask = L"編集中のドキュメントを保存しますか？";
    const struct {
        const char* what;
        std::string file;
        int answer;
        std::vector<std::wstring> messages;
        size_t instances, workShapes;
    } cases[] = {
        {"a file that does not read", "$PIECE 2\n", IDNO,
         {std::wstring(ImportFTFCommand::kNotFtfText) + L"\n\npiece.ftf: 2 個のレコードのうち 0 個でファイルが終わっています"},
         before.size(), 1},
        {"cancel", kCuboidFile, IDCANCEL, {ask}, before.size(), 1},
        {"no", kCuboidFile, IDNO, {ask}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetModifiedFlag(TRUE);
        ui->QueueFileAnswer(IDOK, Write("piece.ftf", c.file));
        ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"millimeters"}});
        ui->QueueMessageBoxAnswer(c.answer);
        EXPECT_EQ(Run(frame, 33000), c.messages);
        EXPECT_EQ(RootInstances(model).size(), c.instances);
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), c.workShapes);
        EXPECT_TRUE(document.IsModified());
    }
}

// Holes that give no shape are named with the bodies that give none: a hole
// along a free axis of a cuboid that is built, and the holes of a polygon
// set, which has no axis to build them along; the hole that can be built
// is.
TEST_F(ImportCommands, FtfHolesThatCannotBeBuiltAreNamed)
{
    Tarnwick_BREPView* view = Open<Tarnwick_BREPView>(false);
    const std::string prism = "0 0 0\n2 2 2\n0 0 0\n0 0 0\n";
    const std::string file = "$PIECE 5\n1 0\n100 3 1\n0 0 0\n10 20 30\n0 0 0\n0 0 0\n0 0 1\n" +
                             std::string("2 1\n100 4 1\n") + prism + "1 1 0\n" + "3 2\n100 3 1\n" + prism +
                             "0 0 1\n" + "4 0\n999 3 1\n0 0 1\n0 0 0\n1 0 0\n0 1 0\n" + "5 3\n100 3 1\n" + prism +
                             "0 0 1\n";
    ui->QueueDialogAnswer(IDOK, {{UnitDialog::IDC_UNIT, L"millimeters"}});
    ImportFTFCommand(view).Import(Write("holes.ftf", file));
    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{std::wstring(ImportFTFCommand::kNotBuiltText) +
                                        L"\n\nholes.ftf:\nPieceNo:2, Type:直方体(100)\nPieceNo:5, Type:直方体(100)"});
    const InstanceList instances = RootInstances(view->GetModel());
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[1]->GetChildBody()->GetShapes().size(), 6u + 6u + 1u)
        << "the cuboid, its hole along z and the polygon set";
}
