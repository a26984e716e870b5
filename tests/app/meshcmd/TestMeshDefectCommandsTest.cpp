// The view's two defect tests: each marks exactly the elements its finder
// reports on the visible meshes of the view's model and reports the count.
#include "app/frame/DrawSelectedElementTool.h"
#include "core/drawer/MeshDefectFinders.h"
#include "app/frame/CTarnwickView.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "volume/simplify/SimplifyMeshDialog.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using Records = std::vector<Vy::VyvSelectionInfo>;

constexpr UINT kTestFreeEdges = 33079;
constexpr UINT kTestDegenerate = 33094;
constexpr UINT kDeleteUpper = 33129;
constexpr UINT kSimplify = 33087;

class DefectCommands : public ProgramFrameTest::ProgramFrame
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
        shapes.push_back(shape);
        return shape;
    }
    // The records of the tool the view shows.
    Records Marks(Vy::VyvView* view) const
    {
        const auto tool = std::dynamic_pointer_cast<DrawSelectedElementTool>(view->GetCurrentTool());
        EXPECT_TRUE(tool);
        return tool ? tool->GetRecords() : Records{};
    }
    static void ExpectSameRecords(const Records& actual, const Records& expected)
    {
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            EXPECT_TRUE(actual[i].IsSamePortion(expected[i])) << i;
    }

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
};

} // namespace

// An open box, a closed one and a mesh of two degenerate triangles sharing an
// edge beside a proper one: the free-edge test marks the free edges of the
// open meshes, the degenerate test the edges of the degenerate triangles,
// each record for record what the finders give; the counts are reported.
TEST_F(DefectCommands, EachTestMarksExactlyWhatItsFinderFinds)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {4}));
    Add(MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    Add(MakeMesh({{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {1, 1, 2}}, {{0, 1, 2}, {1, 2, 1}, {0, 1, 3}}));

    Records freeEdges;
    const size_t freeCount = FindMeshFreeEdges(shapes, &freeEdges);
    ASSERT_EQ(freeEdges.size(), 2u);
    EXPECT_EQ(Run(*view, kTestFreeEdges), std::vector<std::wstring>{L"フリーエッジ数 " + std::to_wstring(freeCount)});
    ExpectSameRecords(Marks(view), freeEdges);

    Records degenerate;
    size_t degenerateCount = 0;
    for (const auto& shape : shapes) {
        std::vector<size_t> triangles;
        degenerateCount += FindDegenerateTriangles(shape, triangles, &degenerate);
    }
    ASSERT_EQ(degenerateCount, 2u);
    EXPECT_EQ(Run(*view, kTestDegenerate), std::vector<std::wstring>{L"縮退三角形数 2"});
    ExpectSameRecords(Marks(view), degenerate);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// On a model without meshes both tests report 0 and clear the earlier marks.
TEST_F(DefectCommands, WithoutMeshesTheCountIsZeroAndEarlierMarksGo)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto open = Add(HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {0}));
    Run(*view, kTestFreeEdges);
    ASSERT_EQ(Marks(view).size(), 1u);
    document.GetVymModel()->GetWorkBody()->EraseShape(open);
    for (UINT id : {kTestFreeEdges, kTestDegenerate}) {
        const std::vector<std::wstring> texts = Run(*view, id);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts.front().substr(texts.front().size() - 2), L" 0") << id;
        EXPECT_TRUE(Marks(view).empty()) << id;
    }
}

// Marks name vertices by number: once their mesh changes (the cut renumbers
// the vertices, the reduction merges and renumbers them) they would sit
// between other vertices, so they go with the change, as a pick selection
// does. A drawing of the unchanged mesh keeps them.
TEST_F(DefectCommands, MarksGoOnceTheirMeshChanges)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const std::function<void()> changes[] = {
        [&] { Run(*view, kDeleteUpper); },
        [&] {
            ui->QueueDialogAnswer(IDOK, {{VyDicom::IDC_SIMPLIFY_RATE, L"50"}});
            Run(*view, kSimplify);
        },
    };
    const auto draw = [&] { view->DrawBitmap(CSize(32, 32), 1, view->GetBGColor(), false); };
    for (const auto& change : changes) {
        document.GetVymModel()->GetWorkBody()->EraseAllShapes();
        shapes.clear();
        Add(HealTest::WithoutTriangles(HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 3), {0}));
        Run(*view, kTestFreeEdges);
        draw();
        ASSERT_EQ(Marks(view).size(), 1u) << "the mesh as it was marked";
        change();
        draw();
        EXPECT_TRUE(Marks(view).empty());
    }
}
