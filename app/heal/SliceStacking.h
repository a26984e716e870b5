// Slice stacking: how a rendered cross-section (Canvas<T>) becomes voxels,
// and the conventions of normal volumes.
//
// Per element type T, a pixel is decoded into a value d:
//   unsigned char   255 when the red byte is not 0, else 0
//   unsigned short  65535 when the red byte is not 0, else 0
//   ON_3fVector     DecodeNormalPixel of the four floats
// Write stores d. Merge combines d with the voxel already there: an empty
// voxel takes d; the inside marker takes d when d is neither the marker nor
// empty; any other value adds d when d is neither. For the 8- and 16-bit
// types this is a logical OR of the axes; for normals it sums the vectors
// that contours of different axes deliver (a sum that cancels becomes the
// inside marker, as in DecodeNormalPixel).
//
// Normal volumes: (0, 0, 0) is empty, the inside marker (FLT_MIN, FLT_MIN,
// FLT_MIN) is inside without a normal, anything else a normal (of unit length
// once NormalizeVoxelNormals has run).
//
// Threads: the stacking bodies run on the worker that drew the slice, while
// the other workers draw theirs; each writes only its own slice. The
// other functions are pure or touch only the range they are given.
#pragma once

#include <memory>
#include <vector>

#include "app/heal/Canvas.h"
#include "platform/opennurbs/ON_Point.h"

// The inside marker of normal volumes.
ON_3fVector NormalInsideMarker();

// Thread bodies: write or merge every pixel of the canvas into its slice.
// Instances exist for unsigned char, unsigned short and ON_3fVector.
template <class T>
void WriteCanvasToVolume(std::shared_ptr<Canvas<T>> canvas);
template <class T>
void MergeCanvasIntoVolume(std::shared_ptr<Canvas<T>> canvas);

// Writes (merge off) or merges (merge on) every canvas into its slice, with
// the same result as WriteCanvasToVolume / MergeCanvasIntoVolume on each in
// turn. Canvases of consecutive slices whose voxels lie next to one another
// (slices across the volume's fastest axis, in ascending order) are walked
// together: there every voxel of a slice lies on a cache line of its own, so
// one slice at a time would fetch each line once per slice.
template <class T>
void StackCanvases(const std::vector<std::shared_ptr<Canvas<T>>>& canvases, bool merge);

// The voxel of a pixel drawn by the normal variant of the slice renderer: a
// pixel crossed by k contour segments holds alpha 0.1 k and in each colour
// channel 0.1 k plus a tenth of the sum of that component of their normals;
// a pixel reached only by the fill holds (1, 1, 1, 1). Alpha near 0 (below
// half a segment's 0.1) gives (0, 0, 0), alpha near 1 the inside marker,
// anything else (r - a, g - a, b - a), the tenth of the normals' sum, unless
// the normals cancel (a sum shorter than a tenth of one segment's share, as
// the two sides of a wall thinner than a voxel give): then the inside
// marker, the voxel being on the surface without a direction. The
// accumulated floats are compared with that tolerance, not exactly.
ON_3fVector DecodeNormalPixel(float r, float g, float b, float a);

// Unitises every element of [first, last) that is neither empty nor the
// inside marker (OpenMP, static schedule).
void NormalizeVoxelNormals(ON_3fVector* first, ON_3fVector* last);

// False for (0, 0, 0) and for the inside marker (exact comparisons), true
// otherwise.
bool IsValidVoxelNormal(const ON_3fVector& v);
