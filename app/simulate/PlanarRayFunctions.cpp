#include "app/simulate/PlanarRayFunctions.h"

#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace {

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

} // namespace

double IntersectRayWithSegments2D(const std::vector<ON_2dPoint>& starts, const std::vector<ON_2dVector>& edges,
                                  const ON_2dPoint& origin, const ON_2dVector& direction)
{
    if (starts.size() < edges.size())
        throw std::invalid_argument("fewer segment starts than edges");
    double best = kNoRayHit;
    for (size_t i = 0; i < edges.size(); ++i) {
        const ON_2dVector& e = edges[i];
        const double c = Cross(e.x, e.y, direction.x, direction.y);
        if (std::fabs(c) < 1e-10)
            continue;
        const double wx = starts[i].x - origin.x;
        const double wy = starts[i].y - origin.y;
        const double t = Cross(e.x, e.y, wx, wy) / c;
        const double s = Cross(direction.x, direction.y, wx, wy) / c;
        // The ends belong to the segment also as s comes out rounded: a ray
        // through the corner two edges share may find s a few units in the
        // last place above 1 on one and below 0 on the other, and would slip
        // through the corner between them. The allowance bounds the rounding
        // of s (its numerator, the crossing c and the division); the
        // direction's length is divided first, so that a long direction
        // does not overflow it into an allowance without bound.
        const double slack = 8.0 * DBL_EPSILON *
                             ((std::hypot(wx, wy) + std::hypot(e.x, e.y)) *
                                  (std::hypot(direction.x, direction.y) / std::fabs(c)) +
                              1.0);
        if (t < 0.0 || s < -slack || s > 1.0 + slack)
            continue;
        if (t < best)
            best = t;
    }
    return best;
}

ON_2dPoint OffsetPoint2D(const double& distance, const ON_2dPoint& point, const ON_2dVector& direction, bool keep)
{
    if (keep)
        return point;
    return ON_2dPoint(point.x + direction.x * distance, point.y + direction.y * distance);
}
