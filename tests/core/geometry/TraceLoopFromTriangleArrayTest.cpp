// Boundary loops of triangle sets.
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/TraceLoopFromTriangleArray.h"

namespace {

using Triangles = std::vector<Vy::VyaMeshPrimitive::TriangleIndex>;
using Loops = std::vector<std::vector<size_t>>;

TEST(TraceLoopFromTriangleArray, LoopsOfSmallTriangleSets)
{
    struct Case
    {
        const char* what;
        Triangles triangles;
        Loops loops;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one triangle", {{0, 1, 2}}, {{0, 1, 2}}},
        {"two triangles", {{0, 1, 2}, {0, 2, 3}}, {{0, 1, 2, 3}}},
        {"closed tetrahedron", {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}}, {}},
        {"fans touching at a vertex", {{0, 1, 2}, {0, 3, 4}}, {{0, 1, 2}, {0, 3, 4}}},
        // A square frame: outer 0-1-2-3 counter-clockwise, hole 4-5-6-7.
        {"frame",
         {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}},
         {{0, 1, 2, 3}, {5, 4, 7, 6}}},
        {"large indices", {{size_t(1) << 40, 7, 3}}, {{size_t(1) << 40, 7, 3}}},
    };
    for (const Case& c : cases)
    {
        Loops loops;
        EXPECT_TRUE(Vy::TraceLoopFromTriangleArray(c.triangles, loops)) << c.what;
        EXPECT_EQ(loops, c.loops) << c.what;
    }
}

TEST(TraceLoopFromTriangleArray, AppendsAndRefusesAnEdgeOfThreeTriangles)
{
    Loops loops = {{9, 9}, {8}};
    ASSERT_TRUE(Vy::TraceLoopFromTriangleArray({{0, 1, 2}}, loops));
    EXPECT_EQ(loops, (Loops{{9, 9}, {8}, {0, 1, 2}}));

    EXPECT_FALSE(Vy::TraceLoopFromTriangleArray({{0, 1, 2}, {1, 0, 3}, {0, 1, 4}}, loops));
    EXPECT_EQ(loops, (Loops{{9, 9}, {8}, {0, 1, 2}}));
}

TEST(TraceLoopFromTriangleArray, InconsistentOrientationStillClosesEveryLoop)
{
    // A strip whose middle triangle is flipped: twins pair by vertex pair, so
    // the boundary is still one closed loop of every boundary edge.
    const Triangles strip = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}};
    Loops loops;
    ASSERT_TRUE(Vy::TraceLoopFromTriangleArray(strip, loops));
    size_t total = 0;
    for (const auto& loop : loops)
        total += loop.size();
    EXPECT_EQ(total, 5u); // 7 edges, 2 shared: 5 boundary edges
}

} // namespace
