#include "core/geometry/Line3D.h"

#include <cmath>

namespace Vy {

namespace {
// sin(0.1 degree): 0.0017453292519943296 is 0.1 degree in radians.
const double kParallelSine = std::sin(0.0017453292519943296);
}

Line3D::Line3D(const ON_3dPoint& origin, const ON_3dVector& direction)
    : m_origin(origin)
    , m_direction(direction)
{
    m_direction.Unitize();
}

bool Line3D::CalcNearestPoint(const ON_3dPoint& p, double& t) const
{
    t = (p - m_origin) * m_direction;
    return true;
}

bool Line3D::CalcNearestPoint(const Line3D& other, double& t, double& s) const
{
    if (IsParallel(other))
        return false;
    // Normal equations of |o1 + t d1 - (o2 + s d2)|^2 with unit directions:
    //    t - p s = g1,  -p t + s = g2,  p = d1 . d2.
    // The determinant 1 - p^2 is |d1 x d2|^2, at least sin^2(0.1 degree) here.
    const ON_3dVector& d1 = m_direction;
    const ON_3dVector& d2 = other.m_direction;
    const double p = d1 * d2;
    const double g1 = (other.m_origin - m_origin) * d1;
    const double g2 = (m_origin - other.m_origin) * d2;
    const double det = 1.0 - p * p;
    const double tt = (g1 + p * g2) / det;
    const double ss = (p * g1 + g2) / det;
    // A line that is not finite (or origins so far apart that the pair
    // overflows) has no closest pair to tell.
    if (!std::isfinite(tt) || !std::isfinite(ss))
        return false;
    t = tt;
    s = ss;
    return true;
}

bool Line3D::CreateBothPrpLine(const Line3D& other, Line3D& out) const
{
    double t = 0.0;
    double s = 0.0;
    if (!CalcNearestPoint(other, t, s))
        return false;
    out = Line3D(ParameterToPoint(t), ON_CrossProduct(m_direction, other.m_direction));
    return true;
}

bool Line3D::IsParallel(const Line3D& other) const
{
    return ON_CrossProduct(m_direction, other.m_direction).Length() < kParallelSine;
}

ON_3dPoint Line3D::ParameterToPoint(double t) const
{
    return m_origin + t * m_direction;
}

} // namespace Vy
