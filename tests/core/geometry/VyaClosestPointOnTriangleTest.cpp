#include "core/geometry/VyaClosestPointOnTriangle.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

using Vy::PointRelation;
using Vy::VyaClosestPointOnTriangle;

namespace {

struct Case
{
    const char* name;
    ON_3dPoint p, a, b, c;
    ON_3dPoint expected;
    PointRelation relation;
    std::pair<double, double> parameters;
};

} // namespace

TEST(VyaClosestPointOnTriangle, EveryRegionGivesItsPointRelationAndParameters)
{
    const ON_3dPoint a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    const ON_3dPoint o(0, 0, 0), y(0, 1, 0);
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
        {"zero-length edge ab", {0.5, 0.5, 0}, o, o, y, o, PointRelation::OnEdge01, {0.5, 0}},
        {"all corners equal", {3, 4, 5}, y, y, y, y, PointRelation::OnVertex0, {0, 0}},
        {"collinear corners, point beside the middle", {0.5, 1, 0}, o, ON_3dPoint(2, 0, 0), ON_3dPoint(1, 0, 0),
         {0.5, 0, 0}, PointRelation::OnEdge01, {0.25, 0}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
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
    const auto point = [&] { return ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)); };
    for (int round = 0; round < 300; ++round)
    {
        const ON_3dPoint a = point(), b = point(), c = point(), p = point() * 2.0;
        PointRelation relation;
        std::pair<double, double> st;
        const ON_3dPoint q = VyaClosestPointOnTriangle(p, a, b, c, &relation, &st);
        ASSERT_GE(st.first, -1e-12);
        ASSERT_GE(st.second, -1e-12);
        ASSERT_LE(st.first + st.second, 1.0 + 1e-12);
        Vy::Test::ExpectNear(a + st.first * (b - a) + st.second * (c - a), q, 1e-12);
        const double found = p.DistanceTo(q);
        constexpr int steps = 40;
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; i + j <= steps; ++j)
            {
                const ON_3dPoint g = a + (double(i) / steps) * (b - a) + (double(j) / steps) * (c - a);
                ASSERT_LE(found, p.DistanceTo(g) + 1e-12) << "round " << round;
            }
    }
}
