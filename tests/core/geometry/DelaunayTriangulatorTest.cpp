// The constrained Delaunay triangulator on degenerate and hostile input,
// checked by the invariant checker after every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/geometry/DelaunayTriangulator.h"
#include "core/geometry/RobustPredicates.h"
#include "tests/core/geometry/DelaunayTestSupport.h"

namespace {

namespace Cdt = Vy::DelaunayTriangulator;
using Vy::Test::CheckTriangulation;
using Vy::Test::DescribeRetrieval;
using Vy::Test::InspectableTriangulator;
using Vy::Test::Retrieve;
using Vy::Test::Retrieved;


// A closed loop over consecutive points first .. first + n - 1.
void AddLoop(std::vector<Cdt::Constraint>& constraints, size_t first, size_t n, uint64_t tag = 1)
{
    // The modulo closes the loop: first 4 and n 4 give 4-5, 5-6, 6-7 and 7-4. All n edges carry
    // the same tag, so callers pass a different tag for each loop they want kept apart. The order
    // of the points sets the direction of the loop, which decides the side that is kept.
    for (size_t i = 0; i < n; ++i)
        constraints.push_back({first + i, first + (i + 1) % n, tag, 0});
}

// The corners run counter-clockwise from angle zero, so a loop added over them in order keeps the
// inside. Datums start at 1, one above the index of the corner.
std::vector<Cdt::Point> Polygon(size_t n, double radius, double cx, double cy)
{
    std::vector<Cdt::Point> points;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), i + 1});
    }
    return points;
}

struct Case
{
    const char* name;
    std::vector<Cdt::Point> points;
    std::vector<Cdt::Constraint> constraints;
    // The expected return value of Triangulate. A row with false here stops after the loop flag is
    // compared, so its triangle count and area are not looked at.
    bool expectRun;
    bool expectLoopIntersected;
    // The largest size_t switches this comparison off, for rows where the number of triangles is
    // not fixed by the input.
    size_t expectTriangles; // retrieved triangles
    double expectArea;      // retrieved area (NaN: not checked)
};

std::vector<Case> Cases()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases;
    // All five points lie on y = x, so the run succeeds but there is no triangle to hand out.
    cases.push_back({"collinear points", {{0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {-1, -1, 5}}, {}, true, false, 0,
                     0.0});
    // Point 4 lies about 1.4e-12 from point 2, and the loop names 4 instead of 2. Both constraints
    // that touch it must end at the one merged vertex, which leaves a plain unit square of two
    // triangles.
    cases.push_back({"duplicate within tolerance",
                     {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}, {1 + 1e-12, 1 - 1e-12, 5}},
                     {{0, 1, 1, 0}, {1, 4, 1, 0}, {4, 3, 1, 0}, {3, 0, 1, 0}},
                     true, false, 2, 1.0});
    // Point (1, 0) lies on the bottom side and (1, 1) on both diagonals. With six points, five of
    // them on the hull, a full triangulation has 2 * 6 - 5 - 2 = 5 triangles.
    cases.push_back({"point on an edge",
                     {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}, {1, 1, 5}, {1, 0, 6}},
                     {},
                     true, false, 5, 4.0});
    {
        Case square{"four co-circular points", {{0, 0, 1}, {1, 0, 2}, {1, 1, 3}, {0, 1, 4}}, {}, true, false, 2, 1.0};
        AddLoop(square.constraints, 0, 4);
        cases.push_back(square);
    }
    {
        // The squares 0..2 and 1..3 overlap and their sides cross at (2, 1) and (1, 2). The run is
        // still expected to succeed, with the crossing reported by the flag alone.
        Case crossing{"crossing loops", {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}, {1, 1, 5}, {3, 1, 6}, {3, 3, 7},
                                         {1, 3, 8}},
                      {}, true, true, 0, nan};
        AddLoop(crossing.constraints, 0, 4);
        AddLoop(crossing.constraints, 4, 4);
        // Replaces the zero given above, so that the count is skipped just as the NaN skips the
        // area.
        crossing.expectTriangles = std::numeric_limits<size_t>::max();
        cases.push_back(crossing);
    }
    // The constraint from (0, 0) to (2, 0) meets the vertex (1, 0) halfway, so it has to become a
    // chain of two half edges. Its tag is 0, unlike the loops, and the whole diamond of area 2 is
    // kept.
    cases.push_back({"constraint through a vertex",
                     {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {1, 1, 4}, {1, -1, 5}},
                     {{0, 2, 0, 7}},
                     true, false, 4, 2.0});
    {
        // Neighbouring corners are only about 2.6e-8 apart, yet they must stay distinct: twelve
        // corners give 12 - 2 = 10 triangles, and a merged pair would give fewer.
        Case micro{"micro polygon", Polygon(12, 0.5e-7, 0.3, 0.7), {}, true, false, 10, nan};
        AddLoop(micro.constraints, 0, 12);
        // The area of a regular polygon is n / 2 * r * r * sin(2 pi / n). Here r * r is 0.25e-14
        // and the sine is 0.5, which gives 7.5e-15.
        micro.expectArea = 0.5 * 12 * 0.25e-14 * std::sin(2.0 * M_PI / 12);
        cases.push_back(micro);
    }
    {
        // A square loop given clockwise keeps everything but its inside.
        Case clockwise{"clockwise loop keeps the outside",
                       {{0, 0, 1}, {0, 1, 2}, {1, 1, 3}, {1, 0, 4}, {-5, -5, 5}, {5, -5, 6}, {5, 5, 7}, {-5, 5, 8}},
                       {}, true, false, std::numeric_limits<size_t>::max(), nan};
        // The first loop goes (0, 0), (0, 1), (1, 1), (1, 0), which is clockwise, and the second
        // goes round the 10 by 10 square counter-clockwise. What remains is 100 - 1 = 99.
        AddLoop(clockwise.constraints, 0, 4);
        AddLoop(clockwise.constraints, 4, 4);
        clockwise.expectArea = 100.0 - 1.0;
        cases.push_back(clockwise);
    }
    // Two equal points are refused, whereas the empty input in the next row counts as a successful
    // run with nothing to hand out.
    cases.push_back({"points at the origin only", {{0, 0, 1}, {0, 0, 2}}, {}, false, false, 0, 0.0});
    cases.push_back({"no input", {}, {}, true, false, 0, 0.0});
    cases.push_back({"a non-finite point is refused",
                     {{0, 0, 1}, {1, 0, 2}, {std::numeric_limits<double>::quiet_NaN(), 1, 3}},
                     {}, false, false, 0, 0.0});
    cases.push_back({"an infinite point is refused",
                     {{0, 0, 1}, {1, 0, 2}, {std::numeric_limits<double>::infinity(), 1, 3}},
                     {}, false, false, 0, 0.0});
    // Index 7 is past the three points, so the run must return false rather than read beyond the
    // list.
    cases.push_back({"constraint index out of range", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}}, {{0, 7, 1, 0}}, false, false,
                     0, 0.0});
    return cases;
}

// Each row gets its own triangulator and passes through the same stages: return value, loop flag,
// invariants of the internal list, then the retrieved arrays. An ASSERT that fails ends the whole
// table, while an EXPECT lets the later rows run.
TEST(DelaunayTriangulator, DegenerateInputTableKeepsEveryInvariant)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        InspectableTriangulator triangulator;
        const bool run = triangulator.Triangulate(c.points, c.constraints);
        ASSERT_EQ(run, c.expectRun);
        EXPECT_EQ(triangulator.IsLoopIntersected(), c.expectLoopIntersected);
        if (!run)
            continue;
        EXPECT_FALSE(triangulator.IsFailedToInsertConstraint());
        // The offset is 0 because the constraints index the row's points directly. The in-circle
        // test is asked for only in rows without constraints.
        for (const std::string& fault : CheckTriangulation(triangulator, c.constraints, 0, c.constraints.empty()))
            ADD_FAILURE() << fault;
        const Retrieved r = Retrieve(triangulator);
        if (c.expectTriangles != std::numeric_limits<size_t>::max())
        {
            EXPECT_EQ(r.faces.size(), c.expectTriangles);
        }
        if (!std::isnan(c.expectArea))
        {
            // The tolerance is relative for areas above 1 and absolute below: an area of 99 may be
            // off by 9.9e-8, one of 1 or less by 1e-9.
            EXPECT_NEAR(r.Area(), c.expectArea, 1e-9 * std::max(1.0, c.expectArea));
        }
        // Twins in the retrieved arrays are positions in that same array, and a negative value
        // means that there is none. Where one is given, the link has to lead back to where it came
        // from.
        for (size_t h = 0; h < r.halfEdges.size(); ++h)
        {
            const int32_t twin = r.halfEdges[h].m_nTwin;
            if (twin >= 0)
            {
                EXPECT_EQ(r.halfEdges[static_cast<size_t>(twin)].m_nTwin, static_cast<int32_t>(h));
            }
        }
    }
}

TEST(DelaunayTriangulator, DuplicateEndsTheConstraintAtTheExistingVertexAndPassesItsDatum)
{
    InspectableTriangulator triangulator;
    // With the order fixed, (1, 0) is inserted before its near copy, so it is certain which datum
    // comes last. In another order 2 could survive instead of 9.
    triangulator.DontShufflePointOrder();
    const std::vector<Cdt::Point> points = {{0, 0, 1}, {1, 0, 2}, {0.5, 1, 3}, {1 + 1e-12, 0, 9}};
    // The loop names point 3, the near copy, and never point 1, so it closes only if both of its
    // constraints are led to the existing vertex.
    ASSERT_TRUE(triangulator.Triangulate(points, {{0, 3, 1, 0}, {3, 2, 1, 0}, {2, 0, 1, 0}}));
    const Retrieved r = Retrieve(triangulator);
    ASSERT_EQ(r.faces.size(), 1u);
    ASSERT_EQ(r.vertices.size(), 3u);
    std::vector<uint64_t> datums;
    for (const auto& v : r.vertices)
        datums.push_back(v.m_nDatum);
    // Sorted because the order in which vertices are retrieved is not part of what is tested.
    std::sort(datums.begin(), datums.end());
    EXPECT_EQ(datums, (std::vector<uint64_t>{1, 3, 9})) << "the later point's datum overwrites the vertex's";
    EXPECT_EQ(r.pieces.size(), 3u);
}

TEST(DelaunayTriangulator, PointOnAnEdgeSplitsBothTrianglesAndKeepsTheConstraint)
{
    InspectableTriangulator triangulator;
    triangulator.DontShufflePointOrder();
    // The diagonal 0-2 is a constraint; point 4 is inserted exactly on it.
    const std::vector<Cdt::Point> points = {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}};
    // A single constraint with tag 0 and no loop around it; the check below requires its chain of
    // half edges to run from vertex 0 to vertex 2.
    const std::vector<Cdt::Constraint> constraints = {{0, 2, 0, 0}};
    ASSERT_TRUE(triangulator.Triangulate(points, constraints));
    EXPECT_TRUE(CheckTriangulation(triangulator, constraints, 0, false).empty());

    InspectableTriangulator second;
    second.DontShufflePointOrder();
    std::vector<Cdt::Point> more = points;
    // Both diagonals of the square pass through (1, 1), so the new point falls on an edge
    // whichever diagonal the four corners were given. Splitting the triangles on both sides turns
    // two into four, each of area 1.
    more.push_back({1, 1, 5});
    ASSERT_TRUE(second.Triangulate(more, {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 3, 1, 0}, {3, 0, 1, 0}}));
    for (const std::string& fault : CheckTriangulation(second, {}, 0, true))
        ADD_FAILURE() << fault;
    const Retrieved r = Retrieve(second);
    EXPECT_EQ(r.faces.size(), 4u) << "the centre splits both halves of the square";
    EXPECT_NEAR(r.Area(), 4.0, 1e-12);
}

TEST(DelaunayTriangulator, CoCircularPointsKeepWhicheverDiagonalExists)
{
    // A regular octagon: every in-circle test between its corners is zero.
    InspectableTriangulator triangulator;
    std::vector<Cdt::Point> points;
    const int n = 8;
    // Rounding moves the diagonal corners to 707107, and twice its square is 1000000618898 instead
    // of 1e12. Those corners therefore lie slightly outside the circle of the four on the axes.
    for (int i = 0; i < n; ++i)
        points.push_back({std::round(1e6 * std::cos(2 * M_PI * i / n)), std::round(1e6 * std::sin(2 * M_PI * i / n)),
                          static_cast<uint64_t>(i + 1)});
    // Rounded corners are not exactly co-circular; the axis-aligned square is.
    const std::vector<Cdt::Point> square = {{-1, -1, 1}, {1, -1, 2}, {1, 1, 3}, {-1, 1, 4}, {0, 0, 5}};
    // One triangulator takes both inputs, so the second run must not keep anything of the first.
    // The as_const gives both pointers the same type, which the braced list needs in order to be
    // deduced.
    for (const std::vector<Cdt::Point>* input : {&std::as_const(points), &square})
    {
        ASSERT_TRUE(triangulator.Triangulate(*input, {}));
        for (const std::string& fault : CheckTriangulation(triangulator, {}, 0, true))
            ADD_FAILURE() << fault;
    }
}

// Loops on an integer grid: many collinear and co-circular points, loops
// that touch and cross. Equal input must give equal output, and every run
// must keep the invariants.
TEST(DelaunayTriangulator, RandomIntegerGridLoopsAreSoundAndIdenticalOnTwoRuns)
{
    // The fixed seed makes a failing trial repeatable, and the trace below names it.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coordinate(0, 12);
    for (int trial = 0; trial < 60; ++trial)
    {
        SCOPED_TRACE("trial " + std::to_string(trial));
        std::vector<Cdt::Point> points;
        std::vector<Cdt::Constraint> constraints;
        // Trials 0, 1 and 2 get one, two and three loops, and then the pattern repeats.
        const int loops = 1 + trial % 3;
        for (int l = 0; l < loops; ++l)
        {
            // A rectangle-ish loop with a random point on each side.
            const int x0 = coordinate(random), y0 = coordinate(random);
            // Halving 0..12 gives 0..6, so a side is between 1 and 7 long and no rectangle
            // collapses to a line.
            const int w = 1 + coordinate(random) / 2, h = 1 + coordinate(random) / 2;
            // Taken before the corners are added, since AddLoop needs the index of the first of
            // them.
            const size_t first = points.size();
            points.push_back({double(x0), double(y0), points.size() + 1});
            points.push_back({double(x0 + w), double(y0), points.size() + 1});
            points.push_back({double(x0 + w), double(y0 + h), points.size() + 1});
            points.push_back({double(x0), double(y0 + h), points.size() + 1});
            AddLoop(constraints, first, 4, static_cast<uint64_t>(l + 1));
        }
        // Ten loose points on the same grid may repeat a corner, fall on a side or coincide with
        // each other, which is how duplicates and points on edges get into the trials.
        for (int k = 0; k < 10; ++k)
            points.push_back({double(coordinate(random)), double(coordinate(random)), points.size() + 1});

        std::string first;
        for (int run = 0; run < 2; ++run)
        {
            // A fresh object for each run, so equal results cannot come from state left behind.
            // The insertion order is left to the triangulator, and has to be repeatable as well.
            InspectableTriangulator triangulator;
            ASSERT_TRUE(triangulator.Triangulate(points, constraints));
            EXPECT_FALSE(triangulator.IsFailedToInsertConstraint());
            // When loops cross, an empty list is passed, so the chains of the constraints are not
            // looked for. Faces, cycles and twins are still checked.
            const auto faults = CheckTriangulation(triangulator, triangulator.IsLoopIntersected() ? std::vector<Cdt::Constraint>{} : constraints, 0, false);
            for (const std::string& fault : faults)
                ADD_FAILURE() << fault;
            const std::string description = DescribeRetrieval(triangulator);
            if (run == 0)
                first = description;
            else
                EXPECT_EQ(description, first);
        }
    }
}

TEST(DelaunayTriangulator, DelaunayWithoutConstraintsAndFilterRarelyFallsBack)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Cdt::Point> points;
    for (int i = 0; i < 2000; ++i)
        points.push_back({value(random), value(random), static_cast<uint64_t>(i + 1)});
    InspectableTriangulator triangulator;
    // The counter is not reset here, so only its growth during this run is compared.
    const auto exactBefore = Vy::RobustPredicates::ExactEvaluationCount();
    ASSERT_TRUE(triangulator.Triangulate(points, {}));
    EXPECT_LT(Vy::RobustPredicates::ExactEvaluationCount() - exactBefore, 100u)
        << "random points should almost never need exact arithmetic";
    for (const std::string& fault : CheckTriangulation(triangulator, {}, 0, true))
        ADD_FAILURE() << fault;
    const Retrieved r = Retrieve(triangulator);
    // Euler: every point is used, hull triangles touch the super triangle.
    EXPECT_EQ(r.vertices.size(), 2000u);
}

TEST(DelaunayTriangulator, OuterAndInnerLoopKeepOnlyTheRing)
{
    std::vector<Cdt::Point> points = {{0, 0, 1}, {4, 0, 2}, {4, 4, 3}, {0, 4, 4},
                                      {1, 1, 5}, {1, 3, 6}, {3, 3, 7}, {3, 1, 8}};
    std::vector<Cdt::Constraint> constraints;
    // The outer loop is counter-clockwise and the inner one clockwise, so what both keep is the
    // area between them: 16 - 4 = 12.
    AddLoop(constraints, 0, 4, 1);
    AddLoop(constraints, 4, 4, 2);
    InspectableTriangulator triangulator;
    ASSERT_TRUE(triangulator.Triangulate(points, constraints));
    const Retrieved r = Retrieve(triangulator);
    EXPECT_NEAR(r.Area(), 16.0 - 4.0, 1e-12);
    EXPECT_FALSE(triangulator.IsFailedToTraceLoop());
    ASSERT_EQ(r.pieces.size(), 8u);
    // Loop by loop in walking order: each piece starts where the last ended.
    for (size_t k = 0; k + 1 < r.pieces.size(); ++k)
    {
        // Pieces 0 to 3 belong to the outer loop and 4 to 7 to the inner one. Piece 3 ends where
        // piece 0 starts, so it has no link to piece 4.
        if (k == 3)
            continue;
        const auto& h = r.halfEdges[r.pieces[k].m_nHalfEdge];
        // A half edge stores the vertex it starts from, so its end is read from the next half edge
        // of its face.
        EXPECT_EQ(r.halfEdges[h.m_nNext].m_nVertex, r.halfEdges[r.pieces[k + 1].m_nHalfEdge].m_nVertex);
    }
}

// Two loops that cross must be reported whichever way the crossing is made.
// In these the first loop cuts a free edge between two corners of the second
// and leaves a vertex there; the second loop later runs along that edge
// through the vertex, so no loop edge is ever crossed or followed, yet the
// vertex lies inside a side of each loop.
TEST(DelaunayTriangulator, LoopsCrossingAtAVertexTheFirstLoopMadeAreReported)
{
    struct CrossingCase
    {
        const char* name;
        std::vector<Cdt::Point> points; // an outer triangle, a clockwise triangle, free points
    };
    // In the first row the side from (-4, 6) to (1, 0) passes x = -3 at y = 4.8, between the
    // corners (-3, 5) and (-3, 3) of the second triangle. The first loop is inserted earlier in
    // the list, so the crossing vertex is there before that side is laid.
    const std::vector<CrossingCase> cases = {
        {"one free point", {{3, 1, 1}, {-4, 6, 2}, {1, 0, 3}, {-3, 5, 4}, {-3, 3, 5}, {-6, -1, 6}, {-2, 5, 7}}},
        {"another one", {{4, 5, 1}, {1, -2, 2}, {6, -2, 3}, {1, 1, 4}, {-6, 4, 5}, {4, 4, 6}, {3, -6, 7}}},
        {"far from the origin",
         {{1000000.7708081007, -1000000.0, 1},
          {999999.707884564, -999999.4940412231, 2},
          {999999.7220655895, -1000000.48139652, 3},
          {999999.824833212, -1000000.1112207967, 4},
          {999999.7035549072, -1000000.0651401004, 5},
          {1000000.1919256691, -1000000.0127361242, 6},
          {999999.5538567143, -1000000.401886164, 7}}},
    };
    for (const CrossingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Cdt::Constraint> constraints;
        AddLoop(constraints, 0, 3, 1);
        AddLoop(constraints, 3, 3, 2);
        InspectableTriangulator triangulator;
        ASSERT_TRUE(triangulator.Triangulate(c.points, constraints));
        EXPECT_TRUE(triangulator.IsLoopIntersected());
        // The crossing does not excuse the constraints: each side of both loops must still be
        // found as an unbroken chain, through any vertex made on it.
        for (const std::string& fault : CheckTriangulation(triangulator, constraints, 0, false))
            ADD_FAILURE() << fault;
    }
}

// A loop constraint crossing a side of another loop is reported from either
// side: only the half edge along a loop carries its identifier, and a
// constraint coming from the loop's right meets the other half.
TEST(DelaunayTriangulator, LoopSideCrossedFromEitherSideIsReported)
{
    const std::vector<Cdt::Point> square = {{0, 0, 1}, {4, 0, 2}, {4, 4, 3}, {0, 4, 4}};
    struct SideCase
    {
        const char* name;
        Cdt::Point from, to;
        // Added to both coordinates. Near 1e6 neighbouring doubles are about 1.2e-10 apart, so a
        // crossing point such as the one at height 1.4 on the side x = 4 can only be stored
        // rounded.
        double shift;
    };
    // The side from (4, 0) to (4, 4) runs upwards with the square on its left. Going from x = 1 to
    // x = 5 meets it from the left, and going from 5 to 1 meets it from the right.
    const std::vector<SideCase> cases = {
        {"leaving the square", {1, 1, 5}, {5, 1, 6}, 0.0},
        {"entering the square", {5, 1, 5}, {1, 1, 6}, 0.0},
        {"entering far from the origin", {5, 1.3, 5}, {1, 1.7, 6}, 1e6},
    };
    for (const SideCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Cdt::Point> points = square;
        points.push_back(c.from);
        points.push_back(c.to);
        for (Cdt::Point& p : points)
        {
            p.m_dX += c.shift;
            p.m_dY += c.shift;
        }
        std::vector<Cdt::Constraint> constraints;
        AddLoop(constraints, 0, 4);
        // Points 4 and 5 are the two ends added above. The tag is 1, the same as the square's
        // default, so a crossing has to be reported even between pieces that share a tag.
        constraints.push_back({4, 5, 1, 0});
        InspectableTriangulator triangulator;
        ASSERT_TRUE(triangulator.Triangulate(points, constraints));
        EXPECT_TRUE(triangulator.IsLoopIntersected());
    }
    // Two triangles crossing, the second entering the first from outside; the
    // run then stops at the first triangle's corner, and the crossing it made
    // is what tells the caller why.
    const std::vector<Cdt::Point> points = {
        {0.7041867383398388, 0.0, 1},      {-0.3347712860290591, 0.6187913986812733, 2},
        {-0.2626716405511847, -0.610339469318775, 3}, {-0.39246148578528117, -0.8298894212283894, 4},
        {-0.28039340565197113, -0.361840120383114, 5}, {0.10553747598632218, -0.5384818595726533, 6},
        {0.992216483919093, 0.6744748764017667, 7},  {0.4031077044478639, 0.767704579591644, 8},
        {0.743279331497154, 0.7041193567668709, 9},  {0.15316118322196348, 0.2878532342153082, 10},
        {-0.45667965661186694, -0.4279233024531732, 11}, {-0.4112744988191297, 0.09231530858729009, 12},
        {0.04628904572687609, -0.8888263914020893, 13}, {0.3948326069468975, -0.3042976048499195, 14},
        {0.193638058306983, -0.4553978293424068, 15}};
    std::vector<Cdt::Constraint> constraints;
    // The two loops use points 0 to 5; the other nine are free points that shape the triangulation
    // around them.
    AddLoop(constraints, 0, 3, 1);
    AddLoop(constraints, 3, 3, 2);
    InspectableTriangulator triangulator;
    // The return value is left unasserted because this run ends early; only the flag matters here.
    triangulator.Triangulate(points, constraints);
    EXPECT_TRUE(triangulator.IsLoopIntersected());
}

// A figure-eight loop touches itself at one vertex: the walk that orders the
// pieces passes that vertex twice, and a piece placed by an earlier walk is
// never taken again (it would be written past the end of the order).
TEST(DelaunayTriangulator, FigureEightLoopIsOrderedCompletelyInEveryPosition)
{
    // Two counter-clockwise lobes of one loop at the shared vertex (0, 0),
    // each a thin triangle pointing in its own direction.
    const auto at = [](double degrees, double radius) {
        const double a = degrees * M_PI / 180.0;
        return ON_2dPoint(radius * std::cos(a), radius * std::sin(a));
    };
    // Each lobe reaches 20 degrees to either side of its direction. The first covers -20 to 20 and
    // the second 40 to 80 at the least and 280 to 320 at the most, so the lobes share only the
    // vertex at the origin.
    for (int second = 60; second <= 300; second += 20)
        for (int start = 0; start < 6; ++start)
        {
            SCOPED_TRACE("second lobe at " + std::to_string(second) + ", loop from piece " + std::to_string(start));
            const ON_2dPoint p[5] = {{0, 0}, at(-20, 2), at(20, 2), at(second - 20, 2), at(second + 20, 2)};
            std::vector<Cdt::Point> points;
            for (int i = 0; i < 5; ++i)
                points.push_back({p[i].x, p[i].y, static_cast<uint64_t>(i + 1)});
            // All six pieces carry tag 1, which makes the two lobes one loop. Vertex 0 is left by
            // two pieces and entered by two, so the walk has a choice there.
            const std::vector<Cdt::Constraint> pieces = {{0, 1, 1, 0}, {1, 2, 1, 0}, {2, 0, 1, 0},
                                                         {0, 3, 1, 0}, {3, 4, 1, 0}, {4, 0, 1, 0}};
            std::vector<Cdt::Constraint> loop;
            // Rotates the list without changing the loop: start 2 gives 2-0, 0-3, 3-4, 4-0, 0-1,
            // 1-2. The walk is thus tried from every piece, including those that begin or end at
            // the shared vertex.
            for (int i = 0; i < 6; ++i)
                loop.push_back(pieces[(start + i) % 6]);
            InspectableTriangulator triangulator;
            ASSERT_TRUE(triangulator.Triangulate(points, loop));
            const Retrieved out = Retrieve(triangulator);
            EXPECT_FALSE(triangulator.IsFailedToTraceLoop());
            ASSERT_EQ(out.pieces.size(), 6u);
            // The count of six alone would also hold if one piece were listed twice and another
            // lost, so the half edges are compared for being distinct.
            std::set<int32_t> distinct;
            for (const auto& piece : out.pieces)
                distinct.insert(piece.m_nHalfEdge);
            EXPECT_EQ(distinct.size(), 6u) << "every piece once";
        }
}

TEST(DelaunayTriangulator, FindIncludingTriangleNeedsTheSearchFlag)
{
    const std::vector<Cdt::Point> points = {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}};
    std::vector<Cdt::Constraint> constraints;
    AddLoop(constraints, 0, 4);
    Cdt::DelaunayTriangulator plain;
    ASSERT_TRUE(plain.Triangulate(points, constraints));
    // Without the flag the query throws, even though the triangulation itself succeeded; a caller
    // cannot mistake this for the -1 of a point outside.
    EXPECT_THROW(plain.FindIncludingTriangle({1, 1}, 0.0), std::runtime_error);

    Cdt::DelaunayTriangulator searching({.triangleSearch = true});
    ASSERT_TRUE(searching.Triangulate(points, constraints));
    const Retrieved r = Retrieve(searching);
    // The point (0.5, 0.25) lies on neither diagonal of the square, so it is strictly inside one
    // triangle whichever diagonal was chosen. The answer has to be a valid position in the
    // retrieved faces.
    const int found = searching.FindIncludingTriangle({0.5, 0.25}, 0.0);
    ASSERT_GE(found, 0);
    ASSERT_LT(found, static_cast<int>(r.faces.size()));
    EXPECT_EQ(searching.FindIncludingTriangle({5, 5}, 0.0), -1) << "outside every handed-out triangle";
}

// Query points with a coordinate that is not finite: the exact predicates
// cannot take them (the big-number library raises SIGFPE), so point location
// must not hand them on.
const ON_2dPoint kNonFinitePoints[] = {
    {std::nan(""), 1.0},
    {1.0, std::nan("")},
    {std::numeric_limits<double>::infinity(), 1.0},
    {1.0, -std::numeric_limits<double>::infinity()},
    {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
};

TEST(DelaunayTriangulator, FindIncludingTriangleFindsNothingForANonFinitePoint)
{
    const std::vector<Cdt::Point> points = {{0, 0, 1}, {2, 0, 2}, {2, 2, 3}, {0, 2, 4}};
    std::vector<Cdt::Constraint> constraints;
    AddLoop(constraints, 0, 4);
    // The search flag is needed here, as otherwise the call would throw before the point is looked
    // at.
    Cdt::DelaunayTriangulator searching({.triangleSearch = true});
    ASSERT_TRUE(searching.Triangulate(points, constraints));
    // Zero and a positive tolerance are both tried, since a tolerance must not let a non-finite
    // point count as near a triangle.
    for (const ON_2dPoint& p : kNonFinitePoints)
        for (double tolerance : {0.0, 1e-6})
            EXPECT_EQ(searching.FindIncludingTriangle(p, tolerance), -1) << p.x << ", " << p.y;
}

TEST(RobustPredicates, NonFiniteCoordinatesAreRefusedNotSignalled)
{
    // The last guard behind the callers' own checks: an exception instead of
    // the big-number library's floating-point signal.
    const ON_2dPoint a(0, 0), b(1, 0), c(0, 1);
    const ON_3dPoint A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);
    // The bad point is passed last to each predicate, after finite ones. In the three-dimensional
    // call its height is a finite 0.5, so the refusal has to come from x or y.
    for (const ON_2dPoint& p : kNonFinitePoints) {
        EXPECT_THROW(Vy::RobustPredicates::Orient2d(a, b, p), std::invalid_argument);
        EXPECT_THROW(Vy::RobustPredicates::InCircle(a, b, c, p), std::invalid_argument);
        EXPECT_THROW(Vy::RobustPredicates::Orient3d(A, B, C, ON_3dPoint(p.x, p.y, 0.5)), std::invalid_argument);
    }
}

} // namespace
