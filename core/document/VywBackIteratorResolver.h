// VywBackIteratorResolver: what the walk after loading a document applies to
// each model object it reaches.
//
// Reading a document restores the objects' records but not the links that
// are not stored (back links, list positions); each object rebuilds them in
// OnFinishDeserialize, parent before children. The resolver offers the two
// hooks a walk may apply: PreModify (raise the change count and send the
// change notice) and ResolveBackLinks (OnFinishDeserialize).
//
// ResolveAfterLoad walks a freshly read model in the document's order: the
// model, its instance tree (instance; then its assembly and that assembly's
// instances, or its body; a body's shapes in list order, then its proxy
// meshes in key order; a mesh shape's material and texture after it; a
// face's surface and the surface's material and texture, then each loop and
// its co-edges,
// each co-edge followed by its UV curve, its edge, the edge's curve and its
// two vertices), then the model's user objects. An object reached on several
// paths is resolved once per path. Then what the file lists but nothing of
// the model holds is unlinked from the objects reached (it would be freed by
// the first hand that took and dropped it while they still point at it): an
// instance listed as parent of a body or an assembly of the tree that no
// assembly of the tree lists (nor the model as its root) loses its child, a
// co-edge that no loop of the tree holds its edge, an edge that no co-edge
// or body of the tree holds the vertices it names. An assembly that contains itself is
// CArchiveException genericException, raised after the whole model was
// walked with each such loop undone (the instance that closes it loses its
// child), so that the refused objects do not keep each other alive. The
// objects' own exceptions (CArchiveException for broken links) pass through.
#pragma once

#include "core/model/VymObjectFriend.h"

namespace Vy {

class VymModel;
class VymObject;

class VywBackIteratorResolver : public VymObjectFriend
{
public:
    VywBackIteratorResolver() = default;

    void PreModify(VymObject* object) { NotifyModify(object); }
    void ResolveBackLinks(VymObject* object) { FinishDeserialize(object); }

    void ResolveAfterLoad(VymModel& model);
};

} // namespace Vy
