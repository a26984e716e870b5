// Random triangle soups for the collision and octree tests.
#pragma once

#include <cstddef>
#include <random>
#include <utility>
#include <vector>

#include "tests/app/heal/HealTestMeshes.h"

namespace MeshCmdTest {

// `count` triangles with corners of their own, random in a cube of side
// `size` and at most `extent` across: a soup in general position.
inline HealTest::MeshPtr RandomSoup(unsigned seed, size_t count, double size, double extent)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> place(0.0, size);
    std::uniform_real_distribution<double> offset(-extent / 2, extent / 2);
    std::vector<ON_3dPoint> points;
    std::vector<HealTest::TI> triangles;
    for (size_t t = 0; t < count; ++t)
    {
        const ON_3dPoint centre(place(random), place(random), place(random));
        for (int corner = 0; corner < 3; ++corner)
            points.push_back(centre + ON_3dVector(offset(random), offset(random), offset(random)));
        triangles.emplace_back(3 * t, 3 * t + 1, 3 * t + 2);
    }
    return HealTest::MakeMesh(std::move(points), std::move(triangles));
}

} // namespace MeshCmdTest
