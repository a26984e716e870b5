/*
 * Derives the voxel pitches and the first voxel's centre from an image's whole-volume axis
 * vectors.
 */
#include "app/heal/VoxelGrid.h"

#include "core/model/VymRasterImage3D.h"

namespace {

ON_3dVector Pitch(const ON_3dVector& axis, std::size_t count)
{
    return count > 0 ? axis / static_cast<double>(count) : ON_3dVector(0.0, 0.0, 0.0);
}

} // namespace

VoxelGrid VoxelGrid::Of(const Vy::VymRasterImage3D& image, const std::array<std::size_t, 3>& extents)
{
    VoxelGrid grid;
    grid.nx = extents[0];
    grid.ny = extents[1];
    grid.nz = extents[2];
    grid.vx = Pitch(image.GetVectorX(), grid.nx);
    grid.vy = Pitch(image.GetVectorY(), grid.ny);
    grid.vz = Pitch(image.GetVectorZ(), grid.nz);
    // Half a pitch along each axis leads from the volume's corner to the centre: origin 0, length
    // 10, 5 voxels give 1.
    grid.firstCenter = image.GetOrigin() + (grid.vx + grid.vy + grid.vz) / 2.0;
    return grid;
}
