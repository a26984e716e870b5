/*
 * Checks the point of a triangle nearest to a given point, together with its two optional outputs:
 * the relation, which names the corner, edge or interior hit, and a parameter pair. A table fixes
 * the answer for each region and for triangles with coinciding or collinear corners. Two random
 * tests then bound the answer from both sides: its parameters must place it on the triangle, and
 * brute force over grid points or sides must find nothing nearer. A last test covers NaN input.
 */
#include "core/geometry/VyaClosestPointOnTriangle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/BruteForceDistances.h"
#include "tests/support/ExpectGeometry.h"

using Vy::PointRelation;
using Vy::VyaClosestPointOnTriangle;

namespace {

// One row of the table below; rows are filled by position, so the order of the fields matters.
struct Case
{
    const char* name;
    ON_3dPoint p, a, b, c;
    ON_3dPoint expected;
    PointRelation relation;
    // The pair (s, t) stands for the point a + s (b - a) + t (c - a). On edge ab t is 0, on edge
    // ca s is 0 and t runs from a, and on edge bc s + t is 1.
    std::pair<double, double> parameters;
};

} // namespace

TEST(VyaClosestPointOnTriangle, EveryRegionGivesItsPointRelationAndParameters)
{
    const ON_3dPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const ON_3dPoint o(0, 0, 0), y(0, 1, 0);
    // Where collinear sides overlap, the rows also settle which one is reported. With corners at x
    // = 0, 1 and 3, the point x = 2 lies on both bc and ca; ca is expected, with t = 2 / 3.
    const Case cases[] = {
        {"above the interior", {0.25, 0.25, 5}, a, b, c, {0.25, 0.25, 0}, PointRelation::Inside, {0.25, 0.25}},
        {"beyond corner a", {-1, -1, 0}, a, b, c, a, PointRelation::OnVertex0, {0, 0}},
        {"beyond corner b", {2, -1, 0}, a, b, c, b, PointRelation::OnVertex1, {1, 0}},
        {"beyond corner c", {-1, 2, 3}, a, b, c, c, PointRelation::OnVertex2, {0, 1}},
        {"beside edge ab", {0.5, -1, 0}, a, b, c, {0.5, 0, 0}, PointRelation::OnEdge01, {0.5, 0}},
        {"beside edge ca", {-1, 0.5, 0}, a, b, c, {0, 0.5, 0}, PointRelation::OnEdge20, {0, 0.5}},
        {"beside edge bc", {1, 1, 0}, a, b, c, {0.5, 0.5, 0}, PointRelation::OnEdge12, {0.5, 0.5}},
        {"exactly on corner a", a, a, b, c, a, PointRelation::OnVertex0, {0, 0}},
        {"exactly on corner b", b, a, b, c, b, PointRelation::OnVertex1, {1, 0}},
        {"exactly on edge ab", {0.25, 0, 0}, a, b, c, {0.25, 0, 0}, PointRelation::OnEdge01, {0.25, 0}},
        // A zero-length edge claims nothing: the point goes to the edge
        // that is there.
        {"zero-length edge ab", {0.5, 0.5, 0}, o, o, y, {0, 0.5, 0}, PointRelation::OnEdge20, {0, 0.5}},
        {"zero-length edge ab, point beside ca",
         {1, 1, 0},
         o,
         o,
         ON_3dPoint(2, 0, 0),
         {1, 0, 0},
         PointRelation::OnEdge20,
         {0, 0.5}},
        {"zero-length edge ab, point beyond c",
         {3, 1, 0},
         o,
         o,
         ON_3dPoint(2, 0, 0),
         {2, 0, 0},
         PointRelation::OnVertex2,
         {0, 1}},
        {"zero-length edge ab, point above ca",
         {1.5, 0, 2},
         o,
         o,
         ON_3dPoint(2, 0, 0),
         {1.5, 0, 0},
         PointRelation::OnEdge20,
         {0, 0.75}},
        {"zero-length edge bc", {1, 1, 0}, ON_3dPoint(2, 0, 0), o, o, {1, 0, 0}, PointRelation::OnEdge01, {0.5, 0}},
        {"zero-length edge ca", {1, 1, 0}, o, ON_3dPoint(2, 0, 0), o, {1, 0, 0}, PointRelation::OnEdge01, {0.5, 0}},
        {"all corners equal", {3, 4, 5}, y, y, y, y, PointRelation::OnVertex0, {0, 0}},
        {"collinear corners, point beside the middle",
         {0.5, 1, 0},
         o,
         ON_3dPoint(2, 0, 0),
         ON_3dPoint(1, 0, 0),
         {0.5, 0, 0},
         PointRelation::OnEdge01,
         {0.25, 0}},
        {"collinear corners, c beyond b",
         {2, 1, 0},
         o,
         ON_3dPoint(1, 0, 0),
         ON_3dPoint(3, 0, 0),
         {2, 0, 0},
         PointRelation::OnEdge20,
         {0, 2.0 / 3.0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Start values that no row expects, so an output left unwritten fails the checks.
        PointRelation relation = PointRelation::Outside;
        std::pair<double, double> parameters(-7, -7);
        const ON_3dPoint result = VyaClosestPointOnTriangle(k.p, k.a, k.b, k.c, &relation, &parameters);
        Vy::Test::ExpectNear(k.expected, result);
        EXPECT_EQ(relation, k.relation);
        EXPECT_NEAR(parameters.first, k.parameters.first, 1e-15);
        EXPECT_NEAR(parameters.second, k.parameters.second, 1e-15);
        // The outputs are optional.
        Vy::Test::ExpectNear(result, VyaClosestPointOnTriangle(k.p, k.a, k.b, k.c, nullptr, nullptr));
    }
}

TEST(VyaClosestPointOnTriangle, ResultIsNoFartherThanAnyPointOfTheTriangle)
{
    // Random triangles and points (fixed seed): the answer lies on the
    // triangle as its parameters say, and no point of a fine grid over the
    // triangle is nearer.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    // The order in which the three arguments draw is up to the compiler, so a round number in a
    // failure message identifies the same triangle only within the same build setup.
    const auto point = [&] { return ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)); };
    for (int round = 0; round < 300; ++round)
    {
        // Doubling p spreads it over [-2, 2]^3, so that many points lie well outside the
        // triangle's surroundings.
        const ON_3dPoint a = point(), b = point(), c = point(), p = point() * 2.0;
        PointRelation relation;
        std::pair<double, double> st;
        const ON_3dPoint q = VyaClosestPointOnTriangle(p, a, b, c, &relation, &st);
        // These three bounds say that (s, t) belongs to the triangle; the slack allows for
        // rounding.
        ASSERT_GE(st.first, -1e-12);
        ASSERT_GE(st.second, -1e-12);
        ASSERT_LE(st.first + st.second, 1.0 + 1e-12);
        Vy::Test::ExpectNear(a + st.first * (b - a) + st.second * (c - a), q, 1e-12);
        const double found = p.DistanceTo(q);
        constexpr int steps = 40;
        // Keeping i + j <= steps keeps s + t <= 1, which gives 41 * 42 / 2 = 861 grid points,
        // corners included.
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j)
            {
                const ON_3dPoint g = a + (double(i) / steps) * (b - a) + (double(j) / steps) * (c - a);
                // The comparison goes one way only: the true nearest point usually falls between
                // grid points and may be nearer than all of them.
                ASSERT_LE(found, p.DistanceTo(g) + 1e-12) << "round " << round;
            }
    }
}

TEST(VyaClosestPointOnTriangle, TrianglesWithoutAreaAreMeasuredToTheirSides)
{
    // Two corners equal (in each placement), three corners on a line (an
    // axis, where the products of the region tests round differently, and
    // any direction) and slivers thinner than the region tests resolve:
    // every point of such a triangle lies on (or within a billionth of the
    // size of) its sides, so no side may be nearer than the answer, and the
    // answer lies on the triangle as its parameters say.
    std::mt19937 random(23);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const auto point = [&] { return ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)); };
    // Indexed by kind, so the order must match the cases of the switch below.
    const char* const kinds[] = {
        "a = b", "b = c", "c = a", "on an axis", "on a line", "sliver", "sliver, point close to a corner"};
    for (int kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(kinds[kind]);
        for (int round = 0; round < 2000; ++round) {
            ON_3dPoint a = point(), b = point(), c = point();
            // Taken before the switch changes any corner; the kinds that use d leave a where it
            // was.
            const ON_3dVector d = point() - a;
            switch (kind) {
            case 0:
                b = a;
                break;
            case 1:
                c = b;
                break;
            case 2:
                c = a;
                break;
            case 3:
                // Equal y and z put all corners on a line parallel to the x axis.
                a.y = b.y = c.y = a.z = b.z = c.z = 0.25;
                break;
            case 4:
                // The factors lie in [-2, 2], so b and c fall on either side of a and in any order
                // along the line.
                b = a + 2.0 * coordinate(random) * d;
                c = a + 2.0 * coordinate(random) * d;
                break;
            case 5:
                b = a + 2.0 * coordinate(random) * d;
                // An offset of 1e-15 is close to the rounding of the coordinates themselves, so
                // the triangle may or may not keep an area.
                c = a + 2.0 * coordinate(random) * d + 1e-15 * (point() - a);
                break;
            default:
                b = a + d;
                // Here the offset of 1e-9 survives rounding, leaving a real but very thin
                // triangle.
                c = a + coordinate(random) * d + 1e-9 * (point() - a);
            }
            // Points close to a corner (a millionth of the size) put the
            // region tests of a sliver at their worst.
            const ON_3dPoint corner = round % 3 == 0 ? a : (round % 3 == 1 ? b : c);
            // Subtracting the origin turns the random point into a vector that can be scaled.
            const ON_3dPoint p = kind == 6 ? corner + 1e-6 * (point() - ON_3dPoint(0, 0, 0)) : 2.0 * point();
            PointRelation relation;
            std::pair<double, double> st;
            const ON_3dPoint q = VyaClosestPointOnTriangle(p, a, b, c, &relation, &st);
            const double sides = Vy::Test::DistanceToSides(p, a, b, c);
            ASSERT_LE(p.DistanceTo(q), sides + 1e-12) << "round " << round;
            // Even a sliver that still has some area must be answered by a side or corner, never
            // as interior.
            ASSERT_NE(relation, PointRelation::Inside) << "round " << round;
            // Unlike in the grid test, s and t get no slack below zero here; only their sum does.
            ASSERT_GE(st.first, 0.0);
            ASSERT_GE(st.second, 0.0);
            ASSERT_LE(st.first + st.second, 1.0 + 1e-12);
            Vy::Test::ExpectNear(a + st.first * (b - a) + st.second * (c - a), q, 1e-12);
        }
    }
}

TEST(VyaClosestPointOnTriangle, NanPointGivesNanPoint)
{
    const ON_3dPoint nan(std::nan(""), 0, 0);
    const ON_3dPoint o(0, 0, 0), x(1, 0, 0), y(0, 1, 0);
    // One ordinary triangle and one with a = b. Comparisons with NaN are false, so a chain of
    // region tests could end at a valid corner and hide the bad input; the result must carry the
    // NaN on.
    for (const auto& corners : {std::array<ON_3dPoint, 3>{o, x, y}, std::array<ON_3dPoint, 3>{o, o, x}})
        EXPECT_TRUE(std::isnan(VyaClosestPointOnTriangle(nan, corners[0], corners[1], corners[2], nullptr, nullptr).x));
}
