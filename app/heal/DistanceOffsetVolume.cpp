/*
 * Builds the unsigned distance volumes of a mesh in two forms: a dense one over a shell mask, and
 * a block-sparse one that stores only blocks near the mesh. Both start from a far value, the
 * length of the box diagonal, and let a VoxelDistanceContext in unsigned mode write the measured
 * distances. For the dense form, the allocation and far-value fill can run ahead on a separate
 * thread, which has to be joined through Take before the sampling writes to the same array.
 */
#include "app/heal/DistanceOffsetVolume.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/DistanceBand.h"
#include "app/heal/ThreadFinalizer.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelGrid.h"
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
    // Called for its check alone: the image below starts with an empty volume, so extents that are
    // too large have to be refused here, before the thread starts.
    CheckedVolumeByteSize(extents, sizeof(float));
    // An empty volume of the extents: the image is made here, its storage on
    // the thread.
    m_image = CreateFloatVoxelLike(shell, MakeEmptyVolume<unsigned char>());
    const float farValue = CalcVolumeDiagonalLength(shell);
    auto& values = boost::any_cast<FloatVolume&>(m_image->GetModifiableAnyVolumes());
    // The lambda holds a reference into the image's own volume, so m_image has to stay alive and
    // its volume untouched until the thread is joined.
    m_fill = std::make_unique<ThreadFinalizer>([&values, extents, farValue] {
        try {
            values.resize(boost::extents[extents[0]][extents[1]][extents[2]]);
        } catch (const std::bad_alloc&) {
            ThrowCannotAllocateVolume();
        }
        std::fill_n(values.data(), values.num_elements(), farValue);
    });
}

// Members are destroyed in reverse order, so m_fill goes before m_image and the thread has ended
// by the time its array is released.
OffsetVolumeInAdvance::~OffsetVolumeInAdvance() = default;

boost::intrusive_ptr<Vy::VymRasterImage3D> OffsetVolumeInAdvance::Take()
{
    if (m_fill) {
        const std::unique_ptr<ThreadFinalizer> fill = std::move(m_fill);
        fill->Join();
    }
    // Leaves null behind, which CreateDistanceOffsetVolume reports as a logic_error on a second
    // use.
    return std::exchange(m_image, nullptr);
}

boost::intrusive_ptr<Vy::VymRasterImage3D> CreateDistanceOffsetVolume(
    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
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
    // Tells the sampler whether the far value is already in place outside the mask; without a
    // prepared image it is not.
    job.farValueWritten = prepared != nullptr;
    context.SampleDistanceOffset(job);
    return out;
}

double DistanceBandReach(const VoxelGrid& grid, double level)
{
    // Of two grid neighbours with one below the level, the other is at most one edge farther from
    // the mesh. With pitches 0.5, 0.5 and 1.0 and level 2, that is below 3.0, and the reach is
    // 3.01.
    const double edge = std::max({grid.vx.Length(), grid.vy.Length(), grid.vz.Length()});
    return level + kBandEdgeShare * edge;
}

std::unique_ptr<BlockSparseFloatVolume> CreateBandDistanceOffsetVolume(
    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& grid,
    const std::array<std::size_t, 3>& extents, double level, VyUI::ProgressStatusBase* progress)
{
    if (!grid)
        throw std::invalid_argument("no raster image to voxelize into");
    auto out = std::make_unique<BlockSparseFloatVolume>(extents, CalcVolumeDiagonalLength(*grid));
    // The tree first: a mesh it refuses is refused before anything else.
    VoxelDistanceContext context(mesh, grid, progress, DistanceMode::Unsigned);
    const VoxelGrid voxels = VoxelGrid::Of(*grid, extents);
    const double reach = DistanceBandReach(voxels, level);
    // Still reads the mesh, which is why the context above got a copy of the pointer and not a
    // moved one.
    const DistanceBandBlocks band = MarkDistanceBand(*mesh, voxels, reach);
    // A storage block is wanted when one of the band's blocks inside it is
    // marked (the storage edge is a whole number of band edges).
    constexpr std::size_t kRatio = BlockSparseFloatVolume::kBlock / DistanceBandBlocks::kEdge;
    static_assert(kRatio * DistanceBandBlocks::kEdge == BlockSparseFloatVolume::kBlock);
    // With a ratio of 2, storage block 1 covers band blocks 2 and 3. An axis of 10 voxels has only
    // 3 band blocks, so the min stops the loop after block 2.
    out->AllocateBlocksWhere([&band](std::size_t bx, std::size_t by, std::size_t bz) {
        for (std::size_t z = bz * kRatio; z < std::min(band.counts[2], (bz + 1) * kRatio); ++z)
            for (std::size_t y = by * kRatio; y < std::min(band.counts[1], (by + 1) * kRatio); ++y)
                for (std::size_t x = bx * kRatio; x < std::min(band.counts[0], (bx + 1) * kRatio); ++x)
                    if (band.IsMarked(x, y, z))
                        return true;
        return false;
    });
    // Takes the same reach as the marking, so every centre to be measured lies in a block
    // allocated above.
    context.SampleDistanceBand(band, reach, *out);
    return out;
}
