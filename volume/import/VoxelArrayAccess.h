// Typed access to the voxel arrays of raster volumes, and reading and writing
// an array's element block in the file order of the volume files.
//
// AllocateVoxelArray<T>: gives the raster a new array of T of the shape, stored
// first index fastest, zero for the numeric types (the vector types
// default-constructed): SetEmptyVoxelArray, then a resize through the
// modifying access (one more notice). The byte size is checked before
// anything is allocated (std::overflow_error); memory that cannot be had is
// std::bad_alloc, and the raster then keeps the empty array.
// TryGetVoxelShape<T>: true with the voxel counts when the volume's element
// type is T; false, the shape untouched, otherwise.
// Both for T = unsigned char, unsigned short, float, double, ON_3fVector,
// ON_3dVector.
//
// ReadArrayBlock / WriteArrayBlock: the array's elements in file order (the
// first index fastest, then the second, then the third; host byte order,
// vectors as x, y, z), read from an open binary stream or written to a
// replacing file. An array stored first index fastest is moved in one piece;
// any other storage order row by row, so the file order never depends on how
// the array happens to be stored. Reading: the stream's own exceptions
// (failbit, badbit) report a short read when the caller enabled them;
// otherwise the result is the stream's state. Writing: false once a write
// failed (the caller abandons the file). Also for the label types.
//
// Model thread only for the first two; the block functions touch only the
// array and the stream.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>

#include <boost/intrusive_ptr.hpp>
#include <boost/multi_array.hpp>

#include "core/model/VymIntrusivePtr.h"

class ReplacingFile;

namespace Vy {
class VymIVoxel;
class VymRasterImage3D;
void intrusive_ptr_add_ref(const VymIVoxel* object);
void intrusive_ptr_release(const VymIVoxel* object);
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

namespace VyDicom {

template <class T>
void AllocateVoxelArray(boost::intrusive_ptr<Vy::VymRasterImage3D> raster, const std::array<size_t, 3>& shape);

template <class T>
bool TryGetVoxelShape(boost::intrusive_ptr<const Vy::VymIVoxel> voxel, std::array<size_t, 3>& shape);

template <class T>
bool ReadArrayBlock(std::istream& in, boost::multi_array<T, 3>& array);

template <class T>
bool WriteArrayBlock(ReplacingFile& out, const boost::multi_array<T, 3>& array);

// The two ends of writing one volume file all or nothing: ThrowUnlessOpen
// after making the ReplacingFile, CommitOrThrow once everything is written.
// Both raise Vy::FileNotWrittenError (kCannotWriteVolumeFile, the path and
// why); the target then stays as it was.
void ThrowUnlessOpen(const ReplacingFile& file);
void CommitOrThrow(ReplacingFile& file);

// Whether the array is stored with the first index fastest, all axes
// ascending, from index 0 (the file order).
template <class T>
bool IsFileOrdered(const boost::multi_array<T, 3>& array)
{
    const auto* strides = array.strides();
    const auto* shape = array.shape();
    const auto* bases = array.index_bases();
    return bases[0] == 0 && bases[1] == 0 && bases[2] == 0 && array.storage_order().ascending(0) &&
           array.storage_order().ascending(1) && array.storage_order().ascending(2) &&
           (shape[0] <= 1 || strides[0] == 1) &&
           (shape[1] <= 1 || strides[1] == static_cast<boost::multi_array_types::index>(shape[0])) &&
           (shape[2] <= 1 || strides[2] == static_cast<boost::multi_array_types::index>(shape[0] * shape[1]));
}

} // namespace VyDicom
