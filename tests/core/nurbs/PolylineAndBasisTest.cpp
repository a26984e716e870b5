// Polyline thinning and the B-spline basis calculator.
#include "core/nurbs/ApproximatePolyline.h"
#include "core/nurbs/VyaBSplineBaseCalculator.h"
#include "tests/platform/opennurbs/AnalyticShapes.h"
#include "tests/support/BruteForceDistances.h"
#include "tests/support/ExpectGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

using Vy::ApproximatePolyline;
using Vy::VyaBSplineBaseCalculator;
using Vy::Test::ExpectNear;

namespace {

std::vector<ON_3dPoint> CirclePoints(int count, bool closed)
{
    std::vector<ON_3dPoint> p;
    for (int i = 0; i < count; ++i) {
        const double a = ON_2PI * i / (closed ? count - 1 : 2 * count);
        p.emplace_back(10 + std::cos(a), 5 + std::sin(a), 0);
    }
    if (closed)
        p.back() = p.front();
    return p;
}

// Distance from p to the polyline through points[kept[0]], points[kept[1]], ...
double DistanceToPolyline(const ON_3dPoint& p, const std::vector<ON_3dPoint>& points,
                          const std::vector<std::size_t>& kept)
{
    std::vector<ON_3dPoint> polyline;
    for (std::size_t k : kept)
        polyline.push_back(points[k]);
    return Vy::Test::DistanceToPolyline(p, polyline);
}

} // namespace

TEST(ApproximatePolyline, StraightRunKeepsItsEnds)
{
    std::vector<ON_3dPoint> p;
    for (int i = 0; i < 50; ++i)
        p.emplace_back(i, 2 * i, 1e-4 * (i % 2));
    std::vector<std::size_t> kept = {7};
    ApproximatePolyline(1e-3, p, kept, 1.0, 1.0);
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 49}));
}

TEST(ApproximatePolyline, ThreePointsKeepAFarMiddle)
{
    const std::vector<ON_3dPoint> p = {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0}};
    std::vector<std::size_t> kept;
    ApproximatePolyline(0.1, p, kept, 1.0, 0.5);
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1, 2}));
    ApproximatePolyline(1.0, p, kept, 1.0, 1.0);
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 2}));
}

TEST(ApproximatePolyline, ChordsStayWithinTheTolerance)
{
    const std::vector<ON_3dPoint> p = CirclePoints(200, false);
    std::vector<std::size_t> kept;
    ApproximatePolyline(0.01, p, kept, 1.0, 1.0);
    ASSERT_GE(kept.size(), 3u);
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), p.size() - 1);
    for (std::size_t k = 1; k < kept.size(); ++k) {
        ASSERT_LT(kept[k - 1], kept[k]);
        for (std::size_t j = kept[k - 1] + 1; j < kept[k]; ++j)
            EXPECT_LE(DistanceToPolyline(p[j], p, {kept[k - 1], kept[k]}), 0.01 + 1e-12);
    }
}

TEST(ApproximatePolyline, PointsBeyondAChordsEndAreKept)
{
    // A chord holds the points near it, not those near its line beyond its
    // ends: a thin closed slot lies entirely near the line through its two
    // far ends, and an open curve that turns back along itself drops its far
    // end unless the end is measured.
    const std::vector<ON_3dPoint> slot = Shapes::ThinSlotPoints();
    std::vector<ON_3dPoint> zigzag;
    for (int i = 0; i < 30; ++i)
        zigzag.emplace_back((i % 2) ? 5.0 : 0.0, 0.001 * i, 0.0);
    const std::vector<std::vector<ON_3dPoint>> cases = {
        slot,
        {{0, 0, 0}, {5, 0, 0}, {2, 0.01, 0}},
        {{0, 0, 0}, {-3, 0, 0}, {1, 0, 0}, {2, 0, 0}},
        zigzag,
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        const std::vector<ON_3dPoint>& p = cases[c];
        std::vector<std::size_t> kept;
        ApproximatePolyline(0.1, p, kept, 1.0, 1.0);
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), p.size() - 1);
        for (std::size_t j = 0; j < p.size(); ++j)
            EXPECT_LE(DistanceToPolyline(p[j], p, kept), 0.1 + 1e-12) << "point " << j;
    }
}

TEST(ApproximatePolyline, LengthAndAreaCriteria)
{
    const std::vector<ON_3dPoint> arc = CirclePoints(200, false);
    std::vector<std::size_t> loose;
    std::vector<std::size_t> strict;
    ApproximatePolyline(0.05, arc, loose, 1.0, 1.0);
    // Ratio 0 demands the whole length: the tolerance halves until nothing
    // is dropped (a circle's chords are always shorter).
    ApproximatePolyline(0.05, arc, strict, 0.0, 1.0);
    EXPECT_EQ(strict.size(), arc.size());
    std::vector<std::size_t> some;
    ApproximatePolyline(0.05, arc, some, 1e-4, 1.0);
    EXPECT_GT(some.size(), loose.size());
    EXPECT_LT(some.size(), arc.size());

    // A closed loop keeps its swept area within the ratio.
    const std::vector<ON_3dPoint> loop = CirclePoints(400, true);
    std::vector<std::size_t> kept;
    ApproximatePolyline(0.2, loop, kept, 1.0, 1e-3);
    double full = 0.0;
    double thinned = 0.0;
    for (std::size_t i = 1; i < loop.size(); ++i)
        full += ON_CrossProduct(ON_3dVector(loop[i - 1]), ON_3dVector(loop[i])).Length();
    for (std::size_t i = 1; i < kept.size(); ++i)
        thinned += ON_CrossProduct(ON_3dVector(loop[kept[i - 1]]), ON_3dVector(loop[kept[i]])).Length();
    EXPECT_GE(thinned, (1 - 1e-3) * full);
    std::vector<std::size_t> coarse;
    ApproximatePolyline(0.2, loop, coarse, 1.0, 1.0);
    EXPECT_LT(coarse.size(), kept.size());

    ApproximatePolyline(0.1, arc, kept, 1.5, 1.0);
    EXPECT_TRUE(kept.empty());
    ApproximatePolyline(0.1, arc, kept, 1.0, -0.1);
    EXPECT_TRUE(kept.empty());
    ApproximatePolyline(0.1, {ON_3dPoint(1, 1, 1)}, kept, 1.0, 1.0);
    EXPECT_TRUE(kept.empty());
    ApproximatePolyline(0.1, {ON_3dPoint(1, 1, 1), ON_3dPoint(1, 1, 1)}, kept, 1.0, 1.0);
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 1}));
}

// A tolerance is a distance: 0 keeps every point off the chords, infinity
// only the ends. A negative or NaN one admits no answer and is refused like
// a bad ratio, whatever the criteria (a NaN one gave the two ends, a circle
// thinned to its closing chord; a negative one was taken for its size).
TEST(ApproximatePolyline, ToleranceThatIsNoDistanceIsRefused)
{
    const std::vector<ON_3dPoint> arc = CirclePoints(200, false);
    const std::vector<ON_3dPoint> loop = CirclePoints(200, true);
    std::vector<std::size_t> kept;
    ApproximatePolyline(0.0, arc, kept, 1.0, 1.0);
    EXPECT_EQ(kept.size(), arc.size());
    ApproximatePolyline(std::numeric_limits<double>::infinity(), arc, kept, 1.0, 1.0);
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, arc.size() - 1}));
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), -0.01, -1.0})
        for (const auto* points : {&arc, &loop})
            for (const auto& [lengthRatio, areaRatio] : {std::pair(1.0, 1.0), std::pair(1e-3, 1e-3)}) {
                kept = {7};
                ApproximatePolyline(bad, *points, kept, lengthRatio, areaRatio);
                EXPECT_TRUE(kept.empty()) << "tolerance " << bad << ", ratios " << lengthRatio << ", " << areaRatio;
            }
    kept = {7};
    ApproximatePolyline(-0.01, {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)}, kept, 1.0, 1.0);
    EXPECT_TRUE(kept.empty());
}

TEST(VyaBSplineBaseCalculator, PartitionOfUnityAndAgreementWithTheCurve)
{
    for (const ON_NurbsCurve& c : {Shapes::WavyCubic(), Shapes::UnclampedRational()}) {
        const std::vector<double> knots(c.m_knot.begin(), c.m_knot.begin() + c.KnotCount());
        VyaBSplineBaseCalculator calc(static_cast<std::size_t>(c.Order()), &knots);
        const ON_Interval d = c.Domain();
        for (int k = 0; k <= 30; ++k) {
            const double x = d.ParameterAt(k / 30.0);
            const int s = calc.Calculate(x);
            ASSERT_GE(s, 0) << x;
            double sum = 0.0;
            ON_4dPoint h(0, 0, 0, 0);
            for (int j = 0; j < c.Order(); ++j) {
                const double b = calc.GetBuffer()[static_cast<std::size_t>(j)];
                sum += b;
                ON_4dPoint cv;
                ASSERT_TRUE(c.GetCV(s - c.Order() + 1 + j, cv));
                h = h + cv * b;
            }
            EXPECT_NEAR(sum, 1.0, 1e-14);
            ExpectNear(c.PointAt(x), ON_3dPoint(h.x / h.w, h.y / h.w, h.z / h.w), 1e-13);
        }
    }
}

TEST(VyaBSplineBaseCalculator, LastKnotUsesTheLastSpan)
{
    const std::vector<double> knots = {0, 0, 0, 1, 2, 2, 2};
    VyaBSplineBaseCalculator calc(4, &knots);
    EXPECT_EQ(calc.Calculate(2.0), 4) << "the first occurrence of the last knot";
    EXPECT_NEAR(calc.GetBuffer()[3], 1.0, 1e-15);
    EXPECT_EQ(calc.Calculate(0.0), 3);
    EXPECT_EQ(calc.Calculate(-0.1), -1);
    EXPECT_EQ(calc.Calculate(2.1), -1);
}

TEST(VyaBSplineBaseCalculator, KnotsBeyondTheVectorAreNeverRead)
{
    // Each case would make the span's knots run past the end of the vector;
    // run under AddressSanitizer to see that nothing is read there.
    struct Case {
        const char* name;
        std::size_t order;
        std::vector<double> knots;
        double x;
        int code;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"unclamped, past the domain", 3, {0, 1, 2, 3, 4, 5}, 4.5, -4},
        {"short vector", 4, {0, 1, 2, 3}, 2.5, -4},
        {"unclamped, before the domain", 4, {0, 1, 2, 3, 4, 5, 6, 7}, 0.5, -2},
        {"last knot not a number", 3, {0, 0, 1, 2, nan}, 1.5, -4},
        {"x not a number", 3, {0, 0, 1, 2, 2}, nan, -3},
        {"at a double knot", 3, {0, 0, 1, 1, 2, 2}, 1.0, 4},
    };
    for (const Case& c : cases) {
        VyaBSplineBaseCalculator calc(c.order, &c.knots);
        EXPECT_EQ(calc.Calculate(c.x), c.code) << c.name;
    }
    const std::vector<double> knots = {0, 1, 2, 3};
    try {
        VyaBSplineBaseCalculator bad(1, &knots);
        FAIL() << "order 1 must throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid order");
    }
    EXPECT_THROW(VyaBSplineBaseCalculator(5, &knots), std::runtime_error); // fewer than 2 x 5 - 4 knots
}
