/*
 * Cuts small meshes with evenly spaced planes square to a line and checks what comes back for each
 * plane. The results are nested lists, plane then polyline then point, and the normals are laid
 * out like the closed points. Some tests compare with heights and directions worked out by hand.
 * Others compare exactly: with a one-thread run, with lists reused through PlaneSlicer, and with a
 * VyaPolygonSlicer given the whole mesh. Those exact checks rest on both sides doing the same
 * arithmetic and keeping the same order.
 */
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <stdexcept>

#include "app/frame/SlicePolygonByPlanes.h"
#include "core/geometry/VyaPolygonSlicer.h"
#include "platform/opennurbs/ON_Plane.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "ui/CancelException.h"

namespace {

using HealTest::MakeBox;
using HealTest::MakeMesh;
using HealTest::MeshPtr;

const MeshPtr kUnitBox = MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
// The line has length 1 and starts at z = 0, so a fraction along it is also a height in the box.
const ON_Line kUp(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5, 1));

TEST(SlicePolygonByPlanesTest, PlanesSitAtTheMiddlesOfEqualIntervals)
{
    SlicePolylines closed;
    ASSERT_TRUE(SlicePolygonByPlanes(kUnitBox, kUp, 2, closed, nullptr, nullptr, nullptr));
    ASSERT_EQ(2u, closed.size());
    // Plane k of n sits at fraction (k + 0.5) / n of the line: (0 + 0.5) / 2 = 0.25 and (1 + 0.5)
    // / 2 = 0.75.
    const double heights[2] = {0.25, 0.75};
    for (size_t k = 0; k < 2; ++k)
    {
        ASSERT_EQ(1u, closed[k].size());
        ASSERT_GE(closed[k][0].size(), 4u);
        for (const ON_3dPoint& p : closed[k][0])
        {
            EXPECT_NEAR(heights[k], p.z, 1e-12);
            // On the box's sides.
            EXPECT_TRUE(std::fabs(p.x) < 1e-12 || std::fabs(p.x - 1) < 1e-12 || std::fabs(p.y) < 1e-12 ||
                        std::fabs(p.y - 1) < 1e-12);
        }
    }
}

TEST(SlicePolygonByPlanesTest, RefusesInvalidLinesAndCountsWithoutTouchingTheOutputs)
{
    // The list starts with a recognisable point, so a call that cleared or resized it before
    // refusing would show in the comparison below.
    SlicePolylines closed = {{{ON_3dPoint(9, 9, 9)}}};
    const SlicePolylines before = closed;
    EXPECT_FALSE(SlicePolygonByPlanes(kUnitBox, kUp, 0, closed, nullptr, nullptr, nullptr));
    EXPECT_FALSE(SlicePolygonByPlanes(kUnitBox, ON_Line(ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1)), 100, closed,
                                      nullptr, nullptr, nullptr));
    EXPECT_EQ(before, closed);
}

// One layer (a volume one voxel thick) has one plane, through its middle.
TEST(SlicePolygonByPlanesTest, OnePlaneCutsThroughTheMiddleOfTheLine)
{
    SlicePolylines closed;
    ASSERT_TRUE(SlicePolygonByPlanes(kUnitBox, kUp, 1, closed, nullptr, nullptr, nullptr));
    ASSERT_EQ(closed.size(), 1u);
    ASSERT_EQ(closed[0].size(), 1u);
    for (const ON_3dPoint& p : closed[0][0])
        EXPECT_NEAR(p.z, 0.5, 1e-12);
}

TEST(SlicePolygonByPlanesTest, PlanesMissingTheMeshStayEmpty)
{
    // Planes at z = -0.5, 0.5 and 1.5.
    SlicePolylines closed;
    ASSERT_TRUE(SlicePolygonByPlanes(kUnitBox, ON_Line(ON_3dPoint(0, 0, -1), ON_3dPoint(0, 0, 2)), 3, closed,
                                     nullptr, nullptr, nullptr));
    // A plane that meets nothing keeps its entry, so index k goes on naming plane k. The list's
    // size is not the number of cuts.
    ASSERT_EQ(3u, closed.size());
    EXPECT_TRUE(closed[0].empty());
    EXPECT_EQ(1u, closed[1].size());
    EXPECT_TRUE(closed[2].empty());
}

TEST(SlicePolygonByPlanesTest, NormalsAreTheFaceNormalsOfTheCutTriangles)
{
    SlicePolylines closed;
    SliceNormals normals;
    // The open list starts with one stale plane. Three empty planes afterwards show that the
    // output is replaced and not appended to.
    SlicePolylines open = {{{ON_3dPoint(1, 2, 3)}}};
    ASSERT_TRUE(SlicePolygonByPlanes(kUnitBox, kUp, 3, closed, &normals, nullptr, &open));
    ASSERT_EQ(3u, normals.size());
    ASSERT_EQ(3u, open.size());
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_TRUE(open[k].empty());
        ASSERT_EQ(closed[k].size(), normals[k].size());
        for (size_t p = 0; p < closed[k].size(); ++p)
        {
            ASSERT_EQ(closed[k][p].size(), normals[k][p].size());
            for (size_t i = 0; i < closed[k][p].size(); ++i)
            {
                const ON_3dVector& n = normals[k][p][i];
                EXPECT_NEAR(1.0, n.Length(), 1e-12);
                EXPECT_NEAR(0.0, n.z, 1e-12);
                // The normal points away from the box's axis, out of the side.
                const ON_3dPoint& q = closed[k][p][i];
                // On the side x = 1 the normal is (1, 0, 0) and the product is 0.5; an inward
                // normal would give -0.5.
                EXPECT_GE(n * ON_3dVector(q.x - 0.5, q.y - 0.5, 0.0), 0.0);
            }
        }
    }
}

// The voxeliser draws segment i -> i + 1 of a closed polyline with normal i:
// that must be the normal of the face the segment lies in, also where the
// polyline turns a corner of the solid (a point there touches two faces).
TEST(SlicePolygonByPlanesTest, EachSegmentCarriesTheNormalOfTheFaceItLiesIn)
{
    // These corners keep the planes, at 0.05, 0.15 and so on up to 0.95, clear of the box's faces.
    // Across x and across y six planes meet the box (0.25 to 0.75), across z just the one at 0.55,
    // since the box is 0.0949 thick there.
    const ON_3dPoint lo(0.2137, 0.2211, 0.5063), hi(0.7919, 0.7833, 0.6012);
    const MeshPtr box = MakeBox(lo, hi);
    const ON_3dPoint mid = 0.5 * (lo + hi);
    const ON_Line axes[] = {ON_Line(ON_3dPoint(0, 0.5, 0.5), ON_3dPoint(1, 0.5, 0.5)),
                            ON_Line(ON_3dPoint(0.5, 0, 0.5), ON_3dPoint(0.5, 1, 0.5)),
                            ON_Line(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5, 1))};
    for (int a = 0; a < 3; ++a)
    {
        SlicePolylines closed;
        SliceNormals normals;
        ASSERT_TRUE(SlicePolygonByPlanes(box, axes[a], 10, closed, &normals, nullptr, nullptr));
        size_t segments = 0;
        for (size_t k = 0; k < closed.size(); ++k)
            for (size_t p = 0; p < closed[k].size(); ++p)
            {
                const auto& line = closed[k][p];
                ASSERT_EQ(line.size(), normals[k][p].size());
                for (size_t i = 0; i < line.size(); ++i)
                {
                    const ON_3dPoint& q0 = line[i];
                    // The index wraps, so the segment from the last point back to the first is
                    // checked too.
                    const ON_3dPoint& q1 = line[(i + 1) % line.size()];
                    ON_3dVector along = q1 - q0;
                    // Points that coincide, such as a first point repeated at the end, make a
                    // segment without a direction to test.
                    if (along.Length() < 1e-12)
                        continue;
                    along.Unitize();
                    const ON_3dVector& n = normals[k][p][i];
                    const ON_3dPoint middle = 0.5 * (q0 + q1);
                    // A neighbouring side's normal, taken by mistake at a corner, would lie along
                    // the segment and give 1 or -1 here instead of 0.
                    EXPECT_NEAR(n * along, 0.0, 1e-9) << "axis " << a << " plane " << k << " segment " << i;
                    // The opposite side's normal would pass the check above; the direction out
                    // from the box's centre tells the two apart.
                    EXPECT_GT(n * (middle - mid), 0.0) << "axis " << a << " plane " << k << " segment " << i;
                    ++segments;
                }
            }
        EXPECT_GE(segments, 4u) << "axis " << a;
    }
}

TEST(SlicePolygonByPlanesTest, OpenPolylinesGoToTheOpenOutput)
{
    // One upright triangle: every cut is an open segment.
    const MeshPtr wall = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 1, 2}});
    SlicePolylines closed;
    SlicePolylines open;
    ASSERT_TRUE(SlicePolygonByPlanes(wall, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1)), 4, closed, nullptr,
                                     nullptr, &open));
    // Plane k cuts at z = (k + 0.5) / 4. For k = 0 the segment runs from x = 0 to x = 0.875 on the
    // sloping edge: two points and no way round.
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(closed[k].empty());
        ASSERT_EQ(1u, open[k].size());
        EXPECT_EQ(2u, open[k][0].size());
    }
}

TEST(SlicePolygonByPlanesTest, CountsOneStepPerPlaneAndHonoursAStop)
{
    VyUI::ProgressStatusBase progress;
    // Starting from 5 shows that steps are added to the caller's count instead of replacing it: 5
    // + 7 planes = 12.
    progress.SetCurStep(5);
    SlicePolylines closed;
    ASSERT_TRUE(SlicePolygonByPlanes(kUnitBox, kUp, 7, closed, nullptr, &progress, nullptr));
    EXPECT_EQ(12u, progress.GetCurStep());

    VyUI::ProgressStatusBase stopped;
    stopped.RequestStop();
    SlicePolylines none;
    try
    {
        SlicePolygonByPlanes(kUnitBox, kUp, 7, none, nullptr, &stopped, nullptr);
        FAIL() << "a stop request was ignored";
    }
    catch (const VyUI::CancelException& e)
    {
        EXPECT_STREQ("cancel", e.what());
    }
    // The lists are already sized when the exception leaves, so a caller that catches it finds
    // seven planes without polylines.
    ASSERT_EQ(7u, none.size());
    for (const auto& plane : none)
        EXPECT_TRUE(plane.empty());
    EXPECT_EQ(0u, stopped.GetCurStep());
}

TEST(SlicePolygonByPlanesTest, PlanesDoNotDependOnTheThreadCount)
{
    const MeshPtr sphere = HealTest::MakeSphere(ON_3dPoint(0.2, 0.1, 0), 2.0, 3);
    const ON_Line axis(ON_3dPoint(0, 0, -2.5), ON_3dPoint(0.3, 0.2, 2.5));
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    SlicePolylines serial;
    SliceNormals serialNormals;
    SlicePolygonByPlanes(sphere, axis, 40, serial, &serialNormals, nullptr, nullptr);
    // At least four threads are asked for, so that a machine with one core also divides the work
    // differently from the serial run.
    omp_set_num_threads(std::max(4, threads));
    SlicePolylines parallel;
    SliceNormals parallelNormals;
    SlicePolygonByPlanes(sphere, axis, 40, parallel, &parallelNormals, nullptr, nullptr);
    // The setting outlives this test, so it is put back before the checks.
    omp_set_num_threads(threads);
    EXPECT_EQ(serial, parallel);
    EXPECT_EQ(serialNormals, parallelNormals);
    size_t loops = 0;
    for (const auto& plane : parallel)
        loops += plane.size();
    // The planes lie about 5.01 / 40 = 0.125 apart and the sphere is 4 across, so about 32 of them
    // should cut a loop.
    EXPECT_GE(loops, 30u);
}

// A caller cutting plane after plane into the same lists (as the drawing
// workers do) gets each plane's lists as fresh ones would hold them: planes
// with two loops and with none, open polylines and normals, in an order that
// shrinks and grows the lists.
TEST(SlicePolygonByPlanesTest, CuttingIntoTheSameListsGivesWhatFreshListsGive)
{
    // Two spheres side by side along x and a third above them, open at its
    // top: planes across y meet two loops and an open polyline, fewer, or
    // nothing.
    std::vector<ON_3dPoint> points;
    std::vector<Vy::VyaMeshPrimitive::TriangleIndex> triangles;
    for (const auto& [centre, open] : {std::pair{ON_3dPoint(-1.2, 0.3, 0), false},
                                       std::pair{ON_3dPoint(1.2, -0.4, 0.1), false},
                                       std::pair{ON_3dPoint(0.1, 0.2, 2.5), true}}) {
        const MeshPtr sphere = HealTest::MakeSphere(centre, 1.0, 3);
        // Each sphere's triangles count their corners from 0, so they are shifted by the number of
        // points already gathered.
        const size_t offset = points.size();
        const auto& vertices = *sphere->GetVertexArray();
        points.insert(points.end(), vertices.begin(), vertices.end());
        for (const auto& t : *sphere->GetVertexIndexArray())
            if (!open || vertices[t[0]].z < centre.z + 0.8)
                triangles.emplace_back(t[0] + offset, t[1] + offset, t[2] + offset);
    }
    const MeshPtr mesh(new Vy::VyaMesh);
    mesh->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(points));
    mesh->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(triangles));
    // Plane k crosses the axis at y = -1.6 + 3.2 (k + 0.5) / 23. For k = 11 that is y = 0, which
    // meets all three spheres; k = 0 and k = 22 give about -1.53 and 1.53 and meet none.
    const ON_Line axis(ON_3dPoint(0, -1.6, 0), ON_3dPoint(0.05, 1.6, 0.02));
    constexpr size_t kPlanes = 23;
    for (const bool withNormals : {false, true}) {
        SCOPED_TRACE(withNormals);
        SlicePolylines closed, open;
        SliceNormals normals;
        SlicePolygonByPlanes(mesh, axis, kPlanes, closed, withNormals ? &normals : nullptr, nullptr,
                             withNormals ? nullptr : &open);
        const PlaneSlicer slicer(mesh, axis, kPlanes, withNormals);
        // These lists live outside the plane loop, so a cut finds the previous plane's polylines
        // in them. Anything left over would break the equality with the fresh lists.
        std::vector<std::vector<ON_3dPoint>> sameClosed, sameOpen;
        std::vector<std::vector<ON_3dVector>> sameNormals;
        size_t loops = 0, polylines = 0;
        for (size_t k : {11u, 0u, 12u, 22u, 3u, 5u, 1u, 17u, 10u, 21u, 2u, 9u}) {
            SCOPED_TRACE(k);
            slicer.Cut(k, sameClosed, withNormals ? &sameNormals : nullptr, withNormals ? nullptr : &sameOpen);
            EXPECT_EQ(closed[k], sameClosed);
            if (withNormals)
                EXPECT_EQ(normals[k], sameNormals);
            else
                EXPECT_EQ(open[k], sameOpen);
            loops = std::max(loops, sameClosed.size());
            polylines = std::max(polylines, withNormals ? sameNormals.size() : sameOpen.size());
        }
        // These guard the test itself: some plane must have given two loops, and some plane an
        // open polyline or, in the other round, a list of normals.
        EXPECT_GE(loops, 2u);
        EXPECT_GE(polylines, 1u);
    }
}

// Each plane's slicer sees only the triangles that reach across it; what it
// cuts must be what a slicer over the whole mesh cuts, point for point and in
// the same order. The cases put corners exactly on planes (boxes whose faces
// and a sphere whose poles sit at plane positions), long triangles that span
// every plane, and a slanted axis.
TEST(SlicePolygonByPlanesTest, EachPlaneCutsWhatTheWholeMeshGives)
{
    const MeshPtr boxes(new Vy::VyaMesh);
    // The faces and poles lie at 0.125, 0.375, 0.625 and 0.875, where four planes on a unit line
    // fall. These heights are exact in binary, so the corners lie on the planes without rounding.
    ASSERT_TRUE(Vy::VyaMeshPrimitive::Merge(
        boxes,
        {MakeBox(ON_3dPoint(0, 0, 0.125), ON_3dPoint(1, 1, 0.875)), MakeBox(ON_3dPoint(0.25, -1, 0.375), ON_3dPoint(0.75, 2, 0.625)),
         HealTest::MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), 0.375, 3)},
        nullptr, nullptr, nullptr));
    struct Case
    {
        const char* name;
        MeshPtr mesh;
        ON_Line line;
        uint64_t planes;
    };
    // With 64 planes the positions are odd multiples of 1/128 and pass between the level faces,
    // which lie at even ones such as 0.125 = 16/128. The case with 4 planes is the one that hits
    // them.
    const Case cases[] = {
        {"corners on planes", boxes, ON_Line(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5, 1)), 4},
        {"many planes", boxes, ON_Line(ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(0.5, 0.5, 1)), 64},
        {"slanted", boxes, ON_Line(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0.7, 0.9)), 37},
        {"along x", HealTest::MakeSphere(ON_3dPoint(0, 0, 0), 2.0, 4), ON_Line(ON_3dPoint(-2, 0, 0), ON_3dPoint(2, 0, 0)), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SlicePolylines closed;
        SlicePolylines open;
        ASSERT_TRUE(SlicePolygonByPlanes(c.mesh, c.line, c.planes, closed, nullptr, nullptr, &open));
        SlicePolylines closedWithNormals;
        SliceNormals normals;
        ASSERT_TRUE(SlicePolygonByPlanes(c.mesh, c.line, c.planes, closedWithNormals, &normals, nullptr, nullptr));
        // The whole mesh's triangle normals, as the function computes them.
        const auto& vertices = *c.mesh->GetVertexArray();
        const auto& triangles = *c.mesh->GetVertexIndexArray();
        std::vector<ON_3dVector> faceNormals;
        std::vector<Vy::VyaMeshPrimitive::TriangleIndex> normalTriangles;
        for (size_t t = 0; t < triangles.size(); ++t) {
            const ON_3dPoint& a = vertices[triangles[t][0]];
            const ON_3dPoint& b = vertices[triangles[t][1]];
            const ON_3dPoint& d = vertices[triangles[t][2]];
            // The form of the product matters: (b - a) x (d - b) equals (b - a) x (d - a) on paper
            // but may round differently, and the normals are compared exactly.
            faceNormals.push_back(ON_CrossProduct(b - a, d - b).UnitVector());
            // All three corners name normal t, so a triangle has one flat normal and nothing is
            // blended between corners.
            normalTriangles.emplace_back(t, t, t);
        }
        size_t cut = 0;
        for (uint64_t k = 0; k < c.planes; ++k) {
            // The plane has to come out bit for bit as the function places it; another way of
            // writing the same fraction could round differently.
            const ON_Plane plane(c.line.PointAt((static_cast<double>(k) + 0.5) / static_cast<double>(c.planes)),
                                 c.line.Tangent());
            const Vy::VyaPolygonSlicer whole(0.0, *c.mesh->GetVertexArray(), *c.mesh->GetVertexIndexArray(), plane);
            std::vector<std::vector<ON_3dPoint>> wholeClosed;
            std::vector<std::vector<ON_3dPoint>> wholeOpen;
            for (const auto& [points, isClosed] : whole.GetPolyline()) {
                auto& to = isClosed ? wholeClosed.emplace_back() : wholeOpen.emplace_back();
                for (const auto& point : points)
                    to.push_back(point.m_point);
            }
            EXPECT_EQ(closed[k], wholeClosed) << "plane " << k;
            EXPECT_EQ(open[k], wholeOpen) << "plane " << k;

            const Vy::VyaPolygonSlicer withNormals(0.0, vertices, triangles, normalTriangles, faceNormals, plane, false);
            std::vector<std::vector<ON_3dPoint>> wholePoints;
            std::vector<std::vector<ON_3dVector>> wholeNormals;
            for (const auto& [points, isClosed] : withNormals.GetPolyline()) {
                // The call with normals asked for no open polylines, so these have no counterpart
                // to compare with.
                if (!isClosed)
                    continue;
                auto& to = wholePoints.emplace_back();
                auto& toNormals = wholeNormals.emplace_back();
                for (const auto& point : points) {
                    to.push_back(point.m_point);
                    // The normal of the segment leaving the point.
                    toNormals.push_back(point.m_bTwoNormals ? point.m_normal2 : point.m_normal);
                }
            }
            EXPECT_EQ(closedWithNormals[k], wholePoints) << "plane " << k;
            EXPECT_EQ(normals[k], wholeNormals) << "plane " << k;
            cut += wholeClosed.size();
        }
        // Two empty results would compare equal and prove nothing, so there must be at least one
        // closed loop for every two planes: 2 for 4 planes, 32 for 64, 18 for 37.
        EXPECT_GE(cut, c.planes / 2);
    }
}

TEST(SlicePolygonByPlanesTest, RejectsBrokenMeshes)
{
    SlicePolylines closed;
    EXPECT_THROW(SlicePolygonByPlanes(nullptr, kUp, 3, closed, nullptr, nullptr, nullptr), std::invalid_argument);
    // The mesh has one point, so corners 1 and 2 of its triangle lie past the end. The range has
    // to be checked with and without normals, hence the two calls.
    const MeshPtr broken = MakeMesh({{0, 0, 0}}, {{0, 1, 2}});
    EXPECT_THROW(SlicePolygonByPlanes(broken, kUp, 3, closed, nullptr, nullptr, nullptr), std::out_of_range);
    SliceNormals normals;
    EXPECT_THROW(SlicePolygonByPlanes(broken, kUp, 3, closed, &normals, nullptr, nullptr), std::out_of_range);
}

} // namespace
