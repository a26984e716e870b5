#include "app/simulate/PlanarRayFunctions.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

// Ray from the origin along +x against one segment at a time.
TEST(IntersectRayWithSegments2D, FindsTheNearestHitIncludingEnds)
{
    struct Case {
        const char* what;
        ON_2dPoint start;
        ON_2dVector edge;
        ON_2dVector direction;
        double expected;
    };
    const std::vector<Case> cases = {
        {"crossing", ON_2dPoint(2, -1), ON_2dVector(0, 2), ON_2dVector(1, 0), 2.0},
        {"longer direction", ON_2dPoint(2, -1), ON_2dVector(0, 2), ON_2dVector(2, 0), 1.0},
        {"above the ray's line", ON_2dPoint(2, 1), ON_2dVector(0, 1), ON_2dVector(1, 0), kNoRayHit},
        {"behind the origin", ON_2dPoint(-2, -1), ON_2dVector(0, 2), ON_2dVector(1, 0), kNoRayHit},
        {"on the ray, parallel", ON_2dPoint(1, 0), ON_2dVector(3, 0), ON_2dVector(1, 0), kNoRayHit},
        {"degenerate", ON_2dPoint(2, 0), ON_2dVector(0, 0), ON_2dVector(1, 0), kNoRayHit},
        {"start end touches", ON_2dPoint(3, 0), ON_2dVector(0, 1), ON_2dVector(1, 0), 3.0},
        {"far end touches", ON_2dPoint(3, -1), ON_2dVector(0, 1), ON_2dVector(1, 0), 3.0},
        {"through the origin", ON_2dPoint(0, -1), ON_2dVector(0, 2), ON_2dVector(1, 0), 0.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(IntersectRayWithSegments2D({c.start}, {c.edge}, ON_2dPoint(0, 0), c.direction), c.expected)
            << c.what;
}

TEST(IntersectRayWithSegments2D, TakesTheNearestOfSeveral)
{
    const std::vector<ON_2dPoint> starts = {ON_2dPoint(5, -1), ON_2dPoint(-1, -1), ON_2dPoint(2, -1),
                                            ON_2dPoint(4, -1)};
    const std::vector<ON_2dVector> edges = {ON_2dVector(0, 2), ON_2dVector(0, 2), ON_2dVector(1, 2),
                                            ON_2dVector(0, 2)};
    EXPECT_DOUBLE_EQ(IntersectRayWithSegments2D(starts, edges, ON_2dPoint(0, 0), ON_2dVector(1, 0)), 2.5);
    EXPECT_DOUBLE_EQ(IntersectRayWithSegments2D({}, {}, ON_2dPoint(0, 0), ON_2dVector(1, 0)), kNoRayHit);
    EXPECT_THROW(IntersectRayWithSegments2D({ON_2dPoint(0, 0)}, edges, ON_2dPoint(0, 0), ON_2dVector(1, 0)),
                 std::invalid_argument);
}

TEST(OffsetPoint2D, MovesUnlessKept)
{
    const ON_2dPoint moved = OffsetPoint2D(0.5, ON_2dPoint(1, 1), ON_2dVector(0, 1), false);
    EXPECT_DOUBLE_EQ(moved.x, 1.0);
    EXPECT_DOUBLE_EQ(moved.y, 1.5);
    const ON_2dPoint kept = OffsetPoint2D(0.5, ON_2dPoint(1, 1), ON_2dVector(0, 1), true);
    EXPECT_DOUBLE_EQ(kept.x, 1.0);
    EXPECT_DOUBLE_EQ(kept.y, 1.0);
}
