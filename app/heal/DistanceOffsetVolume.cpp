#include "app/heal/DistanceOffsetVolume.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/ThreadFinalizer.h"
#include "app/heal/VoxelDistanceContext.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"

#include <boost/any.hpp>

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <utility>

OffsetVolumeInAdvance::OffsetVolumeInAdvance(const Vy::VymRasterImage3D& shell)
{
    const auto& mask = boost::any_cast<const UCharVolume&>(shell.GetAnyVolumes());
    const std::array<std::size_t, 3> extents = VolumeExtents(mask);
    CheckedVolumeByteSize(extents, sizeof(float));
    // An empty volume of the extents: the image is made here, its storage on
    // the thread.
    m_image = CreateFloatVoxelLike(shell, MakeEmptyVolume<unsigned char>());
    const float farValue = CalcVolumeDiagonalLength(shell);
    auto& values = boost::any_cast<FloatVolume&>(m_image->GetModifiableAnyVolumes());
    m_fill = std::make_unique<ThreadFinalizer>([&values, extents, farValue] {
        try {
            values.resize(boost::extents[extents[0]][extents[1]][extents[2]]);
        } catch (const std::bad_alloc&) {
            ThrowCannotAllocateVolume();
        }
        std::fill_n(values.data(), values.num_elements(), farValue);
    });
}

OffsetVolumeInAdvance::~OffsetVolumeInAdvance() = default;

boost::intrusive_ptr<Vy::VymRasterImage3D> OffsetVolumeInAdvance::Take()
{
    if (m_fill) {
        const std::unique_ptr<ThreadFinalizer> fill = std::move(m_fill);
        fill->Join();
    }
    return std::exchange(m_image, nullptr);
}

boost::intrusive_ptr<Vy::VymRasterImage3D> CreateDistanceOffsetVolume(
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
    VyUI::ProgressStatusBase* progress, OffsetVolumeInAdvance* prepared)
{
    const auto& mask = boost::any_cast<const UCharVolume&>(shell->GetAnyVolumes());
    boost::intrusive_ptr<Vy::VymRasterImage3D> out = prepared ? prepared->Take() : CreateFloatVoxelLike(*shell, mask);
    if (!out)
        throw std::logic_error("the prepared distance volume was taken already");
    auto& values = boost::any_cast<FloatVolume&>(out->GetModifiableAnyVolumes());
    VoxelDistanceContext context(std::move(mesh), out, progress, DistanceMode::Unsigned);
    VoxelDistanceContext::OffsetJob job;
    job.mask = &mask;
    job.output = &values;
    job.farValue = CalcVolumeDiagonalLength(*shell);
    job.farValueWritten = prepared != nullptr;
    context.SampleDistanceOffset(job);
    return out;
}

std::unique_ptr<BlockSparseFloatVolume> CreateSparseDistanceOffsetVolume(
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
    VyUI::ProgressStatusBase* progress)
{
    const auto& mask = boost::any_cast<const UCharVolume&>(shell->GetAnyVolumes());
    auto out = std::make_unique<BlockSparseFloatVolume>(VolumeExtents(mask), CalcVolumeDiagonalLength(*shell));
    out->AllocateBlocksOf(mask);
    VoxelDistanceContext context(std::move(mesh), shell, progress, DistanceMode::Unsigned);
    context.SampleDistanceOffset(mask, *out);
    return out;
}
