#pragma once
// CreateSurfaceTree: builds the surface tree of a NURBS surface, subdividing
// patches until they are flat within `tolerance` (at most 30 levels), and,
// with a factory, attaches to every leaf the patch record that names its four
// corner vertices. False only when the surface yields no surface tree.
//
// The surface tree belongs to the NURBS subsystem, which is not built yet:
// until it is, the call throws std::logic_error "NURBS surface tree is not
// built yet" and changes nothing.

class ON_NurbsSurface;

namespace Vy {

namespace Tessellator {
class Factory;
}

bool CreateSurfaceTree(double tolerance, const ON_NurbsSurface& surface, Tessellator::Factory* factory);

} // namespace Vy
