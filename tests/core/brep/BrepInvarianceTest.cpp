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

#include "core/brep/FaceExtrusion.h"
#include "core/brep/GeometryChecks.h"
#include "core/brep/MeshDiff.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "tests/core/brep/BrepShapes.h"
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
    // The mesh has the centre and radius of the plain sphere it is compared with, so away from the
    // bump the two agree.
    MeshPtr mesh = TestMeshes::MakeSphere(ON_3dPoint(0.5, -0.25, 0.125), 1.0, 3);
    auto& v = *mesh->GetModifiableVertexArray();
    const ON_3dPoint top(0.5, -0.25, 1.125);
    for (ON_3dPoint& p : v)
    {
        // The push runs outward along the radius and fades with the distance d from the top. With
        // a radius of 1 it is 0.05 x 0.6 = 0.03 at the top, 0.01 at d = 0.4 and nothing from 0.6
        // on. Against a tolerance of 0.01, only the part nearer than 0.4 departs.
        const double d = p.DistanceTo(top);
        if (d < 0.6)
            p = p + (0.05 * (0.6 - d)) * (p - ON_3dPoint(0.5, -0.25, 0.125));
    }
    return mesh;
}

// What one comparison of two meshes comes to: the number of reported samples and the largest
// distance among them, which stays 0 when none is reported.
struct Departures
{
    size_t count = 0;
    double largest = 0.0;
};

// Boils the list of differences down to values that do not depend on its order, so a twin with its
// parts in another order can be compared with the model.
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
    // The tolerance grows with the twin. Were it left alone, a scaled twin would have other
    // samples beyond it and the counts could not match.
    const Departures b = Depart(tol * r.LengthFactor(), Twin(*source, r), Twin(*target, r));
    // Two empty results would also agree, so the model must first show a real number of
    // departures.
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
    // The circle lies at height 0.9, and 0.9 squared is 0.81, so its radius is the square root of
    // 1.52 x 1.52 - 0.81, about 1.225. Each of its points is then 1.52 from the origin, 0.02
    // outside the sphere.
    const ON_Circle circle(ON_Plane(ON_3dPoint(0, 0, 0.9), ON_3dVector(0, 0, 1)), std::sqrt(1.52 * 1.52 - 0.81));
    ON_NurbsCurve nurbs;
    ON_ArcCurve(circle).GetNurbForm(nurbs);
    ON_NurbsCurve twinNurbs = nurbs;
    twinNurbs.Transform(r.Xform());
    // The two tolerances stand on either side of the 0.02 gap: at 0.05 the curve counts as lying
    // on the surface, at 0.01 it does not.
    for (double tol : {0.05, 0.01})
    {
        Vy::VyaNurbsCurve curve(tol, nurbs, 1.0), twinCurve(tol * r.LengthFactor(), twinNurbs, 1.0);
        double a = 0.0, b = 0.0;
        const bool on = Vy::CheckCurveSurface(tol, sphere, curve, &a);
        const bool twinOn = Vy::CheckCurveSurface(tol * r.LengthFactor(), twinSphere, twinCurve, &b);
        EXPECT_EQ(on, twinOn) << "tolerance " << tol;
        EXPECT_EQ(on, tol > 0.02);
        // The distances are compared only where the curve was found off the surface, which here
        // means at tolerance 0.01.
        if (!on)
        {
            EXPECT_TRUE(SameMeasure(a, b, r, 1, 3.0, 1e-9)) << "tolerance " << tol;
        }
    }
}

// The corners of each face a sweep made, co-edge by co-edge.
std::vector<std::vector<ON_3dPoint>> SweptCorners(const Relation* r)
{
    const auto model = Vy::VymModel::CreateModel();
    // An upright rectangle whose edge 3-0 lies on the axis of the sweep.
    std::vector<ON_3dPoint> points{ON_3dPoint(0.25, -0.5, 0), ON_3dPoint(1.25, -0.5, 0),
                                   ON_3dPoint(1.25, -0.5, 1), ON_3dPoint(0.25, -0.5, 1)};
    ON_3dPoint centre(0.25, -0.5, 0);
    ON_3dVector x(1, 0, 0), y(0, 1, 0);
    double radius = 1.0;
    // The relation is applied to the input of the sweep, and the caller then compares the results.
    // The plane of the arc is given by its two moved directions and not by a moved normal, so a
    // mirrored twin still turns from x towards y.
    if (r)
    {
        for (ON_3dPoint& p : points)
            p = r->Apply(p);
        centre = r->Apply(centre);
        x = r->ApplyToVector(x);
        y = r->ApplyToVector(y);
        radius *= r->LengthFactor();
    }
    const Vy::Test::Polyhedron face = Vy::Test::MakePolyhedron(*model, points, {{0, 1, 2, 3}});
    // The scale of the twin is carried by the radius, so the directions go back to unit length.
    x.Unitize();
    y.Unitize();
    const ON_Arc arc(ON_Circle(ON_Plane(centre, x, y), radius), ON_PI / 2);
    std::vector<boost::intrusive_ptr<Vy::VymFace>> faces;
    const double length = r ? r->LengthFactor() : 1.0;
    // The second tolerance follows the size of the twin while the first stays the same. A plain
    // expectation is used because a fatal assertion needs a function that returns void; the
    // caller's face counts stop the test if the sweep failed.
    EXPECT_TRUE(Vy::RotateExtrudeFace(1e-6, 1e-9 * length, face.faces[0], arc, faces));
    std::vector<std::vector<ON_3dPoint>> corners;
    for (const auto& made : faces)
    {
        corners.emplace_back();
        // Takes the point where each co-edge starts in its own direction. A co-edge that runs
        // against its edge starts at the edge's vertex 1, the others at vertex 0. The points are
        // copied out, so they outlive the model.
        for (const auto& tedge : made->GetLoops().front()->GetTEdges())
            corners.back().push_back(tedge->GetEdge()->GetVertex(tedge->IsReverse3D() ? 1 : 0)->GetPoint());
    }
    return corners;
}

TEST_P(BrepInvariance, TwinFaceSweptRoundAnAxisGivesTheMovedSweep)
{
    const Relation r = GetParam();
    if (r.kind == Kind::Permute)
        GTEST_SKIP() << "one face and one axis have no order";
    SCOPED_TRACE(Road("face swept round an axis", r));
    const auto base = SweptCorners(nullptr);
    const auto twin = SweptCorners(&r);
    ASSERT_EQ(base.size(), 4u) << "the end face and three sides: the edge on the axis has none";
    ASSERT_EQ(twin.size(), base.size());
    // Faces and corners are paired by index, so the twin's sweep must return them in the same
    // order as the model's, not merely in the same places.
    for (size_t f = 0; f < base.size(); ++f)
    {
        ASSERT_EQ(twin[f].size(), base[f].size()) << "co-edges of face " << f;
        for (size_t k = 0; k < base[f].size(); ++k)
            EXPECT_TRUE(SamePoint(base[f][k], twin[f][k], r, 2.0, 1e-14)) << "face " << f << ", corner " << k;
    }
}

// Runs each parameterised test above once for every relation in the list, so a relation added
// there reaches all three of them.
INSTANTIATE_TEST_SUITE_P(Relations, BrepInvariance, ::testing::ValuesIn(AllRelations()),
                         TestName);

// Puts one bad value at a time into the direction, the axis or the angle and keeps the other
// arguments ordinary, so a refusal can be laid to that value. The list of faces is emptied between
// the calls.
TEST(BrepRefuses, SweepsAlongOrRoundWhatIsNotFinite)
{
    for (double bad : NonFiniteValues())
    {
        const auto model = Vy::VymModel::CreateModel();
        const Vy::Test::Polyhedron face = Vy::Test::MakePolyhedron(
            *model, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0, 1), ON_3dPoint(0, 0, 1)},
            {{0, 1, 2, 3}});
        std::vector<boost::intrusive_ptr<Vy::VymFace>> faces;
        EXPECT_FALSE(Vy::ExtrudeFace(face.faces[0], ON_3dVector(0, bad, 1), faces)) << "along " << bad;
        faces.clear();
        const ON_Arc arc(ON_Circle(ON_Plane(ON_3dPoint(bad, 0, 0), ON_3dVector(0, 0, 1)), 1.0), ON_PI / 2);
        EXPECT_FALSE(Vy::RotateExtrudeFace(1e-6, 1e-9, face.faces[0], arc, faces)) << "round an axis through " << bad;
        faces.clear();
        EXPECT_FALSE(Vy::RotateExtrudeFace(1e-6, 1e-9, face.faces[0],
                                           ON_Arc(ON_Circle(ON_Plane::World_xy, 1.0), bad), faces))
            << "by an angle of " << bad;
    }
}

// Covers input for which a search might give a wrong answer or never end. The watchdog gets a
// label for each step, with the value in use, so that a step that hangs can be told from the rest.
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
        // The distance may itself be NaN, which compares false with everything. Negating "less
        // than" accepts that case, where "at least 0.01" would reject it.
        EXPECT_TRUE(std::any_of(diffs.begin(), diffs.end(), [](const Vy::MeshDiff& d) {
            return d.GetFirstVertex() == 4 && !(d.GetDistance() < 0.01);
        })) << "the vertex at " << bad;
        // A tolerance that is not a number: every sample, or none, but the
        // run ends.
        diffs.clear();
        // The mesh is compared with itself and nothing is asserted about the list.
        Vy::CheckMeshDist(bad, target, target, 0, diffs);
    }
    ON_NurbsSurface sphere;
    Shapes::Sphere().GetNurbForm(sphere);
    ON_NurbsCurve nurbs;
    // With radius 1.2 at height 0.9 the circle is the square root of 1.44 + 0.81 = 1.5 from the
    // origin, so it lies on the sphere. A refusal below therefore comes from the tolerance and not
    // from a gap.
    ON_ArcCurve(ON_Circle(ON_Plane(ON_3dPoint(0, 0, 0.9), ON_3dVector(0, 0, 1)), 1.2)).GetNurbForm(nurbs);
    for (double tol : {0.0, -1.0, kNaN})
    {
        const auto running = watchdog.Start("curve on surface at tolerance " + std::to_string(tol));
        // The curve is built with an ordinary tolerance, so the unusable one reaches only the
        // check.
        Vy::VyaNurbsCurve curve(0.01, nurbs, 1.0);
        double distance = 0.0;
        // Two answers are accepted: false, or a std::domain_error. An exception of another type
        // still fails the test.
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
