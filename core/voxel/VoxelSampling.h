#pragma once
// Sampling one value and one segment label of a raster volume at a point.
//
// CheckVoxelValue(raster, point, inVoxelCoordinates, type, value, segment):
//  - point: a world point, or with inVoxelCoordinates voxel coordinates
//    (cx, cy, cz) where voxel k of an axis covers [k, k + 1) and the origin is
//    the outer corner of voxel (0, 0, 0). A world point is projected on each
//    axis: c_i = (point - origin) . a_i / |a_i|^2 with a_i = axis_i / n_i.
//  - value (when given) receives the volume sampled with `type` as a double:
//    the integer value for 8- and 16-bit volumes, the value for float and
//    double, the length of the interpolated vector for vector volumes (in
//    single precision for ON_3fVector). Linear uses the eight voxels whose
//    centres surround the point, the spline the whole line along x and four
//    voxels along y and z; beyond the outer centres the end intervals are
//    extended, integer results limited to the type's range. An axis with
//    fewer voxels than the window (2 linear, 4 spline) interpolates over
//    the voxels it has (one voxel: that voxel's value).
//  - segment (when given) first receives 0, then the label of the nearest
//    voxel of the segment array (unsigned char or unsigned short).
// An array without voxels on some axis leaves its output unwritten (the
// segment stays 0).
//
// Throws std::runtime_error:
//  - "unsupported voxel type": world point and a volume of none of the six
//    supported types (before anything is written);
//  - "unsupported volume type": value asked of such a volume, or segment
//    asked of segments that are neither unsigned char nor unsigned short;
//  - "invalid interporation type": value asked with another type than 0-2;
//  - "voxel coordinates are not finite": the point gives no finite voxel
//    coordinates (zero axis vector, non-finite point) for a non-empty array.
// Reads the raster only; runs on the caller's thread, which keeps the raster
// unchanged meanwhile.

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

void CheckVoxelValue(boost::intrusive_ptr<const VymRasterImage3D> raster, const ON_3dPoint& point,
                     bool inVoxelCoordinates, InterpolationType type, boost::optional<double&> value,
                     boost::optional<unsigned short&> segment);

} // namespace Vy
