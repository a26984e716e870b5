#pragma once
// Cropping a raster volume to a box of voxel indices.
//
// The box is half-open, first[i] <= index < last[i] on each axis (X, Y, Z),
// and must satisfy 0 <= first[i] <= last[i] <= n[i] for the volume's counts
// and, when the raster has segments, for the segment array's extents too;
// otherwise std::runtime_error "clip box outside the volume" is raised
// before any array is copied. Values and labels are copied unchanged and
// keep their element types; the kept voxels stay where they were in space:
//   new origin = origin + sum first[i] p_i, new axis i = (last[i] - first[i]) p_i
// with the voxel pitch p_i = axis_i / n_i (an axis without voxels keeps its
// vector). The copy runs in parallel over the target's z slices (OpenMP,
// static schedule).
//
// ClipVoxel(source, result, first, last): result is set to a new raster made
// in a model of its own that is released on return, so the raster belongs to
// no model. It gets the new origin and axes and the source's offset. An
// empty source array leaves the new raster's empty default array.
// Throws std::runtime_error "unsupported voxel type" (volume of none of the
// six supported types) or "unsupported volume type" (segments neither
// unsigned char nor unsigned short); result then holds the new raster as far
// as it was filled.
//
// ClipVoxel(raster, first, last): the same in place: origin and axes change,
// the offset stays, and the volume and segment arrays are exchanged with the
// clipped ones. An exception leaves the raster unchanged.
//
// Runs on the caller's thread (plus the OpenMP workers); the caller keeps the
// source unchanged meanwhile.

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymRasterImage3D.h"

namespace Vy {

void ClipVoxel(boost::intrusive_ptr<const VymRasterImage3D> source, boost::intrusive_ptr<VymRasterImage3D>& result,
               const int* first, const int* last);
void ClipVoxel(boost::intrusive_ptr<VymRasterImage3D> raster, const int* first, const int* last);

} // namespace Vy
