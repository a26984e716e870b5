#pragma once
// TraceLoopFromTriangleArray: the boundary of a set of triangles given as
// vertex-index triples: the closed loops formed by the edges that belong to
// exactly one triangle of the set.
//
// Each loop is appended to `loops` (what it held stays in front) as the
// vertex indices in boundary order, closed implicitly (the first index is not
// repeated). A loop runs in the direction of the triangles' own edges, so for
// consistently oriented triangles an outer boundary turns with the triangles
// and a hole's boundary against them. Where fans of triangles touch only at a
// vertex, each loop stays in the fan of its incoming edge, so such a vertex
// may appear in several loops or twice in one. Any unsigned value names a
// vertex; coordinates are never read.
//
// Returns false, appending nothing, when a vertex pair is used by three or
// more triangles. Pure function: any thread.

#include <cstddef>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

bool TraceLoopFromTriangleArray(const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                                std::vector<std::vector<size_t>>& loops);

} // namespace Vy
