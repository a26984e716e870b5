/*
 * Looks up a triangle's corner points by number and, separately, boxes three points; the functions
 * share no state, so one's result can feed the other.
 */
#include "core/geometry/TriangleCorners.h"

#include <stdexcept>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy::Detail {

std::array<ON_3dPoint, 3> TriangleCorners(const VyaMeshPrimitive* mesh, size_t triangle)
{
    if (!mesh)
        throw std::invalid_argument("triangle element without a mesh");
    const auto indices = mesh->GetVertexIndexArray();
    const auto vertices = mesh->GetVertexArray();
    // Must come before the unchecked subscript below; a mesh with no index array fails the same
    // way.
    if (!indices || triangle >= indices->size())
        throw std::out_of_range("triangle index out of range");
    if (!vertices)
        throw std::out_of_range("vertex index out of range");
    const VyaMeshPrimitive::TriangleIndex& corners = (*indices)[triangle];
    return {vertices->at(corners[0]), vertices->at(corners[1]), vertices->at(corners[2])};
}

ON_BoundingBox CornerBox(const std::array<ON_3dPoint, 3>& corners)
{
    ON_BoundingBox box;
    // False restarts the box, true grows it, so this call must stay first.
    box.Set(corners[0], false);
    box.Set(corners[1], true);
    box.Set(corners[2], true);
    return box;
}

} // namespace Vy::Detail
