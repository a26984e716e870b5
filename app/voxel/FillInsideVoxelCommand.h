#pragma once
// FillInsideVoxelCommand ("ボクセル内部充填", 33142): closes the cavities of
// the solid of an unsigned 8-bit voxel model (the first raster image of the
// view's model) on the user-interface thread, without dialog or report.
//
// Without an image: "ボクセルが存在しません"; a volume of another element
// type: "unsigned char以外のボクセルは未対応です"; both change nothing.
// Failures of the fill (memory) reach the command base, which reports them.

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

namespace FillInsideVoxelText {
inline constexpr const wchar_t* kNotByteVolume = L"unsigned char以外のボクセルは未対応です";
}

class FillInsideVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit FillInsideVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// Leaves only 0 and 255: every non-zero voxel becomes 255, every
// face-connected region of zero voxels that reaches the volume's border stays
// 0 as the outside, and every region the solid closes in (a cavity) becomes
// 255. Unlike the healing job's FillVoxelInside, which keeps the region of
// the first voxel, this needs no empty margin around the solid. A failure
// (memory for the labelling) leaves the volume as it was.
void FillVoxelCavities(UCharVolume& volume);
