#pragma once
// Up-sampling of a raster volume by whole factors along each axis.
//
// IncreaseVoxel(source, result, type, factors): result is set to a new raster
// (made in a model of its own that is released on return, so it belongs to
// no model) carrying the source's origin, axis vectors and offset, whose
// arrays have the extents n_i f_i. The volume is resampled with `type`, the
// segments always by nearest value. Voxel k of source voxel j along an axis
// takes the value at position j + (k + 0.5) / f (source voxel i centred at
// i + 0.5): nearest repeats each voxel f times; linear and spline
// interpolate along the line and extend the end intervals beyond the outer
// centres (integer types limited to their range). A line of one voxel
// repeats it. The work is separable, one parallel pass (OpenMP, static
// schedule) per axis whose factor is not 1, the axis with the smallest
// resulting extent first. A factor of 0 gives an empty array along its axis.
//
// IncreaseVoxel(raster, type, factors): the same in place: the volume and
// segment arrays are exchanged with the enlarged ones; origin, axes and
// offset stay, so the volume spans the same box with smaller voxels. An
// exception leaves the raster unchanged.
//
// Throws std::runtime_error "unsupported volume type" (volume of none of the
// six supported types, or segments neither unsigned char nor unsigned short;
// the new-raster form then keeps what it completed), "invalid interporation
// type" (type not 0-2 while some factor differs from 1), and
// std::overflow_error when an enlarged array would not fit in memory
// addressing.

#include <cstddef>

#include <boost/array.hpp>
#include <boost/intrusive_ptr.hpp>

#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

void IncreaseVoxel(boost::intrusive_ptr<const VymRasterImage3D> source,
                   boost::intrusive_ptr<VymRasterImage3D>& result, InterpolationType type,
                   const boost::array<size_t, 3>& factors);
void IncreaseVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, InterpolationType type,
                   const boost::array<size_t, 3>& factors);

} // namespace Vy
