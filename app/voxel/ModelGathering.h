// Gathering the shapes of a model for the exchange commands and the voxel
// commands.
//
// CollectNonFacetShapes walks the model's assembly tree depth first from its
// root instance (an instance's child assembly, each child instance in list
// order; otherwise its child body) and appends to `out`, without clearing
// it, every shape of a body, in the body's order, that is neither a B-rep
// face (VymFace) nor a mesh (VymMesh), nor derived from them: point sets,
// polylines, line sets, annotations, volumes, surfaces, symbol shapes. The
// bodies' proxy meshes and the model's user objects are not collected.
// Visibility is ignored; a body reached through two instances contributes
// its shapes twice. A null model or a model without a root instance appends
// nothing.
//
// User-interface thread only (the model is not thread-safe).
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymModel;
class VymShape;
} // namespace Vy

void CollectNonFacetShapes(boost::intrusive_ptr<Vy::VymModel> model,
                           std::vector<boost::intrusive_ptr<Vy::VymShape>>& out);
