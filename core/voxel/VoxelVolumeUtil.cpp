#include "core/voxel/VoxelVolumeUtil.h"

#include "core/voxel/VoxelRunLabeling.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"

#include <boost/any.hpp>

#include <stdexcept>

using Vy::VymRasterImage3D;

namespace {

// Resizes the image's 8-bit volume (announced) to the extents.
void ResizeUCharVolume(VymRasterImage3D& image, const std::array<std::size_t, 3>& extents)
{
    CheckedVolumeByteSize(extents, sizeof(unsigned char));
    auto& volume = boost::any_cast<UCharVolume&>(image.GetModifiableAnyVolumes());
    try {
        volume.resize(boost::extents[extents[0]][extents[1]][extents[2]]);
    } catch (const std::bad_alloc&) {
        ThrowCannotAllocateVolume();
    }
}

} // namespace

void AllocateUCharVolume(VymRasterImage3D& image)
{
    image.GetModifiableAnyVolumes() = MakeEmptyVolume<unsigned char>();
}

void AllocateVoxelVolume(VymRasterImage3D& image, const std::array<int, 3>& counts, const std::array<int, 3>& margins)
{
    std::array<std::size_t, 3> extents{};
    for (int i = 0; i < 3; ++i) {
        if (counts[i] < 0 || margins[i] < 0)
            throw std::invalid_argument("negative voxel count or margin");
        extents[i] = static_cast<std::size_t>(counts[i]) + 2 * static_cast<std::size_t>(margins[i]);
    }
    AllocateUCharVolume(image);
    ResizeUCharVolume(image, extents);
}

void AllocateFloatVolume(VymRasterImage3D& image)
{
    image.GetModifiableAnyVolumes() = MakeEmptyVolume<float>();
}

boost::intrusive_ptr<VymRasterImage3D> CreateFloatVoxelLike(const VymRasterImage3D& image, const UCharVolume& volume)
{
    Vy::VymModel* model = image.GetModel();
    if (!model)
        throw std::runtime_error("raster image has no model");
    const std::array<std::size_t, 3> extents = VolumeExtents(volume);
    // A size that cannot be addressed is refused before the image is made.
    CheckedVolumeByteSize(extents, sizeof(float));
    boost::intrusive_ptr<VymRasterImage3D> result = model->Create<VymRasterImage3D>();
    result->SetOrigin(image.GetOrigin());
    result->SetVectors(image.GetVectorX(), image.GetVectorY(), image.GetVectorZ());
    AllocateFloatVolume(*result);
    // Resized in place: assigning a multi_array of another shape would copy
    // into the old storage.
    auto& values = boost::any_cast<FloatVolume&>(result->GetModifiableAnyVolumes());
    try {
        values.resize(boost::extents[extents[0]][extents[1]][extents[2]]);
    } catch (const std::bad_alloc&) {
        ThrowCannotAllocateVolume();
    }
    return result;
}

float CalcVolumeDiagonalLength(const VymRasterImage3D& image)
{
    const ON_3dVector diagonal = image.GetVectorX() + image.GetVectorY() + image.GetVectorZ();
    return static_cast<float>(diagonal.Length());
}

void InvertBinaryVolume(UCharVolume& volume)
{
    const VolumeView<unsigned char> v(volume);
    const auto nz = static_cast<std::ptrdiff_t>(v.nz());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t z = 0; z < nz; ++z) {
        for (std::size_t y = 0; y < v.ny(); ++y) {
            for (std::size_t x = 0; x < v.nx(); ++x) {
                unsigned char& value = v(x, y, z);
                value = value == 0 ? 255 : 0;
            }
        }
    }
}

void FillVoxelInside(UCharVolume& volume)
{
    // The empty voxels are labelled where they stand: the volume is written
    // only once the labelling has succeeded, so a labelling that runs out of
    // memory leaves it as it was.
    std::vector<VoxelRunLabeling::Run> enclosed;
    {
        VoxelRunLabeling labeling(volume, VoxelRunLabeling::Voxels::Zero);
        labeling.Label();
        enclosed = labeling.CollectRunsOutsideLabel();
    }
    SolidifyBinaryVolume(volume, enclosed);
}
