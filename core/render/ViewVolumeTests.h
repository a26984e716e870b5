// Geometric tests of the rendering context's culling: segments against
// planar faces, triangles against the device cube, and triangles clipped at
// the near plane. Pure functions; thread-safe; nothing throws.
#pragma once

#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"

#include <array>
#include <vector>

namespace Vy {

// Whether the segment p0-p1 meets the planar quadrilateral quad (corners in
// order around it) lying in the plane of equation: its ends are not strictly
// on one side (a zero value counts as crossing), the crossing point exists
// (a segment lying in the plane has none) and it lies inside the quad or on
// its border.
bool SegmentCrossesQuad(const ON_3dPoint& p0, const ON_3dPoint& p1, const ON_PlaneEquation& equation,
                        const std::array<ON_3dPoint, 4>& quad);

// Whether the triangle meets the cube from (-1, -1, -1) to (1, 1, 1),
// touching included: no separating axis among the cube's three axes, the
// triangle's normal and the nine cross products of their edges. A triangle
// that crosses the cube with every corner outside it is found too.
bool TriangleMeetsDeviceCube(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c);

// The part of a triangle given in clip coordinates that lies on the visible
// side of the near plane (z + w >= 0), as device points (divided by w): 0,
// 3 or 4 points of a convex polygon, in order.
std::vector<ON_3dPoint> ClipTriangleAtNearPlane(const ON_4dPoint& a, const ON_4dPoint& b, const ON_4dPoint& c);

} // namespace Vy
