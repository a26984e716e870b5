#pragma once
// The mesh defect finders: degenerate triangles of one mesh and free edges of
// a list of meshes, with their edges as vertex-index pairs for marking.
//
// A triangle is degenerate when |(p1 - p0) x (p2 - p1)|^2 < 1e-32 (strictly;
// no tolerance relative to the mesh size), so collinear corners and repeated
// vertex indices are degenerate. An edge (a vertex pair, a != b) is free when
// its half-edges do not balance: used by one triangle, by two running it the
// same way, or by an odd number of triangles; an edge used equally often in
// both directions is not.
//
// Edge pairs hold the lower 32 bits of the two vertex indices, the smaller
// first, sorted ascending without repeats. The triangle lists come out in
// ascending order, whatever the number of threads.
//
// The shape-level finders (Find...) can also produce selection records that
// mark the edges in a view (ShowSelectedElements): the mesh shape under its
// instance path with an edge portion of those pairs.
//
// Threads: the meshes are only read; any thread (the healing job calls these
// from its analysis thread). Both searches run OpenMP loops; their results do
// not depend on the number of threads.
// Errors: std::out_of_range "vertex index out of range" for a triangle naming
// a missing vertex; boost::numeric::positive_overflow from the free-edge
// search for a vertex index of 2^32 or more (the pairs hold 32 bits) or more
// than 1,431,655,765 triangles; std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymMesh.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy {
class VyvSelectionInfo;
}

// Two vertex indices of one edge, the smaller first.
using MeshEdgePair = std::pair<uint32_t, uint32_t>;

// Appends the degenerate triangles of the mesh to `triangles` (ascending) and,
// when `edges` is given, the edges of those triangles (pairs of equal indices
// included) to it, merged with what it held, sorted and without repeats.
// Returns the size of `triangles` afterwards.
size_t CollectDegenerateTriangles(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                                  std::vector<size_t>& triangles, std::vector<MeshEdgePair>* edges);

// The number of free edges of the mesh; their pairs are appended to `edges`
// (in ascending order) when it is given.
size_t CollectFreeEdges(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, std::vector<MeshEdgePair>* edges);

// CollectDegenerateTriangles on the shape's primitive (none: nothing). With a
// selection list and at least one degenerate triangle, one record marking
// their edges is appended (see above). Returns the size of `triangles`.
size_t FindDegenerateTriangles(boost::intrusive_ptr<Vy::VymMesh> mesh, std::vector<size_t>& triangles,
                               std::vector<Vy::VyvSelectionInfo>* selections);

// The number of free edges summed over the meshes; with a selection list, one
// record per mesh that has free edges, in the meshes' order.
size_t FindMeshFreeEdges(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                         std::vector<Vy::VyvSelectionInfo>* selections);

// FindDegenerateTriangles over the meshes, summed; with a selection list,
// one record per mesh that has degenerate triangles, in the meshes' order.
size_t FindMeshDegenerateTriangles(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                                   std::vector<Vy::VyvSelectionInfo>* selections);
