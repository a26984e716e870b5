#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/geometry/TriangleIntersection.h"

namespace {

using Triangle = std::array<ON_3dPoint, 3>;

// The equilateral triangle of side 4 in the xy-plane and its half-turn about
// its centre: together a six-pointed star (edges cross, no corner inside the
// other triangle).
const double kHeight = 4.0 * std::sqrt(3.0) / 2.0;
const double kCentreY = kHeight / 3.0;
const Triangle kStarA = {ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(2, kHeight, 0)};
const Triangle kStarB = {ON_3dPoint(0, 2 * kCentreY, 0), ON_3dPoint(4, 2 * kCentreY, 0),
                         ON_3dPoint(2, -kCentreY, 0)};

Triangle InXzPlane(const Triangle& t)
{
    return {ON_3dPoint(t[0].x, 0, t[0].y), ON_3dPoint(t[1].x, 0, t[1].y), ON_3dPoint(t[2].x, 0, t[2].y)};
}

// B lies in the plane z = 0; A's corners 1 and 2 lie below it, and A's plane
// passes through none of B's corners.
const Triangle kFloor = {ON_3dPoint(0, 0, 0), ON_3dPoint(4, 0, 0), ON_3dPoint(0, 4, 0)};

Triangle HangingFrom(const ON_3dPoint& corner0)
{
    return {corner0, corner0 + ON_3dVector(-1, 1, -1), corner0 + ON_3dVector(1, 2, -1)};
}

struct Case
{
    std::string name;
    Triangle a;
    Triangle b;
    int expected;
};

TEST(TriangleIntersectionTest, ClassifiesPairsAsApartCrossingOrTouching)
{
    const Triangle unit = {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)};
    const std::vector<Case> cases = {
        {"two equal corners", {ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0)}, unit, 0},
        {"collinear corners", {ON_3dPoint(-1, 0.2, 0), ON_3dPoint(0, 0.2, 0), ON_3dPoint(2, 0.2, 0)}, unit, 0},
        {"collinear corners piercing",
         {ON_3dPoint(0.2, 0.2, -1), ON_3dPoint(0.2, 0.2, 0), ON_3dPoint(0.2, 0.2, 1)},
         unit,
         0},
        {"a corner without position",
         {ON_3dPoint(0.2, 0.2, std::nan("")), ON_3dPoint(0.3, 0.2, 1), ON_3dPoint(0.2, 0.3, -1)},
         unit,
         0},
        {"a corner at infinity",
         {ON_3dPoint(0.2, 0.2, -HUGE_VAL), ON_3dPoint(0.3, 0.2, 1), ON_3dPoint(0.2, 0.3, 1)},
         unit,
         0},
        {"shared edge, bent", unit, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 0, 1)}, 2},
        {"shared edge, coplanar", unit, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, -1, 0)}, 2},
        {"identical", unit, unit, 2},
        {"six-pointed star", kStarA, kStarB, 1},
        {"six-pointed star upright", InXzPlane(kStarA), InXzPlane(kStarB), 1},
        {"piercing the interior",
         kFloor,
         {ON_3dPoint(1, 1, -1), ON_3dPoint(1.5, 1, 1), ON_3dPoint(1, 1.5, 1)},
         1},
        {"planes cut, intervals apart",
         kFloor,
         {ON_3dPoint(5, 5, -1), ON_3dPoint(6, 5, 1), ON_3dPoint(5, 6, 1)},
         0},
        {"parallel planes", kFloor, {ON_3dPoint(0, 0, 1), ON_3dPoint(4, 0, 1), ON_3dPoint(0, 4, 1)}, 0},
        {"corner in plane, inside", HangingFrom(ON_3dPoint(1, 1, 0)), kFloor, 1},
        {"corner in plane, on an edge", HangingFrom(ON_3dPoint(2, 0, 0)), kFloor, 0},
        {"corner just above an edge", HangingFrom(ON_3dPoint(2, 0, 1e-6)), kFloor, 2},
        {"corner in plane, outside", HangingFrom(ON_3dPoint(5, 5, 0)), kFloor, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, TestTriangleIntersection(c.a[0], c.a[1], c.a[2], c.b[0], c.b[1], c.b[2]));
        EXPECT_EQ(c.expected, TestTriangleIntersection(c.b[0], c.b[1], c.b[2], c.a[0], c.a[1], c.a[2]));
    }
}

// A corner of one triangle lying on an edge of the other, its own triangle
// reaching to both sides of the other's plane, only touches: the two meet in
// that one point (their intervals on the common line share an end). The
// answer is 2 whichever triangle is tested first (the collision engine's
// self mode counts crossings only, so a touch taken for a crossing in one
// order marks a self-intersection that is not there), and the same far from
// the origin.
TEST(TriangleIntersectionTest, ACornerOnTheOtherEdgeOnlyTouchesInEitherOrder)
{
    const std::vector<Case> cases = {
        {"corner on an edge, across the plane",
         {ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), ON_3dPoint(0, 2, -1)},
         {ON_3dPoint(1, 0, 0), ON_3dPoint(1, -1, 1), ON_3dPoint(1, -1, -1)},
         2},
        {"corner at an edge's middle, slanted planes",
         {ON_3dPoint(0, 1, 1), ON_3dPoint(2, -3, 2), ON_3dPoint(-2, 3, -2)},
         {ON_3dPoint(-1, 3, -3), ON_3dPoint(-2, -3, 3), ON_3dPoint(0, 0, 0)},
         2},
        {"corner a third along an edge",
         {ON_3dPoint(-3, 2, 0), ON_3dPoint(-1, 2, -3), ON_3dPoint(3, -2, -1)},
         {ON_3dPoint(1, 0, -2), ON_3dPoint(2, 0, -3), ON_3dPoint(-3, -1, -2)},
         2},
    };
    for (const Case& c : cases)
        for (const double shift : {0.0, 1e5, 1e6})
        {
            SCOPED_TRACE(c.name + " moved by " + std::to_string(shift));
            const ON_3dVector v(shift, shift, shift);
            EXPECT_EQ(c.expected, TestTriangleIntersection(c.a[0] + v, c.a[1] + v, c.a[2] + v, c.b[0] + v, c.b[1] + v,
                                                           c.b[2] + v));
            EXPECT_EQ(c.expected, TestTriangleIntersection(c.b[0] + v, c.b[1] + v, c.b[2] + v, c.a[0] + v, c.a[1] + v,
                                                           c.a[2] + v));
        }
}

TEST(TriangleIntersectionTest, ToleranceDecidesNearContactOnly)
{
    // A corner 1e-4 above the floor's interior, the rest below: a crossing for
    // any tolerance, because the corner is inside and the others below.
    const Triangle a = HangingFrom(ON_3dPoint(1, 1, 1e-4));
    EXPECT_EQ(1, TestTriangleIntersection(a[0], a[1], a[2], kFloor[0], kFloor[1], kFloor[2], 1e-5));
    // The same corner 1e-4 above an edge: apart with a tight tolerance
    // (the intervals on the common line do not overlap), touching with a
    // tolerance that reaches the corner.
    const Triangle e = HangingFrom(ON_3dPoint(2, -1e-3, 1e-4));
    EXPECT_EQ(0, TestTriangleIntersection(e[0], e[1], e[2], kFloor[0], kFloor[1], kFloor[2], 1e-5));
    EXPECT_EQ(2, TestTriangleIntersection(e[0], e[1], e[2], kFloor[0], kFloor[1], kFloor[2], 1e-2));
}

TEST(TriangleIntersectionTest, SegmentsCrossOnlyStrictlyInsideBoth)
{
    struct SegmentCase
    {
        std::string name;
        ON_2dPoint p0, p1, q0, q1;
        bool expected;
    };
    const std::vector<SegmentCase> cases = {
        {"proper crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
        {"meeting at end points", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false},
        {"end on the other segment", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
        {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
        {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, false},
        {"apart", {0, 0}, {1, 0}, {2, -1}, {2, 1}, false},
    };
    for (const SegmentCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        double t = -1.0;
        ON_2dPoint x(-9, -9);
        EXPECT_EQ(c.expected, SegmentsCross2D(c.p0, c.p1, c.q0, c.q1, &t, &x, 1e-5));
        if (!c.expected)
        {
            EXPECT_EQ(-1.0, t);
            EXPECT_EQ(ON_2dPoint(-9, -9), x);
        }
    }
    double t = 0.0;
    ON_2dPoint x;
    ASSERT_TRUE(SegmentsCross2D({0, 0}, {4, 0}, {1, -1}, {1, 3}, &t, &x, 1e-5));
    EXPECT_NEAR(0.25, t, 1e-15);
    EXPECT_NEAR(1.0, x.x, 1e-15);
    EXPECT_NEAR(0.0, x.y, 1e-15);
}

TEST(TriangleIntersectionTest, CoplanarSegmentsProjectAlongTheirOwnPlane)
{
    // Segments in the plane x = 3: projected onto (y, z) they cross.
    EXPECT_TRUE(CoplanarSegmentsCross(ON_3dPoint(3, 0, 0), ON_3dPoint(3, 2, 2), ON_3dPoint(3, 0, 2),
                                      ON_3dPoint(3, 2, 0), 1e-5));
    // In the plane y = x they cross too, though their xy-projections lie on
    // one line.
    EXPECT_TRUE(CoplanarSegmentsCross(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2), ON_3dPoint(0, 0, 2),
                                      ON_3dPoint(2, 2, 0), 1e-5));
}

TEST(TriangleIntersectionTest, ClassifiesPointsAgainstATriangle)
{
    const ON_3dPoint a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct PointCase
    {
        std::string name;
        ON_3dPoint p;
        int expected;
    };
    const std::vector<PointCase> cases = {
        {"corner", {0, 0, 0}, 2},
        {"near a corner", {4, 5e-6, 0}, 2},
        {"on edge ab", {2, 0, 0}, 2},
        {"on edge ca", {0, 1, 0}, 2},
        {"on the hypotenuse", {2, 2, 0}, 2},
        {"inside", {1, 1, 0}, 1},
        {"outside", {3, 3, 0}, 0},
        {"beyond an edge's end, on its line", {6, 0, 0}, 0},
        {"below edge ab", {1, -1, 0}, 0},
    };
    for (const PointCase& pc : cases)
    {
        SCOPED_TRACE(pc.name);
        EXPECT_EQ(pc.expected, ClassifyPointInTriangle(pc.p, a, b, c, 1e-5));
    }
}

TEST(TriangleIntersectionTest, PointOverSegmentWidensTheEndsByTheTolerance)
{
    const ON_3dPoint a(0, 0, 0), b(2, 0, 0);
    EXPECT_TRUE(IsPointOverSegment(ON_3dPoint(1, 5, 0), a, b, 1e-5));
    EXPECT_TRUE(IsPointOverSegment(ON_3dPoint(-1e-6, 0, 0), a, b, 1e-5));
    EXPECT_FALSE(IsPointOverSegment(ON_3dPoint(-1e-3, 0, 0), a, b, 1e-5));
    EXPECT_TRUE(IsPointOverSegment(ON_3dPoint(2, 0, 0), a, b, 1e-5));
    EXPECT_FALSE(IsPointOverSegment(ON_3dPoint(2.1, 0, 0), a, b, 1e-5));
}

} // namespace

namespace {

// The point test as the value types' own distances, lengths and cross
// products give it: the judge of the classification's length shortcuts.
int ClassifyByValueTypes(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c,
                         double tol)
{
    if (p.DistanceTo(a) < tol || p.DistanceTo(b) < tol || p.DistanceTo(c) < tol)
        return 2;
    const ON_3dVector c1 = ON_CrossProduct(p - a, b - a);
    if (c1.Length() < tol)
        return IsPointOverSegment(p, a, b, tol) ? 2 : 0;
    const ON_3dVector c2 = ON_CrossProduct(p - b, c - b);
    if (c2.Length() < tol)
        return IsPointOverSegment(p, b, c, tol) ? 2 : 0;
    const ON_3dVector c3 = ON_CrossProduct(p - c, a - c);
    if (c3.Length() < tol)
        return IsPointOverSegment(p, c, a, tol) ? 2 : 0;
    if (c1 * c2 < 0.0 || c1 * c3 < 0.0)
        return 0;
    return 1;
}

TEST(TriangleIntersectionTest, PointClassificationAgreesWithTheValueTypesAtEveryScale)
{
    // Points and corners a tolerance or so apart (lengths just below, at and
    // above it, and half of it), at scales from 1e-6 to 1e6, with infinite
    // and NaN coordinates among them.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 9);
    const double tol = kTriangleIntersectionTolerance;
    const double steps[] = {0.5 * tol, 0.9999999 * tol, tol, 1.0000001 * tol, 0.57 * tol, 0.58 * tol, 2 * tol};
    size_t each[3] = {0, 0, 0};
    for (int n = 0; n < 200000; ++n)
    {
        const double scale = std::pow(10.0, (n % 13) - 6);
        const ON_3dPoint a(unit(random) * scale, unit(random) * scale, unit(random) * scale);
        const ON_3dPoint b = a + ON_3dVector(unit(random), unit(random), unit(random)) * scale;
        const ON_3dPoint c = a + ON_3dVector(unit(random), unit(random), unit(random)) * scale;
        const ON_3dPoint corners[] = {a, b, c, a + (b - a) * 0.5};
        ON_3dVector offset(unit(random), unit(random), unit(random) * (n % 2));
        offset.Unitize();
        ON_3dPoint p = corners[n % 4] + offset * steps[static_cast<size_t>(n) % std::size(steps)];
        if (pick(random) == 0)
            p = a + (b - a) * std::fabs(unit(random)) + (c - a) * std::fabs(unit(random)) * 0.5;
        if (n % 997 == 0)
            p.y = std::numeric_limits<double>::quiet_NaN();
        if (n % 1999 == 0)
            p.x = std::numeric_limits<double>::infinity();
        const int expected = ClassifyByValueTypes(p, a, b, c, tol);
        ASSERT_EQ(expected, ClassifyPointInTriangle(p, a, b, c, tol)) << "case " << n;
        ++each[expected];
    }
    EXPECT_GT(each[0], 1000u);
    EXPECT_GT(each[1], 1000u);
    EXPECT_GT(each[2], 1000u);
}

} // namespace

namespace {

// The boxes of two triangles' corners, as the grid search holds them.
bool SettledByBoxes(const Triangle& a, const Triangle& b)
{
    double lo[2][3];
    double hi[2][3];
    const Triangle* both[2] = {&a, &b};
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
        {
            const Triangle& c = *both[t];
            lo[t][k] = std::min({c[0][k], c[1][k], c[2][k]});
            hi[t][k] = std::max({c[0][k], c[1][k], c[2][k]});
        }
    return FlatPairCannotCross(lo[0], hi[0], lo[1], hi[1]);
}

// The plane coordinates (u, v) at `level` along `axis`.
Triangle Flat(int axis, double level, const std::array<std::array<double, 2>, 3>& uv)
{
    Triangle t;
    for (int c = 0; c < 3; ++c)
    {
        double xyz[3];
        xyz[axis] = level;
        xyz[(axis + 1) % 3] = uv[static_cast<size_t>(c)][0];
        xyz[(axis + 2) % 3] = uv[static_cast<size_t>(c)][1];
        t[static_cast<size_t>(c)] = ON_3dPoint(xyz[0], xyz[1], xyz[2]);
    }
    return t;
}

} // namespace

// Neighbours in a flat sheet are settled by their boxes only where the full
// test finds no crossing in either order; pairs that cross, that are only
// nearly flat or far out go to the full test.
TEST(TriangleIntersectionTest, FlatNeighboursSettledByTheirBoxesNeverCross)
{
    struct FlatCase
    {
        const char* name;
        std::array<std::array<double, 2>, 3> a;
        std::array<std::array<double, 2>, 3> b;
        double tilt;  // B's first corner lifted off the plane by this much
        double lift;  // all of B lifted by this much
        double reach; // both moved this far along the plane
        bool settled;
    };
    const FlatCase cases[] = {
        {"touching along an edge", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0}, {2, 0}, {1, 1}}}, 0, 0, 0, true},
        {"touching along part of an edge", {{{0, 0}, {1, 0}, {1, 2}}}, {{{1, 1}, {2, 1}, {1, 3}}}, 0, 0, 0, true},
        {"touching at a corner", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 1}, {2, 1}, {2, 2}}}, 0, 0, 0, true},
        {"a corner on the other's edge", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0.5}, {2, 0}, {2, 1}}}, 0, 0, 0, true},
        {"apart", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1.5, 0}, {2, 0}, {2, 1}}}, 0, 0, 0, true},
        {"a collinear one on the border", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0}, {1, 0.5}, {1, 1}}}, 0, 0, 0, true},
        {"overlapping", {{{0, 0}, {4, 0}, {2, 3}}}, {{{0, 2}, {4, 2}, {2, -1}}}, 0, 0, 0, false},
        {"one inside the other", {{{0, 0}, {4, 0}, {0, 4}}}, {{{1, 1}, {2, 1}, {1, 2}}}, 0, 0, 0, false},
        {"boxes overlapping, triangles apart", {{{0, 0}, {2, 0}, {0, 2}}}, {{{2, 2}, {1.5, 0.8}, {0.8, 1.5}}}, 0, 0,
         0, false},
        {"nearly flat", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0}, {2, 0}, {1, 1}}}, 1e-9, 0, 0, false},
        {"in a parallel plane", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0}, {2, 0}, {1, 1}}}, 0, 1e-7, 0, false},
        {"touching far out", {{{0, 0}, {1, 0}, {1, 1}}}, {{{1, 0}, {2, 0}, {1, 1}}}, 0, 0, 5000, false},
    };
    for (const FlatCase& c : cases)
        for (int axis = 0; axis < 3; ++axis)
        {
            SCOPED_TRACE(std::string(c.name) + ", flat along axis " + std::to_string(axis));
            auto moved = c.b;
            auto own = c.a;
            for (auto* uv : {&own, &moved})
                for (auto& corner : *uv)
                    corner[0] += c.reach;
            const double level = 0.1 * 3;   // a level that is no round number
            const Triangle a = Flat(axis, level, own);
            Triangle b = Flat(axis, level, moved);
            b[0][axis] += c.tilt;
            for (ON_3dPoint& p : b)
                p[axis] += c.lift;
            EXPECT_EQ(c.settled, SettledByBoxes(a, b));
            EXPECT_EQ(c.settled, SettledByBoxes(b, a));
            if (c.settled)
            {
                EXPECT_NE(1, TestTriangleIntersection(a[0], a[1], a[2], b[0], b[1], b[2]));
                EXPECT_NE(1, TestTriangleIntersection(b[0], b[1], b[2], a[0], a[1], a[2]));
            }
        }
    // The overlapping pairs do cross: what the boxes leave is the full test's.
    const Triangle a = Flat(2, 0.3, {{{0, 0}, {4, 0}, {2, 3}}});
    const Triangle b = Flat(2, 0.3, {{{0, 2}, {4, 2}, {2, -1}}});
    EXPECT_EQ(1, TestTriangleIntersection(a[0], a[1], a[2], b[0], b[1], b[2]));

    // Many pairs on a lattice of steps that are no binary fractions, at
    // several levels and distances from the origin up to the reach: wherever
    // the boxes settle a pair, neither order of the full test finds a
    // crossing; touching pairs are among them.
    std::mt19937 random(67);
    std::uniform_int_distribution<int> step(0, 6);
    const double offsets[] = {0.0, -3.7, 1000.3, -4000.1};
    size_t settled = 0;
    size_t touching = 0;
    for (int n = 0; n < 200000; ++n)
    {
        const int axis = n % 3;
        const double offset = offsets[static_cast<size_t>(n / 3) % std::size(offsets)];
        const double level = offset + 0.1 * step(random);
        const auto corner = [&] { return std::array<double, 2>{offset + 0.1 * step(random), offset + 0.1 * step(random)}; };
        const Triangle a = Flat(axis, level, {corner(), corner(), corner()});
        const Triangle b = Flat(axis, level, {corner(), corner(), corner()});
        if (!SettledByBoxes(a, b))
            continue;
        ++settled;
        const int ab = TestTriangleIntersection(a[0], a[1], a[2], b[0], b[1], b[2]);
        ASSERT_NE(1, ab) << "case " << n;
        ASSERT_NE(1, TestTriangleIntersection(b[0], b[1], b[2], a[0], a[1], a[2])) << "case " << n;
        touching += ab == 2 ? 1 : 0;
    }
    EXPECT_GT(settled, 10000u);
    EXPECT_GT(touching, 1000u);
}

// Edges taken into a triangle's plane are compared in that plane: a
// triangle lying in the plane y = 0 and one within the tolerance of it, two
// sizes away, are apart, though an edge of each and a corner of the other
// are nearly collinear (the cross product of those three points, which the
// test once flattened along, has no reliable direction).
TEST(TriangleIntersectionTest, NearlyCollinearCornersDoNotMakeFarTrianglesCross)
{
    for (const double s : {1.0, 10.0, 100.0, 1000.0}) {
        SCOPED_TRACE(s);
        const ON_3dPoint a0(0, 0, 0), a1(s, 0, 0), a2(0, 0, s);
        const ON_3dPoint b0(3 * s, 5e-6, 0), b1(-2 * s, -5e-6, 100 * s), b2(3 * s, 0, 100 * s);
        EXPECT_EQ(TestTriangleIntersection(a0, a1, a2, b0, b1, b2), 0);
        EXPECT_EQ(TestTriangleIntersection(b0, b1, b2, a0, a1, a2), 0);
        EXPECT_EQ(TestTriangleIntersection(PreparedTriangle(a0, a1, a2), PreparedTriangle(b0, b1, b2)), 0);
        // Moved over A the same triangle crosses it.
        const ON_3dVector over(-2.9 * s, 0, 0);
        EXPECT_EQ(TestTriangleIntersection(a0, a1, a2, b0 + over, b1 + over, b2 + over), 1);
    }
}

namespace {

// The test as it reads in full, every segment of corners lying in the other
// plane tested against every edge of the other triangle with the exported
// segment test (its own four cross products each time) and every such
// corner with the exported point test: the judge of the shortcuts the test
// takes in that step.
int TestInFull(const Triangle& a, const Triangle& b, double tol)
{
    const auto unitNormal = [](const Triangle& t, ON_3dVector& n) {
        n = ON_CrossProduct(t[1] - t[0], t[2] - t[0]);
        return n.Unitize();
    };
    const auto asVector = [](const ON_3dPoint& p) { return ON_3dVector(p.x, p.y, p.z); };
    ON_3dVector nA, nB;
    if (!unitNormal(a, nA) || !unitNormal(b, nB))
        return 0;
    const double offsetA = nA * asVector(a[0]);
    const double offsetB = nB * asVector(b[0]);
    double dA[3], dB[3];
    int sA = 0, sB = 0, cA = 0, cB = 0;
    for (int k = 0; k < 3; ++k) {
        dA[k] = nB * asVector(a[static_cast<size_t>(k)]) - offsetB;
        dB[k] = nA * asVector(b[static_cast<size_t>(k)]) - offsetA;
        sA |= dA[k] > 0.0 ? 1 << k : 0;
        sB |= dB[k] > 0.0 ? 1 << k : 0;
        cA += std::fabs(dA[k]) < tol ? 1 : 0;
        cB += std::fabs(dB[k]) < tol ? 1 : 0;
    }
    // Corners of `own` in the other plane, flattened along the other normal's
    // largest component.
    const auto inOtherPlane = [tol](const Triangle& own, const double (&d)[3], const Triangle& other,
                                    const ON_3dVector& n, bool& touch) {
        const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const int u = ax >= ay && ax >= az ? 1 : 0;
        const int v = ax >= ay && ax >= az ? 2 : (ay >= az ? 2 : 1);
        const auto flat = [u, v](const ON_3dPoint& p) { return ON_2dPoint(p[u], p[v]); };
        for (size_t l = 0; l < 3; ++l) {
            if (!(std::fabs(d[l]) <= tol))
                continue;
            for (size_t m = 0; m < 3; ++m) {
                if (m == l || !(std::fabs(d[m]) <= tol))
                    continue;
                for (size_t t = 0; t < 3; ++t)
                    if (SegmentsCross2D(flat(own[l]), flat(own[m]), flat(other[t]), flat(other[(t + 1) % 3]),
                                        nullptr, nullptr, tol))
                        return 1;
            }
            const int r = ClassifyPointInTriangle(own[l], other[0], other[1], other[2], tol);
            if (r == 1)
                return 1;
            touch = touch || r == 2;
        }
        return 0;
    };
    bool touch = false;
    if (cA > 0 || cB > 0) {
        if (inOtherPlane(a, dA, b, nB, touch) == 1 || inOtherPlane(b, dB, a, nA, touch) == 1)
            return 1;
        if (cA >= 2 || cB >= 2)
            return touch ? 2 : 0;
    }
    if (sA == 0 || sA == 7 || sB == 0 || sB == 7)
        return 0;
    // The corner alone on its side of the other plane, then the other two.
    const auto lonely = [](int mask) -> std::array<int, 3> {
        switch (mask) {
        case 2: case 5: return {1, 0, 2};
        case 3: case 4: return {2, 0, 1};
        default: return {0, 1, 2};
        }
    };
    const std::array<int, 3> la = lonely(sA), lb = lonely(sB);
    if (std::fabs(dA[la[0]]) < tol || std::fabs(dB[lb[0]]) < tol)
        return touch ? 2 : 0;
    ON_3dVector line = ON_CrossProduct(nA, nB);
    {
        ON_3dVector unit = line;
        if (unit.Unitize())
            line = unit;
    }
    const auto interval = [tol, &line, &asVector](const Triangle& t, const double (&d)[3],
                                                  const std::array<int, 3>& c, double& low, double& high) {
        double p[3];
        for (size_t k = 0; k < 3; ++k)
            p[k] = line * asVector(t[k]);
        const int i = c[0], i1 = c[1], i2 = c[2];
        const double k1 = p[i1] + (p[i] - p[i1]) * d[i1] / (d[i1] - d[i]);
        const double k2 = p[i2] + (p[i] - p[i2]) * d[i2] / (d[i2] - d[i]);
        const bool on1 = std::fabs(d[i1]) < tol;
        const bool on2 = std::fabs(d[i2]) < tol;
        if (k2 > k1) {
            low = on1 ? k1 + tol : k1;
            high = on2 ? k2 - tol : k2;
        } else {
            low = on2 ? k2 + tol : k2;
            high = on1 ? k1 - tol : k1;
        }
    };
    double lowA, highA, lowB, highB;
    interval(a, dA, la, lowA, highA);
    interval(b, dB, lb, lowB, highB);
    if (lowA <= highB && lowB <= highA)
        return 1;
    return touch ? 2 : 0;
}

// Pairs whose corners lie in or near each other's plane, where the test
// takes the step the judge above spells out: triangles of one plane apart,
// side by side, overlapping and sharing an edge or a corner, as a healed
// surface holds them; folds about a shared edge whose opposite corner lies
// within the tolerance of the other plane, at it and just past it; slivers
// with a corner at or near an edge of the other; near the origin and 1e3 and
// 1e5 off it, at sizes from 1e-3 to 1e3.
Triangle NearlyCoplanarPartner(std::mt19937& random, const Triangle& a, int shape)
{
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double tol = kTriangleIntersectionTolerance;
    const double lifts[] = {0.0, 0.5 * tol, 0.999999 * tol, tol, 1.000001 * tol, 2 * tol, -0.7 * tol, -tol};
    std::uniform_int_distribution<size_t> pickLift(0, std::size(lifts) - 1);
    ON_3dVector n = ON_CrossProduct(a[1] - a[0], a[2] - a[0]);
    n.Unitize();
    const ON_3dVector e = a[1] - a[0];
    const ON_3dVector across = ON_CrossProduct(n, e);
    const auto inPlane = [&](double s, double t) { return a[0] + e * s + across * t; };
    const auto lifted = [&](const ON_3dPoint& p) { return p + n * lifts[pickLift(random)]; };
    switch (shape) {
    case 0: // apart, side by side or overlapping, in the plane or lifted
    {
        const double reach = 1.0 + 2.0 * std::fabs(unit(random));
        const ON_3dPoint c = inPlane(unit(random) * reach, unit(random) * reach);
        return {lifted(c), lifted(c + (e * unit(random) + across * unit(random)) * 0.7),
                lifted(c + (e * unit(random) + across * unit(random)) * 0.7)};
    }
    case 1: // sharing the edge a0-a1, folded a little to either side
        return {a[1], a[0], lifted(inPlane(unit(random), -std::fabs(unit(random)) - 0.05))};
    case 2: // sharing corner a0 only
        return {a[0], lifted(inPlane(-0.3 - std::fabs(unit(random)), unit(random))),
                lifted(inPlane(-0.3 - std::fabs(unit(random)), unit(random)))};
    case 3: // a sliver with a corner on, or a tolerance from, an edge of a
    {
        const ON_3dPoint on = a[1] + (a[2] - a[1]) * std::fabs(unit(random));
        const ON_3dPoint tip = on + across * (lifts[pickLift(random)] / across.Length());
        const ON_3dVector along = (a[2] - a[1]) * (1e-3 * unit(random));
        return {lifted(tip), lifted(tip + across * 0.8 + along), lifted(tip + across * 0.8 - along)};
    }
    default: // corners of a, lifted by the tolerance or about it
        return {lifted(a[0] + (a[1] - a[0]) * 0.5), lifted(a[2] + e * 0.25), lifted(inPlane(0.5, -0.5))};
    }
}

TEST(TriangleIntersectionTest, TheInPlaneStepAnswersAsEverySegmentTestedInFull)
{
    std::mt19937 random(84);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double tol = kTriangleIntersectionTolerance;
    const double offsets[] = {0.0, 1e3, 1e5};
    const double sizes[] = {1e-3, 1.0, 1e3};
    std::array<size_t, 3> each{};
    size_t inPlane = 0;
    for (int n = 0; n < 300000; ++n) {
        const double size = sizes[static_cast<size_t>(n) % std::size(sizes)];
        const double offset = offsets[static_cast<size_t>(n / 3) % std::size(offsets)];
        const ON_3dPoint origin(offset + unit(random) * size, offset * 0.5 + unit(random) * size, -offset);
        // Axis-aligned planes as flat sheets make them, and slanted ones.
        ON_3dVector u(unit(random), unit(random), unit(random)), v(unit(random), unit(random), unit(random));
        if (n % 5 == 0) {
            u = ON_3dVector(1, unit(random) * 0.3, 0);
            v = ON_3dVector(0, unit(random) * 0.3, 1);
        }
        const Triangle a = {origin, origin + u * size, origin + v * size};
        const int shape = n % 7 < 5 ? n % 7 : 0;
        Triangle b = NearlyCoplanarPartner(random, a, shape);
        if (n % 7 == 6) // anywhere near
            for (ON_3dPoint& p : b)
                p = origin + ON_3dVector(unit(random), unit(random), unit(random)) * size;
        const int expected = TestInFull(a, b, tol);
        ASSERT_EQ(expected, TestTriangleIntersection(a[0], a[1], a[2], b[0], b[1], b[2], tol)) << "case " << n;
        ASSERT_EQ(TestInFull(b, a, tol), TestTriangleIntersection(PreparedTriangle(b[0], b[1], b[2]),
                                                                   PreparedTriangle(a[0], a[1], a[2]), tol))
            << "case " << n << " the other way round";
        ++each[static_cast<size_t>(expected)];
        ON_3dVector normal = ON_CrossProduct(a[1] - a[0], a[2] - a[0]);
        normal.Unitize();
        inPlane += std::fabs(normal * (b[0] - a[0])) <= tol ? 1 : 0;
    }
    // Each answer often, mostly through the step in the plane.
    EXPECT_GT(each[0], 10000u);
    EXPECT_GT(each[1], 10000u);
    EXPECT_GT(each[2], 10000u);
    EXPECT_GT(inPlane, 100000u);
}

} // namespace
