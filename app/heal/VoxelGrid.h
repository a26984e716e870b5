// VoxelGrid: the geometry of a raster image's voxels, shared by every sampler
// of the voxeliser.
//
// The image spans origin O + a X + b Y + c Z (a, b, c in [0, 1]) with the
// whole-volume axis vectors X, Y, Z; with the volume's extents (nx, ny, nz)
// the pitch vectors are vx = X / nx, vy = Y / ny, vz = Z / nz and voxel
// (i, j, k) has its centre at c(i, j, k) = O + (vx + vy + vz) / 2 + i vx +
// j vy + k vz. An axis with no voxel gets a zero pitch. A plain value; any
// thread may read it.
#pragma once

#include <array>
#include <cstddef>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VymRasterImage3D;
}

struct VoxelGrid
{
    std::size_t nx = 0;
    std::size_t ny = 0;
    std::size_t nz = 0;
    ON_3dVector vx;
    ON_3dVector vy;
    ON_3dVector vz;
    ON_3dPoint firstCenter; // c(0, 0, 0)

    // The grid of the image for a volume of the given extents (the extents of
    // the volume being written, which may differ from the image's own).
    static VoxelGrid Of(const Vy::VymRasterImage3D& image, const std::array<std::size_t, 3>& extents);

    ON_3dPoint Center(std::size_t i, std::size_t j, std::size_t k) const
    {
        return firstCenter + static_cast<double>(i) * vx + static_cast<double>(j) * vy + static_cast<double>(k) * vz;
    }
    // The centre of a voxel index that may lie outside the volume.
    ON_3dPoint CenterAt(std::ptrdiff_t i, std::ptrdiff_t j, std::ptrdiff_t k) const
    {
        return firstCenter + static_cast<double>(i) * vx + static_cast<double>(j) * vy + static_cast<double>(k) * vz;
    }
};
