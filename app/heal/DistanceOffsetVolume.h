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
#pragma once

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> CreateDistanceOffsetVolume(
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
    VyUI::ProgressStatusBase* progress);
