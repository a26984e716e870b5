#pragma once
// CollectAllMeshes: every mesh shape of a model's instance tree.
//
// Appends to `out` (without clearing it) each VymMesh reachable from the
// model's root instance, depth first: an instance leads to its assembly's
// instances in order, or else to its body; a body gives its mesh shapes in
// list order, then its proxy meshes in key order. B-rep faces and other
// shapes give nothing, nor do the model's user objects. No transform is
// applied and visibility is not looked at; a mesh reached through several
// instances is appended once per path. A model without a root instance gives
// nothing. The model is only read.

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VymModel;
} // namespace Vy

void CollectAllMeshes(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out);
