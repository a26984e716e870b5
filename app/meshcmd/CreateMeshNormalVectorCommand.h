#pragma once
// CreateMeshNormalVectorCommand (32997, "法線再計算"): recomputes the normals
// of every mesh of the view's model with the crease angle the user enters
// (CreateMeshNormalDialog, degrees, remembered as "OldCreaseAngle", 8 bytes,
// in section "CreateMeshNormalVectorCommand"): 0 gives one normal per
// triangle, any other angle per-vertex normals merged up to it (negative:
// regardless of angle), the angle becoming the mesh's crease angle.
//
// Each primitive is processed once. Body tessellations (proxy meshes) are
// skipped: they keep their own normal layout per face and are made again
// from the B-rep; plain mesh shapes, including former tessellations made
// editable, are recomputed. Cancel changes nothing. User-interface thread
// only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

class CreateMeshNormalVectorCommand : public TarnwickUninterruptCommand
{
public:
    explicit CreateMeshNormalVectorCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
