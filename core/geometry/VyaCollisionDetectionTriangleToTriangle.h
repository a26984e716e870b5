#pragma once
// VyaCollisionDetectionTriangleToTriangle: whether two triangles in space
// intersect.
//
// t1 and t2 each point to three corners. The test is exact (no tolerance)
// and follows Tropp, Tal and Shimshoni (2006): the plane of one triangle cuts
// the other in a segment, which is tested against the first triangle in two
// dimensions (projected along the dominant axis of its normal). Both ways
// (t1's plane cutting t2, and t2's plane cutting t1) must find the
// intersection, which makes the answer independent of the argument order.
// Contact along a segment (a shared edge, an edge of one triangle lying on
// the other) counts as intersection; contact in a single point where one of
// the cuts shrinks to that point (a shared corner, a corner touching the
// other triangle while the rest lies on one side) does not. The answer
// depends on neither the order of the arguments nor the order in which each
// triangle lists its corners.
//
// Coplanar triangles go to Moller's coplanar test (1997), projected along the
// dominant axis of the sum of both normals' absolute values: they intersect
// when they overlap or touch in their common plane. A degenerate triangle
// (zero area) is a segment or a point: it is cut by the other triangle's
// plane; two degenerate triangles intersect when they lie on one line and
// overlap over a positive length.
//
// Pure function: any thread, never throws, no division or square root.

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

bool VyaCollisionDetectionTriangleToTriangle(const ON_3dPoint* t1, const ON_3dPoint* t2);

} // namespace Vy
