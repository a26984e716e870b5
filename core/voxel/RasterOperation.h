#pragma once
// Pieces shared by the raster operations that come in a new-raster form and
// an in-place form (clipping, up- and down-sampling).

#include <stdexcept>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy::detail {

// A new raster created in `model` (a new model made for the call); `result`
// is set to it, releasing what it held. When the caller drops the model the
// raster lives on without one.
boost::intrusive_ptr<VymRasterImage3D> CreateResultRaster(boost::intrusive_ptr<VymModel>& model,
                                                          boost::intrusive_ptr<VymRasterImage3D>& result);

// Origin, the three axis vectors (one SetVectors call) and the offset of
// `from` stored into `to` through its member wrappers.
void CopyPlacement(const VymIVoxel& from, VymIVoxel& to);

enum class VoxelMember
{
    Volume,
    Segments,
};

// For the first supported element type of one member of `source` (the probe
// orders of VoxelTypeDispatch.h): unless the array is empty along x, installs
// a new empty array of that type as the same member of `target` (one
// announced change) and calls fill(sourceArray, targetArray). Throws
// std::runtime_error "unsupported volume type" when no type matches.
template <VoxelMember M, class Fill>
void FillMemberFrom(const VymRasterImage3D& source, VymRasterImage3D& target, Fill&& fill)
{
    constexpr bool kVolume = M == VoxelMember::Volume;
    const auto each = [&](auto tag) {
        using T = typename decltype(tag)::type;
        const VoxelArray<T>& array = kVolume ? GetVolumeArray<T>(source) : GetSegmentArray<T>(source);
        if (array.shape()[0] == 0)
            return;
        boost::any& holder = kVolume ? target.GetModifiableAnyVolumes() : target.GetModifiableAnySegments();
        holder = NewVoxelArray<T>({0, 0, 0});
        fill(array, boost::any_cast<VoxelArray<T>&>(holder));
    };
    const bool found = kVolume ? VisitVolumeType(source, each) : VisitSegmentType(source, each);
    if (!found)
        throw std::runtime_error(VoxelErrors::kUnsupportedVolumeType);
}

// Exchanges the volume holders, then the segment holders, of the two rasters;
// each exchange announces the change on `temporary` first, then on `raster`.
void ExchangeArrays(VymRasterImage3D& temporary, VymRasterImage3D& raster);

} // namespace Vy::detail
