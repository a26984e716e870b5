#pragma once
// Element-type dispatch of the voxel algorithms, the interpolation kinds, and
// typed access to the arrays of a raster volume.
//
// A raster keeps its volume and its segments in boost::any holders whose
// element type is known only at run time. Every algorithm asks the shape's
// type-check table (which knows all nine element types of VymIVoxel) in one
// fixed probe order and runs its instance for the first type that answers:
//   volume:   unsigned char, unsigned short, float, double, ON_3fVector,
//             ON_3dVector;
//   segments: unsigned char, unsigned short.
// The three other element types (char, short, unsigned int) are recognised
// by the table but served by no algorithm here: the visitors below return
// false for them and the caller raises its fixed error text.
//
// Array layout: voxel (x, y, z) belongs to the first index x along the X axis
// vector. Arrays the algorithms create are stored with the first index
// fastest (boost's Fortran storage order), so voxel (x, y, z) lies
// x + nx (y + ny z) elements after voxel (0, 0, 0). Arrays they read are
// addressed through their own strides (VoxelArrayView), so an array stored in
// another order is read correctly, only more slowly.
//
// Stateless; the visitors may run on any thread that keeps the shape
// unchanged meanwhile.

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include "core/model/VymRasterImage3D.h"

namespace Vy {

// How voxel values are interpolated between voxel centres.
enum class InterpolationType : int
{
    Nearest = 0,     // the value of the voxel that holds the position
    Linear = 1,      // separable linear interpolation
    CubicSpline = 2, // separable natural cubic spline
};

template <class T>
using VoxelArray = boost::multi_array<T, 3>;

// Selects an instance of a generic visitor: f(VoxelTypeTag<T>{}).
template <class T>
struct VoxelTypeTag
{
    using type = T;
};

namespace detail {

template <class T, class Shape, class F>
bool ProbeVolume(const Shape& shape, F& f)
{
    if (!shape.get_type_check().is_volume(shape, T()))
        return false;
    f(VoxelTypeTag<T>{});
    return true;
}

template <class T, class Shape, class F>
bool ProbeSegment(const Shape& shape, F& f)
{
    if (!shape.get_type_check().is_segment(shape, T()))
        return false;
    f(VoxelTypeTag<T>{});
    return true;
}

} // namespace detail

// Runs f for the first supported volume element type of `shape` in the probe
// order; false (f not called) when the volume holds none of the six.
template <class Shape, class F>
bool VisitVolumeType(const Shape& shape, F&& f)
{
    return detail::ProbeVolume<unsigned char>(shape, f) || detail::ProbeVolume<unsigned short>(shape, f) ||
           detail::ProbeVolume<float>(shape, f) || detail::ProbeVolume<double>(shape, f) ||
           detail::ProbeVolume<ON_3fVector>(shape, f) || detail::ProbeVolume<ON_3dVector>(shape, f);
}

// The same for the segments: unsigned char, then unsigned short.
template <class Shape, class F>
bool VisitSegmentType(const Shape& shape, F&& f)
{
    return detail::ProbeSegment<unsigned char>(shape, f) || detail::ProbeSegment<unsigned short>(shape, f);
}

// Read access to a matched array, without a change notice.
template <class T>
const VoxelArray<T>& GetVolumeArray(const VymRasterImage3D& raster)
{
    return boost::any_cast<const VoxelArray<T>&>(raster.GetAnyVolumes());
}
template <class T>
const VoxelArray<T>& GetSegmentArray(const VymRasterImage3D& raster)
{
    return boost::any_cast<const VoxelArray<T>&>(raster.GetAnySegments());
}

// Write access to the volume: announces the change (the raster's change
// count and its volume changed count rise), then hands out the held array.
// boost::bad_any_cast when the volume is not a T array; ask first.
template <class T>
VoxelArray<T>& GetModifiableVolumeArray(VymRasterImage3D& raster)
{
    return boost::any_cast<VoxelArray<T>&>(raster.GetModifiableAnyVolumes());
}

// A zero-filled array of the given extents stored with the first index
// fastest; std::overflow_error before allocating when its byte size does not
// fit in size_t.
template <class T>
VoxelArray<T> NewVoxelArray(const std::array<size_t, 3>& shape)
{
    VymIVoxel::VoxelByteSize(shape, sizeof(T));
    return VoxelArray<T>(boost::extents[shape[0]][shape[1]][shape[2]], boost::fortran_storage_order());
}

// Resizes `array` to `shape` without copying its old contents (it is emptied
// first); the byte size is checked before allocating.
template <class T>
void ResizeVoxelArray(VoxelArray<T>& array, const std::array<size_t, 3>& shape)
{
    VymIVoxel::VoxelByteSize(shape, sizeof(T));
    array.resize(boost::extents[0][0][0]);
    array.resize(boost::extents[shape[0]][shape[1]][shape[2]]);
}

// Resizes `array` to `shape` with every element T(); the storage is reused
// when the extents already match.
template <class T>
void ResetVoxelArray(VoxelArray<T>& array, const std::array<size_t, 3>& shape)
{
    if (array.shape()[0] == shape[0] && array.shape()[1] == shape[1] && array.shape()[2] == shape[2])
        std::fill_n(array.data(), array.num_elements(), T());
    else
        ResizeVoxelArray(array, shape);
}

// Element pointer, extents and strides of one array: voxel (x, y, z) is
// first[x stride[0] + y stride[1] + z stride[2]]. T may be const.
template <class T>
struct VoxelArrayView
{
    T* first = nullptr;
    std::array<size_t, 3> extent{};
    std::array<ptrdiff_t, 3> stride{};

    T& operator()(size_t x, size_t y, size_t z) const
    {
        return first[ptrdiff_t(x) * stride[0] + ptrdiff_t(y) * stride[1] + ptrdiff_t(z) * stride[2]];
    }
    T* Pointer(size_t x, size_t y, size_t z) const { return &(*this)(x, y, z); }
    // No voxel on some axis.
    bool Empty() const { return extent[0] == 0 || extent[1] == 0 || extent[2] == 0; }
};

// The view of a whole array, index bases taken into account.
template <class T>
VoxelArrayView<const T> ViewOf(const VoxelArray<T>& array)
{
    VoxelArrayView<const T> view;
    view.first = array.origin();
    for (int i = 0; i < 3; ++i)
    {
        view.extent[i] = array.shape()[i];
        view.stride[i] = array.strides()[i];
        view.first += array.index_bases()[i] * array.strides()[i];
    }
    return view;
}
template <class T>
VoxelArrayView<T> ViewOf(VoxelArray<T>& array)
{
    const VoxelArrayView<const T> view = ViewOf(static_cast<const VoxelArray<T>&>(array));
    return {const_cast<T*>(view.first), view.extent, view.stride};
}

} // namespace Vy
