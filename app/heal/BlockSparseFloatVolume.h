// BlockSparseFloatVolume: the healing job's distance volume, holding memory
// only near a surface.
//
// The grid is cut into blocks of kBlock x kBlock x kBlock voxels (the last
// ones along an axis cut short by the grid's end). A block exists only once
// AllocateBlocksWhere has allocated it; it then holds the far value until its
// voxels are written. Every voxel of a block that does not exist reads the
// far value and costs no memory, so a volume whose values differ from the far
// value only near a surface costs memory in proportion to the surface, not to
// the grid. Voxel (x, y, z) is addressed as in the dense volumes (x fastest
// inside a block).
//
// The marching cubes read it through PolygonizeSliceSource: every voxel and
// every slice's flags are exactly those a dense float volume of the same
// voxels would give, so the mesh is the same.
//
// Threads: AllocateBlocksWhere spreads its work over the OpenMP threads and
// returns when it is done; afterwards any threads may read the volume and
// write distinct voxels of allocated blocks at the same time.
#pragma once

#include "core/voxel/VoxelVolumeAccess.h"
#include "volume/polygonize/PolygonizeGrid.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BlockSparseFloatVolume : public VyDicom::PolygonizeSliceSource
{
public:
    static constexpr std::size_t kBlock = 8;

    // No block allocated yet: every voxel reads farValue. std::overflow_error
    // when the grid's voxel or block count does not fit in size_t, its block
    // count not in 32 bits.
    BlockSparseFloatVolume(const std::array<std::size_t, 3>& extents, float farValue);

    // Allocates every block (bx, by, bz) for which `wanted` is true (block
    // (bx, by, bz) holds the voxels kBlock bx ... kBlock bx + kBlock - 1 along
    // x, and so on), each filled with the far value; the blocks held before
    // are dropped. `wanted` is asked once per block, from several threads at
    // once; what it throws is thrown here (the volume then holds no block),
    // std::runtime_error "cannot allocate voxel volume" when the memory
    // cannot be had (the same).
    void AllocateBlocksWhere(const std::function<bool(std::size_t, std::size_t, std::size_t)>& wanted);
    // Blocks along x, y and z.
    const std::array<std::size_t, 3>& BlockCounts() const { return m_blocks; }

    const std::array<std::size_t, 3>& Extents() const { return m_extents; }
    float FarValue() const { return m_far; }
    // Blocks allocated, and the bytes their values take.
    std::size_t AllocatedBlockCount() const { return m_allocated; }
    std::size_t AllocatedBytes() const { return m_allocated * kBlock * kBlock * kBlock * sizeof(float); }

    // The number of block (bx, by, bz) among the allocated ones (0 to
    // AllocatedBlockCount() - 1, in block order), kNoBlock when it was not
    // allocated; the values of an allocated block by its number (kBlock^3,
    // x fastest, then y, then z; the voxels beyond the extents hold the far
    // value).
    static constexpr std::uint32_t kNoBlock = 0xffffffffu;
    std::uint32_t BlockNumber(std::size_t bx, std::size_t by, std::size_t bz) const
    {
        return m_table[bx + m_blocks[0] * (by + m_blocks[1] * bz)];
    }
    const float* BlockValues(std::uint32_t number) const
    {
        return &m_values[std::size_t{number} * kBlock * kBlock * kBlock];
    }

    // The value of voxel (x, y, z), inside the extents.
    float Get(std::size_t x, std::size_t y, std::size_t z) const;
    // The value of voxel (x, y, z) to write; std::logic_error when its block
    // was not allocated.
    float& At(std::size_t x, std::size_t y, std::size_t z);

    // PolygonizeSliceSource. Counts: std::overflow_error "voxel count too
    // large" when an extent does not fit in int. The flags of a slice are
    // read block by block: a row of blocks that do not exist takes the far
    // value's flag at once.
    std::array<int, 3> Counts() const override;
    double Value(int x, int y, int z) const override;
    void ReadBelowFlags(int z, double iso, bool flipSign, std::uint64_t* rows) const override;

private:
    std::size_t BlockOf(std::size_t x, std::size_t y, std::size_t z) const
    {
        return x / kBlock + m_blocks[0] * (y / kBlock + m_blocks[1] * (z / kBlock));
    }
    static std::size_t InBlock(std::size_t x, std::size_t y, std::size_t z)
    {
        return x % kBlock + kBlock * (y % kBlock + kBlock * (z % kBlock));
    }

    std::array<std::size_t, 3> m_extents;
    std::array<std::size_t, 3> m_blocks;   // blocks along each axis
    float m_far;
    std::vector<std::uint32_t> m_table;    // per block: its number in m_values, or kNoBlock
    std::unique_ptr<float[]> m_values;     // the allocated blocks, kBlock^3 values each
    std::size_t m_allocated = 0;
};
