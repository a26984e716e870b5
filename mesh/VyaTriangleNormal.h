// The unit normal of one triangle, as the meshes store it per triangle
// (VyaMeshPrimitive::CreateNormalPerTriangle) and as the STL writer computes
// it where a mesh keeps no normal array: the same bytes either way.
#pragma once

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// (a - b) x (b - c), unitised (zero for a collapsed triangle).
inline ON_3dVector TriangleFacetNormal(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c)
{
    ON_3dVector n = ON_CrossProduct(a - b, b - c);
    n.Unitize();
    return n;
}

} // namespace Vy
