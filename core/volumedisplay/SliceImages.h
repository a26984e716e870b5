#pragma once
// Slice images of voxel shapes: gray and colour pictures of one slice along
// an axis (dir, index) or an arbitrary plane, voxel-identifier images,
// segment-label images and the border flags of segments and octree cells.
// Layout of every image: see SliceKernels.h (axis slices) and VoxelSlicing.h
// (plane grids); flip reverses the rows.
//
// Element types. A raster's volume counts as T (unsigned char, unsigned
// short, float, double, ON_3fVector, ON_3dVector, tried in that order) when
// its type check says so and the array holds a voxel; its segments count as
// S (unsigned char, unsigned short, unsigned int) when they hold a voxel and
// have the volume's extents; other segment arrays count as absent. An
// octree's volume counts as float when its store has a leaf, its segments as
// unsigned short when the leaves carry labels.
//
// Gray images exist for 8-bit volumes (the value) and 16-bit volumes (the
// high byte); colour images, through a drawer's quantizer and colour tables
// with the segment colours laid over them, for every volume type. Errors
// (std::runtime_error): "unsupported octree layer" (axis form of an octree),
// "unsupported voxel type" (a raster volume of another type or empty, an
// empty octree), "unsupported conversion type" (a gray image of a float,
// double or vector volume or of an octree, a colour image without a drawer),
// "invalid dir", "invalid slice index" (axis forms) and the errors of
// SliceKernels.h and VoxelSlicing.h. A shape that is neither a raster nor an
// octree gives an empty result. No partial image is ever returned.
//
// Threads: the caller's thread (the drawing thread); the resampling and the
// conversions run parallel loops inside the call.

#include "core/model/VymIntrusivePtr.h"
#include "platform/opennurbs/ON_Color.h"

#include <boost/multi_array.hpp>

#include <cstdint>
#include <memory>

class ON_Plane;

namespace Vy {

class VoxelSamplerBase;
class VymIVoxel;
class VymOctree;
class VymRasterImage3D;
class VyvModelDrawer;

using GrayImagePtr = std::shared_ptr<boost::multi_array<unsigned char, 2>>;
using ColorImagePtr = std::shared_ptr<boost::multi_array<ON_Color, 2>>;
using IdImagePtr = std::shared_ptr<boost::multi_array<std::uint64_t, 2>>;
using BorderImagePtr = std::shared_ptr<boost::multi_array<unsigned char, 2>>;
template <class L>
using LabelImagePtr = std::shared_ptr<boost::multi_array<L, 2>>;

GrayImagePtr GetRasterSliceGrayScaleImage(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel);
GrayImagePtr GetRasterSliceGrayScaleImage(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel);
ColorImagePtr GetRasterSliceColorImage(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VyvModelDrawer* drawer);
ColorImagePtr GetRasterSliceColorImage(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VyvModelDrawer* drawer);

// The linear voxel index x + y nx + z nx ny of every pixel, each coordinate
// clamped to the volume (an index outside gives the nearest slice). Any
// voxel shape; "invalid dir".
IdImagePtr GetRasterSliceId(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel);
IdImagePtr GetRasterSliceId(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel);

// Border flags of the segment labels (bit 0: the label differs towards the
// next column, bit 1: towards the next row). The labels come from the
// sampler when it is a VoxelSampler of unsigned char, unsigned short or
// unsigned int (unsigned short for an octree), else from the shape's own
// labels; "unsupported segment type" with neither; "unsupported voxel type"
// for a shape of another kind.
BorderImagePtr GetRasterSliceSegmentSeparator(const ON_Plane& plane, bool flip,
                                              boost::intrusive_ptr<const VymIVoxel> voxel,
                                              const VoxelSamplerBase* sampler);
BorderImagePtr GetRasterSliceSegmentSeparator(int dir, int index, bool flip,
                                              boost::intrusive_ptr<const VymRasterImage3D> raster,
                                              const VoxelSamplerBase* sampler);

// Border flags of the values of a 64-bit sampler (the octree's Morton-order
// sampler: the outlines of the octree cells). A missing sampler or one of
// another element type: std::runtime_error "invalid octree sampler".
BorderImagePtr GetOctreeSliceSeparator(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymOctree> octree,
                                       const VoxelSamplerBase* sampler);
BorderImagePtr GetOctreeSliceSeparator(int dir, int index, bool flip, boost::intrusive_ptr<const VymOctree> octree,
                                       const VoxelSamplerBase* sampler);

// The segment labels of a plane slice, as label type L (unsigned char,
// unsigned short, unsigned int); the sampler, when given, must be a
// VoxelSampler<L> and replaces the shape's labels. "invalid segment type"
// when the shape's labels are not of type L (without a sampler),
// "unsupported voxel type." for a shape of another kind.
template <class L>
LabelImagePtr<L> GetSliceSegmentLabels(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VoxelSamplerBase* sampler);

// Border flags of a label image of the same extents.
template <class L>
BorderImagePtr MarkLabelBorders(const boost::multi_array<L, 2>& labels);

// Element-type questions of the slice functions (see above); "unsupported
// voxel type." for a shape that is neither a raster nor an octree.
template <class T>
bool HasSliceVolumeType(const VymIVoxel& voxel);
template <class S>
bool HasSliceSegmentType(const VymIVoxel& voxel);

} // namespace Vy
