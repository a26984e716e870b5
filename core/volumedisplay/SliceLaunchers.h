#pragma once
// Slice conversion launchers: the typed step between the slice functions of
// the volume display (which know the element types of a volume and of its
// labels) and the axis dispatch of the kernels.
//
// A request is an axis slice of the arrays themselves, or a grid (an axis
// grid read through a sampler, or a plane grid): a grid is first resampled
// into a one-slice volume [A][B][1] and converted as slice 0 of axis 2, so
// both paths lay their pixels out alike.
//  - Grid with a sampler: only the sampler is read; the one-slice volume is
//    converted as (P, P).
//  - Grid without a sampler: the volume is resampled, and the segments too
//    when they are another array; (T, S), or (T, T) with the one buffer twice.
//  - Axis slice: ConvertSliceByDir with a SliceColorContext built from the
//    drawer (quantizer, overlay when the segments are another array than the
//    volume, the two colour tables), or a SlicePlainContext without one.
// ConvertSliceImage and ConvertSliceColorImage take axis slices only; a grid
// given to them is refused with std::runtime_error "unsupported " before
// anything is read. Errors of the resampling and of the kernels pass through;
// the holder then holds no finished image and callers drop it.
//
// Included only by the slice functions' sources: the templates are
// instantiated there, the kernels below them in SliceKernels.cpp.

#include "core/volumedisplay/SliceKernels.h"
#include "core/volumedisplay/VoxelSlicing.h"

#include <stdexcept>

namespace Vy {

[[noreturn]] inline void RejectSlicePlane()
{
    throw std::runtime_error("unsupported ");
}

// The axis path: the context from the drawer, or none.
template <class Out, class T, class S>
void ConvertSliceImage(const AxisSlice* axisSlice, const PlaneSliceGrid* grid, bool flip, const SliceVolume<T>* volume,
                       const SliceVolume<S>* segments, const VyvModelDrawer* drawer, SliceImagePtr<Out>* result)
{
    if (grid)
        RejectSlicePlane();
    if (!axisSlice)
        return;
    if (drawer) {
        SliceColorContext context;
        context.quantizer = drawer->GetVoxelQuantizer().get();
        context.overlay = static_cast<const void*>(segments) != static_cast<const void*>(volume);
        context.volumeColors = drawer->GetVolumeColorTable().data();
        context.segmentColors = drawer->GetSegmentColorTable().data();
        ConvertSliceByDir(axisSlice, flip, volume, segments, &context, result);
    } else {
        const SlicePlainContext context;
        ConvertSliceByDir(axisSlice, flip, volume, segments, &context, result);
    }
}

template <class T, class S>
void ConvertSliceColorImage(const AxisSlice* axisSlice, const PlaneSliceGrid* grid, bool flip,
                            const SliceVolume<T>* volume, const SliceVolume<S>* segments, const VyvModelDrawer* drawer,
                            SliceImagePtr<ON_Color>* result)
{
    ConvertSliceImage<ON_Color>(axisSlice, grid, flip, volume, segments, drawer, result);
}

// The grid path (a grid given: the axis slice is ignored), else the axis
// path.
template <class Out, class Grid, class T, class S, class P>
void CreateSliceImage(const AxisSlice* axisSlice, const Grid* grid, bool flip, const SliceVolume<T>* volume,
                      const SliceVolume<S>* segments, const VyvModelDrawer* drawer, SliceImagePtr<Out>* result,
                      const VoxelSampler<P>* sampler)
{
    const AxisSlice onlySlice{2, 0};
    if (!grid) {
        ConvertSliceImage<Out>(axisSlice, nullptr, flip, volume, segments, drawer, result);
        return;
    }
    if (sampler) {
        const auto slice = SampleSliceOnPlane(*grid, *sampler);
        ConvertSliceImage<Out>(&onlySlice, nullptr, flip, slice.get(), slice.get(), drawer, result);
        return;
    }
    if constexpr (std::is_same_v<T, S>) {
        if (static_cast<const void*>(segments) == static_cast<const void*>(volume)) {
            const auto volumeSlice = SampleSliceOnPlane(*grid, DefaultSampler<SliceVolume<T>>(*volume));
            ConvertSliceImage<Out>(&onlySlice, nullptr, flip, volumeSlice.get(), volumeSlice.get(), drawer, result);
            return;
        }
    }
    const auto volumeSlice = SampleSliceOnPlane(*grid, DefaultSampler<SliceVolume<T>>(*volume));
    const auto segmentSlice = SampleSliceOnPlane(*grid, DefaultSampler<SliceVolume<S>>(*segments));
    ConvertSliceImage<Out>(&onlySlice, nullptr, flip, volumeSlice.get(), segmentSlice.get(), drawer, result);
}

template <class Grid, class T, class S>
void CreateSliceColorImage(const AxisSlice* axisSlice, const Grid* grid, bool flip, const SliceVolume<T>* volume,
                           const SliceVolume<S>* segments, const VyvModelDrawer* drawer,
                           SliceImagePtr<ON_Color>* result)
{
    CreateSliceImage<ON_Color, Grid, T, S, T>(axisSlice, grid, flip, volume, segments, drawer, result, nullptr);
}

} // namespace Vy
