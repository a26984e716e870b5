#pragma once
// The sampler family through which the volume display reads voxel data one
// voxel at a time, whatever the volume's storage (dense raster, octree).
//
// A sampler is held by shared pointer; its Sample may be called from many
// threads at once as long as the data it reads does not change.

#include <array>

namespace Vy {

class VoxelSamplerBase
{
public:
    virtual ~VoxelSamplerBase() = default;
};

template <class T>
class VoxelSampler : public VoxelSamplerBase
{
public:
    // The element of voxel (x, y, z).
    virtual T Sample(const std::array<int, 3>& index) const = 0;
};

} // namespace Vy
