#pragma once
// Benchmarks of the spatial indexes, exported for interactive use: each
// builds its index on random data from the process-wide random source
// (Vy::Random), times builds and queries with a steady clock, and shows the
// report in a message box with an OK button.
//
//   TestLooseOctree: 100000 small triangles, 100 nearest-element queries by
//     the loose octree (twice) and by a linear scan, and whether both agree.
//   TestOctree: 1000000 points and 10000 boxes; builds and box searches of
//     the kd-tree, the octree and the kd-tables, in 3-D and in 2-D.
//
// The data makers and the benchmark triangle are shared with the benchmark
// programs, so both measure the same thing. Call from one thread at a time
// (the random source and the evaluation counter are process-wide, unlocked).

#include <cstdint>
#include <vector>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

void TestLooseOctree();
void TestOctree();

// The loose-octree benchmark's element: three corners and their box. Every
// distance evaluation adds 1 to the process-wide evaluation counter.
struct LooseOctreeBenchTriangle
{
    ON_3dPoint m_corners[3];
    ON_BoundingBox m_box;

    const ON_BoundingBox& GetBoundingBox() const { return m_box; }
    double DistanceTo(const ON_3dPoint& point, double limit) const;
};

uint32_t GetLooseOctreeEvaluationCount();
void ResetLooseOctreeEvaluationCount();

// 100000 triangles: a first corner in [-1, 1]^3, the other two within 0.1 of
// it on each axis; then 100 query points in [-1, 1]^3.
void MakeLooseOctreeBenchData(std::vector<LooseOctreeBenchTriangle>& triangles, std::vector<ON_3dPoint>& queries);

// 1000000 points in [-1, 1]^3; then 10000 boxes of side 0.02 with a corner in
// [-1, 0.98]^3.
void MakeOctreeBenchData(std::vector<ON_3dPoint>& points, std::vector<ON_BoundingBox>& boxes);

} // namespace Vy
