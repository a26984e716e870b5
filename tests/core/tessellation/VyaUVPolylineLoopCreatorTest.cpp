/*
 * These tests give VyaUVPolylineLoopCreator closed lists of model points and check the surface
 * parameters it finds for them. Loop wraps the bare points, and Execute then fills in parameters,
 * distance and state in place. It can also add points, so the size is checked before the result is
 * indexed. The surfaces go from a plane, where the parameters are plain fractions, to a cylinder
 * closed in u and a sphere with poles, where a point has more than one possible u and the
 * neighbouring points decide.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/geometry/SphereNurbsForm.h"
#include "core/tessellation/VyaUVPolylineLoopCreator.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_RevSurface.h"

namespace Vy {
namespace {

using LoopPoint = VyaUVPolylineLoopCreator::Point;

// Only the position is set here. The first point is not repeated at the end, as the creator closes
// the list itself.
std::vector<LoopPoint> Loop(const std::vector<ON_3dPoint>& points)
{
    std::vector<LoopPoint> loop;
    for (const ON_3dPoint& p : points)
    {
        LoopPoint point;
        point.m_point = p;
        loop.push_back(point);
    }
    return loop;
}

// The cylinder of radius 2 about z, z from 0 to 3, as a NURBS surface: u the
// angle over [0, 2 pi], v the height parameter.
std::shared_ptr<ON_NurbsSurface> Cylinder()
{
    ON_RevSurface revolved;
    // The revolved surface owns this curve and deletes it when destroyed, so it has to be
    // allocated with new.
    revolved.m_curve = new ON_LineCurve(ON_3dPoint(2, 0, 0), ON_3dPoint(2, 0, 3));
    auto nurbs = std::make_shared<ON_NurbsSurface>();
    EXPECT_TRUE(revolved.GetNurbForm(*nurbs));
    return nurbs;
}

ON_3dPoint OnCylinder(double angle, double z) { return ON_3dPoint(2 * std::cos(angle), 2 * std::sin(angle), z); }

TEST(UVPolylineLoop, PlaneLoopKeepsItsOrderAndParameters)
{
    // Order 2 with two control points each way makes a bilinear patch over [0, 1] by [0, 1]. It
    // measures 2 by 1, so u is x / 2 and v is y: the point (1.8, 0.8) lies at (0.9, 0.8).
    auto plane = std::make_shared<ON_NurbsSurface>(3, false, 2, 2, 2, 2);
    plane->MakeClampedUniformKnotVector(0);
    plane->MakeClampedUniformKnotVector(1);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            plane->SetCV(i, j, ON_3dPoint(2.0 * i, 1.0 * j, 0));
    VyaUVPolylineLoopCreator creator(1e-4, plane);
    auto loop = Loop({ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(1.8, 0.2, 0), ON_3dPoint(1.8, 0.8, 0), ON_3dPoint(0.2, 0.8, 0)});
    ASSERT_TRUE(creator.Execute(loop));
    ASSERT_EQ(loop.size(), 4u);
    for (const LoopPoint& p : loop)
    {
        EXPECT_EQ(p.m_nState, 0);
        EXPECT_NEAR(p.m_uv.x, p.m_point.x / 2.0, 1e-6);
        EXPECT_NEAR(p.m_uv.y, p.m_point.y, 1e-6);
        EXPECT_LT(p.m_dDistance, 1e-6);
    }
    // Two points enclose no area, so they are refused even though both lie on the surface.
    auto two = Loop({ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(1.8, 0.2, 0)});
    EXPECT_FALSE(creator.Execute(two));
}

TEST(UVPolylineLoop, LoopAcrossTheSeamRunsOnPastTheBaseDomainAndCloses)
{
    VyaUVPolylineLoopCreator creator(1e-4, Cylinder());
    // The angle -0.4 lies at about 5.88 in the base period. The next point, at 0.4, has to become
    // about 6.68, a step of 0.8, instead of jumping back by 5.48.
    auto loop = Loop({OnCylinder(-0.4, 1), OnCylinder(0.4, 1), OnCylinder(0.4, 2), OnCylinder(-0.4, 2)});
    ASSERT_TRUE(creator.Execute(loop));
    ASSERT_EQ(loop.size(), 4u);
    // Consecutive parameters stay close: the loop does not jump a period
    // (the NURBS form's u is close to, not equal to, the angle).
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT(std::fabs(loop[i].m_uv.x - loop[(i + 1) % 4].m_uv.x), i % 2 == 0 ? 1.0 : 1e-4) << i;
    EXPECT_GT(loop[1].m_uv.x - loop[0].m_uv.x, 0.6) << "the u parameter runs the loop's way";
    // Started inside the base period [0, 2 pi], the loop crosses the seam
    // and runs on past it, symmetric about 2 pi.
    EXPECT_LT(loop[0].m_uv.x, 2 * ON_PI);
    EXPECT_GT(loop[1].m_uv.x, 2 * ON_PI);
    // The two points mirror each other across the seam, so the differences between u and the angle
    // cancel: 5.88 + 6.68 is about 12.57, or 4 pi.
    EXPECT_NEAR(loop[0].m_uv.x + loop[1].m_uv.x, 4 * ON_PI, 1e-3);
}

TEST(UVPolylineLoop, LoopOnceAroundAClosedDirectionDoesNotClose)
{
    VyaUVPolylineLoopCreator creator(1e-4, Cylinder());
    std::vector<ON_3dPoint> around;
    // The steps of pi / 3 add up to a full turn. Followed without jumps, the angle goes from 0.2
    // to about 5.44 and returns to the first point at 6.48, one period away from where it began.
    for (int k = 0; k < 6; ++k)
        around.push_back(OnCylinder(k * ON_PI / 3.0 + 0.2, 1.0 + 0.1 * (k % 2)));
    auto loop = Loop(around);
    EXPECT_FALSE(creator.Execute(loop));
}

TEST(UVPolylineLoop, PointOnAPoleBecomesTwoPointsAlongTheCollapsedSide)
{
    auto sphere = std::make_shared<ON_NurbsSurface>(SphereNurbsForm(ON_3dPoint(0, 0, 0), 1.0));
    VyaUVPolylineLoopCreator creator(1e-3, sphere);
    const double lat = ON_PI / 3.0;
    const auto onSphere = [&](double lon) {
        return ON_3dPoint(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
    };
    // The pole comes first, so its predecessor is the last point of the list, at longitude 1.0,
    // and its successor is the one at 0.5.
    auto loop = Loop({ON_3dPoint(0, 0, 1), onSphere(0.5), onSphere(1.0)});
    ASSERT_TRUE(creator.Execute(loop));
    // Three points become four, making a four-sided loop in u, v whose top side runs along the
    // pole from the higher u to the lower.
    ASSERT_EQ(loop.size(), 4u);
    // The pole (north: v at its maximum, state 4) becomes two points.
    EXPECT_EQ(loop[0].m_nState, 4);
    EXPECT_EQ(loop[1].m_nState, 4);
    EXPECT_EQ(loop[0].m_uv.y, loop[1].m_uv.y);
    EXPECT_NEAR(loop[0].m_uv.x, loop[3].m_uv.x, 1e-9) << "the first copy takes its predecessor's u";
    EXPECT_NEAR(loop[1].m_uv.x, loop[2].m_uv.x, 1e-9) << "the second copy takes its successor's u";
    EXPECT_NEAR(loop[2].m_uv.y, loop[3].m_uv.y, 1e-3);
    // The longitudes differ by 0.5; the bound is lower because u only comes close to the angle.
    EXPECT_GT(loop[3].m_uv.x - loop[2].m_uv.x, 0.4);
}

} // namespace
} // namespace Vy
