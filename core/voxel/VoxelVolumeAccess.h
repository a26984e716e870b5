// VoxelVolumeAccess: the volume types of the voxeliser and a flat view of a
// three-dimensional volume for the inner loops.
//
// Every volume the voxeliser makes is a boost::multi_array<T, 3> indexed
// [x][y][z] with the first index fastest in memory (element (x, y, z) at
// x + nx (y + ny z)) and zero index bases. VolumeView addresses an array
// through its own strides, so it reads an array of any storage order
// correctly; only the speed of the loops assumes the first index is fastest.
//
// A view refers to the array's memory; it must not outlive the array or a
// resize of it. Views are plain values and may be shared between threads that
// touch disjoint voxels.
#pragma once

#include <array>
#include <cstddef>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <boost/multi_array.hpp>

#include "platform/opennurbs/ON_Point.h"

using UCharVolume = boost::multi_array<unsigned char, 3>;
using UShortVolume = boost::multi_array<unsigned short, 3>;
using FloatVolume = boost::multi_array<float, 3>;
using DoubleVolume = boost::multi_array<double, 3>;
using NormalVolume = boost::multi_array<ON_3fVector, 3>;

// The byte size of a volume of the extents; std::overflow_error when it does
// not fit in size_t.
std::size_t CheckedVolumeByteSize(const std::array<std::size_t, 3>& extents, std::size_t elementSize);

// A volume whose memory could not be had: a std::runtime_error "cannot
// allocate voxel volume" that a caller can tell from other failures (memory
// ran out).
class VolumeAllocationError : public std::runtime_error
{
public:
    VolumeAllocationError() : std::runtime_error("cannot allocate voxel volume") {}
};

// Turns a failed allocation of a volume into the clear error the callers
// report: VolumeAllocationError.
[[noreturn]] void ThrowCannotAllocateVolume();

// A zero-filled volume of the given extents, first index fastest. The byte
// size is checked before anything is allocated: std::overflow_error when it
// does not fit in size_t, std::runtime_error "cannot allocate voxel volume"
// when the memory cannot be had.
template <class T>
boost::multi_array<T, 3> MakeFirstIndexFastestVolume(const std::array<std::size_t, 3>& extents)
{
    CheckedVolumeByteSize(extents, sizeof(T));
    try {
        return boost::multi_array<T, 3>(boost::extents[extents[0]][extents[1]][extents[2]],
                                        boost::fortran_storage_order());
    } catch (const std::bad_alloc&) {
        ThrowCannotAllocateVolume();
    }
}

// An empty (0 x 0 x 0) volume with the storage order above, ready for resize.
template <class T>
boost::multi_array<T, 3> MakeEmptyVolume()
{
    return boost::multi_array<T, 3>(boost::extents[0][0][0], boost::fortran_storage_order());
}

// Extents of a volume as size_t values.
template <class Array>
std::array<std::size_t, 3> VolumeExtents(const Array& volume)
{
    return {volume.shape()[0], volume.shape()[1], volume.shape()[2]};
}

template <class T>
class VolumeView
{
public:
    template <class Array>
    explicit VolumeView(Array& volume)
        : m_base(volume.data()),
          m_nx(volume.shape()[0]),
          m_ny(volume.shape()[1]),
          m_nz(volume.shape()[2]),
          m_sx(volume.strides()[0]),
          m_sy(volume.strides()[1]),
          m_sz(volume.strides()[2])
    {
    }

    std::size_t nx() const { return m_nx; }
    std::size_t ny() const { return m_ny; }
    std::size_t nz() const { return m_nz; }

    T& operator()(std::size_t x, std::size_t y, std::size_t z) const
    {
        return m_base[static_cast<std::ptrdiff_t>(x) * m_sx + static_cast<std::ptrdiff_t>(y) * m_sy +
                      static_cast<std::ptrdiff_t>(z) * m_sz];
    }
    // Whether (x, y, z), each possibly negative, lies inside the volume.
    bool Contains(std::ptrdiff_t x, std::ptrdiff_t y, std::ptrdiff_t z) const
    {
        return x >= 0 && y >= 0 && z >= 0 && static_cast<std::size_t>(x) < m_nx &&
               static_cast<std::size_t>(y) < m_ny && static_cast<std::size_t>(z) < m_nz;
    }

private:
    T* m_base;
    std::size_t m_nx, m_ny, m_nz;
    std::ptrdiff_t m_sx, m_sy, m_sz;
};

template <class Array>
VolumeView(Array&) -> VolumeView<std::remove_reference_t<decltype(*std::declval<Array&>().data())>>;
