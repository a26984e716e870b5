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

} // namespace
} // namespace Vy::Test
