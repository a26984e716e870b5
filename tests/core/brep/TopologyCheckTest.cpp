// The topology check: which bodies it looks at, how it classifies their
// edges, and what the command shows.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/BrepStrings.h"
#include "core/brep/VyxCheckBrepTopologyCommand.h"
#include "core/framework/StringUtil.h"
#include "core/framework/VywDocument.h"
#include "tests/core/brep/BrepShapes.h"
#include "tests/core/framework/FrameworkFixtures.h"

namespace Vy::Test {
namespace {

using EdgeList = std::vector<boost::intrusive_ptr<VymEdge>>;

// Reduces a list to the raw pointers of its edges, so that a comparison ignores the order in which
// the edges were found. Repeats collapse as well, so a check on how many there are has to read the
// list itself. The pointers own nothing and hold only while the edges live.
std::set<VymEdge*> SetOf(const EdgeList& edges)
{
    std::set<VymEdge*> set;
    for (const auto& edge : edges)
        set.insert(edge.get());
    return set;
}

TEST(ClassifyEdgeUse, FreeSameDirectionAndMultipleEdgesAreToldApart)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    // Three squares on the edge 1-2: the first two run it the same way, the
    // third against them; plus a closed cube elsewhere.
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                         ON_3dPoint(0, 1, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0),
                                         ON_3dPoint(1, 0, 1), ON_3dPoint(1, 1, 1)};
    // Both faces run from point 1 to point 2, so their shared edge is used twice in one direction.
    // The other three sides of each square have a single use, which gives the 3 + 3 = 6 free edges
    // expected below.
    Polyhedron sheet = MakePolyhedron(*model, points, {{0, 1, 2, 3}, {1, 2, 5, 4}}, body);
    Polyhedron cube = MakePolyhedron(*model, kCubePoints, kCubeFaces, body);

    BrepEdgeUse use = ClassifyEdgeUse({body});
    EXPECT_EQ(SetOf(use.sameDirection), std::set<VymEdge*>{sheet.Edge(1, 2).get()});
    EXPECT_EQ(use.free.size(), 6u);
    EXPECT_TRUE(use.multiple.empty());

    Polyhedron fin = MakePolyhedron(*model, points, {{1, 6, 7, 2}}, body);
    // The fin uses its own edge 1-2: hand it the sheet's.
    auto finCoEdge = fin.faces[0]->GetLoops().front()->GetTEdges().back();
    finCoEdge->SetEdge(sheet.Edge(1, 2));
    use = ClassifyEdgeUse({body});
    // With three uses the edge counts as multiple and leaves the same-direction list, although two
    // of its uses still run the same way. The fin's sides 1-6, 6-7 and 7-2 add the three free
    // edges.
    EXPECT_EQ(SetOf(use.multiple), std::set<VymEdge*>{sheet.Edge(1, 2).get()});
    EXPECT_TRUE(use.sameDirection.empty());
    EXPECT_EQ(use.free.size(), 6u + 3u);

    // A body counted twice classifies its edges twice.
    EXPECT_EQ(ClassifyEdgeUse({body, body}).free.size(), 2 * (6u + 3u));
    // The cube alone is closed and consistent.
    auto cubeBody = model->Create<VymBody>();
    for (const auto& face : cube.faces)
        cubeBody->AddShape(face);
    EXPECT_TRUE(ClassifyEdgeUse({cubeBody}).IsEmpty());
}

TEST(CollectVisibleBodies, OnlyBodiesReachedThroughVisibleInstancesOncePerPath)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    auto assembly = model->GetRootInstance()->GetChildAssembly();
    auto hidden = model->Create<VymInstance>();
    hidden->SetVisible(false);
    hidden->SetChildBody(body);
    assembly->AddChildInstance(hidden, false);
    auto again = model->Create<VymInstance>();
    again->SetChildBody(body);
    assembly->AddChildInstance(again, false);
    // The body hangs in the tree three times: as the work body, under the hidden instance and
    // under the visible one. The hidden path adds nothing, and the other two give one entry each,
    // so the result is a list with a repeat and not a set.
    EXPECT_EQ(CollectVisibleBodies(model), (std::vector<boost::intrusive_ptr<VymBody>>{body, body}));

    // Hiding the root cuts off everything below it, even though the instance added last is itself
    // still visible.
    model->GetRootInstance()->SetVisible(false);
    EXPECT_TRUE(CollectVisibleBodies(model).empty());
    EXPECT_TRUE(CollectVisibleBodies(nullptr).empty());
}

class TopologyCommandTest : public VyTest::FrameworkTest
{
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // The language is saved before the assertion that may end SetUp early, because TearDown
        // runs even then and puts this value back.
        m_language = GetResourceLanguage();
        SetResourceLanguage(ResourceLanguage::English);
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        document.SetVymModel(model);
        document.AddView(&view);
    }
    void TearDown() override
    {
        SetResourceLanguage(m_language);
        FrameworkTest::TearDown();
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    VywDocument document;
    VyTest::ScriptedView view;
    ResourceLanguage m_language = ResourceLanguage::English;
};

TEST_F(TopologyCommandTest, AClosedShellIsReportedClean)
{
    // In a closed cube two faces run each edge in opposite directions, so none of the three kinds
    // of edge is found.
    MakePolyhedron(*model, kCubePoints, kCubeFaces, WorkBody(*model));
    VyxCheckBrepTopologyCommand(&view).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"No free edges and multipled edges found."});
}

TEST_F(TopologyCommandTest, FoundEdgesNeedTheGraphicalDebuggerToBeShown)
{
    // A single face leaves its four sides free, so the command has edges to show.
    MakePolyhedron(*model, kCubePoints, {kCubeFaces[0]}, WorkBody(*model));
    VyxCheckBrepTopologyCommand(&view).DoCommand();
    const auto texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"not built yet"), std::wstring::npos);
}

TEST(BrepStrings, TheGuideTextsCarryTheEdgeCount)
{
    // The language is put back on the last line. The checks between are EXPECTs, which carry on
    // after a failure, so that line is still reached.
    const ResourceLanguage language = GetResourceLanguage();
    SetResourceLanguage(ResourceLanguage::English);
    EXPECT_EQ(LoadResourceString(IDS_FREE_EDGES_FOUND), L"%d Free edges found. Press \nEnter to continue. Press ESC to exit.");
    SetResourceLanguage(ResourceLanguage::Japanese);
    EXPECT_EQ(LoadResourceString(IDS_NO_FREE_OR_MULTIPLE_EDGES),
              L"\u30D5\u30EA\u30FC\u30A8\u30C3\u30B8\u304A\u3088\u3073\u591A\u91CD\u30A8\u30C3\u30B8\u306F\u5B58\u5728\u3057\u307E\u305B\u3093\u3067\u3057\u305F");
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // each text begins with the count. The Japanese texts are the ones read here.
    for (UINT id : {IDS_FREE_EDGES_FOUND, IDS_SAME_DIRECTION_EDGES_FOUND, IDS_MULTIPLE_EDGES_FOUND})
        EXPECT_EQ(LoadResourceString(id).rfind(L"%d", 0), 0u) << id;
    SetResourceLanguage(language);
}

} // namespace
} // namespace Vy::Test
