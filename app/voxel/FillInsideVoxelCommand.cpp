#include "app/voxel/FillInsideVoxelCommand.h"

#include <vector>

#include "core/voxel/VoxelRunLabeling.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelCommandUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

void FillVoxelCavities(UCharVolume& volume)
{
    // The empty voxels are labelled where they stand: the volume is written
    // only once the labelling has succeeded, so a labelling that runs out of
    // memory leaves it as it was.
    VoxelRunLabeling labeling(volume, VoxelRunLabeling::Voxels::Zero);
    const int32_t components = labeling.Label();
    if (components < 1) {
        SolidifyBinaryVolume(volume, {});
        return;
    }
    const auto n = VolumeExtents(volume);
    const std::vector<VoxelRunLabeling::Run>& runs = labeling.GetRuns();
    const std::vector<int32_t>& labels = labeling.GetLabels();
    // A region that reaches the volume's border is open to the outside,
    // however small: only regions the solid closes in are cavities. The
    // largest region is not the outside when the solid touches the sides
    // and splits the outside into corners smaller than its cavity.
    std::vector<char> outside(static_cast<size_t>(components) + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r) {
        const VoxelRunLabeling::Run& run = runs[r];
        if (run.x == 0 || static_cast<size_t>(run.x + run.length) == n[0] || run.y == 0 ||
            static_cast<size_t>(run.y) + 1 == n[1] || run.z == 0 || static_cast<size_t>(run.z) + 1 == n[2])
            outside[static_cast<size_t>(labels[r])] = 1;
    }
    std::vector<VoxelRunLabeling::Run> cavities;
    for (size_t r = 0; r < runs.size(); ++r)
        if (!outside[static_cast<size_t>(labels[r])])
            cavities.push_back(runs[r]);
    SolidifyBinaryVolume(volume, cavities);
}

void FillInsideVoxelCommand::OnCommand()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return;
    CWaitCursor wait;
    if (!image->IsVolumeType<unsigned char>()) {
        AfxMessageBox(FillInsideVoxelText::kNotByteVolume, MB_OK, 0);
        return;
    }
    FillVoxelCavities(boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes()));
    MarkModelModified(m_pView->GetModel().get());
    m_pView->Invalidate(TRUE);
}
