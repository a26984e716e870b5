// Extension of closed surfaces to three periods.
#include "core/nurbs/PeriodicSurfaceExtension.h"

#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/ExpectGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using Vy::ExtendPeriodicSurface;
using Vy::GetBaseDomain;
using Vy::IsExtendPeriodicSurface;
using Vy::Test::ExpectNear;

namespace {

const double kTol = 1e-9;

ON_NurbsSurface NurbsOf(const ON_Surface& s)
{
    ON_NurbsSurface n;
    s.GetNurbForm(n);
    return n;
}

// A uniform periodic quadratic around a hexagon (unclamped knots, the first
// two control points repeated at the end), extruded along z.
ON_NurbsSurface PeriodicTube()
{
    ON_NurbsSurface s(3, false, 3, 2, 8, 2);
    for (int i = 0; i < 8; ++i) {
        const double a = ON_2PI * (i % 6) / 6.0;
        for (int j = 0; j < 2; ++j)
            s.SetCV(i, j, ON_3dPoint(std::cos(a), std::sin(a), j));
    }
    for (int k = 0; k < 9; ++k)
        s.SetKnot(0, k, k);
    s.SetKnot(1, 0, 0.0);
    s.SetKnot(1, 1, 1.0);
    return s;
}

// The extended surface repeats the original over each of its thirds.
void ExpectThreePeriods(const ON_NurbsSurface& original, const ON_NurbsSurface& extended, int d)
{
    const ON_Interval D = original.Domain(d);
    const double P = D.Length();
    const ON_Interval E = extended.Domain(d);
    EXPECT_NEAR(E[0], D[0] - P, 1e-12);
    EXPECT_NEAR(E[1], D[1] + P, 1e-12);
    for (const double f : {0.0, 0.2, 0.5, 0.9, 1.0})
        for (const double g : {0.0, 0.6, 1.0}) {
            const double x = D.ParameterAt(f);
            const double y = original.Domain(1 - d).ParameterAt(g);
            const ON_3dPoint p = d == 0 ? original.PointAt(x, y) : original.PointAt(y, x);
            for (const double shift : {-P, 0.0, P}) {
                const ON_3dPoint q = d == 0 ? extended.PointAt(x + shift, y) : extended.PointAt(y, x + shift);
                ExpectNear(p, q, 1e-12);
            }
        }
}

} // namespace

TEST(ExtendPeriodicSurface, CylinderTriplesAroundAndKeepsItsHeight)
{
    const ON_NurbsSurface cylinder = NurbsOf(Shapes::Cylinder());
    ON_NurbsSurface s = cylinder;
    ASSERT_TRUE(ExtendPeriodicSurface(kTol, 0, s));
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(s.CVCount(0), 3 * cylinder.CVCount(0) - 2);
    EXPECT_EQ(s.KnotCount(0), 3 * cylinder.KnotCount(0) - 2 * (cylinder.Order(0) - 1));
    EXPECT_EQ(s.CVCount(1), cylinder.CVCount(1));
    EXPECT_EQ(s.Order(1), cylinder.Order(1));
    for (int k = 0; k < s.KnotCount(1); ++k)
        EXPECT_EQ(s.Knot(1, k), cylinder.Knot(1, k));
    ExpectThreePeriods(cylinder, s, 0);
    EXPECT_TRUE(IsExtendPeriodicSurface(kTol, 0, s));
    const ON_Interval base = GetBaseDomain(kTol, 0, s);
    EXPECT_NEAR(base[0], cylinder.Domain(0)[0], 1e-12);
    EXPECT_NEAR(base[1], cylinder.Domain(0)[1], 1e-12);
    EXPECT_FALSE(ExtendPeriodicSurface(kTol, 0, s)) << "already extended";
    // Not closed along its height: nothing changes.
    ON_NurbsSurface same = cylinder;
    EXPECT_FALSE(ExtendPeriodicSurface(kTol, 1, same));
    EXPECT_EQ(same.CVCount(1), cylinder.CVCount(1));
    EXPECT_EQ(GetBaseDomain(kTol, 1, same), cylinder.Domain(1));
    EXPECT_EQ(GetBaseDomain(kTol, 0, cylinder), cylinder.Domain(0));
    EXPECT_FALSE(IsExtendPeriodicSurface(kTol, 0, cylinder));
}

// A rational closed surface may carry its seam row with other weights at
// the end than at the start (the same points): each period then keeps the
// original's shape up to its end, where before the repeated start row put
// the start's weights at the end of the first two periods and bent them.
TEST(ExtendPeriodicSurface, EndRowOfOtherWeightsKeepsTheShapeOfEveryPeriod)
{
    ON_NurbsSurface cylinder = NurbsOf(Shapes::Cylinder());
    ASSERT_TRUE(cylinder.IsRational());
    const int last = cylinder.CVCount(0) - 1;
    for (int j = 0; j < cylinder.CVCount(1); ++j) {
        ON_4dPoint h;
        ASSERT_TRUE(cylinder.GetCV(last, j, h));
        ASSERT_TRUE(cylinder.SetCV(last, j, ON_4dPoint(3 * h.x, 3 * h.y, 3 * h.z, 3 * h.w)));
    }
    ASSERT_TRUE(cylinder.IsClosed(0));
    ON_NurbsSurface s = cylinder;
    ASSERT_TRUE(ExtendPeriodicSurface(kTol, 0, s));
    ASSERT_TRUE(s.IsValid());
    ExpectThreePeriods(cylinder, s, 0);
    EXPECT_TRUE(IsExtendPeriodicSurface(kTol, 0, s));
}

TEST(ExtendPeriodicSurface, TorusInEitherDirectionLeavesTheOtherAlone)
{
    const ON_NurbsSurface torus = NurbsOf(Shapes::Torus());
    for (int d = 0; d < 2; ++d) {
        ON_NurbsSurface s = torus;
        ASSERT_TRUE(ExtendPeriodicSurface(kTol, d, s));
        ExpectThreePeriods(torus, s, d);
        EXPECT_EQ(s.CVCount(1 - d), torus.CVCount(1 - d));
        EXPECT_EQ(s.Domain(1 - d), torus.Domain(1 - d));
        EXPECT_FALSE(IsExtendPeriodicSurface(kTol, 1 - d, s));
    }
}

TEST(ExtendPeriodicSurface, UnclampedClosedSurfaceIsClampedFirst)
{
    const ON_NurbsSurface tube = PeriodicTube();
    ASSERT_TRUE(tube.IsClosed(0));
    ASSERT_FALSE(tube.IsClamped(0, 0));
    ON_NurbsSurface s = tube;
    ASSERT_TRUE(ExtendPeriodicSurface(kTol, 0, s));
    ASSERT_TRUE(s.IsValid());
    ExpectThreePeriods(tube, s, 0);
    EXPECT_TRUE(IsExtendPeriodicSurface(kTol, 0, s));
}

// Two cones meeting at their apex: the row across the middle of the profile
// is one point, which repeats at every parameter without the surface being
// repeated.
TEST(ExtendPeriodicSurface, SurfacePinchedAcrossItsMiddleIsNotTakenForAnExtendedOne)
{
    ON_RevSurface hourglass;
    hourglass.m_curve = new ON_LineCurve(ON_3dPoint(1, 0, -1), ON_3dPoint(-1, 0, 1));
    hourglass.m_angle.Set(0.0, ON_2PI);
    hourglass.m_t = hourglass.m_angle;
    const ON_NurbsSurface pinched = NurbsOf(hourglass);
    ASSERT_TRUE(pinched.IsClosed(0));

    EXPECT_FALSE(IsExtendPeriodicSurface(kTol, 0, pinched));
    EXPECT_EQ(GetBaseDomain(kTol, 0, pinched), pinched.Domain(0));
    ON_NurbsSurface s = pinched;
    ASSERT_TRUE(ExtendPeriodicSurface(kTol, 0, s));
    ExpectThreePeriods(pinched, s, 0);
    EXPECT_TRUE(IsExtendPeriodicSurface(kTol, 0, s));
    const ON_Interval base = GetBaseDomain(kTol, 0, s);
    EXPECT_NEAR(base[0], pinched.Domain(0)[0], 1e-12);
    EXPECT_NEAR(base[1], pinched.Domain(0)[1], 1e-12);
}
