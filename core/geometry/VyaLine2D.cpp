#include "core/geometry/VyaLine2D.h"

#include <cmath>

namespace Vy {

VyaLine2D::VyaLine2D() : m_origin(ON_2dPoint::UnsetPoint), m_direction(0.0, 0.0) {}

VyaLine2D::VyaLine2D(const ON_2dPoint& a, const ON_2dPoint& b) : m_origin(a), m_direction(b - a) {}

VyaLine2D::VyaLine2D(const ON_2dPoint& origin, const ON_2dVector& direction)
    : m_origin(origin), m_direction(direction)
{
}

bool VyaLine2D::IsValid() const { return m_direction.Length() > 1e-12; }

ON_2dPoint VyaLine2D::ParameterToPoint(double t) const { return m_origin + m_direction * t; }

bool VyaLine2D::CalcIntersection(const VyaLine2D& other, double* t, double* s) const
{
    const ON_2dVector& d1 = m_direction;
    const ON_2dVector& d2 = other.m_direction;
    const double det = d1.x * d2.y - d1.y * d2.x;
    if (std::fabs(det) < 1e-12)
        return false;
    // Cramer's rule on origin + d1 t = other.origin + d2 s.
    const ON_2dVector w = other.m_origin - m_origin;
    if (t)
        *t = (w.x * d2.y - w.y * d2.x) / det;
    if (s)
        *s = (w.x * d1.y - w.y * d1.x) / det;
    return true;
}

bool VyaLine2D::CalcPrpPoint(const ON_2dPoint& p, ON_2dPoint* foot, double* t, double* distance) const
{
    const double a = m_direction.Length();
    if (a < 1e-12)
        return false;
    // The squared length straight from the dot product: through the square
    // root it would lose the last bit and move exact feet.
    const double parameter = ((p - m_origin) * m_direction) / (m_direction * m_direction);
    const ON_2dPoint f = m_origin + m_direction * parameter;
    const ON_2dVector u = m_direction / a;
    const ON_2dVector r = f - p;
    if (foot)
        *foot = f;
    if (t)
        *t = parameter;
    if (distance)
        *distance = r.x * u.y - r.y * u.x;
    return true;
}

} // namespace Vy
