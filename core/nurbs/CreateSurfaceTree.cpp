/*
 * Throws std::logic_error for any input, a null factory included, and never returns false.
 */
#include "core/nurbs/CreateSurfaceTree.h"

#include <stdexcept>

namespace Vy {

bool CreateSurfaceTree(double /*tolerance*/, const ON_NurbsSurface& /*surface*/, Tessellator::Factory* /*factory*/)
{
    throw std::logic_error("NURBS surface tree is not built yet");
}

} // namespace Vy
