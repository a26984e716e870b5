/*
 * Ties a mesh triangle to a box computed once in SetTriangle, while the closest point, normal and
 * distance queries fetch the corners again through the stored mesh and index on each call.
 */
#include "core/geometry/VyaLooseOctreeTriangle.h"

#include "core/geometry/TriangleCorners.h"
#include "core/geometry/VyaClosestPointOnTriangle.h"

namespace Vy {

VyaLooseOctreeTriangle::VyaLooseOctreeTriangle(const VyaMeshPrimitive* mesh, size_t triangle)
{
    SetTriangle(mesh, triangle);
}

void VyaLooseOctreeTriangle::SetTriangle(const VyaMeshPrimitive* mesh, size_t triangle)
{
    // Read the corners first so that a refused triangle leaves the element
    // as it was.
    const ON_BoundingBox box = Detail::CornerBox(Detail::TriangleCorners(mesh, triangle));
    m_pMesh = mesh;
    m_nTriangle = triangle;
    m_box = box;
}

ON_3dPoint VyaLooseOctreeTriangle::CalcClosestPointOnTriangle(const ON_3dPoint& point) const
{
    const auto corners = Detail::TriangleCorners(m_pMesh, m_nTriangle);
    return VyaClosestPointOnTriangle(point, corners[0], corners[1], corners[2], nullptr, nullptr);
}

ON_3dVector VyaLooseOctreeTriangle::CalcNormalVector() const
{
    const auto corners = Detail::TriangleCorners(m_pMesh, m_nTriangle);
    // Corners (0,0,0), (2,0,0), (0,3,0) give (0,0,6), twice the area of 3. Collinear corners give
    // the zero vector, so test the length before dividing by it.
    return ON_CrossProduct(corners[1] - corners[0], corners[2] - corners[0]);
}

double VyaLooseOctreeTriangle::DistanceTo(const ON_3dPoint& point, double /*limit*/) const
{
    return DistanceOrNaN(point, CalcClosestPointOnTriangle(point));
}

} // namespace Vy
