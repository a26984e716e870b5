// Installing empty typed arrays in a raster volume.
//
// SetEmptyVoxelArray<T> replaces the raster's volume array by an empty
// (0 x 0 x 0) array of T stored first index fastest (all axes ascending),
// through the raster's modifying access (pre-modify notice, volume changed
// count + 1), releasing the old array. T: unsigned char, unsigned short,
// float, double, ON_3fVector, ON_3dVector.
// SetEmptySegmentArray<T> does the same for the segment labels (T: unsigned
// char or unsigned short).
// The caller then resizes the array in place (it keeps the storage order).
// Model thread only.
#pragma once

namespace Vy {

class VymRasterImage3D;

template <class T>
void SetEmptyVoxelArray(VymRasterImage3D& raster);

template <class T>
void SetEmptySegmentArray(VymRasterImage3D& raster);

} // namespace Vy
