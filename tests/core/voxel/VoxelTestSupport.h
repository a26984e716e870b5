#pragma once
// Small volumes, element-type tables and error capture for the voxel tests.

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/voxel/VoxelTypeDispatch.h"
#include "tests/support/ExpectErrors.h"

namespace Vy::Test {

// The six element types every voxel algorithm serves, for typed tests.
using SupportedVolumeTypes =
    ::testing::Types<unsigned char, unsigned short, float, double, ON_3fVector, ON_3dVector>;
using ScalarVolumeTypes = ::testing::Types<unsigned char, unsigned short, float, double>;

template <class T>
constexpr bool kIsVector = std::is_same_v<T, ON_3fVector> || std::is_same_v<T, ON_3dVector>;
template <class T>
constexpr bool kIsInteger = std::is_same_v<T, unsigned char> || std::is_same_v<T, unsigned short>;

// An element whose first component is v: scalars take v (integers rounded),
// vectors (v, -v, v / 2).
template <class T>
T Element(double v)
{
    if constexpr (kIsVector<T>)
    {
        using C = decltype(T().x);
        return T(C(v), C(-v), C(v / 2));
    }
    else if constexpr (kIsInteger<T>)
        return T(std::lround(v));
    else
        return T(v);
}

// The first component of an element as a double.
template <class T>
double FirstComponent(const T& v)
{
    if constexpr (kIsVector<T>)
        return double(v.x);
    else
        return double(v);
}

// An array of the given extents stored with the first index fastest, voxel
// (x, y, z) set to Element<T>(f(x, y, z)).
template <class T>
VoxelArray<T> MakeArray(const std::array<size_t, 3>& extents, const std::function<double(size_t, size_t, size_t)>& f)
{
    VoxelArray<T> array = NewVoxelArray<T>(extents);
    for (size_t z = 0; z < extents[2]; ++z)
        for (size_t y = 0; y < extents[1]; ++y)
            for (size_t x = 0; x < extents[0]; ++x)
                array[x][y][z] = Element<T>(f(x, y, z));
    return array;
}

// A raster of `model` holding `volume` (and `segments` when given).
inline boost::intrusive_ptr<VymRasterImage3D> MakeRaster(const boost::intrusive_ptr<VymModel>& model,
                                                         boost::any volume, boost::any segments = boost::any())
{
    auto raster = model->Create<VymRasterImage3D>();
    raster->GetModifiableAnyVolumes() = std::move(volume);
    if (!segments.empty())
        raster->GetModifiableAnySegments() = std::move(segments);
    return raster;
}

template <class T>
std::array<size_t, 3> ExtentsOf(const VoxelArray<T>& array)
{
    return {array.shape()[0], array.shape()[1], array.shape()[2]};
}

} // namespace Vy::Test
