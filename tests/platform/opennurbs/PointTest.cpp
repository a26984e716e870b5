/*
 * Fixes the arithmetic and conversion rules of the point and vector types in their 2d, 3d, 4d and
 * float forms. The cases cover which type an operation yields, how ordering and indexing behave at
 * their edges, and what unitising and choosing a perpendicular do with degenerate input, including
 * the value left behind after a failure. The transform cases tie these types to ON_Xform, and the
 * last ones follow coordinates from double to float and back. The cases are independent of one
 * another.
 */
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include "tests/support/ExpectGeometry.h"

#include <cmath>
#include <limits>

namespace {

using Vy::Test::ExpectNear;

TEST(ONPoint, DefaultConstructedValuesAreZero)
{
    EXPECT_EQ(ON_2dPoint(), ON_2dPoint(0.0, 0.0));
    EXPECT_EQ(ON_3dPoint(), ON_3dPoint::Origin);
    EXPECT_EQ(ON_3dVector(), ON_3dVector::ZeroVector);
    EXPECT_EQ(ON_2dVector(), ON_2dVector(0.0, 0.0));
    EXPECT_EQ(ON_4dPoint(), ON_4dPoint(0.0, 0.0, 0.0, 0.0));
    EXPECT_EQ(ON_3fPoint(), ON_3fPoint(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(ON_3fVector(), ON_3fVector(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(ON_3dPoint::UnsetPoint.IsValid());
    EXPECT_EQ(ON_3dVector::XAxis, ON_3dVector(1, 0, 0));
    EXPECT_EQ(ON_3dVector::YAxis, ON_3dVector(0, 1, 0));
    EXPECT_EQ(ON_3dVector::ZAxis, ON_3dVector(0, 0, 1));
}

TEST(ONPoint, PointAndVectorArithmeticKeepTheirTypes)
{
    const ON_3dPoint P(1.0, 2.0, 3.0);
    const ON_3dPoint Q(4.0, 6.0, 8.0);
    const ON_3dVector D = Q - P; // point - point is a vector
    EXPECT_EQ(D, ON_3dVector(3.0, 4.0, 5.0));
    const ON_3dPoint R = P + D; // point + vector is a point
    EXPECT_EQ(R, Q);
    EXPECT_EQ(Q - D, P);
    EXPECT_EQ(D * 2.0, ON_3dVector(6.0, 8.0, 10.0));
    EXPECT_EQ(2.0 * D, ON_3dVector(6.0, 8.0, 10.0));
    EXPECT_EQ(D / 2.0, ON_3dVector(1.5, 2.0, 2.5));
    // Points may be added and scaled so that averages can be written directly; the midpoint is
    // again a point, not a vector.
    EXPECT_EQ(0.5 * (P + Q), ON_3dPoint(2.5, 4.0, 5.5));
    EXPECT_EQ(-D, ON_3dVector(-3.0, -4.0, -5.0));
    EXPECT_DOUBLE_EQ(D * ON_3dVector(1.0, 1.0, 1.0), 12.0);
    EXPECT_EQ(ON_2dPoint(1, 2) - ON_2dPoint(4, 6), ON_2dVector(-3, -4));
    EXPECT_DOUBLE_EQ(P.DistanceTo(Q), std::sqrt(50.0));
    EXPECT_DOUBLE_EQ(ON_2dPoint(0, 0).DistanceTo(ON_2dPoint(3, 4)), 5.0);
}

TEST(ONPoint, CrossAndDotProductsFollowTheRightHandRule)
{
    EXPECT_EQ(ON_CrossProduct(ON_3dVector::XAxis, ON_3dVector::YAxis), ON_3dVector::ZAxis);
    EXPECT_EQ(ON_CrossProduct(ON_3dVector::YAxis, ON_3dVector::ZAxis), ON_3dVector::XAxis);
    EXPECT_EQ(ON_CrossProduct(ON_3dVector::ZAxis, ON_3dVector::XAxis), ON_3dVector::YAxis);
    // The components are 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3. Two 2d vectors, by
    // contrast, give a single number, as the last check expects.
    EXPECT_EQ(ON_CrossProduct(ON_3dVector(1, 2, 3), ON_3dVector(4, 5, 6)), ON_3dVector(-3, 6, -3));
    EXPECT_DOUBLE_EQ(ON_DotProduct(ON_3dVector(1, 2, 3), ON_3dVector(4, 5, 6)), 32.0);
    EXPECT_DOUBLE_EQ(ON_CrossProduct(ON_2dVector(1, 0), ON_2dVector(0, 1)), 1.0);
}

// The first differing coordinate decides and later ones are ignored: (1,0,9) comes before (1,1,0)
// because 0 < 1 in y, whatever z says. Equal points are not less than each other, as a strict
// ordering for sorting requires.
TEST(ONPoint, LessThanIsDictionaryOrder)
{
    struct Case {
        ON_3dPoint a, b;
        bool less;
    };
    const Case cases[] = {
        {{0, 9, 9}, {1, 0, 0}, true},  {{1, 0, 0}, {0, 9, 9}, false}, {{1, 0, 9}, {1, 1, 0}, true},
        {{1, 1, 0}, {1, 0, 9}, false}, {{1, 1, 0}, {1, 1, 1}, true},  {{1, 1, 1}, {1, 1, 1}, false},
        {{-1, 5, 5}, {-0.5, -5, -5}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << c.a.x << "," << c.a.y << "," << c.a.z;
        EXPECT_EQ(ON_3dVector(c.a) < ON_3dVector(c.b), c.less);
        // These coordinates are exactly representable as floats, so narrowing cannot merge or
        // reorder them.
        EXPECT_EQ(ON_3fPoint(c.a) < ON_3fPoint(c.b), c.less);
    }
    EXPECT_TRUE(ON_2dPoint(1, 2) < ON_2dPoint(1, 3));
    EXPECT_FALSE(ON_2dPoint(1, 3) < ON_2dPoint(1, 3));
}

// An index below zero reads the first coordinate and one past the end reads the last, so -4 acts
// as 0 and 7 as 2. The operator also yields a reference, which is why writing p[1] changes p.y.
TEST(ONPoint, IndexOperatorClampsLikeOpenNurbs)
{
    ON_3dPoint p(1, 2, 3);
    EXPECT_EQ(p[-4], 1.0);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[1], 2.0);
    EXPECT_EQ(p[2], 3.0);
    EXPECT_EQ(p[7], 3.0);
    p[1] = 5.0;
    EXPECT_EQ(p.y, 5.0);
    ON_4dPoint h(1, 2, 3, 4);
    EXPECT_EQ(h[3], 4.0);
    EXPECT_EQ(ON_2dVector(7, 8)[9], 8.0);
}

TEST(ONVector, UnitizeHandlesOrdinaryTinyHugeAndZeroVectors)
{
    ON_3dVector v(3, 0, 4);
    EXPECT_TRUE(v.Unitize());
    ExpectNear(ON_3dVector(0.6, 0.0, 0.8), v);

    // The reciprocal of 1e-320 overflows to infinity, so scaling by 1/length would not give a unit
    // vector. The expected result is exactly (1,0,0).
    ON_3dVector denormal(1e-320, 0.0, 0.0); // length below DBL_MIN
    EXPECT_TRUE(denormal.Unitize());
    EXPECT_EQ(denormal, ON_3dVector(1, 0, 0));

    // 1e300 squared is beyond the range of doubles, so a plain square root of the sum would be
    // infinite. Length must still come out finite, near 1.414e300.
    ON_3dVector huge(1e300, 1e300, 0.0); // squares overflow
    EXPECT_DOUBLE_EQ(huge.Length(), std::sqrt(2.0) * 1e300);
    EXPECT_TRUE(huge.Unitize());
    ExpectNear(ON_3dVector(std::sqrt(0.5), std::sqrt(0.5), 0.0), huge);

    ON_3dVector zero;
    EXPECT_FALSE(zero.Unitize());
    EXPECT_TRUE(zero.IsZero());

    // A failed call does not leave the NaN in place: the vector becomes zero, so callers that
    // overlook the return value do not pass NaN on.
    ON_3dVector nan(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0);
    EXPECT_FALSE(nan.Unitize());
    EXPECT_TRUE(nan.IsZero());

    ON_2dVector v2(0, -2);
    EXPECT_TRUE(v2.Unitize());
    EXPECT_EQ(v2, ON_2dVector(0, -1));
    ON_2dVector z2;
    EXPECT_FALSE(z2.Unitize());

    ON_3fVector f(0, 0, 5);
    EXPECT_TRUE(f.Unitize());
    EXPECT_EQ(f, ON_3fVector(0, 0, 1));
    EXPECT_EQ(ON_3dVector(2, 0, 0).UnitVector(), ON_3dVector(1, 0, 0));
}

TEST(ONVector, ValidityTinyAndReverse)
{
    EXPECT_TRUE(ON_3dVector(1, 2, 3).IsValid());
    EXPECT_FALSE(ON_3dVector(ON_UNSET_VALUE, 0, 0).IsValid());
    EXPECT_FALSE(ON_3dVector(0, std::numeric_limits<double>::infinity(), 0).IsValid());
    EXPECT_FALSE(ON_3dPoint(0, 0, std::numeric_limits<double>::quiet_NaN()).IsValid());
    // The default limit for IsTiny falls between 1e-12 and 1e-9, and an argument replaces it.
    // IsZero has no such tolerance: 1e-12 is tiny but not zero.
    EXPECT_TRUE(ON_3dVector(1e-12, -1e-12, 0).IsTiny());
    EXPECT_FALSE(ON_3dVector(1e-9, 0, 0).IsTiny());
    EXPECT_TRUE(ON_3dVector(1e-9, 0, 0).IsTiny(1e-8));
    EXPECT_FALSE(ON_3dVector(1e-12, 0, 0).IsZero());
    ON_3dVector v(1, -2, 3);
    v.Reverse();
    EXPECT_EQ(v, ON_3dVector(-1, 2, -3));
}

// The perpendicular openNURBS picks decides the x axis of every plane made
// from a normal, so the exact vector matters, not just perpendicularity.
TEST(ONVector, PerpendicularToMatchesOpenNurbsChoice)
{
    struct Case {
        ON_3dVector v;
        ON_3dVector expected;
        bool ok;
    };
    // The expected vector swaps two components, negates one of them and puts zero in the remaining
    // place, where the input is smallest in size: (1,2,3) gives (0,3,-2), and (-2,3,1) gives
    // (3,2,0). It is not unitised, so (0,0,-2) gives a vector of length 2.
    const Case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, true},    {{0, 0, -2}, {-2, 0, 0}, true}, {{1, 0, 0}, {0, 1, 0}, true},
        {{0, 1, 0}, {0, 0, 1}, true},    {{1, 1, 0}, {-1, 1, 0}, true},  {{0, 1, 1}, {0, -1, 1}, true},
        {{1, 0, 1}, {-1, 0, 1}, true},   {{1, 1, 1}, {-1, 1, 0}, true},  {{1, 2, 3}, {0, 3, -2}, true},
        {{-2, 3, 1}, {3, 2, 0}, true},   {{3, -1, 2}, {-2, 0, 3}, true}, {{2, -1, 3}, {3, 0, -2}, true},
        {{0, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        // Starting from nines shows that the old value is replaced even when the zero vector is
        // refused.
        ON_3dVector p(9, 9, 9);
        EXPECT_EQ(p.PerpendicularTo(c.v), c.ok) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_EQ(p, c.expected) << c.v.x << "," << c.v.y << "," << c.v.z;
        // Exact zero is fair here because the components are small integers, whose products cancel
        // without rounding.
        EXPECT_EQ(p * c.v, 0.0);
    }
}

// The normal is (second - first) x (third - first), made unit length. Exchanging the last two
// points reverses it.
TEST(ONVector, TriangleNormalFollowsPointOrder)
{
    ON_3dVector n;
    EXPECT_TRUE(n.PerpendicularTo(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)));
    ExpectNear(ON_3dVector(0, 0, 1), n);
    EXPECT_TRUE(n.PerpendicularTo(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(1, 0, 0)));
    ExpectNear(ON_3dVector(0, 0, -1), n);
    EXPECT_TRUE(n.PerpendicularTo(ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 1)));
    const double s = 1.0 / std::sqrt(3.0);
    ExpectNear(ON_3dVector(s, s, s), n);
    EXPECT_FALSE(n.PerpendicularTo(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1), ON_3dPoint(2, 2, 2)));
    // n still held the normal of the preceding triangle, so this shows that collinear points clear
    // the result as well as returning false.
    EXPECT_TRUE(n.IsZero());
}

// The matrix takes (2,4,6,1) to (12,4,6,2). A point is divided by the final 2 and becomes (6,2,3),
// a 4d point keeps its weight until converted, and a vector uses just the upper 3x3 block, here
// the identity.
TEST(ONPoint, TransformDividesPointsAndIgnoresTranslationForVectors)
{
    ON_Xform m(1.0);
    m.m_xform[0][3] = 10.0; // translation
    m.m_xform[3][3] = 2.0;  // homogeneous scale
    ON_3dPoint p(2, 4, 6);
    p.Transform(m);
    EXPECT_EQ(p, ON_3dPoint(6, 2, 3));
    ON_3dVector v(2, 4, 6);
    v.Transform(m);
    EXPECT_EQ(v, ON_3dVector(2, 4, 6));
    ON_4dPoint h(2, 4, 6, 1);
    h.Transform(m);
    EXPECT_EQ(h, ON_4dPoint(12, 4, 6, 2));
    EXPECT_EQ(ON_3dPoint(h), ON_3dPoint(6, 2, 3));
    ON_2dPoint q(2, 4);
    q.Transform(m);
    EXPECT_EQ(q, ON_2dPoint(6, 2));
    ON_3fPoint f(2, 4, 6);
    f.Transform(m);
    EXPECT_EQ(f, ON_3fPoint(6, 2, 3));
}

TEST(ONPoint, FloatAndDoubleFormsConvert)
{
    const ON_3dPoint d(0.1, -2.5, 1e10);
    const ON_3fPoint f(d);
    EXPECT_EQ(f.x, 0.1f);
    EXPECT_EQ(f.y, -2.5f);
    EXPECT_EQ(f.z, 1e10f);
    const ON_3dPoint back = f;
    // Only y is compared after the return trip, because -2.5 survives a float exactly whereas 0.1
    // does not.
    EXPECT_EQ(back.y, -2.5);
    const ON_3dVector dv = ON_3fVector(1.5f, 2.0f, -3.0f);
    EXPECT_EQ(dv, ON_3dVector(1.5, 2.0, -3.0));
    EXPECT_EQ(ON_3fPoint(1, 2, 3) - ON_3fPoint(0, 0, 1), ON_3fVector(1, 2, 2));
    EXPECT_DOUBLE_EQ(ON_3fPoint(0, 0, 0).DistanceTo(ON_3fPoint(0, 3, 4)), 5.0);
    EXPECT_EQ(ON_3dPoint(ON_2dPoint(1, 2)), ON_3dPoint(1, 2, 0));
    EXPECT_EQ(ON_3dPoint(ON_4dPoint(2, 4, 6, 0)), ON_3dPoint(2, 4, 6)); // w = 0 is not divided by
}

// The two conversions side by side in one function, as they are wherever the
// float form is inlined between two double ones.
__attribute__((noinline)) ON_3dPoint ThroughSinglePrecision(const ON_3dPoint& p)
{
    // The inner conversion rounds each coordinate to the nearest float and the outer one widens
    // that float exactly. Treating the pair as a no-op would return the input with its full double
    // precision.
    return ON_3dPoint(ON_3fPoint(p));
}

TEST(ONPoint, APointTakenThroughSinglePrecisionIsRoundedInEveryCoordinate)
{
    volatile double x = 0.1, y = 0.2, z = 0.3;   // no constants to fold
    const ON_3dPoint rounded = ThroughSinglePrecision(ON_3dPoint(x, y, z));
    // A float has a finite decimal expansion, so these literals spell out the rounded values in
    // full. The double 0.1 differs from the first by about 1.5e-9, so an unrounded coordinate
    // fails.
    EXPECT_EQ(rounded.x, 0.100000001490116119384765625);
    EXPECT_EQ(rounded.y, 0.20000000298023223876953125);
    EXPECT_EQ(rounded.z, 0.300000011920928955078125);
}

} // namespace
