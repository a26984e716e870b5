#include "core/geometry/PolygonArea.h"

#include <vector>

#include <gtest/gtest.h>

namespace Vy::Test {
namespace {

TEST(CalcPolygonArea, SignFollowsTheTurningSenseAlongTheNormal)
{
    const std::vector<ON_2dPoint> ccw{ON_2dPoint(0, 0), ON_2dPoint(1, 0), ON_2dPoint(1, 1), ON_2dPoint(0, 1)};
    const std::vector<ON_2dPoint> cw(ccw.rbegin(), ccw.rend());
    struct Case
    {
        const std::vector<ON_2dPoint>* points;
        ON_3dVector normal;
        double area;
    };
    const std::vector<ON_2dPoint> single{ON_2dPoint(3, 4)};
    const std::vector<ON_2dPoint> none;
    for (const Case& c : {Case{&ccw, ON_3dVector(0, 0, 1), 1.0}, Case{&cw, ON_3dVector(0, 0, 1), -1.0},
                          Case{&ccw, ON_3dVector(0, 0, -1), -1.0}, Case{&single, ON_3dVector(0, 0, 1), 0.0},
                          Case{&none, ON_3dVector(0, 0, 1), 0.0}})
        EXPECT_EQ(CalcPolygonArea(c.normal, *c.points), c.area);
}

TEST(CalcPolygonArea, SmallPolygonsFarFromTheOriginKeepSizeAndSign)
{
    // The loops of a face far out in parameter space: each term of a sum on
    // absolute coordinates is a product of large coordinates, and their
    // rounding outweighed the area (a counter-clockwise sliver came out
    // negative, a square 122 times too large, a long sliver 0).
    struct Case
    {
        const char* name;
        ON_2dPoint offset;
        std::vector<ON_2dPoint> points;
        double area;
    };
    const Case cases[] = {
        {"sliver at 1e5", {1e5, 1e5}, {{0, 0}, {1e-3, 1e-6}, {0, 2e-6}}, 1e-9},
        {"thin triangle at 1e5", {1e5, -1e5}, {{0, 0}, {1e-3, 0}, {5e-4, 1e-6}}, 5e-10},
        {"square of side 1e-3 at 1e6", {1e6, 1e6}, {{0, 0}, {1e-3, 0}, {1e-3, 1e-3}, {0, 1e-3}}, 1e-6},
        {"sliver of length 1 at 1e7", {1e7, 1e7}, {{0, 0}, {1, 0}, {0.5, 1e-3}}, 5e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ON_2dPoint> ccw;
        for (const ON_2dPoint& p : c.points)
            ccw.emplace_back(c.offset.x + p.x, c.offset.y + p.y);
        const std::vector<ON_2dPoint> cw(ccw.rbegin(), ccw.rend());
        // The corners themselves are rounded at that distance: up to 1e-4
        // of the area.
        EXPECT_NEAR(CalcPolygonArea(ON_3dVector(0, 0, 1), ccw), c.area, 1e-4 * c.area);
        EXPECT_NEAR(CalcPolygonArea(ON_3dVector(0, 0, 1), cw), -c.area, 1e-4 * c.area);
    }
}

TEST(TwiceSignedAreaSum, PiecesOfALoopSumToTheLoopsArea)
{
    // A unit square at 1e7 given as two open pieces, as the trim curves of a
    // loop come; and the closed form of the same loop.
    const ON_2dPoint a(1e7, 1e7), b(1e7 + 1, 1e7), c(1e7 + 1, 1e7 + 1), d(1e7, 1e7 + 1);
    TwiceSignedAreaSum sum;
    sum.Add(a, b);
    sum.Add(b, c);
    sum.Add(c, d);
    sum.Add(d, a);
    EXPECT_EQ(sum.Value(), 2.0);
    const std::vector<ON_2dPoint> closed{a, b, c, d, a};
    EXPECT_EQ(TwiceSignedArea(closed), 2.0);
    EXPECT_EQ(TwiceSignedAreaSum().Value(), 0.0);
}

} // namespace
} // namespace Vy::Test
