#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/model/VymMesh.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"
#include "core/tessellation/VyaTessellateObserver.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/tessellation/ClosedMeshChecks.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/HangWatchdog.h"

namespace Vy {
namespace {

using Test::ClosedMeshProblems;
using Test::SignedVolume;
using Test::WorkBody;

struct CountingObserver final : VyaTessellateObserver
{
    size_t finished = 0, tessellated = 0, failed = 0;
    bool OnFinish(double, VymBody*) override { return ++finished, true; }
    bool OnFaceTessellated(VymFace*, unsigned, size_t) override { return ++tessellated, true; }
    void OnFailed(const std::wstring&) override { ++failed; }
};

struct BodyCase
{
    const char* name;
    std::function<void(VymModel&, VymBody&)> build;
    size_t faces;
    std::function<double(const ON_3dPoint&)> distance; // from the exact surface
    double volume;
};

class BodyTessellation : public ::testing::TestWithParam<BodyCase>
{
};

TEST_P(BodyTessellation, IsClosedOutwardOnTheSurfaceAndTheSameOnEveryRun)
{
    const BodyCase& c = GetParam();
    const double tolerance = 0.01;
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    const auto body = WorkBody(*model);
    c.build(*model, *body);

    CountingObserver observer;
    const boost::intrusive_ptr<VyaMeshBody> mesh(new VyaMeshBody(body, tolerance, 0.5, 8.0));
    ASSERT_TRUE(mesh->Tessellate(&observer));
    EXPECT_EQ(observer.failed, 0u);
    EXPECT_EQ(observer.tessellated, c.faces);
    EXPECT_EQ(observer.finished, 1u);
    EXPECT_EQ(mesh->GetAllTessellatedFaces().size(), c.faces);

    const auto points = mesh->GetVertexArray();
    const auto triangles = mesh->GetVertexIndexArray();
    ASSERT_TRUE(points && triangles);
    EXPECT_EQ(ClosedMeshProblems(*triangles), "") << c.name << ": free or doubled sides";

    // Points on the surface; triangle centres within the tolerance of it.
    for (const auto& t : *triangles)
    {
        ON_3dVector centre(0, 0, 0);
        for (size_t k = 0; k < 3; ++k)
        {
            const ON_3dPoint& p = points->at(t[k]);
            EXPECT_LT(c.distance(p), 1e-6) << c.name << " vertex " << t[k];
            centre = centre + ON_3dVector(p) / 3.0;
        }
        EXPECT_LT(c.distance(ON_3dPoint(centre.x, centre.y, centre.z)), 2.0 * tolerance) << c.name;
        const ON_3dVector n = ON_CrossProduct(points->at(t[1]) - points->at(t[0]), points->at(t[2]) - points->at(t[0]));
        EXPECT_GT(n.Length(), 0.0) << c.name << ": degenerate triangle left";
    }
    // Outward: the enclosed volume is positive and close to the solid's.
    const double volume = SignedVolume(*points, *triangles);
    EXPECT_GT(volume, 0.0) << c.name;
    EXPECT_NEAR(volume, c.volume, 0.03 * c.volume) << c.name;

    // Every face mesh shares the body's arrays.
    for (const auto& [face, faceMesh] : mesh->GetAllTessellatedFaces())
        EXPECT_EQ(faceMesh->GetVertexArray(), points) << c.name;

    // A second run gives the very same arrays.
    const boost::intrusive_ptr<VyaMeshBody> again(new VyaMeshBody(body, tolerance, 0.5, 8.0));
    ASSERT_TRUE(again->Tessellate(nullptr));
    EXPECT_TRUE(*again->GetVertexArray() == *points) << c.name;
    EXPECT_TRUE(*again->GetVertexIndexArray() == *triangles) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BodyTessellation,
    ::testing::Values(
        BodyCase{"box",
                 [](VymModel& m, VymBody& b) { Vy::Test::MakeBox(m, b, ON_3dVector(1.0, 2.0, 0.5)); },
                 6,
                 [](const ON_3dPoint& p) {
                     const double d[6] = {std::fabs(p.x), std::fabs(p.x - 1.0), std::fabs(p.y),
                                          std::fabs(p.y - 2.0), std::fabs(p.z), std::fabs(p.z - 0.5)};
                     double best = d[0];
                     for (double x : d)
                         best = std::min(best, x);
                     return best;
                 },
                 1.0},
        BodyCase{"cylinder",
                 [](VymModel& m, VymBody& b) { Vy::Test::MakeCylinder(m, b, 1.0, 2.0); },
                 3,
                 [](const ON_3dPoint& p) {
                     const double side = std::fabs(std::hypot(p.x, p.y) - 1.0);
                     const double cap = std::hypot(p.x, p.y) <= 1.0 + 1e-9
                                            ? std::min(std::fabs(p.z), std::fabs(p.z - 2.0))
                                            : 1e9;
                     return std::min(side, cap);
                 },
                 2.0 * ON_PI},
        BodyCase{"sphere",
                 [](VymModel& m, VymBody& b) { Vy::Test::MakeSphere(m, b, 1.5); },
                 1,
                 [](const ON_3dPoint& p) { return std::fabs(ON_3dVector(p).Length() - 1.5); },
                 4.0 / 3.0 * ON_PI * 1.5 * 1.5 * 1.5},
        BodyCase{"torus",
                 [](VymModel& m, VymBody& b) { Vy::Test::MakeTorus(m, b, 2.0, 0.5); },
                 1,
                 [](const ON_3dPoint& p) { return std::fabs(std::hypot(std::hypot(p.x, p.y) - 2.0, p.z) - 0.5); },
                 2.0 * ON_PI * ON_PI * 2.0 * 0.5 * 0.5},
        BodyCase{"plate_with_hole",
                 [](VymModel& m, VymBody& b) { Vy::Test::MakePlateWithHole(m, b); },
                 7,
                 [](const ON_3dPoint& p) {
                     const double wall = std::fabs(std::hypot(p.x - 2.0, p.y - 2.0) - 1.0);
                     const double d[6] = {std::fabs(p.x), std::fabs(p.x - 4.0), std::fabs(p.y),
                                          std::fabs(p.y - 4.0), std::fabs(p.z), std::fabs(p.z - 1.0)};
                     double best = wall;
                     for (double x : d)
                         best = std::min(best, x);
                     return best;
                 },
                 16.0 - ON_PI}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST(BodyTessellation, EveryFaceAlongASharedEdgeCarriesTheSameVertices)
{
    // Box faces meet with equal vertices; the cylinder's caps and side place
    // theirs differently along the circles, so stitching inserts vertices.
    for (int shape = 0; shape < 2; ++shape)
    {
        const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
        const auto body = WorkBody(*model);
        if (shape == 0)
            Vy::Test::MakeBox(*model, *body, ON_3dVector(1.0, 1.0, 1.0));
        else
            Vy::Test::MakeCylinder(*model, *body, 1.0, 2.0);
        const boost::intrusive_ptr<VymMesh> meshShape = body->Tessellate(0.01, 0.5, 8.0, nullptr);
        ASSERT_TRUE(meshShape);
        const auto* tessellation = dynamic_cast<const VyaMeshBody*>(meshShape->GetPrimitive().get());
        ASSERT_TRUE(tessellation);
        EXPECT_EQ(tessellation->GetBody(), body.get());
        size_t compared = 0;
        for (const auto& [face, faceMesh] : tessellation->GetAllTessellatedFaces())
            for (const auto& loop : face->GetLoops())
                for (const auto& tedge : loop->GetTEdges())
                {
                    const auto edge = tedge->GetEdge();
                    const auto here = faceMesh->GetTessellatedEdge(edge);
                    ASSERT_TRUE(here);
                    EXPECT_GE(here->size(), 2u);
                    for (const auto& [other, otherMesh] : tessellation->GetAllTessellatedFaces())
                    {
                        if (other == face)
                            continue;
                        if (const auto there = otherMesh->GetTessellatedEdge(edge))
                        {
                            EXPECT_EQ(*here, *there) << "shape " << shape;
                            ++compared;
                        }
                    }
                }
        EXPECT_EQ(compared, shape == 0 ? 24u : 4u);
    }
}

TEST(FaceTessellation, StatusTellsWhatStoppedTheFace)
{
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    const auto body = WorkBody(*model);
    const auto plane = [] {
        auto surface = std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy);
        surface->SetExtents(0, ON_Interval(0, 3), true);
        surface->SetExtents(1, ON_Interval(0, 3), true);
        return surface;
    };
    const auto square = [](double a, double b) {
        std::vector<Vy::Test::TrimSpec> trims;
        const ON_2dPoint p[4] = {ON_2dPoint(a, a), ON_2dPoint(b, a), ON_2dPoint(b, b), ON_2dPoint(a, b)};
        for (int k = 0; k < 4; ++k)
            trims.push_back({nullptr, false, std::make_shared<ON_LineCurve>(p[k], p[(k + 1) % 4])});
        return trims;
    };
    const auto status = [&](const boost::intrusive_ptr<VymFace>& face) {
        const boost::intrusive_ptr<VyaMeshFace> mesh(new VyaMeshFace(face, 0.01, 0.5, 8.0));
        return mesh->Tessellate(nullptr);
    };

    const auto good = Vy::Test::AddFace(*model, *body, plane(), square(0.5, 2.0));
    EXPECT_EQ(status(good), VyaMeshFace::eSuccess);

    auto noSurface = Vy::Test::AddFace(*model, *body, plane(), square(0.5, 2.0));
    noSurface->EraseSurface();
    EXPECT_EQ(status(noSurface), VyaMeshFace::eNoSurface);

    auto noLoop = Vy::Test::AddFace(*model, *body, plane(), square(0.5, 2.0));
    noLoop->ClearLoops();
    EXPECT_EQ(status(noLoop), VyaMeshFace::eNoLoop);

    // A second loop overlapping the first: the loops cross.
    auto crossing = Vy::Test::AddFace(*model, *body, plane(), square(0.5, 2.0));
    auto second = Vy::Test::AddFace(*model, *body, plane(), square(1.0, 2.5));
    const auto loop = second->GetLoops().front();
    second->EraseLoop(loop);
    crossing->AddLoop(loop);
    EXPECT_EQ(status(crossing), VyaMeshFace::eLoopIntersected);
}

} // namespace
} // namespace Vy

namespace Vy {
namespace {

// A cylinder scaled up a billion times, at a distance tolerance of 0.01: the
// faces are cut at a ten-millionth of the body's size instead, so the work
// ends with a closed mesh that keeps to the surface within that; at its own
// size the same cylinder keeps the tolerance asked.
TEST(BodyTessellation, AHugeBodyIsCutAtAToleranceOfItsSize)
{
    VyTest::HangWatchdog watchdog(std::chrono::seconds(120));
    for (const double scale : {1.0, 1e9}) {
        const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
        const auto body = WorkBody(*model);
        Vy::Test::MakeCylinder(*model, *body, scale, 2.0 * scale);
        boost::intrusive_ptr<VymMesh> shape;
        {
            const auto running = watchdog.Start("cylinder at scale " + std::to_string(scale));
            shape = body->Tessellate(0.01, 0.5, 8.0, nullptr);
        }
        ASSERT_TRUE(shape) << scale;
        const auto mesh = shape->GetPrimitive();
        // The body's index arrays are built on each call: held once.
        const auto triangles = mesh->GetVertexIndexArray();
        const double tolerance = std::max(0.01, VyaMeshBody::kLeastRelativeTolerance * std::sqrt(12.0) * scale);
        EXPECT_EQ(ClosedMeshProblems(*triangles), "") << scale;
        EXPECT_LT(triangles->size(), 100000u) << scale;
        // The side keeps within the tolerance: the middle of each side
        // triangle (corners on the rim circles, not all at one height) lies
        // at most the tolerance inside the cylinder.
        const auto& points = *mesh->GetVertexArray();
        const auto onRim = [&](const ON_3dPoint& p) { return std::hypot(p.x, p.y) > (1 - 1e-9) * scale; };
        double deepest = 0.0;
        size_t side = 0;
        for (const auto& t : *triangles) {
            const auto [low, high] = std::minmax({points[t[0]].z, points[t[1]].z, points[t[2]].z});
            const bool flat = high - low < 1e-9 * scale;
            if (flat || !onRim(points[t[0]]) || !onRim(points[t[1]]) || !onRim(points[t[2]]))
                continue;
            ++side;
            const ON_3dPoint middle = (points[t[0]] + points[t[1]] + points[t[2]]) / 3.0;
            deepest = std::max(deepest, scale - std::hypot(middle.x, middle.y));
        }
        EXPECT_GT(side, 0u) << scale;
        EXPECT_LE(deepest, tolerance) << scale;
    }
}

} // namespace
} // namespace Vy

namespace Vy {
namespace {

struct BodyAtTheDefaultTolerance
{
    const char* name;
    std::function<void(VymModel&, VymBody&)> build;
    double volume;
};

// Turns the body about an axis through its box's centre.
void Turn(VymBody& body, double angle, const ON_3dVector& axis)
{
    ON_BoundingBox box;
    ASSERT_TRUE(body.GetBoundingBox(box, false, false));
    ON_Xform turn;
    turn.Rotation(angle, axis, box.Center());
    ASSERT_TRUE(body.Transform(turn));
}

// The volume enclosed by the body's mesh at the program's default tolerance
// of 0.01, measured about the mesh's first point (far out it keeps its
// digits); NaN without a mesh. The mesh must be closed.
double ClosedVolumeAtTheDefaultTolerance(const BodyAtTheDefaultTolerance& c)
{
    const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    const auto body = WorkBody(*model);
    c.build(*model, *body);
    const boost::intrusive_ptr<VymMesh> shape = body->Tessellate(0.01, 0.5, 8.0, nullptr);
    const auto mesh = shape ? shape->GetPrimitive() : nullptr;
    const auto triangles = mesh ? mesh->GetVertexIndexArray() : nullptr;
    const auto points = mesh ? mesh->GetVertexArray() : nullptr;
    if (!triangles || !points || points->empty())
    {
        ADD_FAILURE() << c.name << ": no mesh";
        return std::numeric_limits<double>::quiet_NaN();
    }
    EXPECT_EQ(ClosedMeshProblems(*triangles), "") << c.name;
    VyaMeshPrimitive::VertexArray moved(*points);
    for (ON_3dPoint& p : moved)
        p = ON_3dPoint(p - points->front());
    return SignedVolume(moved, *triangles);
}

// Bodies smaller than the distance tolerance, at the program's default
// tolerance of 0.01 (a part of a few millimetres in a model measured in
// metres): each still becomes a closed mesh facing out that encloses about
// its volume, instead of every triangle side collapsing as "short" and the
// body giving no mesh at all.
TEST(BodyTessellation, ABodySmallerThanTheToleranceStillGetsAClosedMesh)
{
    const BodyAtTheDefaultTolerance cases[] = {
        {"box 2e-3", [](VymModel& m, VymBody& b) { Vy::Test::MakeBox(m, b, ON_3dVector(2e-3, 1e-3, 3e-3)); }, 6e-9},
        {"cylinder r 1e-3", [](VymModel& m, VymBody& b) { Vy::Test::MakeCylinder(m, b, 1e-3, 2e-3); },
         ON_PI * 2e-9},
        {"sphere r 2e-3", [](VymModel& m, VymBody& b) { Vy::Test::MakeSphere(m, b, 2e-3); },
         4.0 / 3.0 * ON_PI * 8e-9},
    };
    for (const BodyAtTheDefaultTolerance& c : cases)
    {
        // Coarse, since the tolerance exceeds the body (the sphere becomes an
        // octahedron, a third of its volume), but a solid inscribed in it.
        const double volume = ClosedVolumeAtTheDefaultTolerance(c);
        EXPECT_GT(volume, 0.3 * c.volume) << c.name;
        EXPECT_LT(volume, 1.0001 * c.volume) << c.name;
    }
}

// Bodies thinner than the distance tolerance in one direction only (a sheet
// of 1e-3 in a model measured at 0.01, 1000:1): the sides across the
// thickness are shorter than the tolerance, but collapsing them would lay
// the two broad faces onto each other and leave no solid. Each keeps its
// volume and stays closed, facing out.
TEST(BodyTessellation, ABodyThinnerThanTheToleranceKeepsItsThickness)
{
    const BodyAtTheDefaultTolerance cases[] = {
        {"disc 1 x 1e-3", [](VymModel& m, VymBody& b) { Vy::Test::MakeCylinder(m, b, 1.0, 1e-3); }, ON_PI * 1e-3},
        {"disc far out", [](VymModel& m, VymBody& b) {
             Vy::Test::MakeCylinder(m, b, 1.0, 1e-3, ON_3dPoint(1e5, -1e5, 1e5));
         }, ON_PI * 1e-3},
        {"sheet 1 x 2 x 5e-4", [](VymModel& m, VymBody& b) { Vy::Test::MakeBox(m, b, ON_3dVector(1.0, 2.0, 5e-4)); },
         1e-3},
        // The same thin bodies turned by a placement: no axis of the model
        // runs across their thickness.
        {"sheet turned 0.1 about z", [](VymModel& m, VymBody& b) {
             Vy::Test::MakeBox(m, b, ON_3dVector(1.0, 1e-3, 1.0));
             Turn(b, 0.1, ON_3dVector(0, 0, 1));
         }, 1e-3},
        {"sheet turned 45 degrees about z", [](VymModel& m, VymBody& b) {
             Vy::Test::MakeBox(m, b, ON_3dVector(1.0, 1e-3, 1.0));
             Turn(b, 0.25 * ON_PI, ON_3dVector(0, 0, 1));
         }, 1e-3},
        {"disc tilted 0.1 about x", [](VymModel& m, VymBody& b) {
             Vy::Test::MakeCylinder(m, b, 1.0, 1e-3);
             Turn(b, 0.1, ON_3dVector(1, 0, 0));
         }, ON_PI * 1e-3},
        {"disc far out tilted 45 degrees", [](VymModel& m, VymBody& b) {
             Vy::Test::MakeCylinder(m, b, 1.0, 1e-3, ON_3dPoint(1e5, -1e5, 1e5));
             Turn(b, 0.25 * ON_PI, ON_3dVector(1, 1, 0));
         }, ON_PI * 1e-3},
    };
    for (const BodyAtTheDefaultTolerance& c : cases)
        EXPECT_NEAR(ClosedVolumeAtTheDefaultTolerance(c), c.volume, 0.03 * c.volume) << c.name;
}

// A hole a little wider than the distance tolerance: its circles become a
// few points each, and where one circle keeps two points while the other
// collapses to one, the wall between them is left as two triangles on the
// same corners facing both ways, a fin that doubles the side it stands on.
// The mesh must stay closed with every side used once each way.
TEST(BodyTessellation, AHoleAboutAsWideAsTheToleranceLeavesNoFin)
{
    for (const auto& [tolerance, radius] :
         {std::pair{0.01, 0.0057}, std::pair{0.01, 0.0066}, std::pair{0.001, 0.00053}, std::pair{0.001, 0.0007}})
    {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance << ", hole radius " << radius);
        const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
        const auto body = WorkBody(*model);
        Vy::Test::MakePlateWithHole(*model, *body, radius);
        const boost::intrusive_ptr<VymMesh> shape = body->Tessellate(tolerance, 0.5, 8.0, nullptr);
        ASSERT_TRUE(shape);
        const auto mesh = shape->GetPrimitive();
        const auto triangles = mesh->GetVertexIndexArray();
        EXPECT_EQ(ClosedMeshProblems(*triangles), "");
        EXPECT_NEAR(SignedVolume(*mesh->GetVertexArray(), *triangles), 16.0, 1e-3);
    }
}

} // namespace
} // namespace Vy

namespace Vy {
namespace {

// A distance tolerance beyond the body's size asks for the coarsest cut there
// is; an infinite one the same: the faces still meet along their shared edges.
TEST(BodyTessellation, AToleranceBeyondTheBodysSizeGivesAClosedMesh)
{
    for (const double tolerance : {1e3, 1e17, std::numeric_limits<double>::max(),
                                   std::numeric_limits<double>::infinity()}) {
        for (const bool box : {true, false}) {
            const boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
            const auto body = WorkBody(*model);
            if (box)
                Vy::Test::MakeBox(*model, *body, ON_3dVector(1.0, 2.0, 3.0));
            else
                Vy::Test::MakeCylinder(*model, *body, 1.0, 2.0);
            const boost::intrusive_ptr<VymMesh> shape = body->Tessellate(tolerance, 0.5, 8.0, nullptr);
            ASSERT_TRUE(shape) << tolerance;
            const auto triangles = shape->GetPrimitive()->GetVertexIndexArray();
            EXPECT_EQ(ClosedMeshProblems(*triangles), "") << (box ? "box" : "cylinder") << " at " << tolerance;
        }
    }
}

} // namespace
} // namespace Vy
