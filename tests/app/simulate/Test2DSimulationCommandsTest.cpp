#include "app/simulate/LoopDrawing.h"
#include "app/simulate/Test2DSimulationCommands.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymPolyline.h"
#include "core/base/StringUtil.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/simulate/TimeReport.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::wstring>;

// The simulations read "loop.txt" from the current folder: each test runs
// in a fresh one.
class Simulation2DMenu : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        ProgramFrame::TearDown();
    }
    void WriteLoop(const std::string& text) { VyTest::WriteBytes(m_folder.File("loop.txt"), text); }
    std::vector<boost::intrusive_ptr<Vy::VymPolyline>> Polylines() const
    {
        Vy::VyaElementCollectVisitor<Vy::VymPolyline> collect;
        document.GetVymModel()->Traverse(collect);
        return collect.GetElements();
    }

private:
    VyTest::TempFolder m_folder;
    std::filesystem::path m_previous;
};

using SimulateTest::IsTimeReport;

} // namespace

// The envelope command draws the loop red and, after it, its envelope cyan:
// both closed, the envelope 100 points per corner; every run adds.
TEST_F(Simulation2DMenu, EnvelopeDrawsTheLoopAndItsEnvelope)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    WriteLoop("4\n0 0 5\n10 0 5\n10 10 5\n0 10 5\n");
    EXPECT_TRUE(IsTimeReport(Run(*view, 33076)));
    auto lines = Polylines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetColor(), ON_Color(255, 0, 0, 255));
    ASSERT_EQ(lines[0]->GetPoints().size(), 5u);
    EXPECT_EQ(lines[0]->GetPoints().front(), lines[0]->GetPoints().back());
    EXPECT_EQ(lines[0]->GetPoints()[1], ON_3dPoint(10, 0, 0)) << "z of the file is dropped";
    EXPECT_EQ(lines[1]->GetColor(), ON_Color(0, 255, 255, 255));
    EXPECT_EQ(lines[1]->GetPoints().size(), 4 * kEnvelopeArcPoints + 1);
    EXPECT_TRUE(IsTimeReport(Run(*view, 33076)));
    EXPECT_EQ(Polylines().size(), 4u);
}

// Deleting the last shape of the work body takes the work body away with
// its emptied parents; the simulations then draw into a new one instead of
// writing through the missing body.
TEST_F(Simulation2DMenu, DrawingAfterTheWorkBodyWasEmptiedAway)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    WriteLoop("4\n0 0 5\n10 0 5\n10 10 5\n0 10 5\n");
    EXPECT_TRUE(IsTimeReport(Run(*view, 33076)));
    for (const auto& line : Polylines())
        Vy::EraseShapeAndEmptyParents(line);
    ASSERT_TRUE(Polylines().empty());
    EXPECT_TRUE(IsTimeReport(Run(*view, 33076)));
    EXPECT_EQ(Polylines().size(), 2u);
    ASSERT_TRUE(document.GetVymModel()->GetWorkBody());
    EXPECT_EQ(document.GetVymModel()->GetWorkBody()->GetShapes().size(), 2u);
}

// A missing, short or negative-count file, a folder or a FIFO in its place,
// or a loop without corners, ends either command with the file and its
// reason in the program's language, and draws nothing.
TEST_F(Simulation2DMenu, UnreadableLoopsDrawNothing)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    enum class Kind { Missing, Text, Folder, Fifo };
    struct Case {
        const char* what;
        Kind kind;
        const char* file;
        UINT id;
        const wchar_t* reason;
    };
    const Case cases[] = {
        {"missing", Kind::Missing, nullptr, 33076, L"loop.txt: 開けません: ファイルまたはフォルダーがありません"},
        {"missing", Kind::Missing, nullptr, 33061, L"loop.txt: 開けません: ファイルまたはフォルダーがありません"},
        {"folder", Kind::Folder, nullptr, 33076, L"loop.txt: フォルダーです"},
        {"fifo", Kind::Fifo, nullptr, 33061, L"loop.txt: 通常のファイルではありません"},
        {"short", Kind::Text, "3 0 0 0 1 0 0", 33061, L"loop.txt: ループファイルが 3 点のうち 2 点の後で終わっているか、数値でないものを含んでいます"},
        {"negative count", Kind::Text, "-1 0 0 0", 33076, L"loop.txt: ループファイルの点の数が正の数ではありません: -1"},
        {"count not a number", Kind::Text, "x", 33076, L"loop.txt: ループファイルの点の数が整数ではありません: x"},
        {"empty", Kind::Text, "", 33061, L"loop.txt: ループファイルの先頭に点の数がありません"},
        {"collinear", Kind::Text, "3 0 0 0 1 1 0 2 2 0", 33076, L"ループに角が 3 つありません"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("loop.txt");
        if (c.kind == Kind::Text) {
            WriteLoop(c.file);
        } else if (c.kind == Kind::Folder) {
            std::filesystem::create_directory("loop.txt");
        } else if (c.kind == Kind::Fifo) {
            ASSERT_EQ(mkfifo("loop.txt", 0600), 0);
        }
        const Messages messages = Run(*view, c.id);
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_NE(messages.front().find(c.reason), std::wstring::npos)
            << c.what << ": " << Vy::CreateMBSString(messages.front());
        EXPECT_TRUE(Polylines().empty()) << c.what;
    }
}

// The expansion draws the loop, every step's edges (step 0 the circle of
// 3600 points, radius 10) and the result: with an obstacle inside the
// circle no ray meets it, so there are two steps and the result is the
// circle itself.
TEST_F(Simulation2DMenu, ExpansionDrawsEveryStep)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    WriteLoop("3\n-1 -1 0\n1 -1 0\n0 1 0\n");
    EXPECT_TRUE(IsTimeReport(Run(*view, 33061)));
    const auto lines = Polylines();
    ASSERT_EQ(lines.size(), 1 + 2 * 3600 + 1u);
    EXPECT_EQ(lines.front()->GetColor(), ON_Color(255, 0, 0, 255));
    EXPECT_EQ(lines.back()->GetColor(), ON_Color(0, 255, 255, 255));
    ASSERT_EQ(lines.back()->GetPoints().size(), 3601u);
    EXPECT_NEAR(lines.back()->GetPoints()[0].x, 10.0, 1e-12);
    EXPECT_NEAR(lines.back()->GetPoints()[900].y, 10.0, 1e-12);
    const auto& edge = lines[1]->GetPoints();
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0], ON_3dPoint(10, 0, 0));
}

// Edges are coloured by length from green (shortest) to blue (longest);
// equal edges are green.
TEST(RegistLoopCallbackOnStep, ColoursEdgesByLength)
{
    auto model = Vy::VymModel::CreateModel();
    RegistLoopCallbackOnStep observer(model);
    observer.OnStep({{0, 0}, {1, 0}, {1, 3}, {0, 3}}, 7); // lengths 1, 3, 1, 3
    observer.OnStep({{0, 0}, {2, 0}, {2, 2}, {0, 2}}, 8);
    Vy::VyaElementCollectVisitor<Vy::VymPolyline> collect;
    model->Traverse(collect);
    const auto& lines = collect.GetElements();
    ASSERT_EQ(lines.size(), 8u);
    const ON_Color green(0, 255, 0, 255), blue(0, 0, 255, 255);
    const ON_Color expected[] = {green, blue, green, blue, green, green, green, green};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(lines[i]->GetColor(), expected[i]) << i;
    EXPECT_EQ(lines[1]->GetPoints(), (std::vector<ON_3dPoint>{ON_3dPoint(1, 0, 0), ON_3dPoint(1, 3, 0)}));
    EXPECT_EQ(lines[3]->GetPoints(), (std::vector<ON_3dPoint>{ON_3dPoint(0, 3, 0), ON_3dPoint(0, 0, 0)}));
}
