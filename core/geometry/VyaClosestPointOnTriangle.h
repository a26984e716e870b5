#pragma once
// VyaClosestPointOnTriangle: the point of triangle (a, b, c) nearest to p, the
// distance kernel of every point-to-mesh measurement.
//
// The triangle is searched region by region (the three corners, the three
// edges, the interior) with exact comparisons; a point on the border of two
// regions goes to the region tested first (corner a, corner b, edge ab,
// corner c, edge ca, edge bc, interior). When `relation` is not null it
// receives the region of the result; when `parameters` is not null it
// receives (s, t) with result = a + s (b - a) + t (c - a). A zero-length
// edge takes the parameter 0.5 along itself; a triangle whose corners are all
// equal returns that corner. Pure function: any thread, never throws.

#include <utility>

#include "core/geometry/PointRelation.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

ON_3dPoint VyaClosestPointOnTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                     const ON_3dPoint& c, PointRelation* relation,
                                     std::pair<double, double>* parameters);

} // namespace Vy
