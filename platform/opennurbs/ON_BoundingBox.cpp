#include "platform/opennurbs/ON_BoundingBox.h"

#include "platform/opennurbs/ON_Xform.h"

#include <algorithm>

const ON_BoundingBox ON_BoundingBox::EmptyBoundingBox{};

bool ON_BoundingBox::IsValid() const
{
    return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z && m_min.IsValid() && m_max.IsValid();
}

bool ON_BoundingBox::Set(const ON_3dPoint& point, int bGrowBox)
{
    if (!point.IsValid())
        return false;
    if (bGrowBox && IsValid()) {
        m_min = {std::min(m_min.x, point.x), std::min(m_min.y, point.y), std::min(m_min.z, point.z)};
        m_max = {std::max(m_max.x, point.x), std::max(m_max.y, point.y), std::max(m_max.z, point.z)};
    } else {
        m_min = point;
        m_max = point;
    }
    return true;
}

bool ON_BoundingBox::Union(const ON_BoundingBox& other)
{
    if (other.IsValid()) {
        if (IsValid()) {
            Set(other.m_min, true);
            Set(other.m_max, true);
        } else {
            *this = other;
        }
    }
    return IsValid();
}

ON_3dPoint ON_BoundingBox::Center() const
{
    return {0.5 * (m_min.x + m_max.x), 0.5 * (m_min.y + m_max.y), 0.5 * (m_min.z + m_max.z)};
}

ON_3dPoint ON_BoundingBox::Corner(int x_index, int y_index, int z_index) const
{
    return {x_index ? m_max.x : m_min.x, y_index ? m_max.y : m_min.y, z_index ? m_max.z : m_min.z};
}

bool ON_BoundingBox::IsPointIn(const ON_3dPoint& p, int bStrictlyIn) const
{
    if (bStrictlyIn)
        return m_min.x < p.x && p.x < m_max.x && m_min.y < p.y && p.y < m_max.y && m_min.z < p.z && p.z < m_max.z;
    return m_min.x <= p.x && p.x <= m_max.x && m_min.y <= p.y && p.y <= m_max.y && m_min.z <= p.z && p.z <= m_max.z;
}

ON_3dPoint ON_BoundingBox::ClosestPoint(const ON_3dPoint& test_point) const
{
    ON_3dPoint q = test_point;
    for (int i = 0; i < 3; ++i) {
        if (q[i] < m_min[i])
            q[i] = m_min[i];
        else if (q[i] > m_max[i])
            q[i] = m_max[i];
    }
    return q;
}

bool ON_BoundingBox::Transform(const ON_Xform& xform)
{
    if (!IsValid())
        return false;
    ON_BoundingBox box;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
                if (!box.Set(xform * Corner(i, j, k), true))
                    return false;
    *this = box;
    return true;
}
