/*
 * Divides a volume around a drawn surface into far regions on either side and a band between them,
 * and presets the values of the far voxels. Classify drives the work: it uses the marker volume as
 * a binary mask to collect runs of the surface, of the empty regions and of the dilated surface,
 * and only then overwrites the mask with markers. WriteFarValues and DecideByNeighbours read those
 * markers, so both must follow WriteMarkers. The run lists carry the earlier mask states across
 * the overwriting.
 */
#include "app/heal/BandClassifier.h"

#include "app/heal/DilateErodeVoxel.h"
#include "core/voxel/VoxelVolumeUtil.h"

#include <array>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t kBandPasses = 3;
// A voxel of the drawn surface while the neighbour rule runs: it straddles
// the surface, so its far neighbours do not tell its side (one across a
// corner of the mesh may lie on the other side); it becomes 120 afterwards.
constexpr unsigned char kSurfacePending = MarkerBand + 1;

template <class Visit>
void ForEachVoxelOf(const std::vector<VoxelRunLabeling::Run>& runs, Visit visit)
{
    for (const VoxelRunLabeling::Run& run : runs) {
        for (int32_t i = 0; i < run.length; ++i)
            visit(static_cast<std::size_t>(run.x + i), static_cast<std::size_t>(run.y),
                  static_cast<std::size_t>(run.z));
    }
}

// Visits each voxel of the volume's outer layer once, in a fixed order.
template <class Visit>
void ForEachOuterLayerVoxel(const std::array<std::size_t, 3>& n, Visit visit)
{
    for (std::size_t z = 0; z < n[2]; ++z) {
        const bool zFace = z == 0 || z + 1 == n[2];
        for (std::size_t y = 0; y < n[1]; ++y) {
            // Rows on a face belong to the layer in full, other rows only with their two ends. A 4
            // x 4 x 4 volume has two full planes of 16 and two inner slices of 12, so 56 visits,
            // which is 64 less the inner 8.
            if (zFace || y == 0 || y + 1 == n[1]) {
                for (std::size_t x = 0; x < n[0]; ++x)
                    visit(x, y, z);
                continue;
            }
            visit(0, y, z);
            // In a volume one voxel wide both ends are the same voxel, which is to be visited
            // once.
            if (n[0] > 1)
                visit(n[0] - 1, y, z);
        }
    }
}

} // namespace

BandClassifier::BandClassifier(UCharVolume& markers, FloatVolume& values, float diagonal,
                               VyUI::ProgressStatusBase* progress)
    : m_markers(markers), m_values(values), m_progress(progress), m_diagonal(diagonal)
{
    // The same indices address both volumes: WriteFarValues loops over the extents of the markers
    // while it writes the values.
    if (VolumeExtents(markers) != VolumeExtents(values))
        throw std::invalid_argument("volumes of different extents");
}

void BandClassifier::Classify()
{
    // The surface runs are taken before the mask is inverted and dilated, since the surface can no
    // longer be told from the band afterwards.
    m_surfaceRuns = VoxelRunLabeling(m_markers).GetRuns();

    // With the mask inverted the empty voxels are the set ones, so the labelling below finds the
    // connected empty regions.
    InvertBinaryVolume(m_markers);
    {
        VoxelRunLabeling empty(m_markers);
        empty.Label();
        const auto& runs = empty.GetRuns();
        const auto& labels = empty.GetLabels();
        // Whether each region is outer, decided at its first run.
        std::vector<signed char> outer(static_cast<std::size_t>(empty.GetComponentCount()) + 1, -1);
        // Runs and labels are parallel arrays. The region labelled 1 counts as outer by default;
        // m_regionSide, when set, is asked once per region with the first voxel of its first run,
        // and an empty answer keeps the default. Later runs of the region reuse the decision.
        for (std::size_t r = 0; r < runs.size(); ++r) {
            signed char& decided = outer.at(static_cast<std::size_t>(labels[r]));
            if (decided < 0) {
                bool isOuter = labels[r] == 1;
                if (m_regionSide)
                    isOuter = m_regionSide(static_cast<std::size_t>(runs[r].x), static_cast<std::size_t>(runs[r].y),
                                           static_cast<std::size_t>(runs[r].z))
                                  .value_or(isOuter);
                decided = isOuter ? 1 : 0;
            }
            (decided ? m_outerRuns : m_enclosedRuns).push_back(runs[r]);
        }
    }
    InvertBinaryVolume(m_markers); // 255 on S, 0 elsewhere

    // The band stays off the volume's outer layer: its empty voxels are the
    // air around the body that anchors the outer region's far side.
    {
        const VolumeView<unsigned char> u(m_markers);
        const auto n = VolumeExtents(m_markers);
        std::vector<unsigned char> outerLayer;
        ForEachOuterLayerVoxel(n, [&](std::size_t x, std::size_t y, std::size_t z) { outerLayer.push_back(u(x, y, z)); });
        DilateVoxel(m_markers, kBandPasses, m_progress);
        // The second walk visits the voxels in the order of the first, so a running index puts
        // each saved byte back in its place.
        std::size_t next = 0;
        ForEachOuterLayerVoxel(n, [&](std::size_t x, std::size_t y, std::size_t z) { u(x, y, z) = outerLayer[next++]; });
    }
    m_bandRuns = VoxelRunLabeling(m_markers).GetRuns();

    WriteMarkers();
    WriteFarValues();
    DecideByNeighbours();
    const VolumeView<unsigned char> u(m_markers);
    // This has to wait until DecideByNeighbours is done: a surface voxel already marked MarkerBand
    // would be given a side there.
    ForEachVoxelOf(m_surfaceRuns, [&](std::size_t x, std::size_t y, std::size_t z) { u(x, y, z) = MarkerBand; });
}

void BandClassifier::WriteMarkers()
{
    const VolumeView<unsigned char> u(m_markers);
    // The surface runs and the two lists of empty runs together cover the volume, so no byte of
    // the binary mask survives these three passes.
    ForEachVoxelOf(m_surfaceRuns, [&](std::size_t x, std::size_t y, std::size_t z) { u(x, y, z) = kSurfacePending; });
    ForEachVoxelOf(m_outerRuns, [&](std::size_t x, std::size_t y, std::size_t z) { u(x, y, z) = MarkerOuterFar; });
    ForEachVoxelOf(m_enclosedRuns,
                   [&](std::size_t x, std::size_t y, std::size_t z) { u(x, y, z) = MarkerEnclosedFar; });
    ForEachVoxelOf(m_bandRuns, [&](std::size_t x, std::size_t y, std::size_t z) {
        unsigned char& m = u(x, y, z);
        // The band runs contain the surface as well; the test leaves its pending marker alone and
        // turns only far voxels into band.
        if (m == MarkerEnclosedFar || m == MarkerOuterFar)
            m = MarkerBand;
    });
}

void BandClassifier::WriteFarValues()
{
    const VolumeView<const unsigned char> u(m_markers);
    const VolumeView<float> v(m_values);
    const auto nz = static_cast<std::ptrdiff_t>(u.nz());
#pragma omp parallel for schedule(static)
    // The sign of a far value tells the side, positive for enclosed and negative for outer. Voxels
    // of the band and the surface keep the value they had. Slices are independent, so they can run
    // in parallel.
    for (std::ptrdiff_t z = 0; z < nz; ++z) {
        for (std::size_t y = 0; y < u.ny(); ++y) {
            for (std::size_t x = 0; x < u.nx(); ++x) {
                const unsigned char m = u(x, y, z);
                if (m == MarkerEnclosedFar)
                    v(x, y, z) = m_diagonal;
                else if (m == MarkerOuterFar)
                    v(x, y, z) = -m_diagonal;
            }
        }
    }
}

void BandClassifier::DecideByNeighbours()
{
    // Only the far markers 1 and 250 are counted, and the pass writes neither,
    // so its order does not change its outcome.
    const VolumeView<unsigned char> u(m_markers);
    for (std::size_t z = 0; z < u.nz(); ++z) {
        for (std::size_t y = 0; y < u.ny(); ++y) {
            for (std::size_t x = 0; x < u.nx(); ++x) {
                if (u(x, y, z) != MarkerBand)
                    continue;
                int outer = 0;
                int enclosed = 0;
                for (int dz = -1; dz <= 1; ++dz) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(x) + dx;
                            const std::ptrdiff_t ny = static_cast<std::ptrdiff_t>(y) + dy;
                            const std::ptrdiff_t nz = static_cast<std::ptrdiff_t>(z) + dz;
                            // Neighbours outside the volume are skipped, so a voxel on its
                            // boundary is judged by fewer than 26.
                            if ((dx == 0 && dy == 0 && dz == 0) || !u.Contains(nx, ny, nz))
                                continue;
                            const unsigned char m = u(static_cast<std::size_t>(nx), static_cast<std::size_t>(ny),
                                                      static_cast<std::size_t>(nz));
                            outer += m == MarkerOuterFar;
                            enclosed += m == MarkerEnclosedFar;
                        }
                    }
                }
                // A side is given only when the far neighbours agree: 9 outer and 0 enclosed make
                // the voxel outer near, while 5 outer and 2 enclosed leave it MarkerBand. A voxel
                // deep in the band with no far neighbour also stays MarkerBand, because near
                // markers are not counted and a decision does not spread inwards.
                if (outer > 0 && enclosed == 0)
                    u(x, y, z) = MarkerOuterNear;
                else if (outer == 0 && enclosed > 0)
                    u(x, y, z) = MarkerEnclosedNear;
            }
        }
    }
}
