#pragma once
// VyaMeshEdgeTable: every edge of every triangle of a mesh as one record,
// ordered by the unordered pair of vertex indices the edge joins, so that all
// records of one vertex pair lie next to each other.
//
// Walking the sorted records (GetFrontEdge, then GetNextEdge) and grouping
// neighbours with equal m_nKey tells, for every vertex pair, how many
// triangles use it and in which direction: one record is a free edge, two a
// shared edge, three or more a multiple (non-manifold) edge. From a
// triangle's own records (GetTriangle) the records of the other triangles on
// the same pair are one GetPrevEdge / GetNextEdge step away.
//
// The table copies what it needs from the mesh's vertex index array and keeps
// no reference to the mesh. Records with equal keys are ordered by triangle
// and then by edge slot, so the order never depends on the thread count.
//
// Limits, refused at construction with boost::numeric::positive_overflow
// (nothing is built): a vertex index of 2^32 or more (keys keep 32 bits per
// index), a triangle count above 2^31 - 1 (the triangle index shares a signed
// 32-bit field with the direction bit), more than 2^32 records (m_nOrder is 32
// bits). Memory exhaustion raises std::bad_alloc. Construction runs an OpenMP
// loop and, for large meshes, a parallel sort; afterwards the table is never
// changed, so any number of threads may read it at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/array.hpp>
#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VyaMeshEdgeTable
{
public:
    // One record per triangle edge. Edge j (0, 1, 2) of a triangle runs from
    // its corner j to corner (j + 1) mod 3.
    struct Edge
    {
        // Smaller vertex index in the high 32 bits, larger in the low 32.
        uint64_t m_nKey;
        // Bits 0-30: owning triangle. Bit 31 (the sign): the edge runs from
        // the larger index to the smaller one, or joins an index to itself.
        int32_t m_nTriangle;
        // Position of the record in the sorted order.
        uint32_t m_nOrder;
    };

    static constexpr int32_t kReversed = INT32_MIN;            // bit 31 of m_nTriangle
    static constexpr int32_t kTriangleMask = INT32_MAX;        // bits 0-30 of m_nTriangle

    // Triangle index of a record (the low 31 bits of m_nTriangle).
    static size_t TriangleOf(const Edge& edge) { return static_cast<size_t>(edge.m_nTriangle & kTriangleMask); }
    // True when the record's edge runs from the larger index to the smaller.
    static bool IsReversed(const Edge& edge) { return edge.m_nTriangle < 0; }

    // Builds the table from mesh->GetVertexIndexArray(); a mesh without that
    // array gives an empty table. Throws std::invalid_argument for a null mesh
    // and the overflow errors listed above.
    explicit VyaMeshEdgeTable(boost::intrusive_ptr<const VyaMeshPrimitive> mesh);
    ~VyaMeshEdgeTable();
    VyaMeshEdgeTable(const VyaMeshEdgeTable&) = delete;
    VyaMeshEdgeTable& operator=(const VyaMeshEdgeTable&) = delete;

    // First / last record in sorted order; null when the table is empty.
    const Edge* GetFrontEdge() const;
    const Edge* GetBackEdge() const;
    // The record after / before `edge` in sorted order, null past either end.
    // `edge` must be a record of this table; only its m_nOrder is read.
    const Edge* GetNextEdge(const Edge& edge) const;
    const Edge* GetPrevEdge(const Edge& edge) const;
    // The three records of triangle `triangle` (below the triangle count; not
    // tested).
    const boost::array<Edge, 3>& GetTriangle(size_t triangle) const { return m_triangles[triangle]; }

private:
    std::vector<boost::array<Edge, 3>> m_triangles;
    std::vector<Edge*> m_sorted;
};

} // namespace Vy
