/*
 * Returns a raster's voxel extents after probing its element type with a visitor that does
 * nothing.
 */
#include "core/voxel/VoxelTypeDispatch.h"

#include <stdexcept>

#include "core/voxel/VoxelErrors.h"

namespace Vy {

std::array<size_t, 3> SupportedVoxelShape(const VymRasterImage3D& raster)
{
    if (!VisitVolumeType(raster, [](auto) {}))
        throw std::runtime_error(VoxelErrors::kUnsupportedVoxelType);
    return raster.VoxelShape();
}

} // namespace Vy
