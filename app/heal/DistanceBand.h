// DistanceBand: the blocks of a voxel grid that lie near a triangle mesh, where
// the healing job measures its distances.
//
// The grid's voxels are taken in blocks of kEdge x kEdge x kEdge (the last
// ones along an axis cut short by the grid's end). A block is marked when the
// box of its voxel centres, grown by `reach` on every side, meets a triangle
// of the mesh: every voxel centre within `reach` of a triangle lies in a
// marked block (the grown box holds the ball of that radius and more). A
// zero-area triangle is taken as its sides and corners; a triangle with a
// corner that is not finite is nowhere, as the unsigned distance tree takes it.
//
// The grid must be axis-aligned (its pitch vectors along x, y and z, each
// with a positive length): std::invalid_argument otherwise, and for a
// negative or non-finite reach. std::bad_alloc when the marks do not fit.
// Threads: MarkDistanceBand spreads the triangles over the OpenMP threads and
// returns when they are done; the marks do not depend on the threads.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

struct VoxelGrid;

namespace Vy {
class VyaMeshPrimitive;
}

struct DistanceBandBlocks
{
    static constexpr std::size_t kEdge = 4;

    std::array<std::size_t, 3> counts{}; // blocks along x, y and z
    std::vector<unsigned char> marks;     // 1 for a marked block; block (x, y, z) at x + counts[0] (y + counts[1] z)

    bool IsMarked(std::size_t x, std::size_t y, std::size_t z) const
    {
        return marks[x + counts[0] * (y + counts[1] * z)] != 0;
    }
};

DistanceBandBlocks MarkDistanceBand(const Vy::VyaMeshPrimitive& mesh, const VoxelGrid& grid, double reach);
