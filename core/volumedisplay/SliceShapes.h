#pragma once
// Internal helpers of the volume display sources: the kind of a voxel shape
// (raster or octree, by run-time class) and typed access to raster arrays.

#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

class VymIVoxel;
class VymOctree;
class VymRasterImage3D;

// The shape as a raster (an octree), or null when it is of another kind.
const VymRasterImage3D* AsRaster(const VymIVoxel& voxel);
const VymOctree* AsOctree(const VymIVoxel& voxel);

} // namespace Vy
