#pragma once
// Signed areas of polygons in a plane (parameter space, projections). Pure;
// any thread.
//
// Every sum is taken relative to the polygon's first point, not to the
// origin: a small polygon far from the origin then keeps its size and sign
// (summed on absolute coordinates, each term is a product of large
// coordinates whose rounding outweighs the whole area).

#include <span>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// Signed area of the closed polygon `points` (last point not repeated) as
// seen along `normal`: half of normal . sum(Pi x Pi+1), the last point
// joined to the first, each point taken as (x, y, 0). Counter-clockwise
// polygons are positive along (0, 0, 1). 0 for an empty list.
double CalcPolygonArea(const ON_3dVector& normal, const std::vector<ON_2dPoint>& points);

// Twice the signed area of the closed polygon `points`, the last point joined
// to the first (a repeated first point adds nothing): positive when
// counter-clockwise. 0 for fewer than three points.
double TwiceSignedArea(std::span<const ON_2dPoint> points);

// Twice the signed area swept by segments added one by one, for loops that
// come in pieces (the sum over segments a -> b of a x b, taken relative to
// the first point added). For pieces that chain into a closed loop it is
// TwiceSignedArea of that loop.
class TwiceSignedAreaSum
{
public:
    void Add(const ON_2dPoint& a, const ON_2dPoint& b);
    double Value() const { return m_sum; }

private:
    bool m_bHasOrigin = false;
    ON_2dPoint m_origin;
    double m_sum = 0.0;
};

} // namespace Vy
