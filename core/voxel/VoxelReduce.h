#pragma once
// Down-sampling of voxel arrays and raster volumes by whole block factors.
//
// ReduceVoxelArray(source, destination, pick, factors): destination is
// resized to (n_x / f_x, n_y / f_y, n_z / f_z), each quotient rounded down
// (its old extents and contents do not matter; its storage order is kept),
// and output voxel (x, y, z) gets, for the block
// [x f_x, x f_x + f_x) x [y f_y, ...) x [z f_z, ...) of the source:
//   pick:  the block's first voxel, source (x f_x, y f_y, z f_z);
//   mean:  the block's values summed in storage order (z, then y, then x) in
//          double precision (ON_3dVector for vectors) and divided by
//          f_x f_y f_z; 8- and 16-bit results rounded to the nearest
//          integer, halves away from zero; float and ON_3fVector narrowed.
// Source voxels beyond the last whole block of an axis take no part. One
// parallel loop (OpenMP, static schedule) over the output layers; every
// output voxel is computed by one thread in a fixed order, so the result
// does not depend on the number of threads. Instantiated for unsigned char,
// unsigned short, float, double, ON_3fVector and ON_3dVector, and for char
// and short (signed means rounded halves away from zero), which only the
// volume display's holders reduce.
// std::runtime_error "reduce factor must be at least 1" for a factor of 0,
// "reduce destination must differ from the source" when both are one array.
//
// ReduceVoxel(source, result, pick, factors): result is set to a new raster
// (made in a model of its own that is released on return, so it belongs to
// no model) with the source's origin and offset; the volume is reduced as
// `pick` says, the segments always by picking. Its axis vectors are the
// source's, shortened to the whole blocks when an extent of the volume is
// not a multiple of its factor, so every output voxel covers exactly its
// block in space (an axis left without any block keeps its vector).
// ReduceVoxel(raster, pick, factors): the same in place (arrays exchanged;
// axis vectors shortened as above, origin and offset kept). An exception
// leaves the raster unchanged.
// Both throw the factor error before anything is made, and std::runtime_error
// "unsupported volume type" for a volume of none of the six supported types
// or segments neither unsigned char nor unsigned short (the new-raster form
// keeps what it completed).

#include <cstddef>

#include <boost/array.hpp>
#include <boost/intrusive_ptr.hpp>

#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

template <class T>
void ReduceVoxelArray(const VoxelArray<T>& source, VoxelArray<T>& destination, bool pick,
                      const boost::array<size_t, 3>& factors);

void ReduceVoxel(boost::intrusive_ptr<const VymRasterImage3D> source, boost::intrusive_ptr<VymRasterImage3D>& result,
                 bool pick, const boost::array<size_t, 3>& factors);
void ReduceVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, bool pick, const boost::array<size_t, 3>& factors);

} // namespace Vy
