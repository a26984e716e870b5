#pragma once
// Distances by brute force, for tests that check the geometry searches: to a
// segment, to a polyline and to the three sides of a triangle.

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy::Test {

// The distance from p to the closed segment ab (a point when a equals b).
inline double DistanceToSegment(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b)
{
    const ON_3dVector ab = b - a;
    const double length2 = ab * ab;
    const double t = length2 > 0.0 ? std::clamp(((p - a) * ab) / length2, 0.0, 1.0) : 0.0;
    return p.DistanceTo(a + t * ab);
}

// The distance from p to the polyline through `points` in order (to the point
// itself for a single point; the largest double for none).
inline double DistanceToPolyline(const ON_3dPoint& p, const std::vector<ON_3dPoint>& points)
{
    double best = points.size() == 1 ? p.DistanceTo(points[0]) : std::numeric_limits<double>::max();
    for (size_t i = 0; i + 1 < points.size(); ++i)
        best = std::min(best, DistanceToSegment(p, points[i], points[i + 1]));
    return best;
}

// The distance from p to the nearest of the sides of triangle (a, b, c): the
// distance to the triangle itself when it has no area.
inline double DistanceToSides(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    return std::min({DistanceToSegment(p, a, b), DistanceToSegment(p, b, c), DistanceToSegment(p, c, a)});
}

} // namespace Vy::Test
