/*
 * Checks the vector and matrix types against small hand-worked cases, exact where the arithmetic
 * is exact and within a tolerance where it rounds. Matrices are stored by column, so m[c][r] is
 * the entry in mathematical row r and column c, and the constructors take columns; the helpers at
 * the top translate between that layout and written-out rows. Inversion is tried through its
 * result and through the flag it sets, including the fallback to the identity on failure. The
 * later cases use values whose squares, products or determinants leave the float range or cancel,
 * and compare with closed forms or long double references.
 */
#include "core/geometry/VectorTypes.h"

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using Vy::matrix22;
using Vy::matrix33;
using Vy::matrix44;
using Vy::vector2;
using Vy::vector3;
using Vy::vector4;

namespace {
// Mathematical entry (row, col) of a product of two stored matrices.
float ProductEntry(const matrix44& a, const matrix44& b, unsigned row, unsigned col)
{
    // Row of a times column of b: k walks the columns of a at a fixed row, but the rows of b at a
    // fixed column, which is why the index order differs between the two factors.
    float sum = 0.0f;
    for (unsigned k = 0; k < 4; ++k)
        sum += a[k][row] * b[col][k];
    return sum;
}

// A matrix from its mathematical rows.
matrix44 FromRows(const float r[4][4])
{
    // The swapped indices below turn row-wise input into column storage, so r[0][3] lands in
    // m[3][0]. All 16 elements are written, so nothing depends on what the default constructor
    // leaves.
    matrix44 m;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            m[j][i] = r[i][j];
    return m;
}

// Exact comparison without tolerance. A NaN entry makes the result false, because NaN differs from
// every number, while -0 is accepted as 0.
bool IsIdentity(const matrix44& m)
{
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            if (m[i][j] != (i == j ? 1.0f : 0.0f))
                return false;
    return true;
}

// What fprint writes, read back from a temporary file.
template <class T>
std::string Printed(const T& value, const char* indent)
{
    // The stream is written first and then rewound, since reading has to start again at the first
    // byte. Closing a tmpfile stream also deletes the file.
    FILE* file = std::tmpfile();
    value.fprint(file, indent);
    std::rewind(file);
    std::string text;
    // c stays an int until after the EOF test; narrowed to char earlier, a byte of 0xFF could be
    // mistaken for the end.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}
} // namespace

TEST(Matrix44, InverseTimesMatrixIsTheIdentity)
{
    // The vectors are columns. The first two matrices have the bottom row (0, 0, 0, 1), but the
    // third has (4, 0, 2, 7), so an inverse that assumed an affine matrix would fail on it.
    const matrix44 matrices[] = {
        // needs a row exchange: the first pivot is 0
        matrix44(vector4(0, 1, 0, 0), vector4(2, 0, 0, 0), vector4(0, 0, 3, 0), vector4(4, 5, 6, 1)),
        matrix44(vector4(2, -1, 0.5f, 0), vector4(1, 3, -2, 0), vector4(0.25f, 1, 4, 0), vector4(-3, 7, 2, 1)),
        matrix44(vector4(1, 2, 3, 4), vector4(2, 5, 1, 0), vector4(0, 1, 6, 2), vector4(3, 0, 1, 7)),
    };
    for (const matrix44& m : matrices) {
        matrix44 inverse = m;
        // Starts as the opposite of the expected answer, so the check passes only if invert really
        // writes the flag.
        bool invertible = false;
        inverse.invert(&invertible);
        EXPECT_TRUE(invertible);
        // Elimination rounds, so entries are compared within 1e-5. The product is formed by
        // ProductEntry, not by operator*=, which keeps this check independent of the class's own
        // multiplication.
        for (unsigned r = 0; r < 4; ++r)
            for (unsigned c = 0; c < 4; ++c)
                EXPECT_NEAR(ProductEntry(m, inverse, r, c), r == c ? 1.0f : 0.0f, 1e-5f) << r << c;
    }
}

TEST(Matrix44, SingularMatrixBecomesTheIdentityAndReportsFailure)
{
    // The NaN case needs its own handling in an implementation: NaN == 0 is false, so a plain test
    // for a zero pivot would let it through.
    const matrix44 singular[] = {
        // two proportional columns
        matrix44(vector4(1, 2, 3, 4), vector4(2, 4, 6, 8), vector4(0, 1, 0, 0), vector4(0, 0, 1, 0)),
        // a zero column
        matrix44(vector4(1, 0, 0, 0), vector4(0, 0, 0, 0), vector4(0, 0, 1, 0), vector4(0, 0, 0, 1)),
        // a NaN entry
        matrix44(vector4(std::nanf(""), 0, 0, 0), vector4(0, 1, 0, 0), vector4(0, 0, 1, 0), vector4(0, 0, 0, 1)),
    };
    for (const matrix44& s : singular) {
        matrix44 m = s;
        bool invertible = true;
        m.invert(&invertible);
        EXPECT_FALSE(invertible);
        EXPECT_TRUE(IsIdentity(m));
        bool copyInvertible = true;
        // The copying form must behave like the member: s is const and stays as it was, the
        // returned matrix is the identity and the flag is cleared.
        EXPECT_TRUE(IsIdentity(Vy::InvertMatrix44(s, &copyInvertible)));
        EXPECT_FALSE(copyInvertible);
    }
}

TEST(Matrix44, InverseThatOverflowsReportsFailure)
{
    // Mathematical [[1e-30, 1e30], [0, 1e-30]] (and the identity below): the
    // inverse's entry -1e30 / 1e-60 is far beyond the float range.
    matrix44 m = Vy::IdentityMatrix44();
    // The diagonal reciprocals, 1e30, still fit in a float and the matrix is not singular. Only
    // the off-diagonal entry of the inverse overflows, so looking at the pivots alone is not
    // enough to detect this failure.
    m[0][0] = 1e-30f;
    m[1][1] = 1e-30f;
    m[1][0] = 1e30f;
    bool invertible = true;
    m.invert(&invertible);
    EXPECT_FALSE(invertible);
    EXPECT_TRUE(IsIdentity(m));
}

TEST(Matrix44, PermutationInvertsToItsTranspose)
{
    // A cycle of three axes rather than a swap: a swap is its own inverse and its own transpose,
    // so it could not tell a correct inverse from an unchanged matrix. With entries of 0 and 1 the
    // comparison can be exact.
    const float rows[4][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    const matrix44 p = FromRows(rows);
    const matrix44 inverse = Vy::InvertMatrix44(p);
    const matrix44 transpose = Vy::TransposeMatrix44(p);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(inverse[i], transpose[i]) << i;
}

TEST(Matrix44, ProductIsTheMathematicalProductInOpenGLOrder)
{
    // A = translation by (1, 2, 3), B = scale by 2: A * B maps p to 2p + t.
    matrix44 a = Vy::IdentityMatrix44();
    // Index 3 selects the last column, which holds the translation.
    a[3] = vector4(1, 2, 3, 1);
    matrix44 b = Vy::IdentityMatrix44();
    b[0][0] = b[1][1] = b[2][2] = 2.0f;
    matrix44 ab = a;
    ab *= b;
    EXPECT_EQ(ab[0], vector4(2, 0, 0, 0));
    EXPECT_EQ(ab[3], vector4(1, 2, 3, 1));
    matrix44 ba = b;
    ba *= a;
    // With the factors reversed the translation is scaled too, (1, 2, 3) becoming (2, 4, 6),
    // whereas in A * B it stayed (1, 2, 3). The pair fixes the order of operator*=.
    EXPECT_EQ(ba[3], vector4(2, 4, 6, 1));

    // Multiplying by itself uses a temporary: the square of the translation.
    matrix44 aa = a;
    aa *= aa;
    EXPECT_EQ(aa[3], vector4(2, 4, 6, 1));

    // Against hand-computed entries of a general product.
    const float ra[4][4] = {{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 0, 1, 1}, {0, 0, 0, 1}};
    const float rb[4][4] = {{0, 1, 1, 0}, {2, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 1, 1}};
    // Entry (0, 0) is 1*0 + 2*2 + 0*1 + 1*0 = 4; the reversed product would give 2 there. Small
    // integers are exact in float, so equality is safe to demand.
    const float expected[4][4] = {{4, 1, 2, 3}, {5, 3, 0, 1}, {1, 3, 3, 1}, {0, 0, 1, 1}};
    matrix44 m = FromRows(ra);
    m *= FromRows(rb);
    for (unsigned r = 0; r < 4; ++r)
        for (unsigned c = 0; c < 4; ++c)
            EXPECT_EQ(m[c][r], expected[r][c]) << r << c;
}

TEST(Matrix44, ConstructionFromMatrix33IsAffine)
{
    // A quarter turn about z, given by columns: x goes to y and y goes to -x. Being unsymmetric,
    // it would expose a transposed copy.
    const matrix33 rotation(vector3(0, 1, 0), vector3(-1, 0, 0), vector3(0, 0, 1));
    const matrix44 m(rotation);
    EXPECT_EQ(m[0], vector4(0, 1, 0, 0));
    EXPECT_EQ(m[1], vector4(-1, 0, 0, 0));
    EXPECT_EQ(m[2], vector4(0, 0, 1, 0));
    EXPECT_EQ(m[3], vector4(0, 0, 0, 1));
    // Filled with 7 beforehand so that any element the assignment failed to overwrite, such as the
    // fourth row or column, would show up.
    matrix44 assigned(7.0f);
    assigned = rotation;
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(assigned[i], m[i]);
    // The scalar constructor fills every element; it is no scaled identity.
    EXPECT_EQ(matrix44(2.0f)[1], vector4(2, 2, 2, 2));
    EXPECT_EQ(matrix33(3.0f)[0], vector3(3, 3, 3));
}

TEST(Matrix44, ElementwiseOperatorsAndTranspose)
{
    // Each element runs 1 + 2 - 0.5 = 2.5, then doubles to 5; every step is exact in float.
    matrix44 m(1.0f);
    m += matrix44(2.0f);
    m -= matrix44(0.5f);
    m *= 2.0f;
    EXPECT_EQ(m[2], vector4(5, 5, 5, 5));
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    matrix44 t = FromRows(rows);
    t.transpose();
    EXPECT_EQ(t[0], vector4(1, 2, 3, 4)); // column 0 of the transpose is row 0
    EXPECT_EQ(t[3], vector4(13, 14, 15, 16));
}

TEST(Matrix33, InverseAndSingularity)
{
    // Mathematical rows (2,0,0), (0,0,1), (0,4,0): the inverse has rows
    // (0.5,0,0), (0,0,0.25), (0,1,0).
    matrix33 m(vector3(2, 0, 0), vector3(0, 0, 4), vector3(0, 1, 0));
    bool invertible = false;
    m.invert(&invertible);
    EXPECT_TRUE(invertible);
    // The checks read columns of the inverse, so its row (0, 0, 0.25) appears as the y entry of
    // m[2]. The determinant is -8, a power of two in size, which keeps the results exact.
    EXPECT_EQ(m[0], vector3(0.5f, 0, 0));
    EXPECT_EQ(m[1], vector3(0, 0, 1));
    EXPECT_EQ(m[2], vector3(0, 0.25f, 0));

    // Two equal columns make the determinant 0. The flag still holds true from the inversion
    // above, so invert has to clear it.
    matrix33 s(vector3(1, 2, 3), vector3(1, 2, 3), vector3(0, 0, 1));
    s.invert(&invertible);
    EXPECT_FALSE(invertible);
    EXPECT_EQ(s[0], vector3(1, 0, 0));
    EXPECT_EQ(s[1], vector3(0, 1, 0));
    EXPECT_EQ(s[2], vector3(0, 0, 1));

    // Product: A applied after B.
    matrix33 a(vector3(0, 1, 0), vector3(-1, 0, 0), vector3(0, 0, 1)); // quarter turn about z
    matrix33 b(vector3(2, 0, 0), vector3(0, 1, 0), vector3(0, 0, 1));  // scale x by 2
    // Column 0 of the product is a applied to (2, 0, 0), that is (0, 2, 0). In the other order the
    // factor 2 would land in column 1 as (-2, 0, 0).
    a *= b;
    EXPECT_EQ(a[0], vector3(0, 2, 0));
    EXPECT_EQ(a[1], vector3(-1, 0, 0));
}

TEST(Matrix22, DeterminantAndInverse)
{
    // Mathematical [[1, 2], [3, 4]]: determinant -2, inverse [[-2, 1], [1.5, -0.5]].
    matrix22 m(vector2(1, 3), vector2(2, 4));
    // 1*4 - 2*3 = -2. The constructor arguments are the columns (1, 3) and (2, 4), so the inverse
    // is also checked by columns.
    EXPECT_EQ(m.determinant(), -2.0f);
    bool invertible = false;
    m.invert(&invertible);
    EXPECT_TRUE(invertible);
    EXPECT_EQ(m[0], vector2(-2.0f, 1.5f));
    EXPECT_EQ(m[1], vector2(1.0f, -0.5f));

    const matrix22 singulars[] = {
        matrix22(vector2(1, 2), vector2(2, 4)),
        matrix22(vector2(std::nanf(""), 0), vector2(0, 1)),
    };
    // Iterates by value because invert overwrites its matrix and the array is const.
    for (matrix22 s : singulars) {
        s.invert(&invertible);
        EXPECT_FALSE(invertible);
        EXPECT_EQ(s[0], vector2(1, 0));
        EXPECT_EQ(s[1], vector2(0, 1));
    }
    const matrix22 identity = Vy::LoadIdentityMatrix22();
    EXPECT_EQ(identity[0], vector2(1, 0));
    EXPECT_EQ(identity[1], vector2(0, 1));
}

TEST(Vector4, IndexingAndColours)
{
    vector4 v(1, 2, 3, 4);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(v[3], 4.0f);
    EXPECT_EQ(v[4], 4.0f) << "every other index gives w";
    EXPECT_EQ(v[1000], 4.0f);
    // Each channel is divided by 255: 51 gives 0.2 and 102 gives 0.4. The fourth channel goes into
    // w as it is, not as its complement 0.6.
    const vector4 c(ON_Color(255, 0, 51, 102));
    EXPECT_EQ(c, vector4(1.0f, 0.0f, 0.2f, 0.4f));
    const Vy::vector3 p(ON_3dPoint(1.5, -2, 3));
    EXPECT_EQ(p[1], -2.0f);
}

TEST(Vectors, WideningConstructorsFillZeros)
{
    EXPECT_EQ(vector3(vector2(1, 2)), vector3(1, 2, 0));
    EXPECT_EQ(vector4(vector2(1, 2)), vector4(1, 2, 0, 0));
    // Widening puts 0 in w, unlike ConvertToVector4, which puts 1 there; the two are not
    // interchangeable for points.
    EXPECT_EQ(vector4(vector3(1, 2, 3)), vector4(1, 2, 3, 0));
    // The nines make a stale component visible: assigning a shorter vector must clear the
    // remaining components, not keep them.
    vector3 a(9, 9, 9);
    a = vector2(1, 2);
    EXPECT_EQ(a, vector3(1, 2, 0));
    vector4 b(9, 9, 9, 9);
    b = vector3(1, 2, 3);
    EXPECT_EQ(b, vector4(1, 2, 3, 0));
    b = vector2(4, 5);
    EXPECT_EQ(b, vector4(4, 5, 0, 0));
    EXPECT_EQ(vector3(ON_3dVector(0.5, 1.5, -2.5)), vector3(0.5f, 1.5f, -2.5f));
}

TEST(Vectors, NormalizeLeavesZeroVectorsZero)
{
    // Dividing by a length of 0 would yield NaN, so normalisation has to treat this input
    // separately.
    vector3 zero(0, 0, 0);
    zero.normalize();
    EXPECT_TRUE(zero.isZero());
    EXPECT_TRUE(Vy::Normalized(vector2(0, 0)).isZero());
    EXPECT_TRUE(Vy::Normalized(vector4(0, 0, 0, 0)).isZero());
    vector3 v(3, 0, 4);
    v.normalize();
    EXPECT_EQ(v, vector3(0.6f, 0.0f, 0.8f));
    EXPECT_FLOAT_EQ(Vy::Normalized(vector4(1, 1, 1, 1)).length(), 1.0f);
}

TEST(Vectors, IsZeroHasNoTolerance)
{
    EXPECT_FALSE(vector3(1e-30f, 0, 0).isZero());
    // NaN compares unequal to 0 and so counts as non-zero, whereas -0 in the next check compares
    // equal.
    EXPECT_FALSE(vector3(std::nanf(""), 0, 0).isZero());
    EXPECT_TRUE(vector3(-0.0f, 0, 0).isZero());
    EXPECT_FALSE(vector2(0, std::nanf("")).isZero());
    EXPECT_TRUE(vector4().isZero());
}

TEST(Vectors, NearlyEqualsIsStrict)
{
    // The distance must be less than the tolerance, so even identical vectors fail at tolerance 0.
    EXPECT_FALSE(Vy::NearlyEquals(vector2(1, 1), vector2(1, 1), 0.0f));
    // The distance is Euclidean, sqrt(9 + 16) = 5, which is not below 5. A component-wise
    // comparison would see at most 4 and wrongly accept the pair.
    EXPECT_FALSE(Vy::NearlyEquals(vector2(0, 0), vector2(3, 4), 5.0f));
    EXPECT_TRUE(Vy::NearlyEquals(vector2(0, 0), vector2(3, 4), 5.0001f));
    EXPECT_TRUE(Vy::NearlyEquals(vector3(0, 0, 0), vector3(0, 3, 4), 5.0001f));
    EXPECT_FALSE(Vy::NearlyEquals(vector4(0, 0, 0, 0), vector4(0, 0, 3, 4), 5.0f));
}

TEST(Vectors, ArithmeticAndProducts)
{
    vector3 v(1, 2, 3);
    // The steps give (2, 3, 4), (2, 2, 4), (4, 4, 8) and finally (1, 1, 2), whose squared length
    // is 1 + 1 + 4 = 6.
    v += vector3(1, 1, 1);
    v -= vector3(0, 1, 0);
    v *= 2.0f;
    v /= 4.0f;
    EXPECT_EQ(v, vector3(1.0f, 1.0f, 2.0f));
    EXPECT_EQ(v.lengthSqr(), 6.0f);
    vector2 w;
    w.set(3, 4);
    EXPECT_EQ(w.length(), 5.0f);
    vector4 u;
    u.set(1, 2, 3, 4);
    EXPECT_EQ(Vy::DotProduct(u, u), 30.0f);
    EXPECT_EQ(Vy::DotProduct(vector2(1, 2), vector2(3, 4)), 11.0f);
    EXPECT_EQ(Vy::CrossProduct(vector3(1, 0, 0), vector3(0, 1, 0)), vector3(0, 0, 1));
    EXPECT_EQ(Vy::CrossProduct(vector3(1, 2, 3), vector3(4, 5, 6)), vector3(-3, 6, -3));
    EXPECT_EQ(Vy::DotProduct(vector3(1, 2, 3), vector3(4, 5, 6)), 32.0f);
}

TEST(Vectors, HomogeneousConversions)
{
    EXPECT_EQ(Vy::ConvertToVector3(vector4(2, 4, 6, 2)), vector3(1, 2, 3));
    // A w of 0 is divided by like any other value, so the components come out non-finite; a caller
    // that may hold a direction has to check w first.
    const vector3 infinite = Vy::ConvertToVector3(vector4(1, 2, 3, 0));
    EXPECT_FALSE(std::isfinite(infinite.x));
    EXPECT_FALSE(std::isfinite(infinite.z));
    EXPECT_EQ(Vy::ConvertToVector4(vector3(1, 2, 3)), vector4(1, 2, 3, 1));
}

TEST(Vectors, TextOutput)
{
    EXPECT_EQ(Printed(vector2(1, 2), "> "), "> vector2: <1.000000, 2.000000>\n");
    EXPECT_EQ(Printed(vector3(1, 2, 3), ""), "vector3: <1.000000, 2.000000, 3.000000>\n");
    EXPECT_EQ(Printed(vector4(1, 2, 3, 4.5f), "  "), "  vector4: <1.000000, 2.000000, 3.000000, 4.500000>\n");
    // Matrices print their mathematical rows, each after a tab.
    const matrix33 m(vector3(1, 2, 3), vector3(4, 5, 6), vector3(7, 8, 9));
    // The indent precedes only the heading: "X" does not reappear on the rows. Row 0 collects the
    // first component of each column, 1, 4 and 7.
    EXPECT_EQ(Printed(m, "X"), "Xmatrix33:\n"
                               "\tvector3: <1.000000, 4.000000, 7.000000>\n"
                               "\tvector3: <2.000000, 5.000000, 8.000000>\n"
                               "\tvector3: <3.000000, 6.000000, 9.000000>\n");
    const std::string m44 = Printed(Vy::IdentityMatrix44(), "");
    EXPECT_EQ(m44, "matrix44:\n"
                   "\tvector4: <1.000000, 0.000000, 0.000000, 0.000000>\n"
                   "\tvector4: <0.000000, 1.000000, 0.000000, 0.000000>\n"
                   "\tvector4: <0.000000, 0.000000, 1.000000, 0.000000>\n"
                   "\tvector4: <0.000000, 0.000000, 0.000000, 1.000000>\n");
}

// A length whose square leaves the float range is still a float: squaring
// in float made (1e20, 0, 0) infinitely long and (1e-23, 0, 0) of length 0,
// so normalising either gave the zero vector.
TEST(Vectors, LengthAndNormalizeHoldAtTheEndsOfTheFloatRange)
{
    // The squares overflow in the first three cases and underflow in the last two. In the last
    // case the length, 5e-41, is itself subnormal and its reciprocal exceeds the float range, so
    // scaling by a float 1/length would fail as well.
    const vector3 cases[] = {
        vector3(1e20f, 0, 0), vector3(3e19f, 0, 4e19f), vector3(0, 3e38f, 0),
        vector3(1e-23f, 0, 0), vector3(0, 3e-41f, 4e-41f),
    };
    for (const vector3& v : cases) {
        // The cast on the first factor makes each product long double; casting a finished float
        // product would come too late.
        const long double exact = std::sqrt(static_cast<long double>(v.x) * v.x +
                                            static_cast<long double>(v.y) * v.y +
                                            static_cast<long double>(v.z) * v.z);
        EXPECT_FLOAT_EQ(v.length(), static_cast<float>(exact)) << v.x << " " << v.y << " " << v.z;
        const vector3 n = Vy::Normalized(v);
        EXPECT_NEAR(n.length(), 1.0f, 1e-6f) << v.x << " " << v.y << " " << v.z;
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_NEAR(n[i], static_cast<float>(v[i] / exact), 1e-6f);
    }
    vector2 big(1e30f, 1e30f);
    big.normalize();
    EXPECT_NEAR(big.x, std::sqrt(0.5f), 1e-6f);
    vector4 small(0, 0, 0, 1e-30f);
    small.normalize();
    // Only w is non-zero, so it is divided by its own magnitude and must give exactly 1.
    EXPECT_EQ(small, vector4(0, 0, 0, 1));
}

// Nearly parallel vectors far from the origin: the two products of each
// component cancel, and rounding each in float left the result off by
// nearly 2 percent at 1e6 (983040 for 1000000), and a component of 4 (of
// (999998, 1000002, 0) x (999997, 1000001, 0)) came out as 0.
TEST(Vectors, CrossProductOfNearlyParallelVectorsIsRoundedOnce)
{
    struct Case {
        vector3 a, b;
    };
    // All components are whole numbers below 2^24 and thus exact floats. In the third case x is
    // (1e6 + 1)(1e6 - 1) - 1e12 = -1, while floats near 1e12 are 65536 apart, so products rounded
    // to float lose it entirely.
    const Case cases[] = {
        {vector3(1e5f, 1e5f, 0), vector3(1e5f, 1e5f + 1, 0)},
        {vector3(1e6f, 1e6f, 0), vector3(1e6f, 1e6f + 1, 0)},
        {vector3(0, 1e6f + 1, 1e6f), vector3(0, 1e6f, 1e6f - 1)},
        {vector3(3e5f, 7e5f, 1e6f), vector3(3e5f + 1, 7e5f, 1e6f + 2)},
        {vector3(999998, 1000002, 0), vector3(999997, 1000001, 0)},
    };
    for (const Case& c : cases) {
        const vector3 r = Vy::CrossProduct(c.a, c.b);
        // Products of floats are exact in long double.
        const long double exact[3] = {
            static_cast<long double>(c.a.y) * c.b.z - static_cast<long double>(c.a.z) * c.b.y,
            static_cast<long double>(c.a.z) * c.b.x - static_cast<long double>(c.a.x) * c.b.z,
            static_cast<long double>(c.a.x) * c.b.y - static_cast<long double>(c.a.y) * c.b.x,
        };
        // The wide difference is rounded to float once, here, which is the accuracy CrossProduct
        // is held to, within the few units in the last place that EXPECT_FLOAT_EQ allows.
        for (unsigned i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(r[i], static_cast<float>(exact[i])) << "component " << i << " of case at " << c.a.x;
    }
}

// The inverse of a matrix whose determinant leaves the float range can still
// be a float matrix: diag(1e20, 1e20) has the determinant 1e40 (infinite in
// float) and the inverse diag(1e-20, 1e-20).
TEST(Matrix22, InverseHoldsWhenOnlyTheDeterminantLeavesTheFloatRange)
{
    // The determinant is 2s^2: about 2e40 and 1.8e51 overflow a float, and 2e-40 is subnormal with
    // a reciprocal that overflows. The inverse entries, about 1/s, all fit.
    for (const float s : {1e20f, 1e-20f, 3e25f}) {
        matrix22 m(vector2(s, 0), vector2(s, 2 * s));
        bool invertible = false;
        m.invert(&invertible);
        EXPECT_TRUE(invertible) << s;
        // [[s, s], [0, 2s]]^-1 = [[1/s, -1/(2s)], [0, 1/(2s)]].
        EXPECT_FLOAT_EQ(m[0][0], 1 / s);
        // Column 1, row 0: the upper right entry, -s / (2s^2) = -1/(2s).
        EXPECT_FLOAT_EQ(m[1][0], -0.5f / s);
        // The lower left entry may come out as -0, which compares equal to 0.
        EXPECT_EQ(m[0][1], 0.0f);
        EXPECT_FLOAT_EQ(m[1][1], 0.5f / s);
    }
}
