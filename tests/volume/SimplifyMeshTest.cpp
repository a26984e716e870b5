/*
 * Runs edge-collapse reductions on small generated meshes and checks the result by its topology,
 * its positions and its triangle count. SimplifyMesh changes the meshes, in a form for a list and
 * a form for one mesh; CalcSimplifyInfo only records the collapses, one entry per vertex, and
 * several tests replay that record to predict what SimplifyMesh must give. One collapse takes two
 * triangles, which is where the expected counts come from. The tests at the end go one level down,
 * to the linking of half-edges and the solving for the best position.
 */
#include "volume/simplify/SimplifyMesh.h"
#include "volume/simplify/SimplifyReduction.h"

#include "tests/support/TestMeshes.h"
#include "tests/volume/PolygonizeFixtures.h"
#include "ui/CancelException.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

using namespace VyDicom;
using PolygonizeFixtures::Analyse;
using TestMeshes::MakeMesh;
using TestMeshes::MakeSphere;
using TestMeshes::MeshPtr;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// A flat n x n grid of squares, each split into two triangles, wound
// counter-clockwise seen from +z. Vertex (i, j) is i + j * (n + 1).
MeshPtr MakeGrid(int n)
{
    std::vector<ON_3dPoint> points;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            points.emplace_back(i, j, 0);
    std::vector<TI> triangles;
    const auto at = [n](int i, int j) { return static_cast<size_t>(i + j * (n + 1)); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // The two triangles run along their common diagonal in opposite directions, which
            // makes it an inner edge. With n = 2 the first square gives (0, 1, 4) and (0, 4, 3).
            triangles.emplace_back(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            triangles.emplace_back(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    return MakeMesh(std::move(points), std::move(triangles));
}

// The same grid with a bump in the middle, so that costs differ.
MeshPtr MakeBumpyGrid(int n)
{
    auto mesh = MakeGrid(n);
    // The heights are full double values, so a boundary vertex that went through single precision
    // would no longer compare equal.
    for (auto& p : *mesh->GetModifiableVertexArray())
        p.z = 0.3 * std::sin(p.x * 0.7) * std::cos(p.y * 0.5);
    return mesh;
}

// Returns a copy, so that a result taken before a reduction is still the old state after it; the
// same holds for Triangles.
std::vector<ON_3dPoint> Vertices(const MeshPtr& mesh) { return *mesh->GetVertexArray(); }
std::vector<TI> Triangles(const MeshPtr& mesh) { return *mesh->GetVertexIndexArray(); }

const SimplifyMethod kMethods[] = {SimplifyMethod::MultipleChoice, SimplifyMethod::LazyGreedy, SimplifyMethod::Greedy};

// The tests on this class run once per method and state what the three have in common, not which
// collapses each one picks.
class SimplifyMethodTest : public ::testing::TestWithParam<SimplifyMethod> {};

TEST_P(SimplifyMethodTest, HalvesAClosedSphereIntoAClosedManifoldOnTheSphere)
{
    auto sphere = MakeSphere(ON_3dPoint(1, 2, 3), 10.0, 3); // 1280 triangles
    const size_t before = Triangles(sphere).size();
    const auto original = Vertices(sphere);
    // The third argument is the part of the triangles to remove, the fourth a limit on the cost;
    // here the rate alone decides.
    SimplifyMesh(GetParam(), std::vector<MeshPtr>{sphere}, 0.5, std::nullopt);

    const auto report = Analyse(*sphere);
    EXPECT_TRUE(report.ClosedManifold());
    EXPECT_EQ(report.degenerateTriangles, 0u);
    // The list form drops the vertices that the collapses left without a triangle; the form for
    // one mesh keeps them.
    EXPECT_EQ(report.unusedVertices, 0u);
    // Every requested collapse is acceptable on a fine sphere: F - 2R left.
    EXPECT_EQ(report.triangles, before - 2 * (before / 2 / 2));
    EXPECT_GT(report.volume, 0.0); // still facing outwards
    for (const auto& p : Vertices(sphere))
        EXPECT_NEAR(p.DistanceTo(ON_3dPoint(1, 2, 3)), 10.0, 0.5);
    // Moved vertices in single precision, the others where they were; one
    // normal per triangle.
    for (const auto& p : Vertices(sphere))
        EXPECT_TRUE(p.x == static_cast<double>(static_cast<float>(p.x)) ||
                    std::find(original.begin(), original.end(), p) != original.end());
    ASSERT_TRUE(sphere->GetNormalArray());
    EXPECT_EQ(sphere->GetNormalArray()->size(), report.triangles);
}

TEST_P(SimplifyMethodTest, NeverMovesOrRemovesBoundaryVertices)
{
    const int n = 12;
    auto grid = MakeBumpyGrid(n);
    const auto original = Vertices(grid);
    SimplifyMesh(GetParam(), std::vector<MeshPtr>{grid}, 0.8, std::nullopt);

    // A multiset, so that a boundary vertex which turned up twice would be noticed as well as a
    // lost one.
    std::multiset<std::tuple<double, double, double>> after;
    for (const auto& p : Vertices(grid))
        after.emplace(p.x, p.y, p.z);
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Skips the inner vertices, which may move. With n = 12 there are 48 on the boundary,
            // as many as the free edges expected below.
            if (i != 0 && j != 0 && i != n && j != n)
                continue;
            const auto& p = original[i + j * (n + 1)];
            EXPECT_EQ(after.count({p.x, p.y, p.z}), 1u) << "boundary vertex " << i << "," << j;
        }
    const auto report = Analyse(*grid);
    EXPECT_EQ(report.freeEdges, static_cast<size_t>(4 * n)); // the boundary keeps every edge
    EXPECT_EQ(report.overSharedEdges + report.misorientedEdges, 0u);
    // Some of the 288 triangles must be gone, or the checks above would hold for a reduction that
    // did nothing.
    EXPECT_LT(report.triangles, static_cast<size_t>(2 * n * n));
}

TEST_P(SimplifyMethodTest, ALoneTetrahedronHasNoAcceptableCollapseAndTheReductionEnds)
{
    auto tetra = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    // Rate 1.0 asks for everything, but a collapse here would leave two triangles back to back on
    // the same three corners. The call has to return although the amount asked for is never
    // reached.
    SimplifyMesh(GetParam(), std::vector<MeshPtr>{tetra}, 1.0, std::nullopt);
    EXPECT_EQ(Triangles(tetra).size(), 4u);
    EXPECT_TRUE(Analyse(*tetra).ClosedManifold());
}

TEST_P(SimplifyMethodTest, GivesTheSameResultWithOneThreadAndWithFour)
{
    auto run = [&](int threads) {
        // The thread count is a setting that outlives this call, so it is put back for the tests
        // that follow.
        const int saved = omp_get_max_threads();
        omp_set_num_threads(threads);
        auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 3);
        SimplifyMesh(GetParam(), std::vector<MeshPtr>{sphere}, 0.7, std::nullopt);
        omp_set_num_threads(saved);
        return std::make_pair(Vertices(sphere), Triangles(sphere));
    };
    // Compares the arrays element by element: the order of vertices and triangles has to agree
    // too, not just the shape.
    EXPECT_EQ(run(1), run(4));
}

TEST_P(SimplifyMethodTest, AStopRequestThrowsCancelAndLeavesTheMeshesUntouched)
{
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    const auto vertices = Vertices(sphere);
    const auto triangles = Triangles(sphere);
    VyUI::ProgressStatusBase status;
    // Requested before the call, so the reduction meets the stop as soon as it looks at the
    // status; the meshes stay as they were because the write-back comes after the collapsing.
    status.RequestStop();
    try {
        SimplifyMesh(GetParam(), std::vector<MeshPtr>{sphere}, 0.5, std::nullopt, nullptr, &status);
        FAIL() << "no cancel";
    } catch (const VyUI::CancelException& e) {
        EXPECT_STREQ(e.what(), "cancel");
    }
    EXPECT_EQ(Vertices(sphere), vertices);
    EXPECT_EQ(Triangles(sphere), triangles);
}

TEST_P(SimplifyMethodTest, RecordsOneEntryPerCollapseWithoutChangingTheMesh)
{
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2); // 320 triangles, 162 vertices
    const auto vertices = Vertices(sphere);
    // Both outputs start with contents: the infos are replaced and sized to the 162 vertices,
    // while the offsets keep the pair they had and gain one for the mesh.
    std::vector<SimplifyVertexInfo> infos(3);
    std::vector<std::pair<size_t, size_t>> offsets{{7, 7}};
    CalcSimplifyInfo(GetParam(), {boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(sphere)}, infos, offsets, 0.5,
                     std::nullopt, nullptr);
    EXPECT_EQ(Vertices(sphere), vertices);
    ASSERT_EQ(infos.size(), vertices.size());
    EXPECT_EQ(offsets, (std::vector<std::pair<size_t, size_t>>{{7, 7}, {0, 0}}));

    std::set<int32_t> orders;
    for (size_t i = 0; i < infos.size(); ++i) {
        // A negative order marks a vertex that no collapse removed, and it has no target either.
        if (infos[i].m_nOrder < 0) {
            EXPECT_EQ(infos[i].m_nTargetVertex, -1);
            continue;
        }
        // An insert that fails would mean two collapses with one order. Together with the count of
        // 80 and the largest order 79 this shows that the orders are 0 to 79 without a gap.
        EXPECT_TRUE(orders.insert(infos[i].m_nOrder).second);
        EXPECT_NE(infos[i].m_nTargetVertex, static_cast<int32_t>(i));
        EXPECT_GE(infos[i].m_fCost, 0.0f);
    }
    ASSERT_EQ(orders.size(), 80u); // (320 - 160) / 2
    EXPECT_EQ(*orders.rbegin(), 79);
}

// Without this the parameterised tests above would have no method to run with.
INSTANTIATE_TEST_SUITE_P(Methods, SimplifyMethodTest, ::testing::ValuesIn(kMethods));

TEST(SimplifyMeshTest, ReplayingTheGreedyRecordGivesTheGreedyReduction)
{
    auto reduced = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    auto recorded = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    // The form for one mesh leaves the vertex array at its full length, so the vertex numbers of
    // the result can be compared directly with those of the record.
    SimplifyMesh(SimplifyMethod::Greedy, reduced, 0.5, std::nullopt);
    std::vector<SimplifyVertexInfo> infos;
    CalcSimplifyInfo(SimplifyMethod::Greedy, boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(recorded), infos, 0.5,
                     std::nullopt, nullptr);

    // Follow every removed vertex to its survivor; the survivor's place is
    // that of the last collapse that moved it.
    std::vector<int32_t> survivor(infos.size());
    // A target may itself be removed later, so the chain is followed to its end: with 5 merged
    // into 9 and 9 into 2, the survivor of both is 2. A vertex without a target is its own
    // survivor.
    for (size_t i = 0; i < infos.size(); ++i) {
        int32_t v = static_cast<int32_t>(i);
        while (infos[v].m_nTargetVertex >= 0)
            v = infos[v].m_nTargetVertex;
        survivor[i] = v;
    }
    std::vector<ON_3dPoint> position(infos.size());
    // Starts below the first order, 0, so that the first collapse into a vertex counts.
    std::vector<int32_t> lastOrder(infos.size(), -1);
    for (size_t i = 0; i < infos.size(); ++i)
        position[i] = Vertices(recorded)[i];
    // The records come in the order of the vertices, not of the collapses. If collapses 10 and 3
    // both moved one vertex, the place from 10 has to win whichever record is read first.
    for (const auto& info : infos) {
        if (info.m_nTargetVertex < 0)   // a survivor moves no one
            continue;
        if (info.m_nOrder > lastOrder[info.m_nTargetVertex]) {
            lastOrder[info.m_nTargetVertex] = info.m_nOrder;
            position[info.m_nTargetVertex] = ON_3dPoint(info.m_ptPosition[0], info.m_ptPosition[1], info.m_ptPosition[2]);
        }
    }
    const auto reducedVertices = Vertices(reduced);
    const auto originalTriangles = Triangles(recorded);
    std::set<std::array<size_t, 3>> replayed;
    for (const auto& t : originalTriangles) {
        const size_t a = survivor[t[0]], b = survivor[t[1]], c = survivor[t[2]];
        // A triangle with two corners that have the same survivor has shrunk to an edge and is
        // gone from the reduced mesh.
        if (a != b && b != c && a != c)
            replayed.insert({a, b, c});
    }
    std::set<std::array<size_t, 3>> direct;
    for (const auto& t : Triangles(reduced))
        direct.insert({t[0], t[1], t[2]});
    EXPECT_EQ(replayed, direct);
    // Only survivors have a place worth comparing. The tolerance allows for the single precision
    // of the reduction.
    for (size_t i = 0; i < infos.size(); ++i) {
        if (infos[i].m_nTargetVertex < 0) {
            EXPECT_NEAR(position[i].DistanceTo(reducedVertices[i]), 0.0, 1e-6) << i;
        }
    }
}

TEST(SimplifyMeshTest, MeshesSharingAVertexArrayAreReducedAsOneSurfaceAndKeepTheirOwnTriangles)
{
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 3);
    const auto vertices = sphere->GetModifiableVertexArray();
    const auto all = Triangles(sphere);
    std::vector<TI> north, south;
    // The sign of the summed heights decides the side, so each triangle goes to exactly one mesh
    // and the seam runs along the edges between them.
    for (const auto& t : all)
        ((*vertices)[t[0]].z + (*vertices)[t[1]].z + (*vertices)[t[2]].z > 0 ? north : south).push_back(t);
    auto a = MakeMesh({}, north), b = MakeMesh({}, south);
    // Both get the same array object, not equal copies: this is what tells the reduction that the
    // two meshes are one surface. Taken separately, the seam would be a boundary and its vertices
    // fixed.
    a->SetVertexArray(vertices);
    b->SetVertexArray(vertices);
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{a, b}, 0.5, std::nullopt);

    // Compares the pointers: the sharing itself has to survive the reduction, not just the
    // contents.
    EXPECT_EQ(a->GetVertexArray(), b->GetVertexArray());
    std::vector<TI> joined = Triangles(a);
    for (const auto& t : Triangles(b))
        joined.push_back(t);
    // Joining the triangles over one vertex array shows cracks: if the two sides had been numbered
    // or moved differently, the seam would have free edges.
    auto whole = MakeMesh(Vertices(a), joined);
    const auto report = Analyse(*whole);
    EXPECT_TRUE(report.ClosedManifold());
    EXPECT_EQ(report.unusedVertices, 0u);
    EXPECT_EQ(report.triangles, all.size() / 2);
    // The bound is -1 and not 0 because the vertices on the seam may move a little across the
    // equator.
    for (const auto& t : Triangles(a)) // the north keeps to the north
        EXPECT_GT(Vertices(a)[t[0]].z + Vertices(a)[t[1]].z + Vertices(a)[t[2]].z, -1.0);
}

// The write-back edits arrays in place: a mesh left out of the call that
// shares the vertex and triangle arrays keeps them as they were, with both
// forms of the reduction.
TEST(SimplifyMeshTest, AMeshLeftOutKeepsTheArraysItShares)
{
    const std::function<void(const MeshPtr&)> forms[] = {
        [](const MeshPtr& mesh) { SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{mesh}, 0.5, std::nullopt); },
        [](const MeshPtr& mesh) { SimplifyMesh(SimplifyMethod::Greedy, mesh, 0.5, std::nullopt); },
    };
    for (const auto& reduce : forms) {
        auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 3);
        auto left = MakeMesh({}, {});
        // This mesh is not passed to the reduction but holds the very arrays the sphere has. The
        // reduction must therefore write to arrays of its own here, unlike in the test before,
        // where both sharers take part.
        left->SetVertexArray(sphere->GetModifiableVertexArray());
        left->SetVertexIndexArray(sphere->GetModifiableVertexIndexArray());
        const auto vertices = Vertices(sphere);
        const auto triangles = Triangles(sphere);
        reduce(sphere);
        EXPECT_EQ(Vertices(left), vertices);
        EXPECT_EQ(Triangles(left), triangles);
        // Makes sure the sphere was reduced at all; otherwise the unchanged arrays would prove
        // nothing.
        EXPECT_LT(Triangles(sphere).size(), triangles.size());
    }
}

TEST(SimplifyMeshTest, AMeshListedTwiceIsReducedOnce)
{
    auto once = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    auto twice = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{once}, 0.5, std::nullopt);
    // The null entry is skipped. Taken as two meshes, the repeated one would put four triangles on
    // each edge, and no edge with more than two triangles has a twin to collapse over.
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{twice, nullptr, twice}, 0.5, std::nullopt);
    EXPECT_EQ(Triangles(once), Triangles(twice));
    EXPECT_EQ(Vertices(once), Vertices(twice));
    EXPECT_TRUE(Analyse(*twice).ClosedManifold());
}

TEST(SimplifyMeshTest, RateZeroRewritesWithoutCollapsing)
{
    // Vertices 3 and 4 belong to no triangle, and the second triangle uses vertex 1 twice. A rate
    // of 0 still runs the write-back that drops them, whereas no rate and no threshold at all
    // leaves a mesh alone.
    auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.1, 0.2, 0.30000000000000004}, {9, 9, 9}},
                         {{0, 1, 2}, {0, 1, 1}});
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{mesh}, 0.0, std::nullopt);
    EXPECT_EQ(Triangles(mesh), (std::vector<TI>{{0, 1, 2}}));   // degenerate gone
    EXPECT_EQ(Vertices(mesh).size(), 3u);                        // unused gone
    ASSERT_TRUE(mesh->GetNormalArray());
    EXPECT_EQ(mesh->GetNormalArray()->size(), 1u);
}

// The reduction works in single precision; a vertex no collapse moved keeps
// its exact place, far from the origin too, where single precision would
// move it by hundredths.
TEST(SimplifyMeshTest, VerticesNoCollapseMovedKeepTheirExactPlaces)
{
    // The spacing of single precision grows with the offset: near 1e6 it is 0.0625, so a
    // coordinate of 1000000.01 would come back as 1000000.
    for (const double offset : {0.0, 1e5, 1e6}) {
        const auto sphere = MakeSphere(ON_3dPoint(offset + 0.01, offset - 0.03, 0.07), 5.0, 2);
        const auto original = Vertices(sphere);
        auto reduced = MakeMesh(original, Triangles(sphere));
        SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{reduced}, 0.5, std::nullopt);
        std::set<std::tuple<double, double, double>> exact;
        // Used to recognise the unmoved vertices: one that lost digits would still match an
        // original here, but no longer in the exact set, and so is caught instead of being taken
        // for a moved one.
        std::set<std::tuple<float, float, float>> rounded;
        for (const auto& p : original) {
            exact.emplace(p.x, p.y, p.z);
            rounded.emplace(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
        }
        size_t kept = 0;
        for (const auto& p : Vertices(reduced)) {
            const bool unmoved =
                rounded.count({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}) != 0;
            if (!unmoved)
                continue;
            ++kept;
            EXPECT_EQ(exact.count({p.x, p.y, p.z}), 1u) << "offset " << offset << ": a vertex lost its place";
        }
        // Without a kept vertex the check in the loop would never have run.
        EXPECT_GT(kept, 0u) << offset;
    }
}

// How a reduced sphere about `centre` looks from its centre: the triangles
// that face inwards (or have no area) and the largest distance of a vertex
// from the sphere, both measured relative to the centre.
struct SphereCheck {
    size_t inward = 0;
    double offSphere = 0.0;
};

SphereCheck CheckSphere(const MeshPtr& mesh, const ON_3dPoint& centre, double radius)
{
    SphereCheck check;
    const auto& vertices = *mesh->GetVertexArray();
    // Taking the centre off first keeps the products below small; on absolute coordinates near 1e7
    // they would lose the digits that decide the sign.
    const auto relative = [&](size_t i) { return vertices[i] - centre; };
    for (const auto& t : Triangles(mesh)) {
        const ON_3dVector a = relative(t[0]), b = relative(t[1]), c = relative(t[2]);
        // The normal of the triangle is compared with the direction from the centre to its middle,
        // of which a + b + c is three times the length. The negated form counts a zero area and a
        // NaN as inward too.
        if (!(ON_CrossProduct(b - a, c - a) * (a + b + c) > 0.0))
            ++check.inward;
    }
    for (size_t i = 0; i < vertices.size(); ++i)
        check.offSphere = std::max(check.offSphere, std::abs(relative(i).Length() - radius));
    return check;
}

// Far from the origin the reduction measures each mesh from a point near its
// own centre: a sphere reduced by 90 % keeps facing outwards, on the sphere,
// with the triangles the rate asks, wherever it lies (in single precision on
// absolute coordinates triangles folded from 1e4 on, and at 1e7 nothing was
// collapsed at all).
TEST(SimplifyMeshTest, ASphereFarFromTheOriginIsReducedAsAtTheOrigin)
{
    for (const double offset : {0.0, 1e4, 1e5, 1e6, 1e7}) {
        const ON_3dPoint centre(offset + 0.3, -offset, offset);
        const auto sphere = MakeSphere(centre, 10.0, 5);   // 20,480 triangles
        const size_t before = Triangles(sphere).size();
        SimplifyMesh(SimplifyMethod::LazyGreedy, std::vector<MeshPtr>{sphere}, 0.9, std::nullopt);
        const auto report = Analyse(*sphere);
        EXPECT_TRUE(report.ClosedManifold()) << offset;
        // Mirrors the rounding of the reduction. 1.0 - 0.9 lies a little under 0.1, so keep is cut
        // to 2047; (20480 - 2047) / 2 gives 9216 collapses, and 20480 - 18432 = 2048 triangles
        // stay.
        const auto keep = static_cast<size_t>(static_cast<double>(before) * (1.0 - 0.9));
        EXPECT_EQ(report.triangles, before - 2 * ((before - keep) / 2)) << offset;
        const SphereCheck check = CheckSphere(sphere, centre, 10.0);
        EXPECT_EQ(check.inward, 0u) << offset;
        EXPECT_LT(check.offSphere, 0.2) << offset;
    }
}

TEST(SimplifyMeshTest, FlatSurroundingsCostNothingSoThresholdZeroCollapsesOnlyThem)
{
    auto grid = MakeGrid(10);
    // No rate is given, so the threshold alone ends the reduction: a collapse that costs 0 still
    // fits a limit of 0. The 200 triangles of the grid shrink, the curved sphere keeps its 320.
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{grid}, std::nullopt, 0.0);
    EXPECT_LT(Triangles(grid).size(), 200u);
    for (const auto& p : Vertices(grid))
        EXPECT_EQ(p.z, 0.0);

    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{sphere}, std::nullopt, 0.0);
    EXPECT_EQ(Triangles(sphere).size(), 320u);
}

TEST(SimplifyMeshTest, NothingHappensWithoutRateAndThresholdOrWithARefusingCallback)
{
    struct Refuse : SimplifyMeshCallback {
        mutable int calls = 0;
        // The comma counts the call and then answers false.
        bool OnConfirm() const override { return ++calls, false; }
    } refuse;
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    const auto vertices = Vertices(sphere);
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{sphere}, std::nullopt, std::nullopt);
    SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{sphere}, 0.5, std::nullopt, &refuse);
    SimplifyMesh(SimplifyMethod::Greedy, sphere, 0.5, std::nullopt, &refuse);
    // One question for the list form and one for the form for one mesh. The missing normals show
    // that no write-back took place, since even a rate of 0 would have left normals behind.
    EXPECT_EQ(refuse.calls, 2);
    EXPECT_EQ(Vertices(sphere), vertices);
    EXPECT_EQ(Triangles(sphere).size(), 320u);
    EXPECT_FALSE(sphere->GetNormalArray());
}

TEST(SimplifyMeshTest, AnUnknownMethodCollapsesNothingAndLeavesTheRecordsAlone)
{
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    // The size and the order 42 are markers: a known method would have resized the records to the
    // 162 vertices and overwritten them.
    std::vector<SimplifyVertexInfo> infos(2);
    infos[0].m_nOrder = 42;
    CalcSimplifyInfo(static_cast<SimplifyMethod>(7), boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(sphere), infos,
                     0.5, std::nullopt, nullptr);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].m_nOrder, 42);
    SimplifyMesh(static_cast<SimplifyMethod>(7), std::vector<MeshPtr>{sphere}, 0.5, std::nullopt);
    EXPECT_EQ(Triangles(sphere).size(), 320u);
}

TEST(SimplifyMeshTest, BadInputIsRefusedBeforeAnythingChanges)
{
    // With three vertices the valid indices are 0 to 2, so the 3 in the second triangle is out of
    // range. The first triangle is good, to show that the call does not stop halfway with part of
    // its work written.
    auto broken = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}});
    const auto vertices = Vertices(broken);
    EXPECT_THROW(SimplifyMesh(SimplifyMethod::Greedy, std::vector<MeshPtr>{broken}, 0.5, std::nullopt),
                 std::out_of_range);
    EXPECT_EQ(Vertices(broken), vertices);
    EXPECT_EQ(Triangles(broken).size(), 2u);
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 1);
    // NaN is refused as a rate by the form for one mesh as well, with an exception of its own
    // kind.
    EXPECT_THROW(SimplifyMesh(SimplifyMethod::Greedy, sphere, std::nan(""), std::nullopt), std::invalid_argument);
}

TEST(SimplifyMeshTest, TheSingleMeshFormKeepsPerTriangleDataWithItsTriangles)
{
    auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    const size_t count = Triangles(sphere).size();
    std::vector<size_t> colourOfTriangle(count);
    for (size_t t = 0; t < count; ++t)
        colourOfTriangle[t] = t; // colour t belongs to triangle t
    sphere->SetColorArray(std::make_shared<Vy::VyaMeshPrimitive::ColorArray>(count));
    // The index array gives a colour number to each triangle, and as that number equals the
    // triangle's position, it tells after the reduction which old triangle a new one came from.
    sphere->SetColorIndexArray(std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(colourOfTriangle));
    const auto before = Triangles(sphere);
    const size_t vertexCount = Vertices(sphere).size();

    SimplifyMesh(SimplifyMethod::LazyGreedy, sphere, 0.5, std::nullopt);
    const auto after = Triangles(sphere);
    EXPECT_EQ(after.size(), count / 2);
    EXPECT_EQ(Vertices(sphere).size(), vertexCount); // merged vertices stay, unreferenced
    // std::get throws if the colour indices are no longer stored per triangle, so this also checks
    // that the kind of indexing was kept.
    const auto& colours = std::get<Vy::VyaMeshPrimitive::kPerTriangle>(*sphere->GetColorIndexArray());
    ASSERT_EQ(colours.size(), after.size());
    // Each surviving triangle keeps the colour of the triangle it was: its
    // corners are that triangle's corners followed to their survivors.
    auto copy = MakeSphere(ON_3dPoint(0, 0, 0), 5.0, 2);
    std::vector<SimplifyVertexInfo> infos;
    // Recorded on a fresh, equal sphere, because the first is already reduced; this relies on the
    // method making the same collapses on equal input.
    CalcSimplifyInfo(SimplifyMethod::LazyGreedy, boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(copy), infos, 0.5,
                     std::nullopt, nullptr);
    auto survivor = [&](size_t v) {
        while (infos[v].m_nTargetVertex >= 0)
            v = static_cast<size_t>(infos[v].m_nTargetVertex);
        return v;
    };
    for (size_t t = 0; t < after.size(); ++t) {
        // The colour leads back to the old triangle. The comparison includes the order of the
        // corners, so a triangle that was turned or flipped would fail too.
        const auto& old = before[colours[t]];
        EXPECT_EQ(after[t], TI(survivor(old[0]), survivor(old[1]), survivor(old[2]))) << t;
    }
}

TEST(SimplifyReductionTest, EdgesOfThreeTrianglesOrOppositeWindingHaveNoTwins)
{
    Simplify::Mesh mesh(1);
    const Vy::VyaMeshPrimitive::VertexArray points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {5, 5, 6}};
    // Triangles 0-2 share edge (0, 1); triangles 3, 4 share (5, 6) wound the same way.
    mesh.AddMesh(points, {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}, {5, 6, 7}, {5, 6, 8}}, std::nullopt, ON_3dPoint(0, 0, 0));
    // Twins exist only after this call, which has to follow the adding of the triangles. An edge
    // is paired only if exactly two triangles run along it in opposite directions; the others keep
    // -1, as a boundary edge does.
    mesh.LinkTwins();
    for (const auto& e : mesh.m_arrayHalfEdge)
        EXPECT_EQ(e.twin, -1);

    Simplify::Mesh pair(1);
    pair.AddMesh(points, {{0, 1, 2}, {1, 0, 3}}, std::nullopt, ON_3dPoint(0, 0, 0));
    pair.LinkTwins();
    // Half-edges lie three to a triangle, so number 3 is the first of triangle 1. It runs 1 to 0
    // against number 0, which runs 0 to 1, and each names the other.
    EXPECT_EQ(pair.m_arrayHalfEdge[0].twin, 3);
    EXPECT_EQ(pair.m_arrayHalfEdge[3].twin, 0);
}

TEST(SimplifyReductionTest, OptimalPositionMeetsThreePlanesAndFallsBackToTheMidpointOnOne)
{
    // Planes x = 1, y = 2, z = 3 with equal weights.
    Simplify::Quadric q{};
    const double planes[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}};
    for (const auto& pl : planes) {
        const double n[3] = {pl[0], pl[1], pl[2]}, o = pl[3];
        // The first six numbers are the upper half of the symmetric matrix of the normal, row by
        // row, then come the offset times the normal and the offset squared. The plane z = 3 gives
        // 1 at index 5, 3 at index 8 and 9 at index 9.
        const double add[10] = {n[0] * n[0], n[0] * n[1], n[0] * n[2], n[1] * n[1], n[1] * n[2], n[2] * n[2], o * n[0], o * n[1], o * n[2], o * o};
        for (int i = 0; i < 10; ++i)
            q[i] += add[i] / 3.0;
    }
    // Far from the solution, to show that a solvable system overwrites the point passed in. The
    // matrix is a third of the identity and the right side (1/3, 2/3, 1), which gives (1, 2, 3).
    Simplify::Point3f p{9, 9, 9};
    Simplify::SolveOptimalPosition(q, p);
    EXPECT_FLOAT_EQ(p[0], 1.0f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    EXPECT_FLOAT_EQ(p[2], 3.0f);

    Simplify::Quadric flat{0, 0, 0, 0, 0, 1, 0, 0, 3, 9}; // z = 3 only: singular
    // The caller passes the midpoint in, and the singular case leaves it there: z stays 6 and is
    // not even pulled onto the plane z = 3.
    Simplify::Point3f mid{4, 5, 6};
    Simplify::SolveOptimalPosition(flat, mid);
    EXPECT_EQ(mid, (Simplify::Point3f{4, 5, 6}));
}

} // namespace
