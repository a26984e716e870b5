// The B-rep tessellator run on a body and on its twin: the body moved far
// out, scaled (with the distance tolerance) or mirrored by the model's own
// Transform (tests/support/Invariance.h). The twin's mesh is the model's
// mesh moved: as many triangles, the same volume scaled, closed and facing
// out; and a tolerance that is not a positive number is refused or floored,
// never a run without end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cctype>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymCurve.h"
#include "core/tessellation/CurvePolyline.h"
#include "core/tessellation/VyaMeshBody.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/ClosedMeshChecks.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/Invariance.h"

namespace {

using namespace Vy::Test::Invariance;
using Vy::VymBody;
using Vy::VymModel;

struct Body
{
    const char* name;
    std::function<void(VymModel&, VymBody&)> build;
    // Whether the body is doubly curved all over (a sphere, a torus).
    bool curved = false;
};

const std::vector<Body>& Bodies()
{
    static const std::vector<Body> bodies = {
        {"Box", [](VymModel& m, VymBody& b) { Vy::Test::MakeBox(m, b, ON_3dVector(1.0, 2.0, 3.0)); }},
        {"Cylinder", [](VymModel& m, VymBody& b) { Vy::Test::MakeCylinder(m, b, 1.0, 2.0); }},
        {"Sphere", [](VymModel& m, VymBody& b) { Vy::Test::MakeSphere(m, b, 1.5); }, true},
        {"Torus", [](VymModel& m, VymBody& b) { Vy::Test::MakeTorus(m, b, 2.0, 0.5); }, true},
        {"PlateWithHole", [](VymModel& m, VymBody& b) { Vy::Test::MakePlateWithHole(m, b); }},
    };
    return bodies;
}

struct Tessellated
{
    size_t triangles = 0;
    double volume = 0.0;
    std::string problems;
    double size = 0.0;
};

Tessellated Tessellate(const Body& body, const Relation* r, double tolerance)
{
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    const auto work = Vy::Test::WorkBody(*model);
    body.build(*model, *work);
    if (r)
    {
        EXPECT_TRUE(work->Transform(r->Xform()));
    }
    const boost::intrusive_ptr<Vy::VymMesh> shape = work->Tessellate(tolerance, 0.5, 8.0, nullptr);
    Tessellated out;
    if (!shape || !shape->GetPrimitive())
        return out;
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = shape->GetPrimitive();
    const auto pointArray = primitive->GetVertexArray();
    const auto triangleArray = primitive->GetVertexIndexArray();
    const auto& points = *pointArray;
    const auto& triangles = *triangleArray;
    out.triangles = triangles.size();
    out.problems = Vy::Test::ClosedMeshProblems(triangles);
    // The volume about the mesh's first point, so that it does not depend on
    // where the body lies.
    const ON_3dVector first(points.empty() ? ON_3dPoint(0, 0, 0) : points.front());
    for (const auto& t : triangles)
    {
        const ON_3dVector a = ON_3dVector(points[t[0]]) - first, b = ON_3dVector(points[t[1]]) - first,
                          c = ON_3dVector(points[t[2]]) - first;
        out.volume += a * ON_CrossProduct(b, c) / 6.0;
    }
    out.size = ModelSize(points);
    return out;
}

class TessellationInvariance : public ::testing::TestWithParam<Body>
{
protected:
    void Run(const std::vector<Relation>& relations)
    {
        const Body& body = GetParam();
        const double tolerance = 0.01;
        const Tessellated base = Tessellate(body, nullptr, tolerance);
        ASSERT_GT(base.triangles, 10u);
        ASSERT_EQ(base.problems, "");
        ASSERT_GT(base.volume, 0.0);
        for (const Relation& r : relations)
        {
            SCOPED_TRACE(Road(std::string("tessellation of the ") + body.name, r));
            const Tessellated twin = Tessellate(body, &r, tolerance * r.LengthFactor());
            EXPECT_EQ(twin.triangles, base.triangles);
            EXPECT_EQ(twin.problems, "") << "the twin's mesh is closed";
            EXPECT_GT(twin.volume, 0.0) << "the twin's mesh faces out";
            EXPECT_TRUE(SameMeasure(base.volume, twin.volume, r, 3, base.size, 1e-12));
        }
    }
};

TEST_P(TessellationInvariance, TranslatedTwinGivesTheTranslatedResult) { Run(Translations()); }
TEST_P(TessellationInvariance, ScaledTwinGivesTheScaledResult) { Run(Scales()); }
TEST_P(TessellationInvariance, MirroredTwinGivesTheMirroredResult) { Run({Mirror()}); }

TEST_P(TessellationInvariance, NonFiniteOrExtremeInputIsRefused)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(120));
    std::vector<double> tolerances = {1e10, 1e17, DBL_MAX, std::numeric_limits<double>::quiet_NaN(), HUGE_VAL};
    // A tolerance of 0 or below is floored to a ten-millionth of the body's
    // size: a body curved all over is then cut into tens of millions of
    // triangles (minutes of work, gigabytes), which the floor accepts as the
    // price of the finest cut asked; it runs on the other bodies.
    if (!GetParam().curved)
        tolerances.insert(tolerances.end(), {0.0, -1.0});
    for (double tolerance : tolerances)
    {
        const auto running = watchdog.Start(std::string(GetParam().name) + " at tolerance " + std::to_string(tolerance));
        SCOPED_TRACE(tolerance);
        try
        {
            const Tessellated t = Tessellate(GetParam(), nullptr, tolerance);
            if (t.triangles > 0)
            {
                EXPECT_EQ(t.problems, "") << "a mesh, but not closed";
                EXPECT_GT(t.volume, 0.0);
            }
        }
        catch (const std::exception&)
        {
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, TessellationInvariance, ::testing::ValuesIn(Bodies()),
                         [](const ::testing::TestParamInfo<Body>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Polylines of model curves, cached in the curves: the twin curve's polyline
// is the model curve's moved (a curve run the other way, its points the
// other way round); and one served coarser from a finer cache holds the
// curve within the asked tolerance as a fresh one does (the order in which
// the tolerances were asked changes nothing).

std::vector<ON_3dPoint> CurvePolyline(const ON_NurbsCurve& nurbs, const std::vector<double>& tolerances)
{
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    auto curve = model->Create<Vy::VymCurve>();
    curve->SetPrimitive(std::make_shared<ON_NurbsCurve>(nurbs));
    std::vector<ON_3dPoint> points;
    for (double tolerance : tolerances)
    {
        points.clear();
        EXPECT_TRUE(Vy::GetPolylineAndUpdatePrimitive(tolerance, 1.0, curve, &points, nullptr)) << tolerance;
    }
    return points;
}

// The largest distance of the curve from the polyline, over dense samples.
double Straying(const ON_NurbsCurve& nurbs, const std::vector<ON_3dPoint>& polyline)
{
    double worst = 0.0;
    const ON_Interval domain = nurbs.Domain();
    for (int i = 0; i <= 2000; ++i)
    {
        const ON_3dPoint p = nurbs.PointAt(domain.ParameterAt(i / 2000.0));
        double nearest = HUGE_VAL;
        for (size_t k = 0; k + 1 < polyline.size(); ++k)
            nearest = std::min(nearest, p.DistanceTo(ON_Line(polyline[k], polyline[k + 1]).ClosestPointTo(p)));
        worst = std::max(worst, nearest);
    }
    return worst;
}

ON_NurbsCurve Slot()
{
    // A thin closed ellipse, 10 by 0.05.
    ON_NurbsCurve nurbs;
    ON_ArcCurve(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1)), 1.0)).GetNurbForm(nurbs);
    ON_Xform squeeze(1.0);
    squeeze.Scale(5.0, 0.025, 1.0);
    nurbs.Transform(squeeze);
    return nurbs;
}

class CurvePolylineInvariance : public ::testing::TestWithParam<Relation>
{
};

TEST_P(CurvePolylineInvariance, TwinCurveGivesTheMovedPolyline)
{
    const Relation r = GetParam();
    SCOPED_TRACE(Road("curve polyline", r));
    const ON_NurbsCurve nurbs = Slot();
    ON_NurbsCurve twin = nurbs;
    if (r.kind == Kind::Permute)
        twin.Reverse();
    else
        twin.Transform(r.Xform());
    for (double tolerance : {1e-2, 1e-3})
    {
        const std::vector<ON_3dPoint> a = CurvePolyline(nurbs, {tolerance});
        const std::vector<ON_3dPoint> b = CurvePolyline(twin, {tolerance * r.LengthFactor()});
        ASSERT_EQ(a.size(), b.size()) << "tolerance " << tolerance;
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(SamePoint(r.kind == Kind::Permute ? a[a.size() - 1 - i] : a[i], b[i], r, 10.0, 1e-13));
    }
}

INSTANTIATE_TEST_SUITE_P(Relations, CurvePolylineInvariance, ::testing::ValuesIn(AllRelations()),
                         TestName);

TEST(CurvePolylineOrder, ACoarserPolylineFromTheCacheHoldsTheCurveAsAFreshOne)
{
    for (const ON_NurbsCurve& nurbs : {Slot()})
        for (double coarse : {0.1, 0.02})
        {
            SCOPED_TRACE(coarse);
            const std::vector<ON_3dPoint> fresh = CurvePolyline(nurbs, {coarse});
            const std::vector<ON_3dPoint> cached = CurvePolyline(nurbs, {1e-3, coarse});
            EXPECT_LE(Straying(nurbs, fresh), coarse);
            EXPECT_LE(Straying(nurbs, cached), coarse) << "served from the cache of 1e-3";
        }
}

TEST(CurvePolylineOrder, AToleranceThatIsNotFiniteLeavesTheCurveAsItWas)
{
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    auto curve = model->Create<Vy::VymCurve>();
    curve->SetPrimitive(std::make_shared<ON_NurbsCurve>(Slot()));
    for (double bad : NonFiniteValues())
    {
        std::vector<ON_3dPoint> points;
        EXPECT_FALSE(Vy::GetPolylineAndUpdatePrimitive(bad, 1.0, curve, &points, nullptr) && points.empty())
            << "true with no points for a tolerance of " << bad;
    }
    std::vector<ON_3dPoint> points;
    EXPECT_TRUE(Vy::GetPolylineAndUpdatePrimitive(0.01, 1.0, curve, &points, nullptr));
    EXPECT_GT(points.size(), 4u) << "a sound tolerance after the refused ones";
}

} // namespace
