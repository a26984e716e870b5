#pragma once
// The one size from which a loop over a mesh's triangles, vertices or points
// (or a file's lines) runs on a team of threads: below it the loop runs on
// the calling thread. Starting a team and ending it costs more than such a
// loop does, and a model of many small meshes would pay that for every mesh
// (thousands of small instanced parts took a hundred times longer on the
// default team than on one thread, the team spinning between regions). Use
// it as `#pragma omp parallel for ... if (count >= kParallelLoopMinItems)`.
// Loops whose items are heavy (a query per item, a voxel slab) keep sizes
// of their own.

#include <cstdint>

namespace Vy {

inline constexpr std::int64_t kParallelLoopMinItems = 4096;

} // namespace Vy
