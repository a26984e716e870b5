#pragma once
// Whether a segment crosses a triangle, decided exactly and without ties.
//
// Every query point x is taken as x + (e, e^2, e^3) for an infinitesimal
// e > 0, the same shift for every point, and the far end of a segment is
// moved once more by an amount infinitely smaller than that; the triangles
// stay where they are. So no query point lies on a triangle's plane, and no
// segment passes through an edge or a corner: a point exactly on a face
// lies on one definite side of it, the same side for every segment it ends,
// and a segment through a shared edge or corner crosses exactly one of the
// triangles there, or none, or two, as the shifted segment does. All signs
// come from the exact predicates of RobustPredicates.h. Hence, for a mesh
// whose every edge is used by an even number of triangles, a segment has
// an odd number of crossings exactly when its ends lie on different sides,
// whatever the placement.
//
// Coordinates must be finite. Pure functions; any thread.

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// The side of the shifted p: +1 behind the triangle (against its normal
// (b - a) x (c - a)), -1 in front of it; 0 only for a triangle without area.
int ShiftedSideOfTriangle(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& p);

// Whether the shifted segment from p to q crosses the triangle abc: 0 when it
// does not (or the triangle has no area); otherwise the side of p, +1 when
// the segment leaves the space behind the triangle, -1 when it enters it.
int ShiftedSegmentCrossing(const ON_3dPoint& p, const ON_3dPoint& q, const ON_3dPoint& a, const ON_3dPoint& b,
                           const ON_3dPoint& c);

} // namespace Vy
