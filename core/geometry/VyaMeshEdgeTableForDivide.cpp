/*
 * Splits triangles at an existing vertex while keeping per-triangle records, a multimap from
 * vertex pair to triangle value, and the mesh's index arrays in step. The constructor fills the
 * records and the map from the arrays it shares with the mesh. DevideEdge then takes one map
 * element of the pair at a time, replaces its triangle by two and looks again until none is left.
 * Two more maps, keyed by the old record, log what each split or moved record became, and the last
 * two getters read them.
 */
#include "core/geometry/VyaMeshEdgeTableForDivide.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <variant>

#include <boost/numeric/conversion/cast.hpp>

namespace Vy {

namespace {

using Edge = VyaMeshEdgeTableForDivide::Edge;

constexpr uint32_t kReversed = 0x80000000u;
constexpr uint32_t kTriangleMask = 0x7FFFFFFFu;

uint32_t TriangleValue(const Edge& edge) { return static_cast<uint32_t>(edge.m_nTriangle); }

// The record of the edge a -> b in triangle `triangle`.
Edge MakeEdge(uint32_t a, uint32_t b, uint32_t triangle)
{
    Edge edge;
    // Edge 7 -> 3 of triangle 5 gets high half 3, low half 7 and value 0x80000005, so it shares
    // its key with edge 3 -> 7 of a neighbour.
    if (a < b)
    {
        edge.m_nKey = (uint64_t{a} << 32) | b;
        edge.m_nTriangle = static_cast<int32_t>(triangle);
    }
    else
    {
        edge.m_nKey = (uint64_t{b} << 32) | a;
        edge.m_nTriangle = static_cast<int32_t>(triangle | kReversed);
    }
    return edge;
}

uint32_t High(uint64_t key) { return static_cast<uint32_t>(key >> 32); }
uint32_t Low(uint64_t key) { return static_cast<uint32_t>(key); }

// Room for `extra` more elements, grown by a factor: reserving exactly the
// size needed reallocated and copied the whole array (or rehashed the whole
// map) on every split, which made k splits of an n-triangle mesh cost k * n.
template <class Vector>
void RoomFor(Vector& entries, size_t extra)
{
    if (entries.size() + extra > entries.capacity())
        entries.reserve(std::max(entries.size() + extra, 2 * entries.capacity()));
}

template <class Map>
void RoomInMap(Map& map, size_t extra)
{
    // With 8 buckets at load factor 1 and 6 elements held, asking for 3 more gives 9, which
    // exceeds 8, so max(9, 12) = 12 are reserved.
    if (map.size() + extra > map.bucket_count() * map.max_load_factor())
        map.reserve(std::max(map.size() + extra, 2 * map.size()));
}

// An index array's entry count, whichever alternative it holds.
size_t EntryCount(const VyaMeshPrimitive::IndexArray& array)
{
    return std::visit([](const auto& entries) { return entries.size(); }, array);
}

} // namespace

size_t VyaMeshEdgeTableForDivide::EdgeHash::operator()(const Edge& edge) const
{
    uint64_t h = edge.m_nKey + 0x9e3779b9u;
    h ^= uint64_t{TriangleValue(edge)} + 0x9e3779b9u + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
}

VyaMeshEdgeTableForDivide::VyaMeshEdgeTableForDivide(boost::intrusive_ptr<VyaMeshPrimitive> mesh)
{
    if (!mesh)
        throw std::invalid_argument("VyaMeshEdgeTableForDivide: null mesh");
    m_pIndices = mesh->GetModifiableVertexIndexArray();
    if (!m_pIndices) // no triangles: nothing can ever be split
        m_pIndices = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    const size_t n = m_pIndices->size();
    // An empty mesh skips this, as n - 1 would wrap round.
    if (n > 0)
        (void)boost::numeric_cast<int32_t>(n - 1);

    m_pNormalIndices = mesh->GetModifiableNormalIndexArray();
    m_pColorIndices = mesh->GetModifiableColorIndexArray();
    m_pTextureIndices = mesh->GetModifiableTextureUVIndexArray();
    // A texture array that is the vertex array itself would otherwise be split twice, gaining two
    // entries per new triangle.
    if (m_pTextureIndices == m_pIndices)
        m_pTextureIndices.reset();
    // DevideEdge reads these arrays at the split triangle's index and appends at their end; that
    // end is the new triangle's index only while the lengths agree.
    if ((m_pNormalIndices && EntryCount(*m_pNormalIndices) != n) ||
        (m_pColorIndices && EntryCount(*m_pColorIndices) != n) || (m_pTextureIndices && m_pTextureIndices->size() != n))
        throw std::runtime_error("index array length differs from triangle count");

    m_triangles.resize(n);
    m_edges.max_load_factor(1.0f);
    m_edges.reserve(3 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const TriangleIndex& triangle = (*m_pIndices)[i];
        uint32_t corners[3];
        for (int j = 0; j < 3; ++j)
            corners[j] = boost::numeric_cast<uint32_t>(triangle[j]);
        for (int j = 0; j < 3; ++j)
        {
            const Edge edge = MakeEdge(corners[j], corners[(j + 1) % 3], static_cast<uint32_t>(i));
            m_triangles[i][j] = edge;
            m_edges.emplace(edge.m_nKey, TriangleValue(edge));
        }
    }
}

VyaMeshEdgeTableForDivide::~VyaMeshEdgeTableForDivide() = default;

bool VyaMeshEdgeTableForDivide::DevideEdge(const Edge& edge, uint32_t x)
{
    // Copied because `edge` may refer to a record inside m_triangles, which the loop overwrites
    // and may reallocate.
    const uint64_t key = edge.m_nKey;
    bool split = false;
    for (;;)
    {
        // Each pass removes one element of this key, and the four it adds all have x in their
        // pair, so the search runs dry.
        const auto found = m_edges.find(key);
        if (found == m_edges.end())
            return split;
        // Tested once a record is found, so an unused pair returns false even if x is one of its
        // ends.
        if (x == High(key) || x == Low(key))
            throw std::invalid_argument("split vertex is an end of the edge");

        // Everything that can fail is checked before anything changes.
        const uint32_t t = found->second;
        const uint32_t m = t & kTriangleMask;
        const size_t o = m_triangles.size();
        const uint32_t newTriangle = static_cast<uint32_t>(boost::numeric_cast<int32_t>(o));
        if (m >= m_triangles.size())
            throw std::runtime_error("triangle not found");
        const boost::array<Edge, 3> old = m_triangles[m];
        const Edge split0{key, static_cast<int32_t>(t)};
        int v = 0;
        while (v < 3 && !(old[v] == split0))
            ++v;
        if (v == 3)
            throw std::runtime_error("triangle not found");
        const int v1 = (v + 1) % 3;
        const int v2 = (v + 2) % 3;

        // C -> D is the split edge in the triangle's order, G the third corner.
        const bool reversed = (t & kReversed) != 0;
        // For the pair 3 and 7 with the reversed bit set, the triangle runs 7 -> 3, so C = 7 and D
        // = 3.
        const uint32_t C = reversed ? Low(key) : High(key);
        const uint32_t D = reversed ? High(key) : Low(key);
        const uint64_t gcKey = old[v2].m_nKey;
        const uint32_t G = High(gcKey) != C ? High(gcKey) : Low(gcKey);

        // The element of the old record D -> G moves to the new triangle.
        const Edge oldDG = old[v1];
        // Other triangles may share the pair D-G, so the match is on the whole triangle value; the
        // key alone could redirect a neighbour's element.
        EdgeMap::iterator moved = m_edges.end();
        for (auto [it, end] = m_edges.equal_range(oldDG.m_nKey); it != end; ++it)
            if (it != found && it->second == TriangleValue(oldDG))
            {
                moved = it;
                break;
            }
        if (moved == m_edges.end())
            throw std::runtime_error("cannot find in map");

        // Slots keep their places: corners 7, 3, 9 split at 12 with v = 0 become 7, 12, 9 in
        // triangle m and 12, 3, 9 in the new one.
        boost::array<Edge, 3> first, second;
        first[v] = MakeEdge(C, x, m);
        first[v1] = MakeEdge(x, G, m);
        first[v2] = old[v2]; // G -> C keeps its record
        second[v] = MakeEdge(x, D, newTriangle);
        second[v1] = MakeEdge(D, G, newTriangle);
        second[v2] = MakeEdge(G, x, newTriangle);

        // Room for everything that grows, so the writes below cannot fail
        // half-way (reserving the multimap also keeps its iterators valid).
        RoomFor(m_triangles, 1);
        RoomFor(*m_pIndices, 1);
        if (m_pNormalIndices)
            std::visit([&](auto& entries) { RoomFor(entries, 1); }, *m_pNormalIndices);
        if (m_pColorIndices)
            std::visit([&](auto& entries) { RoomFor(entries, 1); }, *m_pColorIndices);
        if (m_pTextureIndices)
            RoomFor(*m_pTextureIndices, 1);
        // Net growth is three: one element is erased and four are added, while D -> G is rewritten
        // in place.
        RoomInMap(m_edges, 3);
        RoomInMap(m_divided, 1);
        RoomInMap(m_relocated, 1);

        moved->second = TriangleValue(second[v1]);
        m_edges.erase(found);
        for (const Edge* added : {&first[v], &first[v1], &second[v], &second[v2]})
            m_edges.emplace(added->m_nKey, TriangleValue(*added));

        m_triangles[m] = first;
        m_triangles.push_back(second);

        TriangleIndex firstCorners, secondCorners;
        firstCorners[v] = C;
        firstCorners[v1] = x;
        firstCorners[v2] = G;
        secondCorners[v] = x;
        secondCorners[v1] = D;
        secondCorners[v2] = G;
        (*m_pIndices)[m] = firstCorners;
        m_pIndices->push_back(secondCorners);

        // Per-corner entries of the halves: x takes C's entry in the first
        // half and D's in the second; per-triangle entries are copied.
        const auto splitCorners = [&](std::vector<TriangleIndex>& entries) {
            // With v = 0, entries 10, 11, 12 become 10, 10, 12 and 11, 11, 12.
            const TriangleIndex was = entries[m];
            TriangleIndex a = was, b = was;
            a[v1] = was[v];
            b[v] = was[v1];
            entries[m] = a;
            entries.push_back(b);
        };
        const auto splitEntries = [&](VyaMeshPrimitive::IndexArray& array) {
            if (auto* perTriangle = std::get_if<std::vector<size_t>>(&array))
                perTriangle->push_back((*perTriangle)[m]);
            else
                splitCorners(std::get<std::vector<TriangleIndex>>(array));
        };
        if (m_pNormalIndices)
            splitEntries(*m_pNormalIndices);
        if (m_pColorIndices)
            splitEntries(*m_pColorIndices);
        if (m_pTextureIndices)
            splitCorners(*m_pTextureIndices);

        // The key is the record as it was before the split, so callers must look up the old value,
        // not what GetTriangle returns now.
        m_divided.insert_or_assign(split0, std::make_pair(first[v], second[v]));
        m_relocated.insert_or_assign(oldDG, second[v1]);
        split = true;
    }
}

// The pointer survives later splits, as unordered_map does not move its elements, but splitting an
// equal record again overwrites what it points to.
const std::pair<Edge, Edge>* VyaMeshEdgeTableForDivide::GetDividedEdge(const Edge& edge) const
{
    const auto it = m_divided.find(edge);
    return it == m_divided.end() ? nullptr : &it->second;
}

// Gives one step: if the returned record was itself moved or split later, it has to be looked up
// in turn.
const Edge* VyaMeshEdgeTableForDivide::GetRelocatedEdge(const Edge& edge) const
{
    const auto it = m_relocated.find(edge);
    return it == m_relocated.end() ? nullptr : &it->second;
}

} // namespace Vy
