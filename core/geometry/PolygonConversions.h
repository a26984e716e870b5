#pragma once
// Vy::Polygon: conversions between triangle meshes and half-edge lists
// (DoublyConnectedEdgeList), and tests on closed loops of 2-D points in a
// parameter plane.
//
// A loop is a std::vector<ON_2dPoint> closed implicitly (the last point joins
// the first). The tolerance is a length in the loop's units.
//
// Faces of more than three vertices are triangulated in their own plane by
// the planar-face triangulation (PlanarFaceTriangulation.h), whichever way
// round they run in that plane; the triangles keep the face's orientation.
//
// Pure functions: each call makes its own objects; any thread.

#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "core/geometry/DoublyConnectedEdgeList.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy::Polygon {

using PolygonTraits = DoublyConnectedEdgeList::Polygon_DoublyConnectedEdgeList_traits<ON_3dPoint>;
using TriangleTraits = DoublyConnectedEdgeList::Triangle_DoublyConnectedEdgeList_traits<ON_3dPoint>;
using TriangleIndexTraits = DoublyConnectedEdgeList::Triangle_DoublyConnectedEdgeList_traits<size_t>;
using PolygonFactory = DoublyConnectedEdgeList::Factory<PolygonTraits>;
using TriangleFactory = DoublyConnectedEdgeList::Factory<TriangleTraits>;
using TriangleIndexFactory = DoublyConnectedEdgeList::Factory<TriangleIndexTraits>;

// A new mesh over the list's vertices (mesh vertex k = list vertex k) with
// every face triangulated in list order: a triangle is taken as it is, a face
// of fewer than three vertices (or a broken cycle) gives nothing, a larger
// face is triangulated on its projection to its fitted plane (points the
// triangulation adds become new vertices; a face whose vertices are all
// collinear gives nothing). Throws std::invalid_argument for a null
// list.
boost::intrusive_ptr<VyaMeshPrimitive> ConvertPolygon(boost::shared_ptr<const PolygonFactory> polygons);

// The half-edge list of the mesh's triangles, with polygon or triangle faces,
// or of bare index triples whose vertices carry their mesh index. Empty
// pointer when a vertex pair is used by more than two triangles. A mesh
// without a vertex or vertex index array counts as empty; a triangle that
// names a vertex beyond the vertex array raises std::out_of_range. Throws
// std::invalid_argument for a null mesh.
boost::shared_ptr<PolygonFactory> ConvertPolygon(boost::intrusive_ptr<const VyaMeshPrimitive> mesh);
boost::shared_ptr<TriangleFactory> ConvertTriPolygon(boost::intrusive_ptr<const VyaMeshPrimitive> mesh);
boost::shared_ptr<TriangleIndexFactory> ConvertTriPolygonIndex(
    const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles);

// True when `point` lies inside `loop` or on its boundary; onBoundary is 1 in
// the second case, else 0. On the boundary: within tol of a loop vertex, on a
// nearly horizontal or nearly vertical edge within tol, on an edge at exactly
// the point's height, or within 1e-7 of a slanted edge. Where the loop meets
// the point's height at a vertex (and perhaps runs along it), it counts as
// crossing when it goes on to the other side, else as touching. An empty
// loop has nothing inside.
bool InsidePolygonUV(const double& tolerance, const ON_2dPoint& point, const std::vector<ON_2dPoint>& loop,
                     int& onBoundary);

// How loops A and B lie to each other:
//   0  one of them has no points
//   1  disjoint
//   2  B inside A (B's points inside A or on its boundary)
//   3  A inside B
//   4  they cross: points of one lie inside and outside the other, or an
//      edge of one crosses an edge of the other (by more than tolerance on
//      both sides), even when every point lies on one side
//   5  every point of each lies on the other's boundary
void JudgePolygonRelationUV(double tolerance, const std::vector<ON_2dPoint>& loopA,
                            const std::vector<ON_2dPoint>& loopB, int& relation);

} // namespace Vy::Polygon
