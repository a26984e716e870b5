/*
 * Checks a 2D line given as an origin plus a direction: evaluating points by parameter, deciding
 * validity, and intersecting two lines. The intersection test feeds the returned parameters back
 * into ParameterToPoint, so it relies on the evaluation that the first test pins down.
 */
#include "core/geometry/VyaLine2D.h"

#include <gtest/gtest.h>

using Vy::VyaLine2D;

TEST(VyaLine2DTest, ParametersNameOriginPlusDirection)
{
    const VyaLine2D line(ON_2dPoint(1, 2), ON_2dPoint(4, 6));
    EXPECT_EQ(line.ParameterToPoint(0.0), ON_2dPoint(1, 2));
    EXPECT_EQ(line.ParameterToPoint(1.0), ON_2dPoint(4, 6));
    // The direction is the unnormalised difference (3, 4), so -2 gives (1 - 6, 2 - 8).
    EXPECT_EQ(line.ParameterToPoint(-2.0), ON_2dPoint(-5, -6));

    VyaLine2D moved(ON_2dPoint(0, 0), ON_2dVector(1, 0));
    moved.SetOrigin(ON_2dPoint(3, 3));
    moved.SetDir(ON_2dVector(0, 2));
    EXPECT_EQ(moved.ParameterToPoint(1.5), ON_2dPoint(3, 6));
}

TEST(VyaLine2DTest, ValidOnlyWithADirection)
{
    EXPECT_FALSE(VyaLine2D().IsValid());
    EXPECT_FALSE(VyaLine2D(ON_2dPoint(1, 1), ON_2dPoint(1, 1)).IsValid());
    // Together with the next check this puts the shortest accepted direction between 1e-13 and
    // 1e-11.
    EXPECT_FALSE(VyaLine2D(ON_2dPoint(0, 0), ON_2dVector(1e-13, 0)).IsValid());
    EXPECT_TRUE(VyaLine2D(ON_2dPoint(0, 0), ON_2dVector(1e-11, 0)).IsValid());
}

TEST(VyaLine2DTest, IntersectionGivesTheParametersOnBothLines)
{
    struct Case
    {
        VyaLine2D a;
        VyaLine2D b;
        bool hit;
        double t;
        double s;
    };
    // In the first case the directions are (2, 0) and (0, 4), so (1, 0) lies at t = 1/2 and s =
    // 1/4. The last pair is not exactly parallel, but its cross product of 1e-13 must count as no
    // hit.
    const Case cases[] = {
        {VyaLine2D(ON_2dPoint(0, 0), ON_2dPoint(2, 0)), VyaLine2D(ON_2dPoint(1, -1), ON_2dPoint(1, 3)), true, 0.5, 0.25},
        {VyaLine2D(ON_2dPoint(0, 0), ON_2dVector(1, 1)), VyaLine2D(ON_2dPoint(4, 0), ON_2dVector(-2, 2)), true, 2.0, 1.0},
        // Beyond the given points: the lines are infinite.
        {VyaLine2D(ON_2dPoint(0, 0), ON_2dPoint(1, 0)), VyaLine2D(ON_2dPoint(5, 1), ON_2dPoint(5, 2)), true, 5.0, -1.0},
        {VyaLine2D(ON_2dPoint(0, 0), ON_2dPoint(1, 0)), VyaLine2D(ON_2dPoint(0, 1), ON_2dPoint(3, 1)), false, 7.0, 7.0},
        {VyaLine2D(ON_2dPoint(0, 0), ON_2dPoint(1, 0)), VyaLine2D(ON_2dPoint(0, 1), ON_2dVector(1, 1e-13)), false, 7.0,
         7.0},
    };
    for (const auto& c : cases)
    {
        // The misses expect 7.0 too, which proves that a failed call leaves both outputs
        // untouched.
        double t = 7.0;
        double s = 7.0;
        EXPECT_EQ(c.a.CalcIntersection(c.b, &t, &s), c.hit);
        EXPECT_NEAR(t, c.t, 1e-15);
        EXPECT_NEAR(s, c.s, 1e-15);
        if (c.hit)
        {
            const ON_2dPoint pa = c.a.ParameterToPoint(t);
            const ON_2dPoint pb = c.b.ParameterToPoint(s);
            EXPECT_NEAR(pa.x, pb.x, 1e-12);
            EXPECT_NEAR(pa.y, pb.y, 1e-12);
        }
    }
    // Either output may be left out.
    double t = 0.0;
    EXPECT_TRUE(cases[0].a.CalcIntersection(cases[0].b, &t, nullptr));
    EXPECT_EQ(t, 0.5);
    EXPECT_TRUE(cases[0].a.CalcIntersection(cases[0].b, nullptr, nullptr));
}
