/*
 * Checks a table that keeps three edge records per triangle and orders them all by a 64-bit key of
 * their vertex pair. Each test builds a mesh, constructs the table from it and compares the sorted
 * walk with answers worked out by hand or by an independent sort. Walk turns the stepwise order
 * into a vector, Groups gathers that vector by pair, and ExpectConsistent checks the rules that
 * hold whatever the mesh. Records are compared by address as well as by content, because the walk
 * and the per-triangle access must reach the same objects.
 */
#include "core/geometry/VyaMeshEdgeTable.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>
#include <omp.h>

#include "GeometryTestMeshes.h"

using Vy::VyaMeshEdgeTable;
using Vy::Test::MeshOf;
using Vy::Test::Triangles;
using Edge = VyaMeshEdgeTable::Edge;

namespace {

// The smaller index fills the upper 32 bits, so both directions of an edge share a key: Key(2, 1)
// and Key(1, 2) are both 0x100000002. This needs indices that fit into 32 bits.
uint64_t Key(uint64_t a, uint64_t b) { return (std::min(a, b) << 32) | std::max(a, b); }

// The records of the table in sorted order.
std::vector<const Edge*> Walk(const VyaMeshEdgeTable& table)
{
    std::vector<const Edge*> records;
    for (const Edge* e = table.GetFrontEdge(); e; e = table.GetNextEdge(*e))
        records.push_back(e);
    return records;
}

// Per vertex pair: the triangles on it, each with its direction bit.
std::map<uint64_t, std::vector<std::pair<size_t, bool>>> Groups(const VyaMeshEdgeTable& table)
{
    // The map iterates by ascending key and each vector keeps the walk's order, so tests can
    // compare whole lists without sorting them.
    std::map<uint64_t, std::vector<std::pair<size_t, bool>>> groups;
    for (const Edge* e : Walk(table))
        groups[e->m_nKey].emplace_back(VyaMeshEdgeTable::TriangleOf(*e), VyaMeshEdgeTable::IsReversed(*e));
    return groups;
}

// The invariants of every table: m_nOrder is the position, keys ascend, the
// walk backwards visits the same records, every record of every triangle is
// walked exactly once.
void ExpectConsistent(const VyaMeshEdgeTable& table, size_t triangleCount)
{
    const auto records = Walk(table);
    // A wrong count ends only this function; the calling test carries on.
    ASSERT_EQ(records.size(), 3 * triangleCount);
    for (size_t k = 0; k < records.size(); ++k)
    {
        EXPECT_EQ(records[k]->m_nOrder, k);
        if (k > 0)
        {
            EXPECT_LE(records[k - 1]->m_nKey, records[k]->m_nKey);
        }
    }
    std::vector<const Edge*> backwards;
    for (const Edge* e = table.GetBackEdge(); e; e = table.GetPrevEdge(*e))
        backwards.push_back(e);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, records);
    std::vector<const Edge*> owned;
    for (size_t t = 0; t < triangleCount; ++t)
    {
        for (const Edge& e : table.GetTriangle(t))
        {
            owned.push_back(&e);
            EXPECT_EQ(VyaMeshEdgeTable::TriangleOf(e), t);
        }
    }
    // Sorted by address, the two lists compare as multisets: a record walked twice in place of
    // another shows up as a difference.
    std::vector<const Edge*> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    std::sort(owned.begin(), owned.end());
    EXPECT_EQ(sorted, owned);
}

} // namespace

TEST(VyaMeshEdgeTable, MeshWithoutTrianglesGivesAnEmptyTable)
{
    // A default-constructed mesh must behave like one made from an empty triangle list.
    boost::intrusive_ptr<Vy::VyaMesh> bare(new Vy::VyaMesh);
    for (const auto& mesh : {MeshOf({}), bare})
    {
        const VyaMeshEdgeTable table(mesh);
        EXPECT_EQ(table.GetFrontEdge(), nullptr);
        EXPECT_EQ(table.GetBackEdge(), nullptr);
    }
    EXPECT_THROW(VyaMeshEdgeTable(nullptr), std::invalid_argument);
}

TEST(VyaMeshEdgeTable, OneTriangleGivesKeysDirectionsAndOrder)
{
    const VyaMeshEdgeTable table(MeshOf({{0, 1, 2}}));
    const auto& own = table.GetTriangle(0);
    EXPECT_EQ(own[0].m_nKey, Key(0, 1));
    // An edge running from smaller to larger vertex stores the bare triangle number. A reversed
    // one has the sign bit set as well, which for triangle 0 gives INT32_MIN.
    EXPECT_EQ(own[0].m_nTriangle, 0);
    EXPECT_EQ(own[1].m_nKey, Key(1, 2));
    EXPECT_EQ(own[1].m_nTriangle, 0);
    EXPECT_EQ(own[2].m_nKey, Key(0, 2));
    EXPECT_EQ(own[2].m_nTriangle, INT32_MIN); // edge 2 runs from 2 to 0

    const auto records = Walk(table);
    ASSERT_EQ(records.size(), 3u);
    // The keys ascend as 0-1, 0-2, 1-2, so the record of edge 2 comes before that of edge 1.
    EXPECT_EQ(records[0], &own[0]);
    EXPECT_EQ(records[1], &own[2]);
    EXPECT_EQ(records[2], &own[1]);
    EXPECT_EQ(table.GetPrevEdge(*records[0]), nullptr);
    EXPECT_EQ(table.GetNextEdge(*records[2]), nullptr);
    ExpectConsistent(table, 1);
}

TEST(VyaMeshEdgeTable, SharedPairsListEveryTriangleWithItsDirection)
{
    using Uses = std::vector<std::pair<size_t, bool>>;
    struct Case
    {
        const char* name;
        Triangles triangles;
        uint64_t key;
        Uses expected; // (triangle, runs from larger to smaller), in sorted order
    };
    // An edge from 4 to 4 counts as reversed: only a start strictly smaller than the end clears
    // the bit. In {4, 7, 4} edge 0 runs 4 to 7 and edge 1 runs back, so one triangle appears twice
    // under the pair.
    const Case cases[] = {
        {"opposite orientation", {{0, 1, 2}, {2, 1, 3}}, Key(1, 2), {{0, false}, {1, true}}},
        {"same orientation", {{0, 1, 2}, {1, 2, 3}}, Key(1, 2), {{0, false}, {1, false}}},
        {"three triangles on one pair", {{0, 1, 2}, {2, 1, 3}, {1, 2, 4}}, Key(1, 2),
         {{0, false}, {1, true}, {2, false}}},
        {"degenerate edge", {{4, 4, 7}}, Key(4, 4), {{0, true}}},
        {"degenerate triangle repeats a pair", {{4, 7, 4}}, Key(4, 7), {{0, false}, {0, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VyaMeshEdgeTable table(MeshOf(c.triangles));
        // A key missing from the map yields an empty list here, which fails the comparison because
        // no case expects one.
        EXPECT_EQ(Groups(table)[c.key], c.expected);
        ExpectConsistent(table, c.triangles.size());
    }
}

TEST(VyaMeshEdgeTable, NeighboursAcrossEachEdgeAreOneStepAway)
{
    // A closed cube: every pair has exactly two records of opposite direction,
    // and from a triangle's own record the other triangle is the record next
    // to it in sorted order.
    const auto cube = Vy::Test::UnitCube();
    const VyaMeshEdgeTable table(cube);
    ExpectConsistent(table, 12);
    const auto groups = Groups(table);
    // 12 triangles have 36 records, two per pair: the cube's 12 edges and 6 face diagonals.
    EXPECT_EQ(groups.size(), 18u);
    for (const auto& [key, uses] : groups)
    {
        ASSERT_EQ(uses.size(), 2u) << key;
        EXPECT_NE(uses[0].second, uses[1].second) << key;
    }
    const auto& triangles = *cube->GetVertexIndexArray();
    for (size_t t = 0; t < 12; ++t)
        for (const Edge& own : table.GetTriangle(t))
        {
            const Edge* prev = table.GetPrevEdge(own);
            const Edge* next = table.GetNextEdge(own);
            // With two records per key the partner is directly before or directly after. The null
            // check on prev covers the very first record of the order.
            const Edge* other = prev && prev->m_nKey == own.m_nKey ? prev : next;
            ASSERT_TRUE(other && other->m_nKey == own.m_nKey);
            const auto& corners = triangles[VyaMeshEdgeTable::TriangleOf(*other)];
            const uint64_t a = own.m_nKey >> 32, b = own.m_nKey & 0xFFFFFFFFu;
            EXPECT_EQ(std::count_if(&corners[0], &corners[0] + 3, [&](size_t v) { return v == a || v == b; }), 2);
        }
}

TEST(VyaMeshEdgeTable, OpenMeshHasFreeEdgesWhereFacesAreMissing)
{
    auto cube = Vy::Test::UnitCube();
    // A copy, so that erasing triangles leaves the cube's own array alone.
    auto triangles = *cube->GetVertexIndexArray();
    triangles.erase(triangles.begin(), triangles.begin() + 2); // the face z = 0
    const VyaMeshEdgeTable table(MeshOf(triangles));
    std::vector<uint64_t> free;
    for (const auto& [key, uses] : Groups(table))
        if (uses.size() == 1)
            free.push_back(key);
    // The diagonal of the removed face is not listed: both its records went with the two
    // triangles, so it has no group at all.
    EXPECT_EQ(free, (std::vector<uint64_t>{Key(0, 1), Key(0, 2), Key(1, 3), Key(2, 3)}));
}

TEST(VyaMeshEdgeTable, SerialAndParallelSortsGiveTheSameTotalOrder)
{
    // 682 triangles (2046 records) sort serially, 683 (2049) in parallel;
    // both must give keys ascending and, for equal keys, triangle then slot,
    // whatever the number of threads.
    std::mt19937 random(7);
    // 41 vertices allow at most 861 pairs, equal ends included, so even 2046 records must repeat
    // keys and the order among equal keys is really tested.
    std::uniform_int_distribution<size_t> vertex(0, 40);
    for (size_t count : {682u, 683u, 5000u})
    {
        Triangles triangles(count);
        for (auto& t : triangles)
            t = {vertex(random), vertex(random), vertex(random)};
        const auto mesh = MeshOf(triangles);

        std::vector<std::tuple<uint64_t, size_t, int>> expected;
        for (size_t t = 0; t < count; ++t)
            for (int j = 0; j < 3; ++j)
                expected.emplace_back(Key(triangles[t][j], triangles[t][(j + 1) % 3]), t, j);
        // Tuples compare member by member, which is just the required order: key, then triangle,
        // then slot.
        std::sort(expected.begin(), expected.end());

        for (int threads : {1, 4})
        {
            SCOPED_TRACE(testing::Message() << count << " triangles, " << threads << " threads");
            // The thread count outlives this test, so it is put back as soon as the table is
            // built.
            const int before = omp_get_max_threads();
            omp_set_num_threads(threads);
            const VyaMeshEdgeTable table(mesh);
            omp_set_num_threads(before);
            ExpectConsistent(table, count);
            std::vector<std::tuple<uint64_t, size_t, int>> actual;
            for (const Edge* e : Walk(table))
            {
                const auto& own = table.GetTriangle(VyaMeshEdgeTable::TriangleOf(*e));
                // The slot is the record's offset within its triangle's own three records.
                actual.emplace_back(e->m_nKey, VyaMeshEdgeTable::TriangleOf(*e), static_cast<int>(e - &own[0]));
            }
            EXPECT_EQ(actual, expected);
        }
    }
}

TEST(VyaMeshEdgeTable, VertexIndicesBeyond32BitsAreRefusedNotWrapped)
{
    const uint64_t largest = UINT32_MAX;
    // The largest 32-bit index still fits a key. That the mesh has one point does not matter, as
    // indices are not held against the point count.
    EXPECT_NO_THROW(VyaMeshEdgeTable(MeshOf({{0, 1, largest}}, {ON_3dPoint()})));
    // 2^32 + 1 would otherwise share the key of the pair 0-1.
    EXPECT_THROW(VyaMeshEdgeTable(MeshOf({{0, 1, 2}, {0, largest + 2, 5}}, {ON_3dPoint()})),
                 boost::numeric::positive_overflow);
}
