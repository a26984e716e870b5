/*
 * Checks the free functions that size, build, validate, search, reverse and rescale knot vectors
 * stored without the two outermost knots. In this layout the domain runs from knots[order - 2] to
 * knots[cv_count - 1], and the expected spans and domains below follow from those two positions.
 * The cases are mostly tables of small vectors, with refusals of null pointers and unusable sizes
 * or ranges beside them.
 */
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Knot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The count is order + cv_count - 2, so 4 and 7 give 9. An order below 2, or fewer control points
// than the order, gives 0.
TEST(ONKnotVector, CountDropsTheTwoOuterKnots)
{
    const struct {
        int order, cv_count, count;
    } cases[] = {{2, 2, 2}, {2, 5, 5}, {3, 3, 4}, {4, 7, 9}, {1, 3, 0}, {3, 2, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ON_KnotCount(c.order, c.cv_count), c.count) << c.order << " " << c.cv_count;
}

TEST(ONKnotVector, ClampedUniformRepeatsTheEndsOrderMinusOneTimes)
{
    const struct {
        int order, cv_count;
        double delta;
        std::vector<double> knots;
    } cases[] = {
        {2, 3, 1.0, {0, 1, 2}},
        {3, 4, 1.0, {0, 0, 1, 2, 2}},
        {4, 4, 0.5, {0, 0, 0, 0.5, 0.5, 0.5}},
        {4, 6, 2.0, {0, 0, 0, 2, 4, 6, 6, 6}},
    };
    for (const auto& c : cases) {
        // The fill value appears in no expected vector, so a knot the function fails to write
        // shows up in the comparison.
        std::vector<double> knots(static_cast<std::size_t>(ON_KnotCount(c.order, c.cv_count)), -7.0);
        ASSERT_TRUE(ON_MakeClampedUniformKnotVector(c.order, c.cv_count, knots.data(), c.delta));
        EXPECT_EQ(knots, c.knots);
        EXPECT_TRUE(ON_IsValidKnotVector(c.order, c.cv_count, knots.data()));
    }
    std::vector<double> knots(4);
    EXPECT_FALSE(ON_MakeClampedUniformKnotVector(3, 3, knots.data(), 0.0));
    EXPECT_FALSE(ON_MakeClampedUniformKnotVector(3, 3, nullptr, 1.0));
}

// The first and last spans of the domain must not be empty. For order 3 with 4 control points that
// means knots[1] < knots[2] and knots[2] < knots[3], which {0, 0, 0, 1, 1} breaks at the first
// pair. Elsewhere a knot may occur up to order - 1 times.
TEST(ONKnotVector, ValidityTable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        int order, cv_count;
        std::vector<double> knots;
        bool valid;
    } cases[] = {
        {"clamped cubic", 4, 5, {0, 0, 0, 1, 2, 2, 2}, true},
        {"unclamped quadratic", 3, 4, {0, 1, 2, 3, 4}, true},
        {"double interior knot of a cubic", 4, 6, {0, 0, 0, 1, 1, 2, 2, 2}, true},
        {"interior knot repeated order-1 times", 3, 5, {0, 0, 1, 1, 2, 2}, true},
        {"decreasing", 3, 4, {0, 0, 2, 1, 1}, false},
        {"empty first span", 3, 4, {0, 0, 0, 1, 1}, false},
        {"empty last span", 3, 4, {0, 1, 2, 2, 2}, false},
        {"multiplicity above order-1", 3, 6, {0, 0, 1, 1, 1, 2, 2}, false},
        {"not a number", 3, 3, {0, nan, 1, 1}, false},
        {"unset value", 2, 2, {0, ON_UNSET_VALUE}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ON_IsValidKnotVector(c.order, c.cv_count, c.knots.data()), c.valid) << c.what;
    EXPECT_FALSE(ON_IsValidKnotVector(3, 4, nullptr));
}

TEST(ONKnotVector, SpanIndexPicksTheSpanHoldingT)
{
    // Quadratic, five control points: spans [0,1], [1,2], [2,3].
    const std::vector<double> knots = {0, 0, 1, 2, 3, 3};
    // Span i runs from knots[1 + i] to knots[2 + i] here. At a break a negative side picks the
    // span below, and 0 or 1 the one above. Parameters outside the domain fall to the nearest end
    // span: -1 gives 0 and 9 gives 2.
    const struct {
        double t;
        int side, span;
    } cases[] = {
        {-1.0, 0, 0}, {0.0, 0, 0},  {0.5, 0, 0},  {1.0, 0, 1}, {1.0, 1, 1},  {1.0, -1, 0},
        {1.5, -1, 1}, {2.0, -1, 1}, {2.5, 0, 2},  {3.0, 0, 2}, {3.0, -1, 2}, {9.0, 1, 2},
        {0.0, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ON_NurbsSpanIndex(3, 5, knots.data(), c.t, c.side), c.span) << c.t << " side " << c.side;
}

TEST(ONKnotVector, SpanIndexStepsOverEmptySpans)
{
    // A double knot at 1 makes span 1 empty.
    const std::vector<double> knots = {0, 0, 1, 1, 2, 2};
    // The result is never the empty span: t = 1 resolves to span 2 from above and to span 0 from
    // below.
    EXPECT_EQ(ON_NurbsSpanIndex(3, 5, knots.data(), 1.0, 1), 2);
    EXPECT_EQ(ON_NurbsSpanIndex(3, 5, knots.data(), 1.0, -1), 0);
    EXPECT_EQ(ON_NurbsSpanIndex(3, 5, knots.data(), 0.999, 0), 0);
    // -1 marks unusable input, so callers must test for it before using the result as an index.
    EXPECT_EQ(ON_NurbsSpanIndex(3, 5, nullptr, 0.5, 0), -1);
    EXPECT_EQ(ON_NurbsSpanIndex(3, 2, knots.data(), 0.5, 0), -1);
}

TEST(ONKnotVector, ReverseNegatesTheDomain)
{
    std::vector<double> knots = {0, 0, 1, 3, 3};
    ASSERT_TRUE(ON_ReverseKnotVector(3, 4, knots.data()));
    // Knots are negated and their order reversed, which keeps them nondecreasing. A negated zero
    // still compares equal to 0.
    EXPECT_EQ(knots, (std::vector<double>{-3, -3, -1, 0, 0}));
    double t0 = 0, t1 = 0;
    ASSERT_TRUE(ON_GetKnotVectorDomain(3, 4, knots.data(), &t0, &t1));
    EXPECT_EQ(t0, -3.0);
    EXPECT_EQ(t1, 0.0);
}

TEST(ONKnotVector, SetDomainLandsBothEndsExactly)
{
    std::vector<double> knots = {0.1, 0.1, 0.4, 0.7, 0.7};
    ASSERT_TRUE(ON_SetKnotVectorDomain(3, 4, knots.data(), 10.0, 20.0));
    // End knots must equal the requested ends exactly, repeats included, or the vector would no
    // longer be clamped. The interior knot is scaled and may round: (0.4 - 0.1) / 0.6 = 0.5 gives
    // 15.
    EXPECT_EQ(knots[0], 10.0);
    EXPECT_EQ(knots[1], 10.0);
    EXPECT_NEAR(knots[2], 15.0, 1e-12);
    EXPECT_EQ(knots[3], 20.0);
    EXPECT_EQ(knots[4], 20.0);
    EXPECT_FALSE(ON_SetKnotVectorDomain(3, 4, knots.data(), 2.0, 1.0));
    EXPECT_FALSE(ON_SetKnotVectorDomain(3, 4, knots.data(), 1.0, 1.0));
}

} // namespace
