/*
 * Answers closest-point, distance and box queries for an element that stores just a triangle
 * index, by fetching the corners from the mesh passed with each call.
 */
#include "core/geometry/VyaLooseOctreeTriangleLightBase.h"

#include "core/geometry/TriangleCorners.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"

namespace Vy {

ON_3dPoint VyaLooseOctreeTriangleLightBase::CalcClosestPointOnTriangle(const VyaMeshPrimitive& mesh,
                                                                        const ON_3dPoint& point) const
{
    const auto corners = Detail::TriangleCorners(&mesh, m_nTriangle);
    return VyaClosestPointOnTriangle(point, corners[0], corners[1], corners[2], nullptr, nullptr);
}

double VyaLooseOctreeTriangleLightBase::DistanceTo(const VyaMeshPrimitive& mesh, const ON_3dPoint& point,
                                                   double /*limit*/) const
{
    return DistanceOrNaN(point, CalcClosestPointOnTriangle(mesh, point));
}

ON_BoundingBox VyaLooseOctreeTriangleLightBase::GetBoundingBoxImple(const VyaMeshPrimitive& mesh) const
{
    // Nothing is cached, so a box query costs a fresh read of three corners, the price of keeping
    // the element to one index.
    return Detail::CornerBox(Detail::TriangleCorners(&mesh, m_nTriangle));
}

} // namespace Vy
