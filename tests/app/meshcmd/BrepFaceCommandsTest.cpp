// The B-rep face collectors, the face check and the face count.
#include "core/brep/BrepFaceCollectors.h"
#include "app/meshcmd/BrepFaceCommands.h"
#include "app/frame/OptionDialogs.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using Vy::VymEdge;
using Vy::VymFace;
using EdgeList = std::vector<boost::intrusive_ptr<VymEdge>>;
using FaceList = std::vector<boost::intrusive_ptr<VymFace>>;

// The faces of the body's shapes, in order.
FaceList FacesOf(const Vy::VymBody& body)
{
    FaceList faces;
    for (const auto& shape : body.GetShapes())
        if (auto* face = Vy::RuntimeClassDownCast<VymFace>(shape.get()))
            faces.emplace_back(face);
    return faces;
}

// A new body under a new instance at the back of the model's root assembly.
boost::intrusive_ptr<Vy::VymBody> AddBody(Vy::VymModel& model)
{
    auto body = model.Create<Vy::VymBody>();
    auto instance = model.Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

} // namespace

// A loop's edges come in co-edge order, a seam edge twice, a co-edge
// without edge adds nothing; a face's edges come loop after loop.
TEST(BrepFaceCollectors, LoopAndFaceEdgesKeepOrderAndRepeats)
{
    auto model = Vy::VymModel::CreateModel();
    Vy::Test::Square square = Vy::Test::MakeSquare(*model);
    auto seam = model->Create<Vy::VymLoop>();
    for (size_t i : {1u, 3u, 1u})
        seam->AddTEdge(Vy::Test::MakeTEdge(*model, square.e[i], Vy::Test::Line2d(0, 0, 1, 0)));
    auto bare = model->Create<Vy::VymTEdge>();
    seam->AddTEdge(bare);

    EdgeList edges;
    CollectLoopEdges(seam, edges);
    EXPECT_EQ(edges, (EdgeList{square.e[1], square.e[3], square.e[1]}));

    square.face->AddLoop(seam);
    edges.assign(1, square.e[2]);
    CollectFaceEdges(square.face, edges);
    EXPECT_EQ(edges, (EdgeList{square.e[2], square.e[0], square.e[1], square.e[2], square.e[3], square.e[1],
                               square.e[3], square.e[1]}))
        << "appended after what the list held";

    CollectLoopEdges(nullptr, edges);
    CollectFaceEdges(nullptr, edges);
    EXPECT_EQ(edges.size(), 8u);
}

// Faces are found through nested assemblies, once per instance of their
// body; mesh shapes and proxy meshes add nothing.
TEST(BrepFaceCollectors, AllFacesCountEveryOccurrenceOfABody)
{
    auto model = Vy::VymModel::CreateModel();
    FaceList faces;
    CollectAllFaces(model, faces);
    EXPECT_TRUE(faces.empty());

    auto box = AddBody(*model);
    Vy::Test::MakeBox(*model, *box, ON_3dVector(1, 2, 3));
    box->AddShape(model->Create<Vy::VymMesh>());
    // The same body once more, two assemblies down.
    auto outer = model->Create<Vy::VymInstance>();
    auto assembly = model->Create<Vy::VymAssembly>();
    auto inner = model->Create<Vy::VymInstance>();
    inner->SetChildBody(box);
    assembly->AddChildInstance(inner, false);
    outer->SetChildAssembly(assembly);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(outer, false);

    CollectAllFaces(model, faces);
    const FaceList once = FacesOf(*box);
    ASSERT_EQ(once.size(), 6u);
    FaceList twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(faces, twice);
}

// The report lists each failed check with its greatest value (six
// decimals); the width line has no line break, so the seam text follows it
// on the same line.
TEST(BrepFaceCheckReport, ListsFailedChecksInOrder)
{
    struct Case
    {
        FaceCheckFindings found;
        const wchar_t* text;
    };
    FaceCheckFindings all;
    all.loopIntersection = all.edgeVertexGap = all.curveSurfaceGap = all.narrowSurface = all.seamFault = true;
    all.maxEdgeVertexGap = 0.5;
    all.maxCurveSurfaceGap = -1.0;
    all.maxSurfaceWidth = 0.01;
    all.maxSeamDistance = 2.25;
    FaceCheckFindings widthAndSeam;
    widthAndSeam.narrowSurface = widthAndSeam.seamFault = true;
    widthAndSeam.maxSurfaceWidth = 0.05;
    widthAndSeam.maxSeamDistance = 0.125;
    const Case cases[] = {
        {FaceCheckFindings{}, L"エラーなし"},
        {all, L"Loopに自己交差または内外交差あり\nEdge-Vertex間に離れあり：0.500000mm\n"
              L"Curve-Surface間に離れあり：-1.000000mm\nSurfaceが細すぎる：0.010000mm"
              L"同一Loop中に同じEdgeが2度使用されるが、母曲面が閉じていない：2.250000mm"},
        {widthAndSeam, L"Surfaceが細すぎる：0.050000mm同一Loop中に同じEdgeが2度使用されるが、母曲面が閉じていない："
                       L"0.125000mm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFaceCheckReport(c.found), c.text);
}

namespace {

// Two unit boxes in bodies of their own, picked in a scripted view.
class BrepFaceCheck : public VyTest::FrameworkTest
{
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 400, 300}, &frame, 0));
        for (auto& body : bodies) {
            body = AddBody(*model);
            Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 1, 1));
        }
        view.SetCurrentTool(previous);
    }
    void TearDown() override
    {
        view.SetCurrentTool(nullptr);
        FrameworkTest::TearDown();
    }
    // Moves the box's corner vertex at the origin up by `gap`: its three
    // edges' curves no longer end at it.
    void LiftOrigin(const Vy::VymBody& body, double gap)
    {
        for (const auto& face : FacesOf(body)) {
            EdgeList edges;
            CollectFaceEdges(face, edges);
            for (const auto& edge : edges)
                for (int end = 0; end < 2; ++end)
                    if (auto vertex = edge->GetVertex(end); vertex && vertex->GetPoint() == ON_3dPoint(0, 0, 0))
                        vertex->SetPoint(ON_3dPoint(0, 0, gap));
        }
    }
    // The next pick in the view picks these faces (and a non-face shape).
    void PickNext(const FaceList& faces)
    {
        view.picker = [faces, mesh = mesh](const CRect&) {
            std::vector<Vy::VyvSelectionInfo> records{Vy::VyvSelectionInfo({}, mesh)};
            for (const auto& face : faces)
                records.emplace_back(Vy::VyvSelectionInfo::InstancePath{}, face);
            return records;
        };
        view.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    }

    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymBody> bodies[2];
    boost::intrusive_ptr<Vy::VymMesh> mesh = VyTest::AddBoxShape(*model, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6));
    VyTest::ScriptedView view;
    std::shared_ptr<Vy::VycTool> previous = std::make_shared<Vy::VycTool>();
};

} // namespace

// Clean box faces pass; faces with edge-vertex gaps 0.3 and 0.5 at 0.1
// give one line with the greater gap; a face without surface fails the
// curve-surface check without a value and is not measured for width.
TEST_F(BrepFaceCheck, FindingsOfPickedFaces)
{
    const FaceList first = FacesOf(*bodies[0]);
    const FaceList second = FacesOf(*bodies[1]);
    EXPECT_EQ(FormatFaceCheckReport(CheckFaces(0.1, {first.begin(), first.end()})), L"エラーなし");

    LiftOrigin(*bodies[0], 0.3);
    LiftOrigin(*bodies[1], 0.5);
    const FaceCheckFindings gaps = CheckFaces(0.1, {first[0], second[0]});
    EXPECT_TRUE(gaps.edgeVertexGap);
    EXPECT_DOUBLE_EQ(gaps.maxEdgeVertexGap, 0.5);
    EXPECT_EQ(FormatFaceCheckReport(gaps), L"Edge-Vertex間に離れあり：0.500000mm\n");
    EXPECT_EQ(FormatFaceCheckReport(CheckFaces(0.6, {first[0], second[0]})), L"エラーなし");

    first[1]->EraseSurface();
    const FaceCheckFindings bare = CheckFaces(0.1, {first[1]});
    EXPECT_TRUE(bare.curveSurfaceGap);
    EXPECT_EQ(bare.maxCurveSurfaceGap, -1.0);
    EXPECT_FALSE(bare.narrowSurface);
    EXPECT_EQ(bare.maxSurfaceWidth, -1.0);
}

// The command asks for the tolerance, then reports each pick until Esc;
// the pick tool admits faces only, rubber band on, and the previous tool
// comes back. Cancel in the dialog ends the command before any pick.
TEST_F(BrepFaceCheck, CommandReportsEachPickUntilEsc)
{
    LiftOrigin(*bodies[1], 0.5);
    const FaceList first = FacesOf(*bodies[0]);
    const FaceList second = FacesOf(*bodies[1]);
    std::wstring guide;
    bool facesOnly = false;
    actions.Post([&] {
        auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(view.GetCurrentTool());
        ASSERT_TRUE(tool);
        guide = tool->GetGuideMessage();
        const auto filter = tool->GetPickFilter();
        facesOnly = filter && filter->m_bFace && !filter->m_bEdge && !filter->m_bMesh && !filter->m_bVertex;
    });
    PickNext({first[0], first[0]});
    ui->QueueDialogAnswer(IDOK, {{ToleranceDialog::IDC_TOLERANCE, L"0.1"}});
    actions.Post([&] { PickNext({second[0]}); });
    actions.Post([&] { view.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1); });
    CCheckFaceCommand(&view).DoCommand();

    EXPECT_EQ(ui->GetMessageTexts(),
              (std::vector<std::wstring>{L"エラーなし", L"Edge-Vertex間に離れあり：0.500000mm\n"}));
    EXPECT_EQ(guide, L"フェースをピック");
    EXPECT_TRUE(facesOnly);
    EXPECT_EQ(view.GetCurrentTool(), previous);

    const size_t picks = view.picks.size();
    ui->QueueDialogAnswer(IDCANCEL);
    CCheckFaceCommand(&view).DoCommand();
    EXPECT_EQ(view.picks.size(), picks);
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
}

// A pick of only non-face elements ends the command without a report.
TEST_F(BrepFaceCheck, APickWithoutFacesEndsTheCommand)
{
    PickNext({});
    ui->QueueDialogAnswer(IDOK);
    CCheckFaceCommand(&view).DoCommand();
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    EXPECT_EQ(view.GetCurrentTool(), previous);
}
