/*
 * Grows boxes axis by axis and encloses a transformed box by extending a one-point box over its
 * transformed corners.
 */
#include "core/geometry/Box3D.h"

#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

void Box3D::Expand(double dx, double dy, double dz)
{
    const ON_3dVector d(dx, dy, dz);
    m_lower -= d;
    m_upper += d;
}

void Box3D::Extend(const Box3D& other)
{
    for (int i = 0; i < 3; ++i) {
        if (other.m_lower[i] < m_lower[i])
            m_lower[i] = other.m_lower[i];
        if (other.m_upper[i] > m_upper[i])
            m_upper[i] = other.m_upper[i];
    }
}

void Box3D::Extend(const ON_3dPoint& p)
{
    for (int i = 0; i < 3; ++i) {
        if (p[i] < m_lower[i])
            m_lower[i] = p[i];
        if (p[i] > m_upper[i])
            m_upper[i] = p[i];
    }
}

ON_3dPoint Box3D::GetCorner(int i) const
{
    if (i < 0 || i > 7)
        return ON_3dPoint();
    // For example, i = 5 (binary 101) takes the upper x, the lower y and the upper z.
    return ON_3dPoint((i & 1) ? m_upper.x : m_lower.x, (i & 2) ? m_upper.y : m_lower.y,
                      (i & 4) ? m_upper.z : m_lower.z);
}

Box3D TransformBox(const ON_Xform& m, const Box3D& box)
{
    const ON_3dPoint first = m * box.GetCorner(0);
    // Starting from a real corner keeps the origin out: a box from 1 to 2 moved by 10 gives 11 to
    // 12, not 0 to 12.
    Box3D result(first, first);
    for (int i = 1; i < 8; ++i)
        result.Extend(m * box.GetCorner(i));
    return result;
}

} // namespace Vy
