#pragma once
// The axis-aligned extent of 2-D points, as the triangulator and its
// pictures measure their input. Internal to the triangulator's sources.

#include <algorithm>

namespace Vy::DelaunayTriangulator {

struct Extent2d
{
    double m_dMinX = 0.0, m_dMinY = 0.0, m_dMaxX = 0.0, m_dMaxY = 0.0;
    bool m_bEmpty = true;

    void Add(double x, double y)
    {
        if (m_bEmpty)
        {
            m_dMinX = m_dMaxX = x;
            m_dMinY = m_dMaxY = y;
            m_bEmpty = false;
            return;
        }
        m_dMinX = std::min(m_dMinX, x);
        m_dMaxX = std::max(m_dMaxX, x);
        m_dMinY = std::min(m_dMinY, y);
        m_dMaxY = std::max(m_dMaxY, y);
    }
    // The larger side; 0 when empty.
    double Size() const { return std::max(m_dMaxX - m_dMinX, m_dMaxY - m_dMinY); }
};

} // namespace Vy::DelaunayTriangulator
