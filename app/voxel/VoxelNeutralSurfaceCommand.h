#pragma once
// VoxelNeutralSurfaceCommand ("ボクセル中立面化", 33114): thins the solid of
// an unsigned 8-bit voxel model (255 solid, 0 empty) down to a thin surface
// inside it. Pass p shaves the border voxels open towards side p mod 6 (-x,
// +x, -y, +y, -z, +z); a voxel already one voxel thin along an axis, or one
// that a keep rule protects, is frozen; the passes end with the first that
// removes nothing. Then spikes (solid voxels with fewer than two solid face
// neighbours) are removed once. The outermost layer of the volume is never
// examined. Values other than 0 and 255 are left alone.
//
// Values during the run: 253 frozen (255 again at the end), 254 marked for
// removal (0 at the end of the sweep); MakeVoxelNeutralSurface keeps the
// volume's own 253 and 254 aside meanwhile and gives them back. The decision and spike sweeps read
// marks written earlier in the same sweep, so they visit the voxels in one
// order, z, then y, then x ascending, on one thread: the result does not
// depend on the number of threads. The removal sweeps run in parallel.
//
// The command runs the work under a progress dialog without Stop
// ("ボクセル中立面化実行中") and reports the elapsed time as "%lf sec"; other
// element types are left unchanged (the time is still reported). Without an
// image: "ボクセルが存在しません". User-interface thread only.

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/TarnwickUninterruptCommand.h"

namespace VyUI {
class ProgressStatusBase;
}
namespace Vy {
class VyvView;
}

class VoxelNeutralSurfaceCommand : public TarnwickUninterruptCommand
{
public:
    explicit VoxelNeutralSurfaceCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The passes until one removes nothing (progress may be null).
void ShaveVoxelSurface(UCharVolume& volume, VyUI::ProgressStatusBase* progress);
// One pass; adds the number of removed voxels to `removed`.
void ShaveVoxelSurfacePass(UCharVolume& volume, int& removed, int pass, VyUI::ProgressStatusBase* progress);
// The decision for the voxel at p (strides 1, sy, sz to its neighbours).
void ClassifyShavingVoxel(unsigned char* p, std::ptrdiff_t sy, std::ptrdiff_t sz, int pass);
// The spike sweep and its removal.
void RemoveVoxelSpikes(UCharVolume& volume, VyUI::ProgressStatusBase* progress);
// The whole operation: shaving, frozen voxels back to 255, spikes.
void MakeVoxelNeutralSurface(UCharVolume& volume, VyUI::ProgressStatusBase* progress);
