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

void FillVoxelInsideKeepingLargestOutside(UCharVolume& volume)
{
    // The empty voxels become the labelled ones.
    InvertBinaryVolume(volume);
    VoxelRunLabeling labeling(volume);
    const int32_t components = labeling.Label();
    InvertBinaryVolume(volume);
    if (components <= 1)
        return;
    const std::vector<VoxelRunLabeling::Run>& runs = labeling.GetRuns();
    const std::vector<int32_t>& labels = labeling.GetLabels();
    std::vector<uint64_t> sizes(static_cast<size_t>(components) + 1, 0);
    for (size_t r = 0; r < runs.size(); ++r)
        sizes[static_cast<size_t>(labels[r])] += static_cast<uint64_t>(runs[r].length);
    int32_t outside = 1;
    for (int32_t label = 2; label <= components; ++label)
        if (sizes[static_cast<size_t>(label)] > sizes[static_cast<size_t>(outside)])
            outside = label;
    const VolumeView<unsigned char> v(volume);
    for (size_t r = 0; r < runs.size(); ++r) {
        if (labels[r] == outside)
            continue;
        const VoxelRunLabeling::Run& run = runs[r];
        for (int32_t i = 0; i < run.length; ++i)
            v(static_cast<size_t>(run.x + i), static_cast<size_t>(run.y), static_cast<size_t>(run.z)) = 255;
    }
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
    FillVoxelInsideKeepingLargestOutside(boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes()));
    MarkModelModified(m_pView->GetModel().get());
    m_pView->Invalidate(TRUE);
}
