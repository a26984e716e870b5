#pragma once
// AnalyzeVoxelCommand ("ボクセルデータ解析(&A)", 33023): the value distribution
// of the single 16-bit voxel model of the view's model in the histogram
// dialog: every voxel value less the image's offset (negative below it),
// shown over the fixed range -40000 .. 40000.
//
// Unless the model holds exactly one raster image (among its shapes that are
// neither faces nor meshes): kNotOneVolume. A volume that is not unsigned
// 16-bit: kNotShortVolume. A volume without voxels ("value is empty") fails
// to the command base. The model is not changed. User-interface thread only.

#include <vector>

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VymRasterImage3D;
class VyvView;
} // namespace Vy

namespace AnalyzeVoxelText {
inline constexpr const wchar_t* kNotOneVolume = L"ボクセルデータが存在しないか, 2つ以上のボクセルデータが存在します";
inline constexpr const wchar_t* kNotShortVolume = L"unsigned short以外のボクセルは未対応です";
}

class AnalyzeVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit AnalyzeVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The values (voxel - offset) of an unsigned 16-bit volume, first index
// outermost; boost::bad_any_cast for another element type.
std::vector<double> CollectVoxelValues(const Vy::VymRasterImage3D& image);
