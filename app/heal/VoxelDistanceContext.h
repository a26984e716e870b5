// VoxelDistanceContext: one triangle mesh coupled with one voxel grid, for
// sampling the distance from voxel centres to the mesh slice by slice.
//
// It owns a TriangleDistanceTree over the mesh (mode 0 signed: negative in
// front of the surface, where the triangle normals point; mode 1 unsigned),
// refers to the raster image whose grid it samples and writes (VoxelGrid),
// and to an optional progress record (not owned). The samplers share one
// scheme: the image's volume is taken for modification (the image announces
// it), the progress total becomes nz with the sampler's status text, and the
// z slices are shared out among the OpenMP threads (the pipeline's one
// thread pool); a slice is skipped once a stop has been requested, otherwise
// filled, and one step is added under a mutex of the call. The samplers
// never throw on a stop: the slices not yet started stay as they were and
// the caller tests the stop request. Each voxel is a pure function of its
// centre, so the result does not depend on the number of threads or their
// timing.
//
// Copies share the tree's arrays and octree and take a further reference to
// the image. Threads: a context is used by one thread; the samplers spread
// their slices over worker threads and join them before returning.
//
// Errors: the constructor throws the tree's std::runtime_error texts
// ("ポリゴンが空です"; in signed mode also "縮退三角形が存在します",
// "フリーエッジが存在します" and "多重エッジが存在します"; in unsigned mode
// a degenerate triangle is measured as its segments) and std::invalid_argument
// for a null mesh; nothing is built then. A sampler throws boost::bad_any_cast when the image holds another
// element type than it writes, std::invalid_argument when a marker or mask
// volume has other extents than the image's volume, and passes on what a
// distance query throws ("Tree is empty", "invalid triangle pos").
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "core/voxel/VoxelVolumeAccess.h"
#include "core/geometry/TriangleDistanceTree.h"

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

class BlockSparseFloatVolume;
struct DistanceBandBlocks;

class VoxelDistanceContext
{
public:
    // What SampleDistanceOffset reads and writes: the distance where the mask
    // is non-zero, the far value elsewhere. Mask and output have equal extents.
    struct OffsetJob
    {
        const UCharVolume* mask = nullptr;
        FloatVolume* output = nullptr;
        float farValue = 0.0f;
        // The output holds the far value everywhere already: only the mask
        // voxels are written.
        bool farValueWritten = false;
    };

    // Builds the tree first (its failures leave no context), then sets the
    // status text "準備中..." when a progress record is given.
    VoxelDistanceContext(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                         boost::intrusive_ptr<Vy::VymRasterImage3D> image, VyUI::ProgressStatusBase* progress,
                         DistanceMode mode);

    // Float volume: every voxel whose marker is neither 1 nor 250 gets its
    // distance; marked voxels keep their value. Status "z方向に積層中...",
    // steps from 0 to nz; nothing is touched when a stop was asked for.
    void StackBandDistances(const UCharVolume& markers);
    // Float volume: the distance at every voxel centre. Status "z方向に積層中...".
    void SampleSignedDistance();
    // Double volume: the same in double precision.
    void SampleSignedDistanceDouble();
    // The job's output (the image's float volume or any volume of the same
    // extents): the distance where the mask is set, the far value elsewhere;
    // the distance is computed only for mask voxels. Unsigned: the threads take
    // slabs of 4 slices (4 steps each) and search 4 x 4 x 4 blocks among the
    // triangles that can be nearest there, with the tree's own answers.
    void SampleDistanceOffset(const OffsetJob& job);
    // The healing job's distances: every voxel of the band's marked blocks
    // (MarkDistanceBand over this grid, the output's extents) that lies
    // within `reach` of the mesh gets its distance; the others are not
    // written. The blocks written must
    // be allocated in the output. Unsigned mode only (std::logic_error
    // otherwise); std::invalid_argument when the band was marked for other
    // extents. The image gives only the grid's geometry and is not changed.
    // Each voxel measures grid.Center(x, y, z) (VoxelGrid), the tree's own
    // answer.
    void SampleDistanceBand(const DistanceBandBlocks& band, double reach, BlockSparseFloatVolume& output);

    const TriangleDistanceTree& GetDistanceTree() const { return m_tree; }
    const boost::intrusive_ptr<Vy::VymRasterImage3D>& GetImage() const { return m_image; }
    VyUI::ProgressStatusBase* GetProgress() const { return m_progress; }

private:
    TriangleDistanceTree m_tree;
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_image;
    VyUI::ProgressStatusBase* m_progress;
};
