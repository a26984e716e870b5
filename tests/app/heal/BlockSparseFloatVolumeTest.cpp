#include "app/heal/BlockSparseFloatVolume.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace {

constexpr float kFar = 5.5f;

// A grid whose extents are no multiples of the block edge: the last blocks
// along each axis are cut short.
const std::array<std::size_t, 3> kExtents{13, 9, 17};

// Allocates the blocks that hold one of the voxels, through the block
// predicate.
void AllocateBlocksHolding(BlockSparseFloatVolume& volume, const std::vector<std::array<std::size_t, 3>>& voxels)
{
    volume.AllocateBlocksWhere([&voxels](std::size_t bx, std::size_t by, std::size_t bz) {
        for (const auto& v : voxels)
            if (v[0] / 8 == bx && v[1] / 8 == by && v[2] / 8 == bz)
                return true;
        return false;
    });
}

// Only the blocks asked for are allocated (far value until written); every
// other voxel reads the far value and cannot be written.
TEST(BlockSparseFloatVolume, AllocatesTheBlocksAskedForAndAnswersTheFarValueElsewhere)
{
    BlockSparseFloatVolume volume(kExtents, kFar);
    EXPECT_EQ(volume.Counts(), (std::array<int, 3>{13, 9, 17}));
    EXPECT_EQ(volume.AllocatedBlockCount(), 0u);
    EXPECT_EQ(volume.Get(12, 8, 16), kFar);
    EXPECT_EQ(volume.BlockCounts(), (std::array<std::size_t, 3>{2, 2, 3}));

    // Blocks (0, 0, 0), (1, 0, 1) and the cut-short corner block (1, 1, 2).
    AllocateBlocksHolding(volume, {{0, 0, 0}, {9, 3, 8}, {12, 8, 16}, {1, 2, 3}});
    EXPECT_EQ(volume.AllocatedBlockCount(), 3u);
    EXPECT_EQ(volume.AllocatedBytes(), 3u * 512u * sizeof(float));
    EXPECT_EQ(volume.Get(7, 7, 7), kFar);   // allocated, not yet written
    volume.At(7, 7, 7) = 1.25f;
    volume.At(8, 0, 8) = 2.5f;
    volume.At(12, 8, 16) = 3.75f;
    EXPECT_EQ(volume.Get(7, 7, 7), 1.25f);
    EXPECT_EQ(volume.Get(8, 0, 8), 2.5f);
    EXPECT_EQ(volume.Get(12, 8, 16), 3.75f);
    EXPECT_EQ(volume.Get(8, 0, 0), kFar);   // block (1, 0, 0): none
    EXPECT_THROW(volume.At(8, 0, 0), std::logic_error);
    EXPECT_THROW(volume.At(0, 8, 16), std::logic_error);

    // Allocated again: the old blocks are gone.
    AllocateBlocksHolding(volume, {{12, 8, 0}});
    EXPECT_EQ(volume.AllocatedBlockCount(), 1u);
    EXPECT_EQ(volume.Get(7, 7, 7), kFar);
    EXPECT_EQ(volume.Get(12, 8, 16), kFar);
    EXPECT_THROW(volume.At(7, 7, 7), std::logic_error);

    AllocateBlocksHolding(volume, {});
    EXPECT_EQ(volume.AllocatedBlockCount(), 0u);

    // A failing question leaves no block.
    AllocateBlocksHolding(volume, {{0, 0, 0}});
    EXPECT_THROW(volume.AllocateBlocksWhere([](std::size_t, std::size_t, std::size_t) -> bool {
        throw std::invalid_argument("no answer");
    }),
                 std::invalid_argument);
    EXPECT_EQ(volume.AllocatedBlockCount(), 0u);
    EXPECT_THROW(volume.At(0, 0, 0), std::logic_error);
}

// Every voxel reads its own value, and every slice's flags classify each
// voxel by its own value, across block borders, the cut-short blocks and a
// row of blocks that do not exist, for levels below and above the far value
// and either sign.
TEST(BlockSparseFloatVolume, VoxelsAndSliceFlagsHoldEachVoxelsValue)
{
    BlockSparseFloatVolume volume(kExtents, kFar);
    // Every third voxel, but none in block (0, 1, 1): one block stays out.
    UCharVolume mask = MakeFirstIndexFastestVolume<unsigned char>(kExtents);
    for (std::size_t z = 0; z < kExtents[2]; ++z)
        for (std::size_t y = 0; y < kExtents[1]; ++y)
            for (std::size_t x = 0; x < kExtents[0]; ++x)
                if ((x + 2 * y + 5 * z) % 3 == 0 && !(x < 8 && y >= 8 && z >= 8 && z < 16))
                    mask[x][y][z] = 1;
    volume.AllocateBlocksWhere([](std::size_t bx, std::size_t by, std::size_t bz) {
        return !(bx == 0 && by == 1 && bz == 1);
    });
    EXPECT_EQ(volume.AllocatedBlockCount(), 2u * 2u * 3u - 1u);
    for (std::size_t z = 0; z < kExtents[2]; ++z)
        for (std::size_t y = 0; y < kExtents[1]; ++y)
            for (std::size_t x = 0; x < kExtents[0]; ++x)
                if (mask[x][y][z])
                    volume.At(x, y, z) = static_cast<float>(x + 100 * y + 10000 * z);
    const std::size_t words = VyDicom::FlagWords(static_cast<int>(kExtents[0]));
    std::vector<std::uint64_t> rows(words * kExtents[1]);
    for (std::size_t z = 0; z < kExtents[2]; ++z)
        for (const double iso : {0.5, 1500.0, 2.0 * kFar})
            for (const bool flip : {false, true}) {
                const double g = flip ? -1.0 : 1.0;
                volume.ReadBelowFlags(static_cast<int>(z), iso, flip, rows.data());
                for (std::size_t y = 0; y < kExtents[1]; ++y) {
                    for (std::size_t x = 0; x < kExtents[0]; ++x) {
                        const double expected = mask[x][y][z] ? static_cast<double>(x + 100 * y + 10000 * z) : kFar;
                        ASSERT_EQ(volume.Value(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)),
                                  expected) << x << " " << y << " " << z;
                        ASSERT_EQ(volume.Get(x, y, z), static_cast<float>(expected));
                        const bool below = ((rows[y * words + x / 64] >> (x % 64)) & 1) != 0;
                        ASSERT_EQ(below, g * iso > g * expected) << x << " " << y << " " << z << " " << iso;
                    }
                    for (std::size_t x = kExtents[0]; x < 64 * words; ++x)
                        ASSERT_EQ((rows[y * words + x / 64] >> (x % 64)) & 1, 0u) << "bit beyond the row";
                }
            }
}

} // namespace
