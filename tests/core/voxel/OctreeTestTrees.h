#pragma once
// Stored octrees made from dense cubes, for the octree tests and benchmarks:
// blocks of one value (or of blank cells) become one leaf, so the tree is
// as coarse as the data allows.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/voxel/VyaOctreeVoxel.h"

namespace Vy::Test {

// The octant of a leaf of value v (v must not have its sign bit set).
inline Stored::Octant LeafOctant(float v)
{
    return Stored::Octant(std::bit_cast<int32_t>(v));
}

// Octants, root first and breadth first, of a cube of 2^depth voxels per axis
// whose voxel (x, y, z) is value(x, y, z), or a blank cell where it gives no
// value.
inline std::vector<Stored::Octant> OctantsFromDense(
    unsigned depth, const std::function<std::optional<float>(size_t, size_t, size_t)>& value)
{
    // Per level, each cell's value when the whole cell holds one (nullopt
    // inside means "blank"), built from the finest level up.
    struct Cell
    {
        bool uniform = true;
        std::optional<float> value;
    };
    std::vector<std::vector<Cell>> levels(depth + 1);
    const auto index = [](uint64_t x, uint64_t y, uint64_t z) { return VyaOctreeVoxel::MortonCode(x, y, z); };
    const size_t n = size_t(1) << depth;
    levels[depth].resize(n * n * n);
    for (size_t z = 0; z < n; ++z)
        for (size_t y = 0; y < n; ++y)
            for (size_t x = 0; x < n; ++x)
                levels[depth][index(x, y, z)].value = value(x, y, z);
    for (unsigned d = depth; d > 0; --d)
    {
        const std::vector<Cell>& fine = levels[d];
        std::vector<Cell>& coarse = levels[d - 1];
        coarse.resize(fine.size() / 8);
        for (size_t c = 0; c < coarse.size(); ++c)
        {
            Cell cell = fine[8 * c];
            for (size_t k = 1; k < 8 && cell.uniform; ++k)
                cell.uniform = fine[8 * c + k].uniform && fine[8 * c + k].value == cell.value;
            coarse[c] = cell;
        }
    }
    // Breadth first: the children of each internal node take the next eight
    // places, so every node's children are contiguous.
    struct Pending
    {
        unsigned depth;
        uint64_t code;
    };
    std::vector<Pending> nodes{{0, 0}};
    std::vector<Stored::Octant> octants(1);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const Pending node = nodes[i];
        const Cell& cell = levels[node.depth][node.code];
        if (cell.uniform)
        {
            octants[i] = cell.value ? LeafOctant(*cell.value) : Stored::Octant(VyaOctreeVoxel::c_blank_id);
            continue;
        }
        octants[i] = Stored::Octant(-int32_t(nodes.size()));
        for (uint64_t k = 0; k < 8; ++k)
        {
            nodes.push_back({node.depth + 1, (node.code << 3) | k});
            octants.emplace_back();
        }
    }
    return octants;
}

// A parameter record with the given pitch.
inline Stored::OctreeParamter Pitch(float pitch)
{
    Stored::OctreeParamter parameter;
    parameter.pitch = pitch;
    return parameter;
}

} // namespace Vy::Test
