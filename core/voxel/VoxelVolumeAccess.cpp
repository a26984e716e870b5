/*
 * Forwards the byte-size check to VymIVoxel and raises the shared error for failed volume
 * allocations.
 */
#include "core/voxel/VoxelVolumeAccess.h"

#include "core/model/VymIVoxel.h"

std::size_t CheckedVolumeByteSize(const std::array<std::size_t, 3>& extents, std::size_t elementSize)
{
    return Vy::VymIVoxel::VoxelByteSize(extents, elementSize);
}

void ThrowCannotAllocateVolume()
{
    throw VolumeAllocationError();
}
