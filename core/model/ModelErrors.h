#pragma once
// The exception texts of the document model that other areas and rooms raise
// as well, in one place so that code and tests use the same words. Raised as
// std::runtime_error.

namespace Vy::ModelErrors {

// A raster volume (VymRasterImage3D) whose element type the operation does
// not handle. The voxel algorithms, the volume display and the polygonisation
// raise the text without the dot; the volume file readers, the raw export and
// the slice images of a shape of another kind raise it with the dot.
inline constexpr const char* kUnsupportedVoxelType = "unsupported voxel type";
inline constexpr const char* kUnsupportedVoxelTypeDot = "unsupported voxel type.";

} // namespace Vy::ModelErrors
