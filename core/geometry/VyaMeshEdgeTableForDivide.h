#pragma once
// VyaMeshEdgeTableForDivide: an edge table of a triangle mesh that stays valid
// while edges are split at existing vertices.
//
// DevideEdge(edge, x) replaces every triangle on the vertex pair of `edge` by
// two triangles meeting at vertex x (both keep the orientation of the
// triangle they replace), edits the mesh's arrays in place and records where
// the old records went: GetDividedEdge gives the two halves of a split record,
// GetRelocatedEdge the record that carries on an edge which moved into a new
// triangle. The edge map lists one element (key, triangle value) per record;
// elements of one key are adjacent when iterated.
//
// The table holds the mesh's own index arrays (shared, not copied), so the
// mesh sees every split at once. Per-triangle arrays stay in step with the
// vertex index array: a new triangle takes the normal, colour and
// texture-coordinate entries of the triangle it was split from; in per-corner
// arrays the new corner x takes the entry of the split edge's start in the
// first half and of its end in the second half.
//
// Threads: none; one thread at a time per table, and nothing else may read or
// change the mesh's triangles while splits run.
//
// Errors:
//   construction: std::invalid_argument for a null mesh; boost::numeric::
//     positive_overflow for more than 2^31 - 1 triangles or a vertex index of
//     2^32 or more; std::runtime_error "index array length differs from
//     triangle count" when a normal, colour or texture index array does not
//     hold one entry per triangle.
//   DevideEdge: std::invalid_argument "split vertex is an end of the edge"
//     when x is one of the pair's vertices (the split would never end);
//     boost::numeric::positive_overflow when the triangle count would pass
//     2^31 - 1; std::runtime_error "triangle not found" / "cannot find in
//     map" when the table and the mesh disagree. Each failure is raised before
//     the triangle it concerns is changed; triangles split earlier in the same
//     call stay split.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/array.hpp>
#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VyaMeshEdgeTableForDivide
{
public:
    // One record per triangle edge; edge j runs from corner j to corner
    // (j + 1) mod 3.
    struct Edge
    {
        // Smaller vertex index in the high 32 bits, larger in the low 32.
        uint64_t m_nKey = 0;
        // Bits 0-30: owning triangle; bit 31: the edge runs from the larger
        // index to the smaller one, or joins an index to itself.
        int32_t m_nTriangle = 0;

        friend bool operator==(const Edge&, const Edge&) = default;
    };

    // boost::hash_combine of the key and the triangle value (as unsigned
    // 32-bit), in that order, from seed 0.
    struct EdgeHash
    {
        size_t operator()(const Edge& edge) const;
    };

    // Key -> triangle value (m_nTriangle as unsigned 32-bit).
    using EdgeMap = std::unordered_multimap<uint64_t, uint32_t>;
    using const_iterator = EdgeMap::const_iterator;

    explicit VyaMeshEdgeTableForDivide(boost::intrusive_ptr<VyaMeshPrimitive> mesh);
    ~VyaMeshEdgeTableForDivide();
    VyaMeshEdgeTableForDivide(const VyaMeshEdgeTableForDivide&) = delete;
    VyaMeshEdgeTableForDivide& operator=(const VyaMeshEdgeTableForDivide&) = delete;

    // Splits every triangle on the vertex pair edge.m_nKey at `vertex` (an
    // existing vertex index; not tested against the vertex array). False when
    // no record of that pair exists (nothing changes). New triangles are
    // appended in the order in which the edge map yields the pair's elements.
    bool DevideEdge(const Edge& edge, uint32_t vertex);

    const_iterator GetBeginEdge() const { return m_edges.cbegin(); }
    const_iterator GetEndEdge() const { return m_edges.cend(); }
    // All edge-map elements with edge's key.
    std::pair<const_iterator, const_iterator> GetSameEdgeRange(const Edge& edge) const
    {
        return m_edges.equal_range(edge.m_nKey);
    }
    // The two records the record equal to `edge` became at its latest split
    // (the half on the start side first), or null.
    const std::pair<Edge, Edge>* GetDividedEdge(const Edge& edge) const;
    // The record that replaced the record equal to `edge` in a new triangle,
    // or null.
    const Edge* GetRelocatedEdge(const Edge& edge) const;
    // The three records of a triangle (index below the triangle count; not
    // tested).
    const boost::array<Edge, 3>& GetTriangle(size_t triangle) const { return m_triangles[triangle]; }

private:
    using TriangleIndex = VyaMeshPrimitive::TriangleIndex;

    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> m_pIndices;
    // Arrays kept in step with m_pIndices; null when the mesh lacks one (the
    // texture index array also when it is the vertex index array itself).
    std::shared_ptr<VyaMeshPrimitive::IndexArray> m_pNormalIndices;
    std::shared_ptr<VyaMeshPrimitive::IndexArray> m_pColorIndices;
    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> m_pTextureIndices;

    std::vector<boost::array<Edge, 3>> m_triangles;
    EdgeMap m_edges;
    std::unordered_map<Edge, std::pair<Edge, Edge>, EdgeHash> m_divided;
    std::unordered_map<Edge, Edge, EdgeHash> m_relocated;
};

} // namespace Vy
