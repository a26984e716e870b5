#pragma once
// Small helpers shared by the point indexes (VyaKdTree, VyaKdTable,
// VyaOctree): a 2-D point seen as the 3-D point (x, y, 0), and the box tests
// the indexes need. Header only; pure functions.

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy::PointIndex {

inline ON_3dPoint AsPoint3d(const ON_3dPoint& p) { return p; }
inline ON_3dPoint AsPoint3d(const ON_2dPoint& p) { return ON_3dPoint(p.x, p.y, 0.0); }

// True when the boxes share no point; touching boxes are not disjoint.
inline bool IsDisjoint(const ON_BoundingBox& a, const ON_BoundingBox& b)
{
    for (int k = 0; k < 3; ++k)
        if (a.m_min[k] > b.m_max[k] || b.m_min[k] > a.m_max[k])
            return true;
    return false;
}

} // namespace Vy::PointIndex
