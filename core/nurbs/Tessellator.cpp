#include "core/nurbs/Tessellator.h"

namespace Vy::Tessellator {

Factory::Factory(double tolerance, const ON_Surface* surface, std::vector<ON_3dPoint>* vertices,
                 std::vector<ON_3dVector>* normals)
    : m_dTolerance(tolerance), m_pSurface(surface), m_pVertices(vertices), m_pNormals(normals)
{
}

Factory::~Factory() = default;

} // namespace Vy::Tessellator
