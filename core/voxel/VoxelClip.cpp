/*
 * Cuts a box of voxels out of a raster's volume and segment arrays. The new-raster form checks the
 * box against both arrays, derives the placement from the voxel pitch, then copies both arrays
 * through one shared lambda. The in-place form runs that into a temporary and takes over its
 * placement and arrays only once everything has succeeded.
 */
#include "core/voxel/VoxelClip.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "core/voxel/RasterOperation.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

namespace {

struct ClipBox
{
    std::array<size_t, 3> first{};
    std::array<size_t, 3> extent{};
};

// The box as indices, checked against the extents of the array it clips.
ClipBox CheckedBox(const int* first, const int* last, const std::array<size_t, 3>& n)
{
    ClipBox box;
    for (int i = 0; i < 3; ++i)
    {
        // The order of these tests matters: once first is known to be non-negative and not above
        // last, last cannot be negative either, so its cast to size_t does not wrap.
        if (first[i] < 0 || first[i] > last[i] || size_t(last[i]) > n[i])
            throw std::runtime_error(VoxelErrors::kClipBoxOutsideVolume);
        box.first[i] = size_t(first[i]);
        box.extent[i] = size_t(last[i] - first[i]);
    }
    return box;
}

template <class T>
void CopyBox(const VoxelArrayView<const T>& source, const VoxelArrayView<T>& target, const ClipBox& box)
{
    const size_t mx = box.extent[0];
    const size_t my = box.extent[1];
    const ptrdiff_t mz = ptrdiff_t(box.extent[2]);
    // Whole rows are copied as bytes only for arithmetic elements lying contiguously along x in
    // both arrays; vector types and other strides go element by element.
    const bool rows = std::is_arithmetic_v<T> && source.stride[0] == 1 && target.stride[0] == 1;
#pragma omp parallel for schedule(static)
    for (ptrdiff_t k = 0; k < mz; ++k)
    {
        for (size_t j = 0; j < my; ++j)
        {
            const T* from = source.Pointer(box.first[0], box.first[1] + j, box.first[2] + size_t(k));
            T* to = target.Pointer(0, j, size_t(k));
            if (rows)
            {
                std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), mx * sizeof(T));
                continue;
            }
            for (size_t i = 0; i < mx; ++i)
                to[ptrdiff_t(i) * target.stride[0]] = from[ptrdiff_t(i) * source.stride[0]];
        }
    }
}

// Extents of the supported segment array, or none.
std::array<size_t, 3> SegmentExtents(const VymRasterImage3D& raster)
{
    // Stays all zero when no segment type matches; the box check is then skipped and
    // FillMemberFrom raises the error later.
    std::array<size_t, 3> extents{};
    VisitSegmentType(raster, [&](auto tag) {
        using T = typename decltype(tag)::type;
        const VoxelArray<T>& array = GetSegmentArray<T>(raster);
        extents = {array.shape()[0], array.shape()[1], array.shape()[2]};
    });
    return extents;
}

} // namespace

void ClipVoxel(boost::intrusive_ptr<const VymRasterImage3D> source, boost::intrusive_ptr<VymRasterImage3D>& result,
               const int* first, const int* last)
{
    boost::intrusive_ptr<VymModel> model;
    // This replaces result before the box is checked. Source is held by value, so it survives even
    // when result referred to the same raster.
    const boost::intrusive_ptr<VymRasterImage3D> target = detail::CreateResultRaster(model, result);

    const std::array<size_t, 3> n = source->VoxelShape();
    const ClipBox box = CheckedBox(first, last, n);
    const std::array<size_t, 3> segmentExtents = SegmentExtents(*source);
    // Testing x alone matches FillMemberFrom, which also takes an array without x extent as empty.
    if (segmentExtents[0] != 0)
        CheckedBox(first, last, segmentExtents);

    const ON_3dVector axes[3] = {source->GetVectorX(), source->GetVectorY(), source->GetVectorZ()};
    ON_3dPoint origin = source->GetOrigin();
    ON_3dVector clipped[3] = {axes[0], axes[1], axes[2]};
    for (int i = 0; i < 3; ++i)
    {
        if (n[i] == 0)
            continue; // nothing to clip along an axis without voxels
        // With an axis of length 10 over 5 voxels, the pitch is 2; clipping to first 1, last 4
        // moves the origin by 2 and leaves an axis of length 6 for 3 voxels.
        const ON_3dVector pitch = axes[i] / double(n[i]);
        origin = origin + pitch * double(first[i]);
        clipped[i] = pitch * double(last[i]) - pitch * double(first[i]);
    }
    target->SetOrigin(origin);
    target->SetVectors(clipped[0], clipped[1], clipped[2]);
    target->SetOffset(source->GetOffset());

    const auto clip = [&](const auto& in, auto& out) {
        ResizeVoxelArray(out, box.extent);
        CopyBox(ViewOf(in), ViewOf(out), box);
    };
    detail::FillMemberFrom<detail::VoxelMember::Volume>(*source, *target, clip);
    detail::FillMemberFrom<detail::VoxelMember::Segments>(*source, *target, clip);
}

void ClipVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, const int* first, const int* last)
{
    boost::intrusive_ptr<VymRasterImage3D> temporary;
    ClipVoxel(boost::intrusive_ptr<const VymRasterImage3D>(raster), temporary, first, last);
    raster->SetOrigin(temporary->GetOrigin());
    raster->SetVectors(temporary->GetVectorX(), temporary->GetVectorY(), temporary->GetVectorZ());
    detail::ExchangeArrays(*temporary, *raster);
}

} // namespace Vy
