#include "app/heal/VoxelDistanceContext.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/VoxelGrid.h"
#include "core/base/ParallelExceptionTrap.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "ui/ProgressStatusBase.h"

#include <boost/any.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const wchar_t* const kStackingText = L"z方向に積層中...";

// The shared slice loop: the z slices shared out among the OpenMP threads
// (dynamically: slices near the surface cost more), a slice skipped once a
// stop has been requested, one step per finished slice. The first exception
// of any slice ends the loop's further work and is rethrown here.
template <class FillSlice>
void ForEachSlice(std::size_t nz, VyUI::ProgressStatusBase* progress, FillSlice fillSlice)
{
    std::mutex stepMutex;
    ParallelExceptionTrap trap;
    const auto count = static_cast<std::ptrdiff_t>(nz);
#pragma omp parallel for schedule(dynamic) if (count > 1)
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        trap.Run([&] {
            if (progress && progress->IsRequestStop())
                return;
            fillSlice(static_cast<std::size_t>(k));
            if (progress) {
                const std::lock_guard<std::mutex> lock(stepMutex);
                progress->SetCurStep(progress->GetCurStep() + 1);
            }
        });
    }
    trap.Rethrow();
}

void StartSampler(VyUI::ProgressStatusBase* progress, std::size_t nz, bool resetStep)
{
    if (!progress)
        return;
    progress->SetTotalSteps(nz);
    if (resetStep)
        progress->SetCurStep(0);
    progress->SetStatusText(kStackingText);
}

// Calls visit(x, y, z, centre) for every voxel of slice z, the centres formed
// by additions along the rows.
template <class Visit>
void VisitSlice(const VoxelGrid& grid, std::size_t z, Visit visit)
{
    const ON_3dPoint sliceStart = grid.firstCenter + static_cast<double>(z) * grid.vz;
    for (std::size_t y = 0; y < grid.ny; ++y) {
        ON_3dPoint c = sliceStart + static_cast<double>(y) * grid.vy;
        for (std::size_t x = 0; x < grid.nx; ++x) {
            visit(x, y, z, c);
            c += grid.vx;
        }
    }
}

// Distances along the rows of a slice, each query bounded by the last
// distance measured in its row plus the way from there (the distance to a
// surface changes no faster than the point moves), which prunes the search
// from its start without changing its answer.
class RowDistances
{
public:
    RowDistances(const TriangleDistanceTree& tree, const VoxelGrid& grid) : m_tree(tree), m_step(grid.vx.Length()) {}

    double operator()(std::size_t x, std::size_t y, const ON_3dPoint& centre)
    {
        const double d = (m_haveLast && y == m_lastY)
                             ? m_tree.Distance(centre, std::fabs(m_last) + static_cast<double>(x - m_lastX) * m_step)
                             : m_tree.Distance(centre);
        m_haveLast = true;
        m_last = d;
        m_lastX = x;
        m_lastY = y;
        return d;
    }

private:
    const TriangleDistanceTree& m_tree;
    double m_step;
    bool m_haveLast = false;
    double m_last = 0.0;
    std::size_t m_lastX = 0;
    std::size_t m_lastY = 0;
};

// Unsigned distances of the mask voxels (the far value for the others), one
// slab of kBlock slices at a time per thread, block by block: the triangles that
// can be nearest to any voxel of a block are gathered once (every voxel lies
// within the distance of the block's centre plus the way from there), and
// the block's voxels search only those, all together (each candidate read
// once for the block). The answers are those of the whole tree.
// The centres are formed as VisitSlice forms them, so every voxel measures
// the very same point.
template <class Write, class WriteFar>
void SampleMaskBlocks(const TriangleDistanceTree& tree, const VoxelGrid& grid,
                      const VolumeView<const unsigned char>& mask, VyUI::ProgressStatusBase* progress, Write write,
                      WriteFar writeFar)
{
    constexpr std::size_t kBlock = 4;
    const auto slabs = static_cast<std::ptrdiff_t>((grid.nz + kBlock - 1) / kBlock);
    std::mutex stepMutex;
    ParallelExceptionTrap trap;
#pragma omp parallel if (slabs > 1)
    {
        std::vector<ON_3dPoint> centres;
        std::vector<unsigned> candidates;
        std::vector<double> boxDistances;
        std::vector<TriangleDistanceTree::CandidateQuery> queries;
        std::vector<std::array<std::size_t, 3>> places;
        std::vector<double> distances;
        bool haveLast = false;
        ON_3dPoint lastMiddle;
        double lastDistance = 0.0;
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t slab = 0; slab < slabs; ++slab) {
            trap.Run([&] {
                if (progress && progress->IsRequestStop())
                    return;
                const std::size_t z0 = static_cast<std::size_t>(slab) * kBlock;
                const std::size_t z1 = std::min(grid.nz, z0 + kBlock);
                for (std::size_t y0 = 0; y0 < grid.ny; y0 += kBlock) {
                    const std::size_t y1 = std::min(grid.ny, y0 + kBlock);
                    // The centres of the band's rows, row (y, z) at ((z - z0) * kBlock + y - y0) * nx.
                    centres.resize(kBlock * kBlock * grid.nx);
                    for (std::size_t z = z0; z < z1; ++z) {
                        const ON_3dPoint sliceStart = grid.firstCenter + static_cast<double>(z) * grid.vz;
                        for (std::size_t y = y0; y < y1; ++y) {
                            ON_3dPoint c = sliceStart + static_cast<double>(y) * grid.vy;
                            ON_3dPoint* row = &centres[((z - z0) * kBlock + (y - y0)) * grid.nx];
                            for (std::size_t x = 0; x < grid.nx; ++x) {
                                row[x] = c;
                                c += grid.vx;
                            }
                        }
                    }
                    const auto centre = [&](std::size_t x, std::size_t y, std::size_t z) -> const ON_3dPoint& {
                        return centres[((z - z0) * kBlock + (y - y0)) * grid.nx + x];
                    };
                    for (std::size_t x0 = 0; x0 < grid.nx; x0 += kBlock) {
                        const std::size_t x1 = std::min(grid.nx, x0 + kBlock);
                        ON_BoundingBox box;
                        bool any = false;
                        for (std::size_t z = z0; z < z1; ++z)
                            for (std::size_t y = y0; y < y1; ++y)
                                for (std::size_t x = x0; x < x1; ++x)
                                    if (mask(x, y, z) > 0) {
                                        const ON_3dPoint& p = centre(x, y, z);
                                        if (!any)
                                            box = ON_BoundingBox(p, p);
                                        for (int k = 0; k < 3; ++k) {
                                            box.m_min[k] = std::min(box.m_min[k], p[k]);
                                            box.m_max[k] = std::max(box.m_max[k], p[k]);
                                        }
                                        any = true;
                                    } else {
                                        writeFar(x, y, z);
                                    }
                        if (!any)
                            continue;
                        const ON_3dPoint middle = 0.5 * (box.m_min + box.m_max);
                        // The last block's middle bounds the search (the
                        // distance changes no faster than the point moves).
                        const double distance =
                            haveLast ? std::fabs(tree.Distance(middle, lastDistance + (middle - lastMiddle).Length()))
                                     : std::fabs(tree.Distance(middle));
                        haveLast = true;
                        lastMiddle = middle;
                        lastDistance = distance;
                        const double reach = distance + 0.5 * (box.m_max - box.m_min).Length();
                        candidates.clear();
                        tree.CollectCandidates(box, reach, candidates);
                        tree.OrderCandidatesFrom(middle, candidates, &boxDistances);
                        queries.clear();
                        places.clear();
                        for (std::size_t z = z0; z < z1; ++z)
                            for (std::size_t y = y0; y < y1; ++y)
                                for (std::size_t x = x0; x < x1; ++x)
                                    if (mask(x, y, z) > 0) {
                                        const ON_3dPoint& p = centre(x, y, z);
                                        queries.push_back({p, std::sqrt((p - middle).LengthSquared())});
                                        places.push_back({x, y, z});
                                    }
                        distances.resize(queries.size());
                        tree.UnsignedDistancesAmong(queries, candidates, &boxDistances, distances);
                        for (std::size_t i = 0; i < places.size(); ++i)
                            write(places[i][0], places[i][1], places[i][2], distances[i]);
                    }
                }
                if (progress) {
                    const std::lock_guard<std::mutex> lock(stepMutex);
                    progress->SetCurStep(progress->GetCurStep() + (z1 - z0));
                }
            });
        }
    }
    trap.Rethrow();
}

template <class A, class B>
void RequireSameExtents(const A& a, const B& b)
{
    if (VolumeExtents(a) != VolumeExtents(b))
        throw std::invalid_argument("volumes of different extents");
}

// Distances into the image's own volume of element type T.
template <class T>
void SampleEverywhere(const TriangleDistanceTree& tree, Vy::VymRasterImage3D& image,
                      VyUI::ProgressStatusBase* progress)
{
    auto& volume = boost::any_cast<boost::multi_array<T, 3>&>(image.GetModifiableAnyVolumes());
    const VoxelGrid grid = VoxelGrid::Of(image, VolumeExtents(volume));
    const VolumeView<T> out(volume);
    StartSampler(progress, grid.nz, true);
    ForEachSlice(grid.nz, progress, [&](std::size_t z) {
        RowDistances distance(tree, grid);
        VisitSlice(grid, z, [&](std::size_t x, std::size_t y, std::size_t zz, const ON_3dPoint& c) {
            out(x, y, zz) = static_cast<T>(distance(x, y, c));
        });
    });
}

} // namespace

VoxelDistanceContext::VoxelDistanceContext(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                                           boost::intrusive_ptr<Vy::VymRasterImage3D> image,
                                           VyUI::ProgressStatusBase* progress, DistanceMode mode)
    : m_tree(boost::intrusive_ptr<const Vy::VyaMeshPrimitive>(std::move(mesh)), mode),
      m_image(std::move(image)),
      m_progress(progress)
{
    if (m_progress)
        m_progress->SetStatusText(L"準備中...");
}

void VoxelDistanceContext::StackBandDistances(const UCharVolume& markers)
{
    auto& volume = boost::any_cast<FloatVolume&>(m_image->GetModifiableAnyVolumes());
    RequireSameExtents(volume, markers);
    const VoxelGrid grid = VoxelGrid::Of(*m_image, VolumeExtents(volume));
    const VolumeView<float> out(volume);
    const VolumeView<const unsigned char> marks(markers);
    StartSampler(m_progress, grid.nz, false);
    ForEachSlice(grid.nz, m_progress, [&](std::size_t z) {
        RowDistances distance(m_tree, grid);
        VisitSlice(grid, z, [&](std::size_t x, std::size_t y, std::size_t zz, const ON_3dPoint& c) {
            const unsigned char marker = marks(x, y, zz);
            if (marker != 1 && marker != 250)
                out(x, y, zz) = static_cast<float>(distance(x, y, c));
        });
    });
}

void VoxelDistanceContext::SampleSignedDistance()
{
    SampleEverywhere<float>(m_tree, *m_image, m_progress);
}

void VoxelDistanceContext::SampleSignedDistanceDouble()
{
    SampleEverywhere<double>(m_tree, *m_image, m_progress);
}

void VoxelDistanceContext::SampleDistanceOffset(const OffsetJob& job)
{
    if (!job.mask || !job.output)
        throw std::invalid_argument("incomplete distance offset job");
    // The output is the image's float volume; taking it announces the change
    // (and refuses an image of another element type).
    boost::any_cast<FloatVolume&>(m_image->GetModifiableAnyVolumes());
    RequireSameExtents(*job.mask, *job.output);
    const VoxelGrid grid = VoxelGrid::Of(*m_image, VolumeExtents(*job.output));
    const VolumeView<float> out(*job.output);
    const VolumeView<const unsigned char> mask(*job.mask);
    const float farValue = job.farValue;
    StartSampler(m_progress, grid.nz, true);
    if (m_tree.GetMode() == DistanceMode::Unsigned) {
        SampleMaskBlocks(
            m_tree, grid, mask, m_progress,
            [&](std::size_t x, std::size_t y, std::size_t z, double d) { out(x, y, z) = static_cast<float>(d); },
            [&](std::size_t x, std::size_t y, std::size_t z) {
                if (!job.farValueWritten)
                    out(x, y, z) = farValue;
            });
        return;
    }
    ForEachSlice(grid.nz, m_progress, [&](std::size_t z) {
        RowDistances distance(m_tree, grid);
        VisitSlice(grid, z, [&](std::size_t x, std::size_t y, std::size_t zz, const ON_3dPoint& c) {
            if (mask(x, y, zz) > 0)
                out(x, y, zz) = static_cast<float>(distance(x, y, c));
            else if (!job.farValueWritten)
                out(x, y, zz) = farValue;
        });
    });
}

void VoxelDistanceContext::SampleDistanceOffset(const UCharVolume& mask, BlockSparseFloatVolume& output)
{
    if (m_tree.GetMode() != DistanceMode::Unsigned)
        throw std::logic_error("the block-sparse distances are unsigned");
    if (VolumeExtents(mask) != output.Extents())
        throw std::invalid_argument("volumes of different extents");
    const VoxelGrid grid = VoxelGrid::Of(*m_image, output.Extents());
    StartSampler(m_progress, grid.nz, true);
    // The far value is there already, wherever the mask is not set.
    SampleMaskBlocks(
        m_tree, grid, VolumeView<const unsigned char>(mask), m_progress,
        [&](std::size_t x, std::size_t y, std::size_t z, double d) { output.At(x, y, z) = static_cast<float>(d); },
        [](std::size_t, std::size_t, std::size_t) {});
}
