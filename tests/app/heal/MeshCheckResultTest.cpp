#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/heal/MeshCheckResult.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "core/geometry/VyaCollisionDetectionTriangleToTriangle.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "tests/app/heal/HealTestMeshes.h"

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using HealTest::MeshPtr;
using HealTest::TI;
using Shapes = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;

struct Counts
{
    uint64_t vertices, triangles, freeEdges, degenerate, selfIntersecting;
    bool operator==(const Counts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Counts& c)
{
    return out << c.vertices << ", " << c.triangles << ", " << c.freeEdges << ", " << c.degenerate << ", "
               << c.selfIntersecting;
}

class MeshCheckResultTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Shape(const MeshPtr& mesh)
    {
        auto shape = m_model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        return shape;
    }

    static Counts Check(const Shapes& shapes)
    {
        const MeshCheckResult result(nullptr, shapes);
        return {result.GetVertexCount(), result.GetTriangleCount(), result.GetFreeEdgeCount(),
                result.GetDegenerateTriangleCount(), result.GetSelfIntersectingTriangleCount()};
    }

    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
};

// Two boxes in one mesh, the second pushed into the first at no round offset
// (so that no edge of one lies in a face of the other).
MeshPtr InterpenetratingBoxes()
{
    const MeshPtr a = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    const MeshPtr b = MakeBox(ON_3dPoint(0.7, 0.6, 0.5), ON_3dPoint(2.9, 2.8, 2.7));
    std::vector<ON_3dPoint> points = *a->GetVertexArray();
    std::vector<TI> triangles = *a->GetVertexIndexArray();
    for (const auto& p : *b->GetVertexArray())
        points.push_back(p);
    for (const auto& t : *b->GetVertexIndexArray())
        triangles.emplace_back(t[0] + 8, t[1] + 8, t[2] + 8);
    return MakeMesh(points, triangles);
}

TEST_F(MeshCheckResultTest, ClosedCubeIsClean)
{
    const MeshCheckResult result(nullptr, {Shape(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)))});
    EXPECT_EQ((Counts{8, 12, 0, 0, 0}), (Counts{result.GetVertexCount(), result.GetTriangleCount(),
                                                 result.GetFreeEdgeCount(), result.GetDegenerateTriangleCount(),
                                                 result.GetSelfIntersectingTriangleCount()}));
    EXPECT_EQ(L"頂点数\t8\n三角形数\t12\nフリーエッジ数\t0\n縮退三角形数\t0\n自己干渉三角形数\t0", result.ToString());
}

TEST_F(MeshCheckResultTest, HolesAndMissingFacesShowAsFreeEdges)
{
    const MeshPtr cube = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    // One triangle missing: a triangular hole.
    EXPECT_EQ((Counts{8, 11, 3, 0, 0}), Check({Shape(HealTest::WithoutTriangles(cube, {5}))}));
    // A whole face missing: its four edges are free, its corners still used.
    EXPECT_EQ((Counts{8, 10, 4, 0, 0}), Check({Shape(HealTest::WithoutTriangles(cube, {10, 11}))}));
}

TEST_F(MeshCheckResultTest, InterpenetratingBoxesCountTheirCrossingTriangles)
{
    const MeshPtr boxes = InterpenetratingBoxes();
    // Expected by the geometry library's own exact test over every pair of
    // triangles of different boxes: every triangle that crosses another,
    // of either box.
    std::set<size_t> crossing;
    const auto& v = *boxes->GetVertexArray();
    const auto& t = *boxes->GetVertexIndexArray();
    for (size_t i = 12; i < 24; ++i)
        for (size_t j = 0; j < 12; ++j)
        {
            const ON_3dPoint a[3] = {v[t[i][0]], v[t[i][1]], v[t[i][2]]};
            const ON_3dPoint b[3] = {v[t[j][0]], v[t[j][1]], v[t[j][2]]};
            if (Vy::VyaCollisionDetectionTriangleToTriangle(a, b)) {
                crossing.insert(i);
                crossing.insert(j);
            }
        }
    ASSERT_FALSE(crossing.empty());
    EXPECT_EQ((Counts{16, 24, 0, 0, crossing.size()}), Check({Shape(boxes)}));
    // Apart, the same boxes do not intersect.
    EXPECT_EQ(0u, Check({Shape(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2))),
                         Shape(MakeBox(ON_3dPoint(0.7, 0.6, 0.5), ON_3dPoint(2.9, 2.8, 2.7)))})
                      .selfIntersecting);
}

TEST_F(MeshCheckResultTest, ZeroAreaTrianglesAreCountedAndIgnoredForIntersections)
{
    const MeshPtr cube = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    std::vector<ON_3dPoint> points = *cube->GetVertexArray();
    std::vector<TI> triangles = *cube->GetVertexIndexArray();
    // A sliver through the cube (collinear corners) and a triangle with a
    // repeated index.
    points.insert(points.end(), {{0.5, 0.5, -1}, {0.5, 0.5, 0.5}, {0.5, 0.5, 2}});
    triangles.emplace_back(8, 9, 10);
    triangles.emplace_back(0, 0, 6);
    const Counts counts = Check({Shape(MakeMesh(points, triangles))});
    EXPECT_EQ(11u, counts.vertices);
    EXPECT_EQ(14u, counts.triangles);
    EXPECT_EQ(2u, counts.degenerate);
    EXPECT_EQ(0u, counts.selfIntersecting);
    // The sliver's three edges are free; the (0, 0, 6) triangle runs 0-6
    // both ways and its 0-0 edge never counts.
    EXPECT_EQ(3u, counts.freeEdges);
}

TEST_F(MeshCheckResultTest, ShapesAddUpAndUnusedVerticesDoNotCount)
{
    const MeshPtr cube = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    std::vector<ON_3dPoint> points = *cube->GetVertexArray();
    points.emplace_back(7, 7, 7); // used by no triangle
    const MeshPtr withSpare = MakeMesh(points, *cube->GetVertexIndexArray());
    EXPECT_EQ((Counts{8, 12, 0, 0, 0}), Check({Shape(withSpare)}));
    const MeshPtr open = HealTest::WithoutTriangles(cube, {0});
    EXPECT_EQ((Counts{16, 23, 3, 0, 0}), Check({Shape(withSpare), Shape(open), m_model->Create<Vy::VymMesh>()}));
    EXPECT_EQ((Counts{0, 0, 0, 0, 0}), Check({}));
}

TEST_F(MeshCheckResultTest, CheckingLeavesTheShapesUncoloured)
{
    const auto shape = Shape(InterpenetratingBoxes());
    Check({shape});
    EXPECT_FALSE(shape->GetPrimitive()->GetColorArray());
}

class TestView : public Vy::VyvView
{
};

TEST_F(MeshCheckResultTest, WithAViewTheFindingsAreMarkedThere)
{
    TestView view;
    ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 20, 20}, nullptr, 0));
    // Locking its screen needs the view's rendering context.
    view.OnInitialUpdate();
    // An open box (three free edges), a flat triangle (degenerate, its three
    // edges free) and two crossing boxes. The flat one is the shape that
    // comes first in record order and the list gives the open one first, so
    // the finders' lists are not in the order the union merges by.
    auto open = Shape(HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {5}));
    auto flat = Shape(MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}}));
    if (Vy::VyvSelectionInfo({}, open) < Vy::VyvSelectionInfo({}, flat))
    {
        const auto openMesh = open->GetModifiablePrimitive();
        open->SetPrimitive(flat->GetModifiablePrimitive());
        flat->SetPrimitive(openMesh);
        std::swap(open, flat);
    }
    const auto crossing = Shape(InterpenetratingBoxes());
    const Shapes shapes{open, flat, crossing};
    const MeshCheckResult withView(&view, shapes);
    const MeshCheckResult without(nullptr, shapes);
    EXPECT_EQ(withView.ToString(), without.ToString()) << "the same counts";
    EXPECT_GT(withView.GetSelfIntersectingTriangleCount(), 0u);

    auto tool = std::dynamic_pointer_cast<DrawSelectedElementTool>(view.GetCurrentTool());
    ASSERT_TRUE(tool);
    // The free edges of both open meshes and the degenerate triangle's edges
    // (on the flat mesh, merged with its free-edge record into one).
    std::multiset<const Vy::VymShape*> marked;
    for (const auto& record : tool->GetRecords())
        marked.insert(record.m_shape.get());
    EXPECT_EQ(marked, (std::multiset<const Vy::VymShape*>{open.get(), flat.get()}));
    EXPECT_TRUE(crossing->GetPrimitive()->GetColorArray()) << "colliding triangles are coloured";
    EXPECT_FALSE(open->GetPrimitive()->GetColorArray());
    EXPECT_FALSE(view.IsScreenLocked()) << "the lock ends with the check";
    view.SetCurrentTool(nullptr);
    view.DestroyWindow();
}

// A check that keeps its findings only reads: nothing is coloured or marked
// until ShowFindings, which colours the shapes still holding the checked
// primitive and marks the edges once.
TEST_F(MeshCheckResultTest, KeptFindingsAreShownLaterAndOnce)
{
    TestView view;
    ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 20, 20}, nullptr, 0));
    const auto open = Shape(HealTest::WithoutTriangles(MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), {5}));
    const auto crossing = Shape(InterpenetratingBoxes());
    const auto replaced = Shape(InterpenetratingBoxes());
    const Shapes shapes{open, crossing, replaced};
    MeshCheckResult kept(MeshCheckResult::KeepFindings{}, shapes);
    EXPECT_EQ(kept.ToString(), MeshCheckResult(nullptr, shapes).ToString());
    for (const auto& shape : shapes)
        EXPECT_FALSE(shape->GetPrimitive()->GetColorArray());
    EXPECT_FALSE(view.GetCurrentTool());

    replaced->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(InterpenetratingBoxes()));
    kept.ShowFindings(&view);
    EXPECT_TRUE(crossing->GetPrimitive()->GetColorArray());
    EXPECT_FALSE(replaced->GetPrimitive()->GetColorArray()) << "its triangles are not the ones checked";
    auto tool = std::dynamic_pointer_cast<DrawSelectedElementTool>(view.GetCurrentTool());
    ASSERT_TRUE(tool);
    ASSERT_EQ(tool->GetRecords().size(), 1u);
    EXPECT_EQ(tool->GetRecords().front().m_shape, open);

    view.SetCurrentTool(nullptr);
    kept.ShowFindings(&view);
    EXPECT_FALSE(view.GetCurrentTool()) << "shown once";
    MeshCheckResult(nullptr, shapes).ShowFindings(&view);
    EXPECT_FALSE(view.GetCurrentTool()) << "a check without a view keeps nothing";
    view.DestroyWindow();
}

} // namespace
