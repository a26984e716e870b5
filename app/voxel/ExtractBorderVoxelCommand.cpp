/*
 * Strips the interior of a voxel solid and leaves a shell one voxel thick. OnCommand finds the
 * element type of the image's volume and runs the matching kernel directly on the image's own
 * data. The kernel first marks the voxels to keep and only then clears the others, so each
 * decision rests on the values before the command. The template is defined here, so a type added
 * to the dispatch in OnCommand also needs an explicit instantiation if other sources are to call
 * the kernel.
 */
#include "app/voxel/ExtractBorderVoxelCommand.h"

#include <cstdint>
#include <type_traits>

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelCommandUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

namespace {

// A vector voxel counts as filled as soon as one component differs from 0.
template <class T>
bool IsEmpty(const T& v)
{
    if constexpr (std::is_arithmetic_v<T>)
        return v == 0;
    else
        return v.x == 0 && v.y == 0 && v.z == 0;
}

template <class T>
T Empty()
{
    if constexpr (std::is_arithmetic_v<T>)
        return 0;
    else
        return T(0, 0, 0);
}

template <class T>
void Run(Vy::VymRasterImage3D& image)
{
    // The cast throws on a type mismatch, so OnCommand tests IsVolumeType with the same T first.
    // The reference lets the kernel change the image itself and not a copy.
    ExtractBorderVoxel(boost::any_cast<boost::multi_array<T, 3>&>(image.GetModifiableAnyVolumes()));
}

} // namespace

template <class T>
void ExtractBorderVoxel(boost::multi_array<T, 3>& volume)
{
    const auto n = VolumeExtents(volume);
    if (n[0] == 0 || n[1] == 0 || n[2] == 0)
        return;
    const VolumeView<T> v(volume);
    // The mask has to start at 0, since the first pass writes only ones.
    auto maskVolume = MakeFirstIndexFastestVolume<unsigned char>(n);
    const VolumeView<unsigned char> mask(maskVolume);
    const int64_t nz = static_cast<int64_t>(n[2]);
#pragma omp parallel for schedule(static)
    // Leaving out the outer layer means all six neighbours exist without bounds tests. The threads
    // only read the volume, and each writes the mask of its own slices. Empty voxels can be marked
    // too, which is harmless because they keep their 0.
    for (int64_t k = 1; k < nz - 1; ++k)
        for (size_t j = 1; j + 1 < n[1]; ++j)
            for (size_t i = 1; i + 1 < n[0]; ++i) {
                const size_t kk = static_cast<size_t>(k);
                if (IsEmpty(v(i - 1, j, kk)) || IsEmpty(v(i + 1, j, kk)) || IsEmpty(v(i, j - 1, kk)) ||
                    IsEmpty(v(i, j + 1, kk)) || IsEmpty(v(i, j, kk - 1)) || IsEmpty(v(i, j, kk + 1)))
                    mask(i, j, kk) = 1;
            }
#pragma omp parallel for schedule(static)
    // Clearing during the first pass would make later voxels see new empty neighbours and be kept
    // by mistake. For a solid cube of 3 x 3 x 3 voxels away from the faces, only the centre has
    // six filled neighbours, so it is cleared and 26 voxels remain.
    for (int64_t k = 1; k < nz - 1; ++k)
        for (size_t j = 1; j + 1 < n[1]; ++j)
            for (size_t i = 1; i + 1 < n[0]; ++i)
                if (!mask(i, j, static_cast<size_t>(k)))
                    v(i, j, static_cast<size_t>(k)) = Empty<T>();
    // The outer layer goes last because the first pass still reads it: a filled voxel at i = 0
    // keeps its neighbour at i = 1 from counting as border on that side.
    for (size_t k = 0; k < n[2]; ++k)
        for (size_t j = 0; j < n[1]; ++j)
            for (size_t i = 0; i < n[0]; ++i)
                if (i == 0 || j == 0 || k == 0 || i + 1 == n[0] || j + 1 == n[1] || k + 1 == n[2])
                    v(i, j, k) = Empty<T>();
}

template void ExtractBorderVoxel(boost::multi_array<unsigned char, 3>&);
template void ExtractBorderVoxel(boost::multi_array<unsigned short, 3>&);
template void ExtractBorderVoxel(boost::multi_array<ON_3fVector, 3>&);
template void ExtractBorderVoxel(boost::multi_array<ON_3dVector, 3>&);

void ExtractBorderVoxelCommand::OnCommand()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return;
    CWaitCursor wait;
    if (image->IsVolumeType<unsigned char>())
        Run<unsigned char>(*image);
    else if (image->IsVolumeType<unsigned short>())
        Run<unsigned short>(*image);
    else if (image->IsVolumeType<ON_3fVector>())
        Run<ON_3fVector>(*image);
    else if (image->IsVolumeType<ON_3dVector>())
        Run<ON_3dVector>(*image);
    else {
        // Other element types, float distances among them, end here before the model is marked as
        // modified.
        AfxMessageBox(ExtractBorderVoxelText::kUnsupported, MB_OK, 0);
        return;
    }
    MarkModelModified(m_pView->GetModel().get());
    m_pView->Invalidate(TRUE);
}
