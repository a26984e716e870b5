/*
 * Holds the builders of projection, view, rotation, scale and translation matrices to values
 * worked out by hand, and the double versions to their float counterparts. The double matrices act
 * on column vectors and are indexed row first, the float ones column first, so the two are
 * compared through a helper that swaps the indices. The later tests join a translation and a
 * quaternion into a rigid motion, take it apart again and interpolate between two motions or two
 * quaternions. Quaternions are compared without regard to their overall sign, except where the
 * sign itself is under test.
 */
#include "core/geometry/TransformBuilders.h"

#include <cmath>

#include <gtest/gtest.h>

using Vy::matrix44;
using Vy::quaternion;
using Vy::vector3;

namespace {

constexpr double kPi = 3.141592653589793;

// Every entry of the double and float versions must describe the same
// mathematical matrix: ON_Xform row i column j is matrix44 m[j][i].
void ExpectSameMatrix(const ON_Xform& x, const matrix44& m, double tol)
{
    // For a translation by (1, 2, 3) the 1 sits at m_xform[0][3] and at m[3][0]. A failure prints
    // the row and column as two digits, here 03.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(x.m_xform[i][j], m[static_cast<unsigned>(j)][static_cast<unsigned>(i)], tol) << i << j;
}

void ExpectXformNear(const ON_Xform& a, const ON_Xform& b, double tol)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m_xform[i][j], b.m_xform[i][j], tol) << i << j;
}

void ExpectPointNear(const ON_3dPoint& a, const ON_3dPoint& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// q and -q describe the same rotation.
void ExpectSameRotation(const quaternion& a, const quaternion& b, double tol)
{
    // A negative dot product means that b is the oppositely signed form, so it is flipped before
    // the components are compared: (0, 0, 0, 1) against (0, 0, 0, -1) gives sign -1 and passes.
    const double sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0 ? -1.0 : 1.0;
    EXPECT_NEAR(a.x, sign * b.x, tol);
    EXPECT_NEAR(a.y, sign * b.y, tol);
    EXPECT_NEAR(a.z, sign * b.z, tol);
    EXPECT_NEAR(a.w, sign * b.w, tol);
}

// Builds the usual half-angle quaternion, so a half turn about x is (1, 0, 0, 0) up to rounding.
// The composers turn such a quaternion into the transposed matrix, so a positive angle here turns
// points the opposite way from the same angle given to RotateRadMatrix.
quaternion AxisAngle(const ON_3dVector& axis, double angle)
{
    // Unitize works in place, hence the copy; without unit length the result would not be a unit
    // quaternion.
    ON_3dVector a(axis);
    a.Unitize();
    const double s = std::sin(angle / 2.0);
    return quaternion(a.x * s, a.y * s, a.z * s, std::cos(angle / 2.0));
}

} // namespace

TEST(TransformBuilders, FrustumMapsTheNearPlaneToDepthMinusOne)
{
    const ON_Xform f = Vy::FrustumMatrix(-1, 1, -1, 1, 1, 10);
    EXPECT_EQ(f.m_xform[3][0], 0.0);
    EXPECT_EQ(f.m_xform[3][1], 0.0);
    EXPECT_EQ(f.m_xform[3][2], -1.0);
    EXPECT_EQ(f.m_xform[3][3], 0.0);
    // With n = 1 and f = 10, row 2 ends in -11/9 and -20/9. At z = -1 that gives 11/9 - 20/9 = -1
    // with w = 1; at z = -10 it gives 90/9 = 10, and the division by w = 10 leaves 1.
    EXPECT_NEAR((f * ON_3dPoint(0, 0, -1)).z, -1.0, 1e-12);
    EXPECT_NEAR((f * ON_3dPoint(0, 0, -10)).z, 1.0, 1e-12);
    // An off-centre frustum: row 0 is (2n/(r-l), 0, (r+l)/(r-l), 0).
    const ON_Xform g = Vy::FrustumMatrix(0, 2, -1, 3, 2, 6);
    EXPECT_DOUBLE_EQ(g.m_xform[0][0], 2.0);
    EXPECT_DOUBLE_EQ(g.m_xform[0][2], 1.0);
    // The vertical entries are 2n/(t-b) = 4/4 and (t+b)/(t-b) = 2/4. The depth entries below are
    // -(f+n)/(f-n) = -8/4 and -2fn/(f-n) = -24/4.
    EXPECT_DOUBLE_EQ(g.m_xform[1][1], 1.0);
    EXPECT_DOUBLE_EQ(g.m_xform[1][2], 0.5);
    EXPECT_DOUBLE_EQ(g.m_xform[2][2], -2.0);
    EXPECT_DOUBLE_EQ(g.m_xform[2][3], -6.0);
    ExpectSameMatrix(g, Vy::FrustumMatrix44(0, 2, -1, 3, 2, 6), 1e-6);
}

TEST(TransformBuilders, OrthoStoresItsTranslationInColumnThree)
{
    const matrix44 m = Vy::OrthoMatrix44(-2, 6, -1, 3, 1, 5);
    // The translation is -(r+l)/(r-l) = -4/8, -(t+b)/(t-b) = -2/4 and -(f+n)/(f-n) = -6/4; the
    // scales are 2/8, 2/4 and -2/4. All of them are exact in float, so equality can be asked for.
    EXPECT_EQ(m[3], Vy::vector4(-0.5f, -0.5f, -1.5f, 1.0f));
    EXPECT_EQ(m[0][0], 0.25f);
    EXPECT_EQ(m[1][1], 0.5f);
    EXPECT_EQ(m[2][2], -0.5f);
    ExpectSameMatrix(Vy::OrthoMatrix(-2, 6, -1, 3, 1, 5), m, 1e-7);
}

TEST(TransformBuilders, PerspectiveOfNinetyDegreesHasUnitCotangent)
{
    const ON_Xform p = Vy::PerspectiveMatrix(90, 1, 1, 3);
    EXPECT_NEAR(p.m_xform[0][0], 1.0, 1e-15);
    EXPECT_NEAR(p.m_xform[1][1], 1.0, 1e-15);
    EXPECT_DOUBLE_EQ(p.m_xform[2][2], -2.0);
    EXPECT_DOUBLE_EQ(p.m_xform[2][3], -3.0);
    EXPECT_EQ(p.m_xform[3][2], -1.0);
    const ON_Xform q = Vy::PerspectiveMatrix(60, 2, 1, 3);
    // The angle is the vertical one: the y scale is cot(30°) = sqrt(3), and the x scale is that
    // divided by the aspect ratio 2.
    EXPECT_NEAR(q.m_xform[1][1], std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(q.m_xform[0][0], std::sqrt(3.0) / 2.0, 1e-12);
    ExpectSameMatrix(q, Vy::PerspectiveMatrix44(60, 2, 1, 3), 1e-6);
}

TEST(TransformBuilders, LookAtFromPositiveZIsATranslation)
{
    const ON_Xform v = Vy::LookAtMatrix(ON_3dPoint(0, 0, 5), ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));
    ExpectXformNear(v, Vy::TranslateMatrix(0, 0, -5), 1e-15);
    // Looking down -x from (3, 0, 0) with z up: the target lies on the view
    // axis in front of the eye, the up direction maps to +y.
    const ON_Xform w = Vy::LookAtMatrix(ON_3dPoint(3, 0, 0), ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 2));
    ExpectPointNear(w * ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, -3), 1e-12);
    // One unit above the eye maps to y = 1 although the up vector has length 2, so its length must
    // not reach the result.
    ExpectPointNear(w * ON_3dPoint(3, 0, 1), ON_3dPoint(0, 1, 0), 1e-12);
    // The view's right is forward x up = (-1, 0, 0) x (0, 0, 1) = (0, 1, 0), so a step along world
    // y becomes a step along view x.
    ExpectPointNear(w * ON_3dPoint(3, 1, 0), ON_3dPoint(1, 0, 0), 1e-12);
    ExpectSameMatrix(w, Vy::LookAtMatrix44(vector3(3, 0, 0), vector3(0, 0, 0), vector3(0, 0, 2)), 1e-6);
}

TEST(TransformBuilders, OrthoNormalFrameKeepsTheAxesAsGiven)
{
    // These axes are neither of unit length nor perpendicular: they must land in the columns
    // untouched, with no normalising on the way.
    const ON_Xform m = Vy::OrthoNormalMatrix(ON_3dVector(1, 2, 3), ON_3dVector(4, 5, 6), ON_3dVector(7, 8, 9));
    const double expected[4][4] = {{1, 4, 7, 0}, {2, 5, 8, 0}, {3, 6, 9, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.m_xform[i][j], expected[i][j]);
    ExpectSameMatrix(m, Vy::OrthoNormalMatrix44(vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9)), 0.0);
}

TEST(TransformBuilders, RotationsAboutTheCoordinateAxes)
{
    // A quarter turn counter-clockwise seen from the axis tip.
    struct Case {
        char axis;
        ON_3dVector vector;
        ON_3dPoint from;
        ON_3dPoint to;
    };
    const Case cases[] = {
        {'x', ON_3dVector(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 1)},
        {'Y', ON_3dVector(0, 1, 0), ON_3dPoint(0, 0, 1), ON_3dPoint(1, 0, 0)},
        {'z', ON_3dVector(0, 0, 1), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)},
    };
    // Each turn is built by letter, by axis vector and in float, and all three must agree. The
    // capital Y stands among lower-case letters because both cases are accepted.
    for (const Case& c : cases) {
        const ON_Xform named = Vy::RotateRadMatrix(c.axis, kPi / 2);
        ExpectPointNear(named * c.from, c.to, 1e-15);
        ExpectXformNear(named, Vy::RotateRadMatrix(c.vector, kPi / 2), 1e-15);
        ExpectSameMatrix(named, Vy::RotateRadMatrix44(c.axis, static_cast<float>(kPi / 2)), 1e-6);
    }
    ExpectXformNear(Vy::RotateRadMatrix('Z', 0.3), Vy::RotateRadMatrix('z', 0.3), 0.0);
    // An axis that is not normalised gives the same rotation.
    ExpectXformNear(Vy::RotateRadMatrix(ON_3dVector(0, 0, 5), 0.7), Vy::RotateRadMatrix('z', 0.7), 1e-15);
    // A third of a turn about (1, 1, 1) permutes the axes.
    ExpectPointNear(Vy::RotateRadMatrix(ON_3dVector(1, 1, 1), 2 * kPi / 3) * ON_3dPoint(1, 0, 0),
                    ON_3dPoint(0, 1, 0), 1e-15);
    // The float version has to normalise its axis too: (2, 2, 2) must act like (1, 1, 1).
    const matrix44 f = Vy::RotateRadMatrix44(vector3(2, 2, 2), static_cast<float>(2 * kPi / 3));
    EXPECT_NEAR(f[0][1], 1.0f, 1e-6f); // column 0 is the image of x: (0, 1, 0)
    EXPECT_NEAR(f[0][0], 0.0f, 1e-6f);
}

TEST(TransformBuilders, UnknownAxisLetterAndZeroAxis)
{
    // An unknown letter yields a zero rotation block with 1 in the corner, not the identity, so
    // such a matrix sends every point to the origin.
    const ON_Xform q = Vy::RotateRadMatrix('q', 0.5);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(q.m_xform[i][j], (i == 3 && j == 3) ? 1.0 : 0.0) << i << j;
    const matrix44 f = Vy::RotateRadMatrix44('?', 0.5f);
    EXPECT_EQ(f[0], Vy::vector4(0, 0, 0, 0));
    EXPECT_EQ(f[3], Vy::vector4(0, 0, 0, 1));
    // A zero axis leaves cos(angle) on the diagonal of the block.
    const ON_Xform z = Vy::RotateRadMatrix(ON_3dVector(0, 0, 0), 0.5);
    // In the axis-angle formula every term but cos(angle) carries a component of the axis as a
    // factor, so a zero axis wipes out the rest.
    EXPECT_DOUBLE_EQ(z.m_xform[0][0], std::cos(0.5));
    EXPECT_EQ(z.m_xform[0][1], 0.0);
    const matrix44 zf = Vy::RotateRadMatrix44(vector3(0, 0, 0), 0.5f);
    EXPECT_EQ(zf[1][1], std::cos(0.5f));
}

TEST(TransformBuilders, RotationAboutAnAxisThroughAPoint)
{
    // A half turn about the vertical axis through (1, 0, 0).
    const ON_Xform r = Vy::RotateRadMatrix(ON_3dVector(1, 0, 0), ON_3dVector(0, 0, 1), kPi);
    // The origin lies at (-1, 0, 0) from the axis; the half turn makes that (1, 0, 0), and adding
    // the axis point gives (2, 0, 0). A point on the axis stays put at any height.
    ExpectPointNear(r * ON_3dPoint(0, 0, 0), ON_3dPoint(2, 0, 0), 1e-15);
    ExpectPointNear(r * ON_3dPoint(1, 0, 7), ON_3dPoint(1, 0, 7), 1e-15);
    ExpectSameMatrix(r, Vy::RotateRadMatrix44(vector3(1, 0, 0), vector3(0, 0, 1), static_cast<float>(kPi)), 1e-6);
}

TEST(TransformBuilders, ScaleAndTranslate)
{
    // The fourth factor goes into the corner entry m[3][3].
    const matrix44 s = Vy::ScaleMatrix44(2, 3, 4, 5);
    EXPECT_EQ(s[0], Vy::vector4(2, 0, 0, 0));
    EXPECT_EQ(s[3], Vy::vector4(0, 0, 0, 5));
    const matrix44 t = Vy::TranslateMatrix44(1, 2, 3);
    EXPECT_EQ(t[3], Vy::vector4(1, 2, 3, 1));
    ExpectSameMatrix(Vy::TranslateMatrix(1, 2, 3), t, 0.0);
}

TEST(TransformBuilders, ComposeAndDecomposeAreInverse)
{
    const quaternion rotations[] = {
        quaternion(),                                 // identity, trace branch
        AxisAngle(ON_3dVector(1, 2, 3), 0.8),         // trace branch
        AxisAngle(ON_3dVector(1, 0, 0), kPi),         // trace 0: first component largest
        AxisAngle(ON_3dVector(0.2, 1, 0.1), 2.9),     // y largest
        AxisAngle(ON_3dVector(0.1, 0.3, 1), 3.0),     // z largest
    };
    const ON_3dVector t(1.5, -2, 0.25);
    for (const quaternion& q : rotations) {
        ON_Xform m;
        Vy::ComposeMatrixTranslateAfterRotate(t, q, m);
        ON_3dVector t2;
        quaternion q2;
        Vy::DecomposeMatrixTranslateAfterRotate(m, t2, q2);
        ExpectPointNear(ON_3dPoint(t2), ON_3dPoint(t), 1e-12);
        ExpectSameRotation(q2, q, 1e-12);

        // Rotating after translating leaves the rotated t in the last column, not t itself, so
        // this order needs its own decomposer to recover t.
        Vy::ComposeMatrixRotateAfterTranslate(t, q, m);
        Vy::DecomposeMatrixRotateAfterTranslate(m, t2, q2);
        ExpectPointNear(ON_3dPoint(t2), ON_3dPoint(t), 1e-12);
        ExpectSameRotation(q2, q, 1e-12);
    }
}

TEST(TransformBuilders, HalfTurnAboutXTakesTheFirstComponentBranch)
{
    ON_Xform m;
    // The rotation block is diag(1, -1, -1). Its off-diagonal entries are zero, which is why y, z
    // and w can be expected to be exactly 0.
    Vy::ComposeMatrixTranslateAfterRotate(ON_3dVector(0, 0, 0), quaternion(1, 0, 0, 0), m);
    ON_3dVector t;
    quaternion q;
    Vy::DecomposeMatrixTranslateAfterRotate(m, t, q);
    EXPECT_DOUBLE_EQ(q.x, 1.0); // S = 2 sqrt(1 + 1 + 1 + 1) = 4, x = S / 4
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    EXPECT_EQ(q.w, 0.0);
}

TEST(TransformBuilders, CompositionOrderOfTheTwoComposers)
{
    const quaternion q(0, 0, std::sqrt(0.5), std::sqrt(0.5)); // a quarter turn about z
    ON_Xform m;
    Vy::ComposeMatrixTranslateAfterRotate(ON_3dVector(10, 0, 0), q, m);
    const ON_3dPoint a = m * ON_3dPoint(1, 0, 0);
    Vy::ComposeMatrixRotateAfterTranslate(ON_3dVector(10, 0, 0), q, m);
    const ON_3dPoint b = m * ON_3dPoint(1, 0, 0);
    // R(q) is the transpose of the usual rotation of q: (1, 0, 0) goes to
    // (0, -1, 0), and (11, 0, 0) to (0, -11, 0).
    ExpectPointNear(a, ON_3dPoint(10, -1, 0), 1e-15);
    // The first composer turns (1, 0, 0) and then adds 10 to x; the second adds first and turns
    // the sum, so mixing up the two orders shows at once.
    ExpectPointNear(b, ON_3dPoint(0, -11, 0), 1e-14);
}

TEST(TransformBuilders, InterpolationOfRigidMotions)
{
    ON_Xform a;
    ON_Xform b;
    Vy::ComposeMatrixTranslateAfterRotate(ON_3dVector(0, 0, 0), AxisAngle(ON_3dVector(0, 0, 1), 0.0), a);
    Vy::ComposeMatrixTranslateAfterRotate(ON_3dVector(2, 4, 6), AxisAngle(ON_3dVector(0, 0, 1), kPi / 2), b);
    ON_Xform out;
    Vy::Interpol(0.0, a, b, out);
    ExpectXformNear(out, a, 1e-14);
    Vy::Interpol(1.0, a, b, out);
    ExpectXformNear(out, b, 1e-14);
    // Halfway, the translation is the mean of (0, 0, 0) and (2, 4, 6), and the rotation about the
    // shared axis has half the angle.
    Vy::Interpol(0.5, a, b, out);
    ON_Xform half;
    Vy::ComposeMatrixTranslateAfterRotate(ON_3dVector(1, 2, 3), AxisAngle(ON_3dVector(0, 0, 1), kPi / 4), half);
    ExpectXformNear(out, half, 1e-14);
}

TEST(TransformBuilders, SlerpTakesTheShorterArc)
{
    const quaternion a = AxisAngle(ON_3dVector(0, 0, 1), 0.0);
    const quaternion b = AxisAngle(ON_3dVector(0, 0, 1), 1.0);
    quaternion negated(-b.x, -b.y, -b.z, -b.w);
    quaternion out;
    // The dot product of a and the negated b is -cos(0.5), about -0.88, so the target has to be
    // flipped first to stay on the shorter arc.
    Vy::Interpol(0.5, a, negated, out);
    ExpectSameRotation(out, AxisAngle(ON_3dVector(0, 0, 1), 0.5), 1e-15);
    // ExpectSameRotation ignores the sign, so the side on which the result lies is checked
    // separately here.
    EXPECT_GT(out.w, 0.0) << "interpolated towards -b, which lies on a's side";
    // Far apart: the spherical formula, unit length along the way.
    const quaternion c = AxisAngle(ON_3dVector(1, 0, 0), 2.0);
    // A quarter of the way to an angle of 2.0 is 0.5. The dot product is cos(1), about 0.54, well
    // below the limit for linear blending.
    Vy::Interpol(0.25, a, c, out);
    ExpectSameRotation(out, AxisAngle(ON_3dVector(1, 0, 0), 0.5), 1e-15);
    // Close together (dot product >= 0.95): blended linearly and normalised.
    const quaternion d = AxisAngle(ON_3dVector(0, 1, 0), 0.2);
    Vy::Interpol(0.5, a, d, out);
    // The dot product here is cos(0.1), about 0.995. Both quaternions have x = z = 0, so y and w
    // alone make up the length that the blend is divided by.
    const double lx = (a.y + d.y) / 2;
    const double lw = (a.w + d.w) / 2;
    const double n = std::sqrt(lx * lx + lw * lw);
    EXPECT_DOUBLE_EQ(out.y, lx / n);
    EXPECT_DOUBLE_EQ(out.w, lw / n);
    EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w, 1.0, 1e-15);
}
