#pragma once
// Where a model shows its mesh shapes. The mesh commands work on the shapes'
// own data (CollectEditableMeshes); a command whose result is made outside
// the shapes' bodies places that data first, so that its result lies where
// the user saw the input.
//
// ShownPlacements: for each shape of a list as CollectEditableMeshes gives it
// (a body under several visible instances once per instance), the product of
// the transforms of the visible instances above its body, below the root
// instance (whose placement every body of the model shares); each shape's
// placements in the order the walk of the model meets its instances; the
// identity for a shape the walk does not meet. ShownPlacementsOfShapes: the
// same for shapes of any kind (a volume, a point set), each looked up among
// its body's shapes; with visibleOnly false the walk enters hidden
// instances too, for a list that holds their shapes as well.
//
// PlacedPrimitive: the shape's primitive itself for the identity, else its
// PlacedCopy.
//
// PlacedCopy: a plain mesh with arrays of its own holding every array of the
// primitive (of a body's tessellation as well), moved by the placement; a
// mirroring placement turns the triangles (and the corners of every
// per-corner index), so that a closed mesh keeps facing out as it is shown;
// a placement that flattens the mesh gives each triangle its normal anew.
// std::runtime_error for a placement that cannot be applied (not finite).
//
// IsApplicable: whether a placement can be applied (every value of it
// finite). CanPlaceShapes: whether the model shows every shape of the list
// under a placement that can be applied (true without a model), so that
// PlacedShapes places them all. A command checks before it changes
// anything and tells the user ShownPlacementText::kNotFinite.
//
// PlacedShapes: the shapes as the model shows them: each shape whose
// ShownPlacements entry is not the identity replaced by a new shape of
// `scratch` (created when first needed; the caller keeps it while it uses
// the list) holding its PlacedPrimitive, the others as they are; without a
// model, the shapes as they are.
//
// User-interface thread only (they read the model).

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Xform.h"

// What the user reads when a shape is shown under a placement that cannot be
// applied (a value in it not finite: a damaged document, an import).
namespace ShownPlacementText {
inline constexpr const wchar_t* kNotFinite = L"インスタンスの配置が有限の数ではないため、形状を配置できません";
} // namespace ShownPlacementText

namespace Vy {
class VyaMesh;
class VyaMeshPrimitive;
class VymMesh;
class VymModel;
class VymShape;
} // namespace Vy

std::vector<ON_Xform> ShownPlacements(Vy::VymModel& model, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes);

std::vector<ON_Xform> ShownPlacementsOfShapes(Vy::VymModel& model, const std::vector<const Vy::VymShape*>& shapes,
                                              bool visibleOnly = true);

bool IsApplicable(const ON_Xform& placement);
bool IsApplicable(const std::vector<ON_Xform>& placements);

bool CanPlaceShapes(Vy::VymModel* model, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes);

boost::intrusive_ptr<Vy::VyaMesh> PlacedPrimitive(const Vy::VymMesh& shape, const ON_Xform& placement);

boost::intrusive_ptr<Vy::VyaMesh> PlacedCopy(const Vy::VyaMeshPrimitive& primitive, const ON_Xform& placement);

std::vector<boost::intrusive_ptr<Vy::VymMesh>> PlacedShapes(Vy::VymModel* model,
                                                            const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes,
                                                            boost::intrusive_ptr<Vy::VymModel>& scratch);
