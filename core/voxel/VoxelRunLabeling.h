// VoxelRunLabeling: 6-connected component labelling of the non-zero voxels of
// an 8-bit volume (or of its zero voxels), worked on runs along x instead of
// single voxels.
//
// A run is a maximal stretch of equal non-zero values along x in one row
// (y, z); two different non-zero values that follow each other in a row are
// two runs. Labelling the zero voxels, a run is a maximal stretch of zeros.
// The volume is only read, so a failure leaves it as it was. Runs are
// numbered in storage order (z, then y, then x). Runs that share a face in y
// or z belong to one component, whatever their values; runs touching only
// along an edge or at a corner do not. Components are
// numbered from 1 in run order, so label 1 is the component of the first run.
//
// The runs are taken from the volume at construction (the labelling keeps no
// reference to it); Label may then be called once. Runs, labels and counts
// are 32-bit as the run records are: a volume with an extent of 2^31 or more,
// or with more than 2^31 - 1 runs, is refused with std::length_error "volume
// too large for run labelling" before anything is labelled.
//
// Threads: Label joins the rows of each z slice in parallel (OpenMP, static
// schedule); the object itself is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/voxel/VoxelVolumeAccess.h"

class VoxelRunLabeling
{
public:
    struct Run
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        int32_t length = 0;  // voxels
        int32_t parent = -1; // another run of the same component, -1 for a root
        int32_t mode = 1;    // connectivity mode: 1 = faces in y and z
    };

    // Which voxels are labelled.
    enum class Voxels
    {
        NonZero,
        Zero
    };

    explicit VoxelRunLabeling(const UCharVolume& volume, Voxels voxels = Voxels::NonZero);

    // Labels the runs; returns the number of components.
    int32_t Label();

    const std::vector<Run>& GetRuns() const { return m_runs; }
    // One label per run, from 1; empty before Label.
    const std::vector<int32_t>& GetLabels() const { return m_labels; }
    int32_t GetComponentCount() const { return m_nComponents; }

    // The runs whose label is not 1, in run order.
    std::vector<Run> CollectRunsOutsideLabel() const;

    // Whether two runs share a face in y or z (mode 1).
    static bool Touches(const Run& a, const Run& b);

private:
    void ExtractRuns(const UCharVolume& volume, Voxels voxels);
    // Index range [first, last) of the runs of row (y, z).
    std::size_t RowBegin(std::size_t y, std::size_t z) const { return m_rowIndex[y + m_ny * z]; }
    std::size_t RowEnd(std::size_t y, std::size_t z) const { return m_rowIndex[y + m_ny * z + 1]; }
    // Joins every touching pair of the two rows.
    void JoinRows(std::size_t beginA, std::size_t endA, std::size_t beginB, std::size_t endB);
    int32_t Find(int32_t run);
    void Join(int32_t a, int32_t b);

    std::vector<Run> m_runs;
    std::vector<int32_t> m_labels;
    int32_t m_nComponents = 1;
    std::vector<std::size_t> m_rowIndex; // ny nz + 1 entries
    std::size_t m_nx = 0;
    std::size_t m_ny = 0;
    std::size_t m_nz = 0;
};

// Makes a binary volume a solid once its empty voxels have been labelled:
// every non-zero voxel becomes 255, and so does every voxel of the given
// runs (runs of zeros of this volume, VoxelRunLabeling::Voxels::Zero).
void SolidifyBinaryVolume(UCharVolume& volume, const std::vector<VoxelRunLabeling::Run>& emptyRuns);
