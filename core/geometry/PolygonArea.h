#pragma once
// The signed area of a polygon in parameter space. Pure; any thread.

#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// Signed area of the closed polygon `points` (last point not repeated) as
// seen along `normal`: half of normal . sum(Pi x Pi+1), the last point
// joined to the first, each point taken as (x, y, 0). Counter-clockwise
// polygons are positive along (0, 0, 1). 0 for an empty list.
double CalcPolygonArea(const ON_3dVector& normal, const std::vector<ON_2dPoint>& points);

} // namespace Vy
