/*
 * Converts points to and from cylindrical coordinates, using the axis direction, the reference and
 * their cross product as the frame.
 */
#include "core/geometry/CylinderCoordinate.h"

#include <cmath>

namespace Vy {

// The subtraction removes exactly the axial part only when the axis direction has unit length.
CylinderCoordinate::CylinderCoordinate(const Line3D& axis, const ON_3dVector& reference)
    : m_axis(axis)
    , m_reference(reference - (reference * axis.Direction()) * axis.Direction())
{
    m_reference.Unitize();
}

void CylinderCoordinate::Convert(const Coord& c, ON_3dPoint& p) const
{
    const ON_3dVector side = ON_CrossProduct(m_axis.Direction(), m_reference);
    p = m_axis.ParameterToPoint(c.param) +
        c.radius * (std::cos(c.angle) * m_reference + std::sin(c.angle) * side);
}

void CylinderCoordinate::Convert(const ON_3dPoint& p, Coord& c) const
{
    double t = 0.0;
    m_axis.CalcNearestPoint(p, t);
    ON_3dVector v = p - m_axis.ParameterToPoint(t);
    c.param = t;
    // The radius is read before Unitize, which discards the length of v.
    c.radius = v.Length();
    v.Unitize();
    c.angle = std::atan2(ON_CrossProduct(m_reference, v) * m_axis.Direction(), m_reference * v);
}

} // namespace Vy
