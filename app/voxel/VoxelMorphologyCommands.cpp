/*
 * Both menu commands end in RunVoxelMorphology, which takes the view's first raster image and
 * chooses the way by its voxel type. Float and double volumes go to their own dialog. For the rest
 * the number of passes is asked, and a work function run under a progress dialog changes the
 * volume in place. One status object carries the image, the passes and the direction to that
 * function and also receives its progress.
 */
#include "app/voxel/VoxelMorphologyCommands.h"

#include <chrono>
#include <string>

#include "app/heal/DilateErodeVoxel.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "app/voxel/DistanceVoxelDialog.h"
#include "app/voxel/NormalVoxelMorphology.h"
#include "app/frame/RememberedValueDialog.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/ProgressStatusBase.h"

namespace {

class MorphologyProgressStatus : public VyUI::ProgressStatusBase
{
public:
    MorphologyProgressStatus(boost::intrusive_ptr<Vy::VymRasterImage3D> image, uint64_t passes, bool dilate)
        : m_image(std::move(image)), m_nPasses(passes), m_bDilate(dilate)
    {
        SetDialogTitle(dilate ? L"ボクセル膨張実行中" : L"ボクセル収縮実行中");
        // The volume is changed in place and the normal-vector kernel does not consult a stop
        // request, so none is offered.
        EnableStop(false);
    }

    // Holds a reference, so the image stays alive as long as the status does.
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_image;
    uint64_t m_nPasses;
    bool m_bDilate;
};

// T must be the volume's actual element type: the reference cast throws boost::bad_any_cast
// otherwise, hence the type tests in the caller.
template <class T>
void RunKernel(MorphologyProgressStatus& status)
{
    // Bound by reference, so the kernel works on the image's own voxels and not on a copy.
    auto& volume = boost::any_cast<boost::multi_array<T, 3>&>(status.m_image->GetModifiableAnyVolumes());
    if (status.m_bDilate)
        DilateVoxel(volume, status.m_nPasses, &status);
    else
        ErodeVoxel(volume, status.m_nPasses, &status);
}

UINT RunMorphologyWork(void* record)
{
    auto& status = *static_cast<MorphologyProgressStatus*>(record);
    const Vy::VymRasterImage3D& image = *status.m_image;
    if (image.IsVolumeType<unsigned char>())
        RunKernel<unsigned char>(status);
    else if (image.IsVolumeType<unsigned short>())
        RunKernel<unsigned short>(status);
    else if (image.IsVolumeType<ON_3fVector>()) {
        RunKernel<ON_3fVector>(status);
        // Runs after the kernel because the passes have replaced the normals it works from.
        AssignNormalDirectionSegments(status.m_image);
    }
    // Also reached for a voxel type without a kernel, which ends as finished with nothing changed.
    status.SetFinished();
    return 0;
}

} // namespace

bool RunVoxelMorphology(Vy::VyvView* view, bool dilate)
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(view);
    if (!image)
        return false;
    // Decided before any pass count is asked; the result is then true only if that dialog ends
    // with IDOK.
    if (image->IsVolumeType<float>() || image->IsVolumeType<double>()) {
        DistanceVoxelDialog dialog(view, nullptr);
        return dialog.DoModelessWait() == IDOK;
    }
    int passes = 0;
    if (dilate) {
        DilationDialog dialog;
        if (dialog.DoModal() != IDOK)
            return false;
        passes = dialog.m_nSize;
    } else {
        ErosionDialog dialog;
        if (dialog.DoModal() != IDOK)
            return false;
        passes = dialog.m_nSize;
    }

    CWaitCursor wait;
    // Taken after the dialogs, so the time the user spends in them is not counted.
    const auto start = std::chrono::steady_clock::now();
    // The pass count must not be negative here, as the unsigned cast would turn -1 into 2^64 - 1
    // passes.
    MorphologyProgressStatus status(image, static_cast<uint64_t>(passes), dilate);
    // The status lives on this stack frame, and the marking and redrawing below count on the work
    // being over once this returns.
    VyUI::RunLockedUnderProgressDialog(RunMorphologyWork, &status);
    // Byte, 16-bit and normal volumes are dilated or eroded; the others
    // are left as they are.
    if (image->IsVolumeType<unsigned char>() || image->IsVolumeType<unsigned short>() ||
        image->IsVolumeType<ON_3fVector>())
        MarkModelModified(view->GetModel().get());
    ReportElapsedAndRedraw(view, start);
    return true;
}

void VoxelDilationCommand::OnCommand() { RunVoxelMorphology(m_pView, true); }

void VoxelErosionCommand::OnCommand() { RunVoxelMorphology(m_pView, false); }
