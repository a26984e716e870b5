#include "app/heal/OutsideRegion.h"

#include "app/heal/BlockSparseFloatVolume.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

constexpr float kFar = 10.0f;
constexpr double kLevel = 1.0;

// A block-sparse volume and the same values as a dense array.
struct Volumes
{
    BlockSparseFloatVolume sparse;
    std::vector<float> dense;

    explicit Volumes(const std::array<std::size_t, 3>& extents)
        : sparse(extents, kFar), dense(extents[0] * extents[1] * extents[2], kFar)
    {
    }
    const std::array<std::size_t, 3>& Extents() const { return sparse.Extents(); }
    std::size_t Index(std::size_t x, std::size_t y, std::size_t z) const
    {
        return x + Extents()[0] * (y + Extents()[1] * z);
    }
    // Sets a voxel of an allocated block.
    void Set(std::size_t x, std::size_t y, std::size_t z, float value)
    {
        sparse.At(x, y, z) = value;
        dense[Index(x, y, z)] = value;
    }
};

// The outside by a flood of every voxel: from the border's voxels above the
// level through voxels above it that share a face or an edge.
std::vector<char> FloodEveryVoxel(const Volumes& volumes)
{
    const std::array<std::size_t, 3>& n = volumes.Extents();
    std::vector<char> outside(volumes.dense.size(), 0);
    std::deque<std::size_t> queue;
    const auto above = [&](std::size_t i) { return !(kLevel > static_cast<double>(volumes.dense[i])); };
    for (std::size_t z = 0; z < n[2]; ++z)
        for (std::size_t y = 0; y < n[1]; ++y)
            for (std::size_t x = 0; x < n[0]; ++x) {
                const bool border = x == 0 || y == 0 || z == 0 || x + 1 == n[0] || y + 1 == n[1] || z + 1 == n[2];
                const std::size_t i = volumes.Index(x, y, z);
                if (border && above(i)) {
                    outside[i] = 1;
                    queue.push_back(i);
                }
            }
    while (!queue.empty()) {
        const std::size_t i = queue.front();
        queue.pop_front();
        const long x = static_cast<long>(i % n[0]);
        const long y = static_cast<long>(i / n[0] % n[1]);
        const long z = static_cast<long>(i / (n[0] * n[1]));
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int moved = (dx != 0) + (dy != 0) + (dz != 0);
                    if (moved == 0 || moved == 3)
                        continue;
                    const long X = x + dx, Y = y + dy, Z = z + dz;
                    if (X < 0 || Y < 0 || Z < 0 || X >= static_cast<long>(n[0]) || Y >= static_cast<long>(n[1]) ||
                        Z >= static_cast<long>(n[2]))
                        continue;
                    const std::size_t j = volumes.Index(static_cast<std::size_t>(X), static_cast<std::size_t>(Y),
                                                        static_cast<std::size_t>(Z));
                    if (!outside[j] && above(j)) {
                        outside[j] = 1;
                        queue.push_back(j);
                    }
                }
    }
    return outside;
}

// Every voxel's answer and every slice's rows against the flood of every
// voxel; the bits beyond a row's end clear.
void ExpectTheFloodsAnswers(const Volumes& volumes, const OutsideRegion& region)
{
    const std::vector<char> expected = FloodEveryVoxel(volumes);
    const std::array<std::size_t, 3>& n = volumes.Extents();
    const std::size_t words = VyDicom::FlagWords(static_cast<int>(n[0]));
    std::vector<std::uint64_t> rows(words * n[1]);
    for (std::size_t z = 0; z < n[2]; ++z) {
        region.ReadSlice(static_cast<int>(z), rows.data());
        for (std::size_t y = 0; y < n[1]; ++y)
            for (std::size_t x = 0; x < 64 * words; ++x) {
                const bool bit = ((rows[y * words + x / 64] >> (x % 64)) & 1) != 0;
                if (x >= n[0]) {
                    ASSERT_FALSE(bit) << "a bit beyond the row";
                    continue;
                }
                const bool want = expected[volumes.Index(x, y, z)] != 0;
                ASSERT_EQ(region.IsOutside(x, y, z), want) << x << " " << y << " " << z;
                ASSERT_EQ(bit, want) << x << " " << y << " " << z;
            }
    }
}

// The region is the flood of every voxel, on grids of any extents (blocks
// cut short at the ends), with blocks missing here and there and voxels
// below the level scattered, in walls, or at exactly the level (above).
TEST(OutsideRegion, IsTheFloodOfEveryVoxelThroughFacesAndEdges)
{
    std::mt19937 random(11);
    for (int round = 0; round < 60; ++round) {
        const std::array<std::size_t, 3> extents{1 + random() % 27, 1 + random() % 27, 1 + random() % 27};
        SCOPED_TRACE(::testing::Message() << "round " << round << ": " << extents[0] << " x " << extents[1] << " x "
                                          << extents[2]);
        Volumes volumes(extents);
        volumes.sparse.AllocateBlocksWhere([&](std::size_t, std::size_t, std::size_t) { return random() % 10 < 7; });
        const int kind = round % 3;
        const double density = (random() % 100) / 100.0;
        for (std::size_t z = 0; z < extents[2]; ++z)
            for (std::size_t y = 0; y < extents[1]; ++y)
                for (std::size_t x = 0; x < extents[0]; ++x) {
                    if (volumes.sparse.BlockNumber(x / 8, y / 8, z / 8) == BlockSparseFloatVolume::kNoBlock)
                        continue;
                    float value = 2.0f;
                    if (kind == 0)
                        value = random() % 1000 < density * 1000 ? 0.5f : 2.0f;
                    else if (kind == 1)
                        value = (x + y + z) % 3 == 0 || random() % 10 < 3 ? 0.5f : static_cast<float>(kLevel);
                    else
                        value = std::fabs(std::hypot(x - 12.0, y - 11.0, z - 13.0) - 7.0) < 1.5 ? 0.5f : 3.0f;
                    volumes.Set(x, y, z, value);
                }
        ExpectTheFloodsAnswers(volumes, OutsideRegion(volumes.sparse, kLevel));
    }
}

// As the healing job's volumes are: most blocks missing (the far value
// everywhere in them), the others holding a sheet below the level, on grids
// cut short at the ends. The missing blocks next to each other are taken
// together; the region is still the flood of every voxel.
TEST(OutsideRegion, WithMostBlocksMissingIsTheFloodOfEveryVoxel)
{
    std::mt19937 random(5);
    for (const int allocatedPercent : {5, 20, 40})
        for (int round = 0; round < 8; ++round) {
            const std::array<std::size_t, 3> extents{9 + random() % 40, 9 + random() % 40, 9 + random() % 40};
            SCOPED_TRACE(::testing::Message() << allocatedPercent << " % of the blocks, round " << round << ": "
                                              << extents[0] << " x " << extents[1] << " x " << extents[2]);
            Volumes volumes(extents);
            volumes.sparse.AllocateBlocksWhere(
                [&](std::size_t, std::size_t, std::size_t) { return static_cast<int>(random() % 100) < allocatedPercent; });
            const double cx = double(random() % extents[0]), cy = double(random() % extents[1]),
                         cz = double(random() % extents[2]);
            for (std::size_t z = 0; z < extents[2]; ++z)
                for (std::size_t y = 0; y < extents[1]; ++y)
                    for (std::size_t x = 0; x < extents[0]; ++x)
                        if (volumes.sparse.BlockNumber(x / 8, y / 8, z / 8) != BlockSparseFloatVolume::kNoBlock)
                            volumes.Set(x, y, z,
                                        std::fabs(std::hypot(x - cx, y - cy, z - cz) - 6.0) < 1.2 || random() % 20 == 0
                                            ? 0.5f
                                            : 2.0f);
            ExpectTheFloodsAnswers(volumes, OutsideRegion(volumes.sparse, kLevel));
        }
}

// Inside a wall of voxels below the level, a cavity joins the outside
// through a gap of one voxel that shares an edge with the cavity's voxel
// (the cells keep two such corners on one side of the surface), not through
// one that shares a corner only (the cells cut them apart).
TEST(OutsideRegion, AGapJoinsThroughAnEdgeButNotThroughACornerOnly)
{
    for (const bool edge : {true, false}) {
        SCOPED_TRACE(edge ? "edge" : "corner");
        Volumes volumes({20, 20, 20});
        volumes.sparse.AllocateBlocksWhere([](std::size_t, std::size_t, std::size_t) { return true; });
        // A solid cube 4 .. 15 with a cavity 8 .. 11 inside.
        for (std::size_t z = 4; z < 16; ++z)
            for (std::size_t y = 4; y < 16; ++y)
                for (std::size_t x = 4; x < 16; ++x) {
                    const bool cavity = x >= 8 && x < 12 && y >= 8 && y < 12 && z >= 8 && z < 12;
                    volumes.Set(x, y, z, cavity ? 2.0f : 0.5f);
                }
        // A channel of voxels above the level from the cavity's voxel
        // (8, 8, 8) out along -x, starting at (7, 7, 8) (an edge away) or at
        // (7, 7, 7) (a corner away).
        const std::size_t z = edge ? 8 : 7;
        for (std::size_t x = 0; x <= 7; ++x)
            volumes.Set(x, 7, z, 2.0f);
        const OutsideRegion region(volumes.sparse, kLevel);
        EXPECT_TRUE(region.IsOutside(7, 7, z));
        EXPECT_EQ(region.IsOutside(10, 10, 10), edge);
        ExpectTheFloodsAnswers(volumes, region);
    }
}

// A volume without blocks is outside everywhere; a far value below the level
// has no outside to give.
TEST(OutsideRegion, WithoutBlocksEverythingIsOutside)
{
    Volumes volumes({9, 17, 3});
    const OutsideRegion region(volumes.sparse, kLevel);
    EXPECT_TRUE(region.IsOutside(4, 16, 1));
    ExpectTheFloodsAnswers(volumes, region);
    EXPECT_THROW(OutsideRegion(volumes.sparse, 2.0 * kFar), std::invalid_argument);
}

} // namespace
