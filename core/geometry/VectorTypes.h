// Single-precision vectors and 2x2, 3x3 and 4x4 matrices: the vocabulary of
// code that talks to OpenGL or carries colours (vector4 is red, green, blue,
// alpha). Double-precision geometry uses the openNURBS types; these exist
// beside them and convert from them.
//
// Plain values; copies copy the components; a default-constructed vector or
// matrix is all zeros. Matrix storage follows OpenGL: m[i] is column i of the
// mathematical matrix acting on column vectors (element j of m[i] is row j,
// column i), so the 16 floats of a matrix44 are in the order glLoadMatrixf
// takes and an affine transform's translation is m[3]. Arithmetic is in
// float, except where an intermediate can leave the float range or cancel
// while the result cannot: lengths and normalisation (sums of squares), cross
// products and the 2x2 inverse (its determinant) are computed in double and
// rounded to float once. Nothing here throws or allocates; values may be
// shared between threads that only read them.
//
// Inversion: the 3x3 and 4x4 inverses are Gauss-Jordan elimination with
// partial pivoting, the 2x2 inverse the adjugate over the determinant. A
// matrix counts as singular when a pivot (or the 2x2 determinant) is exactly
// zero or not finite, or when the inverse overflows; it then becomes the
// identity and the optional flag `invertible` is set to false (true after a
// successful inversion). A nearly singular matrix inverts to large values.
#pragma once

#include <cstdio>

class ON_3dPoint;
class ON_3dVector;
class ON_Color;

namespace Vy {

struct vector2 {
    float x = 0.0f;
    float y = 0.0f;

    vector2() = default;
    vector2(float x0, float y0) : x(x0), y(y0) {}

    // Component i (0 or 1), no range check.
    float& operator[](unsigned i) { return (&x)[i]; }
    const float& operator[](unsigned i) const { return (&x)[i]; }

    void set(float x0, float y0);
    vector2& operator+=(const vector2& v);
    vector2& operator-=(const vector2& v);
    vector2& operator*=(float s);
    // A true division by s (no reciprocal).
    vector2& operator/=(float s);
    float length() const;
    float lengthSqr() const;
    // Divides by the length; a zero vector stays zero.
    vector2& normalize();
    // Every component compares equal to 0 (no tolerance; NaN is not zero).
    bool isZero() const;
    // "<indent>vector2: <x, y>" and a newline.
    void fprint(FILE* file, const char* indent) const;

    bool operator==(const vector2& v) const { return x == v.x && y == v.y; }
    bool operator!=(const vector2& v) const { return !(*this == v); }
};

struct vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    vector3() = default;
    vector3(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}
    explicit vector3(const ON_3dPoint& p);
    explicit vector3(const ON_3dVector& v);
    // (x, y, 0).
    explicit vector3(const vector2& v) : x(v.x), y(v.y), z(0.0f) {}
    vector3& operator=(const vector2& v);

    // Component i (0 to 2), no range check.
    float& operator[](unsigned i) { return (&x)[i]; }
    const float& operator[](unsigned i) const { return (&x)[i]; }

    void set(float x0, float y0, float z0);
    vector3& operator+=(const vector3& v);
    vector3& operator-=(const vector3& v);
    vector3& operator*=(float s);
    vector3& operator/=(float s);
    float length() const;
    float lengthSqr() const;
    vector3& normalize();
    bool isZero() const;
    // "<indent>vector3: <x, y, z>" and a newline.
    void fprint(FILE* file, const char* indent) const;

    bool operator==(const vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const vector3& v) const { return !(*this == v); }
};

struct vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    vector4() = default;
    vector4(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}
    // (x, y, 0, 0).
    explicit vector4(const vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
    // (x, y, z, 0).
    explicit vector4(const vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    // The colour's fractions red, green, blue and alpha (ON_Color's alpha
    // byte as it is).
    explicit vector4(const ON_Color& c);
    vector4& operator=(const vector2& v);
    vector4& operator=(const vector3& v);

    // 0 gives x, 1 y, 2 z, every other index w.
    float& operator[](unsigned i) { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    const float& operator[](unsigned i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }

    void set(float x0, float y0, float z0, float w0);
    vector4& operator+=(const vector4& v);
    vector4& operator-=(const vector4& v);
    vector4& operator*=(float s);
    vector4& operator/=(float s);
    float length() const;
    float lengthSqr() const;
    vector4& normalize();
    bool isZero() const;
    // "<indent>vector4: <x, y, z, w>" and a newline.
    void fprint(FILE* file, const char* indent) const;

    // Exact comparison of the four floats.
    bool operator==(const vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const vector4& v) const { return !(*this == v); }
};

struct matrix22 {
    vector2 m[2];

    matrix22() = default;
    matrix22(const vector2& a, const vector2& b) : m{a, b} {}

    // Stored vector (column) i, no range check.
    vector2& operator[](unsigned i) { return m[i]; }
    const vector2& operator[](unsigned i) const { return m[i]; }

    // m00*m11 - m01*m10 (mathematical rows and columns).
    float determinant() const;
    // (1/d) * adjugate; the identity when singular (see the file comment).
    matrix22& invert(bool* invertible = nullptr);
};

struct matrix33 {
    vector3 m[3];

    matrix33() = default;
    matrix33(const vector3& a, const vector3& b, const vector3& c) : m{a, b, c} {}
    // Every element s (not a scaled identity).
    explicit matrix33(float s);

    vector3& operator[](unsigned i) { return m[i]; }
    const vector3& operator[](unsigned i) const { return m[i]; }

    matrix33& operator+=(const matrix33& b);
    matrix33& operator-=(const matrix33& b);
    matrix33& operator*=(float s);
    // *this = A * B with A this matrix and B the argument (B applied first);
    // multiplying a matrix by itself is correct.
    matrix33& operator*=(const matrix33& b);
    matrix33& identity();
    matrix33& transpose();
    matrix33& invert(bool* invertible = nullptr);
    // "<indent>matrix33:" then the three mathematical rows, each as a
    // vector3 line prefixed with a tab.
    void fprint(FILE* file, const char* indent) const;
};

struct matrix44 {
    vector4 m[4];

    matrix44() = default;
    matrix44(const vector4& a, const vector4& b, const vector4& c, const vector4& d) : m{a, b, c, d} {}
    explicit matrix44(float s);
    // The 3x3 block with (0, 0, 0, 1) as stored vector 3 and w = 0 in the
    // others.
    explicit matrix44(const matrix33& a);
    matrix44& operator=(const matrix33& a);

    // Column i, no range check.
    vector4& operator[](unsigned i) { return m[i]; }
    const vector4& operator[](unsigned i) const { return m[i]; }

    matrix44& operator+=(const matrix44& b);
    matrix44& operator-=(const matrix44& b);
    matrix44& operator*=(float s);
    matrix44& operator*=(const matrix44& b);
    matrix44& identity();
    matrix44& transpose();
    matrix44& invert(bool* invertible = nullptr);
    // "<indent>matrix44:" then the four mathematical rows as vector4 lines
    // prefixed with a tab.
    void fprint(FILE* file, const char* indent) const;
};

// tol * tol > |a - b|^2 (strict: NearlyEquals(a, a, 0) is false).
bool NearlyEquals(const vector2& a, const vector2& b, float tol);
bool NearlyEquals(const vector3& a, const vector3& b, float tol);
bool NearlyEquals(const vector4& a, const vector4& b, float tol);

// Normalised copies; a zero vector gives a zero vector.
vector2 Normalized(const vector2& v);
vector3 Normalized(const vector3& v);
vector4 Normalized(const vector4& v);

// a x b, right-handed.
vector3 CrossProduct(const vector3& a, const vector3& b);
float DotProduct(const vector2& a, const vector2& b);
float DotProduct(const vector3& a, const vector3& b);
float DotProduct(const vector4& a, const vector4& b);

// (x/w, y/w, z/w) with no test of w.
vector3 ConvertToVector3(const vector4& v);
// (x, y, z, 1).
vector4 ConvertToVector4(const vector3& v);

matrix22 LoadIdentityMatrix22();
matrix44 IdentityMatrix44();
// The inverse of a copy (see matrix44::invert).
matrix44 InvertMatrix44(const matrix44& m, bool* invertible = nullptr);
matrix44 TransposeMatrix44(const matrix44& m);

} // namespace Vy
