#include "volume/polygonize/PolygonizeByMarchingCubes.h"

#include "core/nurbs/MergeTable.h"
#include "mesh/VyaMesh.h"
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

// Edge-vertex tables: 0 x-edges of the lower slice, 1 of the upper, 2 and 3
// the y-edges likewise, 4 the z-edges between the two slices. Per cell edge:
// the table and the key's offset from the cell's lowest corner.
constexpr int kEdgeTableOf[12] = {2, 0, 2, 0, 3, 1, 3, 1, 4, 4, 4, 4};
constexpr int kEdgeKey[12][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 0}, {0, 0}, {0, 1},
                                 {1, 0}, {0, 0}, {0, 0}, {0, 1}, {1, 1}, {1, 0}};

// A triangle of one row, before its vertices have indices.
struct RowTriangle
{
    ON_3dPoint position[3];   // output positions
    size_t key[3];            // key of the vertex's edge in its table
    uint8_t table[3];         // edge-vertex table of the vertex's edge
    uint8_t zeroSides;        // bit k: side (k, k + 1) has zero length
};

// One edge-vertex table: the index of the vertex on each edge of its kind.
// Clear resets only the entries that were set, so a table costs nothing per
// slab beyond the vertices it received.
struct EdgeVertexTable
{
    size_t width = 0;
    std::vector<size_t> ids;
    std::vector<size_t> set;   // the keys of the entries that hold a vertex

    void Reset(size_t w, size_t h)
    {
        width = w;
        const size_t count = CheckedProduct(w, h);
        CheckedProduct(count, sizeof(size_t));   // its bytes fit, before anything is allocated
        ids.assign(count, kNoVertex);
        set.clear();
    }
    // The vertex on the edge of `key`, made from `position` when there is none.
    size_t LookupOrInsert(size_t key, const ON_3dPoint& position, std::vector<ON_3dPoint>& vertices)
    {
        size_t& slot = ids[key];
        if (slot == kNoVertex) {
            slot = vertices.size();
            vertices.push_back(position);
            set.push_back(key);
        }
        return slot;
    }
    void Clear()
    {
        for (size_t key : set)
            ids[key] = kNoVertex;
        set.clear();
    }
};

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

    void ReadSlice(int z, double* out) const override
    {
        const size_t nx = static_cast<size_t>(m_layout.nx);
        const size_t ny = static_cast<size_t>(m_layout.ny);
        const T* slice = m_first + static_cast<ptrdiff_t>(z) * m_layout.strideZ;
        for (size_t y = 0; y < ny; ++y) {
            const T* row = slice + static_cast<ptrdiff_t>(y) * m_layout.strideY;
            double* target = out + y * nx;
            if (m_layout.strideX == 1) {
                for (size_t x = 0; x < nx; ++x)
                    target[x] = ReadGridValue(row[x]);
            } else {
                for (size_t x = 0; x < nx; ++x)
                    target[x] = ReadGridValue(row[static_cast<ptrdiff_t>(x) * m_layout.strideX]);
            }
        }
    }

private:
    const T* m_first;
    PolygonizeByMarchingCubes::GridLayout m_layout;
};

// What every cell pass of one run shares.
struct GridContext
{
    int nx, ny;
    bool withAir;
    double g;      // sign factor
    double iso;    // raw iso value
    double sx, sy, sz, zOffset;
    bool scaledCentred;
    double margin;   // corner margin, fraction of an edge
    double hx, hy, hz;
    size_t width[5];   // row length of each edge-vertex table
};

double CornerValue(const GridContext& c, const double* buffer, int cx, int cy)
{
    if (cx >= 0 && cx < c.nx && cy >= 0 && cy < c.ny)
        return buffer[static_cast<size_t>(cx) + static_cast<size_t>(c.nx) * static_cast<size_t>(cy)];
    const int x = std::clamp(cx, 0, c.nx - 1);
    const int y = std::clamp(cy, 0, c.ny - 1);
    return PolygonizeByMarchingCubes::AirValue(
        buffer[static_cast<size_t>(x) + static_cast<size_t>(c.nx) * static_cast<size_t>(y)], c.iso);
}

// Words of 64 grid points in a row of below-flags.
size_t FlagWords(int nx)
{
    return (static_cast<size_t>(nx) + 63) / 64;
}

// Bit x of word row y: slice value (x, y) lies below the iso value, as the
// cells classify their corners (gIso > g v), for the nx * ny values at
// `slice`.
void ComputeBelowFlags(const GridContext& c, const double* slice, uint64_t* flags)
{
    const size_t nx = static_cast<size_t>(c.nx);
    const size_t words = FlagWords(c.nx);
    const double gIso = c.g * c.iso;
    for (size_t y = 0; y < static_cast<size_t>(c.ny); ++y) {
        const double* row = slice + y * nx;
        uint64_t* out = flags + y * words;
        std::fill(out, out + words, uint64_t(0));
        for (size_t x = 0; x < nx; ++x)
            if (gIso > c.g * row[x])
                out[x >> 6] |= uint64_t(1) << (x & 63);
    }
}

// The cells x = 64 w .. 64 w + 63 of a row inside the grid whose corners are
// not all on one side: the below-flags of the row's four corner rows, each
// cell reading its bit x and x + 1; cells from nx - 1 on are left out.
uint64_t MixedCells(const uint64_t* const (&rows)[4], size_t w, size_t words, int nx)
{
    uint64_t any = 0;
    uint64_t all = ~uint64_t(0);
    for (const uint64_t* row : rows) {
        const uint64_t here = row[w];
        const uint64_t next = (here >> 1) | (w + 1 < words ? row[w + 1] << 63 : uint64_t(0));
        any |= here | next;
        all &= here & next;
    }
    uint64_t mixed = any & ~all;
    const size_t cells = static_cast<size_t>(nx - 1);   // cells 0 .. nx - 2
    if (64 * w + 64 > cells)
        mixed &= cells > 64 * w ? (uint64_t(1) << (cells - 64 * w)) - 1 : uint64_t(0);
    return mixed;
}

// The triangles of the cells of row y of slab s (between the slices `lower`
// at z = s and `upper` at z = s + 1, with their below-flags), appended to
// `out`, cell by cell in rising x.
void ProcessRow(const GridContext& c, int s, const double* lower, const double* upper, const uint64_t* lowerFlags,
                const uint64_t* upperFlags, int y, std::vector<RowTriangle>& out)
{
    const int xFirst = c.withAir ? -1 : 0;
    const int xLast = c.withAir ? c.nx - 1 : c.nx - 2;
    const double gIso = c.g * c.iso;
    const int shift = c.withAir ? 1 : 0;
    PolygonizeByMarchingCubes::GridCell cell;
    PolygonizeByMarchingCubes::CellTriangle triangles[5];
    const size_t nx = static_cast<size_t>(c.nx);
    // Offsets of the corners in a slice, in corner order (z from the slice).
    const size_t offset[8] = {0, nx, nx + 1, 1, 0, nx, nx + 1, 1};

    // A cell inside the grid reads its corners directly; one with an air
    // corner through CornerValue. Both return the cube index.
    const auto classifyInner = [&](int x) {
        int cube = 0;
        const size_t base = static_cast<size_t>(x) + nx * static_cast<size_t>(y);
        for (int k = 0; k < 8; ++k) {
            const double v = c.g * (k < 4 ? lower : upper)[base + offset[k]];
            cell.val[k] = v;
            if (gIso > v)
                cube |= 1 << k;
        }
        return cube;
    };
    const auto classifyBorder = [&](int x) {
        int cube = 0;
        for (int k = 0; k < 8; ++k) {
            const double* buffer = kCorner[k][2] ? upper : lower;
            const double v = c.g * CornerValue(c, buffer, x + kCorner[k][0], y + kCorner[k][1]);
            cell.val[k] = v;
            if (gIso > v)
                cube |= 1 << k;
        }
        return cube;
    };
    // The triangles of cell x, its values classified.
    const auto emit = [&](int x, int cube) {
        if (cube == 0 || cube == 255)
            return;
        for (int k = 0; k < 8; ++k) {
            cell.p[k][0] = x + kCorner[k][0];
            cell.p[k][1] = y + kCorner[k][1];
            cell.p[k][2] = s + kCorner[k][2];
        }
        const int count = PolygonizeByMarchingCubes::PolygonizeCell(cell, gIso, triangles, c.margin);
        const size_t col = static_cast<size_t>(x + shift);
        const size_t row = static_cast<size_t>(y + shift);
        for (int t = 0; t < count; ++t) {
            const PolygonizeByMarchingCubes::CellTriangle& tri = triangles[t];
            RowTriangle entry;
            for (int k = 0; k < 3; ++k) {
                const int e = tri.edge[k];
                if (e < 0 || e > 11)
                    throw std::runtime_error(kInvalidEdgeIndex);
                ON_3dPoint p(tri.p[k][0] * c.sx, tri.p[k][1] * c.sy, tri.p[k][2] * c.sz + c.zOffset);
                if (c.scaledCentred) {
                    p.x -= c.hx;
                    p.y -= c.hy;
                    p.z -= c.hz;
                }
                entry.position[k] = p;
                entry.table[k] = static_cast<uint8_t>(kEdgeTableOf[e]);
                entry.key[k] = (col + static_cast<size_t>(kEdgeKey[e][0])) +
                               (row + static_cast<size_t>(kEdgeKey[e][1])) * c.width[kEdgeTableOf[e]];
            }
            entry.zeroSides = 0;
            for (int k = 0; k < 3; ++k) {
                const double* a = tri.p[k];
                const double* b = tri.p[(k + 1) % 3];
                const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                if (dx * dx + dy * dy + dz * dz < kZeroSide2)
                    entry.zeroSides |= static_cast<uint8_t>(1 << k);
            }
            out.push_back(entry);
        }
    };

    if (!(y >= 0 && y <= c.ny - 2)) {
        for (int x = xFirst; x <= xLast; ++x)
            emit(x, classifyBorder(x));
        return;
    }
    // Inside the grid only the cells whose corners lie on both sides are
    // visited, found 64 at a time from the below-flags (the air cells at
    // either end of the row as before).
    if (c.withAir)
        emit(-1, classifyBorder(-1));
    const size_t words = FlagWords(c.nx);
    const uint64_t* const rows[4] = {lowerFlags + static_cast<size_t>(y) * words,
                                     lowerFlags + static_cast<size_t>(y + 1) * words,
                                     upperFlags + static_cast<size_t>(y) * words,
                                     upperFlags + static_cast<size_t>(y + 1) * words};
    for (size_t w = 0; w < words; ++w)
        for (uint64_t mixed = MixedCells(rows, w, words, c.nx); mixed != 0; mixed &= mixed - 1) {
            const int x = static_cast<int>(64 * w) + std::countr_zero(mixed);
            emit(x, classifyInner(x));
        }
    if (c.withAir)
        emit(c.nx - 1, classifyBorder(c.nx - 1));
}

} // namespace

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
    const auto [sx, sy, sz] = options.spacing;
    const double iso = options.iso;
    const bool withAir = options.withAir;
    ProgressListener* const listener = options.listener;
    if (!(options.cornerMargin >= 0.0 && options.cornerMargin < 0.5))
        throw std::invalid_argument("corner margin outside [0, 0.5)");
    const std::array<int, 3> counts = source.Counts();
    const int nx = counts[0], ny = counts[1], nz = counts[2];
    if (nx < 2 || ny < 2 || nz < 2)
        return nullptr;
    const size_t sliceSize = CheckedProduct(static_cast<size_t>(nx), static_cast<size_t>(ny));
    const size_t sliceBytes = CheckedProduct(sliceSize, sizeof(double));
    const size_t w = static_cast<size_t>(nx) + (withAir ? 2 : 0);
    const size_t h = static_cast<size_t>(ny) + (withAir ? 2 : 0);

    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh(new Vy::VyaMesh);
    auto vertices = std::make_shared<Vy::VyaMeshPrimitive::VertexArray>();
    auto triangles = std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>();

    EdgeVertexTable tables[5];
    tables[0].Reset(w, h + 1);
    tables[1].Reset(w, h + 1);
    tables[2].Reset(w + 1, h);
    tables[3].Reset(w + 1, h);
    tables[4].Reset(w + 1, h + 1);
    // Vertices on cell sides of zero length become one: each set is
    // represented by its smallest index.
    Vy::MergeTable merges(0);

    GridContext context{};
    context.nx = nx;
    context.ny = ny;
    context.withAir = withAir;
    context.g = options.flipSign ? -1.0 : 1.0;
    context.iso = iso;
    context.sx = sx;
    context.sy = sy;
    context.sz = sz;
    context.zOffset = options.zOffset;
    context.scaledCentred = options.scaledCentred;
    context.margin = options.cornerMargin;
    context.hx = nx * sx * 0.5;
    context.hy = ny * sy * 0.5;
    context.hz = nz * sz * 0.5;
    for (int t = 0; t < 5; ++t)
        context.width[t] = tables[t].width;

    // Slabs s = sFirst .. sLast (s: the lower slice's z; -1 and nz are the
    // air slices). They are taken in batches: the batch's slices are read,
    // then its rows (of all its slabs) are shared among the threads, each
    // thread's rows into a buffer of its own. Only the barriers of a batch synchronise
    // the threads, however many slabs it holds.
    const int sFirst = withAir ? -1 : 0;
    const int sLast = withAir ? nz - 1 : nz - 2;
    const int yFirst = withAir ? -1 : 0;
    const int yLast = withAir ? ny - 1 : ny - 2;
    const ptrdiff_t rowsPerSlab = yLast - yFirst + 1;
    const ptrdiff_t cellsPerSlab = rowsPerSlab * static_cast<ptrdiff_t>(w);
    // (cells in all >= kMinParallelItems, without a product that could overflow)
    const bool parallel = cellsPerSlab >= kMinParallelItems / (sLast - sFirst + 1);
    const int threads = parallel ? std::max(1, omp_get_max_threads()) : 1;
    // Two slabs per thread keep every thread busy between the barriers
    // (a batch's rows are many more than the threads) while the slice and
    // triangle buffers stay small: fresh memory is what costs most here.
    // Within about 256 MB of slice buffers.
    const int batch = static_cast<int>(std::clamp<size_t>(
        std::min<size_t>(static_cast<size_t>(2 * threads), (size_t(256) << 20) / sliceBytes), 1,
        static_cast<size_t>(sLast - sFirst + 1)));

    // The batch's slices in one buffer, written before they are read (so
    // not cleared first).
    const std::unique_ptr<double[]> slices(new double[CheckedProduct(sliceSize, static_cast<size_t>(batch) + 1)]);
    const auto slice = [&](int i) { return slices.get() + static_cast<size_t>(i) * sliceSize; };
    // Their below-flags (a bit per value), with which the rows pass over
    // the cells that the surface does not cross.
    const size_t flagSize = CheckedProduct(FlagWords(nx), static_cast<size_t>(ny));
    std::vector<uint64_t> flags(CheckedProduct(flagSize, static_cast<size_t>(batch) + 1));
    const auto flagsOf = [&](int i) { return flags.data() + static_cast<size_t>(i) * flagSize; };
    // Each thread appends the triangles of its rows to a buffer of its own
    // (kept from batch to batch); a row's triangles are a span of one buffer.
    // Two such sets: while the threads work a batch into one, the batch
    // before is merged from the other.
    struct RowSpan
    {
        size_t thread, begin, end;
    };
    struct BatchRows
    {
        std::vector<std::vector<RowTriangle>> threadTriangles;
        std::vector<RowSpan> rows;
    };
    std::array<BatchRows, 2> sets;
    for (BatchRows& set : sets) {
        set.threadTriangles.resize(static_cast<size_t>(threads));
        set.rows.resize(CheckedProduct(static_cast<size_t>(batch), static_cast<size_t>(rowsPerSlab)));
    }

    // Merges the batch of `count` slabs from slab s0, slab by slab, row by
    // row: vertex numbers and triangle order do not depend on the threads.
    const auto mergeBatch = [&](int s0, int count, const BatchRows& set) {
        const ptrdiff_t rowCount = static_cast<ptrdiff_t>(count) * rowsPerSlab;
        // The output arrays grow to twice the size the slabs so far project
        // for the whole grid, instead of doubling from their size (each
        // growth copies the array into fresh memory, on this thread); the
        // room reserved and not filled costs no memory (its pages are never
        // touched). A closed surface has about half as many vertices as
        // triangles.
        size_t batchTriangles = 0;
        for (ptrdiff_t r = 0; r < rowCount; ++r)
            batchTriangles += set.rows[static_cast<size_t>(r)].end - set.rows[static_cast<size_t>(r)].begin;
        const size_t needed = triangles->size() + batchTriangles;
        if (needed > triangles->capacity()) {
            const size_t slabsDone = static_cast<size_t>(s0 + count - sFirst);
            const size_t slabsAll = static_cast<size_t>(sLast - sFirst + 1);
            const size_t projected = needed / slabsDone * slabsAll + needed % slabsDone * slabsAll / slabsDone;
            const size_t wanted = std::max(needed, 2 * projected);
            triangles->reserve(wanted);
            vertices->reserve(std::max(vertices->capacity(), wanted / 2 + wanted / 8));
        }
        for (int slab = 0; slab < count; ++slab) {
            for (ptrdiff_t y = 0; y < rowsPerSlab; ++y) {
                const RowSpan& span = set.rows[static_cast<size_t>(slab * rowsPerSlab + y)];
                const std::vector<RowTriangle>& from = set.threadTriangles[span.thread];
                for (size_t n = span.begin; n < span.end; ++n) {
                    const RowTriangle& tri = from[n];
                    size_t id[3];
                    for (int k = 0; k < 3; ++k)
                        id[k] = tables[tri.table[k]].LookupOrInsert(tri.key[k], tri.position[k], *vertices);
                    if (tri.zeroSides == 0) {
                        triangles->emplace_back(id[0], id[1], id[2]);
                        continue;
                    }
                    for (int k = 0; k < 3; ++k)
                        if (tri.zeroSides & (1 << k))
                            merges.Join(id[k], id[(k + 1) % 3]);
                }
            }
            // The upper slice's edges are the next slab's lower ones.
            std::swap(tables[0], tables[1]);
            std::swap(tables[2], tables[3]);
            tables[1].Clear();
            tables[3].Clear();
            tables[4].Clear();
        }
    };

    // The batch before is merged by one thread of the team while the others
    // read and cut the next batch (it joins them when its merge is done), so
    // the merge needs no thread of its own beside the team's. Merges run in
    // batch order, each after the one before, so vertex numbers and triangle
    // order are those of a merge of the whole grid in order.
    int mergingFirst = 0, mergingCount = 0;
    const BatchRows* merging = nullptr;
    // Tells the listener of the merged batch's slabs; false when it asks to
    // stop.
    const auto reportMerged = [&] {
        for (int slab = 0; slab < mergingCount; ++slab)
            if (listener && !listener->OnProgress(mergingFirst + slab + 1, nz))
                return false;
        return true;
    };

    for (int s0 = sFirst, b = 0; s0 <= sLast; s0 += batch, ++b) {
        const int count = std::min(batch, sLast - s0 + 1);
        const ptrdiff_t rowCount = static_cast<ptrdiff_t>(count) * rowsPerSlab;
        BatchRows* const set = &sets[static_cast<size_t>(b % 2)];
        std::exception_ptr failure;
        std::exception_ptr mergeFailure;
#pragma omp parallel if (parallel) num_threads(threads)
        {
            // Slice z = s0 + i into slice(i); the air slices from the grid's
            // end slices.
            // Dynamic schedules throughout: on a busy machine a thread that
            // loses its processor does not hold the others at the barrier.
#pragma omp for schedule(dynamic, 1)
            for (int i = 0; i <= count; ++i) {
                const int z = s0 + i;
                double* const values = slice(i);
                source.ReadSlice(std::clamp(z, 0, nz - 1), values);
                if (z < 0 || z >= nz)
                    for (size_t v = 0; v < sliceSize; ++v)
                        values[v] = AirValue(values[v], iso);
                ComputeBelowFlags(context, slice(i), flagsOf(i));
            }
#pragma omp single nowait
            if (merging) {
                try {
                    mergeBatch(mergingFirst, mergingCount, *merging);
                } catch (...) {
                    mergeFailure = std::current_exception();
                }
            }
            const auto thread = static_cast<size_t>(omp_get_thread_num());
            std::vector<RowTriangle>& out = set->threadTriangles[thread];
            out.clear();
#pragma omp for schedule(dynamic, 2)
            for (ptrdiff_t r = 0; r < rowCount; ++r) {
                const int slab = static_cast<int>(r / rowsPerSlab);
                const int y = yFirst + static_cast<int>(r % rowsPerSlab);
                RowSpan& span = set->rows[static_cast<size_t>(r)];
                span = {thread, out.size(), out.size()};
                try {
                    ProcessRow(context, s0 + slab, slice(slab), slice(slab + 1), flagsOf(slab), flagsOf(slab + 1), y,
                               out);
                    span.end = out.size();
                } catch (...) {
#pragma omp critical(polygonize_cubes_failure)
                    if (!failure)
                        failure = std::current_exception();
                }
            }
        }
        if (mergeFailure)
            std::rethrow_exception(mergeFailure);
        if (failure)
            std::rethrow_exception(failure);
        if (merging && !reportMerged())
            return nullptr;
        mergingFirst = s0;
        mergingCount = count;
        merging = set;
    }
    if (merging) {
        mergeBatch(mergingFirst, mergingCount, *merging);
        if (!reportMerged())
            return nullptr;
    }

    const bool merged = !merges.IsFlat();
    if (merged) {
        merges.Flatten();
        for (Vy::VyaMeshPrimitive::TriangleIndex& tri : *triangles)
            for (int k = 0; k < 3; ++k)
                tri[k] = merges.Lookup(tri[k]);
    }
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    if (merged)
        mesh->DeleteUnusedVertices();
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
