#pragma once
// The two repair steps of the degenerate-triangle and free-edge repair
// commands, and the vertex search they share.
//
// WeldCloseVertices merges each vertex into the first vertex (in index order)
// that lies strictly closer than the tolerance to it and was not merged
// itself; the kept vertex keeps its position. Triangles that then name a
// vertex twice are removed from every index array. The mesh gets new vertex
// and vertex index arrays (and compacted copies of the texture or parameter
// coordinates that run parallel to the vertices), so meshes that shared the
// old arrays are left as they were.
//
// DivideFreeEdgesAtVertices closes free edges (vertex pairs whose half-edges
// do not balance) by splitting them at the vertex nearest to the edge
// segment within the tolerance, again and again, and then removes triangles
// that name a vertex twice (a split at a sliver's tip makes them). Only a
// vertex that leaves both halves shorter than the edge splits it, so every
// split replaces a free edge by shorter ones and the work ends. The mesh's
// index arrays are copied before the first split, so arrays shared with
// other meshes stay unchanged; the vertex array is not changed.
//
// Both find neighbouring vertices through a point octree (its depth cap
// keeps points that differ only in the last bits from splitting it without
// end). Neither throws for a mesh without vertex or index arrays (nothing
// happens); std::out_of_range "vertex index out of range" for a triangle
// naming a missing vertex (before anything changed); the division raises
// std::runtime_error "cannot divide edge" when a split is refused (the
// splits made so far stay). Caller's thread; nothing else may use the mesh
// meanwhile.

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "core/geometry/VyaOctree.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyaMesh;
class VyaMeshPrimitive;
} // namespace Vy

using VertexOctree = Vy::VyaOctree<ON_3dPoint, 1>;

// The search for the vertex to split an edge at: the edge's two vertices,
// the segment between their positions, and the best vertex found so far
// (-1 for none) with its distance (starts at the tolerance).
struct EdgeSplitSearch
{
    uint32_t m_nVertex[2] = {0, 0};
    ON_3dPoint m_segment[2];
    int64_t m_nBest = -1;
    double m_dBestDistance = 0.0;
};

// Looks at every vertex of the octree inside `box` (boundary included) other
// than the edge's two where a split leaves both halves strictly shorter than
// the edge; one strictly nearer to the segment than the best so far becomes
// the best (ties keep the first found in the octree's order).
void SearchEdgeSplitVertex(const VertexOctree& octree, EdgeSplitSearch& search, const ON_BoundingBox& box);

// Whether the mesh keeps its normals per corner: a normal index triple for
// every triangle.
bool HasNormalsPerCorner(const Vy::VyaMeshPrimitive& mesh);

void WeldCloseVertices(double tolerance, boost::intrusive_ptr<Vy::VyaMesh> mesh);

void DivideFreeEdgesAtVertices(double tolerance, boost::intrusive_ptr<Vy::VyaMesh> mesh);
