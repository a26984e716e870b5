// The topology check: which bodies it looks at, how it classifies their
// edges, and what the command shows.
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/BrepStrings.h"
#include "core/framework/VyxCheckBrepTopologyCommand.h"
#include "core/base/StringUtil.h"
#include "core/framework/VycHighlightTool.h"
#include "core/view/VycTool.h"
#include "core/drawer/VycPickFilter.h"
#include "core/document/VywDocument.h"
#include "tests/core/brep/BrepShapes.h"
#include "tests/core/framework/FrameworkFixtures.h"

namespace Vy::Test {
namespace {

using EdgeList = std::vector<boost::intrusive_ptr<VymEdge>>;

// Compares by identity and without regard to order; an edge listed twice shows up once, so counts
// are checked on the lists themselves. The raw pointers own nothing and hold only while the edges
// live.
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
    // Both loops step from 1 to 2, which makes that edge a same-direction one. The other three
    // sides of each square have one use, giving the 3 + 3 = 6 free edges expected below.
    Polyhedron sheet = MakePolyhedron(*model, points, {{0, 1, 2, 3}, {1, 2, 5, 4}}, body);
    Polyhedron cube = MakePolyhedron(*model, kCubePoints, kCubeFaces, body);

    BrepEdgeUse use = ClassifyEdgeUse({body});
    EXPECT_EQ(SetOf(use.sameDirection), std::set<VymEdge*>{sheet.Edge(1, 2).get()});
    EXPECT_EQ(use.free.size(), 6u);
    EXPECT_TRUE(use.multiple.empty());

    Polyhedron fin = MakePolyhedron(*model, points, {{1, 6, 7, 2}}, body);
    // The fin uses its own edge 1-2: hand it the sheet's.
    auto finCoEdge = fin.faces[0]->GetLoops().front()->GetTEdges().back();
    // The loop 1-6-7-2 closes with the side from 2 back to 1, hence back() above. With the sheet's
    // edge in its place that edge has three uses and counts as multiple only, although two of them
    // still run the same way. Sides 1-6, 6-7 and 7-2 add three free edges.
    finCoEdge->SetEdge(sheet.Edge(1, 2));
    use = ClassifyEdgeUse({body});
    EXPECT_EQ(SetOf(use.multiple), std::set<VymEdge*>{sheet.Edge(1, 2).get()});
    EXPECT_TRUE(use.sameDirection.empty());
    EXPECT_EQ(use.free.size(), 6u + 3u);

    // A body counted twice classifies its edges twice.
    EXPECT_EQ(ClassifyEdgeUse({body, body}).free.size(), 2 * (6u + 3u));
    // The cube alone is closed and consistent.
    auto cubeBody = model->Create<VymBody>();
    // The cube's faces go into a body of their own, so that the sheet's and the fin's edges stay
    // out of the result.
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
    // One entry comes from the path WorkBody set up and one from the second visible instance. The
    // hidden instance holds the same body but adds no third.
    EXPECT_EQ(CollectVisibleBodies(model), (std::vector<boost::intrusive_ptr<VymBody>>{body, body}));

    // Hiding the root cuts off every path below it, though the instances under it keep their own
    // visible flag.
    model->GetRootInstance()->SetVisible(false);
    EXPECT_TRUE(CollectVisibleBodies(model).empty());
    EXPECT_TRUE(CollectVisibleBodies(nullptr).empty());
}

// Puts a model, its document and a scripted view together under the hidden main frame, with
// English resources because the tests compare whole message texts.
class TopologyCommandTest : public VyTest::FrameworkTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: it loads the frame that becomes the view's parent.
        FrameworkTest::SetUp();
        m_language = GetResourceLanguage();
        SetResourceLanguage(ResourceLanguage::English);
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        document.SetVymModel(model);
        document.AddView(&view);
    }
    void TearDown() override
    {
        // The resource language outlives the fixture, so the one found at set-up is put back for
        // later tests.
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
    MakePolyhedron(*model, kCubePoints, kCubeFaces, WorkBody(*model));
    VyxCheckBrepTopologyCommand(&view).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"No free edges and multipled edges found."});
}

// What one highlight step showed: the guide text, the red polylines, and
// whether any kind of shape could be picked.
struct Step
{
    std::wstring text;
    size_t polylines = 0;
    // Stays true when there are no polylines at all, so it means something only together with the
    // count.
    bool allRed = true;
    bool pickable = false;
};

// DoCommand does not return until the highlight steps are answered, so the test acts from inside
// its message loop: a posted action records the step on show, then posts the key that ends it.
TEST_F(TopologyCommandTest, EachFoundClassIsShownInRedUntilEnterOrEscape)
{
    // An open square (four free edges) with a fin of three faces on its edge
    // 1-2 (a multiple edge); the fin's edge 2-7 has no curve: counted, not drawn.
    const std::vector<ON_3dPoint> points{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 1, 0),
                                         ON_3dPoint(0, 1, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(2, 1, 0),
                                         ON_3dPoint(1, 0, 1), ON_3dPoint(1, 1, 1)};
    Polyhedron sheet = MakePolyhedron(*model, points, {{0, 1, 2, 3}, {1, 4, 5, 2}}, WorkBody(*model));
    Polyhedron fin = MakePolyhedron(*model, points, {{1, 6, 7, 2}}, WorkBody(*model));
    fin.faces[0]->GetLoops().front()->GetTEdges().back()->SetEdge(sheet.Edge(1, 2));
    // Edge 7-2 stays among the nine free edges in the text, while only eight polylines can be
    // drawn.
    fin.Edge(7, 2)->EraseCurve();
    const BrepEdgeUse use = ClassifyEdgeUse(CollectVisibleBodies(model));
    ASSERT_EQ(use.free.size(), 9u);
    ASSERT_EQ(use.multiple.size(), 1u);
    // With no same-direction edges there are just two steps to answer, the free edges and then the
    // multiple one.
    ASSERT_TRUE(use.sameDirection.empty());

    struct Case
    {
        std::vector<UINT> keys; // one per step, in order
        std::vector<std::wstring> texts;
        std::vector<size_t> polylines;
    };
    const std::wstring freeText = L"9 Free edges found. Press \nEnter to continue. Press ESC to exit.";
    const std::wstring multipleText = L"1 multiple edges found.Press \nEnter to continue. Press ESC to exit.";
    const Case cases[] = {
        {{VK_RETURN, VK_RETURN}, {freeText, multipleText}, {8, 1}},
        {{VK_ESCAPE}, {freeText}, {8}},
        {{VK_RETURN, VK_ESCAPE}, {freeText, multipleText}, {8, 1}},
    };
    struct EarlierTool : VycTool
    {
    };
    auto earlier = std::make_shared<EarlierTool>();
    for (const Case& c : cases)
    {
        view.SetCurrentTool(earlier);
        std::vector<Step> steps;
        // A named std::function, because the action posts itself again. It captures by reference,
        // which holds since DoCommand returns before these locals go.
        std::function<void()> answer = [&] {
            Step step;
            // If another tool is current, the step keeps its empty text and the comparison below
            // fails.
            if (auto tool = std::dynamic_pointer_cast<VycHighlightTool>(view.GetCurrentTool()))
            {
                step.text = tool->GetGuideMessage();
                step.polylines = tool->GetPolylines().size();
                for (const auto& polyline : tool->GetPolylines())
                    step.allRed = step.allRed && polyline.second == ON_Color(255, 0, 0, 255);
                const VycPickFilter& f = *tool->GetPickFilter();
                step.pickable = f.m_bFace || f.m_bEdge || f.m_bVertex || f.m_bCurve || f.m_bAnnotation ||
                                f.m_bMesh || f.m_bPointSet || f.m_bVolume;
            }
            // The number of steps recorded so far is the index of this step's key. For two Enter
            // keys, the first run takes keys[0] and posts another run as 1 < 2; the second takes
            // keys[1] and posts none.
            const UINT key = steps.size() < c.keys.size() ? c.keys[steps.size()] : VK_ESCAPE;
            steps.push_back(step);
            // Posted ahead of the next action, so the loop handles the key and moves on to the
            // next step before that action looks at the tool.
            view.PostMessage(WM_KEYDOWN, key, 1);
            if (key == VK_RETURN && steps.size() < c.keys.size())
                actions.Post(answer);
        };
        actions.Post(answer);
        VyxCheckBrepTopologyCommand(&view).DoCommand();
        EXPECT_TRUE(ui->GetMessageTexts().empty());
        // Must stop the test on a mismatch, as the loop below indexes the expected values by step.
        ASSERT_EQ(steps.size(), c.texts.size());
        for (size_t i = 0; i < steps.size(); ++i)
        {
            EXPECT_EQ(steps[i].text, c.texts[i]) << i;
            EXPECT_EQ(steps[i].polylines, c.polylines[i]) << i;
            EXPECT_TRUE(steps[i].allRed) << i;
            EXPECT_FALSE(steps[i].pickable) << i;
        }
        EXPECT_EQ(view.GetCurrentTool(), earlier) << "the earlier tool comes back";
    }
    view.SetCurrentTool(nullptr);
}

TEST_F(TopologyCommandTest, AViewWithoutAModelOrNoViewChecksNothing)
{
    // A single face has only free edges, so the command would find something if it reached this
    // model.
    MakePolyhedron(*model, kCubePoints, {kCubeFaces[0]}, WorkBody(*model));
    VyTest::ScriptedView orphan; // in no document
    ASSERT_TRUE(orphan.Create(nullptr, L"orphan", WS_CHILD, RECT{0, 0, 40, 30}, &frame, 0));
    VyxCheckBrepTopologyCommand(&orphan).DoCommand();
    VyxCheckBrepTopologyCommand(nullptr).DoCommand();
    // The local view goes before the frame does, so its window is closed here.
    orphan.DestroyWindow();
    // Two equal messages, one for each of the two commands.
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>(2, L"No free edges and multipled edges found."));
}

// Runs without the fixture and so saves and restores the language itself. The checks are EXPECTs,
// which let a failing test still reach the restoring line.
TEST(BrepStrings, TheGuideTextsCarryTheEdgeCount)
{
    const ResourceLanguage language = GetResourceLanguage();
    SetResourceLanguage(ResourceLanguage::English);
    EXPECT_EQ(LoadResourceString(IDS_FREE_EDGES_FOUND), L"%d Free edges found. Press \nEnter to continue. Press ESC to exit.");
    SetResourceLanguage(ResourceLanguage::Japanese);
    EXPECT_EQ(LoadResourceString(IDS_NO_FREE_OR_MULTIPLE_EDGES),
              L"\u30D5\u30EA\u30FC\u30A8\u30C3\u30B8\u304A\u3088\u3073\u591A\u91CD\u30A8\u30C3\u30B8\u306F\u5B58\u5728\u3057\u307E\u305B\u3093\u3067\u3057\u305F");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the count. It runs on the Japanese texts, the language set last.
    for (UINT id : {IDS_FREE_EDGES_FOUND, IDS_SAME_DIRECTION_EDGES_FOUND, IDS_MULTIPLE_EDGES_FOUND})
        EXPECT_EQ(LoadResourceString(id).rfind(L"%d", 0), 0u) << id;
    SetResourceLanguage(language);
}

} // namespace
} // namespace Vy::Test
