// The B-rep checks other code hands coordinates and tolerances to (where one
// mesh departs from another, whether a curve lies on a surface), run on a
// model and on its twin moved far out, scaled with the tolerance, mirrored
// or given in another order (tests/support/Invariance.h); and each meeting
// non-finite or extreme input, which it refuses or answers soundly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <cmath>
#include <limits>
#include <vector>

#include "core/brep/GeometryChecks.h"
#include "core/brep/MeshDiff.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/Invariance.h"
#include "tests/support/TestMeshes.h"

namespace {

using namespace Vy::Test::Invariance;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A sphere and the same sphere with a bump: the samples of the bump lie
// farther from the sphere than the tolerance.
MeshPtr Bumped()
{
    MeshPtr mesh = TestMeshes::MakeSphere(ON_3dPoint(0.5, -0.25, 0.125), 1.0, 3);
    auto& v = *mesh->GetModifiableVertexArray();
    const ON_3dPoint top(0.5, -0.25, 1.125);
    for (ON_3dPoint& p : v)
    {
        const double d = p.DistanceTo(top);
        if (d < 0.6)
            p = p + (0.05 * (0.6 - d)) * (p - ON_3dPoint(0.5, -0.25, 0.125));
    }
    return mesh;
}

struct Departures
{
    size_t count = 0;
    double largest = 0.0;
};

Departures Depart(double tol, const MeshPtr& source, const MeshPtr& target)
{
    std::vector<Vy::MeshDiff> diffs;
    Vy::CheckMeshDist(tol, source, target, 2, diffs);
    Departures out;
    out.count = diffs.size();
    for (const Vy::MeshDiff& d : diffs)
        out.largest = std::max(out.largest, d.GetDistance());
    return out;
}

class BrepInvariance : public ::testing::TestWithParam<Relation>
{
};

TEST_P(BrepInvariance, TwinMeshDepartsAsTheModelDoes)
{
    const Relation r = GetParam();
    SCOPED_TRACE(Road("mesh-to-mesh distance", r));
    const MeshPtr source = Bumped();
    const MeshPtr target = TestMeshes::MakeSphere(ON_3dPoint(0.5, -0.25, 0.125), 1.0, 3);
    const double tol = 0.01;
    const Departures a = Depart(tol, source, target);
    const Departures b = Depart(tol * r.LengthFactor(), Twin(*source, r), Twin(*target, r));
    ASSERT_GT(a.count, 10u);
    EXPECT_EQ(a.count, b.count) << "samples beyond the tolerance";
    EXPECT_TRUE(SameMeasure(a.largest, b.largest, r, 1, 2.0, 1e-13));
}

TEST_P(BrepInvariance, TwinCurveLiesOnTheTwinSurface)
{
    const Relation r = GetParam();
    if (r.kind == Kind::Permute)
        GTEST_SKIP() << "a curve and a surface have no order";
    SCOPED_TRACE(Road("curve on surface", r));
    // A circle of latitude on the sphere of radius 1.5, raised by 0.02: it
    // lies 0.02 from the surface.
    ON_NurbsSurface sphere, twinSphere;
    Shapes::Sphere().GetNurbForm(sphere);
    twinSphere = sphere;
    twinSphere.Transform(r.Xform());
    const ON_Circle circle(ON_Plane(ON_3dPoint(0, 0, 0.9), ON_3dVector(0, 0, 1)), std::sqrt(1.52 * 1.52 - 0.81));
    ON_NurbsCurve nurbs;
    ON_ArcCurve(circle).GetNurbForm(nurbs);
    ON_NurbsCurve twinNurbs = nurbs;
    twinNurbs.Transform(r.Xform());
    for (double tol : {0.05, 0.01})
    {
        Vy::VyaNurbsCurve curve(tol, nurbs, 1.0), twinCurve(tol * r.LengthFactor(), twinNurbs, 1.0);
        double a = 0.0, b = 0.0;
        const bool on = Vy::CheckCurveSurface(tol, sphere, curve, &a);
        const bool twinOn = Vy::CheckCurveSurface(tol * r.LengthFactor(), twinSphere, twinCurve, &b);
        EXPECT_EQ(on, twinOn) << "tolerance " << tol;
        EXPECT_EQ(on, tol > 0.02);
        if (!on)
        {
            EXPECT_TRUE(SameMeasure(a, b, r, 1, 3.0, 1e-9)) << "tolerance " << tol;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Relations, BrepInvariance, ::testing::ValuesIn(AllRelations()),
                         TestName);

TEST(BrepRefuses, NonFiniteOrExtremeInput)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(60));
    const MeshPtr target = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2);
    for (double bad : NonFiniteValues())
    {
        const auto running = watchdog.Start("mesh-to-mesh distance with " + std::to_string(bad));
        // A source vertex that is not finite is reported (it lies within no
        // tolerance of anything), never found on the target.
        MeshPtr source = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2);
        (*source->GetModifiableVertexArray())[4].y = bad;
        std::vector<Vy::MeshDiff> diffs;
        Vy::CheckMeshDist(0.01, source, target, 0, diffs);
        EXPECT_TRUE(std::any_of(diffs.begin(), diffs.end(), [](const Vy::MeshDiff& d) {
            return d.GetFirstVertex() == 4 && !(d.GetDistance() < 0.01);
        })) << "the vertex at " << bad;
        // A tolerance that is not a number: every sample, or none, but the
        // run ends.
        diffs.clear();
        Vy::CheckMeshDist(bad, target, target, 0, diffs);
    }
    ON_NurbsSurface sphere;
    Shapes::Sphere().GetNurbForm(sphere);
    ON_NurbsCurve nurbs;
    ON_ArcCurve(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0.9), ON_3dVector(0, 0, 1)), 1.2)).GetNurbForm(nurbs);
    for (double tol : {0.0, -1.0, kNaN})
    {
        const auto running = watchdog.Start("curve on surface at tolerance " + std::to_string(tol));
        Vy::VyaNurbsCurve curve(0.01, nurbs, 1.0);
        double distance = 0.0;
        try
        {
            EXPECT_FALSE(Vy::CheckCurveSurface(tol, sphere, curve, &distance)) << tol;
        }
        catch (const std::domain_error&)
        {
        }
    }
}

} // namespace
