// BandClassifier: the region classification of the distance voxel. It turns
// an 8-bit surface volume (non-zero on the drawn surface S, 0 empty) into the
// region markers below, in place, and writes the far values of the float
// volume.
//
//   1   MarkerEnclosedFar   empty, not connected to the outer region, off the band  (+D)
//   60  MarkerEnclosedNear  band voxel decided to be enclosed                       (+)
//   120 MarkerBand          band voxel whose sign is not decided yet
//   180 MarkerOuterNear     band voxel decided to be outer                          (-)
//   250 MarkerOuterFar      empty voxel of the outer region, off the band           (-D)
//
// The outer region is the set of empty voxels face-connected to the first
// empty voxel in storage order; the band is S grown by three dilation passes.
// With a region side given (SetRegionSide), each face-connected empty region
// is asked about through its first voxel: true makes it outer, false
// enclosed, nothing leaves the rule above. The drawn surface may cut the
// empty space into several regions (where a thin margin lets it reach the
// volume's border) that all lie outside the mesh.
// Band voxels off the drawn surface whose 26 neighbours show only outer-far
// (only enclosed-far) markers become 180 (60); the rest, and every voxel of
// the drawn surface (it straddles the surface: a far neighbour across a
// corner of the mesh may lie on the other side), stay 120 for the sign
// decision. The
// float volume gets +D at 1, -D at 250 and keeps its values elsewhere.
//
// Runs on the calling thread (the inversions, the labelling and the dilation
// use OpenMP inside); the stop request is not consulted. Throws
// std::invalid_argument when the two volumes differ in extents.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/voxel/VoxelRunLabeling.h"
#include "core/voxel/VoxelVolumeAccess.h"

namespace VyUI {
class ProgressStatusBase;
}

enum DistanceVoxelMarker : unsigned char
{
    MarkerEnclosedFar = 1,
    MarkerEnclosedNear = 60,
    MarkerBand = 120,
    MarkerOuterNear = 180,
    MarkerOuterFar = 250,
};

class BandClassifier
{
public:
    BandClassifier(UCharVolume& markers, FloatVolume& values, float diagonal, VyUI::ProgressStatusBase* progress);

    // Whether the empty region holding voxel (i, j, k) is outer (true) or
    // enclosed (false); nothing when that cannot be told.
    using RegionSide = std::function<std::optional<bool>(std::size_t, std::size_t, std::size_t)>;
    void SetRegionSide(RegionSide side) { m_regionSide = std::move(side); }

    void Classify();

private:
    void WriteMarkers();
    void WriteFarValues();
    void DecideByNeighbours();

    UCharVolume& m_markers;
    FloatVolume& m_values;
    VyUI::ProgressStatusBase* m_progress;
    std::vector<VoxelRunLabeling::Run> m_surfaceRuns;
    std::vector<VoxelRunLabeling::Run> m_outerRuns;
    std::vector<VoxelRunLabeling::Run> m_enclosedRuns;
    std::vector<VoxelRunLabeling::Run> m_bandRuns;
    float m_diagonal;
    RegionSide m_regionSide;
};
