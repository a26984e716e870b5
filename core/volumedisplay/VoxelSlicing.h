#pragma once
// Voxel samplers, the pixel grids of axis and plane slices, the resampling of
// a sampler onto a grid, and the world rectangle a slice covers.
//
// Index space: voxel (i, j, k) occupies [i, i+1) x [j, j+1) x [k, k+1); the
// index point (a, b, c) lies at origin + a X/nx + b Y/ny + c Z/nz (origin and
// whole-volume axis vectors X, Y, Z of the voxel shape, counts n).
//
// Grids give an image of [A][B] pixels (first index fastest): pixel (u, v)
// is column u of row v.
//  - AxisSliceGrid (dir, k): dir 0 is [ny][nz] showing voxel (k, u, v),
//    dir 1 [nz][nx] showing (v, k, u), dir 2 [nx][ny] showing (u, v, k).
//  - PlaneSliceGrid (plane): the rectangle of GetSlicePlane for that plane,
//    as many columns (rows) as voxel steps fit across it along the plane's x
//    (y) axis, a started step counting once it exceeds the third decimal;
//    pixel (u, v) shows the voxel that holds its centre.
// Every grid clamps the voxel index of a pixel to the volume before a sampler
// sees it, so pixels outside the volume show the nearest edge voxel whatever
// the sampler (the octree's Morton-order sampler does not clamp itself).
//
// Errors: std::runtime_error "invalid dir" (axis grid of a dir outside
// 0..2), "invalid voxel axes" (a plane grid of a shape whose axis vectors are
// singular or not finite, or of a plane that is not valid), "invalid voxel
// origin" (a plane grid of a shape whose origin is not finite), "slice grid too
// large" (a plane grid whose pixel counts exceed 2^31 - 1 each or whose
// product does not fit in memory sizes); a sampler over an array with an
// extent above 2^31 - 1 throws boost::numeric::positive_overflow.
//
// Threads: SampleSliceOnPlane calls Sample from one OpenMP loop over rows;
// samplers keep no mutable state. An exception of a sampler is carried out of
// the loop and raised on the caller's thread.

#include "core/model/VymIntrusivePtr.h"
#include "core/voxel/VoxelSampler.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"

#include <boost/multi_array.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vy {

class VyaOctreeVoxel;
class VymIVoxel;
class VyuLimitPlane;

// The sampler over a dense array or an octree store.
template <class Source>
class DefaultSampler;

// Reads a boost::multi_array<T, 3> through its own strides; clamps indexes.
// The array must outlive the sampler.
template <class T>
class DefaultSampler<boost::multi_array<T, 3>> : public VoxelSampler<T>
{
public:
    explicit DefaultSampler(const boost::multi_array<T, 3>& array);
    T Sample(const std::array<int, 3>& index) const override;

private:
    std::array<std::int64_t, 3> m_shape{};
    std::array<std::ptrdiff_t, 3> m_stride{};
    const T* m_first = nullptr;
};

// Finest-level volume values of an octree store (shares the store).
template <>
class DefaultSampler<std::shared_ptr<const VyaOctreeVoxel>> : public VoxelSampler<float>
{
public:
    explicit DefaultSampler(std::shared_ptr<const VyaOctreeVoxel> octree);
    float Sample(const std::array<int, 3>& index) const override;

private:
    std::shared_ptr<const VyaOctreeVoxel> m_octree;
    std::array<std::size_t, 3> m_shape{};
};

// Finest-level segment labels of an octree store.
class OctreeSegmentSampler : public VoxelSampler<unsigned short>
{
public:
    explicit OctreeSegmentSampler(std::shared_ptr<const VyaOctreeVoxel> octree);
    unsigned short Sample(const std::array<int, 3>& index) const override;

private:
    std::shared_ptr<const VyaOctreeVoxel> m_octree;
    std::array<std::size_t, 3> m_shape{};
};

struct AxisSliceGrid {
    // "invalid dir" for a dir outside 0..2; the index is kept as given.
    AxisSliceGrid(const VymIVoxel& voxel, int dir, int index);
    AxisSliceGrid(const std::array<std::size_t, 3>& shape, int dir, int index);

    // Whether the slice index lies inside the volume.
    bool IsIndexInside() const;
    std::array<int, 3> VoxelIndex(std::size_t u, std::size_t v) const;

    std::array<std::size_t, 3> shape{};
    int dir = 2;
    int index = 0;
    std::size_t A = 0;
    std::size_t B = 0;
};

struct PlaneSliceGrid {
    PlaneSliceGrid(const ON_Plane& plane, const VymIVoxel& voxel);

    std::array<int, 3> VoxelIndex(std::size_t u, std::size_t v) const;

    std::array<std::size_t, 3> shape{};
    std::size_t A = 0;
    std::size_t B = 0;
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    ON_Plane plane;       // the requested plane, its origin at the rectangle's corner
    ON_3dPoint o;         // index-space position of that corner
    ON_3dVector du;       // index-space step of one column
    ON_3dVector dv;       // index-space step of one row
};

// A new [A][B][1] array (first index fastest) whose element (u, v, 0) is the
// sample of pixel (u, v). Instantiated for unsigned 8-, 16-, 32- and 64-bit
// elements on both grids, and for float, double, ON_3fVector and ON_3dVector
// on the plane grid.
template <class T, class Grid>
std::shared_ptr<boost::multi_array<T, 3>> SampleSliceOnPlane(const Grid& grid, const VoxelSampler<T>& sampler);

// The rectangle of the plane that covers the shape's bounding box; always
// true.
bool GetSlicePlane(const ON_Plane& plane, boost::intrusive_ptr<const VymIVoxel> voxel, VyuLimitPlane& out);
// The rectangle through the voxel centres of slice index along dir, covering
// the whole face; false (out unchanged) for a dir outside 0..2 or an index
// outside [0, n_dir).
bool GetSlicePlane(int dir, int index, boost::intrusive_ptr<const VymIVoxel> voxel, VyuLimitPlane& out);

} // namespace Vy
