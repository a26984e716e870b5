// Dense voxel volumes of raster images: allocation, inversion and inside
// filling of 8-bit volumes, and the float image that distance volumes are
// written into.
//
// 8-bit volumes are binary by convention: 0 empty, anything else set (255 as
// written here). Every replacement or resize of an image's volume goes
// through the image's modifying access, so the image announces it first.
//
// Errors: allocations check their byte size first (std::overflow_error when
// it does not fit in size_t) and report memory that cannot be had as
// std::runtime_error "cannot allocate voxel volume"; typed access to an image
// holding another element type throws boost::bad_any_cast. Functions without
// an image may be called from any thread on volumes nobody else touches
// meanwhile; the others run on the thread that owns the image's model.
#pragma once

#include <array>

#include <boost/intrusive_ptr.hpp>

#include "core/voxel/VoxelVolumeAccess.h"

namespace Vy {
class VymRasterImage3D;
}

// Installs a new, empty (0 x 0 x 0) 8-bit volume in the image, releasing the
// previous volume of whatever element type.
void AllocateUCharVolume(Vy::VymRasterImage3D& image);

// Installs a zero-filled 8-bit volume of counts[i] + 2 margins[i] voxels
// along axis i. std::invalid_argument for a negative count or margin.
void AllocateVoxelVolume(Vy::VymRasterImage3D& image, const std::array<int, 3>& counts,
                         const std::array<int, 3>& margins);

// Installs a new, empty float volume (the float twin of AllocateUCharVolume);
// the caller sizes it.
void AllocateFloatVolume(Vy::VymRasterImage3D& image);

// A new raster image in the model of `image`, with its origin and axis
// vectors, holding a zero-filled float volume of the extents of `volume`.
// std::runtime_error "raster image has no model" when `image` belongs to none.
boost::intrusive_ptr<Vy::VymRasterImage3D> CreateFloatVoxelLike(const Vy::VymRasterImage3D& image,
                                                                const UCharVolume& volume);

// The length of X + Y + Z, the diagonal of the image's whole box, as float:
// no two points of the box are farther apart.
float CalcVolumeDiagonalLength(const Vy::VymRasterImage3D& image);

// 0 becomes 255, every other value 0 (OpenMP over z slices).
void InvertBinaryVolume(UCharVolume& volume);

// Turns a binary volume into a solid: afterwards it holds 0 exactly at the
// empty voxels that are face-connected to the first empty voxel in storage
// order (lowest z, then y, then x) and 255 everywhere else. That is the solid
// only when the first voxel lies outside the object, which a margin of empty
// voxels around it guarantees. A failure (memory for the labelling) leaves
// the volume as it was.
void FillVoxelInside(UCharVolume& volume);
