/*
 * Thins the solid of a byte volume with sweeps that mark voxels in place and then clear the marked
 * ones. The command hands the image to a worker under a progress dialog; the worker calls
 * MakeVoxelNeutralSurface, which shaves from the six sides in turn, turns frozen voxels solid
 * again and drops spikes. The state between sweeps lives in the voxels themselves, as the marks
 * 253 and 254, so the volume's own voxels of these values must be set aside before the first pass
 * and restored after the last sweep.
 */
#include "app/voxel/VoxelNeutralSurfaceCommand.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/ProgressStatusBase.h"

namespace {

constexpr unsigned char kSolid = 255;
constexpr unsigned char kRemove = 254;
constexpr unsigned char kFrozen = 253;
// Neither solid nor empty: what the volume's own 253 and 254 hold during a run.
constexpr unsigned char kStandIn = 1;
// MakeVoxelNeutralSurface uses the value minus kFrozen as index 0 or 1 into its held lists, so the
// two marks must be consecutive.
static_assert(kRemove == kFrozen + 1);

// A marked voxel (254) is neither solid nor empty here, so the voxel behind it does not look open
// yet and one sweep cannot eat through several layers.
bool IsSolid(unsigned char v) { return v == kSolid || v == kFrozen; }
bool IsEmpty(unsigned char v) { return v == 0; }

class NeutralSurfaceProgressStatus : public VyUI::ProgressStatusBase
{
public:
    explicit NeutralSurfaceProgressStatus(boost::intrusive_ptr<Vy::VymRasterImage3D> image) : m_image(std::move(image))
    {
        SetDialogTitle(L"ボクセル中立面化実行中");
        EnableStop(false);
    }
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_image;
};

UINT RunNeutralSurfaceWork(void* record)
{
    auto& status = *static_cast<NeutralSurfaceProgressStatus*>(record);
    if (status.m_image->IsVolumeType<unsigned char>())
        MakeVoxelNeutralSurface(boost::any_cast<UCharVolume&>(status.m_image->GetModifiableAnyVolumes()), &status);
    status.SetFinished();
    return 0;
}

// Visits the interior voxels in z, y, x order with a pointer to each and
// the strides; one progress step per slice.
template <class F>
void ForInteriorInOrder(UCharVolume& volume, VyUI::ProgressStatusBase* progress, F f)
{
    const auto n = VolumeExtents(volume);
    const VolumeView<unsigned char> v(volume);
    // Below three voxels on an axis there is no interior. The test must come before the strides,
    // which take the address of voxel 1 on each axis.
    if (n[0] < 3 || n[1] < 3 || n[2] < 3)
        return;
    // Strides are measured between addresses, so the sweep does not depend on the storage order of
    // the array.
    const std::ptrdiff_t sy = &v(0, 1, 0) - &v(0, 0, 0);
    const std::ptrdiff_t sz = &v(0, 0, 1) - &v(0, 0, 0);
    const std::ptrdiff_t sx = &v(1, 0, 0) - &v(0, 0, 0);
    for (size_t z = 1; z + 1 < n[2]; ++z) {
        for (size_t y = 1; y + 1 < n[1]; ++y)
            for (size_t x = 1; x + 1 < n[0]; ++x)
                f(&v(x, y, z), sx, sy, sz);
        if (progress)
            progress->SetCurStep(progress->GetCurStep() + 1);
    }
}

// Every 254 becomes 0; returns how many.
int RemoveMarked(UCharVolume& volume)
{
    unsigned char* data = volume.data();
    const int64_t count = static_cast<int64_t>(volume.num_elements());
    int64_t removed = 0;
#pragma omp parallel for schedule(static) reduction(+ : removed)
    for (int64_t i = 0; i < count; ++i)
        if (data[i] == kRemove) {
            data[i] = 0;
            ++removed;
        }
    return static_cast<int>(removed);
}

void StartSweep(VyUI::ProgressStatusBase* progress, const std::wstring& text, size_t nz)
{
    if (!progress)
        return;
    progress->SetStatusText(text);
    progress->SetCurStep(0);
    progress->SetTotalSteps(nz);
}

// The classification with an x stride of its own (storage order of the
// array); ClassifyShavingVoxel is the first-index-fastest form.
void Classify(unsigned char* p, std::ptrdiff_t sx, std::ptrdiff_t sy, std::ptrdiff_t sz, int pass)
{
    // Frozen voxels stop here in later passes too, so a decision to keep lasts for the whole
    // shaving.
    if (*p != kSolid)
        return;
    const auto v = [p](std::ptrdiff_t offset) { return p[offset]; };
    if ((IsEmpty(v(-sx)) && IsEmpty(v(sx))) || (IsEmpty(v(-sy)) && IsEmpty(v(sy))) ||
        (IsEmpty(v(-sz)) && IsEmpty(v(sz)))) {
        *p = kFrozen;
        return;
    }
    const std::ptrdiff_t strides[3] = {sx, sy, sz};
    // Pass 3, for example, gives axis 1 and an odd side, so d is +sy and the +y side is shaved.
    const int axis = (pass % 6) / 2;
    const std::ptrdiff_t d = (pass % 2 == 0 ? -1 : 1) * strides[axis];
    // A voxel that is not open towards d, or has no solid behind it, stays 255 and can be judged
    // again in a later pass.
    if (!IsEmpty(v(d)) || !IsSolid(v(-d)))
        return;
    *p = kFrozen;
    // The voxel is already frozen at this point, so a return below keeps it; only falling through
    // both loops marks it for removal.
    const std::ptrdiff_t a = strides[(axis + 1) % 3];
    const std::ptrdiff_t b = strides[(axis + 2) % 3];
    const std::array<std::ptrdiff_t, 4> sides = {a, -a, b, -b};
    // Keeps p when a solid voxel on the open side touches it across an edge, or when a solid side
    // neighbour has nothing behind it and, without p, would meet the voxel behind p only across an
    // edge.
    for (std::ptrdiff_t s : sides) {
        if (IsEmpty(v(s)) && IsSolid(v(s + d)))
            return;
        if (IsSolid(v(s)) && IsEmpty(v(s - d)))
            return;
    }
    // The same rule for corners: between two solid sides, an empty diagonal with a solid voxel on
    // its open side keeps p.
    for (std::ptrdiff_t s1 : {a, -a})
        for (std::ptrdiff_t s2 : {b, -b})
            if (IsSolid(v(s1)) && IsSolid(v(s2)) && IsEmpty(v(s1 + s2)) && IsSolid(v(s1 + s2 + d)))
                return;
    *p = kRemove;
}

} // namespace

void ClassifyShavingVoxel(unsigned char* p, std::ptrdiff_t sy, std::ptrdiff_t sz, int pass)
{
    Classify(p, 1, sy, sz, pass);
}

void ShaveVoxelSurfacePass(UCharVolume& volume, int& removed, int pass, VyUI::ProgressStatusBase* progress)
{
    StartSweep(progress, L"ボクセル表面を削り中[" + std::to_wstring(pass + 1) + L"]...", volume.shape()[2]);
    ForInteriorInOrder(volume, progress, [pass](unsigned char* p, std::ptrdiff_t sx, std::ptrdiff_t sy,
                                                 std::ptrdiff_t sz) { Classify(p, sx, sy, sz, pass); });
    removed += RemoveMarked(volume);
}

void ShaveVoxelSurface(UCharVolume& volume, VyUI::ProgressStatusBase* progress)
{
    // The loop must end, because a pass that continues it has turned at least one voxel to 0 and
    // no pass adds solid.
    for (int pass = 0;; ++pass) {
        int removed = 0;
        ShaveVoxelSurfacePass(volume, removed, pass, progress);
        if (removed == 0)
            break;
    }
}

// Voxels marked earlier in the sweep no longer count as solid, so a thin line is eaten along the
// sweep direction. In a lone row of three along x, the first has one solid neighbour and is
// marked, the second then has one left, the third none: the whole row goes.
void RemoveVoxelSpikes(UCharVolume& volume, VyUI::ProgressStatusBase* progress)
{
    StartSweep(progress, L"とげを除去中...", volume.shape()[2]);
    ForInteriorInOrder(volume, progress, [](unsigned char* p, std::ptrdiff_t sx, std::ptrdiff_t sy, std::ptrdiff_t sz) {
        if (*p != kSolid)
            return;
        int solid = 0;
        for (std::ptrdiff_t o : {sx, -sx, sy, -sy, sz, -sz})
            solid += p[o] == kSolid ? 1 : 0;
        if (solid < 2)
            *p = kRemove;
    });
    RemoveMarked(volume);
}

void MakeVoxelNeutralSurface(UCharVolume& volume, VyUI::ProgressStatusBase* progress)
{
    unsigned char* data = volume.data();
    const int64_t count = static_cast<int64_t>(volume.num_elements());
    // The marks are values a volume may hold: a voxel of 254 before the run
    // would be removed with the marked ones and one of 253 made solid. Such
    // voxels hold another value that is neither solid nor empty meanwhile
    // (every rule treats those alike) and get theirs back at the end.
    std::vector<int64_t> held[2];
    // Runs on one thread, since push_back on the shared lists is not synchronised.
    for (int64_t i = 0; i < count; ++i)
        if (data[i] == kFrozen || data[i] == kRemove) {
            held[data[i] - kFrozen].push_back(i);
            data[i] = kStandIn;
        }
    ShaveVoxelSurface(volume, progress);
#pragma omp parallel for schedule(static)
    // Must come before the spike sweep, which examines and counts only 255: frozen voxels would
    // otherwise be missed as neighbours.
    for (int64_t i = 0; i < count; ++i)
        if (data[i] == kFrozen)
            data[i] = kSolid;
    RemoveVoxelSpikes(volume, progress);
    // Must follow the last RemoveMarked, which would clear a restored 254.
    for (int k = 0; k < 2; ++k)
        for (int64_t i : held[k])
            data[i] = static_cast<unsigned char>(kFrozen + k);
}

void VoxelNeutralSurfaceCommand::OnCommand()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return;
    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    NeutralSurfaceProgressStatus status(image);
    VyUI::RunLockedUnderProgressDialog(RunNeutralSurfaceWork, &status);
    // Only a byte volume is thinned; the others are left as they are.
    if (image->IsVolumeType<unsigned char>())
        MarkModelModified(m_pView->GetModel().get());
    ReportElapsedAndRedraw(m_pView, start);
}
