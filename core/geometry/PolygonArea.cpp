#include "core/geometry/PolygonArea.h"

#include <cstddef>

namespace Vy {

void TwiceSignedAreaSum::Add(const ON_2dPoint& a, const ON_2dPoint& b)
{
    if (!m_bHasOrigin) {
        m_origin = a;
        m_bHasOrigin = true;
    }
    const double ax = a.x - m_origin.x, ay = a.y - m_origin.y;
    const double bx = b.x - m_origin.x, by = b.y - m_origin.y;
    m_sum += ax * by - ay * bx;
}

double TwiceSignedArea(std::span<const ON_2dPoint> points)
{
    TwiceSignedAreaSum sum;
    for (std::size_t i = 0; i < points.size(); ++i)
        sum.Add(points[i], points[(i + 1) % points.size()]);
    return sum.Value();
}

double CalcPolygonArea(const ON_3dVector& normal, const std::vector<ON_2dPoint>& points)
{
    // Only the z component of a cross product of (x, y, 0) points is nonzero.
    return 0.5 * normal.z * TwiceSignedArea(points);
}

} // namespace Vy
