#pragma once
// MeshUtil: free functions on triangle meshes: edge-connected groups and the
// division of a mesh into them, the sharp, free and multiple edges of a mesh,
// and filling a mesh with the tessellation of a sphere or a NURBS surface.
//
// Meshes come by intrusive pointer; each function holds its own reference
// while it runs. All run on the calling thread (with OpenMP loops and the
// edge table's parallel sort inside); the meshes that
// DivideMeshPrimitivesByGroup makes share the source's vertex, normal and
// colour arrays, so a change through one of them is seen by all, unlocked.
//
// Errors: the edge table's (VyaMeshEdgeTable: boost::numeric::
// positive_overflow for meshes it cannot key) and allocation failures pass
// through; std::out_of_range for an index beyond its array. The surface
// functions need the NURBS subsystem's surface tree: see SetDataAsSurface.

#include <cstddef>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

class ON_Surface;

namespace Vy::MeshUtil {

// Replaces `groups` by one group number per triangle and returns the number
// of groups (0 without triangles). Two triangles are in one group when a
// chain of triangles joins them in which each neighbour shares an edge (the
// same two vertex indices, in either direction; a vertex alone does not
// join). Groups are numbered in the order of their lowest triangle index.
unsigned CreateNeighborMeshGroups(boost::intrusive_ptr<const VyaMesh> mesh, std::vector<unsigned>& groups);

// Replaces `parts` by one new mesh per group, part k holding the triangles of
// group k in ascending order. Each part shares the source's vertex, normal and
// colour arrays (indices keep their meaning) and gets new vertex index,
// normal index and colour index arrays (the latter two of the source's kind,
// when the source has them); no texture data, crease angle 0. With fewer than
// two groups `parts` holds the source mesh itself and nothing else.
void DivideMeshPrimitivesByGroup(boost::intrusive_ptr<VyaMesh> mesh, std::vector<boost::intrusive_ptr<VyaMesh>>& parts);

using EdgeList = std::vector<std::pair<size_t, size_t>>;

// Appends (without clearing) the vertex pairs (smaller index, larger index),
// in ascending order, of the free edges (one triangle), the multiple edges
// (three or more triangles) and the sharp edges: edges of two triangles whose
// unit normals (P1 - P0) x (P2 - P1) enclose an angle of at least `angle`
// degrees (a zero-area triangle has the zero normal, which encloses 90
// degrees with any). A negative or NaN `angle` turns the sharp-edge test off:
// no normals are computed and `sharp` gets nothing.
void GetSharpFreeMultiEdges(boost::intrusive_ptr<const VyaMesh> mesh, double angle, EdgeList& sharp,
                            EdgeList& freeEdges, EdgeList& multi);

// Fills `mesh` with a tessellated sphere (angle tolerance 2 degrees, distance
// tolerance `tolerance`); false, mesh unchanged, for a sphere without a NURBS
// form (a radius that is not positive, or a centre or radius that is not a
// valid number) or a tolerance that is not a positive number. Otherwise as
// SetDataAsSurface.
bool SetDataAsSphere(boost::intrusive_ptr<VyaMeshPrimitive> mesh, const ON_3dPoint& centre, double radius,
                     double tolerance);

// Fills `mesh` with a tessellation of `surface`: vertices, one normal per
// corner, surface parameters per vertex, crease angle = `angleTolerance`
// (radians); colours are left as they were. False, mesh unchanged, when the
// surface has no NURBS form or no surface tree (as for a distance tolerance
// that is not a positive number).
// Each leaf patch of the refined tree gives two triangles, cut along the
// diagonal from (ub, va) to (ua, vb), counter-clockwise in (u, v).
bool SetDataAsSurface(boost::intrusive_ptr<VyaMeshPrimitive> mesh, const ON_Surface& surface, double angleTolerance,
                      double distanceTolerance);

} // namespace Vy::MeshUtil
