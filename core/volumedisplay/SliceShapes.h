#pragma once
// Internal helpers of the volume display sources: the kind of a voxel shape
// (raster or octree, by run-time class) and typed access to raster arrays.

#include "core/volumedisplay/SliceKernels.h"
#include "core/voxel/VoxelTypeDispatch.h"

#include <boost/optional.hpp>

class ON_Plane;

namespace Vy {

class VymIVoxel;
class VymOctree;
class VymRasterImage3D;

// The shape as a raster (an octree), or null when it is of another kind.
const VymRasterImage3D* AsRaster(const VymIVoxel& voxel);
const VymOctree* AsOctree(const VymIVoxel& voxel);

// One request of a slice function: an axis slice or a plane, exactly one
// given (the two exported forms of each function share one body).
struct SliceRequest {
    boost::optional<AxisSlice> axis;
    const ON_Plane* plane = nullptr;
};

} // namespace Vy
