// ON_BoundingBox: an axis-aligned box [m_min, m_max], openNURBS's conventions.
//
// A default-constructed box is openNURBS's empty box, m_min = (1,0,0) and
// m_max = (-1,0,0): IsValid() is false until a point is added with Set() or
// another box with Union(). Plain value; no member throws.
#pragma once

#include <initializer_list>

#include "platform/opennurbs/ON_Point.h"

class ON_Xform;

class ON_BoundingBox {
public:
    ON_3dPoint m_min{1.0, 0.0, 0.0};
    ON_3dPoint m_max{-1.0, 0.0, 0.0};

    constexpr ON_BoundingBox() = default;
    constexpr ON_BoundingBox(const ON_3dPoint& min_pt, const ON_3dPoint& max_pt) : m_min(min_pt), m_max(max_pt) {}

    static const ON_BoundingBox EmptyBoundingBox;

    // m_min <= m_max in every coordinate and all six values valid doubles.
    bool IsValid() const;
    // Back to the empty box.
    void Destroy() { *this = ON_BoundingBox(); }

    // With bGrowBox nonzero and a valid box, grows the box to contain point;
    // otherwise the box becomes the single point. False for an invalid point
    // (the box is then unchanged).
    bool Set(const ON_3dPoint& point, int bGrowBox);
    // Grows this box to contain other. An invalid other changes nothing; an
    // invalid this becomes other. Returns IsValid().
    bool Union(const ON_BoundingBox& other);

    ON_3dPoint Min() const { return m_min; }
    ON_3dPoint Max() const { return m_max; }
    ON_3dPoint Center() const;
    ON_3dVector Diagonal() const { return m_max - m_min; }
    // Corner of the box; each index picks the min (0) or the max (any other
    // value) of its coordinate.
    ON_3dPoint Corner(int x_index, int y_index, int z_index) const;
    // Inside test, boundary included unless bStrictlyIn is nonzero.
    bool IsPointIn(const ON_3dPoint& point, int bStrictlyIn = false) const;
    // The point of the box nearest to test_point (the point itself when it
    // is inside).
    ON_3dPoint ClosestPoint(const ON_3dPoint& test_point) const;
    // Replaces the box by the axis-aligned box of its eight transformed
    // corners. False (box unchanged) for an invalid box.
    bool Transform(const ON_Xform& xform);
};

// The box tests and unions, inline: octree builds and searches call them per
// element. Lower and Upper follow std::min and std::max: the first argument
// unless the second is smaller (larger), which decides between 0 and -0.
inline bool ON_BoundingBox::IsValid() const
{
    return m_min.x <= m_max.x && m_min.y <= m_max.y && m_min.z <= m_max.z && m_min.IsValid() && m_max.IsValid();
}

namespace ON_BoundingBoxDetail {

inline double Lower(double a, double b) { return b < a ? b : a; }
inline double Upper(double a, double b) { return a < b ? b : a; }

} // namespace ON_BoundingBoxDetail

inline bool ON_BoundingBox::Set(const ON_3dPoint& point, int bGrowBox)
{
    using ON_BoundingBoxDetail::Lower;
    using ON_BoundingBoxDetail::Upper;
    if (!point.IsValid())
        return false;
    if (bGrowBox && IsValid()) {
        m_min = {Lower(m_min.x, point.x), Lower(m_min.y, point.y), Lower(m_min.z, point.z)};
        m_max = {Upper(m_max.x, point.x), Upper(m_max.y, point.y), Upper(m_max.z, point.z)};
    } else {
        m_min = point;
        m_max = point;
    }
    return true;
}

// Two valid boxes unite as Set(other.m_min, true) then Set(other.m_max, true)
// would (a valid box grown by a valid point stays valid), without testing
// validity again in between.
inline bool ON_BoundingBox::Union(const ON_BoundingBox& other)
{
    using ON_BoundingBoxDetail::Lower;
    using ON_BoundingBoxDetail::Upper;
    if (!other.IsValid())
        return IsValid();
    if (!IsValid()) {
        *this = other;
        return true;
    }
    for (const ON_3dPoint* point : {&other.m_min, &other.m_max})
        for (int k = 0; k < 3; ++k) {
            m_min[k] = Lower(m_min[k], (*point)[k]);
            m_max[k] = Upper(m_max[k], (*point)[k]);
        }
    return true;
}

inline ON_3dPoint ON_BoundingBox::Center() const
{
    return {0.5 * (m_min.x + m_max.x), 0.5 * (m_min.y + m_max.y), 0.5 * (m_min.z + m_max.z)};
}

inline ON_3dPoint ON_BoundingBox::Corner(int x_index, int y_index, int z_index) const
{
    return {x_index ? m_max.x : m_min.x, y_index ? m_max.y : m_min.y, z_index ? m_max.z : m_min.z};
}

inline bool ON_BoundingBox::IsPointIn(const ON_3dPoint& p, int bStrictlyIn) const
{
    if (bStrictlyIn)
        return m_min.x < p.x && p.x < m_max.x && m_min.y < p.y && p.y < m_max.y && m_min.z < p.z && p.z < m_max.z;
    return m_min.x <= p.x && p.x <= m_max.x && m_min.y <= p.y && p.y <= m_max.y && m_min.z <= p.z && p.z <= m_max.z;
}

inline ON_3dPoint ON_BoundingBox::ClosestPoint(const ON_3dPoint& test_point) const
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
