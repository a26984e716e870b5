// The liquid-volume menu items on a box container: results as absolute
// values, the question about open meshes, the graph file, the items' state.
#include "app/simulate/CalcVolumeCommand.h"
#include "app/simulate/CalcVolumeDialog.h"
#include "app/simulate/LiquidVolumeCalculator.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestMeshes.h"
#include "tests/app/simulate/UnmeasurableMeshes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Messages = std::vector<std::wstring>;

class CalcVolume : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        dir = fs::temp_directory_path() / ("orvath-volume-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
        view = Open<CTarnwickView>(false);
    }
    void TearDown() override
    {
        ProgramFrame::TearDown();
        fs::remove_all(dir);
    }

    // A box 2 x 3 x 4 standing on z = 1 (volume 24), as one mesh shape of the
    // model; inward: its triangles turned; open: one triangle less.
    boost::intrusive_ptr<Vy::VymMesh> AddBox(bool inward, bool open)
    {
        boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
        box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 1), ON_3dPoint(2, 3, 5)));
        if (inward)
            box->ReverseFaces(false);
        if (open)
            box->DeleteFacetFaces({0});
        auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
        mesh->SetPrimitive(box);
        document.GetVymModel()->GetWorkBody()->AddShape(mesh);
        return mesh;
    }

    // The message of the run without its time ("... [t sec]").
    static std::wstring WithoutTime(const std::wstring& text) { return text.substr(0, text.find(L" [")); }

    fs::path dir;
    CTarnwickView* view = nullptr;
};

std::vector<std::string> Lines(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    std::string all = text.str(), line;
    for (size_t start = 0, end; start < all.size(); start = end + 2) {
        end = all.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(all.substr(start) + "<no CR LF>");
            break;
        }
        lines.push_back(all.substr(start, end - start));
    }
    return lines;
}

} // namespace

// Modes 0 to 2 on the box, outward and inward: the same positive answers.
// A value outside the dialog's range is refused and asked again.
TEST_F(CalcVolume, LevelAndVolumeQuestionsAnswerWithAbsoluteValues)
{
    struct Case {
        UINT id;
        std::vector<const wchar_t*> answers;   // the dialog's values, in order
        std::wstring text;                     // the result without its time
        double level;                          // a bisection's level (text "z"), within 0.01
    };
    const Case cases[] = {
        {33067, {}, L"volume 24.000000", 0.0},
        {33068, {L"2"}, L"volume 6.000000", 0.0},
        {33068, {L"5"}, L"volume 24.000000", 0.0},
        {33068, {L"1"}, L"volume 0.000000", 0.0},
        {33070, {L"12"}, L"z", 3.0},
        {33070, {L"0"}, L"z", 1.0},
        {33070, {L"24"}, L"z", 5.0},
    };
    for (bool inward : {false, true}) {
        auto mesh = AddBox(inward, false);
        for (const Case& c : cases) {
            for (const wchar_t* answer : c.answers)
                ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, answer}});
            const Messages shown = Run(*view, c.id);
            ASSERT_EQ(shown.size(), 1u) << c.id;
            EXPECT_NE(shown.front().find(L" sec]"), std::wstring::npos) << shown.front();
            const std::wstring text = WithoutTime(shown.front());
            if (c.text == L"z") {
                ASSERT_EQ(text.substr(0, 2), L"z ");
                EXPECT_NEAR(std::stod(text.substr(2)), c.level, 0.01) << c.answers.front() << " inward " << inward;
            } else {
                EXPECT_EQ(text, c.text) << c.id << " inward " << inward;
            }
        }
        document.GetVymModel()->GetWorkBody()->EraseShape(mesh);
    }
    AddBox(false, false);
    ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"5.5"}});
    ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"3"}});
    const Messages shown = Run(*view, 33068);
    ASSERT_EQ(shown.size(), 2u) << "the range check's message, then the result";
    EXPECT_EQ(WithoutTime(shown.back()), L"volume 12.000000");
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, 33070).empty()) << "Cancel ends without a result";
}

// The container is the model's bodies, each once: a unit box whose body is
// shown by two instances measures 1, and the answers of modes 0 to 2 say
// that a shape shown more than once counts once; one instance, no such word.
TEST_F(CalcVolume, ABodyShownTwiceCountsOnceAndTheAnswerSaysSo)
{
    const auto model = document.GetVymModel();
    auto body = model->Create<Vy::VymBody>();
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    auto mesh = model->Create<Vy::VymMesh>();
    mesh->SetPrimitive(box);
    body->AddShape(mesh);
    auto once = model->Create<Vy::VymInstance>();
    once->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(once, false);
    const auto answer = [&](UINT id) {
        if (id != 33067)
            ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"0.5"}});
        const Messages shown = Run(*view, id);
        return shown.size() == 1 ? shown.front() : L"(" + std::to_wstring(shown.size()) + L" messages)";
    };
    for (UINT id : {33067u, 33068u, 33070u})
        EXPECT_EQ(answer(id).find(CalcVolumeText::kCountedOnce), std::wstring::npos) << id;

    auto again = model->Create<Vy::VymInstance>();
    again->SetChildBody(body);
    ON_Xform shift;
    shift.Translation(3, 0, 0);
    again->SetTransform(shift);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(again, false);
    const std::wstring total = answer(33067);
    EXPECT_EQ(WithoutTime(total), L"volume 1.000000");
    EXPECT_NE(total.find(CalcVolumeText::kCountedOnce), std::wstring::npos) << total;
    for (UINT id : {33068u, 33070u})
        EXPECT_NE(answer(id).find(CalcVolumeText::kCountedOnce), std::wstring::npos) << id;
}

// An open mesh: its free edges are marked and the user asked; No ends the
// run without a result, Yes measures anyway.
TEST_F(CalcVolume, OpenMeshesAskFirst)
{
    AddBox(false, true);
    ui->QueueMessageBoxAnswer(IDNO);
    Messages shown = Run(*view, 33067);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front(), L"ポリゴンが閉じていないため正しく計算できない可能性があります\n続行しますか？");
    EXPECT_TRUE(view->GetCurrentTool()) << "the free edges are shown";
    ui->QueueMessageBoxAnswer(IDYES);
    shown = Run(*view, 33067);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back().substr(0, 7), L"volume ");
}

// A container whose volume is no number: a corner that is not a number or
// is infinite, or a box so large (1e120 across) that its volume passes the
// largest double. Every item says why, in the program's language, before it
// asks anything, shows no number, and leaves the mesh, the document, the
// view's tool and its symbol model as they were.
TEST_F(CalcVolume, AContainerThatCannotBeMeasuredIsRefusedByEveryItem)
{
    const std::shared_ptr<Vy::VycTool> tool = view->GetCurrentTool();
    for (const VolumeTest::UnmeasurableMesh& c : VolumeTest::UnmeasurableMeshes(1.0)) {
        const boost::intrusive_ptr<Vy::VyaMesh>& box = c.mesh;
        const std::vector<ON_3dPoint> corners = *box->GetVertexArray();
        auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
        mesh->SetPrimitive(box);
        document.GetVymModel()->GetWorkBody()->AddShape(mesh);
        document.SetModifiedFlag(FALSE);
        for (UINT id : {33067u, 33068u, 33070u, 33072u, 33093u}) {
            const size_t dialogs = ui->GetDialogs().size(), files = ui->GetFileDialogs().size();
            EXPECT_EQ(Run(*view, id), Messages{c.text}) << c.name << " " << id;
            EXPECT_EQ(ui->GetDialogs().size(), dialogs) << c.name << " " << id;
            EXPECT_EQ(ui->GetFileDialogs().size(), files) << c.name << " " << id;
            EXPECT_EQ(view->GetCurrentTool(), tool) << c.name << " " << id;
        }
        ASSERT_EQ(box->GetVertexArray()->size(), corners.size());
        EXPECT_EQ(std::memcmp(box->GetVertexArray()->data(), corners.data(), corners.size() * sizeof(ON_3dPoint)), 0)
            << c.name;
        EXPECT_FALSE(document.IsModified()) << c.name;
        if (view->GetSymbolModel()) {
            EXPECT_TRUE(view->GetSymbolModel()->GetWorkBody()->GetShapes().empty()) << c.name;
        }
        document.GetVymModel()->GetWorkBody()->EraseShape(mesh);
    }
}

// The graph: 1003 CR LF lines, flat before and after the mesh, signed
// volumes; an unwritable file is reported instead of a time.
TEST_F(CalcVolume, GraphFileHoldsSignedVolumesAgainstLevels)
{
    for (bool inward : {false, true}) {
        auto mesh = AddBox(inward, false);
        const fs::path path = dir / (inward ? "inward.tsv" : "outward.tsv");
        ui->QueueFileAnswer(IDOK, path.wstring());
        const Messages shown = Run(*view, 33072);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().substr(shown.front().size() - 4), L" sec");
        const std::vector<std::string> lines = Lines(path);
        ASSERT_EQ(lines.size(), 1003u);
        const std::string sign = inward ? "-" : "";
        EXPECT_EQ(lines[0], "0.996\t0");
        EXPECT_EQ(lines[1], "1\t0");
        EXPECT_EQ(lines[251], "2\t" + sign + "6");
        EXPECT_EQ(lines[501], "3\t" + sign + "12");
        EXPECT_EQ(lines[1001], "5\t" + sign + "24");
        EXPECT_EQ(lines[1002], "5.004\t" + sign + "24");
        document.GetVymModel()->GetWorkBody()->EraseShape(mesh);
    }
    AddBox(false, false);
    const fs::path full = dir / "full.tsv";
    ui->QueueFileAnswer(IDOK, full.wstring());
    {
        Vy::Test::FileSizeLimit limit(1000);   // the disk fills part way through
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(Run(*view, 33072), Messages{L"体積グラフ出力に失敗しました\n" + full.wstring() +
                                              L"\nファイルの大きさの上限を超えました"});
    }
    EXPECT_FALSE(fs::exists(full)) << "no half-written graph is left";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "nor a temporary file";
}

// The graph's levels are measured on several threads: its rows are still the
// single queries' answers, in level order, whatever the thread count.
TEST(VolumeGraph, RowsAreTheQueriesInLevelOrderOnAnyNumberOfThreads)
{
    const TestMeshes::MeshPtr sphere = TestMeshes::MakeSphere(ON_3dPoint(3, 4, 5), 2.0, 5);
    const LiquidVolumeCalculator calculator(sphere->GetVertexArray().get(), sphere->GetVertexIndexArray().get());
    const ON_Interval range = calculator.GetZRange();
    std::ostringstream expected;
    expected.imbue(std::locale::classic());
    expected.precision(6);
    expected << range.ParameterAt(-0.001) << "\t0\r\n";
    for (int i = 0; i <= 1000; ++i)
        expected << range.ParameterAt(i / 1000.0) << '\t' << calculator.CalcVolumeBelow(range.ParameterAt(i / 1000.0))
                 << "\r\n";
    expected << range.ParameterAt(1.001) << '\t' << calculator.CalcTotalVolume() << "\r\n";
    const int before = omp_get_max_threads();
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        std::ostringstream graph;
        EXPECT_TRUE(WriteVolumeGraph(graph, calculator, range));
        EXPECT_EQ(graph.str(), expected.str()) << threads << " threads";
    }
    omp_set_num_threads(before);
}

// The items are enabled while the model has a mesh; a model of point sets
// alone, or an empty one, disables them.
TEST_F(CalcVolume, ItemsNeedAMesh)
{
    const auto enabled = [this](UINT id) {
        CCmdUI item(id);
        EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &item, nullptr));
        return item.IsEnabled();
    };
    for (UINT id : {33067u, 33068u, 33070u, 33072u})
        EXPECT_FALSE(enabled(id)) << id;
    auto points = document.GetVymModel()->Create<Vy::VymPointSet>();
    document.GetVymModel()->GetWorkBody()->AddShape(points);
    EXPECT_FALSE(enabled(33067));
    AddBox(false, false);
    for (UINT id : {33067u, 33068u, 33070u, 33072u})
        EXPECT_TRUE(enabled(id)) << id;
}
