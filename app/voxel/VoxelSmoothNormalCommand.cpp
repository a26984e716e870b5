/*
 * Smooths a volume of normals with three one-dimensional Gaussian passes and writes the result
 * back under each voxel's original class. The command checks the element type, calls
 * SmoothVoxelNormals on the image's own array, and then has the directions labelled again before
 * the redraw. The passes alternate between the volume and one temporary array, so the class of
 * each voxel is recorded before the first pass and applied after the last.
 */
#include "app/voxel/VoxelSmoothNormalCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/heal/SliceStacking.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

namespace {

using Normals = boost::multi_array<ON_3fVector, 3>;

// Exact comparison is intended: it recognises the stored marker value, not a nearby direction.
bool SameVector(const ON_3fVector& a, const ON_3fVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One pass along `axis` from `in` to `out`.
void SmoothAlong(const Normals& in, Normals& out, int axis, const std::vector<float>& w, bool unitise)
{
    const VolumeView<const ON_3fVector> src(in);
    const VolumeView<ON_3fVector> dst(out);
    const auto n = VolumeExtents(in);
    const int64_t last = static_cast<int64_t>(n[static_cast<size_t>(axis)]) - 1;
    const int64_t nz = static_cast<int64_t>(n[2]);
#pragma omp parallel for schedule(static)
    // Each thread writes its own z slices of `out` and reads only `in`, so the two must be
    // different arrays.
    for (int64_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x) {
                size_t at[3] = {x, y, static_cast<size_t>(z)};
                const int64_t centre = static_cast<int64_t>(at[axis]);
                // Indexes are clamped on the smoothed axis only. At centre 0 the taps -1, -2 and
                // -3 all read voxel 0, which therefore counts several times.
                const auto sample = [&](int64_t i) -> const ON_3fVector& {
                    size_t p[3] = {at[0], at[1], at[2]};
                    p[axis] = static_cast<size_t>(std::clamp<int64_t>(i, 0, last));
                    return src(p[0], p[1], p[2]);
                };
                const ON_3fVector& c = sample(centre);
                // The centre enters without a validity test, so voxels without a normal get sums
                // too; SmoothVoxelNormals overwrites those at the end.
                float sx = w[0] * c.x, sy = w[0] * c.y, sz = w[0] * c.z;
                for (size_t j = 1; j < w.size(); ++j)
                    for (int64_t i : {centre + static_cast<int64_t>(j), centre - static_cast<int64_t>(j)}) {
                        const ON_3fVector& s = sample(i);
                        // A skipped tap is not compensated for: the sum is not divided by the
                        // weights used, and the length is only put right by the unitising pass.
                        if (!IsValidVoxelNormal(s))
                            continue;
                        sx += w[j] * s.x;
                        sy += w[j] * s.y;
                        sz += w[j] * s.z;
                    }
                if (unitise) {
                    const float length = std::sqrt(sx * sx + sy * sy + sz * sz);
                    // Opposite normals can cancel to zero; the vector then stays zero instead of
                    // being divided by it.
                    if (length > 0.0f) {
                        sx /= length;
                        sy /= length;
                        sz /= length;
                    }
                }
                dst(x, y, static_cast<size_t>(z)) = ON_3fVector(sx, sy, sz);
            }
}

} // namespace

void MakeGaussianWeights(size_t n, float variance, float* out)
{
    // For variance 20 the first four weights are about 1, 0.975, 0.905 and 0.799. They are not
    // scaled to a sum of 1. The variance must not be 0, which would make weight 0 the result of
    // 0/0.
    for (size_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        out[i] = std::exp(-0.5f * fi * fi / variance);
    }
}

void SmoothVoxelNormals(Normals& volume, size_t width, float variance)
{
    const auto n = VolumeExtents(volume);
    if (n[0] == 0 || n[1] == 0 || n[2] == 0)
        return;
    // The centre and one side only, as the kernel is symmetric: width 7 gives 4 weights, so three
    // taps each way. An even width acts like the next smaller odd one, and width 0 leaves the
    // volume unchanged.
    std::vector<float> w((width + 1) / 2);
    if (w.empty())
        return;
    MakeGaussianWeights(w.size(), variance, w.data());
    const size_t count = volume.num_elements();
    std::vector<bool> valid(count), unset(count);
    const ON_3fVector marker = NormalInsideMarker();
    const VolumeView<ON_3fVector> out(volume);
    // The classes must be taken now, since the y pass overwrites the volume. The loop stays on one
    // thread because neighbouring elements of vector<bool> share storage.
    for (size_t z = 0, i = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x, ++i) {
                valid[i] = IsValidVoxelNormal(out(x, y, z));
                unset[i] = !valid[i] && SameVector(out(x, y, z), marker);
            }
    Normals temporary = MakeFirstIndexFastestVolume<ON_3fVector>(n);
    SmoothAlong(volume, temporary, 0, w, false);
    SmoothAlong(temporary, volume, 1, w, false);
    // The third pass ends in the temporary array, hence the copy back below.
    SmoothAlong(volume, temporary, 2, w, true);
    const VolumeView<const ON_3fVector> smoothed(temporary);
    // Runs in the same z, y, x order as the loop that filled the flags, so that i names the same
    // voxel. An invalid voxel that was not the marker becomes zero.
    size_t i = 0;
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x, ++i)
                out(x, y, z) = valid[i] ? smoothed(x, y, z) : unset[i] ? marker : ON_3fVector(0, 0, 0);
}

void VoxelSmoothNormalCommand::OnCommand()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return;
    // Tested before the any_cast below, which would throw for another element type.
    if (!image->IsVolumeType<ON_3fVector>()) {
        AfxMessageBox(VoxelSmoothNormalText::kNoNormals, MB_OK, 0);
        return;
    }
    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    SmoothVoxelNormals(boost::any_cast<Normals&>(image->GetModifiableAnyVolumes()), 7, 20.0f);
    AssignNormalDirectionSegments(image);
    MarkModelModified(m_pView->GetModel().get());
    ReportElapsedAndRedraw(m_pView, start);
}
