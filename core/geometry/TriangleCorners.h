#pragma once
// Reading the three corners of one triangle of a mesh, with every index
// checked: the triangle index against the vertex index array and the corner
// indices against the vertex array (std::out_of_range otherwise). Shared by
// the triangle elements of the spatial indexes; not part of the public
// interface.

#include <array>
#include <cstddef>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VyaMeshPrimitive;

namespace Detail {

// Throws std::invalid_argument for a null mesh.
std::array<ON_3dPoint, 3> TriangleCorners(const VyaMeshPrimitive* mesh, size_t triangle);
// Box started at the first corner and grown by the other two.
ON_BoundingBox CornerBox(const std::array<ON_3dPoint, 3>& corners);

} // namespace Detail
} // namespace Vy
