#pragma once
// CStretchMeshCommand (33128, "画像展開"): flattens the one visible mesh of the
// view into its own development. The mesh's vertices move to a planar
// parameterisation that keeps the boundary on the unit square and keeps
// stretch low (Polyhedron), shifted to (u + 10, v + 10, 0); triangles, colours
// and every other per-vertex array stay, the normals become one per triangle,
// and the view is fitted to the flat mesh and redrawn at once.
//
// Refusals show a message and change nothing: not exactly one visible mesh
// ("展開するメッシュを１つだけ表示して下さい"), a stopped tessellation, or a
// mesh the parameterisation cannot unfold (see Polyhedron). The meshes are
// counted and unfolded before a B-rep tessellation is made editable.
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

class CStretchMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit CStretchMeshCommand(Vy::VyvView* view) : m_pView(view) {}

    // The command's body; the distance-picture batch runs it directly.
    void Unfold();

protected:
    void OnCommand() override { Unfold(); }

private:
    Vy::VyvView* m_pView;
};
