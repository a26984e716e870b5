/*
 * Builds small hand-made meshes, random ones and surface fills, and checks the mesh helpers
 * against expected results. Grouping is checked first, against listed answers and against a
 * second, independent walk over the edge table; division then splits meshes along those groups,
 * with the interleaved two-cube mesh as its main input. The edge tests sort vertex pairs into
 * sharp, free and multiple ones, and the surface tests replace a cube's data with a tessellated
 * patch or sphere and measure the result geometrically. Comparisons of array getters and mesh
 * handles are by pointer, so equality there means the same object, while dereferenced arrays are
 * compared by content.
 */
#include "core/nurbs/MeshUtil.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <variant>

#include <gtest/gtest.h>
#include <omp.h>

#include "tests/core/geometry/GeometryTestMeshes.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PlaneSurface.h"

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;
using Vy::Test::MeshOf;
using Vy::Test::Triangles;
namespace MeshUtil = Vy::MeshUtil;

namespace {

using Parts = std::vector<boost::intrusive_ptr<VyaMesh>>;

// Two closed cubes side by side, as one mesh with one vertex array.
boost::intrusive_ptr<VyaMesh> TwoCubes()
{
    const auto first = Vy::Test::UnitCube();
    const auto second = Vy::Test::UnitCube(3.0);
    // Plain auto drops the reference, so these are copies: appending to them leaves the first cube
    // as it was.
    auto vertices = *first->GetVertexArray();
    auto triangles = *first->GetVertexIndexArray();
    // The second cube's vertices follow the first cube's 8, which is why its corner indices are
    // shifted by 8 below: its vertex 3 becomes vertex 11. The cubes share no index, so no edge can
    // join them.
    for (const auto& p : *second->GetVertexArray())
        vertices.push_back(p);
    // Interleave the second cube's triangles with the first's, so that the
    // groups are not contiguous runs of triangles.
    Triangles mixed;
    // Triangle t of the first cube lands at 2t and triangle t of the second at 2t + 1, giving 24
    // triangles with even numbers in one shell and odd numbers in the other.
    for (size_t t = 0; t < 12; ++t)
    {
        mixed.push_back(triangles[t]);
        auto other = (*second->GetVertexIndexArray())[t];
        mixed.push_back({other[0] + 8, other[1] + 8, other[2] + 8});
    }
    return MeshOf(mixed, vertices);
}

} // namespace

// Two triangles belong together when they use the same pair of vertex indices, in either
// direction; a single common vertex is not enough. Numbers are given in the order of each group's
// lowest triangle, so the result has one correct form and can be compared exactly.
TEST(MeshUtilGroups, TrianglesJoinedByEdgesShareAGroupNumberedByLowestTriangle)
{
    struct Case
    {
        const char* name;
        Triangles triangles;
        std::vector<unsigned> expected;
    };
    // In "joined through a later triangle", triangles 0 and 2 share the pair 1-2 and triangle 1
    // stands alone, giving 0, 1, 0. In the degenerate case, {4, 4, 7} and {4, 4, 9} have only the
    // pair 4-4 in common, and that is enough to join them. In the ring, triangle 0 meets the
    // others only through the pair 10-12 of the last triangle, so a group begun at triangle 1 must
    // still be merged down to 0.
    const Case cases[] = {
        {"no triangles", {}, {}},
        {"one triangle", {{0, 1, 2}}, {0}},
        {"shared vertex only", {{0, 1, 2}, {2, 3, 4}}, {0, 1}},
        {"joined through a later triangle", {{0, 1, 2}, {5, 6, 7}, {1, 2, 3}}, {0, 1, 0}},
        {"opposite and equal orientation alike", {{0, 1, 2}, {2, 1, 3}, {3, 1, 2}}, {0, 0, 0}},
        {"three triangles on one pair", {{0, 1, 2}, {1, 2, 3}, {2, 1, 4}}, {0, 0, 0}},
        {"degenerate edge on the same vertex", {{4, 4, 7}, {9, 8, 10}, {4, 4, 9}}, {0, 1, 0}},
        {"ring closed through the last triangle", {{10, 11, 12}, {0, 1, 2}, {2, 1, 3}, {3, 2, 12}, {12, 3, 10}},
         {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<unsigned> groups = {99, 98}; // replaced, not appended to
        const unsigned count = MeshUtil::CreateNeighborMeshGroups(MeshOf(c.triangles), groups);
        EXPECT_EQ(groups, c.expected);
        // Group numbers have no gaps, so the count is the highest number plus one: 0, 1, 0 gives
        // 2. The empty case is split off because max_element then returns end(), which must not be
        // dereferenced.
        const unsigned expectedCount =
            c.expected.empty() ? 0 : *std::max_element(c.expected.begin(), c.expected.end()) + 1;
        EXPECT_EQ(count, expectedCount);
    }
}

// The groups as a walk over the sorted edge table finds them: from each
// triangle not yet grouped (lowest first), every triangle reached through the
// records of a shared vertex pair.
std::vector<unsigned> GroupsByEdgeTable(const boost::intrusive_ptr<VyaMesh>& mesh)
{
    const Vy::VyaMeshEdgeTable table(mesh);
    const size_t n = mesh->GetVertexIndexArray()->size();
    // Marks a triangle not reached yet; real group numbers stay below the triangle count and so
    // cannot collide with it.
    constexpr unsigned kNone = std::numeric_limits<unsigned>::max();
    std::vector<unsigned> groups(n, kNone);
    unsigned group = 0;
    for (size_t seed = 0; seed < n; ++seed)
    {
        // Seeds are taken in ascending order, so the first ungrouped one is the lowest triangle of
        // its group. That yields the same numbering the tested function promises.
        if (groups[seed] != kNone)
            continue;
        std::vector<size_t> stack{seed};
        // A triangle is marked when it is pushed, not when it is popped, so it enters the stack at
        // most once even if several edges lead to it.
        groups[seed] = group;
        while (!stack.empty())
        {
            const size_t t = stack.back();
            stack.pop_back();
            for (const auto& record : table.GetTriangle(t))
            {
                // Records with equal keys lie next to each other in the sorted table, and this
                // triangle's record may sit anywhere in that run. Step back to the run's start
                // first, then walk forward over the whole run; going forward only would miss the
                // triangles stored before it.
                const Vy::VyaMeshEdgeTable::Edge* e = &record;
                // The order test must come first: it keeps the loop from asking for a predecessor
                // of the table's first record and dereferencing the result.
                while (e->m_nOrder > 0 && table.GetPrevEdge(*e)->m_nKey == record.m_nKey)
                    e = table.GetPrevEdge(*e);
                for (; e && e->m_nKey == record.m_nKey; e = table.GetNextEdge(*e))
                {
                    const size_t other = Vy::VyaMeshEdgeTable::TriangleOf(*e);
                    // The run also contains the current triangle's own record; it is grouped
                    // already and is passed over here.
                    if (groups[other] == kNone)
                    {
                        groups[other] = group;
                        stack.push_back(other);
                    }
                }
            }
        }
        ++group;
    }
    return groups;
}

// Random meshes are grouped by the reference walk and by the tested function, once on one thread
// and once on several. The numbering must not depend on how the work was divided.
TEST(MeshUtilGroups, GroupsAreThoseTheEdgeTableShowsOnAnyThreadCount)
{
    struct Case
    {
        const char* name;
        size_t vertices;  // corners drawn from this many vertex indices
        size_t triangles; // below 4096 the grouping runs on one thread
    };
    // Few vertices: pairs used many times (non-manifold, degenerate edges);
    // many: a great many small groups.
    const Case cases[] = {{"dense, small", 30, 200}, {"dense, large", 400, 30000}, {"sparse, large", 60000, 20000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Seeding with the vertex count gives each case its own number sequence, repeated on every
        // run, so a failure can be reproduced.
        std::mt19937 random(static_cast<unsigned>(c.vertices));
        std::uniform_int_distribution<size_t> vertex(0, c.vertices - 1);
        Triangles triangles;
        for (size_t t = 0; t < c.triangles; ++t)
        {
            const size_t a = vertex(random);
            // Triangles 0, 13, 26 and so on repeat their first corner as the third, which
            // guarantees degenerate edges even where random draws would hardly produce one. Braced
            // initialisers are evaluated left to right, so the order of the draws is fixed.
            triangles.push_back({a, vertex(random), t % 13 == 0 ? a : vertex(random)});
        }
        const auto mesh = MeshOf(triangles);
        const std::vector<unsigned> expected = GroupsByEdgeTable(mesh);
        const unsigned expectedCount = *std::max_element(expected.begin(), expected.end()) + 1;
        // With a single group, a result of all zeros would pass without showing anything.
        ASSERT_GT(expectedCount, 1u);
        const int threads = omp_get_max_threads();
        // At least 4 threads are requested even on a machine with fewer cores, so the parallel
        // path is asked for there too.
        for (int count : {1, std::max(4, threads)})
        {
            omp_set_num_threads(count);
            std::vector<unsigned> groups;
            const unsigned found = MeshUtil::CreateNeighborMeshGroups(mesh, groups);
            // The thread count is process-wide state for later calls from this thread; it is put
            // back before the comparisons so that later tests start from the usual setting.
            omp_set_num_threads(threads);
            EXPECT_EQ(expectedCount, found);
            EXPECT_EQ(expected, groups);
        }
    }
}

TEST(MeshUtilGroups, LongStripIsOneGroupWithoutDeepRecursion)
{
    // A strip of 200000 triangles, each joined only to its neighbours.
    Triangles strip;
    // Triangles i and i + 1 share the pair (i + 1, i + 2): {5, 6, 7} and {6, 7, 8} meet at 6-7.
    // The group is thus one chain, and a walk that recursed per triangle could go 200000 calls
    // deep.
    for (size_t i = 0; i < 200000; ++i)
        strip.push_back({i, i + 1, i + 2});
    std::vector<unsigned> groups;
    EXPECT_EQ(MeshUtil::CreateNeighborMeshGroups(MeshOf(strip), groups), 1u);
    EXPECT_TRUE(std::all_of(groups.begin(), groups.end(), [](unsigned g) { return g == 0; }));
}

TEST(MeshUtilDivide, SeparateShellsBecomePartsSharingTheVertexArrays)
{
    // As the outer-shell step uses it: one polygonised mesh with two closed
    // shells becomes two closed meshes over the same vertices.
    const auto mesh = TwoCubes();
    // One element is enough for the normals and colours, since the test only asks whether the
    // parts hold the same array objects.
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, ON_Color(10, 20, 30)));
    // UVs (16, one per vertex) and a crease angle are set on the source so that the null array and
    // the 0.0 expected of the parts below show they are not carried over, rather than merely never
    // present.
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(16));
    mesh->SetCreaseAngle(0.5);

    Parts parts = {mesh, mesh, mesh}; // replaced, not appended to
    MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
    ASSERT_EQ(parts.size(), 2u);
    const auto& source = *mesh->GetVertexIndexArray();
    for (size_t k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(k);
        const auto& part = parts[k];
        EXPECT_NE(part, mesh);
        EXPECT_EQ(part->GetVertexArray(), mesh->GetVertexArray());
        EXPECT_EQ(part->GetNormalArray(), mesh->GetNormalArray());
        EXPECT_EQ(part->GetColorArray(), mesh->GetColorArray());
        EXPECT_EQ(part->GetUVArray(), nullptr);
        EXPECT_EQ(part->GetTextureUVArray(), nullptr);
        EXPECT_EQ(part->GetTextureUVIndexArray(), nullptr);
        EXPECT_EQ(part->GetNormalIndexArray(), nullptr);
        EXPECT_EQ(part->GetColorIndexArray(), nullptr);
        EXPECT_EQ(part->GetCreaseAngle(), 0.0);
        // Part k holds the triangles k, k + 2, ... of the interleaved source.
        Triangles expected;
        for (size_t t = k; t < source.size(); t += 2)
            expected.push_back(source[t]);
        EXPECT_EQ(*part->GetVertexIndexArray(), expected);
        // A closed shell has no edge used by just one triangle, so a triangle lost or put in the
        // wrong part would show up here.
        std::vector<VyaMeshPrimitive::FreeEdge> free;
        part->GetFreeEdges(free);
        EXPECT_TRUE(free.empty());
    }
}

// Triangles 0 and 2 share the pair 1-2 and form part 0; triangle 1 is part 1. Index entries must
// be picked by the same triangle numbers: the normals of part 0 are entries 0 and 2, and its
// colours are 10 and 12.
TEST(MeshUtilDivide, IndexArraysFollowTheirTrianglesInTheSourcesKind)
{
    const Triangles triangles = {{0, 1, 2}, {5, 6, 7}, {1, 2, 3}};
    const auto mesh = MeshOf(triangles);
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerCorner>, Triangles{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{10, 11, 12}));

    Parts parts;
    MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(*parts[0]->GetVertexIndexArray(), (Triangles{{0, 1, 2}, {1, 2, 3}}));
    EXPECT_EQ(*parts[1]->GetVertexIndexArray(), (Triangles{{5, 6, 7}}));
    // std::get throws when the variant holds the other alternative, so these lines check the kind
    // of index array as well as its contents.
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*parts[0]->GetNormalIndexArray()),
              (Triangles{{0, 1, 2}, {6, 7, 8}}));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerCorner>(*parts[1]->GetNormalIndexArray()), (Triangles{{3, 4, 5}}));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerTriangle>(*parts[0]->GetColorIndexArray()), (std::vector<size_t>{10, 12}));
    EXPECT_EQ(std::get<VyaMeshPrimitive::kPerTriangle>(*parts[1]->GetColorIndexArray()), (std::vector<size_t>{11}));
    // The source is left as it was.
    EXPECT_EQ(*mesh->GetVertexIndexArray(), triangles);
}

TEST(MeshUtilDivide, FewerThanTwoGroupsGiveTheSourceItself)
{
    // The empty mesh has no group and the cube has one; in both cases there is nothing to split,
    // and the caller gets the very same mesh object instead of a copy.
    for (const auto& mesh : {MeshOf({}), Vy::Test::UnitCube()})
    {
        // Two unrelated entries to begin with, so that appending to the list, or leaving it alone,
        // would give a wrong size.
        Parts parts = {MeshOf({{0, 1, 2}}), MeshOf({{0, 1, 2}})};
        MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0], mesh);
    }
}

TEST(MeshUtilDivide, ShortIndexArrayIsRefusedAndPartsAreKept)
{
    // The two triangles share no vertex and so form two groups. That matters: with a single group
    // the source would be handed back and the colour indices would not have to be divided.
    const auto mesh = MeshOf({{0, 1, 2}, {5, 6, 7}});
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{10}));
    const auto kept = MeshOf({{0, 1, 2}});
    Parts parts = {kept};
    // Triangle 1 has no colour index, which is found only while dividing. The caller's list must
    // still hold its old entry after the throw.
    EXPECT_THROW(MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts), std::out_of_range);
    EXPECT_EQ(parts, Parts{kept});
}

TEST(MeshUtilEdges, ClosedCubeHasTwelveSharpEdgesAndSmoothDiagonals)
{
    MeshUtil::EdgeList sharp, free, multi;
    MeshUtil::GetSharpFreeMultiEdges(Vy::Test::UnitCube(), 30.0, sharp, free, multi);
    EXPECT_TRUE(free.empty());
    EXPECT_TRUE(multi.empty());
    // Each pair differs in one binary digit, as 1-5 is 001 and 101; a face diagonal such as 0-3
    // would differ in two. The diagonals join coplanar triangles at angle 0, below the limit of
    // 30. The comparison is order-sensitive: lower index first, pairs ascending.
    const MeshUtil::EdgeList cubeEdges = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                          {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    EXPECT_EQ(sharp, cubeEdges);
}

TEST(MeshUtilEdges, AngleLimitDecidesSharpness)
{
    // Two triangles folded by 90 degrees along the pair 0-1.
    const std::vector<ON_3dPoint> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The normals are +z for {0, 1, 2} and +y for {1, 0, 3}, hence 90 degrees. The shared pair
    // runs 0 to 1 in one triangle and 1 to 0 in the other, as in a consistently oriented mesh.
    const auto folded = MeshOf({{0, 1, 2}, {1, 0, 3}}, corners);
    struct Case
    {
        double angle;
        bool sharp;
    };
    // 89 and 91 bracket the fold; 90 itself is left out because rounding in the computed angle
    // could decide it either way.
    const Case cases[] = {{0.0, true}, {89.0, true}, {91.0, false}, {180.0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        MeshUtil::EdgeList sharp, free, multi;
        MeshUtil::GetSharpFreeMultiEdges(folded, c.angle, sharp, free, multi);
        EXPECT_EQ(sharp, c.sharp ? MeshUtil::EdgeList(1, {0, 1}) : MeshUtil::EdgeList());
        // The outer pairs 0-2, 1-2, 0-3 and 1-3 have one triangle each, whatever the angle limit.
        EXPECT_EQ(free.size(), 4u);
    }
}

TEST(MeshUtilEdges, FreeAndMultipleEdgesAreAppendedInPairOrder)
{
    // The odd pairs 7-7 and 9-9 stand for earlier results: they must still be at the front
    // afterwards, as the function adds to the lists and does not clear them.
    MeshUtil::EdgeList sharp = {{7, 7}}, free = {{9, 9}}, multi;
    MeshUtil::GetSharpFreeMultiEdges(MeshOf({{0, 1, 2}}), 30.0, sharp, free, multi);
    EXPECT_EQ(free, (MeshUtil::EdgeList{{9, 9}, {0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(sharp, (MeshUtil::EdgeList{{7, 7}}));

    free.clear();
    // Three triangles use the pair 1-2, which makes it multiple, and it is listed once rather than
    // once per triangle. The other two sides of each triangle are free, six in all.
    MeshUtil::GetSharpFreeMultiEdges(MeshOf({{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}), 30.0, sharp, free, multi);
    EXPECT_EQ(multi, (MeshUtil::EdgeList{{1, 2}}));
    EXPECT_EQ(free, (MeshUtil::EdgeList{{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}));
}

TEST(MeshUtilEdges, NegativeAngleSkipsTheSharpTest)
{
    // Vertex indices beyond the vertex array would make normals unreadable;
    // without the sharp test they are never read.
    const auto mesh = MeshOf({{0, 1, 2}, {2, 1, 3}}, {ON_3dPoint()});
    // NaN counts as no limit, just like a negative angle.
    for (double angle : {-1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        MeshUtil::EdgeList sharp, free, multi;
        MeshUtil::GetSharpFreeMultiEdges(mesh, angle, sharp, free, multi);
        EXPECT_TRUE(sharp.empty());
        EXPECT_EQ(free.size(), 4u);
    }
    MeshUtil::EdgeList sharp, free, multi;
    // The same mesh with a real limit does read the vertices, and index 1 already lies past the
    // single point. The throw confirms that the calls above got through by skipping the normals,
    // not because the mesh was harmless.
    EXPECT_THROW(MeshUtil::GetSharpFreeMultiEdges(mesh, 30.0, sharp, free, multi), std::out_of_range);
}

TEST(MeshUtilSurface, InvalidSphereIsRefusedAndMeshUntouched)
{
    const auto mesh = Vy::Test::UnitCube();
    const auto vertices = mesh->GetVertexArray();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN radii and a NaN centre coordinate are each refused. NaN needs its own
    // case because a plain "radius <= 0" test is false for it.
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), 0.0, 0.01));
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), -1.0, 0.01));
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), nan, 0.01));
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(nan, 0, 0), 1.0, 0.01));
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
}

TEST(MeshUtilSurface, PlanarPatchGivesTwoCounterClockwiseTrianglesPerLeaf)
{
    // A bilinear patch over [0, 2] x [0, 1] on the plane z = 0.5 x; the
    // tree refines nothing (flat), so every leaf is one span.
    const auto mesh = Vy::Test::UnitCube();
    // Order 2 in both directions with 3 x 2 control points: two linear spans in u and one in v.
    // The clamped uniform knots put the parameters at 0, 1, 2 and 0, 1, the same values as the
    // control points' x and y, so a point's parameters can be read off its coordinates.
    ON_NurbsSurface patch(3, false, 2, 2, 3, 2);
    patch.MakeClampedUniformKnotVector(0);
    patch.MakeClampedUniformKnotVector(1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            patch.SetCV(i, j, ON_3dPoint(i, j, 0.5 * i));
    ASSERT_TRUE(patch.IsValid());
    ASSERT_TRUE(MeshUtil::SetDataAsSurface(mesh, patch, 0.25, 0.01));
    EXPECT_DOUBLE_EQ(mesh->GetCreaseAngle(), 0.25);

    // The cross product of the u direction (1, 0, 0.5) and the v direction (0, 1, 0), which fixes
    // the side from which the triangles must run counter-clockwise.
    ON_3dVector planeNormal(-0.5, 0.0, 1.0);
    planeNormal.Unitize();
    const auto& points = *mesh->GetVertexArray();
    const auto& normals = *mesh->GetNormalArray();
    const auto& triangles = *mesh->GetVertexIndexArray();
    const auto& cornerNormals = std::get<Vy::VyaMeshPrimitive::kPerCorner>(*mesh->GetNormalIndexArray());
    const auto& uvs = *mesh->GetUVArray();
    ASSERT_EQ(triangles.size() % 2, 0u);
    ASSERT_GE(triangles.size(), 4u) << "two spans in u";
    ASSERT_EQ(cornerNormals.size(), triangles.size());
    ASSERT_EQ(uvs.size(), points.size()) << "one parameter pair per vertex";
    double area = 0.0;
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        ON_3dPoint p[3];
        for (size_t k = 0; k < 3; ++k)
        {
            p[k] = points.at(triangles[t][k]);
            EXPECT_NEAR(p[k].z, 0.5 * p[k].x, 1e-12);
            EXPECT_NEAR(normals.at(cornerNormals[t][k]) * planeNormal, 1.0, 1e-9);
            // The stored parameters are the point's: x = u, y = v here.
            EXPECT_NEAR(uvs.at(triangles[t][k]).x, p[k].x, 1e-12);
            EXPECT_NEAR(uvs.at(triangles[t][k]).y, p[k].y, 1e-12);
        }
        // Points along the triangle's normal by the right-hand rule, with a length of twice its
        // area; it serves both the orientation check and the area sum.
        const ON_3dVector n = ON_CrossProduct(p[1] - p[0], p[2] - p[0]);
        EXPECT_GT(n * planeNormal, 0.0) << "triangle " << t << " runs against the surface normal";
        area += 0.5 * n.Length();
    }
    // The patch covers 2 x 1 in x and y, and its slope of 0.5 stretches it by sqrt(1 + 0.25),
    // about 2.236 in all. A gap would lower the sum and an overlap would raise it.
    EXPECT_NEAR(area, 2.0 * std::sqrt(1.25), 1e-9) << "the leaves tile the patch";
}

TEST(MeshUtilSurface, SphereLiesOnTheSphereWithOutwardTrianglesAndRadialNormals)
{
    const auto mesh = Vy::Test::UnitCube();
    const ON_3dPoint centre(1, 2, 3);
    const double radius = 2.0, tolerance = 0.01;
    ASSERT_TRUE(MeshUtil::SetDataAsSphere(mesh, centre, radius, tolerance));
    const auto& points = *mesh->GetVertexArray();
    const auto& normals = *mesh->GetNormalArray();
    const auto& triangles = *mesh->GetVertexIndexArray();
    const auto& cornerNormals = std::get<Vy::VyaMeshPrimitive::kPerCorner>(*mesh->GetNormalIndexArray());
    ASSERT_GT(triangles.size(), 50u);
    size_t faces = 0;
    for (size_t t = 0; t < triangles.size(); ++t)
    {
        ON_3dPoint p[3];
        for (size_t k = 0; k < 3; ++k)
        {
            p[k] = points.at(triangles[t][k]);
            // Vertices must lie on the sphere itself up to rounding; the tolerance of 0.01 applies
            // only to how far the flat triangles cut below it.
            EXPECT_NEAR(p[k].DistanceTo(centre), radius, 1e-9);
            ON_3dVector radial = p[k] - centre;
            radial.Unitize();
            // A dot product of 0.999 allows about 2.6 degrees between the stored unit normal and
            // the radius, and it also rejects normals pointing inward.
            EXPECT_GT(normals.at(cornerNormals[t][k]) * radial, 0.999);
        }
        const ON_3dVector n = ON_CrossProduct(p[1] - p[0], p[2] - p[0]);
        // Such a triangle has no usable normal, so the outward test would fail on it for no good
        // reason. Its corners have been checked above all the same.
        if (n.Length() < 1e-12)
            continue; // collapsed at a pole
        ++faces;
        // The centroid stands in for the triangle's depth: its distance from the centre falls
        // short of the radius by the amount the flat face cuts in there, limited to 0.02 here.
        const ON_3dPoint mid((p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3,
                             (p[0].z + p[1].z + p[2].z) / 3);
        EXPECT_GT(n * (mid - centre), 0.0) << "triangle " << t << " faces inward";
        EXPECT_LT(radius - mid.DistanceTo(centre), 2.0 * tolerance) << "triangle " << t << " cuts too deep";
    }
    // Counts only triangles with an area, so the skip above cannot empty the test unnoticed.
    EXPECT_GT(faces, 50u);
}

TEST(MeshUtilSurface, SurfacesWithoutNurbsFormLeaveTheMeshAlone)
{
    const auto mesh = Vy::Test::UnitCube();
    const auto vertices = mesh->GetVertexArray();
    // A default-constructed surface has no control points to tessellate. The mesh must keep its
    // old vertex array object, not an equal or emptied replacement.
    EXPECT_FALSE(MeshUtil::SetDataAsSurface(mesh, ON_NurbsSurface(), 0.1, 0.01));
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
}
