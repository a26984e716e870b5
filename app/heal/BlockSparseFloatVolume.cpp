/*
 * Maps each voxel to a block through m_table, which has one entry per block of the grid, and from
 * there to a float in m_values. The constructor sizes the table with no block present, and
 * AllocateBlocksWhere fills both the table and the values. At can only write after that, while the
 * readers answer with the far value wherever the table has no block. ReadBelowFlags walks the
 * table itself, a block at a time, and must agree with what Value returns voxel by voxel.
 */
#include "app/heal/BlockSparseFloatVolume.h"

#include "core/base/ParallelExceptionTrap.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <new>
#include <stdexcept>

namespace {

constexpr std::size_t kBlockValues =
    BlockSparseFloatVolume::kBlock * BlockSparseFloatVolume::kBlock * BlockSparseFloatVolume::kBlock;

} // namespace

BlockSparseFloatVolume::BlockSparseFloatVolume(const std::array<std::size_t, 3>& extents, float farValue)
    : m_extents(extents), m_far(farValue)
{
    // Called for its check: the products below rely on the voxel count fitting.
    CheckedVolumeByteSize(extents, sizeof(float));
    // Rounds up, so an extent of 17 gives (17 + 7) / 8 = 3 blocks, the last with one voxel layer
    // inside the grid.
    for (int i = 0; i < 3; ++i)
        m_blocks[i] = (extents[i] + kBlock - 1) / kBlock;
    // The block count is below the voxel count, which fits in size_t.
    const std::size_t blocks = m_blocks[0] * m_blocks[1] * m_blocks[2];
    // Block numbers must stay below kNoBlock, which the table reserves for an absent block.
    if (blocks >= kNoBlock)
        throw std::overflow_error("too many blocks in the volume");
    try {
        m_table.assign(blocks, kNoBlock);
    } catch (const std::bad_alloc&) {
        ThrowCannotAllocateVolume();
    }
}

void BlockSparseFloatVolume::AllocateBlocksWhere(const std::function<bool(std::size_t, std::size_t, std::size_t)>& wanted)
{
    // Frees the old blocks before the new ones are allocated, so both are never held together. The
    // table is cleared too, or its entries would point into freed values.
    m_values.reset();
    m_allocated = 0;
    std::fill(m_table.begin(), m_table.end(), kNoBlock);

    // Which blocks are wanted: each thread asks for the blocks of its layers
    // of blocks (0 or 1 in the table), then they are numbered in block order,
    // so the layout does not depend on the threads.
    const auto layers = static_cast<std::ptrdiff_t>(m_blocks[2]);
    // An exception may not leave an OpenMP region, so the trap holds it until the loop has ended.
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t layer = 0; layer < layers; ++layer) {
        trap.Run([&] {
            const auto bz = static_cast<std::size_t>(layer);
            for (std::size_t by = 0; by < m_blocks[1]; ++by)
                for (std::size_t bx = 0; bx < m_blocks[0]; ++bx)
                    if (wanted(bx, by, bz))
                        m_table[bx + m_blocks[0] * (by + m_blocks[1] * bz)] = 1;
        });
    }
    // The marks of 1 left by the other threads would otherwise be read as block number 1, with no
    // values behind it.
    if (trap.HasFailed()) {
        std::fill(m_table.begin(), m_table.end(), kNoBlock);
        trap.Rethrow();
    }
    std::size_t count = 0;
    // Turns marks into numbers in place: 1, none, 1 becomes 0, none, 1.
    for (std::uint32_t& entry : m_table)
        entry = entry == 1 ? static_cast<std::uint32_t>(count++) : kNoBlock;

    try {
        // The floats are left uninitialised here, so that the parallel fill below is what first
        // touches them.
        m_values.reset(new float[count * kBlockValues]);
    } catch (const std::bad_alloc&) {
        std::fill(m_table.begin(), m_table.end(), kNoBlock);
        ThrowCannotAllocateVolume();
    }
    m_allocated = count;
    // The first touch of the blocks on all threads.
    float* const values = m_values.get();
    const auto blocks = static_cast<std::ptrdiff_t>(count);
    const float far = m_far;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t b = 0; b < blocks; ++b)
        std::fill_n(values + static_cast<std::size_t>(b) * kBlockValues, kBlockValues, far);
}

float BlockSparseFloatVolume::Get(std::size_t x, std::size_t y, std::size_t z) const
{
    const std::uint32_t block = m_table[BlockOf(x, y, z)];
    // With block number 3, voxel (9, 0, 0) is at 3 * 512 + 1 = 1537.
    return block == kNoBlock ? m_far : m_values[block * kBlockValues + InBlock(x, y, z)];
}

float& BlockSparseFloatVolume::At(std::size_t x, std::size_t y, std::size_t z)
{
    const std::uint32_t block = m_table[BlockOf(x, y, z)];
    // An absent block has no storage of its own to refer to; m_far stands for all such voxels at
    // once.
    if (block == kNoBlock)
        throw std::logic_error("a voxel outside the allocated blocks was written");
    return m_values[block * kBlockValues + InBlock(x, y, z)];
}

std::array<int, 3> BlockSparseFloatVolume::Counts() const
{
    std::array<int, 3> counts{};
    for (int i = 0; i < 3; ++i) {
        if (m_extents[i] > static_cast<std::size_t>(INT_MAX))
            throw std::overflow_error("voxel count too large");
        counts[i] = static_cast<int>(m_extents[i]);
    }
    return counts;
}

double BlockSparseFloatVolume::Value(int x, int y, int z) const
{
    return VyDicom::ReadGridValue(Get(static_cast<std::size_t>(x), static_cast<std::size_t>(y),
                                      static_cast<std::size_t>(z)));
}

void BlockSparseFloatVolume::ReadBelowFlags(int z, double iso, bool flipSign, std::uint64_t* rows) const
{
    const std::size_t nx = m_extents[0];
    const std::size_t ny = m_extents[1];
    const std::size_t words = VyDicom::FlagWords(static_cast<int>(nx));
    const auto zz = static_cast<std::size_t>(z);
    // Negating both sides turns "below iso" into "above iso" with one comparison. A value equal to
    // iso gives 0 either way.
    const double g = flipSign ? -1.0 : 1.0;
    const double gIso = g * iso;
    // Every voxel first as the far value; then the blocks that exist, a
    // block's layer at a time (a row of a block lies within one word).
    static_assert(64 % kBlock == 0);
    const bool farBelow = gIso > g * VyDicom::ReadGridValue(m_far);
    for (std::size_t y = 0; y < ny; ++y) {
        std::uint64_t* out = rows + y * words;
        std::fill(out, out + words, farBelow ? ~std::uint64_t(0) : std::uint64_t(0));
        // Clears the bits past the row's end: nx = 70 leaves 6 bits, 63, in the last word. A
        // multiple of 64 is left out because the mask would then be 0 and wipe a full word.
        if (farBelow && nx % 64 != 0)
            out[words - 1] = (std::uint64_t(1) << (nx % 64)) - 1;
    }
    for (std::size_t by = 0; by < m_blocks[1]; ++by) {
        const std::uint32_t* table = &m_table[m_blocks[0] * (by + m_blocks[1] * (zz / kBlock))];
        const std::size_t y0 = by * kBlock;
        const std::size_t y1 = std::min(ny, y0 + kBlock);
        for (std::size_t bx = 0; bx < m_blocks[0]; ++bx) {
            if (table[bx] == kNoBlock)
                continue;
            const std::size_t x0 = bx * kBlock;
            const std::size_t length = std::min(kBlock, nx - x0);
            // Clears just this block's bits, which may hold the far flag: x0 = 8 and length 8
            // clear bits 8 to 15.
            const std::uint64_t keep = ~(((std::uint64_t(1) << length) - 1) << (x0 % 64));
            // Start of the slice's layer within the block: z = 10 is layer 2, 128 floats in.
            const float* layer = &m_values[table[bx] * kBlockValues + kBlock * kBlock * (zz % kBlock)];
            for (std::size_t y = y0; y < y1; ++y) {
                const float* values = layer + kBlock * (y - y0);
                std::uint64_t bits = 0;
                for (std::size_t i = 0; i < length; ++i)
                    if (gIso > g * VyDicom::ReadGridValue(values[i]))
                        bits |= std::uint64_t(1) << i;
                std::uint64_t& word = rows[y * words + x0 / 64];
                word = (word & keep) | bits << (x0 % 64);
            }
        }
    }
}
