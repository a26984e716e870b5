#include "app/simulate/LoopSimulation2D.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Loop = std::vector<ON_2dPoint>;
constexpr double kPi = 3.14159265358979323846;

double Distance(const ON_2dPoint& a, const ON_2dPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance of p from the line through a and b.
double DistanceFromLine(const ON_2dPoint& p, const ON_2dPoint& a, const ON_2dPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::hypot(dx, dy);
}

// Distance of p from the closed polygon's nearest edge.
double DistanceFromLoop(const ON_2dPoint& p, const Loop& loop)
{
    double best = std::numeric_limits<double>::max();
    for (size_t k = 0; k < loop.size(); ++k) {
        const ON_2dPoint& a = loop[k];
        const ON_2dPoint& b = loop[(k + 1) % loop.size()];
        const double dx = b.x - a.x, dy = b.y - a.y;
        double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        t = std::fmax(0.0, std::fmin(1.0, t));
        best = std::fmin(best, Distance(p, ON_2dPoint(a.x + t * dx, a.y + t * dy)));
    }
    return best;
}

Loop Circle(size_t n, double radius, ON_2dPoint centre = ON_2dPoint(0, 0))
{
    Loop circle;
    for (size_t i = 0; i < n; ++i) {
        const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
        circle.emplace_back(centre.x + radius * std::cos(a), centre.y + radius * std::sin(a));
    }
    return circle;
}

Loop Square(double half) { return {{-half, -half}, {half, -half}, {half, half}, {-half, half}}; }

} // namespace

// Each corner's arc: radius 1 about its centre from the foot on the incoming
// edge to the foot on the outgoing edge, in equal steps that turn with the
// corner by its exterior angle in all (a counter-clockwise square's corners
// sweep 90°, not 270°; a clockwise one's -90°, inside it too).
TEST(BuildEnvelopeLoop2D, ArcsRunBetweenTheFeetAndSweepTheExteriorAngle)
{
    struct Case {
        const char* what;
        Loop loop;
        std::vector<double> sweeps; // signed exterior angle per corner
    };
    const double right = kPi / 2, sharp = 3 * kPi / 4;
    const std::vector<Case> cases = {
        {"counter-clockwise square", Square(5), {right, right, right, right}},
        {"45-degree corners", {{0, 0}, {10, 0}, {0, 10}}, {right, sharp, sharp}},
        {"clockwise square", {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}, {-right, -right, -right, -right}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<EnvelopeCorner2D> corners = BuildEnvelopeCorners2D(c.loop, 1.0);
        const Loop envelope = BuildEnvelopeLoop2D(c.loop);
        ASSERT_EQ(corners.size(), c.loop.size());
        ASSERT_EQ(envelope.size(), corners.size() * kEnvelopeArcPoints);
        const size_t n = c.loop.size();
        for (size_t i = 0; i < n; ++i) {
            const EnvelopeCorner2D& corner = corners[i];
            EXPECT_NEAR(corner.sweep, c.sweeps[i], 1e-12) << i;
            const ON_2dPoint& before = c.loop[(i + n - 1) % n];
            const ON_2dPoint& at = c.loop[i];
            const ON_2dPoint& after = c.loop[(i + 1) % n];
            const ON_2dPoint* arc = &envelope[i * kEnvelopeArcPoints];
            EXPECT_NEAR(DistanceFromLine(arc[0], before, at), 0.0, 1e-12) << i;
            EXPECT_NEAR(DistanceFromLine(arc[kEnvelopeArcPoints - 1], at, after), 0.0, 1e-12) << i;
            EXPECT_NEAR(DistanceFromLine(corner.centre, before, at), 1.0, 1e-12) << i;
            EXPECT_NEAR(DistanceFromLine(corner.centre, at, after), 1.0, 1e-12) << i;
            const double step = c.sweeps[i] / static_cast<double>(kEnvelopeArcPoints - 1);
            for (size_t k = 0; k < kEnvelopeArcPoints; ++k) {
                EXPECT_NEAR(Distance(arc[k], corner.centre), 1.0, 1e-12) << i << " " << k;
                if (k == 0)
                    continue;
                const double a0 = std::atan2(arc[k - 1].y - corner.centre.y, arc[k - 1].x - corner.centre.x);
                const double a1 = std::atan2(arc[k].y - corner.centre.y, arc[k].x - corner.centre.x);
                EXPECT_NEAR(std::remainder(a1 - a0, 2 * kPi), step, 1e-9) << i << " " << k;
            }
        }
    }
    // The square's first corner by value: centre one unit inside, feet one
    // unit from the corner along both edges.
    const std::vector<EnvelopeCorner2D> square = BuildEnvelopeCorners2D(Square(5), 1.0);
    EXPECT_NEAR(square[0].centre.x, -4.0, 1e-12);
    EXPECT_NEAR(square[0].centre.y, -4.0, 1e-12);
    EXPECT_NEAR(square[0].incoming.x, -5.0, 1e-12);
    EXPECT_NEAR(square[0].incoming.y, -4.0, 1e-12);
    EXPECT_NEAR(square[0].outgoing.x, -4.0, 1e-12);
    EXPECT_NEAR(square[0].outgoing.y, -5.0, 1e-12);
    EXPECT_NEAR(square[0].t1, 0.9, 1e-12);
    EXPECT_NEAR(square[0].t2, 0.1, 1e-12);
}

// A point on a straight stretch, a repeated point or a spike straight back
// is no corner: the envelope is that of the loop without them.
TEST(BuildEnvelopeLoop2D, PointsThatAreNoCornerAreLeftOut)
{
    const Loop plain = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Loop busy = {{0, 0}, {3, 0}, {3, 0}, {7, 0}, {10, 0}, {10, 10}, {10, 12}, {10, 10},
                       {0, 10}, {0, 4}, {0, 0}};
    const Loop expected = BuildEnvelopeLoop2D(plain);
    const Loop envelope = BuildEnvelopeLoop2D(busy);
    ASSERT_EQ(envelope.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(envelope[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(envelope[i].y, expected[i].y, 1e-12) << i;
    }
}

// Of two corners whose arcs overlap on their short common edge, one goes;
// the corners beyond them are not compared across the gap and all stay.
TEST(BuildEnvelopeLoop2D, OverlappingCornersAreRemovedAlone)
{
    const Loop chamfered = {{0, 0}, {10, 0}, {10, 9.9}, {9.9, 10}, {0, 10}};
    const std::vector<EnvelopeCorner2D> corners = BuildEnvelopeCorners2D(chamfered, 1.0);
    ASSERT_EQ(corners.size(), 4u);
    EXPECT_EQ(corners[0].corner, 0u);
    EXPECT_EQ(corners[1].corner, 1u);
    EXPECT_EQ(corners.back().corner, 4u);
    for (size_t i = 0; i < corners.size(); ++i) {
        const EnvelopeCorner2D& next = corners[(i + 1) % corners.size()];
        if (next.corner == (corners[i].corner + 1) % chamfered.size()) {
            EXPECT_LE(corners[i].t2, next.t1) << i;
        }
    }
    EXPECT_EQ(BuildEnvelopeLoop2D(chamfered).size(), 4 * kEnvelopeArcPoints);
    // A thin sliver overlaps everywhere: the passes stop at two corners.
    EXPECT_EQ(BuildEnvelopeCorners2D({{0, 0}, {10, 0}, {10, 0.1}, {0, 0.1}}, 1.0).size(), 2u);
}

namespace {

// Whether two segments cross at a point inside both.
bool Cross(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c, const ON_2dPoint& d)
{
    const auto side = [](const ON_2dPoint& o, const ON_2dPoint& p, const ON_2dPoint& q) {
        return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x);
    };
    const double d1 = side(a, b, c), d2 = side(a, b, d), d3 = side(c, d, a), d4 = side(c, d, b);
    return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Whether p lies inside the closed polygon (even-odd rule).
bool Inside(const ON_2dPoint& p, const Loop& loop)
{
    bool inside = false;
    for (size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++)
        if ((loop[i].y > p.y) != (loop[j].y > p.y) &&
            p.x < (loop[j].x - loop[i].x) * (p.y - loop[i].y) / (loop[j].y - loop[i].y) + loop[i].x)
            inside = !inside;
    return inside;
}

} // namespace

// The envelope rounds the loop's corners on its inside whichever way the
// loop runs: it lies inside the loop, never crosses itself, keeps a corner
// that turns away from the inside sharp (no circle of radius 1 inside the
// loop reaches into it), and a loop given the other way round has the same
// envelope.
TEST(BuildEnvelopeLoop2D, RoundsTheInsideOfEitherOrientationWithoutCrossing)
{
    struct Case {
        const char* what;
        Loop loop;
        std::vector<ON_2dPoint> sharp; // corners turning away from the inside
    };
    Loop star;
    for (int k = 0; k < 10; ++k) {
        const double a = 2 * kPi * k / 10, r = k % 2 ? 12 : 30;
        star.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    const std::vector<ON_2dPoint> starInner = {star[1], star[3], star[5], star[7], star[9]};
    const std::vector<Case> cases = {
        {"L", {{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}}, {{4, 4}}},
        {"L clockwise", {{0, 10}, {4, 10}, {4, 4}, {10, 4}, {10, 0}, {0, 0}}, {{4, 4}}},
        {"square clockwise", {{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}, {}},
        {"star", star, starInner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Loop envelope = BuildEnvelopeLoop2D(c.loop);
        const size_t n = envelope.size();
        for (size_t i = 0; i < n; ++i) {
            const ON_2dPoint& p = envelope[i];
            EXPECT_TRUE(Inside(p, c.loop) || DistanceFromLoop(p, c.loop) < 1e-12) << i << ": " << p.x << " " << p.y;
            for (size_t j = i + 2; j < n; ++j)
                if (i != 0 || j != n - 1) {
                    EXPECT_FALSE(Cross(p, envelope[i + 1], envelope[j], envelope[(j + 1) % n]))
                        << i << " crosses " << j;
                }
        }
        for (const ON_2dPoint& corner : c.sharp) {
            size_t at = 0;
            for (const ON_2dPoint& p : envelope)
                at += Distance(p, corner) < 1e-12 ? 1 : 0;
            EXPECT_EQ(at, kEnvelopeArcPoints) << corner.x << " " << corner.y;
        }
        const Loop reversed(c.loop.rbegin(), c.loop.rend());
        const Loop other = BuildEnvelopeLoop2D(reversed);
        ASSERT_EQ(other.size(), n);
        for (const ON_2dPoint& p : other) {
            double nearest = std::numeric_limits<double>::max();
            for (const ON_2dPoint& q : envelope)
                nearest = std::min(nearest, Distance(p, q));
            EXPECT_LT(nearest, 1e-12) << p.x << " " << p.y;
        }
    }
}

TEST(BuildEnvelopeLoop2D, RefusesLoopsWithoutThreeCorners)
{
    const std::vector<std::pair<const char*, Loop>> cases = {
        {"empty", {}},
        {"two points", {{0, 0}, {1, 0}}},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"repeated", {{1, 1}, {1, 1}, {1, 1}}},
        {"there and back", {{0, 0}, {5, 0}, {0, 0}, {5, 0}}},
        {"not finite", {{0, 0}, {10, 0}, {std::nan(""), 10}}},
    };
    for (const auto& [what, loop] : cases)
        EXPECT_THROW(BuildEnvelopeLoop2D(loop), std::invalid_argument) << what;
    EXPECT_THROW(BuildEnvelopeCorners2D(Square(5), 0.0), std::invalid_argument);
}

TEST(ReadLoop2D, ReadsCountedPointsAndIgnoresZ)
{
    std::istringstream in("3\r\n1 2 99\r\n-3.5 4e1 -7\n5 6 0 trailing words\n");
    const Loop loop = ReadLoop2D(in);
    ASSERT_EQ(loop.size(), 3u);
    EXPECT_EQ(loop[0], ON_2dPoint(1, 2));
    EXPECT_EQ(loop[1], ON_2dPoint(-3.5, 40));
    EXPECT_EQ(loop[2], ON_2dPoint(5, 6));
}

// Every broken file is refused with a reason; a huge count with few points
// is refused after its points, not by a huge allocation first.
TEST(ReadLoop2D, RefusesBrokenFiles)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"empty", ""},
        {"negative count", "-3 0 0 0 1 0 0 0 1 0"},
        {"zero count", "0"},
        {"fractional count", "2.5 0 0 0 1 1 1"},
        {"count not a number", "three 0 0 0"},
        {"short file", "3 0 0 0 1 0 0 1 1"},
        {"huge count", "18446744073709551615 0 0 0"},
        {"big count, few points", "9000000000000000000 0 0 0 1 1 1"},
        {"not a number", "2 0 0 0 nan 1 0"},
        {"overflowing coordinate", "2 0 0 0 1e999 1 0"},
    };
    for (const auto& [what, text] : cases) {
        std::istringstream in(text);
        EXPECT_THROW(ReadLoop2D(in), std::runtime_error) << what;
    }
}

namespace {

struct Recorder : CallbackOnStep
{
    void OnStep(const std::vector<ON_2dPoint>& shape, int step) override
    {
        steps.push_back(step);
        shapes.push_back(shape);
    }
    std::vector<int> steps;
    std::vector<Loop> shapes;
};

} // namespace

// An obstacle that no ray meets (here: inside the circle, behind every
// point) stops every point in the first step: the result is the circle.
TEST(ExpandLoop2D, WithoutHitsTheShapeStaysAsItIs)
{
    const Loop circle = Circle(36, 10);
    Recorder recorder;
    const Loop result = ExpandLoop2D(Square(1), circle, &recorder);
    EXPECT_EQ(result, circle);
    EXPECT_EQ(recorder.steps, (std::vector<int>{0, 1}));
    EXPECT_EQ(recorder.shapes.front(), circle);
    EXPECT_EQ(ExpandLoop2D({}, circle, nullptr), circle);
    EXPECT_TRUE(ExpandLoop2D(Square(20), {}, nullptr).empty());
}

// The membrane grows on each point's own radial ray. Points stop on the
// obstacle exactly or short of it; the ones nearest the obstacle reach it.
// The observer sees step 0 (the start) and every step in order, the last
// being the result.
TEST(ExpandLoop2D, PointsTravelOnTheirRaysAndStopOnOrInsideTheObstacle)
{
    struct Case {
        const char* what;
        Loop obstacle;
        Loop initial;
        std::vector<size_t> reaching; // points that end on the obstacle
    };
    const std::vector<Case> cases = {
        {"centred square", Square(20), Circle(72, 10), {0, 18, 36, 54}},
        {"triangle far outside", {{-300, -200}, {400, -200}, {0, 500}}, Circle(72, 10), {54}},
        {"off-centre circle", Circle(90, 30, ON_2dPoint(5, -3)), Circle(60, 2), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder recorder;
        const Loop result = ExpandLoop2D(c.obstacle, c.initial, &recorder);
        ASSERT_EQ(result.size(), c.initial.size());
        ASSERT_GE(recorder.steps.size(), 2u);
        EXPECT_LE(recorder.steps.size(), c.initial.size() + 1);
        for (size_t s = 0; s < recorder.steps.size(); ++s) {
            EXPECT_EQ(recorder.steps[s], static_cast<int>(s));
            EXPECT_EQ(recorder.shapes[s].size(), c.initial.size());
        }
        EXPECT_EQ(recorder.shapes.front(), c.initial);
        EXPECT_EQ(recorder.shapes.back(), result);
        size_t onObstacle = 0;
        const size_t n = c.initial.size();
        for (size_t i = 0; i < n; ++i) {
            const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n);
            const double dx = result[i].x - c.initial[i].x, dy = result[i].y - c.initial[i].y;
            EXPECT_NEAR(dx * std::sin(a) - dy * std::cos(a), 0.0, 1e-9) << i; // on its ray
            EXPECT_GE(dx * std::cos(a) + dy * std::sin(a), -1e-12) << i;        // outward
            const double d = DistanceFromLoop(result[i], c.obstacle);
            if (d < 1e-9)
                ++onObstacle;
        }
        EXPECT_GT(onObstacle, 0u);
        for (size_t i : c.reaching)
            EXPECT_LT(DistanceFromLoop(result[i], c.obstacle), 1e-9) << i;
    }
}

// The stretch limit stops points: in a long thin rectangle the circle meets
// the long sides first and the points towards the far ends stop far short of
// them (here about 25 of 1000) because their edges would grow too long.
TEST(ExpandLoop2D, OverStretchedPointsStopShortOfTheObstacle)
{
    const Loop rectangle = {{-1000, -20}, {1000, -20}, {1000, 20}, {-1000, 20}};
    const Loop result = ExpandLoop2D(rectangle, Circle(72, 10), nullptr);
    EXPECT_LT(DistanceFromLoop(result[18], rectangle), 1e-9);
    EXPECT_GT(result[0].x, 10.0) << "it moved";
    EXPECT_LT(result[0].x, 100.0);
    EXPECT_LT(result[36].x, -10.0);
    EXPECT_GT(result[36].x, -100.0);
}

// Far from the origin halving the travel no longer changes it; the steps
// still end, and with any number of threads the result is the same.
TEST(ExpandLoop2D, EndsFarAwayAndDoesNotDependOnThreads)
{
    const Loop far = ExpandLoop2D(Square(1e20), Circle(36, 10), nullptr);
    ASSERT_EQ(far.size(), 36u);
    EXPECT_NEAR(far[0].x, 1e20, 1e6);

    // An uneven 48-gon about the origin: enough rays and segments for the
    // hit search to run on several threads.
    Loop obstacle;
    for (int k = 0; k < 48; ++k) {
        const double a = 2 * kPi * k / 48, r = 30 + 8 * std::sin(5 * a) + 3 * std::cos(11 * a);
        obstacle.emplace_back(r * std::cos(a) + 2, r * std::sin(a) - 1);
    }
    const int saved = omp_get_max_threads();
    omp_set_num_threads(1);
    const Loop one = ExpandLoop2D(obstacle, Circle(1440, 10), nullptr);
    omp_set_num_threads(4);
    const Loop four = ExpandLoop2D(obstacle, Circle(1440, 10), nullptr);
    omp_set_num_threads(saved);
    EXPECT_EQ(one, four);
}
