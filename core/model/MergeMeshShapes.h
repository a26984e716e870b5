#pragma once
// The primitives of a list of mesh shapes as one mesh, for the commands that
// work on all meshes of a view at once (the heal, the voxelisation, the
// liquid volume, the slice shapes).
//
// MergeMeshShapePrimitives passes over null shapes and shapes without a
// primitive. It returns null when no primitive is left; the only primitive
// itself (shared, not copied: a caller that changes it changes the shape)
// when one is left; otherwise a new primitive filled by
// VyaMeshPrimitive::Merge with them in the shapes' order (exactly equal
// vertices, normals and colours welded). Any thread, while nobody changes the
// shapes.

#include <vector>

#include "core/model/VymIntrusivePtr.h"

namespace Vy {

class VyaMeshPrimitive;
class VymMesh;

boost::intrusive_ptr<VyaMeshPrimitive>
MergeMeshShapePrimitives(const std::vector<boost::intrusive_ptr<VymMesh>>& shapes);

} // namespace Vy
