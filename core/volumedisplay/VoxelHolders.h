#pragma once
// Voxel and segment holders: a voxel shape's volume and labels as the dense
// unsigned 8- or 16-bit arrays (first index fastest) that the volume renderer
// uploads, converted lazily and reducible by whole block factors.
//
//  - rasters of char, unsigned char, short, unsigned short values are passed
//    on as they are (signed values keep their bit pattern);
//  - rasters of float, double, ON_3fVector, ON_3dVector values go through the
//    drawer's quantizer into 8-bit (a quantizer whose IsSkipQuantizedVolume
//    says its indexes stay within 0..255) or 16-bit arrays;
//  - octrees are copied densely and quantized into 16-bit arrays; with an
//    8-bit quantizer there is no holder.
// Labels: 8- or 16-bit raster labels that hold a voxel and have the volume's
// extents, or an octree's 16-bit labels; none otherwise (the empty default
// segment array of a raster means no segment holder).
//
// Errors (std::runtime_error): "invalid voxel" (neither raster nor octree),
// "unsupported voxel type" (unsigned int volumes, an empty raster volume,
// non-integer volumes or octrees without a quantizer). Conversions run
// OpenMP loops; an exception of the quantizer is carried out and raised on
// the caller's thread. Drawing thread only.

#include "core/model/VymIntrusivePtr.h"
#include "core/drawer/VyvModelDrawer.h"

#include <array>
#include <cstddef>
#include <memory>

namespace Vy {

class VymIVoxel;

class SegmentHolder
{
public:
    virtual ~SegmentHolder() = default;
    virtual bool Is8Bit() const = 0;
    virtual std::array<std::size_t, 3> GetShape() const = 0;
    // Element (0, 0, 0) of the dense display array (made on first use).
    virtual const void* GetData() = 0;
    virtual void Reduce(const std::array<std::size_t, 3>& factors) = 0;
};

class VoxelHolder
{
public:
    explicit VoxelHolder(boost::intrusive_ptr<VymIVoxel> voxel);
    virtual ~VoxelHolder();

    virtual std::array<std::size_t, 3> GetShape() const = 0;
    virtual const void* GetData() = 0;
    virtual bool Is8Bit() const = 0;
    // Replaces the display array by one reduced by the factors (picking the
    // first voxel of each block); reductions accumulate, except for octrees,
    // which are sampled again at the depth of the largest factor.
    virtual void Reduce(const std::array<std::size_t, 3>& factors) = 0;

    boost::intrusive_ptr<VymIVoxel> GetVoxel() const { return m_voxel; }
    SegmentHolder* GetSegmentHolder() const { return m_segments.get(); }
    bool IsEmpty() const;
    // Texture memory of the display arrays, MiB.
    double CalcMemorySize() const;
    // Reduce by the factors of the level (nothing below level 1).
    void ReduceVolume(int level);
    void ReduceSegments(int level);

protected:
    boost::intrusive_ptr<VymIVoxel> m_voxel;
    std::shared_ptr<SegmentHolder> m_segments;
};

// Null for an octree with an 8-bit quantizer.
std::shared_ptr<VoxelHolder> CreateVoxelHolder(boost::intrusive_ptr<VymIVoxel> voxel,
                                               std::shared_ptr<const VyvModelDrawer::VoxelQuantizer> quantizer);

// The factors of `level` halvings, each of the currently largest extent (the
// lowest axis on ties): (512, 512, 256) at level 3 gives (4, 2, 1).
std::array<std::size_t, 3> CalcReduceFactors(int level, std::array<std::size_t, 3> shape);

} // namespace Vy
