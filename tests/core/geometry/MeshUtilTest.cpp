/*
 * Checks the mesh helpers that group triangles by shared edges, split a mesh into one part per
 * group, sort edges into sharp, free and multiple ones, and fill a mesh from a sphere or surface.
 * The cases are small index lists, so the expected groups and edges can be worked out by hand from
 * the vertex numbers. Division is expected to follow the same grouping, so the group cases also
 * explain which triangles land in which part. Output lists often start with junk entries: groups
 * and parts must replace them, while edge lists must keep them and append.
 */
#include "core/geometry/MeshUtil.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <variant>

#include <gtest/gtest.h>

#include "GeometryTestMeshes.h"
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
    auto vertices = *first->GetVertexArray();
    auto triangles = *first->GetVertexIndexArray();
    for (const auto& p : *second->GetVertexArray())
        vertices.push_back(p);
    // Interleave the second cube's triangles with the first's, so that the
    // groups are not contiguous runs of triangles.
    Triangles mixed;
    for (size_t t = 0; t < 12; ++t)
    {
        mixed.push_back(triangles[t]);
        auto other = (*second->GetVertexIndexArray())[t];
        // The second cube's vertices were appended after the first's eight, so its indices shift
        // by 8: its corner 0 is vertex 8 of the joined array. Without the shift both cubes would
        // use the same vertices and fall into one group.
        mixed.push_back({other[0] + 8, other[1] + 8, other[2] + 8});
    }
    return MeshOf(mixed, vertices);
}

} // namespace

TEST(MeshUtilGroups, TrianglesJoinedByEdgesShareAGroupNumberedByLowestTriangle)
{
    struct Case
    {
        const char* name;
        Triangles triangles;
        std::vector<unsigned> expected;
    };
    // Two triangles are joined when they share an unordered vertex pair. In "joined through a
    // later triangle", triangles 0 and 2 share 1-2 and get group 0, while triangle 1 between them
    // gets 1. In the degenerate case the pair 4-4 counts as an edge and joins triangles 0 and 2;
    // vertex 9 alone joins nothing. In the ring, triangle 0 meets the rest only through 10-12 of
    // the last triangle, so groups started apart must merge.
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
        // Group numbers run from 0 without gaps, so the count is the highest number plus one. The
        // empty case is split off because max_element would return the end iterator, which can't
        // be dereferenced.
        const unsigned expectedCount =
            c.expected.empty() ? 0 : *std::max_element(c.expected.begin(), c.expected.end()) + 1;
        EXPECT_EQ(count, expectedCount);
    }
}

TEST(MeshUtilGroups, LongStripIsOneGroupWithoutDeepRecursion)
{
    // A strip of 200000 triangles, each joined only to its neighbours.
    Triangles strip;
    // Triangle i shares the pair (i + 1, i + 2) with triangle i + 1, and only a single vertex with
    // triangle i + 2. The chain is therefore as long as the strip, and a walk recursing once per
    // neighbour would go 200000 calls deep.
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
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, ON_Color(10, 20, 30)));
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(16));
    // A value other than 0, so that the 0.0 expected of the parts shows that the crease angle
    // isn't carried over.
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
        // These compare the pointers, not the contents: the parts must share the source's arrays
        // rather than hold equal copies.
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
        // A free edge belongs to one triangle only, so an empty list means that the part is
        // closed. A triangle put into the wrong part would leave open edges in both.
        std::vector<VyaMeshPrimitive::FreeEdge> free;
        part->GetFreeEdges(free);
        EXPECT_TRUE(free.empty());
    }
}

TEST(MeshUtilDivide, IndexArraysFollowTheirTrianglesInTheSourcesKind)
{
    const Triangles triangles = {{0, 1, 2}, {5, 6, 7}, {1, 2, 3}};
    const auto mesh = MeshOf(triangles);
    // Triangles 0 and 2 share the pair 1-2 and form part 0; triangle 1 is part 1. Part 0 must thus
    // take entries 0 and 2 of each index array: normals {0, 1, 2} and {6, 7, 8}, colours 10 and
    // 12. All values differ, so an entry taken from the wrong triangle shows.
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerCorner>, Triangles{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{10, 11, 12}));

    Parts parts;
    MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(*parts[0]->GetVertexIndexArray(), (Triangles{{0, 1, 2}, {1, 2, 3}}));
    EXPECT_EQ(*parts[1]->GetVertexIndexArray(), (Triangles{{5, 6, 7}}));
    // std::get throws if the variant holds the other alternative, so this also checks that a
    // per-corner array stays per corner.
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
    // The empty mesh has no group and the cube has one. In both cases the single part is the same
    // object as the source, not a copy, so a caller that changes that part changes the source too.
    for (const auto& mesh : {MeshOf({}), Vy::Test::UnitCube()})
    {
        Parts parts = {MeshOf({{0, 1, 2}}), MeshOf({{0, 1, 2}})};
        MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0], mesh);
    }
}

TEST(MeshUtilDivide, ShortIndexArrayIsRefusedAndPartsAreKept)
{
    // The two triangles share no vertex, so the mesh really has to be divided. The second one then
    // needs colour entry 1, which the one-entry array lacks.
    const auto mesh = MeshOf({{0, 1, 2}, {5, 6, 7}});
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{10}));
    const auto kept = MeshOf({{0, 1, 2}});
    Parts parts = {kept};
    EXPECT_THROW(MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts), std::out_of_range);
    // The output is replaced only on success: after the exception the caller still holds its
    // earlier parts.
    EXPECT_EQ(parts, Parts{kept});
}

TEST(MeshUtilEdges, ClosedCubeHasTwelveSharpEdgesAndSmoothDiagonals)
{
    MeshUtil::EdgeList sharp, free, multi;
    MeshUtil::GetSharpFreeMultiEdges(Vy::Test::UnitCube(), 30.0, sharp, free, multi);
    EXPECT_TRUE(free.empty());
    EXPECT_TRUE(multi.empty());
    // The cube's 12 triangles have 36 sides, two to an edge, which makes 18 edges: these 12 and
    // six face diagonals. A diagonal joins two coplanar triangles at an angle of 0, below the
    // limit of 30 degrees. Pairs hold the lower index first and come in ascending order.
    const MeshUtil::EdgeList cubeEdges = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                          {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    EXPECT_EQ(sharp, cubeEdges);
}

TEST(MeshUtilEdges, AngleLimitDecidesSharpness)
{
    // Two triangles folded by 90 degrees along the pair 0-1.
    const std::vector<ON_3dPoint> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The normals are (0, 0, 1) and (0, 1, 0), hence the 90 degrees. The second triangle runs the
    // shared pair as 1-0, as consistent orientation requires, yet the edge is reported as 0-1.
    const auto folded = MeshOf({{0, 1, 2}, {1, 0, 3}}, corners);
    struct Case
    {
        double angle;
        bool sharp;
    };
    // The limits stay a degree off 90, so rounding in the computed angle can't decide the result.
    // A limit of 0 still runs the sharp test; only negative or NaN limits turn it off.
    const Case cases[] = {{0.0, true}, {89.0, true}, {91.0, false}, {180.0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        MeshUtil::EdgeList sharp, free, multi;
        MeshUtil::GetSharpFreeMultiEdges(folded, c.angle, sharp, free, multi);
        EXPECT_EQ(sharp, c.sharp ? MeshUtil::EdgeList(1, {0, 1}) : MeshUtil::EdgeList());
        // Five distinct edges less the shared one leave 0-2, 1-2, 0-3 and 1-3 free, whatever the
        // angle limit.
        EXPECT_EQ(free.size(), 4u);
    }
}

TEST(MeshUtilEdges, FreeAndMultipleEdgesAreAppendedInPairOrder)
{
    MeshUtil::EdgeList sharp = {{7, 7}}, free = {{9, 9}}, multi;
    MeshUtil::GetSharpFreeMultiEdges(MeshOf({{0, 1, 2}}), 30.0, sharp, free, multi);
    EXPECT_EQ(free, (MeshUtil::EdgeList{{9, 9}, {0, 1}, {0, 2}, {1, 2}}));
    EXPECT_EQ(sharp, (MeshUtil::EdgeList{{7, 7}}));

    free.clear();
    // The pair 1-2 lies in three triangles, so it is listed once as multiple and not as free. The
    // other two sides of each triangle occur once, which gives the six free edges.
    MeshUtil::GetSharpFreeMultiEdges(MeshOf({{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}), 30.0, sharp, free, multi);
    EXPECT_EQ(multi, (MeshUtil::EdgeList{{1, 2}}));
    EXPECT_EQ(free, (MeshUtil::EdgeList{{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}}));
}

TEST(MeshUtilEdges, NegativeAngleSkipsTheSharpTest)
{
    // Vertex indices beyond the vertex array would make normals unreadable;
    // without the sharp test they are never read.
    const auto mesh = MeshOf({{0, 1, 2}, {2, 1, 3}}, {ON_3dPoint()});
    for (double angle : {-1.0, std::numeric_limits<double>::quiet_NaN()})
    {
        MeshUtil::EdgeList sharp, free, multi;
        MeshUtil::GetSharpFreeMultiEdges(mesh, angle, sharp, free, multi);
        EXPECT_TRUE(sharp.empty());
        EXPECT_EQ(free.size(), 4u);
    }
    // The same mesh with the sharp test on must throw, which proves that its indices really are
    // out of range and that the calls above passed only because they read no positions.
    MeshUtil::EdgeList sharp, free, multi;
    EXPECT_THROW(MeshUtil::GetSharpFreeMultiEdges(mesh, 30.0, sharp, free, multi), std::out_of_range);
}

TEST(MeshUtilSurface, InvalidSphereIsRefusedAndMeshUntouched)
{
    const auto mesh = Vy::Test::UnitCube();
    const auto vertices = mesh->GetVertexArray();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), 0.0, 0.01));
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), -1.0, 0.01));
    // NaN needs its own case: every ordered comparison with it is false, so a check written as
    // radius <= 0 would let it through.
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(0, 0, 0), nan, 0.01));
    EXPECT_FALSE(MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(nan, 0, 0), 1.0, 0.01));
    // Compares the array's pointer with the one taken before the calls, so a refused call that
    // installed a new array would show.
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
}

TEST(MeshUtilSurface, TessellationWaitsForTheSurfaceTessellator)
{
    // Until the surface tessellation exists the calls say so and leave the
    // mesh alone; an invalid NURBS surface is refused before that.
    const auto mesh = Vy::Test::UnitCube();
    const auto vertices = mesh->GetVertexArray();
    // Checks the message as well as the type, which EXPECT_THROW alone wouldn't do. A call that
    // returns normally is reported as a failure too.
    const auto expectLogicError = [](auto call, const std::string& text) {
        try
        {
            call();
            ADD_FAILURE() << "no exception";
        }
        catch (const std::logic_error& e)
        {
            EXPECT_EQ(e.what(), text);
        }
    };
    expectLogicError([&] { MeshUtil::SetDataAsSphere(mesh, ON_3dPoint(1, 2, 3), 2.0, 0.01); },
                     "surface tessellation is not built yet");
    ON_NurbsSurface patch(3, false, 2, 2, 2, 2);
    patch.MakeClampedUniformKnotVector(0);
    patch.MakeClampedUniformKnotVector(1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            patch.SetCV(i, j, ON_3dPoint(i, j, 0));
    // An invalid patch would be refused with false instead of throwing, so the exception expected
    // below means something only if this patch is valid.
    ASSERT_TRUE(patch.IsValid());
    expectLogicError([&] { MeshUtil::SetDataAsSurface(mesh, patch, 0.1, 0.01); },
                     "surface tessellation is not built yet");
    expectLogicError([&] { MeshUtil::SetDataAsSurface(mesh, ON_PlaneSurface(ON_Plane::World_xy), 0.1, 0.01); },
                     "surface tessellation is not built yet");
    EXPECT_FALSE(MeshUtil::SetDataAsSurface(mesh, ON_NurbsSurface(), 0.1, 0.01));
    EXPECT_EQ(mesh->GetVertexArray(), vertices);
}
