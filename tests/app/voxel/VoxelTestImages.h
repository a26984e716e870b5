// Small raster images for the voxel command tests: a volume of a chosen
// element type filled by a function of the voxel's indices.
#pragma once

#include "tests/app/heal/HealTestMeshes.h"

#include <array>
#include <cstddef>

namespace VoxelTest {

using HealTest::ImagePtr;
using HealTest::VolumeOf;

// An image over the unit box in `model` whose voxel (x, y, z) holds
// value(x, y, z).
template <class T, class F>
ImagePtr MakeFilledImage(const boost::intrusive_ptr<Vy::VymModel>& model, const std::array<size_t, 3>& n, F value)
{
    ImagePtr image = HealTest::MakeImage<T>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), n);
    auto& volume = boost::any_cast<boost::multi_array<T, 3>&>(image->GetModifiableAnyVolumes());
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x)
                volume[x][y][z] = value(x, y, z);
    return image;
}

inline bool OnFace(size_t x, size_t y, size_t z, size_t n)
{
    return x == 0 || y == 0 || z == 0 || x + 1 == n || y + 1 == n || z + 1 == n;
}

} // namespace VoxelTest
