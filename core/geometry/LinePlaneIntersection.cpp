#include "core/geometry/LinePlaneIntersection.h"

#include <cmath>

namespace Vy {

bool IntersectLineWithPlane(const ON_Line& line, const ON_PlaneEquation& plane, double& t)
{
    const double a = plane.ValueAt(line.from);
    const double b = plane.ValueAt(line.to);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        // A line or a plane that is not finite (or values that overflow):
        // no crossing to tell.
        t = 0.5;
        return false;
    }
    const double d = a - b;
    if (d == 0.0) {
        t = std::fabs(a) < std::fabs(b) ? 0.0 : std::fabs(b) < std::fabs(a) ? 1.0 : 0.5;
        return false;
    }
    const double fd = std::fabs(1.0 / d);
    if (fd > 1.0 && (std::fabs(a) >= ON_DBL_MAX / fd || std::fabs(b) >= ON_DBL_MAX / fd)) {
        // The quotient would overflow: the line runs (nearly) along the plane.
        t = 0.5;
        return false;
    }
    // Values near the largest double: their difference taken at half size.
    t = std::isfinite(d) ? a / d : (0.5 * a) / (0.5 * a - 0.5 * b);
    return true;
}

} // namespace Vy
