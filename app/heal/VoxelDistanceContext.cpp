#include "app/heal/VoxelDistanceContext.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/DistanceBand.h"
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
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

const wchar_t* const kStackingText = L"z方向に積層中...";

// The shared slab loop of the samplers: the slabs shared out among the
// OpenMP threads (dynamically: slabs near the surface cost more), each
// thread with a state of its own that makeState makes (scratch space kept
// from slab to slab); a slab is skipped once a stop has been requested,
// otherwise `body(state, slab)` runs and adds the progress steps it returns.
// The first exception of any slab ends the loop's further work and is
// rethrown here.
template <class MakeState, class Body>
void ForEachSlab(std::size_t slabs, VyUI::ProgressStatusBase* progress, MakeState makeState, Body body)
{
    std::mutex stepMutex;
    ParallelExceptionTrap trap;
    const auto count = static_cast<std::ptrdiff_t>(slabs);
#pragma omp parallel if (count > 1)
    {
        auto state = makeState();
#pragma omp for schedule(dynamic)
        for (std::ptrdiff_t slab = 0; slab < count; ++slab) {
            trap.Run([&] {
                if (progress && progress->IsRequestStop())
                    return;
                const std::size_t steps = body(state, static_cast<std::size_t>(slab));
                if (progress) {
                    const std::lock_guard<std::mutex> lock(stepMutex);
                    progress->SetCurStep(progress->GetCurStep() + steps);
                }
            });
        }
    }
    trap.Rethrow();
}

// The z slices one by one (one step each).
template <class FillSlice>
void ForEachSlice(std::size_t nz, VyUI::ProgressStatusBase* progress, FillSlice fillSlice)
{
    ForEachSlab(
        nz, progress, [] { return 0; },
        [&](int&, std::size_t z) {
            fillSlice(z);
            return std::size_t{1};
        });
}

void StartSampler(VyUI::ProgressStatusBase* progress, std::size_t nz)
{
    if (!progress)
        return;
    progress->SetTotalSteps(nz);
    progress->SetCurStep(0);
    progress->SetStatusText(kStackingText);
}

// Calls visit(x, y, z, centre) for every voxel of slice z. Each centre is
// formed on its own (VoxelGrid::Center): added up along a row, a centre far
// from the origin carried one rounding of its place per voxel before it (at
// 1e8 the 1000th voxel of a row was measured 2e-6 beside its centre).
template <class Visit>
void VisitSlice(const VoxelGrid& grid, std::size_t z, Visit visit)
{
    for (std::size_t y = 0; y < grid.ny; ++y)
        for (std::size_t x = 0; x < grid.nx; ++x)
            visit(x, y, z, grid.Center(x, y, z));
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

// The distances of a few points close together (the voxels of one block),
// each the tree's own answer: the triangles that can be nearest to any of
// them are gathered once (every point lies within the distance of the
// points' middle plus the way from there), and the points search only those,
// all together (each candidate read once for the block). One per thread; it
// keeps the last middle's distance, which bounds the next middle's search
// (the distance changes no faster than the point moves).
class BlockMeasure
{
public:
    explicit BlockMeasure(const TriangleDistanceTree& tree) : m_tree(tree) {}

    // Measures `points` (not empty) into Distances(), unless every point lies
    // farther than `cutoff` from the mesh: then false, and nothing measured.
    // With a finite cutoff a point farther than it gets +infinity.
    bool Measure(const std::vector<ON_3dPoint>& points, double cutoff)
    {
        ON_BoundingBox box(points.front(), points.front());
        for (const ON_3dPoint& p : points)
            for (int k = 0; k < 3; ++k) {
                box.m_min[k] = std::min(box.m_min[k], p[k]);
                box.m_max[k] = std::max(box.m_max[k], p[k]);
            }
        const ON_3dPoint middle = 0.5 * (box.m_min + box.m_max);
        const double distance =
            m_haveLast ? std::fabs(m_tree.Distance(middle, m_lastDistance + (middle - m_lastMiddle).Length()))
                       : std::fabs(m_tree.Distance(middle));
        m_haveLast = true;
        m_lastMiddle = middle;
        m_lastDistance = distance;
        const double halfDiagonal = 0.5 * (box.m_max - box.m_min).Length();
        if (distance - halfDiagonal > cutoff)
            return false;
        // Every point's nearest triangle lies within this of the box, or the
        // point is farther than the cutoff.
        const double reach = std::min(distance + halfDiagonal, cutoff);
        m_candidates.clear();
        m_tree.CollectCandidates(box, reach, m_candidates);
        m_tree.OrderCandidatesFrom(middle, m_candidates, &m_boxDistances);
        m_queries.clear();
        for (const ON_3dPoint& p : points)
            m_queries.push_back({p, std::sqrt((p - middle).LengthSquared())});
        m_distances.resize(m_queries.size());
        m_tree.UnsignedDistancesAmong(m_queries, m_candidates, &m_boxDistances, m_distances, cutoff);
        return true;
    }
    const std::vector<double>& Distances() const { return m_distances; }

private:
    const TriangleDistanceTree& m_tree;
    std::vector<unsigned> m_candidates;
    std::vector<double> m_boxDistances;
    std::vector<TriangleDistanceTree::CandidateQuery> m_queries;
    std::vector<double> m_distances;
    bool m_haveLast = false;
    ON_3dPoint m_lastMiddle;
    double m_lastDistance = 0.0;
};

// Unsigned distances of the mask voxels (the far value for the others), one
// slab of kBlock slices at a time per thread, block by block (BlockMeasure).
// The answers are those of the whole tree at VoxelGrid::Center, the point
// VisitSlice gives every voxel.
template <class Write, class WriteFar>
void SampleMaskBlocks(const TriangleDistanceTree& tree, const VoxelGrid& grid,
                      const VolumeView<const unsigned char>& mask, VyUI::ProgressStatusBase* progress, Write write,
                      WriteFar writeFar)
{
    constexpr std::size_t kBlock = 4;
    struct Scratch
    {
        std::vector<ON_3dPoint> centres;
        std::vector<ON_3dPoint> points;
        std::vector<std::array<std::size_t, 3>> places;
        BlockMeasure measure;
    };
    ForEachSlab(
        (grid.nz + kBlock - 1) / kBlock, progress, [&tree] { return Scratch{{}, {}, {}, BlockMeasure(tree)}; },
        [&](Scratch& scratch, std::size_t slab) {
            const std::size_t z0 = slab * kBlock;
            const std::size_t z1 = std::min(grid.nz, z0 + kBlock);
            for (std::size_t y0 = 0; y0 < grid.ny; y0 += kBlock) {
                const std::size_t y1 = std::min(grid.ny, y0 + kBlock);
                // The centres of the band's rows, row (y, z) at ((z - z0) * kBlock + y - y0) * nx.
                scratch.centres.resize(kBlock * kBlock * grid.nx);
                for (std::size_t z = z0; z < z1; ++z)
                    for (std::size_t y = y0; y < y1; ++y) {
                        ON_3dPoint* row = &scratch.centres[((z - z0) * kBlock + (y - y0)) * grid.nx];
                        for (std::size_t x = 0; x < grid.nx; ++x)
                            row[x] = grid.Center(x, y, z);
                    }
                for (std::size_t x0 = 0; x0 < grid.nx; x0 += kBlock) {
                    const std::size_t x1 = std::min(grid.nx, x0 + kBlock);
                    scratch.points.clear();
                    scratch.places.clear();
                    for (std::size_t z = z0; z < z1; ++z)
                        for (std::size_t y = y0; y < y1; ++y)
                            for (std::size_t x = x0; x < x1; ++x)
                                if (mask(x, y, z) > 0) {
                                    scratch.points.push_back(
                                        scratch.centres[((z - z0) * kBlock + (y - y0)) * grid.nx + x]);
                                    scratch.places.push_back({x, y, z});
                                } else {
                                    writeFar(x, y, z);
                                }
                    if (scratch.points.empty())
                        continue;
                    scratch.measure.Measure(scratch.points, std::numeric_limits<double>::infinity());
                    for (std::size_t i = 0; i < scratch.places.size(); ++i)
                        write(scratch.places[i][0], scratch.places[i][1], scratch.places[i][2],
                              scratch.measure.Distances()[i]);
                }
            }
            return z1 - z0;
        });
}

// Unsigned distances of the voxels of the marked blocks that lie within
// `reach` of the mesh, one slab of blocks at a time per thread
// (BlockMeasure); the others are not written. Voxel (x, y, z) measures the
// centre grid.Center(x, y, z).
template <class Write>
void SampleBandBlocks(const TriangleDistanceTree& tree, const VoxelGrid& grid, const DistanceBandBlocks& band,
                      double reach, VyUI::ProgressStatusBase* progress, Write write)
{
    constexpr std::size_t kBlock = DistanceBandBlocks::kEdge;
    struct Scratch
    {
        std::vector<ON_3dPoint> points;
        BlockMeasure measure;
    };
    ForEachSlab(
        band.counts[2], progress, [&tree] { return Scratch{{}, BlockMeasure(tree)}; },
        [&](Scratch& scratch, std::size_t bz) {
            const std::size_t z0 = bz * kBlock;
            const std::size_t z1 = std::min(grid.nz, z0 + kBlock);
            for (std::size_t by = 0; by < band.counts[1]; ++by) {
                const std::size_t y0 = by * kBlock;
                const std::size_t y1 = std::min(grid.ny, y0 + kBlock);
                for (std::size_t bx = 0; bx < band.counts[0]; ++bx) {
                    if (!band.IsMarked(bx, by, bz))
                        continue;
                    const std::size_t x0 = bx * kBlock;
                    const std::size_t x1 = std::min(grid.nx, x0 + kBlock);
                    scratch.points.clear();
                    for (std::size_t z = z0; z < z1; ++z)
                        for (std::size_t y = y0; y < y1; ++y)
                            for (std::size_t x = x0; x < x1; ++x)
                                scratch.points.push_back(grid.Center(x, y, z));
                    if (!scratch.measure.Measure(scratch.points, reach))
                        continue;
                    const double* distance = scratch.measure.Distances().data();
                    for (std::size_t z = z0; z < z1; ++z)
                        for (std::size_t y = y0; y < y1; ++y)
                            for (std::size_t x = x0; x < x1; ++x, ++distance)
                                if (*distance <= reach)
                                    write(x, y, z, *distance);
                }
            }
            return z1 - z0;
        });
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
    StartSampler(progress, grid.nz);
    ForEachSlice(grid.nz, progress, [&](std::size_t z) {
        RowDistances distance(tree, grid);
        VisitSlice(grid, z, [&](std::size_t x, std::size_t y, std::size_t zz, const ON_3dPoint& c) {
            out(x, y, zz) = static_cast<T>(distance(x, y, c));
        });
    });
}

} // namespace

VoxelDistanceContext::VoxelDistanceContext(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                                           boost::intrusive_ptr<Vy::VymRasterImage3D> image,
                                           VyUI::ProgressStatusBase* progress, DistanceMode mode)
    : m_tree(std::move(mesh), mode),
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
    // A stop asked for before the start leaves the record as it was; else the
    // slices count from 0 against this sampler's total (the phase before it,
    // the dilation, leaves its own count, which would keep the bar beyond its
    // end for the whole sampling).
    if (m_progress && m_progress->IsRequestStop())
        return;
    StartSampler(m_progress, grid.nz);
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
    StartSampler(m_progress, grid.nz);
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

void VoxelDistanceContext::SampleDistanceBand(const DistanceBandBlocks& band, double reach,
                                              BlockSparseFloatVolume& output)
{
    if (m_tree.GetMode() != DistanceMode::Unsigned)
        throw std::logic_error("the block-sparse distances are unsigned");
    const VoxelGrid grid = VoxelGrid::Of(*m_image, output.Extents());
    for (int k = 0; k < 3; ++k)
        if (band.counts[k] != (output.Extents()[k] + DistanceBandBlocks::kEdge - 1) / DistanceBandBlocks::kEdge)
            throw std::invalid_argument("volumes of different extents");
    StartSampler(m_progress, grid.nz);
    SampleBandBlocks(m_tree, grid, band, reach, m_progress,
                     [&](std::size_t x, std::size_t y, std::size_t z, double d) {
                         output.At(x, y, z) = static_cast<float>(d);
                     });
}
