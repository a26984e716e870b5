#pragma once
// The exception texts of the voxel algorithms, in one place so that code and
// tests use the same words. Every text is raised as std::runtime_error
// unless a comment says otherwise.

#include "core/model/ModelErrors.h"

namespace Vy::VoxelErrors {

// No supported element type matched the volume or the segments.
inline constexpr const char* kUnsupportedVolumeType = "unsupported volume type";
// VoxelShape, clipping, world-coordinate sampling and the blur refuse the
// volume's element type.
using ModelErrors::kUnsupportedVoxelType;
// An interpolation type other than Nearest, Linear or CubicSpline.
inline constexpr const char* kInvalidInterpolationType = "invalid interporation type";
// A point given to the sampler has no finite voxel coordinates (a zero axis
// vector, or a point that is not a finite number).
inline constexpr const char* kVoxelCoordinatesNotFinite = "voxel coordinates are not finite";
// A clip box that does not satisfy 0 <= first <= last <= count on every axis
// of the clipped array.
inline constexpr const char* kClipBoxOutsideVolume = "clip box outside the volume";
// A down-sampling factor of 0.
inline constexpr const char* kInvalidReduceFactor = "reduce factor must be at least 1";
// ReduceVoxelArray given the same array as source and destination.
inline constexpr const char* kReduceInPlace = "reduce destination must differ from the source";
// Gaussian blur parameters without a meaningful kernel.
inline constexpr const char* kInvalidBlurVariance = "Gaussian blur variance must be a positive finite number";
inline constexpr const char* kBlurWidthBelowOne = "Gaussian blur width is below one voxel";
// The two volumes of a scalar-vector point-set conversion differ in extents.
inline constexpr const char* kPointSetVolumesDiffer = "scalar and vector volumes differ in size";

// Octree store (VyaOctreeVoxel).
inline constexpr const char* kOctreeValueNotFound = "Can not find octree value.";
inline constexpr const char* kOctreeSegmentSize = "Invalid octree segment size.";
inline constexpr const char* kOctreeNoSegment = "no segment.";
inline constexpr const char* kOctreeUnknownLeafType = "unkown leaf element type.";
inline constexpr const char* kOctreeChildOutOfRange = "Invalid octree: child index out of range.";
inline constexpr const char* kOctreeNodeReachedTwice = "Invalid octree: node reached twice.";
inline constexpr const char* kOctreeNodeUnreached = "Invalid octree: node not reached from the root.";
inline constexpr const char* kOctreeTooDeep = "Invalid octree: deeper than 21 levels.";
inline constexpr const char* kOctreeEmpty = "Empty octree.";
inline constexpr const char* kOctreeDepthOutOfRange = "Octree depth out of range.";
// std::out_of_range: voxel coordinates beyond VoxelShape of the depth asked.
inline constexpr const char* kOctreeVoxelOutside = "Octree voxel outside the volume.";
// std::logic_error: a Morton-order sampler used after its store was destroyed.
inline constexpr const char* kOctreeSamplerDetached = "Octree sampler used after its store was destroyed.";

} // namespace Vy::VoxelErrors
