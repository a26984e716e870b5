#include <gtest/gtest.h>

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/heal/OuterShellExtraction.h"
#include "core/nurbs/MeshUtil.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "tests/app/heal/HealTestMeshes.h"

namespace {

using HealTest::MakeMesh;
using HealTest::MakeSphere;
using HealTest::MeshPtr;
using HealTest::TI;
using MeshList = std::vector<boost::intrusive_ptr<Vy::VyaMesh>>;

boost::intrusive_ptr<Vy::VyaMesh> AsMesh(const MeshPtr& mesh)
{
    return boost::static_pointer_cast<Vy::VyaMesh>(mesh);
}

// All pieces in one mesh, as a polygonisation delivers them.
boost::intrusive_ptr<Vy::VyaMesh> Join(const std::vector<MeshPtr>& pieces)
{
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (const MeshPtr& piece : pieces)
    {
        const size_t shift = points.size();
        points.insert(points.end(), piece->GetVertexArray()->begin(), piece->GetVertexArray()->end());
        for (const auto& t : *piece->GetVertexIndexArray())
            triangles.emplace_back(t[0] + shift, t[1] + shift, t[2] + shift);
    }
    return AsMesh(MakeMesh(points, triangles));
}

MeshPtr Reversed(const MeshPtr& mesh)
{
    std::vector<TI> triangles;
    for (const auto& t : *mesh->GetVertexIndexArray())
        triangles.emplace_back(t[0], t[2], t[1]);
    return MakeMesh(*mesh->GetVertexArray(), triangles);
}

ON_3dPoint CentreOf(const boost::intrusive_ptr<Vy::VyaMesh>& mesh)
{
    ON_BoundingBox box;
    mesh->CalcBoundingBox(box);
    return box.Center();
}

TEST(OuterShellExtractionTest, KeepsOnlyTheOuterOfNestedShells)
{
    std::array<uint64_t, 2> counts{0, 0};
    const MeshList kept = ExtractOuterShells(
        {Join({MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2), MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2)})}, counts);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ((std::array<uint64_t, 2>{2, 1}), counts);
    ON_BoundingBox box;
    kept[0]->CalcBoundingBox(box);
    EXPECT_NEAR(6.0, box.Diagonal().x, 1e-9);
}

TEST(OuterShellExtractionTest, KeepsShellsNotInsideEveryKeptShell)
{
    // A (largest) and B side by side, C inside B: C is not inside A, so it
    // stays although B holds it.
    const MeshPtr a = MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2);
    const MeshPtr b = MakeSphere(ON_3dPoint(10, 0, 0), 2.0, 2);
    const MeshPtr c = MakeSphere(ON_3dPoint(10, 0, 0), 1.0, 2);
    std::array<uint64_t, 2> counts{0, 0};
    const MeshList kept = ExtractOuterShells({Join({c, a}), AsMesh(b)}, counts);
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ((std::array<uint64_t, 2>{3, 3}), counts);
    // Largest first.
    EXPECT_NEAR(0.0, CentreOf(kept[0]).x, 1e-9);
    EXPECT_NEAR(10.0, CentreOf(kept[1]).x, 1e-9);
    ON_BoundingBox box;
    kept[2]->CalcBoundingBox(box);
    EXPECT_NEAR(2.0, box.Diagonal().x, 1e-9);

    // Two disjoint shells: both kept.
    counts = {0, 0};
    EXPECT_EQ(2u, ExtractOuterShells({Join({a, b})}, counts).size());
    EXPECT_EQ((std::array<uint64_t, 2>{2, 2}), counts);
}

// Pieces are counted through shared vertex indices: none without triangles,
// each closed sphere one, two triangles sharing a vertex only one, vertices
// no triangle uses none; the same on one thread and on several (a large mesh
// runs its loops on all of them).
TEST(OuterShellExtractionTest, CountsThePiecesJoinedAtVertices)
{
    const MeshPtr a = MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 4);
    const MeshPtr b = MakeSphere(ON_3dPoint(10, 0, 0), 2.0, 4);
    const MeshPtr c = MakeSphere(ON_3dPoint(20, 0, 0), 1.0, 4);
    const std::vector<ON_3dPoint> fan{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {5, 5, 5}};
    struct Case
    {
        const char* name;
        MeshPtr mesh;
        size_t pieces;
    };
    const Case cases[] = {
        {"no triangles", MakeMesh(fan, {}), 0},
        {"one sphere", a, 1},
        {"three spheres", Join({a, b, c}), 3},
        {"two triangles sharing a vertex, an unused vertex", MakeMesh(fan, {TI(0, 1, 2), TI(0, 3, 4)}), 1},
        {"two triangles apart", MakeMesh(fan, {TI(0, 1, 2), TI(3, 4, 5)}), 2},
    };
    const int threads = omp_get_max_threads();
    for (const Case& test : cases)
        for (const int team : {1, std::max(threads, 4)}) {
            omp_set_num_threads(team);
            const size_t pieces = CountPiecesJoinedAtVertices(*test.mesh);
            omp_set_num_threads(threads);
            EXPECT_EQ(pieces, test.pieces) << test.name << " on " << team;
        }
    ASSERT_GT(Join({a, b, c})->GetVertexIndexArray()->size(), 4096u) << "large enough for every thread";
    EXPECT_THROW(CountPiecesJoinedAtVertices(*MakeMesh(fan, {TI(0, 1, 6)})), std::out_of_range);
}

TEST(OuterShellExtractionTest, PiecesWithoutPositiveVolumeAreCountedButNeverKept)
{
    // An inward-facing big sphere and an open patch beside a small sphere.
    const MeshPtr inward = Reversed(MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2));
    const MeshPtr patch = MakeMesh({{20, 0, 0}, {21, 0, 0}, {20, 1, 0}}, {{0, 1, 2}});
    const MeshPtr small = MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 1);
    std::array<uint64_t, 2> counts{0, 0};
    const MeshList kept = ExtractOuterShells({Join({inward, patch, small})}, counts);
    ASSERT_EQ(1u, kept.size());
    EXPECT_EQ((std::array<uint64_t, 2>{3, 1}), counts);

    // Nothing of positive volume: empty result, counts untouched.
    counts = {7, 7};
    EXPECT_TRUE(ExtractOuterShells({Join({inward, patch})}, counts).empty());
    EXPECT_EQ((std::array<uint64_t, 2>{7, 7}), counts);
}

TEST(OuterShellExtractionTest, ContainmentCountsPointsOnTheSurfaceAsInside)
{
    const auto box = AsMesh(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4)));
    // A smaller box sharing the corner (0, 0, 0) with the container: its first
    // vertices lie on the container's faces or inside.
    const auto corner = AsMesh(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    EXPECT_TRUE(IsContainedIn(box, corner));
    const auto poking = AsMesh(HealTest::MakeBox(ON_3dPoint(3, 3, 3), ON_3dPoint(5, 5, 5)));
    EXPECT_FALSE(IsContainedIn(box, poking));
}

// Large pieces are tested on all threads; the answer stays that of the walk
// in triangle order: the first triangle whose first vertex lies outside, or
// cannot be measured, decides.
TEST(OuterShellExtractionTest, ALargePieceGetsTheAnswerOfTheWalkInTriangleOrder)
{
    const TriangleDistanceTree container(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4)),
                                         DistanceMode::Signed);
    constexpr size_t kTriangles = 20000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<std::pair<size_t, ON_3dPoint>> placed; // triangle, its first vertex
        int expected;                                       // 1 contained, 0 not, -1 throws
    };
    const std::vector<Case> cases{
        {"all inside", {}, 1},
        {"one vertex outside near the end", {{19990, {5, 2, 2}}}, 0},
        {"outside first, then a vertex without position", {{100, {2, 2, -1}}, {19990, {nan, 2, 2}}}, 0},
        {"a vertex without position first, then outside", {{100, {2, nan, 2}}, {19990, {2, 2, -1}}}, -1},
    };
    for (const Case& c : cases)
    {
        std::vector<ON_3dPoint> points{{1, 1, 1}, {3, 1, 1}, {1, 3, 1}};
        std::vector<TI> triangles(kTriangles, TI(0, 1, 2));
        for (const auto& [triangle, point] : c.placed)
        {
            points.push_back(point);
            triangles[triangle] = TI(points.size() - 1, 1, 2);
        }
        const MeshPtr piece = MakeMesh(points, triangles);
        if (c.expected < 0)
            EXPECT_THROW(IsContainedIn(container, *AsMesh(piece)), std::invalid_argument) << c.name;
        else
            EXPECT_EQ(c.expected == 1, IsContainedIn(container, *AsMesh(piece))) << c.name;
    }
}

TEST(OuterShellExtractionTest, AnOpenKeptPieceCannotServeAsContainer)
{
    const MeshPtr open = HealTest::WithoutTriangles(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4)), {0});
    try
    {
        IsContainedIn(AsMesh(open), AsMesh(MakeSphere(ON_3dPoint(2, 2, 2), 1.0, 1)));
        FAIL() << "an open container was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("フリーエッジが存在します", e.what());
    }
}

// The containment test answers as the signed distance tree does, for every
// ordered pair of closed pieces: nested, side by side, inside a cavity, and
// pieces of a marching-cubes surface, whose vertices all lie on the lines of
// a grid (where a ray along an axis would run through edges and corners).
TEST(OuterShellExtractionTest, ContainmentAnswersAsTheSignedDistanceTree)
{
    // Shells around spheres by marching cubes over a grid: a thick hollow
    // ball with a small ball in its cavity and another outside it.
    constexpr int n = 48;
    const auto field = [](double x, double y, double z) {
        const double r = std::sqrt(x * x + y * y + z * z);
        const double inner = std::sqrt((x - 0.3) * (x - 0.3) + y * y + z * z);
        const double outside = std::sqrt((x - 17.0) * (x - 17.0) + (y - 1.0) * (y - 1.0) + z * z);
        return std::min({std::fabs(r - 11.0) - 2.0, inner - 3.5, outside - 2.5});
    };
    std::vector<float> values(static_cast<size_t>(n) * n * n);
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                values[static_cast<size_t>(x + n * (y + n * z))] =
                    static_cast<float>(field(x - 21.0, y - 24.0, z - 24.0));
    const MeshPtr surface =
        VyDicom::PolygonizeByMarchingCubes::Execute(values.data(), n, n, n, 1.0, 1.0, 1.0, 0.0, 0.0, true, false,
                                                    false, nullptr);
    ASSERT_TRUE(surface);
    MeshList pieces;
    Vy::MeshUtil::DivideMeshPrimitivesByGroup(AsMesh(surface), pieces);
    ASSERT_EQ(pieces.size(), 4u);   // the hollow ball's two sides and the two balls
    for (const MeshPtr& made : {MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 3), MakeSphere(ON_3dPoint(0.5, 0.2, 0.1), 1.0, 2),
                                MakeSphere(ON_3dPoint(8, 0, 0), 1.0, 2),
                                HealTest::MakeBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1))})
        pieces.push_back(AsMesh(made));
    size_t containers = 0;
    size_t contained = 0;
    for (const auto& container : pieces)
    {
        if (!(container->CalcVolume(ON_3dPoint(0, 0, 0)) > 0.0))
            continue;
        ++containers;
        const TriangleDistanceTree tree(container, DistanceMode::Signed);
        for (const auto& piece : pieces)
        {
            if (piece == container)
                continue;
            const bool expected = IsContainedIn(tree, *piece);
            contained += expected ? 1 : 0;
            EXPECT_EQ(expected, IsContainedIn(container, piece));
        }
    }
    EXPECT_GE(containers, 5u);
    EXPECT_GE(contained, 3u);
}

// Pieces of one mesh come out of the division sharing its vertex list; as
// shapes of the model each must be a mesh of its own, so that an edit of one
// (a scale of the selected shape) leaves the others where they are.
TEST(OuterShellExtractionTest, KeptPiecesOfOneMeshBecomeShapesOfTheirOwn)
{
    const MeshPtr a = MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 1);
    const MeshPtr b = MakeSphere(ON_3dPoint(10, 0, 0), 2.0, 1);
    for (const bool replaceInput : {false, true})
    {
        SCOPED_TRACE(replaceInput ? "input meshes replaced" : "model replaced");
        const auto model = Vy::VymModel::CreateModel();
        const auto input = model->Create<Vy::VymMesh>();
        input->SetPrimitive(Join({a, b}));
        model->GetWorkBody()->AddShape(input);
        std::array<uint64_t, 2> counts{0, 0};
        const MeshList kept = ExtractOuterShells({input->GetModifiablePrimitive()}, counts);
        ASSERT_EQ(2u, kept.size());
        if (replaceInput)
            ReplaceInputMeshes(model, {input}, kept);
        else
            ReplaceModelMeshes(model, kept);

        const auto body = model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()->GetChildBody();
        ASSERT_EQ(2u, body->GetShapes().size());
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
        for (const auto& shape : body->GetShapes())
            shapes.push_back(boost::dynamic_pointer_cast<Vy::VymMesh>(shape));
        ASSERT_TRUE(shapes[0] && shapes[1]);
        const std::vector<ON_3dPoint> before = *shapes[1]->GetPrimitive()->GetVertexArray();

        ON_Xform scale = ON_Xform::IdentityTransformation;
        scale.Scale(2.0, 2.0, 2.0);
        std::set<void*> done;
        ASSERT_TRUE(shapes[0]->Transform(scale, done));
        EXPECT_TRUE(before == *shapes[1]->GetPrimitive()->GetVertexArray())
            << "scaling the first shape moved the second";

        // Each holds just the vertices of its own triangles.
        EXPECT_EQ(a->GetVertexArray()->size(), shapes[0]->GetPrimitive()->GetVertexArray()->size());
        EXPECT_EQ(b->GetVertexArray()->size(), shapes[1]->GetPrimitive()->GetVertexArray()->size());
        EXPECT_NEAR(0.0, CentreOf(shapes[0]->GetModifiablePrimitive()).x, 1e-9);
        EXPECT_NEAR(10.0, CentreOf(shapes[1]->GetModifiablePrimitive()).x, 1e-9);
    }
}

// Where the pieces are shown: the world position of the model's mesh shapes,
// each with the placements of the instances above it.
std::vector<ON_3dPoint> ShownCentres(Vy::VymModel& model)
{
    std::vector<ON_3dPoint> centres;
    const auto walk = [&](const auto& self, const Vy::VymInstance& instance, const ON_Xform& above) -> void {
        const ON_Xform placed = instance.GetTransform() ? above * *instance.GetTransform() : above;
        if (const auto body = instance.GetChildBody())
            for (const auto& shape : body->GetShapes())
                if (const auto mesh = boost::dynamic_pointer_cast<Vy::VymMesh>(shape))
                    centres.push_back(placed * CentreOf(mesh->GetModifiablePrimitive()));
        if (const auto assembly = instance.GetChildAssembly())
            for (const auto& child : assembly->GetChildInstances())
                self(self, *child, placed);
    };
    for (const auto& child : model.GetRootInstance()->GetChildAssembly()->GetChildInstances())
        walk(walk, *child, ON_Xform::IdentityTransformation);
    return centres;
}

// The kept pieces replace the meshes where the view showed them: under the
// placement of the instances that held the input (moved, mirrored), not at
// the coordinates of the bodies' own data.
TEST(OuterShellExtractionTest, KeptPiecesStayWhereTheInputWasShown)
{
    for (const auto& [name, placement] : HealTest::InstancePlacements())
    {
        SCOPED_TRACE(name);
        const auto model = Vy::VymModel::CreateModel();
        const auto body = HealTest::PlacedBody(*model, placement);
        const auto input = model->Create<Vy::VymMesh>();
        // Two spheres apart: both are kept.
        input->SetPrimitive(Join({MakeSphere(ON_3dPoint(3, 1, 0), 1.0, 1), MakeSphere(ON_3dPoint(10, 0, 0), 2.0, 1)}));
        body->AddShape(input);
        const std::vector<ON_3dPoint> before = ShownCentres(*model);
        ASSERT_EQ(1u, before.size());

        std::array<uint64_t, 2> counts{0, 0};
        const MeshList kept = ExtractOuterShells({input->GetModifiablePrimitive()}, counts);
        ASSERT_EQ(2u, kept.size());
        ReplaceInputMeshes(model, {input}, kept);

        std::vector<ON_3dPoint> after = ShownCentres(*model);
        ASSERT_EQ(2u, after.size());
        std::sort(after.begin(), after.end(), [](const ON_3dPoint& a, const ON_3dPoint& b) { return a.x < b.x; });
        const ON_3dPoint small = placement * ON_3dPoint(3, 1, 0);
        const ON_3dPoint large = placement * ON_3dPoint(10, 0, 0);
        const ON_3dPoint& left = small.x < large.x ? small : large;
        const ON_3dPoint& right = small.x < large.x ? large : small;
        EXPECT_LT(after[0].DistanceTo(left), 1e-9) << after[0].x << ", " << after[0].y << ", " << after[0].z;
        EXPECT_LT(after[1].DistanceTo(right), 1e-9) << after[1].x << ", " << after[1].y << ", " << after[1].z;
    }
}

TEST(OuterShellExtractionTest, ReplacesTheModelContentsByTheKeptPieces)
{
    const auto model = Vy::VymModel::CreateModel();
    model->SetName(L"Healed");
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    const MeshList kept = {AsMesh(MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 1)),
                           AsMesh(MakeSphere(ON_3dPoint(5, 0, 0), 1.0, 1))};
    ReplaceModelMeshes(model, kept);

    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    const auto& instances = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    ASSERT_EQ(2u, instances.size());
    EXPECT_EQ(L"Work body", instances.front()->GetName());
    EXPECT_EQ(L"Healed", instances.back()->GetName());
    const auto body = instances.back()->GetChildBody();
    ASSERT_TRUE(body);
    ASSERT_EQ(2u, body->GetShapes().size());
    auto shape = body->GetShapes().begin();
    for (const auto& piece : kept)
    {
        const auto mesh = boost::dynamic_pointer_cast<Vy::VymMesh>(*shape++);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(piece, mesh->GetPrimitive());
        ASSERT_TRUE(piece->GetNormalArray());
        EXPECT_EQ(piece->GetVertexIndexArray()->size(), piece->GetNormalArray()->size());
    }
}

} // namespace
