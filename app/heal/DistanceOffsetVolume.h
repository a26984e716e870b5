// CreateDistanceOffsetVolume: the float volume that the healing job
// polygonises, made from the 8-bit shell of voxel method DistanceOffset.
//
// Inside the shell (mask voxels non-zero) every voxel holds its exact
// unsigned distance to the nearest triangle; every other voxel holds the
// length of the box diagonal, larger than any distance inside the box, so an
// iso-surface at a level below the shell's half width passes through shell
// voxels only.
//
// The result is a new raster image in the shell image's model with the
// shell's origin and axis vectors; the shell image is only read. Runs on the
// calling thread with the slices on worker threads (VoxelDistanceContext).
// A stop request skips the remaining slices (they stay 0) and is left for
// the caller to test. Throws what building the distance context throws
// (after the new image has been created) and boost::bad_any_cast when the
// shell is not an 8-bit volume.
//
// OffsetVolumeInAdvance makes that new image before the shell is drawn and
// fills its float volume with the far value on a thread of its own, while
// the caller draws the shell: on the machines measured the first touch of a
// large fresh volume costs far more than writing it (a page fault per page,
// zeroed by the kernel), and this way it overlaps the drawing. Handed to
// CreateDistanceOffsetVolume, the image is the result and only the shell
// voxels are written there; the voxels are the same as without it.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

class BlockSparseFloatVolume;
struct VoxelGrid;
class ThreadFinalizer;

class OffsetVolumeInAdvance
{
public:
    // Creates the float image like the shell image (its model, origin and
    // axis vectors; an empty volume) on the calling thread and starts the
    // thread that gives it the shell volume's extents and the far value
    // everywhere. Throws what CreateFloatVoxelLike throws for the shell's
    // extents, boost::bad_any_cast when the shell is not an 8-bit volume.
    explicit OffsetVolumeInAdvance(const Vy::VymRasterImage3D& shell);
    // Waits for the thread (without throwing) when the image was not taken.
    ~OffsetVolumeInAdvance();
    OffsetVolumeInAdvance(const OffsetVolumeInAdvance&) = delete;
    OffsetVolumeInAdvance& operator=(const OffsetVolumeInAdvance&) = delete;

    // Waits for the fill and hands the image over (once; null afterwards).
    // Rethrows the fill's failure ("cannot allocate voxel volume").
    boost::intrusive_ptr<Vy::VymRasterImage3D> Take();

private:
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_image;
    std::unique_ptr<ThreadFinalizer> m_fill;
};

// With `prepared` (made from this shell, not taken yet), its image is the
// result; the shell's extents must not have changed since.
boost::intrusive_ptr<Vy::VymRasterImage3D> CreateDistanceOffsetVolume(
    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
    VyUI::ProgressStatusBase* progress, OffsetVolumeInAdvance* prepared = nullptr);

// The healing job's distances, a block-sparse volume of `extents` over the
// grid of the image `grid` (its origin and axis vectors, which must be
// axis-aligned; its own volume is not read): every voxel centre within the
// band's reach of the mesh holds its exact unsigned distance (the tree's own
// answer at VoxelGrid::Center), the others the length of the box diagonal. The reach is `level` plus a little more than the
// longest voxel edge (DistanceBandReach), so marching cubes at `level` read
// only exact distances: a voxel's value matters there only when it or a
// neighbour along a grid edge lies below the level, so within the level plus
// one edge of the mesh. Only the 8 x 8 x 8 blocks near the mesh
// (MarkDistanceBand) take memory. A stop request skips the remaining slabs
// and is left for the caller to test. Throws what the distance tree throws
// ("ポリゴンが空です"), std::invalid_argument for a null image or a grid that
// is not axis-aligned, and what AllocateBlocksWhere throws.
std::unique_ptr<BlockSparseFloatVolume> CreateBandDistanceOffsetVolume(
    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& grid,
    const std::array<std::size_t, 3>& extents, double level, VyUI::ProgressStatusBase* progress);

// How far from the mesh CreateBandDistanceOffsetVolume measures for `level`:
// the level plus kBandEdgeShare times the longest pitch of the grid.
inline constexpr double kBandEdgeShare = 1.01;
double DistanceBandReach(const VoxelGrid& grid, double level);
