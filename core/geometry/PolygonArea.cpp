#include "core/geometry/PolygonArea.h"

#include <cstddef>

namespace Vy {

double CalcPolygonArea(const ON_3dVector& normal, const std::vector<ON_2dPoint>& points)
{
    if (points.empty())
        return 0.0;
    // Only the z component of a cross product of (x, y, 0) points is nonzero.
    double z = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        const ON_2dPoint& a = points[i];
        const ON_2dPoint& b = points[(i + 1) % points.size()];
        z += a.x * b.y - a.y * b.x;
    }
    return 0.5 * normal.z * z;
}

} // namespace Vy
