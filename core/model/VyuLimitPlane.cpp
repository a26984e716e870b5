/*
 * Orders and compares plane rectangles, leaving the plane part to ON_Plane and adding the two
 * sizes.
 */
#include "core/model/VyuLimitPlane.h"

namespace Vy {

VyuLimitPlane::VyuLimitPlane() = default;

VyuLimitPlane::VyuLimitPlane(const ON_Plane& plane) : ON_Plane(plane)
{
}

VyuLimitPlane::VyuLimitPlane(const VyuLimitPlane& other) = default;

VyuLimitPlane& VyuLimitPlane::operator=(const VyuLimitPlane& other) = default;

VyuLimitPlane::~VyuLimitPlane() = default;

bool VyuLimitPlane::operator==(const VyuLimitPlane& other) const
{
    // The base operator is named explicitly because a plain == on these objects would call this
    // function again without end.
    return ON_Plane::operator==(other) && m_width == other.m_width && m_height == other.m_height;
}

bool VyuLimitPlane::operator!=(const VyuLimitPlane& other) const
{
    return !(*this == other);
}

bool VyuLimitPlane::operator<(const VyuLimitPlane& other) const
{
    if (origin != other.origin)
        return origin < other.origin;
    if (xaxis != other.xaxis)
        return xaxis < other.xaxis;
    if (yaxis != other.yaxis)
        return yaxis < other.yaxis;
    if (zaxis != other.zaxis)
        return zaxis < other.zaxis;
    // A NaN width counts as different and then compares false both ways.
    if (m_width != other.m_width)
        return m_width < other.m_width;
    // Reached only when all else ties: with equal planes and widths 2 and 3, the widths decide and
    // heights are not looked at.
    return m_height < other.m_height;
}

} // namespace Vy
