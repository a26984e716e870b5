// The mesh topology check: its counting and the stops it shows.
#include "app/meshcmd/CheckMeshCommand.h"
#include "core/framework/VycHighlightTool.h"
#include "core/view/VyvWidgetHolder.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/core/framework/FrameworkFixtures.h"

#include "ui/CancelException.h"
#include "ui/ProgressStatusBase.h"

#include <gtest/gtest.h>

namespace {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;
using HealTest::MakeMesh;

// Short sides and flat triangles: a side of exactly 1e-12 is not short,
// collinear corners far from each other are flat, a repeated corner is a
// short side and not a flat triangle.
TEST(MeshTopologyFinders, ShortSidesAndFlatTriangles)
{
    struct Case
    {
        std::vector<ON_3dPoint> points;
        size_t shortSides;
        size_t flat;
    };
    const Case cases[] = {
        {{{0, 0, 0}, {1e-12, 0, 0}, {0, 1, 0}}, 0, 0},
        {{{0, 0, 0}, {0.5e-12, 0, 0}, {0, 1, 0}}, 1, 0},
        {{{0, 0, 0}, {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}}, 0, 1},
        {{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 1, 0},
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto mesh = MakeMesh(c.points, {{0, 1, 2}});
        std::vector<std::pair<ON_3dPoint, ON_3dPoint>> shortSides;
        std::vector<size_t> flat;
        FindShortSidesAndFlatTriangles(*mesh, shortSides, flat);
        EXPECT_EQ(shortSides.size(), c.shortSides) << c.points[1].x;
        EXPECT_EQ(flat.size(), c.flat) << c.points[1].x;
    }
}

// A side shared in the same direction is a multiple edge and not free; in
// opposite directions it is neither; a repeated corner (a, a) is free once.
TEST(MeshTopologyFinders, SideCounts)
{
    struct Case
    {
        std::vector<TI> triangles;
        size_t free;
        size_t multiple;
    };
    const Case cases[] = {
        {{{0, 1, 2}}, 3, 0},
        {{{0, 1, 2}, {0, 1, 3}}, 4, 1},
        {{{0, 1, 2}, {1, 0, 3}}, 4, 0},
        {{{0, 0, 1}}, 1, 0},
    };
    for (const Case& c : cases) {
        const auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, c.triangles);
        MeshSideCounts directed, undirected;
        const MeshTopologyCounts counts = CountMeshSides(*mesh, directed, undirected);
        EXPECT_EQ(counts.freeEdges, c.free) << c.triangles.size();
        EXPECT_EQ(counts.multipleEdges, c.multiple) << c.triangles.size();
    }
}

// The sorted search finds what the side maps count, and its progress runs
// to the total it set.
TEST(MeshTopologyFinders, SortedSearchAgreesWithTheSideMapsAndEndsItsProgress)
{
    const std::vector<std::vector<TI>> cases = {
        {{0, 1, 2}, {0, 1, 3}}, {{0, 1, 2}, {1, 0, 3}}, {{0, 0, 1}}, {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}, {}};
    for (const auto& triangles : cases) {
        const auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, triangles);
        MeshSideCounts directed, undirected;
        const MeshTopologyCounts expected = CountMeshSides(*mesh, directed, undirected);
        VyUI::ProgressStatusBase progress;
        const MeshTopologyFaults faults = FindMeshTopologyFaults(*mesh, &progress);
        EXPECT_EQ(faults.counts.freeEdges, expected.freeEdges) << triangles.size();
        EXPECT_EQ(faults.counts.multipleEdges, expected.multipleEdges) << triangles.size();
        EXPECT_EQ(faults.freeSides.size(), expected.freeEdges);
        EXPECT_EQ(faults.multipleSides.size(), expected.multipleEdges);
        EXPECT_EQ(progress.GetCurStep(), 4 * triangles.size()) << triangles.size();
        EXPECT_EQ(progress.GetTotalSteps(), std::max<uint64_t>(4 * triangles.size(), 1));
    }
}

// A view with a model of its own and the widget tree the debugger uses.
class ModelView : public VyTest::ScriptedView
{
public:
    ModelView()
    {
        m_widgetHolder.reset(OnCreateWidgetHolder());
        m_widgetHolder->SetView(this);
    }
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();

protected:
    boost::intrusive_ptr<Vy::VymModel> OnGetModel() const override { return model; }
};

class TopologyCheck : public VyTest::FrameworkTest
{
protected:
    struct Stop
    {
        std::wstring guide;
        size_t polylines;
    };
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 100, 80}, &frame, 0));
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        view.DestroyWindow();
        FrameworkTest::TearDown();
    }
    void Add(const HealTest::MeshPtr& mesh)
    {
        auto shape = view.model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        view.model->GetWorkBody()->AddShape(shape);
    }
    // Answers the stops with these keys in turn, recording each stop.
    void Answer(std::vector<UINT> keys) { Respond(std::make_shared<std::vector<UINT>>(std::move(keys)), 0); }
    void Respond(std::shared_ptr<std::vector<UINT>> keys, size_t i)
    {
        actions.Post([this, keys, i] {
            const auto tool = std::dynamic_pointer_cast<Vy::VycHighlightTool>(view.GetCurrentTool());
            ASSERT_TRUE(tool);
            stops.push_back({tool->GetGuideMessage(), tool->GetPolylines().size()});
            view.PostMessage(WM_KEYDOWN, (*keys)[i], 1);
            if (i + 1 < keys->size())
                Respond(keys, i + 1);
        });
    }

    ModelView view;
    std::vector<Stop> stops;
};

const std::wstring kGoOn = L"\nEnterで次へ進みます。終了するにはESCを押します。";

} // namespace

// Three meshes, numbered in the messages: a closed box gets the box; two
// triangles sharing a side the same way stop for free and multiple edges;
// a mesh with a repeated corner and collinear corners stops for its free
// edges, the short side and the flat triangle.
TEST_F(TopologyCheck, EachFaultKindStopsOncePerMesh)
{
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    Add(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}}));
    Add(MakeMesh({{0, 0, 0}, {0.1, 0.2, 0.3}, {0.3, 0.6, 0.9}, {5, 5, 5}, {6, 5, 5}}, {{0, 1, 2}, {3, 3, 4}}));
    Answer({VK_RETURN, VK_RETURN, VK_RETURN, VK_RETURN, VK_RETURN});
    CheckMeshCommand(&view).DoCommand();

    EXPECT_EQ(ui->GetMessageTexts(),
              std::vector<std::wstring>{L"メッシュ(1/3) - フリーエッジおよび多重エッジは存在しませんでした"});
    ASSERT_EQ(stops.size(), 5u);
    EXPECT_EQ(stops[0].guide, L"メッシュ(2/3) - 4個のフリーエッジが見つかりました。" + kGoOn);
    EXPECT_EQ(stops[0].polylines, 4u);
    EXPECT_EQ(stops[1].guide, L"メッシュ(2/3) - 1個の多重エッジが見つかりました。" + kGoOn);
    EXPECT_EQ(stops[1].polylines, 1u);
    EXPECT_EQ(stops[2].guide, L"メッシュ(3/3) - 4個のフリーエッジが見つかりました。" + kGoOn);
    EXPECT_EQ(stops[3].guide, L"メッシュ(3/3) - 1個の縮退エッジが見つかりました。" + kGoOn);
    EXPECT_EQ(stops[3].polylines, 1u);
    EXPECT_EQ(stops[4].guide, L"メッシュ(3/3) - 1個の縮退三角形が見つかりました。");
    EXPECT_EQ(stops[4].polylines, 3u);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A triangle naming a vertex past the array is told in the program's
// language, not in the library's English.
TEST_F(TopologyCheck, AnIndexPastTheVerticesIsToldInTheProgramsLanguage)
{
    Add(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 9}}));
    CheckMeshCommand(&view).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"頂点の数を超える頂点番号を持つ三角形があります"});
    EXPECT_FALSE(frame.IsCommandRunning());
}

// The search of each mesh runs under a progress dialog with a Stop button.
TEST_F(TopologyCheck, EachMeshIsSearchedUnderAProgressDialog)
{
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    CheckMeshCommand(&view).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
    const auto displays = ui->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 2u);
    for (const auto& display : displays) {
        EXPECT_EQ(display.title, L"位相チェック");
        EXPECT_TRUE(display.hasStopButton);
        ASSERT_FALSE(display.statuses.empty());
    }
    EXPECT_EQ(displays[1].statuses.back(), L"メッシュ(2/2) の位相を調べています...");
}

// A stop request ends the search at once (the dialog's Stop ends the whole
// check as Esc does).
TEST(MeshTopologyFinders, AStopRequestEndsTheSearch)
{
    const auto mesh = HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    VyUI::ProgressStatusBase progress;
    progress.RequestStop();
    EXPECT_THROW(FindMeshTopologyFaults(*mesh, &progress), VyUI::CancelException);
}

// Esc at a stop ends the whole check: no later stop, mesh or message.
TEST_F(TopologyCheck, EscEndsTheWholeCheck)
{
    Add(MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 1, 3}}));
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    Answer({VK_ESCAPE});
    CheckMeshCommand(&view).DoCommand();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].guide.substr(0, 9), L"メッシュ(1/2)");
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}
