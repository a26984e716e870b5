// OutsideRegion: the voxels of a block-sparse volume that lie above a level
// and are joined to the border of the grid through such voxels: the outside
// of the surface that marching cubes take at that level. The healing job
// keeps only the surface between the outside and the rest, so the inner
// sheets of cavities and of the holes the offset closes are never made.
//
// Two voxels above the level are joined when they share a face or an edge
// (the 18 nearest voxels), never through a corner alone: that is how the
// marching cubes' case table joins a cell's corners above the level (across
// a face whose other two corners lie below, never across the cell's centre
// alone), so two voxels above the level are joined exactly when no sheet of
// the surface lies between them. "Above" is what the cells take it for: a
// value the level does not exceed.
//
// The region is found once, on construction: from the border, block by
// block (a block that does not exist holds the far value everywhere and is
// taken whole), the voxels of a block by bit masks. Reading it afterwards may
// happen on any number of threads; it refers to the volume, which must
// outlive it and not change.
#pragma once

#include "volume/polygonize/PolygonizeGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BlockSparseFloatVolume;

class OutsideRegion
{
public:
    OutsideRegion(const BlockSparseFloatVolume& volume, double level);

    // Whether voxel (x, y, z) (inside the extents) is outside.
    bool IsOutside(std::size_t x, std::size_t y, std::size_t z) const;
    // The outside voxels of slice z as rows of flags (the layout of
    // PolygonizeSliceSource::ReadBelowFlags).
    void ReadSlice(int z, std::uint64_t* rows) const;

private:
    // A block's voxels: bit x + 8 y of word z.
    using Mask = std::array<std::uint64_t, 8>;

    const BlockSparseFloatVolume& m_volume;
    std::vector<std::uint8_t> m_taken;   // per block that does not exist: 1 when outside
    std::vector<Mask> m_outside;         // per allocated block, by its number
};

// The volume as marching cubes read it, keeping only the surface that faces
// the outside region. Both must outlive it.
class OuterSurfaceSource : public VyDicom::PolygonizeSliceSource
{
public:
    OuterSurfaceSource(const BlockSparseFloatVolume& volume, const OutsideRegion& outside)
        : m_volume(volume), m_outside(outside)
    {
    }

    std::array<int, 3> Counts() const override;
    double Value(int x, int y, int z) const override;
    void ReadBelowFlags(int z, double iso, bool flipSign, std::uint64_t* rows) const override;
    bool ReadKeptFlags(int z, std::uint64_t* rows) const override;

private:
    const BlockSparseFloatVolume& m_volume;
    const OutsideRegion& m_outside;
};
