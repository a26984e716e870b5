/*
 * Picks the model origin or the box centre by comparing the box's largest side with its farthest
 * coordinate.
 */
#include "core/render/DrawingOrigin.h"

namespace Vy {

ON_3dPoint DrawingOrigin::Get() const
{
    if (m_empty)
        return ON_3dPoint(0, 0, 0);
    const double extent = std::max({m_max.x - m_min.x, m_max.y - m_min.y, m_max.z - m_min.z});
    const double reach = std::max({std::fabs(m_min.x), std::fabs(m_min.y), std::fabs(m_min.z), std::fabs(m_max.x),
                                   std::fabs(m_max.y), std::fabs(m_max.z)});
    // A lone point off the origin has extent 0, so it becomes its own origin.
    if (reach <= kNearFactor * extent)
        return ON_3dPoint(0, 0, 0);
    return ON_3dPoint(0.5 * (m_min.x + m_max.x), 0.5 * (m_min.y + m_max.y), 0.5 * (m_min.z + m_max.z));
}

} // namespace Vy
