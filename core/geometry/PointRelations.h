// Where a 2-D point lies relative to a segment, a triangle or a polygon, with
// a tolerance. The rendering context's occlusion test and the constrained
// Delaunay triangulation use them.
//
// Tolerances are squared distances: a tolerance tol accepts a point whose
// squared distance is strictly less than tol. Pure functions; any thread;
// nothing throws.
#pragma once

#include <vector>

#include "core/geometry/PointRelation.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// True when the squared distance from p to the segment a-b is less than tol.
// A segment with a = b holds no point.
bool IsPointOnLine(double tol, const ON_2dPoint& p, const ON_2dPoint& a, const ON_2dPoint& b);

// The first edge (0-1, 1-2, 2-0) that holds p decides: the corner value of
// its first corner when p lies within tol of it, else of its second corner,
// else the edge value. Off every edge, a crossing-number test with a ray
// towards +x gives Inside or Outside.
PointRelation GetRelationOfPointToTriangle(double tol, const ON_2dPoint& p, const ON_2dPoint corners[3]);

// 0 on the boundary (any edge, the last point joined to the first), 1 inside,
// -1 outside (crossing number, even-odd rule). An empty polygon gives -1, and
// so does a point or a polygon corner that is not finite.
int GetRelationOfPointToPolygon(double tol, const ON_2dPoint& p, const std::vector<ON_2dPoint>& polygon);

} // namespace Vy
