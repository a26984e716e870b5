/*
 * Keeps a list of marked edges, each a pair of vertex indices, and their colour in step with a
 * VyaMesh. Since a mark is nothing but two indices, the overrides that renumber or weld vertices
 * gather what they need from the old arrays, let the base class do its work, and then rebuild the
 * list against the new arrays. Storing and loading put the marks after the base mesh's own data.
 */
#include "core/formats/EdgeMarkedMesh.h"

#include "mesh/VymArchive.h"
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <map>

#include <tbb/parallel_sort.h>

using Vy::VyaMesh;

namespace {

// A point as its bits, so that every point (a NaN too) finds itself.
using PointKey = std::array<uint64_t, 3>;

// Copies the bits of the coordinates unchanged. Comparing the integers gives the strict order
// std::map needs, which doubles would not give once a NaN is among them.
PointKey KeyOf(const ON_3dPoint& point)
{
    PointKey key;
    std::memcpy(key.data(), &point.x, sizeof(double));
    std::memcpy(key.data() + 1, &point.y, sizeof(double));
    std::memcpy(key.data() + 2, &point.z, sizeof(double));
    return key;
}

} // namespace

IMPLEMENT_SERIAL(EdgeMarkedMesh, VyaMesh, 0)

EdgeMarkedMesh::EdgeMarkedMesh() : m_markColor(0, 255, 0, 255) {}

EdgeMarkedMesh::~EdgeMarkedMesh() = default;

void EdgeMarkedMesh::Serialize(CArchive& ar)
{
    // The base mesh goes first: when loading, its vertex array must be there before the marks can
    // be checked against it.
    VyaMesh::Serialize(ar);
    if (ar.IsStoring()) {
        // The count and both indices are stored as 64-bit numbers, so two marks take 8 + 2 * 16 =
        // 40 bytes before the colour. The loading half must read in the same order.
        ar << static_cast<ULONGLONG>(m_markedEdges.size());
        for (const MarkedEdge& edge : m_markedEdges)
            ar << static_cast<ULONGLONG>(edge.first) << static_cast<ULONGLONG>(edge.second);
        Vy::operator<<(ar, m_markColor);
        return;
    }
    ULONGLONG count = 0;
    ar >> count;
    // A stored mark is two 64-bit indices, 16 bytes. The check comes before the reserve, which
    // takes its size from this count.
    Vy::CheckCountFits(ar, count, 2 * sizeof(uint64_t));
    const auto vertices = GetVertexArray();
    // Without a vertex array the limit is 0, so a single mark fails the load, while an empty list
    // still loads.
    const uint64_t vertexCount = vertices ? vertices->size() : 0;
    m_markedEdges.reserve(m_markedEdges.size() + count);
    for (ULONGLONG i = 0; i < count; ++i) {
        ULONGLONG first = 0, second = 0;
        ar >> first >> second;
        // An edge must name vertices of this mesh: the writers index the
        // vertex array with it.
        if (first >= vertexCount || second >= vertexCount)
            AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        m_markedEdges.emplace_back(first, second);
    }
    Vy::operator>>(ar, m_markColor);
}

size_t EdgeMarkedMesh::DeleteFacetFaces(const std::vector<size_t>& triangles)
{
    // The base class deletes first, so the index array fetched below is the one it leaves behind.
    // Its return value is passed on.
    const size_t left = VyaMesh::DeleteFacetFaces(triangles);

    // std::set_difference needs both lists sorted in the same order, here by first index, then by
    // second.
    tbb::parallel_sort(m_markedEdges.begin(), m_markedEdges.end());

    std::vector<MarkedEdge> triangleEdges;
    if (const auto indices = GetVertexIndexArray()) {
        triangleEdges.reserve(3 * indices->size());
        for (const TriangleIndex& t : *indices)
            for (int corner = 0; corner < 3; ++corner) {
                const uint64_t a = t[corner], b = t[(corner + 1) % 3];
                // The smaller index goes first, so two triangles running along an edge in opposite
                // directions give the same pair. Triangle (5, 2, 7) gives (2, 5), (2, 7) and (5,
                // 7).
                triangleEdges.emplace_back(std::min(a, b), std::max(a, b));
            }
    }
    tbb::parallel_sort(triangleEdges.begin(), triangleEdges.end());

    std::vector<MarkedEdge> kept;
    kept.reserve(m_markedEdges.size());
    std::set_difference(m_markedEdges.begin(), m_markedEdges.end(), triangleEdges.begin(), triangleEdges.end(),
                        std::back_inserter(kept));
    m_markedEdges = std::move(kept);
    return left;
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> EdgeMarkedMesh::OnDuplicate(Vy::VyuDuplicateMap& map) const
{
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> copy = VyaMesh::OnDuplicate(map);
    // Marks and colour are added only when the base class returns an EdgeMarkedMesh; any other
    // result, null included, is returned as it is. The indices are taken over unchanged, so they
    // rely on the copy having the same vertex order.
    if (auto* marked = dynamic_cast<EdgeMarkedMesh*>(copy.get())) {
        marked->m_markedEdges = m_markedEdges;
        marked->m_markColor = m_markColor;
    }
    return copy;
}

void EdgeMarkedMesh::DeleteUnusedVertices()
{
    const auto vertices = GetVertexArray();
    const auto triangles = GetVertexIndexArray();
    if (!vertices || !triangles)
        return VyaMesh::DeleteUnusedVertices();
    // The vertices keep their order: a used vertex's new index is the number
    // of used vertices before it.
    std::vector<char> used(vertices->size(), 0);
    // Has to run before the base class removes vertices, as the flags are by old index. Only
    // triangles make a vertex used; a mark alone does not keep one.
    for (const TriangleIndex& t : *triangles)
        for (int corner = 0; corner < 3; ++corner)
            if (t[corner] < used.size())
                used[t[corner]] = 1;
    VyaMesh::DeleteUnusedVertices();
    std::vector<uint64_t> renumbered(used.size());
    uint64_t next = 0;
    // With the flags 1, 0, 1, 1 the new indices are 0, 0, 1, 2: mark (0, 3) becomes (0, 2), and
    // mark (1, 2) is dropped because vertex 1 is gone. The 0 of an unused vertex is a filler that
    // the test below keeps from being read.
    for (size_t v = 0; v < used.size(); ++v)
        renumbered[v] = used[v] ? next++ : 0;
    std::vector<MarkedEdge> kept;
    kept.reserve(m_markedEdges.size());
    for (const auto& [first, second] : m_markedEdges)
        if (first < used.size() && second < used.size() && used[first] && used[second])
            kept.emplace_back(renumbered[first], renumbered[second]);
    m_markedEdges = std::move(kept);
}

void EdgeMarkedMesh::OnMergeSameVertex()
{
    const auto before = GetVertexArray();
    if (!before)
        return VyaMesh::OnMergeSameVertex();
    // Welding keeps one vertex of each point: a mark finds its points again
    // by value.
    std::vector<std::pair<PointKey, PointKey>> ends;
    // The points are taken before welding, while the old indices still lead to them.
    ends.reserve(m_markedEdges.size());
    for (const auto& [first, second] : m_markedEdges)
        if (first < before->size() && second < before->size())
            ends.emplace_back(KeyOf((*before)[first]), KeyOf((*before)[second]));
    VyaMesh::OnMergeSameVertex();
    const auto after = GetVertexArray();
    std::map<PointKey, uint64_t> indexOf;
    // Runs from the last vertex to the first, so the lowest index wins if a point still occurs
    // twice: with one at 2 and 7, the entry for 7 is overwritten by 2. Without a vertex array the
    // map stays empty and no mark is kept.
    if (after)
        for (size_t v = after->size(); v-- > 0;)
            indexOf[KeyOf((*after)[v])] = v;
    std::vector<MarkedEdge> kept;
    kept.reserve(ends.size());
    for (const auto& [first, second] : ends) {
        const auto a = indexOf.find(first);
        const auto b = indexOf.find(second);
        if (a != indexOf.end() && b != indexOf.end())
            kept.emplace_back(a->second, b->second);
    }
    m_markedEdges = std::move(kept);
}
