// The repair steps (weld, edge division) and the two repair commands.
#include "core/drawer/MeshDefectFinders.h"
#include "app/meshcmd/MeshRepair.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/OptionDialogs.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/TestMeshes.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <variant>

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;
using TI = VyaMeshPrimitive::TriangleIndex;
using MeshPtr = boost::intrusive_ptr<VyaMesh>;

MeshPtr Mesh(std::vector<ON_3dPoint> points, std::vector<TI> triangles)
{
    return boost::static_pointer_cast<VyaMesh>(TestMeshes::MakeMesh(std::move(points), std::move(triangles)));
}

size_t FreeEdgeCount(const MeshPtr& mesh) { return CollectFreeEdges(mesh, nullptr); }

// A closed solid but for a T-junction: the top triangle's edge (0, 1) runs
// past vertex 4, where the two triangles below it meet; a pyramid with apex
// 5 closes the outline (0, 3, 1, 2) underneath. Triangle 0 is the top one.
std::vector<ON_3dPoint> TJunctionPoints()
{
    return {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 0, -1}};
}
std::vector<TI> TJunctionTriangles()
{
    return {{0, 1, 2}, {0, 3, 4}, {4, 3, 1}, {3, 0, 5}, {1, 3, 5}, {2, 1, 5}, {0, 2, 5}};
}

} // namespace

// Two vertices merge exactly when they lie strictly closer than the
// tolerance; the lower index keeps its position.
TEST(WeldCloseVertices, MergesStrictlyCloserThanTheTolerance)
{
    const double t = 0.01;
    struct Case
    {
        double distance;
        double tolerance;
        bool merged;
    };
    const Case cases[] = {
        {0.0, t, true},        {0.6 * t, t, true},  {t, t, false},
        {1.2 * t, t, false},   {std::nextafter(t, 1.0), t, false},
        {0.0, 0.0, false},     {std::nextafter(t, 0.0), t, true},
    };
    for (const Case& c : cases) {
        // From the origin, so that the distance is exactly the one asked.
        const ON_3dPoint probe(c.distance, 0, 0);
        const MeshPtr mesh = Mesh({{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, probe}, {{0, 1, 2}, {3, 2, 1}});
        WeldCloseVertices(c.tolerance, mesh);
        const auto& vertices = *mesh->GetVertexArray();
        const auto& triangles = *mesh->GetVertexIndexArray();
        EXPECT_EQ(vertices.size(), c.merged ? 3u : 4u) << c.distance;
        ASSERT_EQ(triangles.size(), 2u);
        EXPECT_EQ(triangles[1], (c.merged ? TI(0, 2, 1) : TI(3, 2, 1))) << c.distance;
        EXPECT_EQ(vertices[0], ON_3dPoint(0, 0, 0));
    }
}

// Three vertices in a row 0.6 t apart: the first takes the middle one only;
// a triangle left naming one vertex twice disappears with its colour entry.
TEST(WeldCloseVertices, FirstRepresentativeTakesOnlyItsOwnNeighbours)
{
    const double t = 1.0;
    const MeshPtr mesh =
        Mesh({{0, 0, 0}, {0.6, 0, 0}, {1.2, 0, 0}, {0, 5, 0}}, {{0, 2, 3}, {1, 2, 3}, {0, 1, 3}});
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(
        VyaMeshPrimitive::ColorArray{ON_Color(1, 0, 0), ON_Color(2, 0, 0), ON_Color(3, 0, 0)}));
    mesh->SetColorIndexArray(
        std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{0, 1, 2}));
    WeldCloseVertices(t, mesh);
    EXPECT_EQ(*mesh->GetVertexArray(), (VyaMeshPrimitive::VertexArray{{0, 0, 0}, {1.2, 0, 0}, {0, 5, 0}}));
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 1, 2}}));
    EXPECT_EQ(std::get<0>(*mesh->GetColorIndexArray()), (std::vector<size_t>{0, 1}));
}

// Points that differ only in their last bits do not split the octree
// without end: the weld finishes and merges them.
TEST(WeldCloseVertices, NearlyEqualPointsEnd)
{
    const double eps = std::numeric_limits<double>::epsilon();
    const MeshPtr mesh = Mesh({{1, 0, 0}, {1 + eps, 0, 0}, {1 + 2 * eps, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                              {{0, 3, 4}, {1, 4, 3}, {2, 3, 4}});
    WeldCloseVertices(1e-8, mesh);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 3u);
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 2, 1}, {0, 1, 2}}));
}

// A vertex array another mesh shares is not compacted under that mesh; the
// per-vertex texture coordinates shrink with the vertices.
TEST(WeldCloseVertices, LeavesSharedArraysToTheirOtherHolders)
{
    const MeshPtr mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-9, 0, 0}}, {{0, 1, 2}, {3, 2, 1}});
    mesh->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(
        VyaMeshPrimitive::UVArray{{0, 0}, {1, 0}, {0, 1}, {0.5, 0.5}}));
    const MeshPtr other(new VyaMesh);
    other->SetVertexArray(mesh->GetModifiableVertexArray());
    other->SetVertexIndexArray(mesh->GetModifiableVertexIndexArray());

    WeldCloseVertices(1e-8, mesh);
    EXPECT_EQ(mesh->GetVertexArray()->size(), 3u);
    EXPECT_EQ(mesh->GetTextureUVArray()->size(), 3u);
    EXPECT_EQ(other->GetVertexArray()->size(), 4u);
    EXPECT_EQ(other->GetVertexIndexArray()->at(1), TI(3, 2, 1));
}

// A T-junction is closed by splitting the long edge at the vertex on it;
// an edge with no vertex within the tolerance stays free.
TEST(DivideFreeEdgesAtVertices, ClosesATJunctionWithinTheTolerance)
{
    const MeshPtr open = Mesh(TJunctionPoints(), TJunctionTriangles());
    ASSERT_EQ(FreeEdgeCount(open), 3u);
    DivideFreeEdgesAtVertices(0.01, open);
    EXPECT_EQ(FreeEdgeCount(open), 0u);
    EXPECT_EQ(open->GetVertexIndexArray()->size(), 8u);
    EXPECT_EQ(open->GetVertexArray()->size(), 6u);

    auto lifted = TJunctionPoints();
    lifted[4].z = 0.02;
    const MeshPtr far = Mesh(lifted, TJunctionTriangles());
    DivideFreeEdgesAtVertices(0.01, far);
    EXPECT_EQ(far->GetVertexIndexArray()->size(), 7u);
}

// The split search takes the vertex nearest to the segment, ties the first
// found, and never the edge's own vertices.
TEST(DivideFreeEdgesAtVertices, SplitSearchTakesTheNearestVertex)
{
    VertexOctree octree;
    octree.Build({{0, 0, 0}, {4, 0, 0}, {1, 0.05, 0}, {3, 0.02, 0}, {2, -0.02, 0}, {2, 0.5, 0}});
    EdgeSplitSearch search;
    search.m_nVertex[0] = 0;
    search.m_nVertex[1] = 1;
    search.m_segment[0] = ON_3dPoint(0, 0, 0);
    search.m_segment[1] = ON_3dPoint(4, 0, 0);
    search.m_dBestDistance = 0.1;
    SearchEdgeSplitVertex(octree, search, ON_BoundingBox(ON_3dPoint(-0.1, -0.1, -0.1), ON_3dPoint(4.1, 0.1, 0.1)));
    EXPECT_TRUE(search.m_nBest == 3 || search.m_nBest == 4) << search.m_nBest;
    EXPECT_DOUBLE_EQ(search.m_dBestDistance, 0.02);
}

namespace {

// Whether a vertex other than the pair's own lies on the segment from a to b
// as the division takes it: closer than the tolerance to the segment, and
// splitting there leaves both halves shorter than the edge.
bool VertexLiesOn(const VyaMeshPrimitive::VertexArray& points, size_t a, size_t b, double tolerance)
{
    const ON_3dPoint& p = points[a];
    const ON_3dPoint& q = points[b];
    const double length2 = (q - p) * (q - p);
    for (size_t v = 0; v < points.size(); ++v) {
        if (v == a || v == b)
            continue;
        const ON_3dPoint& x = points[v];
        const double t = length2 > 0 ? std::clamp(((x - p) * (q - p)) / length2, 0.0, 1.0) : 0.0;
        if (x.DistanceTo(p + t * (q - p)) < tolerance && (x - p) * (x - p) < length2 && (q - x) * (q - x) < length2)
            return true;
    }
    return false;
}

// The free vertex pairs (orientations do not cancel) that still have a
// vertex lying on them; every corner names a vertex of the mesh.
size_t FreeEdgesWithAVertexOnThem(const MeshPtr& mesh, double tolerance)
{
    const auto& points = *mesh->GetVertexArray();
    std::map<std::pair<size_t, size_t>, int> balance;
    for (const TI& triangle : *mesh->GetVertexIndexArray())
        for (int corner = 0; corner < 3; ++corner) {
            const size_t a = triangle[corner], b = triangle[(corner + 1) % 3];
            EXPECT_LT(std::max(a, b), points.size());
            if (a != b)
                balance[std::minmax(a, b)] += a < b ? 1 : -1;
        }
    size_t found = 0;
    for (const auto& [pair, sum] : balance)
        if (sum != 0 && std::max(pair.first, pair.second) < points.size() &&
            VertexLiesOn(points, pair.first, pair.second, tolerance))
            ++found;
    return found;
}

} // namespace

// One triangle and one loose vertex near its edge, with the tolerance just
// under the distances between the vertices: every vertex lies within the
// tolerance of edges it does not end, splits recreate records and pairs
// divided before, and the division still ends with no vertex left on a free
// edge. Scaled down, the same at the degenerate repair's fixed tolerance.
TEST(DivideFreeEdgesAtVertices, EndsOnATriangleWithALooseVertexNearItsEdge)
{
    struct Case
    {
        ON_3dPoint loose;
        double tolerance;
    };
    const Case cases[] = {
        {{0.5, 0.001, 0}, 0.49},  {{0.5, 0.001, 0}, 0.01},  {{0.9, 0.05, 0}, 0.099},
        {{0.95, 0.0, 0}, 0.0499}, {{1.05, 0.0, 0}, 0.0499}, {{0.5, 0.5, 0.01}, 0.7},
        {{0.2, 0.3, 0}, 0.35},    {{1.0, 0.0, 0}, 0.5},     {{0.5, -0.001, 0}, 0.999},
    };
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    for (const double scale : {1.0, 1e-6}) {
        for (const Case& c : cases) {
            const double tolerance = c.tolerance * scale;
            const MeshPtr mesh = Mesh({{0, 0, 0}, {scale, 0, 0}, {0, scale, 0}, c.loose * scale}, {{0, 1, 2}});
            const std::string name = "loose vertex (" + std::to_string(c.loose.x) + ", " + std::to_string(c.loose.y) +
                                     ") tolerance " + std::to_string(c.tolerance) + " scale " + std::to_string(scale);
            {
                const auto running = watchdog.Start(name);
                DivideFreeEdgesAtVertices(tolerance, mesh);
            }
            EXPECT_EQ(FreeEdgesWithAVertexOnThem(mesh, tolerance), 0u) << name;
        }
    }
}

// Random small meshes (a few triangles on shared and loose vertices packed
// closer than the tolerance), at the free-edge repair's default tolerance and
// scaled to the degenerate repair's: each division ends, every corner names
// a vertex, and no vertex lies on a free edge left over.
TEST(DivideFreeEdgesAtVertices, EndsOnRandomSmallMeshesWithNoVertexLeftOnAFreeEdge)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    std::mt19937 random(47);
    for (int round = 0; round < 400; ++round) {
        std::uniform_int_distribution<size_t> pointCount(3, 7), triangleCount(1, 4);
        const size_t n = pointCount(random);
        std::uniform_int_distribution<size_t> corner(0, n - 1);
        std::uniform_real_distribution<double> place(0.0, 0.04);
        std::vector<ON_3dPoint> points(n);
        for (auto& p : points)
            p = ON_3dPoint(place(random), place(random), round % 2 ? place(random) : 0.0);
        std::vector<TI> triangles;
        for (size_t t = triangleCount(random); t > 0; --t) {
            TI triangle(corner(random), corner(random), corner(random));
            if (triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[0] != triangle[2])
                triangles.push_back(triangle);
        }
        for (const auto& [scale, tolerance] : {std::pair{1.0, 0.01}, std::pair{1e-6, 1e-8}}) {
            std::vector<ON_3dPoint> scaled = points;
            for (auto& p : scaled)
                p = p * scale;
            const MeshPtr mesh = Mesh(scaled, triangles);
            const std::string name = "random mesh " + std::to_string(round) + " scale " + std::to_string(scale);
            {
                const auto running = watchdog.Start(name);
                DivideFreeEdgesAtVertices(tolerance, mesh);
            }
            EXPECT_EQ(FreeEdgesWithAVertexOnThem(mesh, tolerance), 0u) << name;
        }
    }
}

namespace {

class RepairCommands : public ProgramFrameTest::ProgramFrame
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Add(const MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        model->GetWorkBody()->AddShape(shape);
        return shape;
    }
};

} // namespace

// The T-junction solid with a zero-area triangle on the long edge, one
// colour per region and per-corner normals: the degenerate repair removes
// the flat triangle with its colour, closes the junction, keeps every
// triangle's colour its region's and rebuilds per-corner normals.
TEST_F(RepairCommands, DegenerateRepairKeepsIndexArraysInStep)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto triangles = TJunctionTriangles();
    triangles.insert(triangles.begin() + 1, TI(0, 4, 1));
    const MeshPtr mesh = Mesh(TJunctionPoints(), triangles);
    // top red, flat one black, the two below the top green, the pyramid blue
    const std::vector<size_t> colours{0, 3, 1, 1, 2, 2, 2, 2};
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(VyaMeshPrimitive::ColorArray{
        ON_Color(255, 0, 0), ON_Color(0, 255, 0), ON_Color(0, 0, 255), ON_Color(0, 0, 0)}));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(colours));
    mesh->CreateNormalPerVertex();
    ASSERT_TRUE(mesh->IsNormalPerVertex());
    const auto shape = Add(mesh);

    EXPECT_EQ(Run(*view, 33095), std::vector<std::wstring>{L"縮退三角形数 0"});
    const auto result = shape->GetPrimitive();
    const auto& out = *result->GetVertexIndexArray();
    const auto& points = *result->GetVertexArray();
    EXPECT_EQ(FreeEdgeCount(boost::const_pointer_cast<VyaMesh>(result)), 0u);
    EXPECT_EQ(out.size(), 8u);
    const auto& colourIndex = std::get<0>(*result->GetColorIndexArray());
    ASSERT_EQ(colourIndex.size(), out.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const ON_3dPoint centre = (points[out[i][0]] + points[out[i][1]] + points[out[i][2]]) / 3.0;
        const size_t expected = centre.z < 0 ? 2 : centre.y > 0 ? 0 : 1;
        EXPECT_EQ(colourIndex[i], expected) << i;
    }
    const auto normals = result->GetNormalIndexArray();
    ASSERT_TRUE(normals);
    ASSERT_EQ(normals->index(), VyaMeshPrimitive::kPerCorner);
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*normals).size(), out.size());
}

// A mesh that shares its index arrays with the repaired one (a shallow copy
// held elsewhere) keeps every triangle: the degenerate removal edits copies.
TEST_F(RepairCommands, DegenerateRepairLeavesSharedIndexArraysAlone)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto triangles = TJunctionTriangles();
    triangles.insert(triangles.begin() + 1, TI(0, 4, 1));
    const MeshPtr mesh = Mesh(TJunctionPoints(), triangles);
    mesh->SetColorArray(
        std::make_shared<VyaMeshPrimitive::ColorArray>(VyaMeshPrimitive::ColorArray{ON_Color(1, 2, 3)}));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>(triangles.size(), 0)));
    const MeshPtr other(new VyaMesh);
    other->SetVertexArray(mesh->GetModifiableVertexArray());
    other->SetVertexIndexArray(mesh->GetModifiableVertexIndexArray());
    other->SetColorIndexArray(mesh->GetModifiableColorIndexArray());
    Add(mesh);

    EXPECT_EQ(Run(*view, 33095), std::vector<std::wstring>{L"縮退三角形数 0"});
    EXPECT_EQ(*other->GetVertexIndexArray(), triangles);
    EXPECT_EQ(std::get<0>(*other->GetColorIndexArray()).size(), triangles.size());
}

// The free-edge repair takes its tolerance from the dialog: too small a
// tolerance leaves the junction open, reports its edges and says that none
// could be closed within it; Cancel changes nothing.
TEST_F(RepairCommands, FreeEdgeRepairUsesTheDialogsTolerance)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    auto points = TJunctionPoints();
    points[4].y = 0.005;
    const auto shape = Add(Mesh(points, TJunctionTriangles()));

    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, 33081).empty());
    EXPECT_EQ(shape->GetPrimitive()->GetVertexIndexArray()->size(), 7u);

    ui->QueueDialogAnswer(IDOK, {{ToleranceDialog::IDC_TOLERANCE, L"0.001"}});
    EXPECT_EQ(Run(*view, 33081),
              std::vector<std::wstring>{L"フリーエッジ数 3\n許容値 0.001 以内で閉じられるフリーエッジはありません"});
    ui->QueueDialogAnswer(IDOK, {{ToleranceDialog::IDC_TOLERANCE, L"0.01"}});
    EXPECT_EQ(Run(*view, 33081), std::vector<std::wstring>{L"フリーエッジ数 0"});
    EXPECT_FALSE(shape->GetPrimitive()->IsNormalPerVertex()) << "no normals before: per triangle after";
    EXPECT_TRUE(shape->GetPrimitive()->GetNormalArray());
}
