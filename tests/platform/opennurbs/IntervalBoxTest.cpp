/*
 * Pins down the value behaviour of ON_Interval and ON_BoundingBox: how parameters map, what
 * decreasing, singleton and empty values report, and how boxes grow, join, clamp points and
 * transform. Expected results are small literal numbers compared exactly, so even a rounding error
 * in the last bit fails a check. The Union table is the exception: it computes its expectation
 * with Set and then compares bit patterns. Several tests mutate one object step by step, so their
 * later checks depend on the earlier calls.
 */
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Both ends hold the same unset value, so the length comes out as 0 and the interval counts as
// empty, yet it is not valid. Code that needs a usable interval has to ask IsValid, not look at
// the length.
TEST(ONInterval, DefaultIsTheUnsetEmptyInterval)
{
    const ON_Interval i;
    EXPECT_EQ(i.m_t[0], ON_UNSET_VALUE);
    EXPECT_EQ(i.m_t[1], ON_UNSET_VALUE);
    EXPECT_FALSE(i.IsValid());
    EXPECT_TRUE(i.IsEmptyInterval());
    EXPECT_EQ(i.Length(), 0.0);
    EXPECT_FALSE(i.Includes(0.0));
}

TEST(ONInterval, ParametersMapBothWays)
{
    const ON_Interval i(2.0, 6.0);
    EXPECT_TRUE(i.IsValid());
    EXPECT_TRUE(i.IsIncreasing());
    EXPECT_FALSE(i.IsDecreasing());
    EXPECT_EQ(i.Length(), 4.0);
    EXPECT_EQ(i.Mid(), 4.0);
    EXPECT_EQ(i.ParameterAt(0.0), 2.0);
    EXPECT_EQ(i.ParameterAt(0.25), 3.0);
    EXPECT_EQ(i.ParameterAt(1.0), 6.0);
    // The mapping is linear and does not clamp: 2 + 1.5 * (6 - 2) = 8 lies past the end of the
    // interval.
    EXPECT_EQ(i.ParameterAt(1.5), 8.0);
    EXPECT_EQ(i.NormalizedParameterAt(3.0), 0.25);
    EXPECT_EQ(i.NormalizedParameterAt(6.0), 1.0);
    // Unset input gives unset output instead of being scaled into an ordinary looking number, and
    // NaN is turned into the unset value too.
    EXPECT_EQ(i.ParameterAt(ON_UNSET_VALUE), ON_UNSET_VALUE);
    EXPECT_EQ(i.NormalizedParameterAt(std::numeric_limits<double>::quiet_NaN()), ON_UNSET_VALUE);
    EXPECT_EQ(ON_Interval(5.0, 5.0).NormalizedParameterAt(7.0), 5.0); // singleton: openNURBS returns the start
}

TEST(ONInterval, DecreasingIntervalsHaveOrderedMinMaxAndIncludes)
{
    ON_Interval i(6.0, 2.0);
    EXPECT_TRUE(i.IsDecreasing());
    // Length is signed, end minus start: 2 - 6 = -4. Min and Max sort the ends, while indexing
    // keeps the stored order.
    EXPECT_EQ(i.Length(), -4.0);
    EXPECT_EQ(i.Min(), 2.0);
    EXPECT_EQ(i.Max(), 6.0);
    EXPECT_TRUE(i.Includes(2.0));
    EXPECT_TRUE(i.Includes(6.0));
    // The second argument asks for the open interval, so an end is inside by default and outside
    // here.
    EXPECT_FALSE(i.Includes(2.0, true));
    EXPECT_TRUE(i.Includes(3.0, true));
    EXPECT_FALSE(i.Includes(6.5));
    EXPECT_EQ(i[0], 6.0);
    // Indices are clamped rather than checked: anything below 1 reads the start and anything above
    // 0 reads the end, so i[-1] is 6 and i[5] is 2.
    EXPECT_EQ(i[-1], 6.0);
    EXPECT_EQ(i[1], 2.0);
    EXPECT_EQ(i[5], 2.0);
    i.Swap();
    EXPECT_EQ(i, ON_Interval(2.0, 6.0));
    // Reverse negates and exchanges the ends, which keeps an increasing interval increasing: [2,
    // 6] becomes [-6, -2]. Swap only exchanges them.
    i.Reverse();
    EXPECT_EQ(i, ON_Interval(-6.0, -2.0));
    ON_Interval empty;
    empty.Reverse();
    EXPECT_TRUE(empty.IsEmptyInterval());
    // A single value is a valid interval but not an increasing one, so the two tests are not
    // interchangeable.
    i.Set(1.0, 1.0);
    EXPECT_FALSE(i.IsIncreasing());
    EXPECT_TRUE(i.IsValid());
}

TEST(ONBoundingBox, DefaultIsOpenNurbsEmptyBox)
{
    const ON_BoundingBox box;
    // Emptiness is encoded as a minimum x of 1 above a maximum x of -1. These exact values matter
    // because Destroy has to restore them.
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(-1, 0, 0));
    EXPECT_FALSE(box.IsValid());
    ON_BoundingBox b(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    b.Destroy();
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(b.m_min, ON_3dPoint(1, 0, 0));
}

TEST(ONBoundingBox, SetGrowsOnlyAValidBox)
{
    ON_BoundingBox box;
    EXPECT_TRUE(box.Set(ON_3dPoint(1, 2, 3), true)); // empty box: becomes the point
    EXPECT_TRUE(box.IsValid());
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 3));
    box.Set(ON_3dPoint(-1, 5, 3), true);
    box.Set(ON_3dPoint(0, 0, 9), true);
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, 3));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 5, 9));
    EXPECT_EQ(box.Center(), ON_3dPoint(0, 2.5, 6));
    EXPECT_EQ(box.Diagonal(), ON_3dVector(2, 5, 6));
    EXPECT_FALSE(box.Set(ON_3dPoint::UnsetPoint, true)); // invalid point changes nothing
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, 3));
    box.Set(ON_3dPoint(7, 7, 7), false); // no growing: restart at the point
    EXPECT_EQ(box.m_min, ON_3dPoint(7, 7, 7));
    EXPECT_EQ(box.m_max, ON_3dPoint(7, 7, 7));
}

TEST(ONBoundingBox, CornerIndicesPickMinOrMaxPerCoordinate)
{
    const ON_BoundingBox box(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 5, 6));
    struct Case {
        int i, j, k;
        ON_3dPoint corner;
    };
    const Case cases[] = {
        {0, 0, 0, {1, 2, 3}}, {1, 0, 0, {4, 2, 3}}, {0, 1, 0, {1, 5, 3}}, {1, 1, 0, {4, 5, 3}},
        {0, 0, 1, {1, 2, 6}}, {1, 0, 1, {4, 2, 6}}, {0, 1, 1, {1, 5, 6}}, {1, 1, 1, {4, 5, 6}},
    };
    // Each index is chosen on its own, 0 for m_min and 1 for m_max: Corner(1, 0, 1) takes x = 4, y
    // = 2, z = 6.
    for (const Case& c : cases)
        EXPECT_EQ(box.Corner(c.i, c.j, c.k), c.corner) << c.i << c.j << c.k;
}

TEST(ONBoundingBox, UnionPointTestsAndClosestPoint)
{
    ON_BoundingBox a(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    ON_BoundingBox empty;
    // An empty operand adds nothing; in the other direction the empty box takes over the operand,
    // with no trace of its own 1 and -1 bounds.
    EXPECT_TRUE(a.Union(empty));
    EXPECT_EQ(a.m_max, ON_3dPoint(1, 1, 1));
    EXPECT_TRUE(empty.Union(a));
    EXPECT_EQ(empty.m_min, ON_3dPoint(0, 0, 0));
    // The added box is flat in y but still valid. The bounds merge per coordinate: x to [-1, 1], y
    // stays [0, 1], z to [0, 3].
    EXPECT_TRUE(a.Union(ON_BoundingBox(ON_3dPoint(-1, 0.5, 0.5), ON_3dPoint(0.5, 0.5, 3))));
    EXPECT_EQ(a.m_min, ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(a.m_max, ON_3dPoint(1, 1, 3));

    // Points on the boundary count as inside unless the strict flag is passed.
    EXPECT_TRUE(a.IsPointIn(ON_3dPoint(1, 1, 3)));
    EXPECT_FALSE(a.IsPointIn(ON_3dPoint(1, 1, 3), true));
    EXPECT_TRUE(a.IsPointIn(ON_3dPoint(0, 0.5, 1), true));
    EXPECT_FALSE(a.IsPointIn(ON_3dPoint(0, 2, 1)));

    // Each coordinate is clamped separately: 5 drops to 1, -5 rises to 0 and 1 stays. A point
    // already inside comes back unchanged.
    EXPECT_EQ(a.ClosestPoint(ON_3dPoint(5, -5, 1)), ON_3dPoint(1, 0, 1));
    EXPECT_EQ(a.ClosestPoint(ON_3dPoint(0, 0.5, 1)), ON_3dPoint(0, 0.5, 1));
}

// Union of two boxes is adding the other's m_min, then its m_max, to this
// box, down to the sign of a zero (the first of equal values stays) and
// with invalid boxes on either side.
TEST(ONBoundingBox, UnionIsAddingTheOtherBoxsCornersInTurn)
{
    const double nan = std::nan("");
    struct Case {
        const char* name;
        ON_BoundingBox a, b;
    };
    const Case cases[] = {
        {"overlapping", {{0, 0, 0}, {2, 2, 2}}, {{1, -1, 1}, {3, 1, 1.5}}},
        {"+0 in this, -0 in other", {{0.0, 0.0, -1}, {0.0, 1, 0.0}}, {{-0.0, -0.0, 0}, {-0.0, 2, -0.0}}},
        {"-0 in this, +0 in other", {{-0.0, -0.0, -1}, {-0.0, 1, -0.0}}, {{0.0, 0.0, 0}, {0.0, 2, 0.0}}},
        {"other is a point", {{0, 0, 0}, {1, 1, 1}}, {{-0.0, 0.5, 7}, {-0.0, 0.5, 7}}},
        {"this empty", {}, {{-2, -3, -4}, {5, 6, 7}}},
        {"other empty", {{-2, -3, -4}, {5, 6, 7}}, {}},
        {"other NaN", {{0, 0, 0}, {1, 1, 1}}, {{nan, 0, 0}, {2, 2, 2}}},
        {"this unset", {{ON_UNSET_VALUE, 0, 0}, {1, 1, 1}}, {{0, 0, 0}, {2, 2, 2}}},
        {"both empty", {}, {}},
    };
    // Compares representations, since == calls -0.0 equal to 0.0 and NaN unequal to itself. Slots
    // 0 to 2 hold the minimum and 3 to 5 the maximum.
    const auto bits = [](const ON_BoundingBox& box) {
        std::array<std::uint64_t, 6> b{};
        for (int k = 0; k < 3; ++k) {
            b[k] = std::bit_cast<std::uint64_t>(box.m_min[k]);
            b[3 + k] = std::bit_cast<std::uint64_t>(box.m_max[k]);
        }
        return b;
    };
    for (const Case& c : cases) {
        // An invalid other box leaves this one as it was, even when only one coordinate is NaN. An
        // invalid this box is replaced by a valid other one as a whole, signs of zeros included.
        ON_BoundingBox expected = c.a;
        if (c.b.IsValid()) {
            if (expected.IsValid()) {
                expected.Set(c.b.m_min, true);
                expected.Set(c.b.m_max, true);
            } else {
                expected = c.b;
            }
        }
        ON_BoundingBox united = c.a;
        // Union reports whether the resulting box is valid, so joining two empty boxes returns
        // false.
        EXPECT_EQ(united.Union(c.b), expected.IsValid()) << c.name;
        EXPECT_EQ(bits(united), bits(expected)) << c.name;
    }
    // The sign of a zero: the box's own bound stays when the other's equals it.
    ON_BoundingBox a({0.0, 0.0, 0.0}, {-0.0, 1, 1});
    a.Union(ON_BoundingBox({-0.0, 0.0, 0.0}, {0.0, 1, 1}));
    EXPECT_FALSE(std::signbit(a.m_min.x));
    EXPECT_TRUE(std::signbit(a.m_max.x));
}

TEST(ONBoundingBox, TransformBoxesTheMovedCorners)
{
    ON_BoundingBox box(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    ON_Xform r;
    // A quarter turn about z sends (x, y) to (-y, x), so the corner (1, 2, 3) lands on (-2, 1, 3).
    // The comparison has no tolerance, so the rotation must hold an exact 0 for the cosine; the
    // rounded 6e-17 would push the maximum x off 0.
    r.Rotation(0.5 * ON_PI, ON_3dVector::ZAxis, ON_3dPoint::Origin);
    EXPECT_TRUE(box.Transform(r));
    EXPECT_EQ(box.m_min, ON_3dPoint(-2, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(0, 1, 3));
    ON_BoundingBox empty;
    EXPECT_FALSE(empty.Transform(r));
}

} // namespace
