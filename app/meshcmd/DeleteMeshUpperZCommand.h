#pragma once
// CDeleteMeshUpperZCommand (33129, "メッシュ削除 Z軸方向上部"): cuts away the
// upper quarter of every mesh of the view's model, each by its own height
// range: a triangle with a corner strictly above zmin + 0.75 (zmax - zmin)
// is deleted, and vertices no triangle uses any more are removed. No dialog,
// no message, no undo; the view is redrawn at once, also when the user
// stopped the tessellation (then nothing changes). A pick selection of the
// view is cleared when a mesh was cut: its triangle numbers no longer hold.
//
// Each primitive is cut once, however many instances show it, and works on
// arrays of its own: a mesh that shared its vertex or index arrays with
// another keeps them for the other and gets compacted copies.
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyaMeshPrimitive;
class VyvView;
} // namespace Vy

// Deletes the triangles of `mesh` with a corner strictly above three
// quarters of its height range, then the unused vertices, on arrays of its
// own (see above); nothing for a mesh without triangles. Returns the number
// of triangles deleted. std::out_of_range for a triangle naming a missing
// vertex (the mesh is unchanged then).
size_t DeleteUpperQuarter(Vy::VyaMeshPrimitive& mesh);

class CDeleteMeshUpperZCommand : public TarnwickUninterruptCommand
{
public:
    explicit CDeleteMeshUpperZCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
