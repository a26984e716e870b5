#include "core/geometry/VyaCollisionDetectionTriangleToTriangle.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using Vy::VyaCollisionDetectionTriangleToTriangle;
using Triangle = std::array<ON_3dPoint, 3>;

namespace {

bool Collide(const Triangle& a, const Triangle& b)
{
    return VyaCollisionDetectionTriangleToTriangle(a.data(), b.data());
}

// Sign of the volume of (b - a, c - a, d - a).
int Orient(const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c, const ON_3dPoint& d)
{
    const double v = ON_CrossProduct(b - a, c - a) * (d - a);
    return (v > 0) - (v < 0);
}

// Whether segment pq passes through the interior of triangle t (general
// position assumed).
bool Pierces(const ON_3dPoint& p, const ON_3dPoint& q, const Triangle& t)
{
    if (Orient(t[0], t[1], t[2], p) * Orient(t[0], t[1], t[2], q) >= 0)
        return false;
    const int s0 = Orient(p, q, t[0], t[1]), s1 = Orient(p, q, t[1], t[2]), s2 = Orient(p, q, t[2], t[0]);
    return s0 == s1 && s1 == s2;
}

// Two triangles in general position intersect exactly when an edge of one
// passes through the other.
bool Oracle(const Triangle& a, const Triangle& b)
{
    for (int k = 0; k < 3; ++k)
        if (Pierces(a[k], a[(k + 1) % 3], b) || Pierces(b[k], b[(k + 1) % 3], a))
            return true;
    return false;
}

Triangle Rotated(const Triangle& t) { return {t[1], t[2], t[0]}; }
Triangle Flipped(const Triangle& t) { return {t[0], t[2], t[1]}; }

} // namespace

TEST(VyaCollisionDetectionTriangleToTriangle, ExactCasesInBothArgumentOrders)
{
    const Triangle unit = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
    const Triangle big = {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 2, 0)};
    struct Case
    {
        const char* name;
        Triangle a, b;
        bool expected;
    };
    const Case cases[] = {
        {"crossing in the middle", big,
         {ON_3dPoint(0.5, 0.5, -1), ON_3dPoint(0.5, 0.5, 1), ON_3dPoint(1.5, 0.2, 0.3)}, true},
        {"sharing an edge", unit, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1)}, true},
        {"sharing only a corner", unit, {ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 1), ON_3dPoint(-1, 0, 1)}, false},
        {"corner touching the inside", big,
         {ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(1, 0.5, 1), ON_3dPoint(0.5, 1, 1)}, false},
        {"edge lying on the inside", big,
         {ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(0.8, 0.2, 0), ON_3dPoint(0.5, 0.5, 1)}, true},
        // One corner on the first triangle, the other two on either side of
        // its plane: they meet along the segment from that corner to where
        // the opposite edge passes through.
        {"corner inside, opposite edge crossing", big,
         {ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(1, 0.5, 1), ON_3dPoint(1, 0.5, -1)}, true},
        {"corner on an edge, opposite edge crossing", big,
         {ON_3dPoint(1, 0, 0), ON_3dPoint(1, 0.5, 1), ON_3dPoint(1, 0.5, -1)}, true},
        {"corner inside, opposite edge passing beside", big,
         {ON_3dPoint(0.5, 0.5, 0), ON_3dPoint(3, 3, 1), ON_3dPoint(3, 3, -1)}, true},
        {"corner beside, opposite edge passing beside", big,
         {ON_3dPoint(3, 3, 0), ON_3dPoint(4, 3, 1), ON_3dPoint(4, 3, -1)}, false},
        {"all on one side", big, {ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 2), ON_3dPoint(0, 1, 0.5)}, false},
        {"parallel planes", big, {ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 1), ON_3dPoint(0, 1, 1)}, false},
        {"crossing the plane beside the triangle", big,
         {ON_3dPoint(3, 3, -1), ON_3dPoint(3, 4, 1), ON_3dPoint(4, 3, 1)}, false},
        {"coplanar overlapping", big, {ON_3dPoint(1, 1, 0), ON_3dPoint(-1, 0.5, 0), ON_3dPoint(1, -1, 0)}, true},
        {"coplanar disjoint", unit, {ON_3dPoint(1, 1, 0), ON_3dPoint(2, 1, 0), ON_3dPoint(1, 2, 0)}, false},
        {"coplanar one inside the other", big,
         {ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(0.6, 0.2, 0), ON_3dPoint(0.2, 0.6, 0)}, true},
        {"coplanar sharing an edge", unit, {ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(1, 1, 0)}, true},
        // A first triangle standing in a vertical plane: with x and y as the
        // two coordinates its crossing would be lost.
        {"vertical triangle crossed", {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 0, 2)},
         {ON_3dPoint(0.5, -1, 0.5), ON_3dPoint(0.5, 1, 0.5), ON_3dPoint(0.6, 1, 1.5)}, true},
        {"vertical coplanar overlap", {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 0, 2)},
         {ON_3dPoint(1, 0, -1), ON_3dPoint(1, 0, 1), ON_3dPoint(3, 0, 0)}, true},
        {"vertical coplanar disjoint", {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 0, 2)},
         {ON_3dPoint(3, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(3, 0, 1)}, false},
        // Zero-area triangles are segments.
        {"segment in the plane across the triangle", big,
         {ON_3dPoint(-1, 0.5, 0), ON_3dPoint(3, 0.5, 0), ON_3dPoint(1, 0.5, 0)}, true},
        {"segment in the plane beside the triangle", big,
         {ON_3dPoint(3, 0, 0), ON_3dPoint(5, 0, 0), ON_3dPoint(4, 0, 0)}, false},
        {"segment off the plane above the triangle", big,
         {ON_3dPoint(0.2, 0.2, 1), ON_3dPoint(0.8, 0.2, 1), ON_3dPoint(0.5, 0.2, 1)}, false},
        {"overlapping collinear segments",
         {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2), ON_3dPoint(1, 1, 1)},
         {ON_3dPoint(1, 1, 1), ON_3dPoint(3, 3, 3), ON_3dPoint(2, 2, 2)}, true},
        {"collinear segments meeting in a point",
         {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(0.5, 0.5, 0.5)},
         {ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2), ON_3dPoint(1, 1, 1)}, false},
        {"crossing segments", {ON_3dPoint(-1, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 0)},
         {ON_3dPoint(0, -1, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 0)}, false},
        {"skew segments whose shadows cross", {ON_3dPoint(-1, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 0)},
         {ON_3dPoint(0, 1, -1), ON_3dPoint(0, 1, 1), ON_3dPoint(0, 1, 0)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both argument orders, with rotated and flipped corner orders.
        for (const Triangle& a : {c.a, Rotated(c.a), Flipped(c.a)})
            for (const Triangle& b : {c.b, Rotated(Rotated(c.b)), Flipped(c.b)})
            {
                EXPECT_EQ(Collide(a, b), c.expected);
                EXPECT_EQ(Collide(b, a), c.expected);
            }
    }
}

TEST(VyaCollisionDetectionTriangleToTriangle, RandomPairsAgreeWithEdgePiercingInBothOrders)
{
    std::mt19937 random(17);
    std::uniform_real_distribution<double> coordinate(-1.0, 1.0);
    const auto point = [&] { return ON_3dPoint(coordinate(random), coordinate(random), coordinate(random)); };
    int hits = 0;
    for (int round = 0; round < 20000; ++round)
    {
        const Triangle a = {point(), point(), point()};
        const Triangle b = {point(), point(), point()};
        const bool expected = Oracle(a, b);
        hits += expected;
        ASSERT_EQ(Collide(a, b), expected) << "round " << round;
        ASSERT_EQ(Collide(b, a), expected) << "round " << round;
    }
    EXPECT_GT(hits, 1000); // the sample holds both answers in number
    EXPECT_LT(hits, 19000);
}

// Which corner a triangle lists first changes nothing: a triangle standing
// on the other's edge, the two cuts meeting in one point, was found touching
// for some first corners and apart for others. (Whether such a contact
// counts is the test's own to say; it is the same for every listing.)
TEST(VyaCollisionDetectionTriangleToTriangle, TheFirstCornerOfEitherTriangleChangesNothing)
{
    const Triangle base = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
    const Triangle onTheEdge = {ON_3dPoint(0.5, 0.5, -0.5), ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 0)};
    const std::array<std::pair<Triangle, bool>, 3> cases = {{
        {onTheEdge, Collide(base, onTheEdge)},
        {{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0.5, -0.5, 0.5)}, true}, // an edge
        {{ON_3dPoint(0.25, 0.25, -0.5), ON_3dPoint(0.375, 0.25, 0.5), ON_3dPoint(0.25, 0.375, 0.5)}, true},
    }};
    for (const auto& [other, collide] : cases)
    {
        Triangle a = base;
        for (int i = 0; i < 3; ++i, a = Rotated(a))
        {
            Triangle b = other;
            for (int j = 0; j < 3; ++j, b = Rotated(b))
            {
                EXPECT_EQ(Collide(a, b), collide) << "first corners " << i << ", " << j;
                EXPECT_EQ(Collide(b, a), collide) << "first corners " << j << ", " << i << ", swapped";
                EXPECT_EQ(Collide(Flipped(a), Flipped(b)), collide) << "turned, first corners " << i << ", " << j;
            }
        }
    }
}

namespace {

using IntPoint = std::array<int64_t, 3>;
using IntTriangle = std::array<IntPoint, 3>;

IntPoint Minus(const IntPoint& a, const IntPoint& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
IntPoint Cross(const IntPoint& a, const IntPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
int64_t Dot(const IntPoint& a, const IntPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
IntPoint NormalOf(const IntTriangle& t) { return Cross(Minus(t[1], t[0]), Minus(t[2], t[0])); }

// A place on the line of the two planes as a fraction num / den (den > 0).
struct Place
{
    int64_t num, den;
    bool operator<(const Place& o) const { return __int128(num) * o.den < __int128(o.num) * den; }
};

// Where triangle t meets the plane (n, p) along the direction dir, in exact
// arithmetic: the smallest and largest place, false when it does not meet it.
bool CutInterval(const IntTriangle& t, const IntPoint& n, const IntPoint& p, const IntPoint& dir, Place& lo,
                 Place& hi)
{
    int64_t d[3];
    for (int k = 0; k < 3; ++k)
        d[k] = Dot(n, Minus(t[k], p));
    std::vector<Place> places;
    for (int k = 0; k < 3; ++k)
    {
        const int m = (k + 1) % 3;
        if (d[k] == 0)
            places.push_back({Dot(dir, t[k]), 1});
        if ((d[k] > 0 && d[m] < 0) || (d[k] < 0 && d[m] > 0))
        {
            // t[k] + d[k] / (d[k] - d[m]) (t[m] - t[k])
            int64_t den = d[k] - d[m];
            int64_t num = Dot(dir, t[k]) * den + d[k] * (Dot(dir, t[m]) - Dot(dir, t[k]));
            if (den < 0)
                num = -num, den = -den;
            places.push_back({num, den});
        }
    }
    if (places.empty())
        return false;
    lo = *std::min_element(places.begin(), places.end());
    hi = *std::max_element(places.begin(), places.end());
    return true;
}

} // namespace

// Small integer corners make every kind of touching (corners and edges on the
// other triangle's plane, on its edges and corners) common, and keep the
// arithmetic exact. Triangles in distinct planes meet along a segment of
// positive length exactly when the two cuts overlap in more than a point.
TEST(VyaCollisionDetectionTriangleToTriangle, GridPairsAgreeWithExactCutsInBothOrders)
{
    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    int checked = 0, hits = 0;
    for (int round = 0; round < 20000; ++round)
    {
        IntTriangle a, b;
        for (IntTriangle* t : {&a, &b})
            for (IntPoint& p : *t)
                for (int64_t& c : p)
                    c = coordinate(random);
        const IntPoint na = NormalOf(a), nb = NormalOf(b), line = Cross(na, nb);
        if (na == IntPoint{} || nb == IntPoint{} || line == IntPoint{})
            continue;   // degenerate or parallel: the table above covers them
        Place loA, hiA, loB, hiB;
        const bool cutA = CutInterval(a, nb, b[0], line, loA, hiA);
        const bool cutB = CutInterval(b, na, a[0], line, loB, hiB);
        const Place lo = std::max(loA, loB), hi = std::min(hiA, hiB);
        if (cutA && cutB && !(lo < hi) && !(hi < lo))
            continue;   // a single point of contact
        const bool expected = cutA && cutB && lo < hi;
        const auto triangle = [](const IntTriangle& t) {
            Triangle r;
            for (int k = 0; k < 3; ++k)
                r[k] = ON_3dPoint(double(t[k][0]), double(t[k][1]), double(t[k][2]));
            return r;
        };
        ++checked;
        hits += expected;
        ASSERT_EQ(Collide(triangle(a), triangle(b)), expected) << "round " << round;
        ASSERT_EQ(Collide(triangle(b), triangle(a)), expected) << "round " << round;
    }
    EXPECT_GT(checked, 10000);
    EXPECT_GT(hits, 2000);
}
