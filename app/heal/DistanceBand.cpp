#include "app/heal/DistanceBand.h"

#include "app/heal/VoxelGrid.h"
#include "mesh/VyaMeshPrimitive.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace {

constexpr std::size_t kEdge = DistanceBandBlocks::kEdge;

// A convex polygon in voxel index coordinates: a triangle clipped by a few
// axis-aligned slabs has at most 3 + 2 * 2 corners.
struct Polygon
{
    std::array<std::array<double, 3>, 9> corners;
    int count = 0;
    std::size_t row = 0; // the marks of the block row the clips came down to
};

// The part of the polygon with lo <= coordinate `axis` <= hi (Sutherland and
// Hodgman, one side at a time).
Polygon ClipToSlab(const Polygon& in, int axis, double lo, double hi)
{
    const auto clip = [axis](const Polygon& polygon, double bound, bool keepAbove) {
        Polygon out;
        for (int i = 0; i < polygon.count; ++i) {
            const auto& p = polygon.corners[i];
            const auto& q = polygon.corners[(i + 1) % polygon.count];
            const bool pIn = keepAbove ? p[axis] >= bound : p[axis] <= bound;
            const bool qIn = keepAbove ? q[axis] >= bound : q[axis] <= bound;
            if (pIn)
                out.corners[out.count++] = p;
            if (pIn != qIn) {
                const double t = (bound - p[axis]) / (q[axis] - p[axis]);
                std::array<double, 3> r{};
                for (int k = 0; k < 3; ++k)
                    r[k] = k == axis ? bound : p[k] + t * (q[k] - p[k]);
                out.corners[out.count++] = r;
            }
        }
        return out;
    };
    return clip(clip(in, lo, true), hi, false);
}

void RangeOf(const Polygon& polygon, int axis, double& lo, double& hi)
{
    lo = hi = polygon.corners[0][axis];
    for (int i = 1; i < polygon.count; ++i) {
        lo = std::min(lo, polygon.corners[i][axis]);
        hi = std::max(hi, polygon.corners[i][axis]);
    }
}

// The blocks along one axis whose grown centre range [kEdge b - r, kEdge b +
// kEdge - 1 + r] meets [lo, hi]: first..last, empty when first > last.
void BlockRange(double lo, double hi, double r, std::size_t blocks, std::ptrdiff_t& first, std::ptrdiff_t& last)
{
    const double edge = static_cast<double>(kEdge);
    const double count = static_cast<double>(blocks);
    // Clamped before the conversion: far coordinates give empty ranges.
    first = static_cast<std::ptrdiff_t>(std::clamp(std::ceil((lo - r - (edge - 1.0)) / edge), 0.0, count));
    last = static_cast<std::ptrdiff_t>(std::clamp(std::floor((hi + r) / edge), -1.0, count - 1.0));
}

// Marks the blocks whose centre boxes grown by r meet the polygon: the
// polygon is clipped to each grown slab of blocks along `axis` that it
// reaches, down to the x rows, whose blocks are marked by the polygon's
// range (a convex polygon meets a grown box exactly when its part inside the
// box's y and z slabs reaches the box's x range).
void MarkNear(const Polygon& polygon, int axis, const double (&r)[3], DistanceBandBlocks& band)
{
    double lo, hi;
    RangeOf(polygon, axis, lo, hi);
    std::ptrdiff_t first, last;
    BlockRange(lo, hi, r[axis], band.counts[static_cast<std::size_t>(axis)], first, last);
    for (std::ptrdiff_t b = first; b <= last; ++b) {
        if (axis == 0) {
            // The row is the one the clipping came down to: its y and z are
            // the blocks of the polygon's last clips.
            std::atomic_ref<unsigned char>(band.marks[polygon.row + static_cast<std::size_t>(b)])
                .store(1, std::memory_order_relaxed);
            continue;
        }
        const double start = static_cast<double>(b) * kEdge;
        Polygon part = ClipToSlab(polygon, axis, start - r[axis], start + (kEdge - 1) + r[axis]);
        if (part.count == 0)
            continue;
        // Block row offsets: z first, then y within it.
        part.row = axis == 2 ? band.counts[0] * band.counts[1] * static_cast<std::size_t>(b)
                             : polygon.row + band.counts[0] * static_cast<std::size_t>(b);
        MarkNear(part, axis - 1, r, band);
    }
}

} // namespace

DistanceBandBlocks MarkDistanceBand(const Vy::VyaMeshPrimitive& mesh, const VoxelGrid& grid, double reach)
{
    const double pitch[3] = {grid.vx.x, grid.vy.y, grid.vz.z};
    const bool aligned = grid.vx.y == 0.0 && grid.vx.z == 0.0 && grid.vy.x == 0.0 && grid.vy.z == 0.0 &&
                         grid.vz.x == 0.0 && grid.vz.y == 0.0;
    if (!aligned || !(pitch[0] > 0.0) || !(pitch[1] > 0.0) || !(pitch[2] > 0.0))
        throw std::invalid_argument("the distance band needs an axis-aligned grid");
    if (!(reach >= 0.0) || !std::isfinite(reach))
        throw std::invalid_argument("invalid distance band reach");

    DistanceBandBlocks band;
    const std::size_t extents[3] = {grid.nx, grid.ny, grid.nz};
    for (int k = 0; k < 3; ++k)
        band.counts[k] = (extents[k] + kEdge - 1) / kEdge;
    band.marks.assign(band.counts[0] * band.counts[1] * band.counts[2], 0);
    if (band.marks.empty())
        return band;

    // The reach in voxel steps of each axis, a little more than the rounding
    // of the index coordinates could take away.
    double r[3];
    for (int k = 0; k < 3; ++k)
        r[k] = reach / pitch[k] + 1e-6;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return band;
    const auto count = static_cast<std::ptrdiff_t>(triangles->size());
#pragma omp parallel for schedule(dynamic, 256)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const auto& t = (*triangles)[static_cast<std::size_t>(i)];
        Polygon triangle;
        triangle.count = 3;
        bool finite = true;
        for (int c = 0; c < 3; ++c) {
            const std::size_t v = t[c];
            if (v >= vertices->size()) {
                finite = false;
                break;
            }
            const ON_3dPoint& p = (*vertices)[v];
            for (int k = 0; k < 3; ++k) {
                triangle.corners[c][k] = (p[k] - grid.firstCenter[k]) / pitch[k];
                finite = finite && std::isfinite(triangle.corners[c][k]);
            }
        }
        if (!finite)
            continue;
        MarkNear(triangle, 2, r, band);
    }
    return band;
}
