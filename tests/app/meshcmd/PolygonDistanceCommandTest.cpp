// Colouring one mesh by its signed distance to another.
#include "app/meshcmd/PolygonDistanceCommand.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/ViewCommandTable.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>

namespace {

using Vy::VyaMeshPrimitive;

constexpr UINT kDistance = 33126;

std::array<int, 4> Rgba(const ON_Color& c) { return {c.Red(), c.Green(), c.Blue(), c.Alpha()}; }

class DistanceCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    // A mesh shape of `body` (the work body when null).
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh, Vy::VymBody* body = nullptr)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        (body ? body : model->GetWorkBody())->AddShape(shape);
        return shape;
    }
    // A new body under a new instance at the back of the root assembly.
    Vy::VymBody* NewBody()
    {
        const auto model = document.GetVymModel();
        auto instance = model->Create<Vy::VymInstance>();
        auto body = model->Create<Vy::VymBody>();
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        return body.get();
    }
    // The work body once more under a second instance.
    void InstanceWorkBodyAgain()
    {
        const auto model = document.GetVymModel();
        auto instance = model->Create<Vy::VymInstance>();
        instance->SetChildBody(model->GetWorkBody());
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
    // Vertices at the cube's centre, on its +x face and 2.5 in front of it.
    static HealTest::MeshPtr Probe()
    {
        return HealTest::MakeMesh({{0, 0, 0}, {10, 0, 0}, {12.5, 0, 0}}, {{0, 1, 2}});
    }
    static HealTest::MeshPtr Cube() { return HealTest::MakeBox(ON_3dPoint(-10, -10, -10), ON_3dPoint(10, 10, 10)); }
};

} // namespace

// The scale: green on the surface, red behind, blue in front, linear in
// between and held at 5 units; values far beyond the scale (and NaN) stay
// on its ends instead of overflowing the integer conversion.
TEST(DistanceColor, FollowsTheScaleAndHoldsItsEnds)
{
    struct Case
    {
        double s;
        std::array<int, 4> rgba;
    };
    const Case cases[] = {
        {0.0, {0, 255, 0, 255}},    {-10.0, {255, 0, 0, 255}}, {2.5, {0, 127, 127, 255}},
        {-2.5, {127, 127, 0, 255}}, {5.0, {0, 0, 255, 255}},   {-5.0, {255, 0, 0, 255}},
        {1e300, {0, 0, 255, 255}},  {-1e300, {255, 0, 0, 255}},
        {std::numeric_limits<double>::infinity(), {0, 0, 255, 255}},
        {std::numeric_limits<double>::quiet_NaN(), {0, 0, 255, 255}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rgba(DistanceColor(c.s)), c.rgba) << c.s;
}

// A cube of edge 20 about the origin: the probe's vertices at the centre,
// on the face and 2.5 in front get red, green and blue-green, every corner
// names its own vertex's colour, and the result is the cube's largest x.
// The colours are kept with the document: it is marked modified.
TEST_F(DistanceCommand, ACubeOfEdgeTwentyGivesTheScalesColours)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto probe = Add(Probe());
    const auto cube = Add(Cube());
    const unsigned cubeChanges = cube->GetPrimitiveChangedCount();
    document.SetModifiedFlag(FALSE);

    CPolygonDistanceCommand command(view);
    EXPECT_DOUBLE_EQ(command.Execute(), 10.0);
    EXPECT_TRUE(document.IsModified());
    const auto colors = probe->GetPrimitive()->GetColorArray();
    ASSERT_TRUE(colors);
    ASSERT_EQ(colors->size(), 3u);
    EXPECT_EQ(Rgba((*colors)[0]), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(Rgba((*colors)[1]), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(Rgba((*colors)[2]), (std::array<int, 4>{0, 127, 127, 255}));
    const auto indices = probe->GetPrimitive()->GetColorIndexArray();
    ASSERT_TRUE(indices);
    ASSERT_EQ(indices->index(), VyaMeshPrimitive::kPerCorner);
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*indices), *probe->GetPrimitive()->GetVertexIndexArray());
    EXPECT_FALSE(cube->GetPrimitive()->GetColorArray());
    EXPECT_GT(cube->GetPrimitiveChangedCount(), cubeChanges) << "both meshes count a change";

    // Through the menu: the same colours, no message.
    probe->GetModifiablePrimitive()->SetColorArray(nullptr);
    EXPECT_TRUE(Run(*view, kDistance).empty());
    ASSERT_TRUE(probe->GetPrimitive()->GetColorArray());
    EXPECT_EQ(Rgba(probe->GetPrimitive()->GetColorArray()->at(2)), (std::array<int, 4>{0, 127, 127, 255}));
}

// Anything but two meshes colours nothing; the result is the last mesh's
// largest x, never below 0, and 0 with fewer than two meshes; the document
// stays unmodified.
TEST_F(DistanceCommand, OnlyTwoMeshesAreColoured)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    document.SetModifiedFlag(FALSE);
    CPolygonDistanceCommand command(view);
    EXPECT_EQ(command.Execute(), 0.0) << "an empty model";
    const auto probe = Add(Probe());
    EXPECT_EQ(command.Execute(), 0.0) << "one mesh";
    Add(Cube());
    const auto third = Add(HealTest::MakeMesh({{3, 0, 0}, {7.5, 1, 0}, {4, 2, 0}}, {{0, 1, 2}}));
    EXPECT_DOUBLE_EQ(command.Execute(), 7.5);
    EXPECT_FALSE(probe->GetPrimitive()->GetColorArray());
    third->GetModifiablePrimitive()->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(
        VyaMeshPrimitive::VertexArray{{-3, 0, 0}, {-7.5, 1, 0}, {-4, 2, 0}}));
    EXPECT_EQ(command.Execute(), 0.0) << "all x negative";
    EXPECT_FALSE(probe->GetPrimitive()->GetColorArray());
    EXPECT_FALSE(document.IsModified());
}

// A body under two instances is one mesh: the probe is coloured by the cube
// rather than the model counting three meshes.
TEST_F(DistanceCommand, ABodyUnderTwoInstancesCountsOnce)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto probe = Add(Probe());
    InstanceWorkBodyAgain();
    Add(Cube(), NewBody());
    CPolygonDistanceCommand command(view);
    EXPECT_DOUBLE_EQ(command.Execute(), 10.0);
    ASSERT_TRUE(probe->GetPrimitive()->GetColorArray());
    EXPECT_EQ(Rgba(probe->GetPrimitive()->GetColorArray()->at(1)), (std::array<int, 4>{0, 255, 0, 255}));
}

// A reference mesh the signed tree refuses: the command reports the tree's
// text and the probe keeps its colours; a probe vertex that is not finite
// is refused the same way. The document stays unmodified.
TEST_F(DistanceCommand, ARefusedMeshLeavesTheColoursAsTheyWere)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto probe = Add(Probe());
    const auto old = std::make_shared<VyaMeshPrimitive::ColorArray>(3, ON_Color(1, 2, 3, 255));
    probe->GetModifiablePrimitive()->SetColorArray(old);
    const auto open = Add(HealTest::WithoutTriangles(Cube(), {0}));
    document.SetModifiedFlag(FALSE);
    EXPECT_EQ(Run(*view, kDistance), std::vector<std::wstring>{L"フリーエッジが存在します"});
    EXPECT_EQ(probe->GetPrimitive()->GetColorArray(), old);
    EXPECT_FALSE(probe->GetPrimitive()->GetColorIndexArray());
    EXPECT_FALSE(document.IsModified());

    open->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(Cube()));
    probe->GetModifiablePrimitive()->GetModifiableVertexArray()->at(0).x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Run(*view, kDistance).size(), 1u);
    EXPECT_EQ(probe->GetPrimitive()->GetColorArray(), old);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A first-mesh vertex that is not finite, or too far from the second mesh to
// be measured, is told in the program's language: which mesh (named after
// its shape, else its instance), which vertex and its coordinates. It used
// to read "invalid point".
TEST_F(DistanceCommand, ANonFiniteVertexIsNamedInTheProgramsLanguage)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Vy::VymBody* body = NewBody();
    body->GetParentInstances().front()->SetName(L"Probe");
    const auto probe = Add(Probe(), body);
    Add(Cube(), NewBody());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        size_t vertex;
        ON_3dPoint place;
        std::wstring shapeName;
        std::wstring text;
    };
    const Case cases[] = {
        {1, {nan, 0, 0}, L"", L"1つ目のメッシュ「Probe」の頂点 1 の座標が有限の数ではありません (nan, 0, 0)"},
        {2, {12.5, -inf, 0.25}, L"Left foot",
         L"1つ目のメッシュ「Left foot」の頂点 2 の座標が有限の数ではありません (12.5, -inf, 0.25)"},
        {2, {1e160, 0, 0}, L"",
         L"1つ目のメッシュ「Probe」の頂点 2 は2つ目のメッシュから遠すぎて距離を測れません (1e+160, 0, 0)"},
    };
    for (const Case& c : cases) {
        probe->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(Probe()));
        probe->SetName(c.shapeName);
        probe->GetModifiablePrimitive()->GetModifiableVertexArray()->at(c.vertex) = c.place;
        EXPECT_EQ(Run(*view, kDistance), std::vector<std::wstring>{c.text});
        EXPECT_FALSE(probe->GetPrimitive()->GetColorArray());
    }
}

// The colouring of a large mesh runs under a progress dialog with a Stop
// button (it took 16.7 s for 655k vertices without either); a stop leaves
// the colours as they were and is not reported as a failure.
TEST_F(DistanceCommand, TheColouringShowsItsProgressAndStops)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto probe = Add(HealTest::MakeSphere(ON_3dPoint(0.1, 0.2, 0.3), 9.0, 6), NewBody());
    const auto reference = Add(HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 10.0, 6), NewBody());
    document.SetModifiedFlag(FALSE);

    ui->RequestStop();
    EXPECT_TRUE(Run(*view, kDistance).empty());
    EXPECT_FALSE(probe->GetPrimitive()->GetColorArray());
    EXPECT_FALSE(document.IsModified());

    ScriptedUiBackEnd::ProgressRecord shown;
    {
        const auto fresh = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(fresh);
        EXPECT_TRUE(Run(*view, kDistance).empty());
        ASSERT_EQ(fresh->GetProgressDisplays().size(), 1u);
        shown = fresh->GetProgressDisplays().front();
    }
    EXPECT_EQ(shown.title, L"距離計算");
    EXPECT_TRUE(shown.hasStopButton);
    EXPECT_TRUE(shown.closed);
    const auto colors = probe->GetPrimitive()->GetColorArray();
    ASSERT_TRUE(colors);
    const auto& vertices = *probe->GetPrimitive()->GetVertexArray();
    ASSERT_EQ(colors->size(), vertices.size());
    const TriangleDistanceTree tree(reference->GetPrimitive(), DistanceMode::Signed);
    for (const size_t v : {size_t{0}, vertices.size() / 2, vertices.size() - 1})
        EXPECT_EQ(Rgba((*colors)[v]), Rgba(DistanceColor(-tree.Distance(vertices[v])))) << v;
    EXPECT_GT((*colors)[0].Red(), 0) << "behind the reference";
    EXPECT_TRUE(document.IsModified());
}

// The menu identifier builds this command in the view's table.
TEST(DistanceCommandMenu, IdentifierBuildsTheCommand)
{
    for (const ViewCommandEntry& entry : GetViewCommandTable())
        if (entry.nID == kDistance) {
            EXPECT_STREQ(entry.className, "CPolygonDistanceCommand");
            ASSERT_TRUE(entry.make);
            EXPECT_TRUE(dynamic_cast<CPolygonDistanceCommand*>(entry.make(nullptr, entry.extra).get()));
            return;
        }
    ADD_FAILURE() << "33126 is not in the view's table";
}
