#pragma once
// The meshes a view's command works on: the visible meshes of the view's
// model through CollectEditableMeshes, with the application's tessellation
// settings (distance tolerance twice, crease angle, circle-division
// tolerance; the defaults of AppSetting when no application exists).
//
// User-interface thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VyvView;
} // namespace Vy

// Appends the meshes to `out` (makeEditable: tessellated B-rep bodies become
// plain mesh bodies) and returns CollectEditableMeshes' result; nothing and
// false without a view or without a model. Exceptions of the tessellation,
// VymTessellationAbortException when the user stops it, pass through; `out`
// then keeps what was appended before.
bool CollectEditableMeshesOfView(Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out,
                                 bool makeEditable);
