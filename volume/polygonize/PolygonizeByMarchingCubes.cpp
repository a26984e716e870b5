#include "volume/polygonize/PolygonizeByMarchingCubes.h"

#include "core/base/ParallelExceptionTrap.h"
#include "core/nurbs/MergeTable.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/HeapMemory.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <algorithm>
#include <array>
#include <bit>
#include <omp.h>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace VyDicom {

namespace {

constexpr double kLowest = std::numeric_limits<double>::lowest();
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr size_t kNoVertex = std::numeric_limits<size_t>::max();
// Squared length below which a triangle side counts as zero.
constexpr double kZeroSide2 = 1e-16;

// Corner offsets (dx, dy, dz) in the tables' corner order.
constexpr int kCorner[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                               {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
// The corners of each edge, in interpolation order of the tables.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};

constexpr std::array<int, 256> MakeEdgeTable()
{
    std::array<int, 256> table{};
    for (int cube = 0; cube < 256; ++cube)
        for (int e = 0; e < 12; ++e)
            if (((cube >> kEdgeCorners[e][0]) & 1) != ((cube >> kEdgeCorners[e][1]) & 1))
                table[cube] |= 1 << e;
    return table;
}

constexpr std::array<int, 256> kEdgeTable = MakeEdgeTable();

constexpr std::array<std::array<int8_t, 16>, 256> kTriangleTable = {{
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 8, 3, 9, 8, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 1, 2, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 2, 10, 0, 2, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 8, 3, 2, 10, 8, 10, 9, 8, -1, -1, -1, -1, -1, -1, -1},
    {3, 11, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 11, 2, 8, 11, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 11, 2, 1, 9, 11, 9, 8, 11, -1, -1, -1, -1, -1, -1, -1},
    {3, 10, 1, 11, 10, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 10, 1, 0, 8, 10, 8, 11, 10, -1, -1, -1, -1, -1, -1, -1},
    {3, 9, 0, 3, 11, 9, 11, 10, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 8, 10, 10, 8, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 3, 0, 7, 3, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 1, 9, 4, 7, 1, 7, 3, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 4, 7, 3, 0, 4, 1, 2, 10, -1, -1, -1, -1, -1, -1, -1},
    {9, 2, 10, 9, 0, 2, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1},
    {2, 10, 9, 2, 9, 7, 2, 7, 3, 7, 9, 4, -1, -1, -1, -1},
    {8, 4, 7, 3, 11, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 4, 7, 11, 2, 4, 2, 0, 4, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 1, 8, 4, 7, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1},
    {4, 7, 11, 9, 4, 11, 9, 11, 2, 9, 2, 1, -1, -1, -1, -1},
    {3, 10, 1, 3, 11, 10, 7, 8, 4, -1, -1, -1, -1, -1, -1, -1},
    {1, 11, 10, 1, 4, 11, 1, 0, 4, 7, 11, 4, -1, -1, -1, -1},
    {4, 7, 8, 9, 0, 11, 9, 11, 10, 11, 0, 3, -1, -1, -1, -1},
    {4, 7, 11, 4, 11, 9, 9, 11, 10, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, 0, 8, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 5, 4, 1, 5, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 5, 4, 8, 3, 5, 3, 1, 5, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 9, 5, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 1, 2, 10, 4, 9, 5, -1, -1, -1, -1, -1, -1, -1},
    {5, 2, 10, 5, 4, 2, 4, 0, 2, -1, -1, -1, -1, -1, -1, -1},
    {2, 10, 5, 3, 2, 5, 3, 5, 4, 3, 4, 8, -1, -1, -1, -1},
    {9, 5, 4, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 11, 2, 0, 8, 11, 4, 9, 5, -1, -1, -1, -1, -1, -1, -1},
    {0, 5, 4, 0, 1, 5, 2, 3, 11, -1, -1, -1, -1, -1, -1, -1},
    {2, 1, 5, 2, 5, 8, 2, 8, 11, 4, 8, 5, -1, -1, -1, -1},
    {10, 3, 11, 10, 1, 3, 9, 5, 4, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 5, 0, 8, 1, 8, 10, 1, 8, 11, 10, -1, -1, -1, -1},
    {5, 4, 0, 5, 0, 11, 5, 11, 10, 11, 0, 3, -1, -1, -1, -1},
    {5, 4, 8, 5, 8, 10, 10, 8, 11, -1, -1, -1, -1, -1, -1, -1},
    {9, 7, 8, 5, 7, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 3, 0, 9, 5, 3, 5, 7, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 7, 8, 0, 1, 7, 1, 5, 7, -1, -1, -1, -1, -1, -1, -1},
    {1, 5, 3, 3, 5, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 7, 8, 9, 5, 7, 10, 1, 2, -1, -1, -1, -1, -1, -1, -1},
    {10, 1, 2, 9, 5, 0, 5, 3, 0, 5, 7, 3, -1, -1, -1, -1},
    {8, 0, 2, 8, 2, 5, 8, 5, 7, 10, 5, 2, -1, -1, -1, -1},
    {2, 10, 5, 2, 5, 3, 3, 5, 7, -1, -1, -1, -1, -1, -1, -1},
    {7, 9, 5, 7, 8, 9, 3, 11, 2, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 7, 9, 7, 2, 9, 2, 0, 2, 7, 11, -1, -1, -1, -1},
    {2, 3, 11, 0, 1, 8, 1, 7, 8, 1, 5, 7, -1, -1, -1, -1},
    {11, 2, 1, 11, 1, 7, 7, 1, 5, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 8, 8, 5, 7, 10, 1, 3, 10, 3, 11, -1, -1, -1, -1},
    {5, 7, 0, 5, 0, 9, 7, 11, 0, 1, 0, 10, 11, 10, 0, -1},
    {11, 10, 0, 11, 0, 3, 10, 5, 0, 8, 0, 7, 5, 7, 0, -1},
    {11, 10, 5, 7, 11, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {10, 6, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 1, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 8, 3, 1, 9, 8, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 5, 2, 6, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 5, 1, 2, 6, 3, 0, 8, -1, -1, -1, -1, -1, -1, -1},
    {9, 6, 5, 9, 0, 6, 0, 2, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 9, 8, 5, 8, 2, 5, 2, 6, 3, 2, 8, -1, -1, -1, -1},
    {2, 3, 11, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 0, 8, 11, 2, 0, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 2, 3, 11, 5, 10, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 1, 9, 2, 9, 11, 2, 9, 8, 11, -1, -1, -1, -1},
    {6, 3, 11, 6, 5, 3, 5, 1, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 11, 0, 11, 5, 0, 5, 1, 5, 11, 6, -1, -1, -1, -1},
    {3, 11, 6, 0, 3, 6, 0, 6, 5, 0, 5, 9, -1, -1, -1, -1},
    {6, 5, 9, 6, 9, 11, 11, 9, 8, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 4, 7, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 3, 0, 4, 7, 3, 6, 5, 10, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 5, 10, 6, 8, 4, 7, -1, -1, -1, -1, -1, -1, -1},
    {10, 6, 5, 1, 9, 7, 1, 7, 3, 7, 9, 4, -1, -1, -1, -1},
    {6, 1, 2, 6, 5, 1, 4, 7, 8, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 5, 5, 2, 6, 3, 0, 4, 3, 4, 7, -1, -1, -1, -1},
    {8, 4, 7, 9, 0, 5, 0, 6, 5, 0, 2, 6, -1, -1, -1, -1},
    {7, 3, 9, 7, 9, 4, 3, 2, 9, 5, 9, 6, 2, 6, 9, -1},
    {3, 11, 2, 7, 8, 4, 10, 6, 5, -1, -1, -1, -1, -1, -1, -1},
    {5, 10, 6, 4, 7, 2, 4, 2, 0, 2, 7, 11, -1, -1, -1, -1},
    {0, 1, 9, 4, 7, 8, 2, 3, 11, 5, 10, 6, -1, -1, -1, -1},
    {9, 2, 1, 9, 11, 2, 9, 4, 11, 7, 11, 4, 5, 10, 6, -1},
    {8, 4, 7, 3, 11, 5, 3, 5, 1, 5, 11, 6, -1, -1, -1, -1},
    {5, 1, 11, 5, 11, 6, 1, 0, 11, 7, 11, 4, 0, 4, 11, -1},
    {0, 5, 9, 0, 6, 5, 0, 3, 6, 11, 6, 3, 8, 4, 7, -1},
    {6, 5, 9, 6, 9, 11, 4, 7, 9, 7, 11, 9, -1, -1, -1, -1},
    {10, 4, 9, 6, 4, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 10, 6, 4, 9, 10, 0, 8, 3, -1, -1, -1, -1, -1, -1, -1},
    {10, 0, 1, 10, 6, 0, 6, 4, 0, -1, -1, -1, -1, -1, -1, -1},
    {8, 3, 1, 8, 1, 6, 8, 6, 4, 6, 1, 10, -1, -1, -1, -1},
    {1, 4, 9, 1, 2, 4, 2, 6, 4, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 1, 2, 9, 2, 4, 9, 2, 6, 4, -1, -1, -1, -1},
    {0, 2, 4, 4, 2, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 3, 2, 8, 2, 4, 4, 2, 6, -1, -1, -1, -1, -1, -1, -1},
    {10, 4, 9, 10, 6, 4, 11, 2, 3, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 2, 2, 8, 11, 4, 9, 10, 4, 10, 6, -1, -1, -1, -1},
    {3, 11, 2, 0, 1, 6, 0, 6, 4, 6, 1, 10, -1, -1, -1, -1},
    {6, 4, 1, 6, 1, 10, 4, 8, 1, 2, 1, 11, 8, 11, 1, -1},
    {9, 6, 4, 9, 3, 6, 9, 1, 3, 11, 6, 3, -1, -1, -1, -1},
    {8, 11, 1, 8, 1, 0, 11, 6, 1, 9, 1, 4, 6, 4, 1, -1},
    {3, 11, 6, 3, 6, 0, 0, 6, 4, -1, -1, -1, -1, -1, -1, -1},
    {6, 4, 8, 11, 6, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 10, 6, 7, 8, 10, 8, 9, 10, -1, -1, -1, -1, -1, -1, -1},
    {0, 7, 3, 0, 10, 7, 0, 9, 10, 6, 7, 10, -1, -1, -1, -1},
    {10, 6, 7, 1, 10, 7, 1, 7, 8, 1, 8, 0, -1, -1, -1, -1},
    {10, 6, 7, 10, 7, 1, 1, 7, 3, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 6, 1, 6, 8, 1, 8, 9, 8, 6, 7, -1, -1, -1, -1},
    {2, 6, 9, 2, 9, 1, 6, 7, 9, 0, 9, 3, 7, 3, 9, -1},
    {7, 8, 0, 7, 0, 6, 6, 0, 2, -1, -1, -1, -1, -1, -1, -1},
    {7, 3, 2, 6, 7, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 11, 10, 6, 8, 10, 8, 9, 8, 6, 7, -1, -1, -1, -1},
    {2, 0, 7, 2, 7, 11, 0, 9, 7, 6, 7, 10, 9, 10, 7, -1},
    {1, 8, 0, 1, 7, 8, 1, 10, 7, 6, 7, 10, 2, 3, 11, -1},
    {11, 2, 1, 11, 1, 7, 10, 6, 1, 6, 7, 1, -1, -1, -1, -1},
    {8, 9, 6, 8, 6, 7, 9, 1, 6, 11, 6, 3, 1, 3, 6, -1},
    {0, 9, 1, 11, 6, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 8, 0, 7, 0, 6, 3, 11, 0, 11, 6, 0, -1, -1, -1, -1},
    {7, 11, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 6, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 8, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 9, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 1, 9, 8, 3, 1, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1},
    {10, 1, 2, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 3, 0, 8, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1},
    {2, 9, 0, 2, 10, 9, 6, 11, 7, -1, -1, -1, -1, -1, -1, -1},
    {6, 11, 7, 2, 10, 3, 10, 8, 3, 10, 9, 8, -1, -1, -1, -1},
    {7, 2, 3, 6, 2, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {7, 0, 8, 7, 6, 0, 6, 2, 0, -1, -1, -1, -1, -1, -1, -1},
    {2, 7, 6, 2, 3, 7, 0, 1, 9, -1, -1, -1, -1, -1, -1, -1},
    {1, 6, 2, 1, 8, 6, 1, 9, 8, 8, 7, 6, -1, -1, -1, -1},
    {10, 7, 6, 10, 1, 7, 1, 3, 7, -1, -1, -1, -1, -1, -1, -1},
    {10, 7, 6, 1, 7, 10, 1, 8, 7, 1, 0, 8, -1, -1, -1, -1},
    {0, 3, 7, 0, 7, 10, 0, 10, 9, 6, 10, 7, -1, -1, -1, -1},
    {7, 6, 10, 7, 10, 8, 8, 10, 9, -1, -1, -1, -1, -1, -1, -1},
    {6, 8, 4, 11, 8, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 6, 11, 3, 0, 6, 0, 4, 6, -1, -1, -1, -1, -1, -1, -1},
    {8, 6, 11, 8, 4, 6, 9, 0, 1, -1, -1, -1, -1, -1, -1, -1},
    {9, 4, 6, 9, 6, 3, 9, 3, 1, 11, 3, 6, -1, -1, -1, -1},
    {6, 8, 4, 6, 11, 8, 2, 10, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 3, 0, 11, 0, 6, 11, 0, 4, 6, -1, -1, -1, -1},
    {4, 11, 8, 4, 6, 11, 0, 2, 9, 2, 10, 9, -1, -1, -1, -1},
    {10, 9, 3, 10, 3, 2, 9, 4, 3, 11, 3, 6, 4, 6, 3, -1},
    {8, 2, 3, 8, 4, 2, 4, 6, 2, -1, -1, -1, -1, -1, -1, -1},
    {0, 4, 2, 4, 6, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 9, 0, 2, 3, 4, 2, 4, 6, 4, 3, 8, -1, -1, -1, -1},
    {1, 9, 4, 1, 4, 2, 2, 4, 6, -1, -1, -1, -1, -1, -1, -1},
    {8, 1, 3, 8, 6, 1, 8, 4, 6, 6, 10, 1, -1, -1, -1, -1},
    {10, 1, 0, 10, 0, 6, 6, 0, 4, -1, -1, -1, -1, -1, -1, -1},
    {4, 6, 3, 4, 3, 8, 6, 10, 3, 0, 3, 9, 10, 9, 3, -1},
    {10, 9, 4, 6, 10, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 5, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 4, 9, 5, 11, 7, 6, -1, -1, -1, -1, -1, -1, -1},
    {5, 0, 1, 5, 4, 0, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1},
    {11, 7, 6, 8, 3, 4, 3, 5, 4, 3, 1, 5, -1, -1, -1, -1},
    {9, 5, 4, 10, 1, 2, 7, 6, 11, -1, -1, -1, -1, -1, -1, -1},
    {6, 11, 7, 1, 2, 10, 0, 8, 3, 4, 9, 5, -1, -1, -1, -1},
    {7, 6, 11, 5, 4, 10, 4, 2, 10, 4, 0, 2, -1, -1, -1, -1},
    {3, 4, 8, 3, 5, 4, 3, 2, 5, 10, 5, 2, 11, 7, 6, -1},
    {7, 2, 3, 7, 6, 2, 5, 4, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 5, 4, 0, 8, 6, 0, 6, 2, 6, 8, 7, -1, -1, -1, -1},
    {3, 6, 2, 3, 7, 6, 1, 5, 0, 5, 4, 0, -1, -1, -1, -1},
    {6, 2, 8, 6, 8, 7, 2, 1, 8, 4, 8, 5, 1, 5, 8, -1},
    {9, 5, 4, 10, 1, 6, 1, 7, 6, 1, 3, 7, -1, -1, -1, -1},
    {1, 6, 10, 1, 7, 6, 1, 0, 7, 8, 7, 0, 9, 5, 4, -1},
    {4, 0, 10, 4, 10, 5, 0, 3, 10, 6, 10, 7, 3, 7, 10, -1},
    {7, 6, 10, 7, 10, 8, 5, 4, 10, 4, 8, 10, -1, -1, -1, -1},
    {6, 9, 5, 6, 11, 9, 11, 8, 9, -1, -1, -1, -1, -1, -1, -1},
    {3, 6, 11, 0, 6, 3, 0, 5, 6, 0, 9, 5, -1, -1, -1, -1},
    {0, 11, 8, 0, 5, 11, 0, 1, 5, 5, 6, 11, -1, -1, -1, -1},
    {6, 11, 3, 6, 3, 5, 5, 3, 1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 10, 9, 5, 11, 9, 11, 8, 11, 5, 6, -1, -1, -1, -1},
    {0, 11, 3, 0, 6, 11, 0, 9, 6, 5, 6, 9, 1, 2, 10, -1},
    {11, 8, 5, 11, 5, 6, 8, 0, 5, 10, 5, 2, 0, 2, 5, -1},
    {6, 11, 3, 6, 3, 5, 2, 10, 3, 10, 5, 3, -1, -1, -1, -1},
    {5, 8, 9, 5, 2, 8, 5, 6, 2, 3, 8, 2, -1, -1, -1, -1},
    {9, 5, 6, 9, 6, 0, 0, 6, 2, -1, -1, -1, -1, -1, -1, -1},
    {1, 5, 8, 1, 8, 0, 5, 6, 8, 3, 8, 2, 6, 2, 8, -1},
    {1, 5, 6, 2, 1, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 3, 6, 1, 6, 10, 3, 8, 6, 5, 6, 9, 8, 9, 6, -1},
    {10, 1, 0, 10, 0, 6, 9, 5, 0, 5, 6, 0, -1, -1, -1, -1},
    {0, 3, 8, 5, 6, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {10, 5, 6, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 5, 10, 7, 5, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {11, 5, 10, 11, 7, 5, 8, 3, 0, -1, -1, -1, -1, -1, -1, -1},
    {5, 11, 7, 5, 10, 11, 1, 9, 0, -1, -1, -1, -1, -1, -1, -1},
    {10, 7, 5, 10, 11, 7, 9, 8, 1, 8, 3, 1, -1, -1, -1, -1},
    {11, 1, 2, 11, 7, 1, 7, 5, 1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 1, 2, 7, 1, 7, 5, 7, 2, 11, -1, -1, -1, -1},
    {9, 7, 5, 9, 2, 7, 9, 0, 2, 2, 11, 7, -1, -1, -1, -1},
    {7, 5, 2, 7, 2, 11, 5, 9, 2, 3, 2, 8, 9, 8, 2, -1},
    {2, 5, 10, 2, 3, 5, 3, 7, 5, -1, -1, -1, -1, -1, -1, -1},
    {8, 2, 0, 8, 5, 2, 8, 7, 5, 10, 2, 5, -1, -1, -1, -1},
    {9, 0, 1, 5, 10, 3, 5, 3, 7, 3, 10, 2, -1, -1, -1, -1},
    {9, 8, 2, 9, 2, 1, 8, 7, 2, 10, 2, 5, 7, 5, 2, -1},
    {1, 3, 5, 3, 7, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 7, 0, 7, 1, 1, 7, 5, -1, -1, -1, -1, -1, -1, -1},
    {9, 0, 3, 9, 3, 5, 5, 3, 7, -1, -1, -1, -1, -1, -1, -1},
    {9, 8, 7, 5, 9, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {5, 8, 4, 5, 10, 8, 10, 11, 8, -1, -1, -1, -1, -1, -1, -1},
    {5, 0, 4, 5, 11, 0, 5, 10, 11, 11, 3, 0, -1, -1, -1, -1},
    {0, 1, 9, 8, 4, 10, 8, 10, 11, 10, 4, 5, -1, -1, -1, -1},
    {10, 11, 4, 10, 4, 5, 11, 3, 4, 9, 4, 1, 3, 1, 4, -1},
    {2, 5, 1, 2, 8, 5, 2, 11, 8, 4, 5, 8, -1, -1, -1, -1},
    {0, 4, 11, 0, 11, 3, 4, 5, 11, 2, 11, 1, 5, 1, 11, -1},
    {0, 2, 5, 0, 5, 9, 2, 11, 5, 4, 5, 8, 11, 8, 5, -1},
    {9, 4, 5, 2, 11, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 5, 10, 3, 5, 2, 3, 4, 5, 3, 8, 4, -1, -1, -1, -1},
    {5, 10, 2, 5, 2, 4, 4, 2, 0, -1, -1, -1, -1, -1, -1, -1},
    {3, 10, 2, 3, 5, 10, 3, 8, 5, 4, 5, 8, 0, 1, 9, -1},
    {5, 10, 2, 5, 2, 4, 1, 9, 2, 9, 4, 2, -1, -1, -1, -1},
    {8, 4, 5, 8, 5, 3, 3, 5, 1, -1, -1, -1, -1, -1, -1, -1},
    {0, 4, 5, 1, 0, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {8, 4, 5, 8, 5, 3, 9, 0, 5, 0, 3, 5, -1, -1, -1, -1},
    {9, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 11, 7, 4, 9, 11, 9, 10, 11, -1, -1, -1, -1, -1, -1, -1},
    {0, 8, 3, 4, 9, 7, 9, 11, 7, 9, 10, 11, -1, -1, -1, -1},
    {1, 10, 11, 1, 11, 4, 1, 4, 0, 7, 4, 11, -1, -1, -1, -1},
    {3, 1, 4, 3, 4, 8, 1, 10, 4, 7, 4, 11, 10, 11, 4, -1},
    {4, 11, 7, 9, 11, 4, 9, 2, 11, 9, 1, 2, -1, -1, -1, -1},
    {9, 7, 4, 9, 11, 7, 9, 1, 11, 2, 11, 1, 0, 8, 3, -1},
    {11, 7, 4, 11, 4, 2, 2, 4, 0, -1, -1, -1, -1, -1, -1, -1},
    {11, 7, 4, 11, 4, 2, 8, 3, 4, 3, 2, 4, -1, -1, -1, -1},
    {2, 9, 10, 2, 7, 9, 2, 3, 7, 7, 4, 9, -1, -1, -1, -1},
    {9, 10, 7, 9, 7, 4, 10, 2, 7, 8, 7, 0, 2, 0, 7, -1},
    {3, 7, 10, 3, 10, 2, 7, 4, 10, 1, 10, 0, 4, 0, 10, -1},
    {1, 10, 2, 8, 7, 4, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 1, 4, 1, 7, 7, 1, 3, -1, -1, -1, -1, -1, -1, -1},
    {4, 9, 1, 4, 1, 7, 0, 8, 1, 8, 7, 1, -1, -1, -1, -1},
    {4, 0, 3, 7, 4, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {4, 8, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {9, 10, 8, 10, 11, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 9, 3, 9, 11, 11, 9, 10, -1, -1, -1, -1, -1, -1, -1},
    {0, 1, 10, 0, 10, 8, 8, 10, 11, -1, -1, -1, -1, -1, -1, -1},
    {3, 1, 10, 11, 3, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 2, 11, 1, 11, 9, 9, 11, 8, -1, -1, -1, -1, -1, -1, -1},
    {3, 0, 9, 3, 9, 11, 1, 2, 9, 2, 11, 9, -1, -1, -1, -1},
    {0, 2, 11, 8, 0, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {3, 2, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 8, 2, 8, 10, 10, 8, 9, -1, -1, -1, -1, -1, -1, -1},
    {9, 10, 2, 0, 9, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {2, 3, 8, 2, 8, 10, 0, 1, 8, 1, 10, 8, -1, -1, -1, -1},
    {1, 10, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 3, 8, 9, 1, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 9, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {0, 3, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
}};

static_assert(kEdgeTable[1] == 0x109 && kEdgeTable[255] == 0, "edge table");

// Triangles per cube index.
constexpr std::array<uint8_t, 256> MakeTriangleCounts()
{
    std::array<uint8_t, 256> counts{};
    for (int cube = 0; cube < 256; ++cube)
        for (int i = 0; i + 2 < 16 && kTriangleTable[cube][i] != -1; i += 3)
            ++counts[cube];
    return counts;
}

constexpr std::array<uint8_t, 256> kTriangleCounts = MakeTriangleCounts();

// Where the vertex of each cell edge lies: in the lower (0) or upper (1)
// slice of the slab as an x-edge or a y-edge, or between the slices as a
// z-edge; and the grid point it starts from, relative to the cell's lowest
// corner.
enum EdgeKind : uint8_t
{
    kAlongX,
    kAlongY,
    kAlongZ
};

struct CellEdge
{
    EdgeKind kind;
    uint8_t dx, dy, slice;
};

constexpr CellEdge kCellEdges[12] = {{kAlongY, 0, 0, 0}, {kAlongX, 0, 1, 0}, {kAlongY, 1, 0, 0}, {kAlongX, 0, 0, 0},
                                     {kAlongY, 0, 0, 1}, {kAlongX, 0, 1, 1}, {kAlongY, 1, 0, 1}, {kAlongX, 0, 0, 1},
                                     {kAlongZ, 0, 0, 0}, {kAlongZ, 0, 1, 0}, {kAlongZ, 1, 1, 0}, {kAlongZ, 1, 0, 0}};

// Below this corner margin two vertices of a cell may come closer than a
// side of zero length (with a margin m every two of them lie at least m
// sqrt 2 apart, in grid steps), so triangles are checked for such sides.
constexpr double kSidesCannotVanish = 1e-8;

// The set bits of v (std::popcount is a library call on the processors the
// build must run on).
inline unsigned CountBits(uint64_t v)
{
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<unsigned>((v * 0x0101010101010101ull) >> 56);
}

inline bool Bit(const uint64_t* row, size_t x)
{
    return ((row[x >> 6] >> (x & 63)) & 1) != 0;
}

// Bits x + 1 of word w of a row, at the places of bits x.
inline uint64_t NextBits(const uint64_t* row, size_t w, size_t words)
{
    return (row[w] >> 1) | (w + 1 < words ? row[w + 1] << 63 : uint64_t(0));
}

// The bits of word w that stand for points 0 .. count - 1.
inline uint64_t ValidBits(size_t w, size_t count)
{
    if (64 * w + 64 <= count)
        return ~uint64_t(0);
    return count > 64 * w ? (uint64_t(1) << (count - 64 * w)) - 1 : uint64_t(0);
}

// The cells x = 64 w .. 64 w + 63 of a row whose corners are not all on one
// side and of which a corner above the level is kept: the below- and
// kept-flags of the row's four corner rows, each cell reading its bits x and
// x + 1; cells from `cells` on are left out.
uint64_t CellsToCut(const uint64_t* const (&below)[4], const uint64_t* const (&kept)[4], size_t w, size_t words,
                    size_t cells)
{
    uint64_t any = 0;
    uint64_t all = ~uint64_t(0);
    uint64_t keep = 0;
    for (int r = 0; r < 4; ++r) {
        const uint64_t here = below[r][w];
        const uint64_t next = NextBits(below[r], w, words);
        any |= here | next;
        all &= here & next;
        keep |= kept[r][w] | NextBits(kept[r], w, words);
    }
    return any & ~all & keep & ValidBits(w, cells);
}

// The slices of one array of any element layout.
template <class T>
class SliceReader : public PolygonizeSliceSource
{
public:
    SliceReader(const T* first, const PolygonizeByMarchingCubes::GridLayout& layout)
        : m_first(first), m_layout(layout)
    {
    }

    std::array<int, 3> Counts() const override { return {m_layout.nx, m_layout.ny, m_layout.nz}; }

    double Value(int x, int y, int z) const override
    {
        return ReadGridValue(m_layout.At(m_first, static_cast<size_t>(x), static_cast<size_t>(y),
                                         static_cast<size_t>(z)));
    }

    void ReadBelowFlags(int z, double iso, bool flipSign, uint64_t* rows) const override
    {
        const size_t nx = static_cast<size_t>(m_layout.nx);
        const size_t words = FlagWords(m_layout.nx);
        const double g = flipSign ? -1.0 : 1.0;
        const double gIso = g * iso;
        for (size_t y = 0; y < static_cast<size_t>(m_layout.ny); ++y) {
            const T* row = &m_layout.At(m_first, 0, y, static_cast<size_t>(z));
            uint64_t* out = rows + y * words;
            std::fill(out, out + words, uint64_t(0));
            for (size_t x = 0; x < nx; ++x)
                if (gIso > g * ReadGridValue(row[static_cast<ptrdiff_t>(x) * m_layout.strideX]))
                    out[x >> 6] |= uint64_t(1) << (x & 63);
        }
    }

private:
    const T* m_first;
    PolygonizeByMarchingCubes::GridLayout m_layout;
};

// The grid as the cells see it: the source's points, surrounded by one layer
// of air when asked for. Point (x, y, e) of this grid is the source's point
// (x - air, y - air, e - air); its slices are read as rows of flags.
class CellGrid
{
public:
    CellGrid(const PolygonizeSliceSource& source, const std::array<int, 3>& counts, double iso, bool flipSign,
             bool withAir)
        : m_source(source), m_counts(counts), m_air(withAir ? 1 : 0), m_iso(iso), m_flip(flipSign),
          m_g(flipSign ? -1.0 : 1.0)
    {
        for (int k = 0; k < 3; ++k)
            m_points[k] = static_cast<size_t>(counts[k]) + 2 * static_cast<size_t>(m_air);
        m_words = FlagWords(static_cast<int>(m_points[0]));
    }

    size_t Width() const { return m_points[0]; }
    size_t Height() const { return m_points[1]; }
    size_t Depth() const { return m_points[2]; }
    size_t Words() const { return m_words; }
    int Air() const { return m_air; }
    double SignedIso() const { return m_g * m_iso; }

    // The value of point (x, y, e) times the sign: an air point takes the
    // air value next to the nearest point of the source (its slice first,
    // then its row), as the cells compare it.
    double SignedValue(size_t x, size_t y, size_t e) const
    {
        const int sx = static_cast<int>(x) - m_air;
        const int sy = static_cast<int>(y) - m_air;
        const int sz = static_cast<int>(e) - m_air;
        const int cx = std::clamp(sx, 0, m_counts[0] - 1);
        const int cy = std::clamp(sy, 0, m_counts[1] - 1);
        const int cz = std::clamp(sz, 0, m_counts[2] - 1);
        double v = m_source.Value(cx, cy, cz);
        if (cz != sz)
            v = PolygonizeByMarchingCubes::AirValue(v, m_iso);
        if (cx != sx || cy != sy)
            v = PolygonizeByMarchingCubes::AirValue(v, m_iso);
        return m_g * v;
    }

    // The below- and kept-flags of slice e (Height() rows of Words() words):
    // a point is kept when it lies above the level and the source keeps it
    // (an air point only when the source keeps the whole surface).
    void ReadFlags(size_t e, uint64_t* below, uint64_t* kept, std::vector<uint64_t>& scratch) const
    {
        const size_t rows = Height();
        const int z = static_cast<int>(e) - m_air;
        bool keepsAll = true;
        if (m_air == 0) {
            m_source.ReadBelowFlags(z, m_iso, m_flip, below);
            keepsAll = !m_source.ReadKeptFlags(z, kept);
        } else {
            std::fill(below, below + rows * m_words, uint64_t(0));
            std::fill(kept, kept + rows * m_words, uint64_t(0));
            const double gIso = SignedIso();
            const auto classify = [&](size_t x, size_t y) {
                if (gIso > SignedValue(x, y, e))
                    below[y * m_words + (x >> 6)] |= uint64_t(1) << (x & 63);
            };
            if (z < 0 || z >= m_counts[2]) {
                for (size_t y = 0; y < rows; ++y)
                    for (size_t x = 0; x < Width(); ++x)
                        classify(x, y);
            } else {
                const size_t sourceWords = FlagWords(m_counts[0]);
                const size_t sourceRows = static_cast<size_t>(m_counts[1]);
                scratch.resize(sourceRows * sourceWords);
                m_source.ReadBelowFlags(z, m_iso, m_flip, scratch.data());
                ShiftInto(scratch.data(), sourceWords, below);
                if (m_source.ReadKeptFlags(z, scratch.data())) {
                    keepsAll = false;
                    ShiftInto(scratch.data(), sourceWords, kept);
                }
                for (size_t x = 0; x < Width(); ++x) {
                    classify(x, 0);
                    classify(x, rows - 1);
                }
                for (size_t y = 1; y + 1 < rows; ++y) {
                    classify(0, y);
                    classify(Width() - 1, y);
                }
            }
        }
        for (size_t y = 0; y < rows; ++y)
            for (size_t w = 0; w < m_words; ++w) {
                const uint64_t keep = keepsAll ? ~uint64_t(0) : kept[y * m_words + w];
                kept[y * m_words + w] = keep & ~below[y * m_words + w] & ValidBits(w, Width());
            }
    }

private:
    // The source's rows into rows y + 1 of this grid, shifted by one bit.
    void ShiftInto(const uint64_t* from, size_t fromWords, uint64_t* to) const
    {
        for (size_t y = 0; y < static_cast<size_t>(m_counts[1]); ++y) {
            const uint64_t* in = from + y * fromWords;
            uint64_t* out = to + (y + 1) * m_words;
            for (size_t w = 0; w < m_words; ++w)
                out[w] = (w < fromWords ? in[w] << 1 : uint64_t(0)) | (w >= 1 && w - 1 < fromWords ? in[w - 1] >> 63 : uint64_t(0));
        }
    }

    const PolygonizeSliceSource& m_source;
    std::array<int, 3> m_counts;
    int m_air;
    double m_iso;
    bool m_flip;
    double m_g;
    std::array<size_t, 3> m_points{};
    size_t m_words = 0;
};

// What the cells of a run share: the grid, the placement of the vertices and
// the corner margin.
struct CellContext
{
    const CellGrid* grid;
    double sx, sy, sz, zOffset;
    bool scaledCentred;
    double hx, hy, hz;
    double margin;

    // The crossing on the grid edge from point (x, y, e) one step along
    // `kind`, in grid coordinates (the air layer at -1).
    void GridVertex(EdgeKind kind, size_t x, size_t y, size_t e, double out[3]) const
    {
        const double air = grid->Air();
        const double pa[3] = {static_cast<double>(x) - air, static_cast<double>(y) - air,
                              static_cast<double>(e) - air};
        double pb[3] = {pa[0], pa[1], pa[2]};
        pb[kind] += 1.0;
        const size_t bx = x + (kind == kAlongX ? 1 : 0);
        const size_t by = y + (kind == kAlongY ? 1 : 0);
        const size_t be = e + (kind == kAlongZ ? 1 : 0);
        PolygonizeByMarchingCubes::InterpolateEdgeVertex(grid->SignedIso(), pa, pb, grid->SignedValue(x, y, e),
                                                         grid->SignedValue(bx, by, be), out, margin);
    }

    ON_3dPoint Place(const double p[3]) const
    {
        ON_3dPoint q(p[0] * sx, p[1] * sy, p[2] * sz + zOffset);
        if (scaledCentred) {
            q.x -= hx;
            q.y -= hy;
            q.z -= hz;
        }
        return q;
    }
};

// One batch of slabs and the slices around them: the flags of each slice,
// the crossed edges that carry a vertex (those whose end above the level is
// kept) and where each row's vertices and triangles begin in the mesh.
//
// The vertices are numbered layer by layer: the x- and y-edges of slice 0,
// the z-edges of slab 0, the x- and y-edges of slice 1, and so on; within a
// layer row by row, within a row point by point (at a point its x-edge
// before its y-edge). The triangles come cell by cell: slab by slab, row by
// row, x rising, each cell's in the order of the triangle table.
class Batch
{
public:
    Batch(const CellGrid& grid, size_t slabs) : m_grid(grid), m_capacity(slabs)
    {
        const size_t rows = grid.Height();
        const size_t words = grid.Words();
        const size_t slices = slabs + 1;
        const size_t sliceWords = CheckedProduct(rows, words);
        m_below.resize(CheckedProduct(slices, sliceWords));
        m_kept.resize(m_below.size());
        m_alongX.resize(m_below.size());
        m_alongY.resize(m_below.size());
        m_beforeXY.resize(m_below.size());
        m_rowXY.resize(slices * rows);
        m_startXY.resize(slices * rows);
        m_alongZ.resize(CheckedProduct(slabs, sliceWords));
        m_beforeZ.resize(m_alongZ.size());
        m_rowZ.resize(slabs * rows);
        m_startZ.resize(slabs * rows);
        m_rowTriangles.resize(slabs * rows);
        m_startTriangles.resize(slabs * rows);
    }

    size_t Capacity() const { return m_capacity; }

    // Slices first .. first + count (slabs first .. first + count - 1).
    void Begin(size_t first, size_t count)
    {
        m_first = first;
        m_count = count;
    }
    size_t First() const { return m_first; }
    size_t Count() const { return m_count; }

    void ReadSlice(size_t i, std::vector<uint64_t>& scratch)
    {
        m_grid.ReadFlags(m_first + i, Below(i, 0), Kept(i, 0), scratch);
    }

    // The crossed edges of row y of slice i (x and y) or of slab i (z), and
    // their counts; the triangles of row y of slab i.
    void MeasureSliceRow(size_t i, size_t y)
    {
        const size_t words = m_grid.Words();
        const size_t width = m_grid.Width();
        const bool lastRow = y + 1 == m_grid.Height();
        const uint64_t* b = Below(i, y);
        const uint64_t* k = Kept(i, y);
        uint64_t* ax = AlongX(i, y);
        uint64_t* ay = AlongY(i, y);
        uint32_t* before = BeforeXY(i, y);
        uint32_t total = 0;
        for (size_t w = 0; w < words; ++w) {
            ax[w] = (b[w] ^ NextBits(b, w, words)) & (k[w] | NextBits(k, w, words)) & ValidBits(w, width - 1);
            ay[w] = lastRow ? uint64_t(0) : (b[w] ^ b[w + words]) & (k[w] | k[w + words]);
            before[w] = total;
            total += static_cast<uint32_t>(CountBits(ax[w]) + CountBits(ay[w]));
        }
        m_rowXY[i * m_grid.Height() + y] = total;
    }
    void MeasureSlabRow(size_t i, size_t y)
    {
        const size_t words = m_grid.Words();
        const uint64_t* b0 = Below(i, y);
        const uint64_t* b1 = Below(i + 1, y);
        const uint64_t* k0 = Kept(i, y);
        const uint64_t* k1 = Kept(i + 1, y);
        uint64_t* az = AlongZ(i, y);
        uint32_t* before = BeforeZ(i, y);
        uint32_t total = 0;
        for (size_t w = 0; w < words; ++w) {
            az[w] = (b0[w] ^ b1[w]) & (k0[w] | k1[w]);
            before[w] = total;
            total += static_cast<uint32_t>(CountBits(az[w]));
        }
        m_rowZ[i * m_grid.Height() + y] = total;
    }
    void CountCellRow(size_t i, size_t y)
    {
        size_t count = 0;
        ForEachCell(i, y, [&](size_t, int cube, int kept) {
            if ((~cube & ~kept & 0xff) == 0) {
                count += kTriangleCounts[static_cast<size_t>(cube)];
                return;
            }
            const std::array<int8_t, 16>& row = kTriangleTable[static_cast<size_t>(cube)];
            for (int t = 0; t + 2 < 16 && row[t] != -1; t += 3)
                count += KeepsTriangle(cube, kept, row[t]) ? 1 : 0;
        });
        m_rowTriangles[i * m_grid.Height() + y] = count;
    }

    // The vertices in the layers of this batch's slices from `firstSlice` on
    // and of its slabs, and its slabs' triangles: added to the totals per
    // layer (layer 2 e: the x- and y-edges of slice e, 2 e + 1: the z-edges
    // of slab e) and per slab.
    void AddTotals(size_t firstSlice, std::vector<size_t>& layers, std::vector<size_t>& slabs) const
    {
        const size_t rows = m_grid.Height();
        for (size_t i = firstSlice; i <= m_count; ++i)
            for (size_t y = 0; y < rows; ++y)
                layers[2 * (m_first + i)] += m_rowXY[i * rows + y];
        for (size_t i = 0; i < m_count; ++i)
            for (size_t y = 0; y < rows; ++y) {
                layers[2 * (m_first + i) + 1] += m_rowZ[i * rows + y];
                slabs[m_first + i] += m_rowTriangles[i * rows + y];
            }
    }

    // Where each row's vertices and triangles begin, from where each layer's
    // and slab's begin; std::logic_error when a layer or slab holds another
    // number of them than the totals said (a source that read otherwise the
    // second time).
    void PlaceRows(const std::vector<size_t>& layerStarts, const std::vector<size_t>& slabStarts)
    {
        const size_t rows = m_grid.Height();
        const auto place = [rows](const auto& counts, size_t at, size_t start, size_t end, std::vector<size_t>& starts) {
            for (size_t y = 0; y < rows; ++y) {
                starts[at + y] = start;
                start += counts[at + y];
            }
            if (start != end)
                throw std::logic_error("the grid read otherwise while it was polygonised");
        };
        for (size_t i = 0; i <= m_count; ++i) {
            const size_t e = m_first + i;
            place(m_rowXY, i * rows, layerStarts[2 * e], layerStarts[2 * e + 1], m_startXY);
        }
        for (size_t i = 0; i < m_count; ++i) {
            const size_t e = m_first + i;
            place(m_rowZ, i * rows, layerStarts[2 * e + 1], layerStarts[2 * e + 2], m_startZ);
            place(m_rowTriangles, i * rows, slabStarts[e], slabStarts[e + 1], m_startTriangles);
        }
    }

    // The vertices of row y of slice i (its x- and y-edges) or of slab i
    // (its z-edges), at their numbers.
    void PlaceSliceRowVertices(const CellContext& context, size_t i, size_t y, ON_3dPoint* vertices) const
    {
        const size_t words = m_grid.Words();
        const uint64_t* ax = AlongX(i, y);
        const uint64_t* ay = AlongY(i, y);
        size_t id = m_startXY[i * m_grid.Height() + y];
        double p[3];
        for (size_t w = 0; w < words; ++w)
            for (uint64_t bits = ax[w] | ay[w]; bits != 0; bits &= bits - 1) {
                const int b = std::countr_zero(bits);
                const size_t x = 64 * w + static_cast<size_t>(b);
                if ((ax[w] >> b) & 1) {
                    context.GridVertex(kAlongX, x, y, m_first + i, p);
                    vertices[id++] = context.Place(p);
                }
                if ((ay[w] >> b) & 1) {
                    context.GridVertex(kAlongY, x, y, m_first + i, p);
                    vertices[id++] = context.Place(p);
                }
            }
    }
    void PlaceSlabRowVertices(const CellContext& context, size_t i, size_t y, ON_3dPoint* vertices) const
    {
        const size_t words = m_grid.Words();
        const uint64_t* az = AlongZ(i, y);
        size_t id = m_startZ[i * m_grid.Height() + y];
        double p[3];
        for (size_t w = 0; w < words; ++w)
            for (uint64_t bits = az[w]; bits != 0; bits &= bits - 1) {
                const size_t x = 64 * w + static_cast<size_t>(std::countr_zero(bits));
                context.GridVertex(kAlongZ, x, y, m_first + i, p);
                vertices[id++] = context.Place(p);
            }
    }

    // The triangles of row y of slab i, at their numbers. With sides that
    // can vanish (a small corner margin), a triangle with a side of zero
    // length is left as kNoVertex corners and its coincident vertices are
    // listed in `joins`.
    void MakeRowTriangles(const CellContext& context, size_t i, size_t y,
                          Vy::VyaMeshPrimitive::TriangleIndex* triangles,
                          std::vector<std::pair<size_t, size_t>>& joins) const
    {
        const bool checkSides = !(context.margin >= kSidesCannotVanish);
        size_t at = m_startTriangles[i * m_grid.Height() + y];
        ForEachCell(i, y, [&](size_t x, int cube, int kept) {
            const bool keepsAll = (~cube & ~kept & 0xff) == 0;
            const std::array<int8_t, 16>& row = kTriangleTable[static_cast<size_t>(cube)];
            for (int t = 0; t + 2 < 16 && row[t] != -1; t += 3) {
                if (!keepsAll && !KeepsTriangle(cube, kept, row[t]))
                    continue;
                Vy::VyaMeshPrimitive::TriangleIndex& triangle = triangles[at++];
                for (int c = 0; c < 3; ++c)
                    triangle[c] = VertexOf(i, x, y, static_cast<size_t>(row[t + c]));
                if (!checkSides)
                    continue;
                double p[3][3];
                for (int c = 0; c < 3; ++c)
                    CellVertex(context, i, x, y, row[t + c], p[c]);
                bool zero = false;
                for (int c = 0; c < 3; ++c) {
                    const double* a = p[c];
                    const double* b = p[(c + 1) % 3];
                    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                    if (dx * dx + dy * dy + dz * dz < kZeroSide2) {
                        joins.emplace_back(triangle[c], triangle[(c + 1) % 3]);
                        zero = true;
                    }
                }
                if (zero)
                    triangle = {kNoVertex, kNoVertex, kNoVertex};
            }
        });
    }

private:
    uint64_t* Below(size_t i, size_t y) { return &m_below[(i * m_grid.Height() + y) * m_grid.Words()]; }
    const uint64_t* Below(size_t i, size_t y) const { return &m_below[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint64_t* Kept(size_t i, size_t y) { return &m_kept[(i * m_grid.Height() + y) * m_grid.Words()]; }
    const uint64_t* Kept(size_t i, size_t y) const { return &m_kept[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint64_t* AlongX(size_t i, size_t y) { return &m_alongX[(i * m_grid.Height() + y) * m_grid.Words()]; }
    const uint64_t* AlongX(size_t i, size_t y) const { return &m_alongX[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint64_t* AlongY(size_t i, size_t y) { return &m_alongY[(i * m_grid.Height() + y) * m_grid.Words()]; }
    const uint64_t* AlongY(size_t i, size_t y) const { return &m_alongY[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint64_t* AlongZ(size_t i, size_t y) { return &m_alongZ[(i * m_grid.Height() + y) * m_grid.Words()]; }
    const uint64_t* AlongZ(size_t i, size_t y) const { return &m_alongZ[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint32_t* BeforeXY(size_t i, size_t y) { return &m_beforeXY[(i * m_grid.Height() + y) * m_grid.Words()]; }
    uint32_t* BeforeZ(size_t i, size_t y) { return &m_beforeZ[(i * m_grid.Height() + y) * m_grid.Words()]; }

    // Calls visit(x, cube, kept) for each cell of row y of slab i that the
    // kept surface crosses, x rising: the cube index of its corners below
    // the level and that of its kept corners.
    template <class Visit>
    void ForEachCell(size_t i, size_t y, Visit visit) const
    {
        const size_t words = m_grid.Words();
        const uint64_t* const below[4] = {Below(i, y), Below(i, y + 1), Below(i + 1, y), Below(i + 1, y + 1)};
        const uint64_t* const kept[4] = {Kept(i, y), Kept(i, y + 1), Kept(i + 1, y), Kept(i + 1, y + 1)};
        for (size_t w = 0; w < words; ++w)
            for (uint64_t cells = CellsToCut(below, kept, w, words, m_grid.Width() - 1); cells != 0;
                 cells &= cells - 1) {
                const size_t x = 64 * w + static_cast<size_t>(std::countr_zero(cells));
                visit(x, CornerBits(below, x), CornerBits(kept, x));
            }
    }

    // The corner bits of cell x from its four corner rows (lower y, lower
    // y + 1, upper y, upper y + 1), in the tables' corner order.
    static int CornerBits(const uint64_t* const (&rows)[4], size_t x)
    {
        return (Bit(rows[0], x) ? 1 : 0) | (Bit(rows[1], x) ? 2 : 0) | (Bit(rows[1], x + 1) ? 4 : 0) |
               (Bit(rows[0], x + 1) ? 8 : 0) | (Bit(rows[2], x) ? 16 : 0) | (Bit(rows[3], x) ? 32 : 0) |
               (Bit(rows[3], x + 1) ? 64 : 0) | (Bit(rows[2], x + 1) ? 128 : 0);
    }

    // Whether a triangle of the cell whose first corner lies on cell edge
    // `edge` faces a kept corner: the corner of that edge above the level.
    static bool KeepsTriangle(int cube, int kept, int edge)
    {
        const int a = kEdgeCorners[edge][0];
        const int above = ((cube >> a) & 1) != 0 ? kEdgeCorners[edge][1] : a;
        return ((kept >> above) & 1) != 0;
    }

    // The number of the vertex on edge `edge` of cell x of row y of slab i.
    size_t VertexOf(size_t i, size_t x, size_t y, size_t edge) const
    {
        const CellEdge& where = kCellEdges[edge];
        const size_t px = x + where.dx;
        const size_t py = y + where.dy;
        const size_t w = px >> 6;
        const uint64_t lower = (uint64_t(1) << (px & 63)) - 1;
        const size_t rows = m_grid.Height();
        if (where.kind == kAlongZ) {
            const uint64_t* az = AlongZ(i, py);
            return m_startZ[i * rows + py] + m_beforeZ[(i * rows + py) * m_grid.Words() + w] +
                   static_cast<size_t>(CountBits(az[w] & lower));
        }
        const size_t slice = i + where.slice;
        const uint64_t ax = AlongX(slice, py)[w];
        const uint64_t ay = AlongY(slice, py)[w];
        size_t id = m_startXY[slice * rows + py] + m_beforeXY[(slice * rows + py) * m_grid.Words() + w] +
                    static_cast<size_t>(CountBits(ax & lower) + CountBits(ay & lower));
        if (where.kind == kAlongY)
            id += (ax >> (px & 63)) & 1;
        return id;
    }

    // The grid position of the vertex on edge `edge` of the cell.
    void CellVertex(const CellContext& context, size_t i, size_t x, size_t y, int edge, double out[3]) const
    {
        const CellEdge& where = kCellEdges[edge];
        const size_t e = m_first + i + (where.kind == kAlongZ ? 0 : where.slice);
        context.GridVertex(where.kind, x + where.dx, y + where.dy, e, out);
    }
    const CellGrid& m_grid;
    size_t m_capacity;
    size_t m_first = 0;
    size_t m_count = 0;
    std::vector<uint64_t> m_below, m_kept;       // per slice and row
    std::vector<uint64_t> m_alongX, m_alongY;    // per slice and row: the x- and y-edges with a vertex
    std::vector<uint32_t> m_beforeXY;            // per slice, row and word: the row's vertices before it
    std::vector<size_t> m_rowXY, m_startXY;      // per slice and row: its vertices, the first one's number
    std::vector<uint64_t> m_alongZ;              // per slab and row: the z-edges with a vertex
    std::vector<uint32_t> m_beforeZ;
    std::vector<size_t> m_rowZ, m_startZ;
    std::vector<size_t> m_rowTriangles, m_startTriangles;   // per slab and row
};

// Grows `array` to `count` elements, the pages of the new ones faulted in by
// all threads first (the first touch of fresh memory costs more than the
// writing).
template <class T>
void GrowTouchedInParallel(std::vector<T>& array, size_t count, bool parallel)
{
    array.reserve(count);
    const size_t bytes = CheckedProduct(count, sizeof(T));
    constexpr size_t kChunk = size_t(2) << 20;
    char* const begin = reinterpret_cast<char*>(array.data());
    const auto chunks = static_cast<ptrdiff_t>((bytes + kChunk - 1) / kChunk);
#pragma omp parallel for schedule(dynamic, 1) if (parallel && chunks > 1)
    for (ptrdiff_t c = 0; c < chunks; ++c) {
        const size_t from = static_cast<size_t>(c) * kChunk;
        TouchPages(begin + from, std::min(kChunk, bytes - from));
    }
    array.resize(count);
}

} // namespace

void PolygonizeSliceSource::ReadBelowFlags(int z, double iso, bool flipSign, uint64_t* rows) const
{
    const std::array<int, 3> counts = Counts();
    const size_t words = FlagWords(counts[0]);
    const double g = flipSign ? -1.0 : 1.0;
    for (int y = 0; y < counts[1]; ++y) {
        uint64_t* out = rows + static_cast<size_t>(y) * words;
        std::fill(out, out + words, uint64_t(0));
        for (int x = 0; x < counts[0]; ++x)
            if (g * iso > g * Value(x, y, z))
                out[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

const std::array<int, 256>& PolygonizeByMarchingCubes::EdgeTable()
{
    return kEdgeTable;
}

const std::array<std::array<int8_t, 16>, 256>& PolygonizeByMarchingCubes::TriangleTable()
{
    return kTriangleTable;
}

double PolygonizeByMarchingCubes::AirValue(double v, double iso)
{
    return v - iso > 0 ? iso - (v - iso) : kLowest;
}

void PolygonizeByMarchingCubes::InterpolateEdgeVertex(double iso, const double pa[3], const double pb[3], double va,
                                                      double vb, double out[3], double margin)
{
    double t = 0.0;
    if (std::fabs(va) == kLargest)
        t = 1.0;
    else if (std::fabs(vb) == kLargest)
        t = 0.0;
    else
        t = (iso - va) / (vb - va);
    if (margin > 0.0)
        t = std::clamp(t, margin, 1.0 - margin);
    if (t == 0.0 || t == 1.0) {
        const double* end = t == 0.0 ? pa : pb;
        std::copy(end, end + 3, out);
        return;
    }
    for (int i = 0; i < 3; ++i)
        out[i] = pa[i] + t * (pb[i] - pa[i]);
}

int PolygonizeByMarchingCubes::PolygonizeCell(const GridCell& cell, double iso, CellTriangle* triangles,
                                              double margin)
{
    int cube = 0;
    for (int k = 0; k < 8; ++k)
        if (iso > cell.val[k])
            cube |= 1 << k;
    const int mask = kEdgeTable[cube];
    if (mask == 0)
        return 0;
    double vertex[12][3];
    for (int e = 0; e < 12; ++e) {
        if ((mask & (1 << e)) == 0)
            continue;
        int a = kEdgeCorners[e][0];
        int b = kEdgeCorners[e][1];
        // Always from the edge's lower grid end, so that the two cells that
        // share an edge compute the very same point.
        if (std::lexicographical_compare(cell.p[b], cell.p[b] + 3, cell.p[a], cell.p[a] + 3))
            std::swap(a, b);
        InterpolateEdgeVertex(iso, cell.p[a], cell.p[b], cell.val[a], cell.val[b], vertex[e], margin);
    }
    int count = 0;
    const std::array<int8_t, 16>& row = kTriangleTable[cube];
    for (int i = 0; i + 2 < 16 && row[i] != -1; i += 3) {
        CellTriangle& tri = triangles[count++];
        for (int k = 0; k < 3; ++k) {
            const int e = row[i + k];
            tri.edge[k] = static_cast<uint8_t>(e);
            std::copy(vertex[e], vertex[e] + 3, tri.p[k]);
        }
    }
    return count;
}

template <class T>
boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute(
    const T* first, int nx, int ny, int nz, double sx, double sy, double sz, double iso, double zOffset,
    bool flipSign, bool scaledCentred, bool withAir, ProgressListener* listener)
{
    return Execute(first, GridLayout::Contiguous(nx, ny, nz), sx, sy, sz, iso, zOffset, flipSign, scaledCentred,
                   withAir, listener);
}

template <class T>
boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute(
    const T* first, const GridLayout& layout, double sx, double sy, double sz, double iso, double zOffset,
    bool flipSign, bool scaledCentred, bool withAir, ProgressListener* listener)
{
    Options options;
    options.spacing = {sx, sy, sz};
    options.iso = iso;
    options.zOffset = zOffset;
    options.flipSign = flipSign;
    options.scaledCentred = scaledCentred;
    options.withAir = withAir;
    options.listener = listener;
    return Execute(first, layout, options);
}

template <class T>
boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute(const T* first,
                                                                              const GridLayout& layout,
                                                                              const Options& options)
{
    return Execute(SliceReader<T>(first, layout), options);
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute(const PolygonizeSliceSource& source,
                                                                              const Options& options)
{
    if (!(options.cornerMargin >= 0.0 && options.cornerMargin < 0.5))
        throw std::invalid_argument("corner margin outside [0, 0.5)");
    const std::array<int, 3> counts = source.Counts();
    const int nx = counts[0], ny = counts[1], nz = counts[2];
    // A cell needs two grid points along each axis; the air layer gives a
    // single voxel (one slice) its two.
    const int least = options.withAir ? 1 : 2;
    if (nx < least || ny < least || nz < least)
        return nullptr;
    const CellGrid grid(source, counts, options.iso, options.flipSign, options.withAir);
    const size_t width = grid.Width();
    const size_t rows = grid.Height();
    const size_t slices = grid.Depth();
    const size_t slabs = slices - 1;
    // The largest mesh it can give is numbered and sized in size_t (five
    // triangles a cell, three vertices a point), before anything is
    // allocated.
    const size_t points = CheckedProduct(CheckedProduct(width, rows), slices);
    CheckedProduct(points, 5 * sizeof(Vy::VyaMeshPrimitive::TriangleIndex));
    CheckedProduct(points, 3 * sizeof(ON_3dPoint));

    CellContext context{};
    context.grid = &grid;
    context.sx = options.spacing[0];
    context.sy = options.spacing[1];
    context.sz = options.spacing[2];
    context.zOffset = options.zOffset;
    context.scaledCentred = options.scaledCentred;
    context.hx = nx * context.sx * 0.5;
    context.hy = ny * context.sy * 0.5;
    context.hz = nz * context.sz * 0.5;
    context.margin = options.cornerMargin;

    // (cells in all >= kMinParallelItems, without a product that could overflow)
    const size_t cellsPerSlab = (width - 1) * (rows - 1);
    const bool parallel = cellsPerSlab >= static_cast<size_t>(kMinParallelItems) / slabs;
    const int threads = parallel ? std::max(1, omp_get_max_threads()) : 1;
    // Slabs per batch: as many as keep the batch's rows of flags and counts
    // within about 16 MiB, up to 64 (each batch waits at its barriers for
    // its slowest thread).
    const size_t bytesPerSlice = rows * (grid.Words() * (5 * sizeof(uint64_t) + 2 * sizeof(uint32_t)) +
                                         6 * sizeof(size_t));
    const size_t batchSlabs = std::clamp<size_t>((size_t(16) << 20) / bytesPerSlice, 1, std::min<size_t>(64, slabs));
    Batch batch(grid, batchSlabs);

    // Runs the batch of slabs from `first`: its slices' flags, its rows
    // measured, then `place` (one thread) and `make` over the work items
    // that `itemCount` gives (every thread).
    //
    // The steps are tasks of an arena of `threads` threads rather than
    // OpenMP loops: a batch's steps are short (a few milliseconds at a
    // resolution of 1000) and each ends in a wait for the slowest thread.
    // OpenMP's waiting threads spin for longer than that before they sleep,
    // so on a busy machine the waiting threads kept their processors from
    // the one they were waiting for; idle task threads steal what is left
    // and soon give their processors up.
    tbb::task_arena arena(threads);
    tbb::enumerable_thread_specific<std::vector<uint64_t>> scratches;
    // body(i) for i in [0, count), in chunks of up to `grain` items.
    const auto forEach = [&](size_t count, size_t grain, auto&& body) {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, count, grain),
            [&](const tbb::blocked_range<size_t>& range) {
                for (size_t i = range.begin(); i != range.end(); ++i)
                    body(i);
            },
            tbb::simple_partitioner());
    };
    const auto runBatch = [&](size_t first, auto&& place, size_t itemCount, auto&& make) {
        const size_t count = std::min(batchSlabs, slabs - first);
        batch.Begin(first, count);
        const size_t sliceRows = (count + 1) * rows;
        const size_t slabRows = count * rows;
        const size_t cellRows = count * (rows - 1);
        ParallelExceptionTrap trap;
        arena.execute([&] {
            forEach(count + 1, 1, [&](size_t i) { trap.Run([&] { batch.ReadSlice(i, scratches.local()); }); });
            forEach(sliceRows + slabRows + cellRows, 32, [&](size_t r) {
                trap.Run([&] {
                    if (r < sliceRows)
                        batch.MeasureSliceRow(r / rows, r % rows);
                    else if (r < sliceRows + slabRows)
                        batch.MeasureSlabRow((r - sliceRows) / rows, (r - sliceRows) % rows);
                    else
                        batch.CountCellRow((r - sliceRows - slabRows) / (rows - 1),
                                           (r - sliceRows - slabRows) % (rows - 1));
                });
            });
            trap.Run(place);
            forEach(itemCount, 4, [&](size_t r) { trap.Run([&] { make(r); }); });
        });
        trap.Rethrow();
    };

    // First the number of vertices in each layer and of triangles in each
    // slab, so that the mesh's arrays are made once, at their size.
    std::vector<size_t> layerStarts(2 * slices + 1, 0);
    std::vector<size_t> slabStarts(slabs + 1, 0);
    for (size_t first = 0; first < slabs; first += batchSlabs)
        runBatch(
            first,
            [&] {
                // (the lowest slice's edges belong to the batch before)
                batch.AddTotals(first == 0 ? 0 : 1, layerStarts, slabStarts);
            },
            0, [](size_t) {});
    size_t vertexCount = 0;
    for (size_t& start : layerStarts)
        vertexCount += std::exchange(start, vertexCount);
    size_t triangleCount = 0;
    for (size_t& start : slabStarts)
        triangleCount += std::exchange(start, triangleCount);

    auto vertices = std::make_shared<Vy::VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>();
    GrowTouchedInParallel(*vertices, vertexCount, parallel);
    GrowTouchedInParallel(*triangles, triangleCount, parallel);

    // Then each batch again: its vertices and triangles at their numbers.
    tbb::enumerable_thread_specific<std::vector<std::pair<size_t, size_t>>> joins;
    for (size_t first = 0; first < slabs; first += batchSlabs) {
        const size_t count = std::min(batchSlabs, slabs - first);
        // Items: the rows of the slices whose edges this batch numbers, of
        // its slabs' z-edges, and of its slabs' cells.
        const size_t firstSlice = first == 0 ? 0 : 1;
        const size_t sliceItems = (count + 1 - firstSlice) * rows;
        const size_t slabItems = count * rows;
        const size_t cellItems = count * (rows - 1);
        runBatch(
            first, [&] { batch.PlaceRows(layerStarts, slabStarts); }, sliceItems + slabItems + cellItems,
            [&](size_t r) {
                if (r < sliceItems) {
                    batch.PlaceSliceRowVertices(context, firstSlice + r / rows, r % rows, vertices->data());
                } else if (r < sliceItems + slabItems) {
                    batch.PlaceSlabRowVertices(context, (r - sliceItems) / rows, (r - sliceItems) % rows,
                                               vertices->data());
                } else {
                    const size_t cell = r - sliceItems - slabItems;
                    batch.MakeRowTriangles(context, cell / (rows - 1), cell % (rows - 1), triangles->data(),
                                           joins.local());
                }
            });
        if (options.listener)
            for (size_t slab = 0; slab < count; ++slab)
                if (!options.listener->OnProgress(static_cast<int>(first + slab) - grid.Air() + 1, nz))
                    return nullptr;
    }

    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    // Triangles with a side of zero length go; the vertices at their ends
    // become one, each set represented by its smallest number.
    Vy::MergeTable merges(0);
    for (const auto& list : joins)
        for (const auto& [a, b] : list)
            merges.Join(a, b);
    if (!merges.IsFlat()) {
        triangles->erase(std::remove_if(triangles->begin(), triangles->end(),
                                        [](const Vy::VyaMeshPrimitive::TriangleIndex& t) { return t[0] == kNoVertex; }),
                         triangles->end());
        merges.Flatten();
        for (Vy::VyaMeshPrimitive::TriangleIndex& tri : *triangles)
            for (int k = 0; k < 3; ++k)
                tri[k] = merges.Lookup(tri[k]);
        mesh->DeleteUnusedVertices();
    }
    return mesh;
}

#define VYDICOM_INSTANTIATE_CUBES(T)                                                                              \
    template boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute<T>(                    \
        const T*, int, int, int, double, double, double, double, double, bool, bool, bool, ProgressListener*);    \
    template boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute<T>(                    \
        const T*, const GridLayout&, double, double, double, double, double, bool, bool, bool, ProgressListener*); \
    template boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonizeByMarchingCubes::Execute<T>(                    \
        const T*, const GridLayout&, const Options&);

VYDICOM_INSTANTIATE_CUBES(unsigned char)
VYDICOM_INSTANTIATE_CUBES(unsigned short)
VYDICOM_INSTANTIATE_CUBES(float)
VYDICOM_INSTANTIATE_CUBES(double)

#undef VYDICOM_INSTANTIATE_CUBES

} // namespace VyDicom
