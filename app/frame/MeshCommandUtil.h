#pragma once
// The functions the mesh commands share (and the healing job, the voxel and
// exchange commands and the document load with them):
//
// CollectEditableMeshes: the mesh shapes a command works on — every visible
// body's mesh shapes and the tessellations of its B-rep faces made with the
// given tolerances (tessellated under a progress dialog where missing), in
// the order the tessellation utility gives. With makeEditable each collected
// body tessellation becomes a plain mesh shape of its body for good: the
// body's faces are erased, the mesh shape (the same VymMesh object, so the
// list stays valid) gets a new plain VyaMesh sharing the tessellation's
// arrays and the material of the body's first face that has one, joins the
// body's shapes, and the body drops its cached tessellations. There is no
// undo: when a body was turned, the documents holding its model are marked
// modified (MarkModelModified). Callers pass an empty list; a user's stop raises
// Vy::VymTessellationAbortException with what was collected until then left
// in the list.
//
// CreateModelUVCurves and EraseUnusedProxyMeshesOfModel keep a model's trim
// curves and tessellation caches in step with the settings after imports and
// loads; both mark the active document modified when there is one.
//
// User-interface thread only (they change the model and may show a dialog).

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_BoundingBox.h"

// What a mesh command shows when the view holds no mesh for it.
namespace MeshCommandText {
inline constexpr const wchar_t* kNoMesh = L"ポリゴンが存在しません";
} // namespace MeshCommandText

namespace Vy {
class VymMesh;
class VymModel;
} // namespace Vy

bool CollectEditableMeshes(double distTol, double distTol2, double creaseAngle, double circleDivTol,
                           boost::intrusive_ptr<Vy::VymModel> model,
                           std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out, bool makeEditable);

// What makeEditable does, for meshes collected without it: a command that
// asks the user first collects the meshes as they are and makes them
// editable once the user confirmed, so that Cancel leaves every B-rep body.
void MakeMeshesEditable(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes);

// Re-creates the UV curves of the model's loops (arguments as the
// tessellation utility's CreateUVCurve); false when the user stopped it.
bool CreateModelUVCurves(boost::intrusive_ptr<Vy::VymModel> model, double a, double b, bool f1, bool f2);

// Drops every body tessellation not made with the settings' distance and
// circle-division tolerances.
void EraseUnusedProxyMeshesOfModel(boost::intrusive_ptr<Vy::VymModel> model);

// Bounding-box accumulation. A box is valid when its minimum is not greater
// than its maximum on any axis.
//
// UnionBoundingBox: with both valid, `box` becomes the smallest box holding
// both; an invalid `box` becomes a valid `other`; an invalid `other` leaves
// `box` as it is. Whether `box` is valid afterwards.
bool UnionBoundingBox(ON_BoundingBox& box, const ON_BoundingBox& other);

// With grow and a valid box, the box grows to hold the point; otherwise it
// becomes the point. Always true.
bool SetOrGrowBoundingBox(ON_BoundingBox& box, const ON_3dPoint& point, bool grow);
