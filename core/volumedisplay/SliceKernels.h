#pragma once
// Slice image kernels: one axis-aligned slice of a voxel volume, with its
// segment labels, becomes a two-dimensional image of gray, raw label, cell
// identifier or colour pixels, its rows converted in parallel.
//
// Images. A slice image is a boost::multi_array<Out, 2> with extents [A][B],
// stored first index fastest: pixel (u, v) is column u of row v and lies at
// u + v A in one dense buffer. For a volume of extents (nx, ny, nz) and slice
// index k the image of axis 0 is [ny][nz] with pixel (u, v) from voxel
// (k, u, v); axis 1 is [nz][nx] from (v, k, u); axis 2 is [nx][ny] from
// (u, v, k). With flip, image row v shows source row B - 1 - v. Columns run
// along dimension (axis + 1) mod 3 and rows along (axis + 2) mod 3, the axes
// of the rectangle that GetSlicePlane gives for the same slice.
//
// Pixel rules (v the volume value, s the segment label at the same voxel):
//   SlicePlainContext, Out equal to T (8-, 16-, 32-, 64-bit integers): v;
//   SlicePlainContext, Out 8-bit from a 16-bit volume: v >> 8 (high byte);
//   SliceColorContext, ON_Color from 8- or 16-bit volumes: volumeColors[v];
//   from float, double, ON_3fVector, ON_3dVector: volumeColors[Quantize(v)];
//   then, with overlay, DecodeSegmentColor(c, segmentColors[s]) for 8- and
//   16-bit labels.
// The segment value never changes a gray or raw pixel. Every other
// combination is refused.
//
// Errors (std::runtime_error), all raised on the caller's thread before the
// image is made, except the last:
//   "invalid dir"                   axis outside 0..2;
//   "invalid slice index"           index outside [0, extent of the axis);
//   "segment array does not match the volume"  other extents (callers that
//                                   may meet such arrays treat them as absent
//                                   before they get here);
//   "unsupported conversion type"   a combination without a rule, for a slice
//                                   that has pixels;
//   "unsupported segment type"      overlay with non-integer labels;
//   "no voxel quantizer"            a colour slice of a non-integer volume
//                                   through a drawer without a quantizer;
//   "invalid segment color encoding"  a segment table entry whose alpha is no
//                                   colour code: met by a row thread, carried
//                                   out of the parallel loop and raised after
//                                   it; the holder then refers to an image that
//                                   is not finished, which callers discard.
// A slice without pixels (an empty free extent) yields the empty image for
// every combination. On a refusal before the loop the holder is unchanged.
//
// Threads: one OpenMP parallel loop over the image rows (static schedule).
// The caller keeps the arrays and the context's tables and quantizer
// unchanged until the call returns; Quantize runs on all row threads at once.

#include "core/drawer/VyvModelDrawer.h"

#include <boost/multi_array.hpp>

#include <cstdint>
#include <memory>

class ON_Color;

namespace Vy {

// An axis-aligned slice request: the axis (0, 1, 2) and the slice number.
struct AxisSlice {
    std::int32_t axis = 2;
    std::int32_t index = 0;
};

// The context of conversions without a drawer.
struct SlicePlainContext {
};

// The context of colour conversions, filled from a drawer for one request.
// Nothing is owned: the drawer keeps the quantizer and the two 65536-entry
// tables alive and unchanged for the call.
struct SliceColorContext {
    const VyvModelDrawer::VoxelQuantizer* quantizer = nullptr;
    bool overlay = false;
    const ON_Color* volumeColors = nullptr;
    const ON_Color* segmentColors = nullptr;
};

template <class T>
using SliceVolume = boost::multi_array<T, 3>;
template <class P>
using SliceImage = boost::multi_array<P, 2>;
template <class P>
using SliceImagePtr = std::shared_ptr<SliceImage<P>>;

// The builder of one axis: makes a new image, stores it in *result and fills
// it row by row in parallel. Instantiated for the combinations the launchers
// use (see SliceKernels.cpp).
template <int Axis, class Out, class Context, class T, class S>
void ConvertSliceOnAxis(int index, bool flip, const SliceVolume<T>* volume, const SliceVolume<S>* segments,
                        const Context* context, SliceImagePtr<Out>* result);

// The axis dispatch: ConvertSliceOnAxis of axisSlice->axis with its index.
template <class Out, class Context, class T, class S>
void ConvertSliceByDir(const AxisSlice* axisSlice, bool flip, const SliceVolume<T>* volume,
                       const SliceVolume<S>* segments, const Context* context, SliceImagePtr<Out>* result);

// Column and row counts (A, B) of a slice of the given volume extents.
std::pair<std::size_t, std::size_t> SliceImageExtents(int axis, const std::size_t* volumeExtents);

} // namespace Vy
