// The healing job end to end, as start-up runs it: an application object, the
// hidden main frame, the scripted user, real files and the off-screen
// voxeliser.
#include "app/heal/HealJobMessages.h"
#include "app/heal/MeshCheckResult.h"
#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/frame/CMainFrame.h"
#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/nurbs/MeshUtil.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinApp.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each call gives a separate mesh, so a test may cut triangles from one box without touching
// another.
boost::intrusive_ptr<Vy::VyaMesh> Box(ON_3dPoint min, ON_3dPoint max)
{
    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    mesh->SetDataAsBox(ON_BoundingBox(min, max));
    return mesh;
}

// The enclosed volume of a closed mesh (the sign follows the orientation).
double EnclosedVolume(const Vy::VyaMeshPrimitive& mesh)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    // A triangle's corners and the origin span a tetrahedron of signed volume a·(b×c)/6. Over a
    // closed mesh the parts outside the solid cancel, wherever the origin lies. With a hole the
    // sum would depend on the origin.
    double six = 0.0;
    for (const auto& t : *triangles) {
        const ON_3dVector a((*vertices)[t.m_nIndex[0]]), b((*vertices)[t.m_nIndex[1]]), c((*vertices)[t.m_nIndex[2]]);
        six += ON_DotProduct(a, ON_CrossProduct(b, c));
    }
    // Dropping the sign gives an inward-facing shell the same volume as an outward-facing one. A
    // unit cube sums to 6 and returns 1.
    return std::abs(six / 6.0);
}

// Tests write STL files into a folder of their own, run the job on one path, then compare the
// exact message texts and the folder's contents. Comparing whole lists also catches an extra
// message or a stray file.
class HealJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes running at the same time out of each other's
        // folders, since the tests compare full directory listings.
        std::random_device device;
        m_dir = fs::temp_directory_path() / ("orvath-heal-" + std::to_string(device()));
        fs::create_directories(m_dir);
        ASSERT_TRUE(m_frame.LoadFrame(128));
        m_app.m_pMainWnd = &m_frame;
        // Clears what is stored under the dialog's name before the test's first job. The report
        // check in the closed cube test accepts a remembered resolution as well as the default.
        Vy::RegistryUtil::Clear(L"PolygonHealDialog");
    }
    void TearDown() override
    {
        // The application lets go of the frame before its window is destroyed, so it does not keep
        // pointing at a dead window.
        m_app.m_pMainWnd = nullptr;
        m_frame.DestroyWindow();
        // Messages still queued for this thread are removed without being dispatched. The queue
        // outlives the fixture, so they would otherwise reach the next test's windows.
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        fs::remove_all(m_dir);
    }

    std::wstring Write(const std::string& name, const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes)
    {
        const std::wstring path = CString::FromUtf8((m_dir / name).string()).GetString();
        // A vector of pointers to mutable meshes does not convert to one of pointers to const
        // meshes, so the list is copied. The meshes themselves are shared.
        std::vector<boost::intrusive_ptr<const Vy::VyaMesh>> constant(meshes.begin(), meshes.end());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(Vy::VyxStlExporter::ExportSTL_binary(path.c_str(), constant));
        return path;
    }

    // Runs the job answering the dialog with the resolution.
    bool Run(const std::wstring& path, const wchar_t* resolution = L"50")
    {
        // The answer must be queued before DoCommand, which shows the dialog. A job that ends
        // before its dialog leaves the answer unused, which is why callers check GetDialogs as
        // well.
        m_ui->QueueDialogAnswer(IDOK, {{PolygonHealDialog::IDC_RESOLUTION, resolution}});
        OrvathDragAndDropCommand job(path);
        job.DoCommand();
        // The wait comes before asking for the result and before callers list the folder or read
        // messages, so that they see the finished state.
        job.WaitForWriter();
        return job.WasResultWritten();
    }

    std::vector<std::wstring> MessageTexts() const
    {
        // Reads the back end m_ui points to at the moment, so a loop that replaces m_ui sees just
        // the messages of its current round.
        std::vector<std::wstring> texts;
        for (const auto& message : m_ui->GetMessages())
            texts.push_back(message.text);
        return texts;
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order. Sorting goes by character code, so "cube.STL"
        // comes before "cube_heal_50.STL" ('.' is below '_'). Folders are listed too.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> Read(const std::string& name) const
    {
        std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
        // The importer's return value is dropped, so callers must check the number of meshes. A
        // file that cannot be read would otherwise show up just as an empty list.
        Vy::VyxStlImporter::ImportSTL(CString::FromUtf8((m_dir / name).string()).GetString(), meshes);
        return meshes;
    }

    static MeshCheckResult Check(const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes)
    {
        // The model and its shapes end with this function, so callers use the returned result for
        // its counts alone.
        const auto model = Vy::VymModel::CreateModel();
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
        for (const auto& mesh : meshes) {
            shapes.push_back(model->Create<Vy::VymMesh>());
            shapes.back()->SetPrimitive(mesh);
        }
        return MeshCheckResult(nullptr, shapes);
    }

    // No free edge, degenerate or self-intersecting triangle.
    static void ExpectClean(const MeshCheckResult& check)
    {
        EXPECT_EQ(check.GetFreeEdgeCount(), 0u);
        EXPECT_EQ(check.GetDegenerateTriangleCount(), 0u);
        EXPECT_EQ(check.GetSelfIntersectingTriangleCount(), 0u);
    }

    fs::path m_dir;
    // Members are built in this order and destroyed in reverse: m_ui must exist before m_scope
    // installs it, and the application before the frame.
    std::shared_ptr<ScriptedUiBackEnd> m_ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd m_scope{m_ui};
    CWinApp m_app;
    CMainFrame m_frame;
};

TEST_F(HealJobTest, PathsThatAreNotStlFilesOnlyAskForOne)
{
    // The names probe the extension rule: none at all, a shortened one, .stl followed by another,
    // and a dot that belongs to the folder only. None of these files exists, yet the message
    // speaks of the extension, so that check comes before opening.
    for (const char* name : {"", "model", "model.st", "model.stl.bak", "data.old/model"}) {
        SCOPED_TRACE(name);
        m_ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(m_ui);
        // The empty name stays an empty path; joined to m_dir it would become the path of the
        // folder.
        const std::wstring path = *name ? CString::FromUtf8((m_dir / name).string()).GetString() : L"";
        EXPECT_FALSE(Run(path));
        const std::wstring cause =
            std::wstring(*name ? L"拡張子が .stl ではありません" : L"ファイルが指定されていません") +
            L"（STLファイル（拡張子 .stl）のパスを指定してください）";
        EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"STLファイルをドラッグ＆ドロップしてください\n" + path +
                                                            L": " + cause});
        EXPECT_TRUE(m_ui->GetDialogs().empty());
    }
    EXPECT_TRUE(Files().empty());
}

TEST_F(HealJobTest, UnreadableFilesShowTheLoadMessageWithTheCauseAndNoDialog)
{
    std::ofstream(m_dir / "empty.stl").close();
    // The upper-case extension gets past the extension check, and the text then stops inside a
    // facet after its second line, which is the line the message names.
    std::ofstream(m_dir / "garbage.STL") << "solid x\n facet normal 0 0 1 nonsense\n";
    const std::vector<std::pair<const char*, std::wstring>> cases = {
        {"empty.stl", L"ファイルが空です"},
        {"garbage.STL", L"2行目の後、ソリッドの途中でファイルが終わっています"},
        {"missing.stl", L"ファイルを開けません（ファイルまたはフォルダーがありません）"},
    };
    for (const auto& [name, cause] : cases) {
        SCOPED_TRACE(name);
        m_ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(m_ui);
        const std::wstring path = CString::FromUtf8((m_dir / name).string()).GetString();
        EXPECT_FALSE(Run(path));
        EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"STLファイル読み込みに失敗しました\n" + path + L": " + cause});
        EXPECT_TRUE(m_ui->GetDialogs().empty());
    }
    // missing.stl was not created by the attempt to read it, and no healed file appeared.
    EXPECT_EQ(Files(), (std::vector<std::string>{"empty.stl", "garbage.STL"}));
}

TEST_F(HealJobTest, TextFilesEndingInABlankLineAreHealed)
{
    // The text reader reports a blank line after the last solid as a failure;
    // the solids it read are the model all the same.
    {
        // The inner block closes the stream, so the whole text is on disk before the importer
        // opens it.
        std::ofstream text(m_dir / "tetra.stl");
        const double corners[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}};
        // Each face lists its corners counter-clockwise seen from outside. Face 0, 2, 1 lies in z
        // = 0 and faces down, away from corner 3.
        const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
        text << "solid tetra\r\n";
        for (const auto& face : faces) {
            text << "  facet normal 0 0 0\r\n    outer loop\r\n";
            for (int corner : face)
                text << "      vertex " << corners[corner][0] << " " << corners[corner][1] << " " << corners[corner][2]
                     << "\r\n";
            text << "    endloop\r\n  endfacet\r\n";
        }
        text << "endsolid tetra\r\n\r\n";
    }
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> read;
    // Pins the importer's behaviour the job has to cope with: it returns false and still delivers
    // the solid. Without this check the test could pass with a file that never triggers the case.
    EXPECT_FALSE(Vy::VyxStlImporter::ImportSTL(CString::FromUtf8((m_dir / "tetra.stl").string()).GetString(), read));
    ASSERT_EQ(read.size(), 1u) << "the solid before the blank line was read";

    EXPECT_TRUE(Run(CString::FromUtf8((m_dir / "tetra.stl").string()).GetString()));
    EXPECT_EQ(Files(), (std::vector<std::string>{"tetra.stl", "tetra_heal_50.stl"}));
    ASSERT_EQ(MessageTexts().size(), 1u) << "only the report";
}

TEST_F(HealJobTest, MeshesThatSpanNoVolumeAreRefusedBeforeTheDialog)
{
    const std::wstring noVolume = CString::FromUtf8(HealJobText::kSpansNoVolume).GetString();
    const std::wstring noTriangles = CString::FromUtf8(HealJobText::kNoTriangles).GetString();
    struct Case
    {
        std::string name;
        std::vector<ON_3dPoint> corners;
        Vy::VyaMeshPrimitive::TriangleIndexArray triangles;
        std::wstring cause;
    };
    // Corners of a box spread along one line: twelve triangles without area.
    std::vector<ON_3dPoint> line;
    // Corner i is i times (1, 2, 3). Joined by a box's triangles they make a closed mesh where
    // each edge is used twice, so a test for free edges alone would let it through.
    for (int i = 0; i < 8; ++i)
        line.push_back(ON_3dPoint(i, 2.0 * i, 3.0 * i));
    const std::vector<Case> cases = {
        {"flat.stl", {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1, 2}}, noVolume},
        {"line.stl", {{0, 0, 0}, {10, 0, 0}, {5, 0, 0}}, {{0, 1, 2}}, noVolume},
        {"point.stl", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, {{0, 1, 2}}, noVolume},
        {"collinear.stl", line,
         {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4}, {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2},
          {1, 3, 7}, {1, 7, 5}},
         noVolume},
        {"empty.stl", {}, {}, noTriangles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(m_ui);
        boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
        mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(c.corners.begin(), c.corners.end()));
        mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(c.triangles));
        mesh->CreateNormalPerTriangle();
        const std::wstring path = Write(c.name, {mesh});
        // Run is not used here because it queues a dialog answer, and these inputs must be refused
        // before a dialog shows.
        OrvathDragAndDropCommand job(path);
        job.DoCommand();
        job.WaitForWriter();
        EXPECT_FALSE(job.WasResultWritten());
        EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"ポリゴンヒーリングに失敗しました\n" + path + L": " + c.cause});
        EXPECT_TRUE(m_ui->GetDialogs().empty());
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"collinear.stl", "empty.stl", "flat.stl", "line.stl", "point.stl"}));
}

TEST_F(HealJobTest, CancellingTheDialogWritesNothingAndSaysWhy)
{
    const std::wstring path = Write("cube.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10))});
    m_ui->QueueDialogAnswer(IDCANCEL);
    OrvathDragAndDropCommand job(path);
    job.DoCommand();
    job.WaitForWriter();
    EXPECT_FALSE(job.WasResultWritten());
    EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"ポリゴンヒーリングをキャンセルしました\n" + path +
                                                        L": 解像度のダイアログでキャンセルが選ばれました"});
    EXPECT_EQ(Files(), std::vector<std::string>{"cube.stl"});
}

TEST_F(HealJobTest, AClosedCubeHealsIntoOneClosedShellGrownByTheOffset)
{
    // The upper-case extension is deliberate: the output keeps it, as cube_heal_50.STL.
    const std::wstring path = Write("cube.STL", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10))});
    ASSERT_TRUE(Run(path, L"50"));
    ASSERT_EQ(Files(), (std::vector<std::string>{"cube.STL", "cube_heal_50.STL"}));

    const auto healed = Read("cube_heal_50.STL");
    ASSERT_EQ(healed.size(), 1u);
    const MeshCheckResult check = Check(healed);
    EXPECT_GT(check.GetTriangleCount(), 1000u);
    ExpectClean(check);
    // The surface lies 0.6 voxel diagonals outside the cube (rounded edges
    // and corners take a little off the grown box).
    const double voxel = (10 + 2 * 6 * 1.005 * 10 / 50) / 62;
    // The voxel above is 12.412 / 62, about 0.2002, so each side moves out by about 0.208 and the
    // edge grows from 10 to about 10.416.
    const double grown = 10 + 2 * 0.6 * std::sqrt(3.0) * voxel;
    // The expected volume is about 1130 with a tolerance of about 68. An output that was not
    // grown, with volume 1000, falls outside it.
    EXPECT_NEAR(EnclosedVolume(*healed[0]), grown * grown * grown, 0.06 * grown * grown * grown);

    // The report: the resolution and where it came from (the dialog, which
    // was not changed: remembered by an earlier test or the default), the
    // time, then the input's and the output's counts.
    const auto messages = m_ui->GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type & MB_ICONINFORMATION, MB_ICONINFORMATION);
    const std::wstring& report = messages[0].text;
    // rfind from position 0 finds the text only at the very start. The prefix is seven characters
    // long, which is where the comparison below begins to read the source of the resolution.
    EXPECT_EQ(report.rfind(L"解像度\t50（", 0), 0u) << CString(report).ToUtf8();
    const size_t time = report.find(L"）\n処理時間（");
    ASSERT_NE(time, std::wstring::npos) << CString(report).ToUtf8();
    EXPECT_TRUE(report.compare(7, time - 7, L"既定値") == 0 || report.compare(7, time - 7, L"前回の値") == 0)
        << CString(report).ToUtf8();
    // A binary STL stores 36 separate corners for the cube's 12 triangles. The count of 8 shows
    // that equal corners were joined on reading.
    EXPECT_NE(report.find(L"[sec]\n-------------------------------\nヒーリング前\n頂点数\t8\n三角形数\t12\nフリーエッジ数\t0\n"
                          L"縮退三角形数\t0\n自己干渉三角形数\t0\n-------------------------------\nヒーリング後\n頂点数\t"),
              std::wstring::npos)
        << CString(report).ToUtf8();
    EXPECT_NE(report.find(L"三角形数\t" + std::to_wstring(check.GetTriangleCount()) + L"\n"), std::wstring::npos);
}

TEST_F(HealJobTest, DefectsOfTheInputAreCountedAndGoneInTheOutput)
{
    // Two boxes through each other, and a third with one face missing.
    auto open = Box(ON_3dPoint(20, 0, 0), ON_3dPoint(26, 6, 6));
    auto triangles = open->GetModifiableVertexIndexArray();
    // Dropping the last two of the box's twelve triangles opens one square face, which leaves the
    // four free edges expected in the report.
    triangles->resize(triangles->size() - 2);
    const std::wstring path = Write("parts.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 4, 4)),
                                                  Box(ON_3dPoint(3, -3, -3), ON_3dPoint(7, 7, 7)), open});
    ASSERT_TRUE(Run(path, L"100"));
    // The parts span 26 x 10 x 10. The resolution of 100 goes to the longest side and the others
    // get 100 * 10 / 26, about 38. Unequal numbers are all written into the name, while a cube's
    // shows one.
    const auto healed = Read("parts_heal_100x38x38.stl");
    // Checking an empty list would give zero for each count and let the expectations below pass on
    // nothing.
    ASSERT_FALSE(healed.empty());
    const MeshCheckResult output = Check(healed);
    EXPECT_EQ(output.GetFreeEdgeCount(), 0u);
    EXPECT_EQ(output.GetSelfIntersectingTriangleCount(), 0u);
    EXPECT_EQ(output.GetDegenerateTriangleCount(), 0u);

    const std::wstring report = m_ui->GetMessages().at(0).text;
    const size_t input = report.find(L"フリーエッジ数\t");
    ASSERT_NE(input, std::wstring::npos);
    // The first match belongs to the input, whose block comes first. The ten characters are the
    // seven of the label, the tab, the digit and the line break.
    EXPECT_EQ(report.compare(input, 10, L"フリーエッジ数\t4\n"), 0) << CString(report).ToUtf8();
    // The self-intersection count ends a block, and the input's block is followed by a dashed
    // line. A zero there would mean the crossing boxes went unnoticed.
    EXPECT_EQ(report.find(L"自己干渉三角形数\t0\n-"), std::wstring::npos) << CString(report).ToUtf8();
}

TEST_F(HealJobTest, OnlyTheOuterOfNestedShellsIsKept)
{
    const std::wstring path = Write("nested.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)),
                                                   Box(ON_3dPoint(3, 3, 3), ON_3dPoint(7, 7, 7))});
    ASSERT_TRUE(Run(path, L"50"));
    const auto healed = Read("nested_heal_50.stl");
    ASSERT_EQ(healed.size(), 1u);
    // One shell only: every vertex lies near the outer box.
    ON_BoundingBox box;
    healed[0]->CalcBoundingBox(box);
    EXPECT_LT(box.m_min.x, 0.0);
    EXPECT_GT(box.m_max.x, 10.0);
    for (const ON_3dPoint& v : *healed[0]->GetVertexArray()) {
        // The distance from the vertex to the nearest side of the bounding box. The outer shell
        // stays close to zero, while a leftover inner shell around 3 to 7 would have vertices
        // about 3 deep and fail the limit of 1.
        const double inset = std::min({v.x - box.m_min.x, box.m_max.x - v.x, v.y - box.m_min.y, box.m_max.y - v.y,
                                       v.z - box.m_min.z, box.m_max.z - v.z});
        ASSERT_LT(inset, 1.0) << v.x << " " << v.y << " " << v.z;
    }
}

TEST_F(HealJobTest, StopDuringVoxelisationEndsWithoutOutputOrReportAndSaysWhy)
{
    const std::wstring path = Write("cube.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10))});
    // Stop as soon as a display with a Stop button shows: the distances of a
    // cube can be done before a display's second look.
    m_ui->RequestStop();
    // The dialog is still answered, with 500, so the stop falls into the work that follows it.
    EXPECT_FALSE(Run(path, L"500"));
    EXPECT_EQ(MessageTexts(),
              std::vector<std::wstring>{L"ポリゴンヒーリングを中止しました\n" + path + L": 中止が指示されました"});
    EXPECT_EQ(Files(), std::vector<std::string>{"cube.stl"});
}

TEST_F(HealJobTest, AnUnwritableOutputShowsTheSaveMessageAndNoReport)
{
    const std::wstring path = Write("cube.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10))});
    // The output name is taken by a folder, so the file cannot be written.
    fs::create_directory(m_dir / "cube_heal_50.stl");
    EXPECT_FALSE(Run(path, L"50"));
    const auto texts = MessageTexts();
    // The save message names the output path, unlike the other failures, which name the input.
    const std::wstring output = CString::FromUtf8((m_dir / "cube_heal_50.stl").string()).GetString();
    // The failure is the one message: no report follows it.
    EXPECT_EQ(texts, std::vector<std::wstring>{L"STLファイル保存に失敗しました\n" + output +
                                               L": ファイルを作れません（同じ名前のフォルダーがあります）"});
}

// Two tiny cubes far apart, each far smaller than a voxel: the surface at the
// healing level lies around each of them, so each becomes a small closed
// piece, written clean (no cutting plane through the voxel centres needs to
// meet them).
TEST_F(HealJobTest, PartsSmallerThanAVoxelHealIntoAClosedPieceEach)
{
    // The parts lie 2e6 apart, so at resolution 50 a voxel is over 40000 wide. Binary STL
    // coordinates are 32-bit floats with steps of 0.125 near 2e6, so the second cube's corners all
    // round to one point in the file.
    const std::wstring path = Write("specks.stl", {Box(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-6, 1e-6, 1e-6)),
                                                   Box(ON_3dPoint(2e6, 2e6, 2e6), ON_3dPoint(2e6 + 1e-6, 2e6 + 1e-6,
                                                                                             2e6 + 1e-6))});
    EXPECT_TRUE(Run(path, L"50"));
    for (const std::wstring& text : MessageTexts())
        EXPECT_EQ(text.find(L"失敗"), std::wstring::npos) << CString(text.c_str()).ToUtf8();
    const auto healed = Read("specks_heal_50.stl");
    // The file reads back as a single mesh however many shells it holds, so the pieces are counted
    // after dividing it by connected group.
    ASSERT_EQ(healed.size(), 1u);
    const MeshCheckResult check = Check(healed);
    EXPECT_GT(check.GetTriangleCount(), 0u);
    ExpectClean(check);
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> pieces;
    Vy::MeshUtil::DivideMeshPrimitivesByGroup(healed.front(), pieces);
    EXPECT_EQ(pieces.size(), 2u);
}

} // namespace
