#pragma once
// Where the commands that build meshes or volumes from a view's model put
// them: the other main view (the first mesh view, or the first B-rep view
// when the command runs in that mesh view), whose model is replaced by the
// results and which takes the command view's camera. Every command finds it
// here, by one rule: the other view must exist, hold a model, and hold
// another model than the command view's (a second window on the same model
// would have the results replace their own source).
//
// The program opens no B-rep view of its own, so a command of the first
// mesh view may have no other view (and the re-tessellation no B-rep view
// to read). Such a command says so with ReportMissingView before any dialog
// and changes nothing.
//
// User-interface thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMesh;
class VymMesh;
class VymModel;
class VyvView;
} // namespace Vy

class CTarnwickView;
class Tarnwick_3DViewBase;
class Tarnwick_BREPView;

// The message of a missing other view.
extern const wchar_t* const kNoOtherViewMessage;

// The other main view of `commandView` that can take its results, or null.
Vy::VyvView* FindResultView(Vy::VyvView* commandView);
// The same among the given main views (view 1 and view 2, either may be
// null) instead of the program's first ones.
Tarnwick_3DViewBase* FindResultView(Vy::VyvView* commandView, CTarnwickView* view1, Tarnwick_BREPView* view2);

// Shows kNoOtherViewMessage (OK, no icon).
void ReportMissingView();

// Brings the frame of `target` to the front of the main frame's child frames
// (shown and active) and expands every item of the assembly palette's tree,
// so that new instances of the result are in sight. Without a main frame
// only what exists is done.
void ShowResultFrame(Vy::VyvView* target);

// Resets the model of `target` for a command's results and marks the
// documents that hold it modified (MarkModelModified): the results replace
// what the model held and are saved with the document. The one way a
// command empties the view that takes its results. Null (nothing done)
// without a target or without a model.
boost::intrusive_ptr<Vy::VymModel> ResetResultModel(Vy::VyvView* target);

// Resets the model of `target` (ResetResultModel) and adds each mesh as a mesh shape of its
// work body with a new default material, in order; then `target` takes the
// camera of `source` (when given). Returns the new shapes.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> ShowMeshesInView(Vy::VyvView* target, Vy::VyvView* source,
                                                               const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes);
