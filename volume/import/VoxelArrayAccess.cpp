/*
 * Moves voxel data between typed arrays and the element order of the volume files, and creates or
 * inspects such arrays on a volume. The block functions transfer the memory directly when
 * IsFileOrdered allows it, and otherwise go through a buffer of one row, so both ways produce the
 * same bytes. Writers call ThrowUnlessOpen first, then write, and call CommitOrThrow last.
 */
#include "volume/import/VoxelArrayAccess.h"

#include "core/base/FileWriteFailure.h"
#include "core/base/StringUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "core/voxel/EmptyVoxelArrays.h"
#include "platform/win32/ReplacingFile.h"
#include "volume/import/DicomStrings.h"

#include <istream>
#include <stdexcept>
#include <vector>

namespace VyDicom {

template <class T>
void AllocateVoxelArray(boost::intrusive_ptr<Vy::VymRasterImage3D> raster, const std::array<size_t, 3>& shape)
{
    // Called only for its overflow exception. It comes first so that an impossible shape leaves
    // the raster with its present array.
    Vy::VymIVoxel::VoxelByteSize(shape, sizeof(T));
    Vy::SetEmptyVoxelArray<T>(*raster);
    // The cast needs the exact array type, which the line above has just stored. Binding a
    // reference matters: a copy would be resized and then lost.
    auto& array = boost::any_cast<boost::multi_array<T, 3>&>(raster->GetModifiableAnyVolumes());
    array.resize(boost::extents[shape[0]][shape[1]][shape[2]]);
}

template <class T>
bool TryGetVoxelShape(boost::intrusive_ptr<const Vy::VymIVoxel> voxel, std::array<size_t, 3>& shape)
{
    if (!voxel->IsVolumeType<T>())
        return false;
    shape = voxel->VoxelShape();
    return true;
}

template <class T>
bool ReadArrayBlock(std::istream& in, boost::multi_array<T, 3>& array)
{
    if (IsFileOrdered(array))
        return static_cast<bool>(
            in.read(reinterpret_cast<char*>(array.data()), static_cast<std::streamsize>(array.num_elements() * sizeof(T))));
    const auto* shape = array.shape();
    // An array's indices may start at a number other than 0, so the loops count from 0 and add the
    // base of each axis.
    const auto* bases = array.index_bases();
    // One row is a run along the first index, the fastest in the file. A 4 x 3 x 2 array takes six
    // reads of 4 elements.
    std::vector<T> row(shape[0]);
    for (size_t k = 0; k < shape[2]; ++k)
        for (size_t j = 0; j < shape[1]; ++j) {
            // A short read stops here; the rows already copied stay in the array.
            if (!in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(T))))
                return false;
            for (size_t i = 0; i < shape[0]; ++i)
                array[bases[0] + static_cast<long>(i)][bases[1] + static_cast<long>(j)][bases[2] + static_cast<long>(k)] =
                    row[i];
        }
    return true;
}

template <class T>
bool WriteArrayBlock(ReplacingFile& out, const boost::multi_array<T, 3>& array)
{
    if (IsFileOrdered(array))
        return out.Write(array.data(), array.num_elements() * sizeof(T));
    const auto* shape = array.shape();
    const auto* bases = array.index_bases();
    std::vector<T> row(shape[0]);
    for (size_t k = 0; k < shape[2]; ++k)
        for (size_t j = 0; j < shape[1]; ++j) {
            // Gathers elements that may lie far apart in memory into one contiguous row, so each
            // row needs a single write.
            for (size_t i = 0; i < shape[0]; ++i)
                row[i] = array[bases[0] + static_cast<long>(i)][bases[1] + static_cast<long>(j)]
                              [bases[2] + static_cast<long>(k)];
            if (!out.Write(row.data(), row.size() * sizeof(T)))
                return false;
        }
    return true;
}

void ThrowUnlessOpen(const ReplacingFile& file)
{
    if (!file.IsOpen())
        throw Vy::FileNotWrittenError(kCannotWriteVolumeFile, Vy::CreateUnicodeString(file.Target()), file.Error());
}

void CommitOrThrow(ReplacingFile& file)
{
    if (!file.Commit())
        throw Vy::FileNotWrittenError(kCannotWriteVolumeFile, Vy::CreateUnicodeString(file.Target()), file.Error());
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. A new element type needs its own line below.
#define VYDICOM_INSTANTIATE_VOXEL_ACCESS(T)                                                                        \
    template void AllocateVoxelArray<T>(boost::intrusive_ptr<Vy::VymRasterImage3D>, const std::array<size_t, 3>&); \
    template bool TryGetVoxelShape<T>(boost::intrusive_ptr<const Vy::VymIVoxel>, std::array<size_t, 3>&);          \
    template bool ReadArrayBlock<T>(std::istream&, boost::multi_array<T, 3>&);                                     \
    template bool WriteArrayBlock<T>(ReplacingFile&, const boost::multi_array<T, 3>&);

VYDICOM_INSTANTIATE_VOXEL_ACCESS(unsigned char)
VYDICOM_INSTANTIATE_VOXEL_ACCESS(unsigned short)
VYDICOM_INSTANTIATE_VOXEL_ACCESS(float)
VYDICOM_INSTANTIATE_VOXEL_ACCESS(double)
VYDICOM_INSTANTIATE_VOXEL_ACCESS(ON_3fVector)
VYDICOM_INSTANTIATE_VOXEL_ACCESS(ON_3dVector)

#undef VYDICOM_INSTANTIATE_VOXEL_ACCESS

} // namespace VyDicom
