#pragma once
// DecideSignNearBoundary: the last step of the distance voxel. It gives every
// voxel of the float volume its final sign, using the region markers of the
// marker volume (BandClassifier.h): 1 and 60 positive (enclosed), 180 and 250
// negative (outer), 120 undecided.
//
// An undecided voxel takes the side of one decided neighbour (among its 26),
// changed once for every crossing of the mesh on the segment between the two
// voxel centres. Crossings are decided exactly, every voxel centre shifted
// by one common infinitesimal amount (SegmentTriangleCrossing.h): a centre
// on a face, edge or corner lies on one definite side for all its segments,
// and a segment through a shared edge or corner crosses as the shifted one
// does, so a crossing at either end or at an edge never flips a side. The
// neighbour is chosen by fewest crossings, then marker class (1 and 250
// first, then 60 and 180, then anything else), then the larger |value|,
// preferring an outer far-enough neighbour seen through exactly one crossing.
// Voxels are visited from both ends of every axis towards the middle (0,
// n - 1, 1, n - 2, ...; k outermost, i innermost), and a voxel decided early
// in a pass serves its neighbours later in the same pass; passes repeat until
// nothing is left undecided. The visiting order is part of the result, so
// the work runs on the calling thread only.
//
// Arguments: the mesh (vertex and vertex index arrays), the raster image
// whose grid geometry applies (origin and axis vectors), the marker and float
// volumes (equal extents), the distance context of the sampling step (its
// tree's triangle octree gathers the triangles near a voxel), and an
// optional progress record (status "境界部分の内外判定中[pass]...", one step
// per k).
//
// Errors: VyUI::CancelException ("cancel") when a stop is requested (tested at
// the start of each pass and before each k; decisions made so far stay),
// std::runtime_error "fail to decide sign" when a pass leaves as many voxels
// undecided as the pass before, std::invalid_argument when the volumes differ
// in extents, std::out_of_range for triangles beyond the mesh's arrays.

#include <cstddef>
#include <optional>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/voxel/VoxelVolumeAccess.h"

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

class VoxelDistanceContext;

void DecideSignNearBoundary(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const Vy::VymRasterImage3D& image,
                            UCharVolume& markers, FloatVolume& values, const VoxelDistanceContext& context,
                            VyUI::ProgressStatusBase* progress);

// The signed value a decided marker gives: |value| for 1 and 60, -|value| for
// 180 and 250, nothing for any other marker.
std::optional<float> SignFromMarker(unsigned char marker, float value);

// The visiting order along an axis of n voxels: 0, n - 1, 1, n - 2, ...
std::vector<size_t> AlternatingOrder(size_t n);
