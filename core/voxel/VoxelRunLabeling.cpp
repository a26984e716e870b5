/*
 * Splits a volume into runs along x and groups them with a union-find whose links are stored in
 * the runs themselves. The constructor fills the run list and a row index into it; Label joins the
 * runs of neighbouring rows, first within slices and then between them, and numbers the roots.
 * CollectRunsOutsideLabel reads those labels, so it gives an empty list until Label has run.
 * SolidifyBinaryVolume can then fill the collected runs of zeros.
 */
#include "core/voxel/VoxelRunLabeling.h"

#include <limits>
#include <stdexcept>

namespace {

// Run indices are stored as int32_t in the parent links, and labels have the same width.
constexpr std::size_t kMaxIndex = static_cast<std::size_t>(std::numeric_limits<int32_t>::max());

[[noreturn]] void ThrowTooLarge()
{
    throw std::length_error("volume too large for run labelling");
}

// The last x of a run.
int64_t RunEnd(const VoxelRunLabeling::Run& run)
{
    return static_cast<int64_t>(run.x) + run.length - 1;
}

bool OverlapInX(const VoxelRunLabeling::Run& a, const VoxelRunLabeling::Run& b)
{
    // Both ends are inclusive, so runs covering 0-2 and 3-5 do not overlap: 3 <= 2 fails.
    return a.x <= RunEnd(b) && b.x <= RunEnd(a);
}

} // namespace

VoxelRunLabeling::VoxelRunLabeling(const UCharVolume& volume, Voxels voxels)
{
    ExtractRuns(volume, voxels);
}

void VoxelRunLabeling::ExtractRuns(const UCharVolume& volume, Voxels voxels)
{
    const bool zeros = voxels == Voxels::Zero;
    const VolumeView<const unsigned char> v(volume);
    m_nx = v.nx();
    m_ny = v.ny();
    m_nz = v.nz();
    if (m_nx > kMaxIndex || m_ny > kMaxIndex || m_nz > kMaxIndex)
        ThrowTooLarge();
    m_runs.clear();
    m_rowIndex.clear();
    m_rowIndex.reserve(m_ny * m_nz + 1);
    for (std::size_t z = 0; z < m_nz; ++z) {
        for (std::size_t y = 0; y < m_ny; ++y) {
            // Stored before the row is scanned, so a row without runs has the same begin and end.
            // Rows are pushed with y fastest, as RowBegin's y + ny z expects.
            m_rowIndex.push_back(m_runs.size());
            std::size_t x = 0;
            while (x < m_nx) {
                const unsigned char value = v(x, y, z);
                std::size_t end = x + 1;
                while (end < m_nx && v(end, y, z) == value)
                    ++end;
                // Keeps zero stretches or non-zero ones, as asked. For non-zero voxels the row 0 5
                // 5 7 gives the runs x = 1, length 2 and x = 3, length 1.
                if ((value == 0) == zeros) {
                    if (m_runs.size() >= kMaxIndex)
                        ThrowTooLarge();
                    Run run;
                    run.x = static_cast<int32_t>(x);
                    run.y = static_cast<int32_t>(y);
                    run.z = static_cast<int32_t>(z);
                    run.length = static_cast<int32_t>(end - x);
                    m_runs.push_back(run);
                }
                x = end;
            }
        }
    }
    // The closing entry serves as RowEnd of the last row.
    m_rowIndex.push_back(m_runs.size());
}

bool VoxelRunLabeling::Touches(const Run& a, const Run& b)
{
    const int64_t dy = static_cast<int64_t>(a.y) - b.y;
    const int64_t dz = static_cast<int64_t>(a.z) - b.z;
    // A step in both y and z leaves at most a shared edge, which does not connect.
    if (dy < -1 || dy > 1 || dz < -1 || dz > 1 || (dy != 0 && dz != 0))
        return false;
    return OverlapInX(a, b);
}

int32_t VoxelRunLabeling::Find(int32_t run)
{
    // Path halving: the roots, always the smallest index of their component,
    // stay what they are, so the labels do not depend on it.
    while (m_runs[run].parent != -1) {
        const int32_t parent = m_runs[run].parent;
        const int32_t grandParent = m_runs[parent].parent;
        // Copying the -1 of a root would make this run a root itself and cut it off from its
        // component. For the chain 5 -> 3 -> 1, Find(5) links 5 directly to 1.
        if (grandParent != -1)
            m_runs[run].parent = grandParent;
        run = parent;
    }
    return run;
}

void VoxelRunLabeling::Join(int32_t a, int32_t b)
{
    if (!Touches(m_runs[a], m_runs[b]))
        return;
    const int32_t rootA = Find(a);
    const int32_t rootB = Find(b);
    if (rootA == rootB)
        return;
    // The smaller index always becomes the root, so links point only to lower indices and cannot
    // form a cycle; Label's numbering relies on this.
    if (rootA < rootB)
        m_runs[rootB].parent = rootA;
    else
        m_runs[rootA].parent = rootB;
}

void VoxelRunLabeling::JoinRows(std::size_t beginA, std::size_t endA, std::size_t beginB, std::size_t endB)
{
    // Both rows are sorted by x and their runs do not overlap one another, so
    // one sweep meets every overlapping pair.
    std::size_t i = beginA;
    std::size_t j = beginB;
    while (i < endA && j < endB) {
        const Run& a = m_runs[i];
        const Run& b = m_runs[j];
        if (OverlapInX(a, b))
            Join(static_cast<int32_t>(i), static_cast<int32_t>(j));
        // Moves past the run that ends first, since the other may still meet the next one. With
        // 0-5 against 1-2 and 4-8, the first run is joined to both before it is left.
        if (RunEnd(a) <= RunEnd(b))
            ++i;
        else
            ++j;
    }
}

int32_t VoxelRunLabeling::Label()
{
    const auto nz = static_cast<std::ptrdiff_t>(m_nz);
    // Joins inside one slice only link runs of that slice.
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t z = 0; z < nz; ++z) {
        // Find shortens links while it reads, which is safe across threads only while no link
        // leaves its slice; the joins between slices therefore follow afterwards, on one thread.
        for (std::size_t y = 0; y + 1 < m_ny; ++y)
            JoinRows(RowBegin(y, z), RowEnd(y, z), RowBegin(y + 1, z), RowEnd(y + 1, z));
    }
    // Between slices only the same row can share a face: rows y +- 1 of the
    // next slice touch along an edge at most.
    for (std::size_t z = 0; z + 1 < m_nz; ++z) {
        for (std::size_t y = 0; y < m_ny; ++y)
            JoinRows(RowBegin(y, z), RowEnd(y, z), RowBegin(y, z + 1), RowEnd(y, z + 1));
    }
    m_labels.assign(m_runs.size(), 0);
    int32_t count = 0;
    for (std::size_t r = 0; r < m_runs.size(); ++r) {
        const int32_t root = Find(static_cast<int32_t>(r));
        // A root has the lowest index of its component, so its label is already set when the other
        // members are reached. Roots 0, 1, 0, 1 give labels 1, 2, 1, 2.
        m_labels[r] = root == static_cast<int32_t>(r) ? ++count : m_labels[root];
    }
    m_nComponents = count;
    return count;
}

std::vector<VoxelRunLabeling::Run> VoxelRunLabeling::CollectRunsOutsideLabel() const
{
    std::vector<Run> result;
    for (std::size_t r = 0; r < m_labels.size(); ++r) {
        if (m_labels[r] != 1)
            result.push_back(m_runs[r]);
    }
    return result;
}

void SolidifyBinaryVolume(UCharVolume& volume, const std::vector<VoxelRunLabeling::Run>& emptyRuns)
{
    unsigned char* data = volume.data();
    // Every element is treated alike, so this pass can walk the memory directly, whatever the
    // storage order.
    const auto count = static_cast<std::ptrdiff_t>(volume.num_elements());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (data[i] != 0)
            data[i] = 255;
    const VolumeView<unsigned char> v(volume);
    // The runs hold x, y, z positions, so they are written through the view; they must come from a
    // volume of the same extents.
    for (const VoxelRunLabeling::Run& run : emptyRuns) {
        for (int32_t i = 0; i < run.length; ++i)
            v(static_cast<std::size_t>(run.x + i), static_cast<std::size_t>(run.y), static_cast<std::size_t>(run.z)) =
                255;
    }
}
