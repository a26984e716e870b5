/*
 * Checks 4 by 4 transformations against results worked out by hand: construction, inversion,
 * products, and the builders for rotations, scales, mirrors and changes of frame. Matrices act on
 * column vectors, with the translation in the last column and the homogeneous weight in the bottom
 * row. Many comparisons are exact because the inputs are small whole numbers; where rounding
 * enters, a small tolerance is used through ExpectMatrixNear() and ExpectPointNear() or directly.
 */
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Xform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

ON_Xform FromRows(const double (&m)[4][4])
{
    return ON_Xform(m);
}

void ExpectMatrixNear(const ON_Xform& expected, const ON_Xform& actual, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(expected.m_xform[i][j], actual.m_xform[i][j], tol) << "entry " << i << "," << j;
}

void ExpectPointNear(const ON_3dPoint& expected, const ON_3dPoint& actual, double tol = 1e-14)
{
    EXPECT_NEAR(expected.x, actual.x, tol);
    EXPECT_NEAR(expected.y, actual.y, tol);
    EXPECT_NEAR(expected.z, actual.z, tol);
}

TEST(ONXform, DefaultIsTheZeroTransformationNotGarbage)
{
    const ON_Xform x;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(x.m_xform[i][j], (i == 3 && j == 3) ? 1.0 : 0.0);
    EXPECT_EQ(x, ON_Xform::ZeroTransformation);
    EXPECT_TRUE(ON_Xform::IdentityTransformation.IsIdentity());
    EXPECT_FALSE(x.IsIdentity());
    ON_Xform z(ON_Xform::IdentityTransformation);
    z.Zero();
    // The default matrix and ZeroTransformation keep a 1 in the corner, so their weight stays 1;
    // only the matrix left by Zero() lacks it. Building from a number likewise fills just the
    // first three diagonal entries.
    EXPECT_EQ(z.m_xform[3][3], 0.0); // Zero() clears all sixteen
    z.Identity();
    EXPECT_EQ(z, ON_Xform::IdentityTransformation);
    EXPECT_EQ(ON_Xform(2.0).m_xform[3][3], 1.0);
    EXPECT_EQ(ON_Xform(2.0).m_xform[1][1], 2.0);
}

TEST(ONXform, RowAccessIsRowMajorAndBoundsChecked)
{
    ON_Xform x(1.0);
    x[1][3] = 7.0;
    EXPECT_EQ(x.m_xform[1][3], 7.0);
    // A row index outside 0 to 3 yields a null pointer, so a caller with a computed index must
    // test it before using a column.
    EXPECT_EQ(x[-1], nullptr);
    EXPECT_EQ(x[4], nullptr);
    const ON_Xform& c = x;
    EXPECT_EQ(c[1][3], 7.0);
}

TEST(ONXform, InvertsKnownMatrices)
{
    struct Case {
        double m[4][4];
        double inverse[4][4];
        double determinant;
    };
    // In the first case the determinant is 2 * 4 * 8 = 64, and the inverse translation is the
    // negated one divided by the scale: -1/2, -2/4 and -3/8.
    const Case cases[] = {
        // Scale and translate.
        {{{2, 0, 0, 1}, {0, 4, 0, 2}, {0, 0, 8, 3}, {0, 0, 0, 1}},
         {{0.5, 0, 0, -0.5}, {0, 0.25, 0, -0.5}, {0, 0, 0.125, -0.375}, {0, 0, 0, 1}},
         64.0},
        // A cyclic permutation: every pivot needs a swap.
        {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}},
         {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}},
         1.0},
        // An odd permutation has determinant -1.
        {{{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
         {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
         -1.0},
        // Dense, with a projective bottom row.
        {{{4, 7, 2, 3}, {0, 5, 0, 1}, {1, 0, 3, 0}, {2, 1, 0, 6}},
         {{87.0 / 242, -117.0 / 242, -29.0 / 121, -12.0 / 121},
          {3.0 / 121, 21.0 / 121, -2.0 / 121, -5.0 / 121},
          {-29.0 / 242, 39.0 / 242, 50.0 / 121, 4.0 / 121},
          {-15.0 / 121, 16.0 / 121, 10.0 / 121, 25.0 / 121}},
         242.0},
    };
    for (const Case& c : cases) {
        const ON_Xform m = FromRows(c.m);
        // The tolerance grows with the determinant, since rounding error does too: for 242 it is
        // 2.42e-10.
        EXPECT_NEAR(m.Determinant(), c.determinant, 1e-12 * std::fabs(c.determinant));
        ON_Xform inv = m;
        double pivot = 0.0;
        ASSERT_TRUE(inv.Invert(&pivot));
        EXPECT_GT(pivot, 0.0);
        ExpectMatrixNear(FromRows(c.inverse), inv, 1e-14);
        ExpectMatrixNear(ON_Xform::IdentityTransformation, m * inv, 1e-13);
        // Inverse() must give exactly what Invert() gives, down to the last bit.
        ExpectMatrixNear(inv, m.Inverse(), 0.0);
    }
}

TEST(ONXform, SingularMatricesAreRefusedAndLeftAlone)
{
    // The second row is twice the first, so elimination runs out of pivots.
    const double dependent_rows[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {1, 0, 0, 1}};
    const ON_Xform cases[] = {FromRows(dependent_rows), ON_Xform::ZeroTransformation, ON_Xform(0.0)};
    for (const ON_Xform& m : cases) {
        ON_Xform copy = m;
        EXPECT_FALSE(copy.Invert());
        // A refused Invert() leaves the matrix untouched, so partial elimination results must not
        // reach it. Inverse() has no success flag and returns ZeroTransformation instead.
        EXPECT_EQ(copy, m);
        EXPECT_EQ(m.Determinant(), 0.0);
        EXPECT_EQ(m.Inverse(), ON_Xform::ZeroTransformation);
    }
}

TEST(ONXform, TransposeSwapsRowsAndColumns)
{
    double m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = 10 * i + j;
    // Entry values spell out their place: 12 starts at row 1, column 2 and must end at row 2,
    // column 1.
    ON_Xform x(m);
    x.Transpose();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(x.m_xform[i][j], 10 * j + i);
}

TEST(ONXform, ProductAppliesTheRightFactorFirst)
{
    ON_Xform scale;
    scale.Scale(2, 3, 4);
    ON_Xform move;
    move.Translation(ON_3dVector(1, 1, 1));
    // Scaling first takes (1, 1, 1) to (2, 3, 4), and the move then gives (3, 4, 5). In the other
    // order the point moves to (2, 2, 2) and scales to (4, 6, 8).
    EXPECT_EQ((move * scale) * ON_3dPoint(1, 1, 1), ON_3dPoint(3, 4, 5));
    EXPECT_EQ((scale * move) * ON_3dPoint(1, 1, 1), ON_3dPoint(4, 6, 8));
    EXPECT_EQ(move * ON_3dVector(1, 1, 1), ON_3dVector(1, 1, 1)); // vectors ignore translation
}

TEST(ONXform, PointsAreDividedByTheHomogeneousWeight)
{
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}; // w = z
    const ON_Xform p(m);
    // The weight becomes z = 2, so (2, 4, 2) is divided down to (1, 2, 1). A homogeneous point, as
    // in the last check, keeps its weight of 2 undivided.
    EXPECT_EQ(p * ON_3dPoint(2, 4, 2), ON_3dPoint(1, 2, 1));
    EXPECT_EQ(p * ON_3dPoint(2, 4, 0), ON_3dPoint(2, 4, 0)); // w = 0: no divide
    EXPECT_EQ(p * ON_4dPoint(2, 4, 2, 1), ON_4dPoint(2, 4, 2, 2));
}

TEST(ONXform, QuarterTurnsAreExact)
{
    ON_Xform r;
    // The cosine of the nearest double to a quarter turn is tiny but not zero, so exact entries
    // require the rotation to snap such values to 0 and 1.
    r.Rotation(0.5 * ON_PI, ON_3dVector::ZAxis, ON_3dPoint(1, 1, 0));
    EXPECT_EQ(r.m_xform[0][0], 0.0);
    EXPECT_EQ(r.m_xform[0][1], -1.0);
    EXPECT_EQ(r.m_xform[1][0], 1.0);
    EXPECT_EQ(r * ON_3dPoint(2, 1, 0), ON_3dPoint(1, 2, 0));
    EXPECT_EQ(r * ON_3dPoint(1, 1, 5), ON_3dPoint(1, 1, 5)); // the centre line is fixed

    ON_Xform half;
    half.Rotation(ON_PI, ON_3dVector::XAxis, ON_3dPoint::Origin);
    EXPECT_EQ(half * ON_3dPoint(1, 2, 3), ON_3dPoint(1, -2, -3));
}

TEST(ONXform, GeneralRotationIsRigidAndFixesItsAxis)
{
    const ON_3dVector axis(1, 1, 1);
    const ON_3dPoint center(1, -2, 0.5);
    ON_Xform r;
    r.Rotation(0.3, axis, center);
    EXPECT_NEAR(r.Determinant(), 1.0, 1e-14);
    // A point on the axis line, not just the centre, has to stay where it is.
    ExpectPointNear(center + 2.0 * axis, r * (center + 2.0 * axis));
    ON_Xform rt = r;
    // The centre's contribution sits in the last column. Once that is cleared, the remaining
    // rotation is orthogonal, so its transpose is its inverse.
    rt.m_xform[0][3] = rt.m_xform[1][3] = rt.m_xform[2][3] = 0.0;
    ON_Xform rtt = rt;
    rtt.Transpose();
    ExpectMatrixNear(ON_Xform::IdentityTransformation, rt * rtt, 1e-15);
    // A (sin, cos) pair that is not unit length is normalised.
    ON_Xform scaled;
    scaled.Rotation(2.0 * std::sin(0.3), 2.0 * std::cos(0.3), axis, center);
    ExpectMatrixNear(r, scaled, 1e-15);
    // No axis, no rotation.
    ON_Xform none;
    none.Rotation(0.3, ON_3dVector::ZeroVector, center);
    EXPECT_TRUE(none.IsIdentity());
}

TEST(ONXform, ScaleMirrorAndTranslation)
{
    ON_Xform s;
    s.Scale(ON_3dPoint(1, 2, 3), 2.0);
    EXPECT_EQ(s * ON_3dPoint(1, 2, 3), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(s * ON_3dPoint(2, 2, 3), ON_3dPoint(3, 2, 3));
    ON_Xform u;
    u.Scale(3.0);
    EXPECT_EQ(u * ON_3dPoint(1, 2, 3), ON_3dPoint(3, 6, 9));

    ON_Xform m;
    // The mirror plane is x = 1, and the normal's length of 2 must not matter: x = 3 lies 2 beyond
    // the plane and lands 2 before it, at -1.
    m.Mirror(ON_3dPoint(1, 0, 0), ON_3dVector(2, 0, 0));
    EXPECT_EQ(m * ON_3dPoint(3, 5, 7), ON_3dPoint(-1, 5, 7));
    EXPECT_NEAR(m.Determinant(), -1.0, 1e-15);

    ON_Xform t;
    t.Translation(1, -2, 3);
    EXPECT_EQ(t * ON_3dPoint::Origin, ON_3dPoint(1, -2, 3));
}

TEST(ONXform, PlaneToPlaneCarriesFrameOntoFrame)
{
    const ON_Plane from = ON_Plane::World_xy;
    const ON_Plane to(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0)); // x = (0,1,0), y = (0,0,1)
    ON_Xform x;
    // The source axes x, y and z are carried onto the target's axes, so (0, 0, 1) ends one unit
    // along the target's normal, at (2, 2, 3).
    x.PlaneToPlane(from, to);
    ExpectPointNear(ON_3dPoint(1, 2, 3), x * ON_3dPoint::Origin);
    ExpectPointNear(ON_3dPoint(1, 3, 3), x * ON_3dPoint(1, 0, 0));
    ExpectPointNear(ON_3dPoint(1, 2, 4), x * ON_3dPoint(0, 1, 0));
    ExpectPointNear(ON_3dPoint(2, 2, 3), x * ON_3dPoint(0, 0, 1));
}

TEST(ONXform, ChangeBasisConvertsCoordinatesBetweenFrames)
{
    const ON_Plane p0(ON_3dPoint(1, 1, 1), ON_3dVector::XAxis, ON_3dVector::YAxis);
    const ON_Plane p1(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(-1, 0, 0));
    ON_Xform cb;
    ASSERT_TRUE(cb.ChangeBasis(p0, p1));
    // Coordinates (2, 3, 4) in the first frame are the world point (3, 4, 5). Measured along the
    // second frame's axes +y, -x and +z that is (4, -3, 5).
    const ON_3dPoint c1 = cb * ON_3dPoint(2, 3, 4);
    ExpectPointNear(ON_3dPoint(4, -3, 5), c1);
    ExpectPointNear(p0.PointAt(2, 3, 4), p1.PointAt(c1.x, c1.y, c1.z));

    // Frames need not be orthonormal.
    const ON_3dPoint P1(1, 0, 2);
    const ON_3dVector X1(2, 0, 0), Y1(1, 1, 0), Z1(0, 1, 3);
    ASSERT_TRUE(cb.ChangeBasis(ON_3dPoint::Origin, ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis, P1,
                               X1, Y1, Z1));
    // Skewed axes need a linear solve, since dot products would give wrong coordinates. The offset
    // from P1 is (4, -1, 5), so z = 5/3, y = -1 - 5/3 = -8/3 and x = (4 + 8/3) / 2 = 10/3.
    const ON_3dPoint world(5, -1, 7);
    const ON_3dPoint c = cb * world;
    ExpectPointNear(world, P1 + c.x * X1 + c.y * Y1 + c.z * Z1);

    // Dependent target axes have no coordinates.
    EXPECT_FALSE(cb.ChangeBasis(ON_3dPoint::Origin, ON_3dVector::XAxis, ON_3dVector::YAxis, ON_3dVector::ZAxis, P1,
                                X1, 2.0 * X1, Z1));
}

} // namespace

// Only the directions count, so the vectors are given different lengths and compared after
// unitizing. Parallel and opposite pairs have a zero cross product and thus no axis of their own;
// opposite ones can turn about any perpendicular, which is why only the end direction, the centre
// and the determinant are checked.
TEST(ONXform, RotationBetweenDirectionsTurnsTheStartOntoTheEndAboutTheCentre)
{
    const ON_3dPoint centre(1, 2, 3);
    const struct {
        const char* name;
        ON_3dVector start, end;
    } cases[] = {
        {"quarter turn", {1, 0, 0}, {0, 2, 0}},
        {"oblique", {1, 1, 0}, {0, 1, 1}},
        {"parallel", {0, 0, 2}, {0, 0, 5}},
        {"opposite", {1, 2, 0}, {-2, -4, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ON_Xform x;
        ASSERT_TRUE(x.Rotation(c.start, c.end, centre));
        ON_3dVector start = c.start, end = c.end;
        start.Unitize();
        end.Unitize();
        const ON_3dPoint moved = x * (centre + start);
        EXPECT_NEAR((moved - (centre + end)).Length(), 0.0, 1e-12);
        EXPECT_NEAR((x * centre - centre).Length(), 0.0, 1e-12) << "the centre stays";
        EXPECT_NEAR(x.Determinant(), 1.0, 1e-12) << "a rotation";
    }
    ON_Xform x;
    // Starting from a translation shows that a refused rotation resets the matrix to the identity,
    // unlike a refused Invert(), which keeps it.
    x.Translation(1, 1, 1);
    EXPECT_FALSE(x.Rotation(ON_3dVector(0, 0, 0), ON_3dVector(1, 0, 0), centre));
    EXPECT_TRUE(x.IsIdentity());
}

TEST(ONXform, WorldToCameraGivesCoordinatesAlongTheCameraAxes)
{
    ON_Xform x;
    // Eye at (1, 2, 3) looking along +y with +z up: camera z is -y.
    x.WorldToCamera(ON_3dPoint(1, 2, 3), ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1), ON_3dVector(0, -1, 0));
    const ON_3dPoint eye = x * ON_3dPoint(1, 2, 3);
    EXPECT_NEAR(eye.DistanceTo(ON_3dPoint(0, 0, 0)), 0.0, 1e-15);
    // This point is 5 units in front of the eye. Its offset (0, 5, 0) dotted with camera z (0, -1,
    // 0) gives -5.
    const ON_3dPoint ahead = x * ON_3dPoint(1, 7, 3);
    EXPECT_NEAR(ahead.DistanceTo(ON_3dPoint(0, 0, -5)), 0.0, 1e-15) << "in front is camera -z";
    const ON_3dPoint above = x * ON_3dPoint(2, 2, 4);
    EXPECT_NEAR(above.DistanceTo(ON_3dPoint(1, 1, 0)), 0.0, 1e-15);
}
