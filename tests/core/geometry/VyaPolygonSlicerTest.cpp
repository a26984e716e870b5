#include "core/geometry/VyaPolygonSlicer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>
#include <gtest/gtest.h>

#include "GeometryTestMeshes.h"
#include "tests/support/ExpectGeometry.h"

using Vy::VyaPolygonSlicer;
using Vy::Test::Triangles;
using Points = std::vector<ON_3dPoint>;
using Polyline = VyaPolygonSlicer::Polyline;

namespace {

constexpr double kPi = std::numbers::pi;
const double kSqrt2 = std::sqrt(2.0);

struct Soup
{
    Points points;
    Triangles triangles;
};

Soup CubeSoup()
{
    const auto cube = Vy::Test::UnitCube();
    return {*cube->GetVertexArray(), *cube->GetVertexIndexArray()};
}

// A torus around the z axis, nu segments around the axis and nv around the
// tube; vertex (i, j) sits at angles u = 2 pi i / nu, v = 2 pi j / nv.
Soup TorusSoup(double major, double minor, size_t nu, size_t nv)
{
    Soup soup;
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j)
        {
            const double u = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(nu);
            const double v = 2.0 * kPi * static_cast<double>(j) / static_cast<double>(nv);
            const double ring = major + minor * std::cos(v);
            soup.points.emplace_back(ring * std::cos(u), ring * std::sin(u), minor * std::sin(v));
        }
    auto id = [&](size_t i, size_t j) { return (i % nu) * nv + (j % nv); };
    for (size_t i = 0; i < nu; ++i)
        for (size_t j = 0; j < nv; ++j)
        {
            soup.triangles.emplace_back(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            soup.triangles.emplace_back(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    return soup;
}

double Length(const Polyline& polyline)
{
    const auto& points = polyline.first;
    double length = 0.0;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        length += points[i].m_point.DistanceTo(points[i + 1].m_point);
    if (polyline.second && points.size() > 1)
        length += points.back().m_point.DistanceTo(points.front().m_point);
    return length;
}

double TotalLength(const VyaPolygonSlicer::PolylineArray& polylines)
{
    double total = 0.0;
    for (const auto& polyline : polylines)
        total += Length(polyline);
    return total;
}

// The length of the section computed triangle by triangle from exact signed
// distances, for planes that contain no triangle edge.
double SectionLengthByTriangles(const Soup& soup, const ON_Plane& plane)
{
    double total = 0.0;
    for (const auto& t : soup.triangles)
    {
        Points hits;
        for (int k = 0; k < 3; ++k)
        {
            const ON_3dPoint& a = soup.points[t[k]];
            const ON_3dPoint& b = soup.points[t[(k + 1) % 3]];
            const double da = plane.DistanceTo(a);
            const double db = plane.DistanceTo(b);
            if (da == 0.0)
                hits.push_back(a);
            else if ((da < 0.0 && db > 0.0) || (da > 0.0 && db < 0.0))
                hits.push_back(a + (b - a) * (da / (da - db)));
        }
        if (hits.size() == 2)
            total += hits[0].DistanceTo(hits[1]);
    }
    return total;
}

void ExpectOnPlane(const VyaPolygonSlicer::PolylineArray& polylines, const ON_Plane& plane, double tol = 1e-6)
{
    for (const auto& polyline : polylines)
        for (const auto& point : polyline.first)
            EXPECT_NEAR(plane.DistanceTo(point.m_point), 0.0, tol);
}

bool Contains(const Polyline& polyline, const ON_3dPoint& p, double tol = 1e-12)
{
    return std::any_of(polyline.first.begin(), polyline.first.end(),
                       [&](const auto& point) { return point.m_point.DistanceTo(p) <= tol; });
}

} // namespace

struct CubeCase
{
    const char* name;
    ON_3dPoint origin;
    ON_3dVector normal;
    double tolerance;
    size_t points;
    double perimeter;
    std::vector<size_t> corners; // cube corners that must be section points
};

TEST(VyaPolygonSlicerTest, CubeSectionsAreOneClosedPolylineOfTheRightLength)
{
    const CubeCase cases[] = {
        {"horizontal", {0, 0, 0.5}, {0, 0, 1}, 0.0, 4, 4.0, {}},
        {"vertical, off centre", {0.3, 0, 0}, {1, 0, 0}, 0.0, 4, 4.0, {}},
        {"hexagon", {0.5, 0.5, 0.5}, {1, 1, 1}, 0.0, 6, 3.0 * kSqrt2, {}},
        {"bottom face in the plane", {0, 0, 0}, {0, 0, 1}, 1e-12, 4, 4.0, {0, 1, 2, 3}},
        {"top face in the plane", {0, 0, 1}, {0, 0, -1}, 1e-12, 4, 4.0, {4, 5, 6, 7}},
        {"through two vertical edges", {0.5, 0.5, 0}, {1, 1, 0}, 1e-12, 4, 2.0 + 2.0 * kSqrt2, {1, 2, 5, 6}},
        {"through three corners", {1, 0, 0}, {1, 1, 1}, 1e-12, 3, 3.0 * kSqrt2, {1, 2, 4}},
    };
    const Soup cube = CubeSoup();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ON_Plane plane(c.origin, c.normal);
        const VyaPolygonSlicer slicer(c.tolerance, cube.points, cube.triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), 1u);
        EXPECT_TRUE(result[0].second);
        EXPECT_EQ(result[0].first.size(), c.points);
        EXPECT_NEAR(Length(result[0]), c.perimeter, 1e-6);
        ExpectOnPlane(result, plane);
        for (const size_t corner : c.corners)
            EXPECT_TRUE(Contains(result[0], cube.points[corner])) << "corner " << corner;
    }
}

TEST(VyaPolygonSlicerTest, AnyPointOfThePlaneGivesTheSameSection)
{
    // A plane is the plane whatever point of it is given: the crossings are
    // found as precisely with the origin far out on the plane as beside the
    // mesh (they were found from single-precision products of the distance
    // to the origin, a section point off by a millionth of that distance).
    const Soup cube = CubeSoup();
    for (const ON_3dVector& normal : {ON_3dVector(1, 1, 1), ON_3dVector(0.3, -0.2, 1.0)})
    {
        const ON_Plane near(ON_3dPoint(0.5, 0.5, 0.5), normal);
        const VyaPolygonSlicer reference(1e-12, cube.points, cube.triangles, near);
        ASSERT_EQ(reference.GetPolyline().size(), 1u);
        // (Beyond 1e6 the origin's own rounding is as large as the slicer's
        // straightness test of 1e-9, which decides whether a point between
        // two triangles of a face stays.)
        for (double far : {1e3, 1e5, 1e6})
        {
            SCOPED_TRACE(far);
            const ON_Plane plane(near.origin + far * near.xaxis - far * near.yaxis, normal);
            const VyaPolygonSlicer slicer(1e-12, cube.points, cube.triangles, plane);
            const auto& result = slicer.GetPolyline();
            ASSERT_EQ(result.size(), 1u);
            ASSERT_EQ(result[0].first.size(), reference.GetPolyline()[0].first.size());
            for (size_t i = 0; i < result[0].first.size(); ++i)
                EXPECT_LT(result[0].first[i].m_point.DistanceTo(reference.GetPolyline()[0].first[i].m_point),
                          1e-15 * far + 1e-15);
        }
    }
}

struct TorusCase
{
    const char* name;
    ON_3dPoint origin;
    ON_3dVector normal;
    size_t loops;
};

TEST(VyaPolygonSlicerTest, TorusSectionsMatchTheTriangleByTriangleLength)
{
    const TorusCase cases[] = {
        {"above the equator", {0, 0, 0.1}, {0, 0, 1}, 2},
        {"tilted through the centre", {0, 0, 0}, {0.05, 0.02, 1}, 2},
        {"vertical, near the axis", {0, 0.05, 0}, {0, 1, 0}, 2},
        {"vertical, one oval", {2.05, 0, 0}, {1, 0, 0}, 1},
    };
    const Soup torus = TorusSoup(2.0, 0.5, 24, 16);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ON_Plane plane(c.origin, c.normal);
        const VyaPolygonSlicer slicer(0.0, torus.points, torus.triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), c.loops);
        for (const auto& polyline : result)
        {
            EXPECT_TRUE(polyline.second);
            EXPECT_GE(polyline.first.size(), 3u);
        }
        EXPECT_NEAR(TotalLength(result), SectionLengthByTriangles(torus, plane), 1e-5);
        ExpectOnPlane(result, plane);
    }
}

TEST(VyaPolygonSlicerTest, SectionsOfThousandsOfPointsComeOutWhole)
{
    // Each ring crosses 3000 tube segments: the walk registers thousands of
    // split points in one chain.
    const Soup torus = TorusSoup(2.0, 0.5, 3000, 6);
    const ON_Plane plane(ON_3dPoint(0, 0, 0.1), ON_3dVector(0.01, 0, 1));
    const VyaPolygonSlicer slicer(0.0, torus.points, torus.triangles, plane);
    const auto& result = slicer.GetPolyline();
    ASSERT_EQ(result.size(), 2u);
    for (const auto& polyline : result)
    {
        EXPECT_TRUE(polyline.second);
        EXPECT_GE(polyline.first.size(), 3000u);
    }
    EXPECT_NEAR(TotalLength(result), SectionLengthByTriangles(torus, plane), 1e-5);
    ExpectOnPlane(result, plane);
}

TEST(VyaPolygonSlicerTest, TorusEquatorThroughVerticesGivesTheTwoVertexRings)
{
    const size_t nu = 24;
    const Soup torus = TorusSoup(2.0, 0.5, nu, 16);
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    const VyaPolygonSlicer slicer(1e-12, torus.points, torus.triangles, plane);
    const auto& result = slicer.GetPolyline();
    ASSERT_EQ(result.size(), 2u);
    std::vector<double> lengths;
    for (const auto& polyline : result)
    {
        EXPECT_TRUE(polyline.second);
        EXPECT_EQ(polyline.first.size(), nu);
        for (const auto& point : polyline.first)
        {
            // Every point is a ring vertex, at radius 2.5 or 1.5.
            const double radius = std::hypot(point.m_point.x, point.m_point.y);
            EXPECT_TRUE(std::fabs(radius - 2.5) < 1e-12 || std::fabs(radius - 1.5) < 1e-12) << radius;
        }
        lengths.push_back(Length(polyline));
    }
    std::sort(lengths.begin(), lengths.end());
    const double side = 2.0 * std::sin(kPi / static_cast<double>(nu));
    EXPECT_NEAR(lengths[0], static_cast<double>(nu) * 1.5 * side, 1e-12);
    EXPECT_NEAR(lengths[1], static_cast<double>(nu) * 2.5 * side, 1e-12);
}

TEST(VyaPolygonSlicerTest, SectionTouchingItselfAtAVertexGivesTwoClosedLoops)
{
    // The plane x = R - r meets the torus in a figure eight that crosses
    // itself at the inner equator vertex (1.5, 0, 0). The fine torus puts
    // thousands of points into the loop the walk cuts off.
    for (const auto& [nu, nv] : {std::pair<size_t, size_t>{24, 16}, std::pair<size_t, size_t>{60, 2400}})
    {
        SCOPED_TRACE(nv);
        const Soup torus = TorusSoup(2.0, 0.5, nu, nv);
        const ON_3dPoint touch(1.5, 0, 0);
        const ON_Plane plane(touch, ON_3dVector(1, 0, 0));
        const VyaPolygonSlicer slicer(1e-12, torus.points, torus.triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), 2u);
        for (const auto& polyline : result)
        {
            EXPECT_TRUE(polyline.second);
            EXPECT_TRUE(Contains(polyline, touch));
        }
        EXPECT_NEAR(TotalLength(result), SectionLengthByTriangles(torus, plane), 1e-5);
    }
}

// The closed surface of a set of unit cubes (the faces between a filled and
// an empty cell), each face facing out as two triangles.
Soup BlocksSoup(const std::vector<std::array<int, 3>>& cells)
{
    Soup soup;
    std::map<std::array<int, 3>, size_t> ids;
    const auto id = [&](std::array<int, 3> p) {
        const auto [at, added] = ids.try_emplace(p, soup.points.size());
        if (added)
            soup.points.emplace_back(p[0], p[1], p[2]);
        return at->second;
    };
    const auto filled = [&](std::array<int, 3> c) { return std::find(cells.begin(), cells.end(), c) != cells.end(); };
    for (const auto& c : cells)
        for (int axis = 0; axis < 3; ++axis)
            for (const int side : {0, 1})
            {
                std::array<int, 3> beyond = c;
                beyond[axis] += side ? 1 : -1;
                if (filled(beyond))
                    continue;
                // The face's corners counter-clockwise seen from outside.
                const int u = (axis + 1) % 3;
                const int v = (axis + 2) % 3;
                std::array<std::array<int, 3>, 4> corners;
                for (int k = 0; k < 4; ++k)
                {
                    corners[k] = c;
                    corners[k][axis] += side;
                    corners[k][u] += (k == 1 || k == 2) ? 1 : 0;
                    corners[k][v] += (k >= 2) ? 1 : 0;
                }
                if (!side)
                    std::swap(corners[1], corners[3]);
                soup.triangles.emplace_back(id(corners[0]), id(corners[1]), id(corners[2]));
                soup.triangles.emplace_back(id(corners[0]), id(corners[2]), id(corners[3]));
            }
    return soup;
}

TEST(VyaPolygonSlicerTest, LoopCutOffAtATouchingPointLeavesNoSegmentBehindWhateverTheTriangleOrder)
{
    // Sections that touch themselves, with the triangle list begun at each
    // place in turn: wherever the walk starts, the loop it cuts off closes
    // through a triangle that must count as walked, or a later walk starts
    // there and gives that triangle's piece a second time as an open chain.
    struct Case
    {
        const char* name;
        Soup soup;
        ON_Plane plane;
        double tolerance;
        size_t step; // triangles the list is turned by from one run to the next
        double length;
    };
    const Soup torus = TorusSoup(2.0, 0.5, 24, 16);
    const ON_Plane eight(ON_3dPoint(1.5, 0, 0), ON_3dVector(1, 0, 0));
    const Case cases[] = {
        // The figure eight through the inner equator vertex.
        {"torus", torus, eight, 1e-12, 2 * 16, SectionLengthByTriangles(torus, eight)},
        // An L of three blocks and a fourth block that touches its corner
        // block along a vertical edge: a square touching the L at a point of
        // that edge, 8 + 4 long.
        {"blocks touching along an edge", BlocksSoup({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 2, 0}}),
         ON_Plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(0, 0, 1)), 0.0, 1, 12.0},
    };
    for (const Case& c : cases)
        for (size_t turn = 0; turn < c.soup.triangles.size(); turn += c.step)
        {
            SCOPED_TRACE(std::string(c.name) + ", list turned by " + std::to_string(turn));
            Soup turned = c.soup;
            std::rotate(turned.triangles.begin(), turned.triangles.begin() + static_cast<std::ptrdiff_t>(turn),
                        turned.triangles.end());
            const VyaPolygonSlicer slicer(c.tolerance, turned.points, turned.triangles, c.plane);
            const auto& result = slicer.GetPolyline();
            EXPECT_EQ(result.size(), 2u);
            for (const auto& polyline : result)
                EXPECT_TRUE(polyline.second);
            EXPECT_NEAR(TotalLength(result), c.length, 1e-9);
        }
}

TEST(VyaPolygonSlicerTest, TetrahedraTouchingAtAVertexOnThePlaneGiveOneLoopEach)
{
    // Two tetrahedra share the apex 0, which lies in the plane z = 0; each
    // has one corner below and two above, so each section is a triangle
    // through the apex.
    const Points points = {{0, 0, 0},   {1, 0, -1},  {1, 1, 1},  {1, -1, 1},
                           {-1, 0, -1}, {-1, -1, 1}, {-1, 1, 1}};
    const Triangles triangles = {
        {0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}, // first tetrahedron
        {0, 4, 5}, {0, 5, 6}, {0, 6, 4}, {4, 6, 5}, // second tetrahedron
    };
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    const VyaPolygonSlicer slicer(1e-12, points, triangles, plane);
    const auto& result = slicer.GetPolyline();
    ASSERT_EQ(result.size(), 2u);
    double total = 0.0;
    for (const auto& polyline : result)
    {
        EXPECT_TRUE(polyline.second);
        EXPECT_EQ(polyline.first.size(), 3u);
        EXPECT_TRUE(Contains(polyline, points[0]));
        total += Length(polyline);
    }
    EXPECT_NEAR(total, SectionLengthByTriangles({points, triangles}, plane), 1e-6);
}

TEST(VyaPolygonSlicerTest, OpenStripGivesOneChainFromBorderToBorderWhereverTheWalkStarts)
{
    // A strip of quads across the plane y = 0, bent up and down in z, so the
    // section is a zigzag through x = 0 .. 5.
    const size_t quads = 5;
    Points points;
    for (size_t i = 0; i <= quads; ++i)
    {
        const double z = static_cast<double>(i % 2);
        points.emplace_back(static_cast<double>(i), -1.0, z);
        points.emplace_back(static_cast<double>(i), 1.0, z);
    }
    Triangles strip;
    for (size_t i = 0; i < quads; ++i)
    {
        strip.emplace_back(2 * i, 2 * i + 2, 2 * i + 1);
        strip.emplace_back(2 * i + 2, 2 * i + 3, 2 * i + 1);
    }
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));

    // The walk starts on the lowest-index triangle: first, last and middle.
    std::vector<Triangles> orders = {strip, Triangles(strip.rbegin(), strip.rend())};
    Triangles middleFirst(strip.begin() + 5, strip.end());
    middleFirst.insert(middleFirst.end(), strip.begin(), strip.begin() + 5);
    orders.push_back(middleFirst);

    for (const auto& triangles : orders)
    {
        const VyaPolygonSlicer slicer(0.0, points, triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), 1u);
        EXPECT_FALSE(result[0].second);
        const auto& chain = result[0].first;
        ASSERT_EQ(chain.size(), quads + 1); // the diagonal crossings are dropped
        const double step = chain[1].m_point.x - chain[0].m_point.x;
        ASSERT_NE(step, 0.0);
        for (size_t i = 0; i + 1 < chain.size(); ++i)
        {
            EXPECT_NEAR(chain[i + 1].m_point.x - chain[i].m_point.x, step, 1e-6) << i;
            EXPECT_NEAR(std::fabs(chain[i + 1].m_point.z - chain[i].m_point.z), 1.0, 1e-6) << i;
        }
        EXPECT_FALSE(chain.front().m_bRemovable);
        EXPECT_FALSE(chain.back().m_bRemovable);
    }
}

struct TriangleCase
{
    const char* name;
    Points points;
    double tolerance;
    std::vector<Points> polylines; // expected points of each polyline, in order
    std::vector<bool> closed;
};

TEST(VyaPolygonSlicerTest, SingleTriangleCases)
{
    // The plane is y = 0.
    const TriangleCase cases[] = {
        {"crossing two edges", {{0, -1, 0}, {2, 1, 0}, {-2, 1, 0}}, 0.0, {{{-1, 0, 0}, {1, 0, 0}}}, {false}},
        {"corner on the plane, tolerance 0", {{0, 0, 0}, {1, -1, 0}, {-1, 2, 0}}, 0.0,
         {{{0, 0, 0}, {1.0 / 3.0, 0, 0}}}, {false}},
        {"corner on the plane, positive tolerance", {{0, 0, 0}, {1, -1, 0}, {-1, 2, 0}}, 1e-12,
         {{{0, 0, 0}, {1.0 / 3.0, 0, 0}}}, {false}},
        {"touching at one corner", {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}}, 1e-12, {}, {}},
        {"lying in the plane", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 1e-12, {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}}, {true}},
        {"all on one side", {{0, 1, 0}, {1, 1, 0}, {0, 2, 1}}, 1e-12, {}, {}},
    };
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));
    const Triangles triangles = {{0, 1, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VyaPolygonSlicer slicer(c.tolerance, c.points, triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), c.polylines.size());
        for (size_t p = 0; p < result.size(); ++p)
        {
            EXPECT_EQ(result[p].second, c.closed[p]);
            ASSERT_EQ(result[p].first.size(), c.polylines[p].size());
            for (size_t i = 0; i < c.polylines[p].size(); ++i)
                Vy::Test::ExpectNear(c.polylines[p][i], result[p].first[i].m_point, 1e-7);
        }
    }
}

TEST(VyaPolygonSlicerTest, EmptyInputOrZeroOrNonFinitePlaneGivesNothing)
{
    const Soup cube = CubeSoup();
    const ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(0, 0, 1));
    ON_Plane zeroNormal = plane;
    zeroNormal.zaxis = ON_3dVector(0, 0, 0);
    const Points noPoints;
    const Triangles noTriangles;
    EXPECT_TRUE(VyaPolygonSlicer(0.0, noPoints, cube.triangles, plane).GetPolyline().empty());
    EXPECT_TRUE(VyaPolygonSlicer(0.0, cube.points, noTriangles, plane).GetPolyline().empty());
    EXPECT_TRUE(VyaPolygonSlicer(0.0, cube.points, cube.triangles, zeroNormal).GetPolyline().empty());
    // A plane through a point that is not finite, or facing no finite way,
    // cuts nothing (with a tolerance every vertex lay "on" it).
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
        for (double tolerance : {0.0, 1e-9})
        {
            ON_Plane through = plane;
            through.origin.y = bad;
            ON_Plane facing = plane;
            facing.zaxis.x = bad;
            EXPECT_TRUE(VyaPolygonSlicer(tolerance, cube.points, cube.triangles, through).GetPolyline().empty()) << bad;
            EXPECT_TRUE(VyaPolygonSlicer(tolerance, cube.points, cube.triangles, facing).GetPolyline().empty()) << bad;
        }
}

TEST(VyaPolygonSlicerTest, FlatRegionInThePlaneGivesItsOutline)
{
    // A 3 x 3 grid of unit quads lying in z = 0 and nothing else: the outline
    // edges belong to one triangle, the inner edges to two on opposite sides.
    const size_t n = 3;
    Points points;
    for (size_t j = 0; j <= n; ++j)
        for (size_t i = 0; i <= n; ++i)
            points.emplace_back(static_cast<double>(i), static_cast<double>(j), 0.0);
    Triangles triangles;
    auto id = [&](size_t i, size_t j) { return j * (n + 1) + i; };
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i)
        {
            triangles.emplace_back(id(i, j), id(i + 1, j), id(i + 1, j + 1));
            triangles.emplace_back(id(i, j), id(i + 1, j + 1), id(i, j + 1));
        }
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    const VyaPolygonSlicer slicer(1e-9, points, triangles, plane);
    const auto& result = slicer.GetPolyline();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_TRUE(result[0].second);
    EXPECT_EQ(result[0].first.size(), 4u); // the straight runs lose their inner points
    EXPECT_NEAR(Length(result[0]), 12.0, 1e-12);
    for (const ON_3dPoint corner : {ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0), ON_3dPoint(3, 3, 0), ON_3dPoint(0, 3, 0)})
        EXPECT_TRUE(Contains(result[0], corner));
}

// Unit squares lying in z = 0, each cut into two triangles along the
// diagonal that `rising` chooses (turned over for the cells listed in
// `turned`), over one grid of shared points.
Soup FlatSquaresSoup(const std::vector<std::array<int, 2>>& cells, bool rising,
                     const std::vector<std::array<int, 2>>& turned = {})
{
    Soup soup;
    std::map<std::array<int, 2>, size_t> ids;
    const auto id = [&](int x, int y) {
        const auto [at, added] = ids.try_emplace(std::array<int, 2>{x, y}, soup.points.size());
        if (added)
            soup.points.emplace_back(x, y, 0.0);
        return at->second;
    };
    for (const auto& [x, y] : cells)
    {
        const size_t a = id(x, y), b = id(x + 1, y), c = id(x + 1, y + 1), d = id(x, y + 1);
        const bool other = std::find(turned.begin(), turned.end(), std::array<int, 2>{x, y}) != turned.end();
        if (rising != other)
        {
            soup.triangles.emplace_back(a, b, c);
            soup.triangles.emplace_back(a, c, d);
        }
        else
        {
            soup.triangles.emplace_back(a, b, d);
            soup.triangles.emplace_back(b, c, d);
        }
    }
    return soup;
}

TEST(VyaPolygonSlicerTest, FlatRegionsInThePlaneGiveClosedOutlinesWhateverTheirTriangles)
{
    // Small regions whose outline comes back to the triangle it left: the
    // outline must still come out closed, once, whichever diagonal cuts the
    // squares and wherever the triangle list begins.
    struct Case
    {
        const char* name;
        std::vector<std::array<int, 2>> cells;
        size_t loops; // 0: any number
        double length;
        std::vector<std::array<int, 2>> turned; // cells cut along the other diagonal
    };
    const Case cases[] = {
        {"one square", {{0, 0}}, 1, 4.0, {}},
        {"two squares", {{0, 0}, {1, 0}}, 1, 6.0, {}},
        {"an L", {{0, 0}, {1, 0}, {0, 1}}, 1, 8.0, {}},
        {"squares touching at a corner", {{0, 0}, {1, 1}}, 2, 8.0, {}},
        {"squares touching at a corner, cut across each other", {{0, 0}, {1, 1}}, 2, 8.0, {{1, 1}}},
        {"a ring round a hole", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}, 2, 16.0, {}},
        // The hole's outline touches the outer one at (1, 1): how the walk
        // splits the outline into loops there is its own choice.
        {"a region touching itself round a hole", {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2}}, 0, 16.0,
         {{0, 2}, {2, 1}}},
    };
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    for (const Case& c : cases)
        for (const bool rising : {true, false})
        {
            const Soup flat = FlatSquaresSoup(c.cells, rising, c.turned);
            for (size_t turn = 0; turn < flat.triangles.size(); ++turn)
            {
                SCOPED_TRACE(std::string(c.name) + (rising ? ", rising" : ", falling") + " diagonals, list turned by " +
                             std::to_string(turn));
                Soup turned = flat;
                std::rotate(turned.triangles.begin(), turned.triangles.begin() + static_cast<std::ptrdiff_t>(turn),
                            turned.triangles.end());
                const VyaPolygonSlicer slicer(1e-9, turned.points, turned.triangles, plane);
                const auto& result = slicer.GetPolyline();
                if (c.loops != 0)
                {
                    EXPECT_EQ(result.size(), c.loops);
                }
                for (const auto& polyline : result)
                    EXPECT_TRUE(polyline.second);
                EXPECT_NEAR(TotalLength(result), c.length, 1e-12);
            }
        }
}

TEST(VyaPolygonSlicerTest, ZeroLengthEdgesGiveFiniteSections)
{
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    {
        // A flat square whose corner 2 is doubled by vertex 4; the degenerate
        // triangles on the zero-length edge 2-4 lie in the plane as well.
        const Points points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}};
        const Triangles triangles = {{0, 1, 2}, {0, 4, 3}, {1, 4, 2}, {3, 2, 4}};
        const VyaPolygonSlicer slicer(1e-9, points, triangles, plane);
        double length = 0.0;
        for (const auto& polyline : slicer.GetPolyline())
            for (const auto& point : polyline.first)
            {
                EXPECT_TRUE(point.m_point.IsValid());
                EXPECT_TRUE(point.m_normal.IsValid());
            }
        length = TotalLength(slicer.GetPolyline());
        EXPECT_TRUE(std::isfinite(length));
        EXPECT_GE(length, 4.0 - 1e-12);
    }
    {
        // With tolerance 0 a vertex exactly on the plane is crossed by all of
        // its edges to the side below: the chain repeats the vertex.
        const Points points = {{0, 0, 0}, {1, 0, -1}, {0, 1, -1}, {-1, 0, -1}, {0, -1, 1}};
        const Triangles triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
        const VyaPolygonSlicer slicer(0.0, points, triangles, plane);
        const auto& result = slicer.GetPolyline();
        ASSERT_FALSE(result.empty());
        for (const auto& polyline : result)
            for (const auto& point : polyline.first)
                EXPECT_TRUE(point.m_point.IsValid());
        EXPECT_NEAR(TotalLength(result), SectionLengthByTriangles({points, triangles}, plane), 1e-6);
    }
}

TEST(VyaPolygonSlicerTest, ShortConstructorGivesZeroNormalsAndRemovablePoints)
{
    const Soup torus = TorusSoup(2.0, 0.5, 12, 8);
    const ON_Plane plane(ON_3dPoint(0, 0, 0.1), ON_3dVector(0, 0, 1));
    const VyaPolygonSlicer slicer(0.0, torus.points, torus.triangles, plane);
    ASSERT_FALSE(slicer.GetPolyline().empty());
    for (const auto& polyline : slicer.GetPolyline())
        for (const auto& point : polyline.first)
        {
            EXPECT_TRUE(point.m_normal.IsZero());
            EXPECT_TRUE(point.m_bRemovable);
            EXPECT_FALSE(point.m_bTwoNormals);
        }
}

TEST(VyaPolygonSlicerTest, PointsBetweenFacesWithDifferentNormalsCarryBoth)
{
    // One normal per cube face (the triangles of a face share it).
    const Soup cube = CubeSoup();
    const std::vector<ON_3dVector> faceNormals = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    Triangles normalTriangles;
    for (size_t t = 0; t < cube.triangles.size(); ++t)
        normalTriangles.emplace_back(t / 2, t / 2, t / 2);
    const ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(0, 0, 1));
    const VyaPolygonSlicer slicer(0.0, cube.points, cube.triangles, normalTriangles, faceNormals, plane, false);
    const auto& result = slicer.GetPolyline();
    ASSERT_EQ(result.size(), 1u);
    ASSERT_EQ(result[0].first.size(), 4u); // the points on the face diagonals are gone
    for (const auto& point : result[0].first)
    {
        EXPECT_FALSE(point.m_bRemovable);
        ASSERT_TRUE(point.m_bTwoNormals);
        // At the vertical edge (x, y) the faces x = const and y = const meet.
        const ON_3dVector xFace(point.m_point.x < 0.5 ? -1 : 1, 0, 0);
        const ON_3dVector yFace(0, point.m_point.y < 0.5 ? -1 : 1, 0);
        const bool inOrder = point.m_normal == xFace && point.m_normal2 == yFace;
        const bool swapped = point.m_normal == yFace && point.m_normal2 == xFace;
        EXPECT_TRUE(inOrder || swapped);
    }
}

TEST(VyaPolygonSlicerTest, EdgeNormalsAreInterpolatedAndOptionallyProjected)
{
    // Vertex normals point away from the cube's centre; the plane z = 0.25
    // crosses the edge from corner 0 to corner 4 a quarter of the way up.
    const Soup cube = CubeSoup();
    std::vector<ON_3dVector> normals;
    for (const auto& p : cube.points)
    {
        ON_3dVector n(p.x - 0.5, p.y - 0.5, p.z - 0.5);
        n.Unitize();
        normals.push_back(n);
    }
    const ON_Plane plane(ON_3dPoint(0, 0, 0.25), ON_3dVector(0, 0, 1));
    for (const bool project : {false, true})
    {
        SCOPED_TRACE(project ? "projected" : "unitised");
        const VyaPolygonSlicer slicer(0.0, cube.points, cube.triangles, cube.triangles, normals, plane, project);
        const auto& result = slicer.GetPolyline();
        ASSERT_EQ(result.size(), 1u);
        const auto it = std::find_if(result[0].first.begin(), result[0].first.end(), [](const auto& point) {
            return point.m_point.DistanceTo(ON_3dPoint(0, 0, 0.25)) < 1e-7;
        });
        ASSERT_NE(it, result[0].first.end());
        const ON_3dVector expected = project ? ON_3dVector(-1, -1, 0) / kSqrt2 : ON_3dVector(-1, -1, -0.5) / 1.5;
        Vy::Test::ExpectNear(expected, it->m_normal, 1e-7);
    }
}

TEST(VyaPolygonSlicerTest, RefusesIndicesOutsideTheArrays)
{
    const Soup cube = CubeSoup();
    const ON_Plane plane(ON_3dPoint(0, 0, 0.5), ON_3dVector(0, 0, 1));
    Triangles badVertex = cube.triangles;
    badVertex[3][1] = cube.points.size();
    EXPECT_THROW(VyaPolygonSlicer(0.0, cube.points, badVertex, plane), std::out_of_range);

    const std::vector<ON_3dVector> normals(1);
    Triangles badNormal(cube.triangles.size());
    badNormal[5][2] = 1;
    EXPECT_THROW(VyaPolygonSlicer(0.0, cube.points, cube.triangles, badNormal, normals, plane, true),
                 std::out_of_range);
    const Triangles tooFew(cube.triangles.size() - 1);
    EXPECT_THROW(VyaPolygonSlicer(0.0, cube.points, cube.triangles, tooFew, normals, plane, true),
                 std::invalid_argument);
}

TEST(VyaPolygonSlicerTest, ScrambledTriangleSoupsAreSlicedToAnEnd)
{
    // Repeated, flipped, folded and degenerate triangles are outside what
    // the walks are made for; slicing them must still end, with every point
    // on the plane. (The walk lengths stay far below their limit here.)
    std::mt19937 random(2024);
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    const ON_Plane plane(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
    for (int round = 0; round < 3000; ++round)
    {
        const size_t vertexCount = 4 + pick(10);
        Points points;
        for (size_t i = 0; i < vertexCount; ++i)
            points.emplace_back(static_cast<double>(pick(4)), static_cast<double>(pick(4)),
                                static_cast<double>(pick(3)) - 1.0);
        Triangles triangles;
        const size_t triangleCount = 2 + pick(24);
        while (triangles.size() < triangleCount)
        {
            if (!triangles.empty() && pick(3) == 0)
            {
                auto copy = triangles[pick(triangles.size())];
                if (pick(2))
                    std::swap(copy[0], copy[1]);
                else
                    copy[pick(3)] = pick(vertexCount);
                triangles.push_back(copy);
            }
            else
                triangles.emplace_back(pick(vertexCount), pick(vertexCount), pick(vertexCount));
        }
        for (const double tolerance : {0.0, 1e-9})
        {
            const VyaPolygonSlicer slicer(tolerance, points, triangles, plane);
            for (const auto& polyline : slicer.GetPolyline())
            {
                ASSERT_GE(polyline.first.size(), 2u) << "round " << round;
                for (const auto& point : polyline.first)
                {
                    ASSERT_TRUE(point.m_point.IsValid()) << "round " << round;
                    ASSERT_NEAR(point.m_point.z, 0.0, 1e-6) << "round " << round;
                }
            }
        }
    }
}
