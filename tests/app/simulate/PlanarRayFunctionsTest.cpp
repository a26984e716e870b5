#include "app/simulate/PlanarRayFunctions.h"
#include "app/simulate/LoopSimulation2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
        {"far end 1e-9 short", ON_2dPoint(3, -1), ON_2dVector(0, 1 - 1e-9), ON_2dVector(1, 0), kNoRayHit},
        {"start 1e-9 past", ON_2dPoint(3, 1e-9), ON_2dVector(0, 1), ON_2dVector(1, 0), kNoRayHit},
        {"far above, direction of 1e300", ON_2dPoint(1e10, 1), ON_2dVector(0, 1), ON_2dVector(1e300, 0), kNoRayHit},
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

namespace {

// Corner k of a closed polygon of n corners at angle 2πk/n, at the distance
// radius(angle) from the origin; the expansion's rays leave along the same
// angles.
template <class Radius>
std::vector<ON_2dPoint> StarPolygon(int n, Radius radius)
{
    std::vector<ON_2dPoint> corners;
    for (int k = 0; k < n; ++k) {
        const double a = 6.283185307179586 * k / n;
        corners.emplace_back(radius(a) * std::cos(a), radius(a) * std::sin(a));
    }
    return corners;
}

std::vector<ON_2dVector> Edges(const std::vector<ON_2dPoint>& loop)
{
    std::vector<ON_2dVector> edges;
    for (size_t k = 0; k < loop.size(); ++k)
        edges.push_back(loop[(k + 1) % loop.size()] - loop[k]);
    return edges;
}

double DistanceToLoop(const std::vector<ON_2dPoint>& loop, const ON_2dPoint& p)
{
    double best = HUGE_VAL;
    for (size_t k = 0; k < loop.size(); ++k) {
        const ON_2dPoint& a = loop[k];
        const ON_2dVector e = loop[(k + 1) % loop.size()] - a;
        const double u = std::clamp(((p.x - a.x) * e.x + (p.y - a.y) * e.y) / (e.x * e.x + e.y * e.y), 0.0, 1.0);
        best = std::min(best, std::hypot(a.x + u * e.x - p.x, a.y + u * e.y - p.y));
    }
    return best;
}

} // namespace

// A ray from inside a closed polygon leaves it somewhere, also through a
// corner the two edges there share: there the parameter along one edge
// rounds to a little above 1 and along the other to a little below 0 (the
// ray to corner 13 of the 16-gon of radius 10 missed both, as did 10 of the
// 360 rays to the corners of the 360-gon).
TEST(IntersectRayWithSegments2D, ARayThroughACornerOfAClosedPolygonHitsIt)
{
    for (int n : {16, 32, 50, 64, 360}) {
        for (double radius : {5.0, 10.0, 100.0}) {
            const auto polygon = StarPolygon(n, [radius](double) { return radius; });
            const auto edges = Edges(polygon);
            for (int k = 0; k < n; ++k) {
                const double a = 6.283185307179586 * k / n;
                EXPECT_NEAR(IntersectRayWithSegments2D(polygon, edges, ON_2dPoint(0, 0),
                                                       ON_2dVector(std::cos(a), std::sin(a))),
                            radius, 1e-12 * radius)
                    << n << "-gon of radius " << radius << ", corner " << k;
            }
        }
    }
}

// The expansion of a circle inside an obstacle whose corners lie on its
// rays: every point reaches the obstacle (points whose ray slipped through a
// corner stopped up to 0.54 short of it).
TEST(IntersectRayWithSegments2D, TheExpansionReachesAnObstacleThroughItsCorners)
{
    for (int n : {32, 360}) {
        const auto obstacle = StarPolygon(n, [](double a) { return 10.0 + 0.5 * std::cos(a); });
        const auto result = ExpandLoop2D(obstacle, MakeStartCircle(n, 1.0), nullptr);
        ASSERT_EQ(result.size(), obstacle.size());
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_LT(DistanceToLoop(obstacle, result[i]), 1e-9) << n << " points, point " << i;
    }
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
