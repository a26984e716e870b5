#pragma once
// The meshes a command works on: the visible meshes of a view's model, or of
// a model, through CollectEditableMeshes, with the application's tessellation
// settings (distance tolerance twice, crease angle, circle-division
// tolerance; the defaults of AppSetting when no application exists).
//
// User-interface thread only.

#include <optional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VymModel;
class VyvView;
} // namespace Vy

class CTarnwickApp;

// Appends the meshes of `model` to `out` with the settings of `app` (null:
// the defaults; makeEditable: tessellated B-rep bodies become plain mesh
// bodies) and returns CollectEditableMeshes' result; nothing and false
// without a model. Exceptions of the tessellation,
// VymTessellationAbortException when the user stops it, pass through; `out`
// then keeps what was appended before.
bool CollectEditableMeshesOfModel(const boost::intrusive_ptr<Vy::VymModel>& model, const CTarnwickApp* app,
                                  std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out, bool makeEditable);

// The same for the model of `view` with the running application's settings;
// nothing and false without a view or without a model.
bool CollectEditableMeshesOfView(Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out,
                                 bool makeEditable);

// Keeps the first of meshes that are the same shape or hold the same
// primitive and drops the others, in place, keeping the order: a body under
// several instances is collected once per instance, and a command must
// process each primitive once (never pair a mesh with itself, never smooth
// or repair one twice).
void KeepEachPrimitiveOnce(std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes);

// CollectEditableMeshesOfView as it collects (a body under several instances
// once per instance), or nothing when the user stopped the tessellation (the
// command then ends without a word).
std::optional<std::vector<boost::intrusive_ptr<Vy::VymMesh>>> CollectViewMeshesUnlessStopped(Vy::VyvView* view,
                                                                                             bool makeEditable);

// The same, going on with the meshes collected before the user stopped the
// tessellation.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectViewMeshesUpToStop(Vy::VyvView* view, bool makeEditable);

// CollectEditableMeshesOfView, then KeepEachPrimitiveOnce: the meshes a
// command of the view processes. Exceptions as there.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectMeshesToProcess(Vy::VyvView* view, bool makeEditable);

// The same, or nothing when the user stopped the tessellation (the command
// then ends without a word).
std::optional<std::vector<boost::intrusive_ptr<Vy::VymMesh>>> CollectMeshesUnlessStopped(Vy::VyvView* view,
                                                                                          bool makeEditable);
