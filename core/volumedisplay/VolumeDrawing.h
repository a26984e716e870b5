#pragma once
// Process-wide settings of the model drawer's volume rendering.
//
// The first upload of a volume reduces it until it fits the largest 3-D
// texture and 70 % of the video memory. Both values are read from GL once
// (the memory from GL_NVX_gpu_memory_info, else the system query; unknown
// memory checks nothing); SetVolumeTextureLimits replaces them (a tool with
// its own budget, or a test), nullopt reads GL again at the next use.
// A shader that fails to build switches volume rendering off for the rest of
// the process (frames and slices are still drawn); EnableVolumeRendering
// switches it on again. Drawing thread only.

#include <optional>

namespace Vy {

struct VolumeTextureLimits {
    int max3DTextureSize = 0; // voxels per axis
    double videoMemoryMiB = 0.0; // 0 or less: unknown, not checked
};

void SetVolumeTextureLimits(std::optional<VolumeTextureLimits> limits);
bool IsVolumeRenderingDisabled();
void EnableVolumeRendering();

} // namespace Vy
