/*
 * Tests the splitting of mesh edges through a table that files the directed sides of the triangles
 * under undirected keys. A split names a vertex pair and a new vertex number; it rewrites the
 * triangles on that pair, appends their second halves to the mesh and updates the table to match.
 * After splits, a shared checker rebuilds the expected records from the mesh's triples and
 * compares them with the table, so that the two cannot drift apart unnoticed. Further tests cover
 * the attribute arrays, refused input and the growth of storage.
 */
#include "core/geometry/VyaMeshEdgeTableForDivide.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <variant>

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include "GeometryTestMeshes.h"

using Vy::VyaMeshEdgeTableForDivide;
using Vy::VyaMeshPrimitive;
using Vy::Test::MeshOf;
using Vy::Test::Triangles;
using Edge = VyaMeshEdgeTableForDivide::Edge;

namespace {

// Builds the record of the side from -> to. The key holds the smaller vertex in its high 32 bits
// and the larger in the low ones, so both directions share it; the top bit of the triangle number
// marks a side that runs from larger to smaller. Record(1, 2, 0) and Record(2, 1, 0) both have the
// key (1 << 32) | 2, but the second stores 0x80000000 as its triangle. Triangle numbers must
// therefore stay below 2^31.
Edge Record(uint32_t from, uint32_t to, uint32_t triangle)
{
    Edge edge;
    edge.m_nKey = (uint64_t{std::min(from, to)} << 32) | std::max(from, to);
    edge.m_nTriangle = static_cast<int32_t>(from < to ? triangle : triangle | 0x80000000u);
    return edge;
}

// Every triangle's records describe its triple, the edge map holds exactly
// one element per record, and elements of one key are adjacent.
void ExpectConsistent(const VyaMeshEdgeTableForDivide& table, const Triangles& triangles)
{
    // Multisets rather than sets, so that an element entered twice is noticed as well as a lost
    // one.
    std::multiset<std::pair<uint64_t, uint32_t>> records;
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int j = 0; j < 3; ++j)
        {
            // Slot j is the side from corner j to the next one; slot 2 closes the triangle back to
            // corner 0.
            const Edge expected = Record(static_cast<uint32_t>(triangles[t][j]),
                                         static_cast<uint32_t>(triangles[t][(j + 1) % 3]), static_cast<uint32_t>(t));
            EXPECT_EQ(table.GetTriangle(t)[j], expected) << "triangle " << t << " slot " << j;
            // The direction bit makes m_nTriangle negative, so it is cast to unsigned to compare
            // equal with the map's values, which are also collected as unsigned.
            records.emplace(expected.m_nKey, static_cast<uint32_t>(expected.m_nTriangle));
        }
    std::multiset<std::pair<uint64_t, uint32_t>> elements;
    std::set<uint64_t> finished;
    uint64_t current = 0;
    bool any = false;
    for (auto it = table.GetBeginEdge(); it != table.GetEndEdge(); ++it)
    {
        elements.emplace(it->first, it->second);
        // A new run of equal keys starts here. The flag is needed because 0 is itself a possible
        // key and cannot mean "no key yet".
        if (!any || it->first != current)
        {
            // A key is entered when its run starts, so a second run of it fails the insert: in the
            // order A, A, B, A the last A is reported.
            EXPECT_TRUE(finished.insert(it->first).second) << "key " << it->first << " is not contiguous";
            current = it->first;
            any = true;
        }
    }
    EXPECT_EQ(elements, records);
}

} // namespace

TEST(VyaMeshEdgeTableForDivide, SplittingASharedEdgeSplitsBothTriangles)
{
    // The two triangles run along the shared side in opposite directions, 1 -> 2 and 2 -> 1, so
    // the split has to handle both.
    const auto mesh = MeshOf({{0, 1, 2}, {2, 1, 3}});
    VyaMeshEdgeTableForDivide table(mesh);
    ExpectConsistent(table, *mesh->GetVertexIndexArray());
    EXPECT_TRUE(table.DevideEdge(Record(1, 2, 0), 4));

    const Triangles& triangles = *mesh->GetVertexIndexArray();
    ASSERT_EQ(triangles.size(), 4u);
    // The first half, up to the new vertex, takes over the old triangle's number; the second half
    // goes to the end of the array.
    EXPECT_EQ(triangles[0], (VyaMeshPrimitive::TriangleIndex{0, 1, 4}));
    EXPECT_EQ(triangles[1], (VyaMeshPrimitive::TriangleIndex{2, 4, 3}));
    // Compared as a set, so the test does not depend on which of the two triangles is split first.
    const std::set<std::vector<size_t>> appended = {{triangles[2][0], triangles[2][1], triangles[2][2]},
                                                    {triangles[3][0], triangles[3][1], triangles[3][2]}};
    EXPECT_EQ(appended, (std::set<std::vector<size_t>>{{0, 4, 2}, {4, 1, 3}}));
    // No triangle joins 1 and 2 directly any more, so their key must be gone from the map.
    const auto range = table.GetSameEdgeRange(Record(1, 2, 0));
    EXPECT_EQ(range.first, range.second);
    ExpectConsistent(table, triangles);

    // Triangle 0's record 1 -> 2 became 1 -> 4 in triangle 0 and 4 -> 2 in
    // the new triangle; its record 2 -> 0 moved to the new triangle.
    const size_t added = triangles[2] == VyaMeshPrimitive::TriangleIndex{0, 4, 2} ? 2 : 3;
    // The old record still works as a question after the split, although its key has left the map:
    // this is how a caller holding it finds what it became.
    const auto* halves = table.GetDividedEdge(Record(1, 2, 0));
    ASSERT_NE(halves, nullptr);
    EXPECT_EQ(halves->first, Record(1, 4, 0));
    EXPECT_EQ(halves->second, Record(4, 2, static_cast<uint32_t>(added)));
    const auto* moved = table.GetRelocatedEdge(Record(2, 0, 0));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(*moved, Record(2, 0, static_cast<uint32_t>(added)));
    EXPECT_EQ(table.GetRelocatedEdge(Record(0, 1, 0)), nullptr); // G -> C kept its record
}

TEST(VyaMeshEdgeTableForDivide, EveryTriangleOnThePairIsSplit)
{
    struct Case
    {
        const char* name;
        Triangles triangles;
        size_t expectedCount;
    };
    // The expected count is the triangles before plus one for each triangle on the pair 1-2: 1 + 1
    // = 2 and 3 + 3 = 6.
    const Case cases[] = {
        {"free edge", {{0, 1, 2}}, 2},
        {"multiple edge", {{0, 1, 2}, {2, 1, 3}, {1, 2, 5}}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto mesh = MeshOf(c.triangles);
        VyaMeshEdgeTableForDivide table(mesh);
        EXPECT_TRUE(table.DevideEdge(Record(2, 1, 7), 9)); // only the key counts
        const Triangles& triangles = *mesh->GetVertexIndexArray();
        EXPECT_EQ(triangles.size(), c.expectedCount);
        ExpectConsistent(table, triangles);
        for (const auto& t : triangles) // no triangle keeps the pair 1-2
        {
            const bool has1 = std::count(&t[0], &t[0] + 3, 1u), has2 = std::count(&t[0], &t[0] + 3, 2u);
            EXPECT_FALSE(has1 && has2);
        }
    }
}

TEST(VyaMeshEdgeTableForDivide, MissingPairChangesNothing)
{
    const auto mesh = MeshOf({{0, 1, 2}});
    VyaMeshEdgeTableForDivide table(mesh);
    // No triangle uses vertex 5, so the key is not in the map; that is answered with false, not
    // with an exception.
    EXPECT_FALSE(table.DevideEdge(Record(0, 5, 0), 4));
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (Triangles{{0, 1, 2}}));
    ExpectConsistent(table, *mesh->GetVertexIndexArray());
}

TEST(VyaMeshEdgeTableForDivide, SplittingAHalfAgainKeepsTheLatestPair)
{
    const auto mesh = MeshOf({{0, 1, 2}});
    VyaMeshEdgeTableForDivide table(mesh);
    ASSERT_TRUE(table.DevideEdge(Record(0, 1, 0), 3)); // (0, 3, 2), (3, 1, 2)
    // Copied out of the table, because the next split changes the table while these values are
    // still needed.
    const auto first = *table.GetDividedEdge(Record(0, 1, 0));
    EXPECT_EQ(first.first, Record(0, 3, 0));
    EXPECT_EQ(first.second, Record(3, 1, 1));
    ASSERT_TRUE(table.DevideEdge(first.first, 4)); // (0, 4, 2), (3, 1, 2), (4, 3, 2)
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (Triangles{{0, 4, 2}, {3, 1, 2}, {4, 3, 2}}));
    // Asked with the half that was split the second time: 0 -> 3 gave way to 0 -> 4, still in
    // triangle 0, and to 4 -> 3 in the appended triangle 2.
    const auto second = *table.GetDividedEdge(Record(0, 3, 0));
    EXPECT_EQ(second.first, Record(0, 4, 0));
    EXPECT_EQ(second.second, Record(4, 3, 2));
    // The record 3 -> 2 of triangle 0 moved on to triangle 2.
    EXPECT_EQ(*table.GetRelocatedEdge(Record(3, 2, 0)), Record(3, 2, 2));
    ExpectConsistent(table, *mesh->GetVertexIndexArray());
}

TEST(VyaMeshEdgeTableForDivide, RandomSplitsKeepTableAndMeshInStep)
{
    // A grid of triangles; split random edges at fresh vertex numbers and
    // check the invariants after every split.
    Triangles grid;
    const size_t n = 6;
    for (size_t y = 0; y < n; ++y)
        for (size_t x = 0; x < n; ++x)
        {
            // v is the cell's first corner in rows of n + 1 = 7 vertices. Cell 0 gives (0, 1, 8)
            // and (0, 8, 7), which share the diagonal 0-8.
            const size_t v = y * (n + 1) + x;
            grid.push_back({v, v + 1, v + n + 2});
            grid.push_back({v, v + n + 2, v + n + 1});
        }
    const auto mesh = MeshOf(grid);
    VyaMeshEdgeTableForDivide table(mesh);
    std::mt19937 random(21);
    // The grid uses the numbers 0 to 48, so counting from 1000 never hits an existing vertex or an
    // end of the split pair.
    uint32_t fresh = 1000;
    for (int round = 0; round < 60; ++round)
    {
        const Triangles& triangles = *mesh->GetVertexIndexArray();
        // The range follows the current size, so halves made by earlier rounds can be split again.
        // A pick r means side r % 3 of triangle r / 3: 17 is slot 2 of triangle 5.
        std::uniform_int_distribution<size_t> pick(0, 3 * triangles.size() - 1);
        const size_t r = pick(random);
        const Edge edge = table.GetTriangle(r / 3)[r % 3];
        const size_t before = triangles.size();
        // Counted before the split, which takes this key out of the map. A border side has one
        // user, an inner one two, and each user adds one triangle.
        const auto range = table.GetSameEdgeRange(edge);
        const auto users = static_cast<size_t>(std::distance(range.first, range.second));
        ASSERT_TRUE(table.DevideEdge(edge, fresh++));
        EXPECT_EQ(triangles.size(), before + users);
        ExpectConsistent(table, triangles);
    }
}

TEST(VyaMeshEdgeTableForDivide, AttributeIndexArraysGrowWithTheTriangles)
{
    const auto mesh = MeshOf({{0, 1, 2}, {2, 1, 3}});
    // The tens digit tells the triangle and the units digit the corner, so a wrong entry shows
    // where it came from.
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerCorner>, Triangles{{10, 11, 12}, {20, 21, 22}}));
    mesh->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{7, 8}));
    mesh->SetTextureUVIndexArray(std::make_shared<Triangles>(Triangles{{30, 31, 32}, {40, 41, 42}}));
    VyaMeshEdgeTableForDivide table(mesh);
    ASSERT_TRUE(table.DevideEdge(Record(1, 2, 0), 4));

    const Triangles& triangles = *mesh->GetVertexIndexArray();
    const auto& normals = std::get<VyaMeshPrimitive::kPerCorner>(*mesh->GetNormalIndexArray());
    const auto& colors = std::get<VyaMeshPrimitive::kPerTriangle>(*mesh->GetColorIndexArray());
    const auto& texture = *mesh->GetTextureUVIndexArray();
    ASSERT_EQ(normals.size(), 4u);
    ASSERT_EQ(colors.size(), 4u);
    ASSERT_EQ(texture.size(), 4u);
    // Triangle 0 (0, 1, 2) -> (0, 1, 4) and (0, 4, 2): the new corner takes
    // corner 1's entry in the first half and corner 2's in the second.
    // Triangle 1 (2, 1, 3) -> (2, 4, 3) and (4, 1, 3).
    std::map<std::vector<size_t>, std::pair<VyaMeshPrimitive::TriangleIndex, size_t>> byTriangle;
    // Attributes are looked up by vertex triple, since the order of the two appended triangles is
    // not assumed.
    for (size_t t = 0; t < 4; ++t)
        byTriangle[{triangles[t][0], triangles[t][1], triangles[t][2]}] = {normals[t], colors[t]};
    EXPECT_EQ(byTriangle[(std::vector<size_t>{0, 1, 4})].first, (VyaMeshPrimitive::TriangleIndex{10, 11, 11}));
    EXPECT_EQ(byTriangle[(std::vector<size_t>{0, 4, 2})].first, (VyaMeshPrimitive::TriangleIndex{10, 12, 12}));
    // Triangle 1 runs along the split side from 2 to 1, so the new corner takes vertex 2's entry
    // 20 here and vertex 1's entry 21 in the other half.
    EXPECT_EQ(byTriangle[(std::vector<size_t>{2, 4, 3})].first, (VyaMeshPrimitive::TriangleIndex{20, 20, 22}));
    EXPECT_EQ(byTriangle[(std::vector<size_t>{4, 1, 3})].first, (VyaMeshPrimitive::TriangleIndex{21, 21, 22}));
    // An entry per triangle has no corners to choose from; both halves keep the one of the
    // triangle they came from.
    EXPECT_EQ(byTriangle[(std::vector<size_t>{0, 4, 2})].second, 7u);
    EXPECT_EQ(byTriangle[(std::vector<size_t>{4, 1, 3})].second, 8u);
    for (size_t t = 0; t < 4; ++t) // texture corners follow the same rule as normals
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(texture[t][k], normals[t][k] + 20) << t << k;
}

TEST(VyaMeshEdgeTableForDivide, TextureIndexArraySharedWithVerticesIsNotGrownTwice)
{
    const auto mesh = MeshOf({{0, 1, 2}});
    // The same array now serves as vertex and texture indices, not a copy of it.
    mesh->SetTextureUVIndexArray(mesh->GetModifiableVertexIndexArray());
    VyaMeshEdgeTableForDivide table(mesh);
    ASSERT_TRUE(table.DevideEdge(Record(0, 1, 0), 3));
    EXPECT_EQ(mesh->GetTextureUVIndexArray(), mesh->GetVertexIndexArray());
    // Handling the array once per role would append a second half twice and leave three triples
    // instead of two.
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (Triangles{{0, 3, 2}, {3, 1, 2}}));
}

TEST(VyaMeshEdgeTableForDivide, RefusesWhatItCannotSplitSoundly)
{
    const auto mesh = MeshOf({{0, 1, 2}});
    VyaMeshEdgeTableForDivide table(mesh);
    // Splitting at an end of the pair would recreate the pair without end.
    EXPECT_THROW(table.DevideEdge(Record(0, 1, 0), 1), std::invalid_argument);
    EXPECT_THROW(table.DevideEdge(Record(0, 1, 0), 0), std::invalid_argument);
    // The refusal must come before anything is rewritten, so both the triples and the table are
    // still as built.
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (Triangles{{0, 1, 2}}));
    ExpectConsistent(table, *mesh->GetVertexIndexArray());

    // A key has 32 bits per vertex, so the number 2^32 does not fit and must be refused rather
    // than cut down to 0.
    EXPECT_THROW(VyaMeshEdgeTableForDivide(MeshOf({{0, 1, uint64_t{1} << 32}}, {ON_3dPoint()})),
                 boost::numeric::positive_overflow);
    // Two triangles but a single colour entry: the second triangle would have nothing to pass on
    // to its halves.
    const auto uneven = MeshOf({{0, 1, 2}, {1, 2, 3}});
    uneven->SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{1}));
    // The braces matter: with round brackets this statement would declare a new variable called
    // uneven instead of building a table from the mesh.
    EXPECT_THROW(VyaMeshEdgeTableForDivide{uneven}, std::runtime_error);
    EXPECT_THROW(VyaMeshEdgeTableForDivide(nullptr), std::invalid_argument);
}

// A split appends one triangle to the mesh's arrays; growing them by exactly
// one each time copied every array on every split, so a repair splitting k
// edges of an n-triangle mesh cost k * n (200 splits of a million-triangle
// mesh took a minute). The arrays must grow by a factor instead, so their
// storage moves only a logarithmic number of times.
TEST(VyaMeshEdgeTableForDivide, ArraysGrowByAFactorNotByOneTrianglePerSplit)
{
    const auto mesh = MeshOf({{0, 1, 2}});
    mesh->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::vector<size_t>{0}));
    VyaMeshEdgeTableForDivide table(mesh);
    // These references are held through all the splits, so the test also relies on the mesh
    // growing its arrays in place, not swapping in new ones.
    const auto& indices = *mesh->GetVertexIndexArray();
    const auto& normals = std::get<VyaMeshPrimitive::kPerTriangle>(*mesh->GetNormalIndexArray());
    size_t indexMoves = 0, normalMoves = 0;
    // A fan: the pair (0, v) is split at the next vertex, 1000 times.
    uint32_t previous = 1;
    for (uint32_t vertex = 3; vertex < 1003; ++vertex)
    {
        const size_t indexCapacity = indices.capacity();
        const size_t normalCapacity = normals.capacity();
        // The pair (0, previous) lies in triangle 0 alone, which goes from (0, 1, 2) to (0, 3, 2)
        // to (0, 4, 2) and so on. Each split thus appends exactly one triangle, and 1000 splits
        // end at 1001.
        ASSERT_TRUE(table.DevideEdge(Record(0, previous, 0), vertex));
        // A changed capacity stands for one move of the storage.
        indexMoves += indices.capacity() != indexCapacity;
        normalMoves += normals.capacity() != normalCapacity;
        previous = vertex;
    }
    ASSERT_EQ(indices.size(), 1001u);
    // Doubling from 1 passes 1001 after 10 moves, and growth by half after about 17, so 20 allows
    // either; growing by one triangle would take 1000.
    EXPECT_LE(indexMoves, 20u);
    EXPECT_LE(normalMoves, 20u);
    ExpectConsistent(table, indices);
}
