/*
 * Flood-fills a block-sparse volume from the border of the grid through the voxels at or above a
 * level, and answers queries from the result. The OutsideRegion constructor does all the
 * searching: it turns the voxels above the level into bit masks, seeds the ones on the border,
 * then takes blocks from a queue, grows each until nothing changes and hands what it gained to the
 * blocks around it. The result lives in m_outside for allocated blocks and in m_taken for blocks
 * that do not exist; IsOutside and ReadSlice only look it up. OuterSurfaceSource offers those
 * slices beside the volume's own values.
 */
#include "app/heal/OutsideRegion.h"

#include "app/heal/BlockSparseFloatVolume.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <stdexcept>

namespace {

constexpr std::size_t kBlock = BlockSparseFloatVolume::kBlock;
static_assert(kBlock == 8, "a block's layer is one 64-bit word");

using Mask = std::array<std::uint64_t, 8>;

// Voxel (x, y) of a layer is bit x + 8 y, so each byte is a row along x, and shifting by 1 steps
// along x, by 8 along y.
constexpr std::uint64_t kColumn0 = 0x0101010101010101ull;   // x = 0 of a layer
constexpr std::uint64_t kColumn7 = kColumn0 << 7;
constexpr std::uint64_t kRow0 = 0xffull;                    // y = 0 of a layer
constexpr std::uint64_t kRow7 = kRow0 << 56;

// A layer's bits with their neighbours along x, along y, and both (the
// nearest eight in the layer), each with itself.
std::uint64_t SpreadX(std::uint64_t m)
{
    // A shift by 1 carries x = 7 of one row into x = 0 of the next (bit 7 to bit 8), and the other
    // way round. Clearing the column that receives the carry keeps the rows apart.
    return m | ((m << 1) & ~kColumn0) | ((m >> 1) & ~kColumn7);
}
std::uint64_t SpreadY(std::uint64_t m)
{
    // No masks here: a shift by 8 pushes the first or last row out of the word, which is right, as
    // that neighbour lies in another block.
    return m | (m << 8) | (m >> 8);
}
std::uint64_t Spread4(std::uint64_t m)
{
    return SpreadX(m) | (m << 8) | (m >> 8);
}
std::uint64_t Spread8(std::uint64_t m)
{
    // Spreading along y what has already spread along x brings in the diagonals: bit 9 (x = 1, y =
    // 1) becomes bits 0-2, 8-10 and 16-18.
    return SpreadY(SpreadX(m));
}

bool IsEmpty(const Mask& m)
{
    std::uint64_t any = 0;
    for (std::uint64_t layer : m)
        any |= layer;
    return any == 0;
}

// The voxels of a block the grid holds (the last blocks along an axis are
// cut short).
Mask ValidVoxels(std::size_t ex, std::size_t ey, std::size_t ez)
{
    // With ex = 3 and ey = 2 the row is 0x07 and the layer 0x0707. The arguments must not exceed
    // 8, since ez indexes the eight words of the mask.
    const std::uint64_t row = ex >= 8 ? kRow0 : (std::uint64_t(1) << ex) - 1;
    std::uint64_t layer = 0;
    for (std::size_t y = 0; y < ey; ++y)
        layer |= row << (8 * y);
    Mask mask{};
    for (std::size_t z = 0; z < ez; ++z)
        mask[z] = layer;
    return mask;
}

// What a block's voxels in `from` reach of the block at offset (dx, dy, dz)
// (each -1, 0 or 1, at most two of them not 0) through shared faces and
// edges, as voxels of that block.
Mask Reach(const Mask& from, int dx, int dy, int dz)
{
    // Example: voxel (7, 3, 2) is bit 31 of word 2. For the block at dx = 1, sideX moves it to bit
    // 24 (x = 0, y = 3), SpreadY adds bits 16 and 32, and words 1 and 3 get bit 24 alone: five
    // voxels, none of them touched through a corner only.
    Mask to{};
    // The side of `from` that faces the other block, as bits of the other
    // block's facing side.
    const auto sideX = [](std::uint64_t layer, int d) {
        // Going up in x, column 7 lands on column 0 of the next block; going down, column 0 lands
        // on column 7. Callers skip this for d = 0, which would be taken for a step down.
        return d > 0 ? (layer & kColumn7) >> 7 : (layer & kColumn0) << 7;
    };
    const auto sideY = [](std::uint64_t layer, int d) {
        return d > 0 ? (layer & kRow7) >> 56 : (layer & kRow0) << 56;
    };
    const int zFrom = dz > 0 ? 7 : 0;   // the facing layers along z
    const int zTo = 7 - zFrom;
    if (dz == 0) {
        Mask side{};
        for (int z = 0; z < 8; ++z) {
            std::uint64_t layer = from[static_cast<std::size_t>(z)];
            if (dx != 0)
                layer = sideX(layer, dx);
            if (dy != 0)
                layer = sideY(layer, dy);
            side[static_cast<std::size_t>(z)] = layer;
        }
        // Reads from `side` and writes to `to`, so a layer's spread never feeds the layer after
        // it.
        for (int z = 0; z < 8; ++z) {
            std::uint64_t layer = side[static_cast<std::size_t>(z)];
            if (dx != 0 && dy != 0) {
                to[static_cast<std::size_t>(z)] = layer;   // the shared edge only
                continue;
            }
            // The step across the face already uses up one axis, so only one more may change: y
            // (or x) within the layer, or z through the two lines below. Spreading the layers z -
            // 1 and z + 1 as well would join voxels through corners.
            layer = dx != 0 ? SpreadY(layer) : SpreadX(layer);
            if (z > 0)
                layer |= side[static_cast<std::size_t>(z - 1)];
            if (z < 7)
                layer |= side[static_cast<std::size_t>(z + 1)];
            to[static_cast<std::size_t>(z)] = layer;
        }
        return to;
    }
    std::uint64_t layer = from[static_cast<std::size_t>(zFrom)];
    if (dx == 0 && dy == 0) {
        // Across a z face a voxel reaches the one opposite and its four neighbours in the layer.
        // The four diagonals would share only a corner.
        to[static_cast<std::size_t>(zTo)] = Spread4(layer);
        return to;
    }
    // Here the blocks meet along an edge, so both steps are spent and the line of voxels moves
    // over without spreading.
    if (dx != 0)
        layer = sideX(layer, dx);
    if (dy != 0)
        layer = sideY(layer, dy);
    to[static_cast<std::size_t>(zTo)] = layer;
    return to;
}

// The offsets of the 18 neighbouring blocks that voxels reach through faces
// and edges.
struct Offset
{
    int dx, dy, dz;
};
constexpr std::array<Offset, 18> kNeighbours = {{{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},  {0, -1, 0}, {0, 0, 1},
                                                 {0, 0, -1}, {1, 1, 0},  {1, -1, 0}, {-1, 1, 0}, {-1, -1, 0},
                                                 {1, 0, 1},  {1, 0, -1}, {-1, 0, 1}, {-1, 0, -1}, {0, 1, 1},
                                                 {0, 1, -1}, {0, -1, 1}, {0, -1, -1}}};

} // namespace

OutsideRegion::OutsideRegion(const BlockSparseFloatVolume& volume, double level) : m_volume(volume)
{
    const std::array<std::size_t, 3>& blocks = volume.BlockCounts();
    const std::array<std::size_t, 3>& extents = volume.Extents();
    const std::size_t blockCount = blocks[0] * blocks[1] * blocks[2];
    const std::size_t allocated = volume.AllocatedBlockCount();
    // Blocks that do not exist are treated below as lying above the level throughout, which holds
    // only under this condition. The negated form also turns away a NaN on either side.
    if (!(volume.FarValue() >= level))
        throw std::invalid_argument("the far value of the volume lies below the level");
    // Sized for every block of the grid, though only the entries of blocks that do not exist are
    // ever set; the allocated ones are looked up in m_outside by their number.
    m_taken.assign(blockCount, 0);
    m_outside.assign(allocated, Mask{});

    const auto validOf = [&](std::size_t bx, std::size_t by, std::size_t bz) {
        return ValidVoxels(std::min(kBlock, extents[0] - kBlock * bx), std::min(kBlock, extents[1] - kBlock * by),
                           std::min(kBlock, extents[2] - kBlock * bz));
    };
    // The voxels above the level of each allocated block.
    std::vector<Mask> above(allocated);
    // The threads share out whole z layers of blocks, and each iteration writes only the masks of
    // its own blocks' numbers, so no lock is needed. The search further down is serial.
    const auto layers = static_cast<std::ptrdiff_t>(blocks[2]);
#pragma omp parallel for schedule(dynamic)
    for (std::ptrdiff_t layer = 0; layer < layers; ++layer) {
        const auto bz = static_cast<std::size_t>(layer);
        for (std::size_t by = 0; by < blocks[1]; ++by)
            for (std::size_t bx = 0; bx < blocks[0]; ++bx) {
                const std::uint32_t number = volume.BlockNumber(bx, by, bz);
                if (number == BlockSparseFloatVolume::kNoBlock)
                    continue;
                const float* values = volume.BlockValues(number);
                const Mask valid = validOf(bx, by, bz);
                Mask& mask = above[number];
                for (std::size_t z = 0; z < kBlock; ++z) {
                    std::uint64_t bits = 0;
                    // The comparison is negated so that a value equal to the level counts as
                    // above, and so does a NaN.
                    for (std::size_t i = 0; i < kBlock * kBlock; ++i)
                        if (!(level > VyDicom::ReadGridValue(values[z * kBlock * kBlock + i])))
                            bits |= std::uint64_t(1) << i;
                    // Storage past the end of the grid is masked off here, so everything derived
                    // from `above` stays inside the extents.
                    mask[z] = bits & valid[z];
                }
            }
    }

    // From the border inwards, a block at a time: what reaches a block waits
    // in `pending` until the block's turn.
    std::vector<Mask> pending(allocated);
    // A block with voxels waiting in `pending` is also in the queue, and this flag keeps it from
    // standing there twice. Several neighbours may deliver before its turn; their voxels gather in
    // the one mask.
    std::vector<std::uint8_t> queued(blockCount, 0);
    std::deque<std::uint32_t> queue;
    const auto indexOf = [&](std::size_t bx, std::size_t by, std::size_t bz) {
        return bx + blocks[0] * (by + blocks[1] * bz);
    };
    // Takes voxels offered to a block and queues the block if they bring anything new. One valid
    // voxel is enough to make a block that does not exist outside as a whole, because all its
    // voxels are joined; m_taken then stops it from being queued again.
    const auto deliver = [&](std::size_t bx, std::size_t by, std::size_t bz, const Mask& reach) {
        const std::size_t index = indexOf(bx, by, bz);
        const std::uint32_t number = volume.BlockNumber(bx, by, bz);
        if (number == BlockSparseFloatVolume::kNoBlock) {
            if (m_taken[index])
                return;
            const Mask valid = validOf(bx, by, bz);
            bool meets = false;
            for (std::size_t z = 0; z < kBlock; ++z)
                meets = meets || (reach[z] & valid[z]) != 0;
            if (!meets)
                return;
            m_taken[index] = 1;
        } else {
            Mask& wait = pending[number];
            bool adds = false;
            for (std::size_t z = 0; z < kBlock; ++z) {
                // Offers below the level or already outside drop out here. Without this test two
                // neighbours would go on waking each other with voxels both already have.
                const std::uint64_t fresh = reach[z] & above[number][z] & ~m_outside[number][z];
                adds = adds || fresh != 0;
                wait[z] |= fresh;
            }
            if (!adds)
                return;
        }
        if (!queued[index]) {
            queued[index] = 1;
            queue.push_back(static_cast<std::uint32_t>(index));
        }
    };
    // The border: the voxels on the grid's faces.
    for (std::size_t bz = 0; bz < blocks[2]; ++bz)
        for (std::size_t by = 0; by < blocks[1]; ++by)
            for (std::size_t bx = 0; bx < blocks[0]; ++bx) {
                const bool onBorder = bx == 0 || by == 0 || bz == 0 || bx + 1 == blocks[0] ||
                                      by + 1 == blocks[1] || bz + 1 == blocks[2];
                if (!onBorder)
                    continue;
                const Mask valid = validOf(bx, by, bz);
                // The last voxel of the block within the grid: with an extent of 19, block 2
                // starts at 16 and lastX is 2, so the seed column is bit 2 of each row and not bit
                // 7.
                const std::size_t lastX = std::min(kBlock, extents[0] - kBlock * bx) - 1;
                const std::size_t lastY = std::min(kBlock, extents[1] - kBlock * by) - 1;
                const std::size_t lastZ = std::min(kBlock, extents[2] - kBlock * bz) - 1;
                Mask seed{};
                for (std::size_t z = 0; z < kBlock; ++z) {
                    std::uint64_t layer = 0;
                    // On the grid's bottom and top faces the whole layer is border; elsewhere only
                    // the outer rows and columns are.
                    if ((bz == 0 && z == 0) || (bz + 1 == blocks[2] && z == lastZ))
                        layer = ~std::uint64_t(0);
                    if (bx == 0)
                        layer |= kColumn0;
                    if (bx + 1 == blocks[0])
                        layer |= kColumn0 << lastX;
                    if (by == 0)
                        layer |= kRow0;
                    if (by + 1 == blocks[1])
                        layer |= kRow0 << (8 * lastY);
                    seed[z] = layer & valid[z];
                }
                deliver(bx, by, bz, seed);
            }
    // Marks are only ever added, and a block is queued only for something new, so the queue runs
    // dry. The order of the blocks affects the amount of work but not the region found.
    while (!queue.empty()) {
        const std::size_t index = queue.front();
        queue.pop_front();
        // Cleared before the block is worked on, so that a neighbour can queue it again later.
        queued[index] = 0;
        const std::size_t bx = index % blocks[0];
        const std::size_t by = index / blocks[0] % blocks[1];
        const std::size_t bz = index / (blocks[0] * blocks[1]);
        const std::uint32_t number = volume.BlockNumber(bx, by, bz);
        const bool missing = number == BlockSparseFloatVolume::kNoBlock;
        Mask added;
        if (missing) {
            added = validOf(bx, by, bz);
        } else {
            // The pending voxels and all they reach inside the block.
            Mask& outside = m_outside[number];
            const Mask& up = above[number];
            // Both the known outside voxels and the pending ones are already limited to `up`, so
            // masking with `up` in the loop never removes a bit: the masks can only grow and the
            // loop ends.
            Mask grown = outside;
            for (std::size_t z = 0; z < kBlock; ++z)
                grown[z] |= std::exchange(pending[number][z], 0);
            for (bool changed = true; changed;) {
                changed = false;
                for (std::size_t z = 0; z < kBlock; ++z) {
                    // The 18 neighbours split by layer: eight in the voxel's own layer, five in
                    // the layer below and five in the one above. Layer z - 1 was updated earlier
                    // in the same sweep, so growth upwards crosses the block in one pass, while
                    // growth downwards takes a pass per layer.
                    std::uint64_t layer = Spread8(grown[z]);
                    if (z > 0)
                        layer |= Spread4(grown[z - 1]);
                    if (z + 1 < kBlock)
                        layer |= Spread4(grown[z + 1]);
                    layer &= up[z];
                    changed = changed || layer != grown[z];
                    grown[z] = layer;
                }
            }
            for (std::size_t z = 0; z < kBlock; ++z) {
                // Only the gain is passed on. What was outside before went to the neighbours in an
                // earlier turn.
                added[z] = grown[z] & ~outside[z];
                outside[z] = grown[z];
            }
            if (IsEmpty(added))
                continue;
        }
        for (const Offset& d : kNeighbours) {
            const std::ptrdiff_t nx = static_cast<std::ptrdiff_t>(bx) + d.dx;
            const std::ptrdiff_t ny = static_cast<std::ptrdiff_t>(by) + d.dy;
            const std::ptrdiff_t nz = static_cast<std::ptrdiff_t>(bz) + d.dz;
            if (nx < 0 || ny < 0 || nz < 0 || nx >= static_cast<std::ptrdiff_t>(blocks[0]) ||
                ny >= static_cast<std::ptrdiff_t>(blocks[1]) || nz >= static_cast<std::ptrdiff_t>(blocks[2]))
                continue;
            const auto x = static_cast<std::size_t>(nx), y = static_cast<std::size_t>(ny),
                       z = static_cast<std::size_t>(nz);
            // Of two blocks that do not exist, side by side, the one is
            // outside whole when the other is: they share a face or an edge
            // of voxels (the lower one is never cut short along the axes it
            // steps), so the reach need not be measured (most of the grid is
            // such blocks).
            if (missing && volume.BlockNumber(x, y, z) == BlockSparseFloatVolume::kNoBlock) {
                // Does deliver's work without building masks. Setting m_taken before the push
                // means such a block enters the queue once at most.
                const std::size_t next = indexOf(x, y, z);
                if (!m_taken[next]) {
                    m_taken[next] = 1;
                    queued[next] = 1;
                    queue.push_back(static_cast<std::uint32_t>(next));
                }
                continue;
            }
            const Mask reach = Reach(added, d.dx, d.dy, d.dz);
            if (!IsEmpty(reach))
                deliver(x, y, z, reach);
        }
    }
}

// Voxel (10, 3, 17) lies in block (1, 0, 2), at bit 2 + 8 * 3 = 26 of word 1. The coordinates are
// not checked against the extents.
bool OutsideRegion::IsOutside(std::size_t x, std::size_t y, std::size_t z) const
{
    const std::array<std::size_t, 3>& blocks = m_volume.BlockCounts();
    const std::size_t bx = x / kBlock, by = y / kBlock, bz = z / kBlock;
    const std::uint32_t number = m_volume.BlockNumber(bx, by, bz);
    if (number == BlockSparseFloatVolume::kNoBlock)
        return m_taken[bx + blocks[0] * (by + blocks[1] * bz)] != 0;
    return ((m_outside[number][z % kBlock] >> (x % kBlock + kBlock * (y % kBlock))) & 1) != 0;
}

// Overwrites words * ny words at `rows`, which the caller must provide; z must lie inside the
// extents.
void OutsideRegion::ReadSlice(int z, std::uint64_t* rows) const
{
    const std::array<std::size_t, 3>& blocks = m_volume.BlockCounts();
    const std::size_t nx = m_volume.Extents()[0];
    const std::size_t ny = m_volume.Extents()[1];
    const std::size_t words = VyDicom::FlagWords(static_cast<int>(nx));
    const auto zz = static_cast<std::size_t>(z);
    const std::size_t bz = zz / kBlock;
    std::fill(rows, rows + words * ny, std::uint64_t(0));
    // A block's layer at a time: its eight rows of eight voxels.
    for (std::size_t by = 0; by < blocks[1]; ++by) {
        const std::size_t y0 = by * kBlock;
        const std::size_t y1 = std::min(ny, y0 + kBlock);
        for (std::size_t bx = 0; bx < blocks[0]; ++bx) {
            const std::uint32_t number = m_volume.BlockNumber(bx, by, bz);
            const std::uint64_t layer = number == BlockSparseFloatVolume::kNoBlock
                                            ? (m_taken[bx + blocks[0] * (by + blocks[1] * bz)] ? ~std::uint64_t(0) : 0)
                                            : m_outside[number][zz % kBlock];
            if (layer == 0)
                continue;
            const std::size_t x0 = bx * kBlock;
            // A block taken whole gives all ones, so its rows are cut at the grid's end: with nx =
            // 70, the block at x0 = 64 keeps the lowest 6 bits. As x0 is a multiple of 8, a row of
            // eight never straddles two words.
            const std::uint64_t row = x0 + kBlock > nx ? (std::uint64_t(1) << (nx - x0)) - 1 : kRow0;
            for (std::size_t y = y0; y < y1; ++y)
                rows[y * words + x0 / 64] |= ((layer >> (kBlock * (y - y0))) & row) << (x0 % 64);
        }
    }
}

std::array<int, 3> OuterSurfaceSource::Counts() const
{
    return m_volume.Counts();
}

double OuterSurfaceSource::Value(int x, int y, int z) const
{
    return m_volume.Value(x, y, z);
}

// The region knows only the level it was built with, so iso has to be that same level for the kept
// flags to fit the surface taken here.
void OuterSurfaceSource::ReadBelowFlags(int z, double iso, bool flipSign, std::uint64_t* rows) const
{
    m_volume.ReadBelowFlags(z, iso, flipSign, rows);
}

bool OuterSurfaceSource::ReadKeptFlags(int z, std::uint64_t* rows) const
{
    m_outside.ReadSlice(z, rows);
    return true;
}
