/*
 * Gives the float vectors and column-stored matrices their arithmetic. Length, normalisation,
 * comparison, product, transpose and elimination are written once as templates over a type and its
 * size N; the members pass their own type and N and reach components through operator[], so a
 * matrix element is addressed as [column][row]. The 2x2 inverse has its own closed formula, while
 * the 3x3 and 4x4 inverses share the elimination. Mutating operators return the object itself for
 * chaining; Normalized, InvertMatrix44 and TransposeMatrix44 run the matching member on a local
 * copy, so their argument stays unchanged.
 */
#include "core/geometry/VectorTypes.h"

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <cmath>
#include <utility>

namespace Vy {

namespace {

// The length in double: the square of a float component can leave the float
// range (1e20 squared overflows, 1e-23 squared underflows) although the
// length itself is a float.
template <class V, unsigned N>
double Length(const V& v)
{
    // The cast on the first factor makes the whole product double; casting the finished product
    // would be too late. (3, 4) sums to 25 and gives 5.
    double sum = 0.0;
    for (unsigned i = 0; i < N; ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum);
}

// Multiplies every component by 1/length, or by 0 for a zero length, so that
// no division by zero happens. In double, so that 1/length of a tiny vector
// does not overflow.
template <class V, unsigned N>
V& NormalizeInPlace(V& v)
{
    // The comparison is also false for a NaN length, so the scale is then 0: the NaN component
    // stays NaN and finite ones become 0. The scale is fixed before the loop because the loop
    // overwrites the components it was computed from.
    const double length = Length<V, N>(v);
    const double scale = length > 0.0 ? 1.0 / length : 0.0;
    for (unsigned i = 0; i < N; ++i)
        v[i] = static_cast<float>(v[i] * scale);
    return v;
}

// Stays in float, unlike Length: a component of 1e20 gives infinity and one of 1e-23 gives 0,
// although length() is finite and nonzero for both.
template <class V, unsigned N>
float LengthSqr(const V& v)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < N; ++i)
        sum += v[i] * v[i];
    return sum;
}

// Negative zero compares equal to 0 and so counts as zero; the smallest denormal does not.
template <class V, unsigned N>
bool IsZero(const V& v)
{
    for (unsigned i = 0; i < N; ++i)
        if (!(v[i] == 0.0f))
            return false;
    return true;
}

// Compares squares and so needs no square root. A difference of (0.03, 0.04) sums to 0.0025 and
// passes for tol 0.1, whose square is 0.01. Squaring drops the sign of tol, and a NaN component
// makes the result false.
template <class V, unsigned N>
bool NearlyEqualsN(const V& a, const V& b, float tol)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < N; ++i) {
        const float d = a[i] - b[i];
        sum += d * d;
    }
    return tol * tol > sum;
}

// Gauss-Jordan inversion of an N x N matrix stored by columns (M[i] is
// column i). On a zero or non-finite pivot, or an inverse that overflows, the
// matrix becomes the identity and the result is false.
template <class M, unsigned N>
bool GaussJordanInvert(M& matrix)
{
    // a[row][col] is the mathematical matrix; matrix[col][row] its storage.
    float a[N][N];
    // Starts as the identity and receives each row operation applied to a; once a has been reduced
    // to the identity, this holds the inverse.
    float inv[N][N];
    for (unsigned r = 0; r < N; ++r)
        for (unsigned c = 0; c < N; ++c) {
            a[r][c] = matrix[c][r];
            inv[r][c] = r == c ? 1.0f : 0.0f;
        }
    bool ok = true;
    for (unsigned i = 0; i < N && ok; ++i) {
        // Takes the row with the largest absolute value in column i, from the diagonal down. A
        // zero on the diagonal therefore does not end the inversion while a lower row has a
        // nonzero entry, and the factors for the rows below stay at most 1 in size.
        unsigned pivot = i;
        for (unsigned r = i + 1; r < N; ++r)
            if (std::fabs(a[r][i]) > std::fabs(a[pivot][i]))
                pivot = r;
        if (a[pivot][i] == 0.0f || !std::isfinite(a[pivot][i])) {
            ok = false;
            break;
        }
        // Both arrays swap the same rows. The swaps need no undoing at the end, because they are
        // row operations like the others and are already part of inv.
        if (pivot != i)
            for (unsigned c = 0; c < N; ++c) {
                std::swap(a[i][c], a[pivot][c]);
                std::swap(inv[i][c], inv[pivot][c]);
            }
        // Copied first: the loop turns a[i][i] into 1, and dividing by the element itself would
        // leave the later columns undivided.
        const float p = a[i][i];
        for (unsigned c = 0; c < N; ++c) {
            a[i][c] /= p;
            inv[i][c] /= p;
        }
        // Clears column i above the diagonal as well as below it, so no back substitution follows.
        // f is copied because a[r][i] is overwritten during the loop.
        for (unsigned r = 0; r < N; ++r) {
            if (r == i)
                continue;
            const float f = a[r][i];
            for (unsigned c = 0; c < N; ++c) {
                a[r][c] -= f * a[i][c];
                inv[r][c] -= f * inv[i][c];
            }
        }
    }
    // Usable pivots do not guarantee a finite inverse: a pivot of 1e-39 is a nonzero float, but
    // its reciprocal 1e39 is beyond the float range.
    for (unsigned r = 0; r < N && ok; ++r)
        for (unsigned c = 0; c < N; ++c)
            if (!std::isfinite(inv[r][c]))
                ok = false;
    // The matrix is written only here, after ok is final, so a failed elimination leaves no
    // half-reduced values in it.
    for (unsigned r = 0; r < N; ++r)
        for (unsigned c = 0; c < N; ++c)
            matrix[c][r] = ok ? inv[r][c] : (r == c ? 1.0f : 0.0f);
    return ok;
}

// Mathematical product A * B of two matrices stored by columns: element i of
// the new column j is the sum over k of B[j][k] * A[k][i].
template <class M, unsigned N>
void MultiplyInPlace(M& a, const M& b)
{
    // Collected separately because old elements of a are needed for each new column, and b may be
    // the same object as a.
    M result;
    for (unsigned j = 0; j < N; ++j)
        for (unsigned i = 0; i < N; ++i) {
            float sum = 0.0f;
            for (unsigned k = 0; k < N; ++k)
                sum += b[j][k] * a[k][i];
            result[j][i] = sum;
        }
    a = result;
}

template <class M, unsigned N>
void TransposeInPlace(M& a)
{
    // Visits only the pairs above the diagonal; running j over the full range would swap each pair
    // twice and restore the original.
    for (unsigned i = 0; i < N; ++i)
        for (unsigned j = i + 1; j < N; ++j)
            std::swap(a[i][j], a[j][i]);
}

template <class M, unsigned N>
void SetIdentity(M& a)
{
    for (unsigned i = 0; i < N; ++i)
        for (unsigned j = 0; j < N; ++j)
            a[i][j] = i == j ? 1.0f : 0.0f;
}

// A null flag means the caller does not want the outcome; it is the default argument of the invert
// members.
void SetFlag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}

} // namespace

// ------------------------------------------------------------------ vector2

void vector2::set(float x0, float y0)
{
    x = x0;
    y = y0;
}

vector2& vector2::operator+=(const vector2& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

vector2& vector2::operator-=(const vector2& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

// s is a copy, so v *= v.x scales both components by the old x.
vector2& vector2::operator*=(float s)
{
    x *= s;
    y *= s;
    return *this;
}

vector2& vector2::operator/=(float s)
{
    x /= s;
    y /= s;
    return *this;
}

// Only the final result is narrowed to float: (3e20, 4e20) gives 5e20, where lengthSqr() gives
// infinity.
float vector2::length() const { return static_cast<float>(Length<vector2, 2>(*this)); }
float vector2::lengthSqr() const { return LengthSqr<vector2, 2>(*this); }
vector2& vector2::normalize() { return NormalizeInPlace<vector2, 2>(*this); }
bool vector2::isZero() const { return IsZero<vector2, 2>(*this); }

// %f prints six decimals, so a component of 1e-7 appears as 0.000000. indent must be a
// zero-terminated string, empty for no indentation.
void vector2::fprint(FILE* file, const char* indent) const
{
    std::fprintf(file, "%svector2: <%f, %f>\n", indent, static_cast<double>(x), static_cast<double>(y));
}

// ------------------------------------------------------------------ vector3

vector3::vector3(const ON_3dPoint& p)
    : x(static_cast<float>(p.x))
    , y(static_cast<float>(p.y))
    , z(static_cast<float>(p.z))
{
}

vector3::vector3(const ON_3dVector& v)
    : x(static_cast<float>(v.x))
    , y(static_cast<float>(v.y))
    , z(static_cast<float>(v.z))
{
}

// The old z is discarded, so the result equals vector3(v).
vector3& vector3::operator=(const vector2& v)
{
    x = v.x;
    y = v.y;
    z = 0.0f;
    return *this;
}

void vector3::set(float x0, float y0, float z0)
{
    x = x0;
    y = y0;
    z = z0;
}

vector3& vector3::operator+=(const vector3& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

vector3& vector3::operator-=(const vector3& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

vector3& vector3::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    return *this;
}

vector3& vector3::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    return *this;
}

float vector3::length() const { return static_cast<float>(Length<vector3, 3>(*this)); }
float vector3::lengthSqr() const { return LengthSqr<vector3, 3>(*this); }
vector3& vector3::normalize() { return NormalizeInPlace<vector3, 3>(*this); }
bool vector3::isZero() const { return IsZero<vector3, 3>(*this); }

void vector3::fprint(FILE* file, const char* indent) const
{
    std::fprintf(file, "%svector3: <%f, %f, %f>\n", indent, static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z));
}

// ------------------------------------------------------------------ vector4

vector4::vector4(const ON_Color& c)
    : x(static_cast<float>(c.FractionRed()))
    , y(static_cast<float>(c.FractionGreen()))
    , z(static_cast<float>(c.FractionBlue()))
    , w(static_cast<float>(c.FractionAlpha()))
{
}

vector4& vector4::operator=(const vector2& v)
{
    x = v.x;
    y = v.y;
    z = 0.0f;
    w = 0.0f;
    return *this;
}

// With w = 0 the translation column of an affine matrix44 contributes nothing, as suits a
// direction. ConvertToVector4 gives w = 1, as suits a position.
vector4& vector4::operator=(const vector3& v)
{
    x = v.x;
    y = v.y;
    z = v.z;
    w = 0.0f;
    return *this;
}

void vector4::set(float x0, float y0, float z0, float w0)
{
    x = x0;
    y = y0;
    z = z0;
    w = w0;
}

vector4& vector4::operator+=(const vector4& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    w += v.w;
    return *this;
}

vector4& vector4::operator-=(const vector4& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    w -= v.w;
    return *this;
}

vector4& vector4::operator*=(float s)
{
    x *= s;
    y *= s;
    z *= s;
    w *= s;
    return *this;
}

vector4& vector4::operator/=(float s)
{
    x /= s;
    y /= s;
    z /= s;
    w /= s;
    return *this;
}

float vector4::length() const { return static_cast<float>(Length<vector4, 4>(*this)); }
float vector4::lengthSqr() const { return LengthSqr<vector4, 4>(*this); }
vector4& vector4::normalize() { return NormalizeInPlace<vector4, 4>(*this); }
bool vector4::isZero() const { return IsZero<vector4, 4>(*this); }

void vector4::fprint(FILE* file, const char* indent) const
{
    std::fprintf(file, "%svector4: <%f, %f, %f, %f>\n", indent, static_cast<double>(x), static_cast<double>(y),
                 static_cast<double>(z), static_cast<double>(w));
}

// ----------------------------------------------------------------- matrix22

float matrix22::determinant() const
{
    // Mathematical entry (row r, column c) is m[c][r].
    return m[0][0] * m[1][1] - m[1][0] * m[0][1];
}

matrix22& matrix22::invert(bool* invertible)
{
    // In double: the determinant of a float matrix may leave the float range
    // (diag(1e20, 1e20) has 1e40) while its inverse is a float matrix.
    const double m00 = m[0][0];
    // The names are row then column while storage is column then row, hence the swapped indices.
    const double m01 = m[1][0];
    const double m10 = m[0][1];
    const double m11 = m[1][1];
    // Each product of two floats is exact in double. For rows (4, 7) and (2, 6), d is 24 - 14 = 10
    // and the inverse has rows (0.6, -0.7) and (-0.2, 0.4). With finite elements d cannot
    // overflow, so a non-finite d comes from an infinite or NaN element.
    const double d = m00 * m11 - m01 * m10;
    bool ok = d != 0.0 && std::isfinite(d);
    if (ok) {
        const double s = 1.0 / d;
        const float r00 = static_cast<float>(s * m11);
        const float r01 = static_cast<float>(-s * m01);
        const float r10 = static_cast<float>(-s * m10);
        const float r11 = static_cast<float>(s * m00);
        // A nonzero d can still give elements too large for float, as diag(1e-39, 1) does. The
        // results wait in locals until this test has passed.
        ok = std::isfinite(r00) && std::isfinite(r01) && std::isfinite(r10) && std::isfinite(r11);
        if (ok) {
            m[0][0] = r00;
            m[1][0] = r01;
            m[0][1] = r10;
            m[1][1] = r11;
        }
    }
    if (!ok)
        SetIdentity<matrix22, 2>(*this);
    SetFlag(invertible, ok);
    return *this;
}

// ----------------------------------------------------------------- matrix33

matrix33::matrix33(float s)
    : m{vector3(s, s, s), vector3(s, s, s), vector3(s, s, s)}
{
}

matrix33& matrix33::operator+=(const matrix33& b)
{
    for (unsigned i = 0; i < 3; ++i)
        m[i] += b.m[i];
    return *this;
}

matrix33& matrix33::operator-=(const matrix33& b)
{
    for (unsigned i = 0; i < 3; ++i)
        m[i] -= b.m[i];
    return *this;
}

matrix33& matrix33::operator*=(float s)
{
    for (unsigned i = 0; i < 3; ++i)
        m[i] *= s;
    return *this;
}

matrix33& matrix33::operator*=(const matrix33& b)
{
    MultiplyInPlace<matrix33, 3>(*this, b);
    return *this;
}

matrix33& matrix33::identity()
{
    SetIdentity<matrix33, 3>(*this);
    return *this;
}

matrix33& matrix33::transpose()
{
    TransposeInPlace<matrix33, 3>(*this);
    return *this;
}

// The inversion is an argument of SetFlag, so it runs before the pointer is looked at and happens
// for a null flag too.
matrix33& matrix33::invert(bool* invertible)
{
    SetFlag(invertible, GaussJordanInvert<matrix33, 3>(*this));
    return *this;
}

void matrix33::fprint(FILE* file, const char* indent) const
{
    std::fprintf(file, "%smatrix33:\n", indent);
    for (unsigned row = 0; row < 3; ++row)
        vector3(m[0][row], m[1][row], m[2][row]).fprint(file, "\t");
}

// ----------------------------------------------------------------- matrix44

matrix44::matrix44(float s)
    : m{vector4(s, s, s, s), vector4(s, s, s, s), vector4(s, s, s, s), vector4(s, s, s, s)}
{
}

matrix44::matrix44(const matrix33& a)
{
    *this = a;
}

matrix44& matrix44::operator=(const matrix33& a)
{
    // The widening sets w to 0, which together with m[3] makes an affine transform without
    // translation; nothing of the previous contents survives.
    for (unsigned i = 0; i < 3; ++i)
        m[i] = vector4(a[i]);
    m[3] = vector4(0.0f, 0.0f, 0.0f, 1.0f);
    return *this;
}

matrix44& matrix44::operator+=(const matrix44& b)
{
    for (unsigned i = 0; i < 4; ++i)
        m[i] += b.m[i];
    return *this;
}

matrix44& matrix44::operator-=(const matrix44& b)
{
    for (unsigned i = 0; i < 4; ++i)
        m[i] -= b.m[i];
    return *this;
}

matrix44& matrix44::operator*=(float s)
{
    for (unsigned i = 0; i < 4; ++i)
        m[i] *= s;
    return *this;
}

matrix44& matrix44::operator*=(const matrix44& b)
{
    // A full 4x4 product with no shortcut for affine matrices, so projection matrices multiply
    // correctly too.
    MultiplyInPlace<matrix44, 4>(*this, b);
    return *this;
}

matrix44& matrix44::identity()
{
    SetIdentity<matrix44, 4>(*this);
    return *this;
}

matrix44& matrix44::transpose()
{
    TransposeInPlace<matrix44, 4>(*this);
    return *this;
}

matrix44& matrix44::invert(bool* invertible)
{
    SetFlag(invertible, GaussJordanInvert<matrix44, 4>(*this));
    return *this;
}

void matrix44::fprint(FILE* file, const char* indent) const
{
    // Each printed row gathers one element from each column, so an affine transform's translation
    // appears at the right-hand end of the rows.
    std::fprintf(file, "%smatrix44:\n", indent);
    for (unsigned row = 0; row < 4; ++row)
        vector4(m[0][row], m[1][row], m[2][row], m[3][row]).fprint(file, "\t");
}

// ----------------------------------------------------------- free functions

bool NearlyEquals(const vector2& a, const vector2& b, float tol) { return NearlyEqualsN<vector2, 2>(a, b, tol); }
bool NearlyEquals(const vector3& a, const vector3& b, float tol) { return NearlyEqualsN<vector3, 3>(a, b, tol); }
bool NearlyEquals(const vector4& a, const vector4& b, float tol) { return NearlyEqualsN<vector4, 4>(a, b, tol); }

vector2 Normalized(const vector2& v)
{
    // normalize() returns a reference to the local r; returning by value copies it out before r
    // goes away.
    vector2 r(v);
    return r.normalize();
}

vector3 Normalized(const vector3& v)
{
    vector3 r(v);
    return r.normalize();
}

vector4 Normalized(const vector4& v)
{
    vector4 r(v);
    return r.normalize();
}

vector3 CrossProduct(const vector3& a, const vector3& b)
{
    // Products of two floats are exact in double, so each component is
    // rounded once: for nearly parallel vectors the two products cancel, and
    // rounding them in float first could leave little of the result.
    const auto component = [](float p, float q, float r, float s) {
        return static_cast<float>(static_cast<double>(p) * q - static_cast<double>(r) * s);
    };
    // The arguments follow the cyclic order y-z, z-x, x-y. For (1, 0, 0) and (0, 1, 0) only the
    // last component is nonzero, 1 * 1 - 0 * 0 = 1.
    return vector3(component(a.y, b.z, a.z, b.y), component(a.z, b.x, a.x, b.z), component(a.x, b.y, a.y, b.x));
}

// The dot products are summed in float, so large components can overflow here where CrossProduct
// would still hold the intermediate products.
float DotProduct(const vector2& a, const vector2& b) { return a.x * b.x + a.y * b.y; }
float DotProduct(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float DotProduct(const vector4& a, const vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// (2, 4, 6, 2) gives (1, 2, 3). With w = 0 the components become infinite or NaN.
vector3 ConvertToVector3(const vector4& v) { return vector3(v.x / v.w, v.y / v.w, v.z / v.w); }
vector4 ConvertToVector4(const vector3& v) { return vector4(v.x, v.y, v.z, 1.0f); }

matrix22 LoadIdentityMatrix22() { return matrix22(vector2(1.0f, 0.0f), vector2(0.0f, 1.0f)); }

matrix44 IdentityMatrix44()
{
    matrix44 m;
    return m.identity();
}

// A singular m returns the identity, which is also the true inverse of the identity; only the flag
// tells the two cases apart.
matrix44 InvertMatrix44(const matrix44& m, bool* invertible)
{
    matrix44 r(m);
    return r.invert(invertible);
}

matrix44 TransposeMatrix44(const matrix44& m)
{
    matrix44 r(m);
    return r.transpose();
}

} // namespace Vy
