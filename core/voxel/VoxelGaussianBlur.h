#pragma once
// Gaussian blur of a raster volume, in place.
//
// GaussianBlurVoxel(volume, v, size): one symmetric one-dimensional kernel is
// applied along x, then y, then z. v is the variance in squared voxel units
// (exp(-i^2 / (2 v))); size the full kernel width in voxels, or 0 to derive
// it from v as trunc((20 v - 16) / 3 + 2). The kernel keeps h = (size + 1) / 2
// taps (so an even width s acts as s - 1), normalised to sum 1. Near the
// faces missing taps are left out and the sum is divided by the weight that
// remained, so a constant volume stays constant. Kernel and sums are double
// precision for unsigned 8/16-bit, double and ON_3dVector volumes, single
// for float and ON_3fVector; 8- and 16-bit results are rounded half away
// from zero after every pass. Taps reaching beyond the longest axis are not
// kept (they never meet a voxel, and the renormalisation makes the result
// the same). Segment labels are not touched.
//
// Throws std::runtime_error, each before the volume is notified or changed:
//  - "unsupported voxel type": a volume of none of the six supported types;
//  - "Gaussian blur variance must be a positive finite number";
//  - "Gaussian blur width is below one voxel": size 0 with v < 0.65.
// The passes run in parallel (OpenMP, static schedule) on the caller's
// thread's OpenMP team; keep every other reader and writer away meanwhile.
// One scratch array of the volume's size is allocated for the call.

#include <cstddef>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelTypeDispatch.h"

namespace Vy {

void GaussianBlurVoxel(boost::intrusive_ptr<VymRasterImage3D> volume, double v, size_t size);

// The per-element-type body (instantiated for the six supported types); it
// checks v and size as above (same exceptions) before it touches the array.
template <class T>
void GaussianBlurArray(VoxelArray<T>& array, double v, size_t size);

// The h taps of the half kernel for variance v, normalised so that
// k[0] + 2 (k[1] + ... + k[h-1]) is 1.
void MakeGaussianHalfKernel(size_t h, double v, double* taps);
void MakeGaussianHalfKernel(size_t h, double v, float* taps);

} // namespace Vy
