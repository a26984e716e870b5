// Points and vectors of the openNURBS value layer: ON_2dPoint, ON_3dPoint,
// ON_4dPoint (homogeneous), ON_2dVector, ON_3dVector and the float forms
// ON_3fPoint, ON_3fVector, with ON_CrossProduct and ON_DotProduct.
//
// Plain values with public coordinates; a default-constructed point or vector
// is all zeros. Points and vectors are distinct types as in openNURBS:
// point - point is a vector, point + vector is a point, and a transformation
// moves a point (homogeneous, with the w divide) but only turns a vector (the
// linear 3x3 part). Comparison operators are exact; operator< is dictionary
// order (x, then y, then z). operator[] clamps its index into range, as
// openNURBS does. No member throws; values are safe to share between threads
// when nobody writes them.
#pragma once

#include <cmath>

#include "platform/opennurbs/ON_Defines.h"

class ON_Xform;
class ON_2dVector;
class ON_3dVector;
class ON_3dPoint;
class ON_4dPoint;
class ON_3fPoint;
class ON_3fVector;

class ON_2dPoint {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr ON_2dPoint() = default;
    constexpr ON_2dPoint(double xx, double yy) : x(xx), y(yy) {}
    explicit ON_2dPoint(const ON_3dPoint& p); // drops z
    explicit ON_2dPoint(const ON_2dVector& v);

    static const ON_2dPoint Origin;
    static const ON_2dPoint UnsetPoint;

    double operator[](int i) const { return i <= 0 ? x : y; }
    double& operator[](int i) { return i <= 0 ? x : y; }

    ON_2dPoint& operator+=(const ON_2dVector& v);
    ON_2dPoint& operator-=(const ON_2dVector& v);
    ON_2dPoint& operator*=(double d) { x *= d; y *= d; return *this; }
    ON_2dPoint& operator/=(double d) { return *this *= 1.0 / d; }

    ON_2dPoint operator+(const ON_2dVector& v) const;
    ON_2dPoint operator+(const ON_2dPoint& p) const { return {x + p.x, y + p.y}; }
    ON_2dPoint operator-(const ON_2dVector& v) const;
    ON_2dVector operator-(const ON_2dPoint& p) const;
    ON_2dPoint operator*(double d) const { return {x * d, y * d}; }
    ON_2dPoint operator/(double d) const { return *this * (1.0 / d); }

    bool operator==(const ON_2dPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const ON_2dPoint& p) const { return !(*this == p); }
    bool operator<(const ON_2dPoint& p) const { return x < p.x || (x == p.x && y < p.y); }

    double DistanceTo(const ON_2dPoint& p) const;
    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y); }
    bool IsZero() const { return x == 0.0 && y == 0.0; }
    // Applies the transformation to (x, y, 0, 1) and divides by w.
    void Transform(const ON_Xform& xform);
};

class ON_2dVector {
public:
    double x = 0.0;
    double y = 0.0;

    constexpr ON_2dVector() = default;
    constexpr ON_2dVector(double xx, double yy) : x(xx), y(yy) {}
    explicit ON_2dVector(const ON_2dPoint& p) : x(p.x), y(p.y) {}
    explicit ON_2dVector(const ON_3dVector& v); // drops z

    static const ON_2dVector ZeroVector;
    static const ON_2dVector XAxis;
    static const ON_2dVector YAxis;

    double operator[](int i) const { return i <= 0 ? x : y; }
    double& operator[](int i) { return i <= 0 ? x : y; }

    ON_2dVector operator-() const { return {-x, -y}; }
    ON_2dVector& operator+=(const ON_2dVector& v) { x += v.x; y += v.y; return *this; }
    ON_2dVector& operator-=(const ON_2dVector& v) { x -= v.x; y -= v.y; return *this; }
    ON_2dVector& operator*=(double d) { x *= d; y *= d; return *this; }
    ON_2dVector& operator/=(double d) { return *this *= 1.0 / d; }
    ON_2dVector operator+(const ON_2dVector& v) const { return {x + v.x, y + v.y}; }
    ON_2dVector operator-(const ON_2dVector& v) const { return {x - v.x, y - v.y}; }
    ON_2dVector operator*(double d) const { return {x * d, y * d}; }
    ON_2dVector operator/(double d) const { return *this * (1.0 / d); }
    double operator*(const ON_2dVector& v) const { return x * v.x + y * v.y; } // dot product

    bool operator==(const ON_2dVector& v) const { return x == v.x && y == v.y; }
    bool operator!=(const ON_2dVector& v) const { return !(*this == v); }
    bool operator<(const ON_2dVector& v) const { return x < v.x || (x == v.x && y < v.y); }

    double Length() const;
    double LengthSquared() const { return x * x + y * y; }
    // Scales to length 1. A zero (or non-finite) vector becomes zero and
    // false is returned.
    bool Unitize();
    ON_2dVector UnitVector() const;
    void Reverse() { x = -x; y = -y; }
    bool IsZero() const { return x == 0.0 && y == 0.0; }
    bool IsTiny(double tiny_tol = ON_ZERO_TOLERANCE) const;
    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y); }
    // Sets this to v turned a quarter turn counter-clockwise, (-v.y, v.x).
    // False when v is zero.
    bool PerpendicularTo(const ON_2dVector& v);
    // Applies the linear 2x2 part of the transformation.
    void Transform(const ON_Xform& xform);
};

class ON_3dPoint {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr ON_3dPoint() = default;
    constexpr ON_3dPoint(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    ON_3dPoint(const ON_2dPoint& p) : x(p.x), y(p.y), z(0.0) {}
    // Euclidean point of a homogeneous one; w = 0 is taken as w = 1.
    ON_3dPoint(const ON_4dPoint& p);
    ON_3dPoint(const ON_3fPoint& p);
    explicit ON_3dPoint(const ON_3dVector& v);

    static const ON_3dPoint Origin;
    static const ON_3dPoint UnsetPoint;

    double operator[](int i) const { return i <= 0 ? x : (i >= 2 ? z : y); }
    double& operator[](int i) { return i <= 0 ? x : (i >= 2 ? z : y); }

    ON_3dPoint& operator+=(const ON_3dVector& v);
    ON_3dPoint& operator-=(const ON_3dVector& v);
    ON_3dPoint& operator*=(double d) { x *= d; y *= d; z *= d; return *this; }
    ON_3dPoint& operator/=(double d) { return *this *= 1.0 / d; }

    ON_3dPoint operator+(const ON_3dVector& v) const;
    // Affine sums such as 0.5*(P + Q) need point + point.
    ON_3dPoint operator+(const ON_3dPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
    ON_3dPoint operator-(const ON_3dVector& v) const;
    ON_3dVector operator-(const ON_3dPoint& p) const;
    ON_3dPoint operator*(double d) const { return {x * d, y * d, z * d}; }
    ON_3dPoint operator/(double d) const { return *this * (1.0 / d); }
    double operator*(const ON_3dVector& v) const; // dot product with the coordinates

    bool operator==(const ON_3dPoint& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const ON_3dPoint& p) const { return !(*this == p); }
    bool operator<(const ON_3dPoint& p) const
    {
        return x < p.x || (x == p.x && (y < p.y || (y == p.y && z < p.z)));
    }

    double DistanceTo(const ON_3dPoint& p) const;
    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    // Largest absolute coordinate.
    double MaximumCoordinate() const;
    // Applies the transformation to (x, y, z, 1) and divides by the
    // resulting w (no divide when w is 0), as ON_Xform * ON_3dPoint does.
    void Transform(const ON_Xform& xform);
};

class ON_3dVector {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr ON_3dVector() = default;
    constexpr ON_3dVector(double xx, double yy, double zz) : x(xx), y(yy), z(zz) {}
    ON_3dVector(const ON_2dVector& v) : x(v.x), y(v.y), z(0.0) {}
    ON_3dVector(const ON_3fVector& v);
    explicit ON_3dVector(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z) {}

    static const ON_3dVector ZeroVector;
    static const ON_3dVector XAxis;
    static const ON_3dVector YAxis;
    static const ON_3dVector ZAxis;

    double operator[](int i) const { return i <= 0 ? x : (i >= 2 ? z : y); }
    double& operator[](int i) { return i <= 0 ? x : (i >= 2 ? z : y); }

    ON_3dVector operator-() const { return {-x, -y, -z}; }
    ON_3dVector& operator+=(const ON_3dVector& v) { x += v.x; y += v.y; z += v.z; return *this; }
    ON_3dVector& operator-=(const ON_3dVector& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    ON_3dVector& operator*=(double d) { x *= d; y *= d; z *= d; return *this; }
    ON_3dVector& operator/=(double d) { return *this *= 1.0 / d; }
    ON_3dVector operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ON_3dPoint operator+(const ON_3dPoint& p) const { return {x + p.x, y + p.y, z + p.z}; }
    ON_3dVector operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ON_3dVector operator*(double d) const { return {x * d, y * d, z * d}; }
    ON_3dVector operator/(double d) const { return *this * (1.0 / d); }
    double operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; } // dot product

    bool operator==(const ON_3dVector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const ON_3dVector& v) const { return !(*this == v); }
    bool operator<(const ON_3dVector& v) const
    {
        return x < v.x || (x == v.x && (y < v.y || (y == v.y && z < v.z)));
    }

    // Euclidean length, computed without overflow for huge coordinates.
    double Length() const;
    double LengthSquared() const { return x * x + y * y + z * z; }
    // Scales to length 1, also for denormal lengths. A zero (or non-finite)
    // vector becomes zero and false is returned.
    bool Unitize();
    ON_3dVector UnitVector() const;
    void Reverse() { x = -x; y = -y; z = -z; }
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }
    bool IsTiny(double tiny_tol = ON_ZERO_TOLERANCE) const;
    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z); }

    // Sets this to a vector perpendicular to v, chosen exactly as openNURBS
    // chooses it: the two largest coordinates of v (by absolute value) are
    // swapped, one of them negated, and the third coordinate set to zero. The
    // result is not unitised. False when v is zero.
    bool PerpendicularTo(const ON_3dVector& v);
    // Sets this to the unit normal of the triangle P0, P1, P2 (right-hand
    // order), taking the most accurate of the three edge cross products.
    // False (and zero) for a degenerate triangle.
    bool PerpendicularTo(const ON_3dPoint& P0, const ON_3dPoint& P1, const ON_3dPoint& P2);

    // Applies the linear 3x3 part of the transformation (no translation,
    // no w divide).
    void Transform(const ON_Xform& xform);
};

class ON_4dPoint {
public:
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 0.0;

    constexpr ON_4dPoint() = default;
    constexpr ON_4dPoint(double xx, double yy, double zz, double ww) : x(xx), y(yy), z(zz), w(ww) {}
    // (x, y, z, 1).
    ON_4dPoint(const ON_3dPoint& p) : x(p.x), y(p.y), z(p.z), w(1.0) {}

    double operator[](int i) const;
    double& operator[](int i);

    ON_4dPoint operator+(const ON_4dPoint& p) const { return {x + p.x, y + p.y, z + p.z, w + p.w}; }
    ON_4dPoint operator-(const ON_4dPoint& p) const { return {x - p.x, y - p.y, z - p.z, w - p.w}; }
    ON_4dPoint operator*(double d) const { return {x * d, y * d, z * d, w * d}; }

    bool operator==(const ON_4dPoint& p) const { return x == p.x && y == p.y && z == p.z && w == p.w; }
    bool operator!=(const ON_4dPoint& p) const { return !(*this == p); }

    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z) && ON_IsValid(w); }
    // Full 4x4 product, no divide.
    void Transform(const ON_Xform& xform);
};

class ON_3fPoint {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr ON_3fPoint() = default;
    constexpr ON_3fPoint(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // Narrowing to float is explicit.
    explicit ON_3fPoint(const ON_3dPoint& p);

    float operator[](int i) const { return i <= 0 ? x : (i >= 2 ? z : y); }
    float& operator[](int i) { return i <= 0 ? x : (i >= 2 ? z : y); }

    ON_3fPoint operator+(const ON_3fVector& v) const;
    ON_3fPoint operator-(const ON_3fVector& v) const;
    ON_3fVector operator-(const ON_3fPoint& p) const;
    ON_3fPoint operator*(float d) const { return {x * d, y * d, z * d}; }
    ON_3fPoint operator/(float d) const { return {x / d, y / d, z / d}; }

    bool operator==(const ON_3fPoint& p) const { return x == p.x && y == p.y && z == p.z; }
    bool operator!=(const ON_3fPoint& p) const { return !(*this == p); }
    bool operator<(const ON_3fPoint& p) const
    {
        return x < p.x || (x == p.x && (y < p.y || (y == p.y && z < p.z)));
    }

    double DistanceTo(const ON_3fPoint& p) const;
    bool IsValid() const;
    // Transforms in double precision and rounds back.
    void Transform(const ON_Xform& xform);
};

class ON_3fVector {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr ON_3fVector() = default;
    constexpr ON_3fVector(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    // Narrowing to float is explicit.
    explicit ON_3fVector(const ON_3dVector& v);

    float operator[](int i) const { return i <= 0 ? x : (i >= 2 ? z : y); }
    float& operator[](int i) { return i <= 0 ? x : (i >= 2 ? z : y); }

    ON_3fVector operator-() const { return {-x, -y, -z}; }
    ON_3fVector operator+(const ON_3fVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
    ON_3fVector operator-(const ON_3fVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
    ON_3fVector operator*(float d) const { return {x * d, y * d, z * d}; }
    ON_3fVector operator/(float d) const { return {x / d, y / d, z / d}; }
    float operator*(const ON_3fVector& v) const { return x * v.x + y * v.y + z * v.z; } // dot product

    bool operator==(const ON_3fVector& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const ON_3fVector& v) const { return !(*this == v); }
    bool operator<(const ON_3fVector& v) const
    {
        return x < v.x || (x == v.x && (y < v.y || (y == v.y && z < v.z)));
    }

    double Length() const;
    // Unitises in double precision; a zero vector stays zero and false is
    // returned.
    bool Unitize();
    void Reverse() { x = -x; y = -y; z = -z; }
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool IsValid() const;
    // Applies the linear 3x3 part in double precision and rounds back.
    void Transform(const ON_Xform& xform);
};

// ------------------------------------------------------------------------
// The arithmetic, inline: every point-to-mesh measurement runs through it.

namespace ON_PointDetail {

// Length of (a, b, c) scaled by the largest component so that squares of
// huge coordinates cannot overflow and tiny ones cannot underflow to zero.
inline double ScaledLength3(double a, double b, double c)
{
    a = std::fabs(a);
    b = std::fabs(b);
    c = std::fabs(c);
    double big = a;
    double s1 = b;
    double s2 = c;
    if (b >= a && b >= c) {
        big = b;
        s1 = a;
    } else if (c >= a && c >= b) {
        big = c;
        s2 = a;
    }
    if (big > ON_DBL_MIN) {
        s1 /= big;
        s2 /= big;
        return big * std::sqrt(1.0 + s1 * s1 + s2 * s2);
    }
    // Denormal or zero: the largest component is the best estimate.
    return (big > 0.0 && std::isfinite(big)) ? big : 0.0;
}

} // namespace ON_PointDetail

inline ON_2dPoint::ON_2dPoint(const ON_3dPoint& p) : x(p.x), y(p.y) {}
inline ON_2dPoint::ON_2dPoint(const ON_2dVector& v) : x(v.x), y(v.y) {}
inline ON_2dPoint& ON_2dPoint::operator+=(const ON_2dVector& v)
{
    x += v.x;
    y += v.y;
    return *this;
}
inline ON_2dPoint& ON_2dPoint::operator-=(const ON_2dVector& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}
inline ON_2dPoint ON_2dPoint::operator+(const ON_2dVector& v) const { return {x + v.x, y + v.y}; }
inline ON_2dPoint ON_2dPoint::operator-(const ON_2dVector& v) const { return {x - v.x, y - v.y}; }
inline ON_2dVector ON_2dPoint::operator-(const ON_2dPoint& p) const { return {x - p.x, y - p.y}; }
inline double ON_2dPoint::DistanceTo(const ON_2dPoint& p) const
{
    return ON_PointDetail::ScaledLength3(p.x - x, p.y - y, 0.0);
}

inline ON_2dVector::ON_2dVector(const ON_3dVector& v) : x(v.x), y(v.y) {}
inline double ON_2dVector::Length() const { return ON_PointDetail::ScaledLength3(x, y, 0.0); }
inline bool ON_2dVector::IsTiny(double tiny_tol) const
{
    return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol;
}

inline ON_3dPoint::ON_3dPoint(const ON_3fPoint& p) : x(p.x), y(p.y), z(p.z) {}
inline ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}
inline ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}
inline ON_3dPoint& ON_3dPoint::operator-=(const ON_3dVector& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}
inline ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
inline ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
inline ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
inline double ON_3dPoint::operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }
inline double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const
{
    return ON_PointDetail::ScaledLength3(p.x - x, p.y - y, p.z - z);
}
inline double ON_3dPoint::MaximumCoordinate() const
{
    return std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
}

inline ON_3dVector::ON_3dVector(const ON_3fVector& v) : x(v.x), y(v.y), z(v.z) {}
inline double ON_3dVector::Length() const { return ON_PointDetail::ScaledLength3(x, y, z); }
inline bool ON_3dVector::IsTiny(double tiny_tol) const
{
    return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol && std::fabs(z) <= tiny_tol;
}

inline double ON_4dPoint::operator[](int i) const { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
inline double& ON_4dPoint::operator[](int i) { return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

inline ON_3fPoint::ON_3fPoint(const ON_3dPoint& p)
    : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z))
{
}
inline ON_3fPoint ON_3fPoint::operator+(const ON_3fVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
inline ON_3fPoint ON_3fPoint::operator-(const ON_3fVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
inline ON_3fVector ON_3fPoint::operator-(const ON_3fPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
inline double ON_3fPoint::DistanceTo(const ON_3fPoint& p) const
{
    return ON_3dPoint(*this).DistanceTo(ON_3dPoint(p));
}
inline bool ON_3fPoint::IsValid() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

inline ON_3fVector::ON_3fVector(const ON_3dVector& v)
    : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
{
}
inline double ON_3fVector::Length() const { return ON_PointDetail::ScaledLength3(x, y, z); }
inline bool ON_3fVector::IsValid() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

inline ON_2dPoint operator*(double d, const ON_2dPoint& p) { return p * d; }
inline ON_2dVector operator*(double d, const ON_2dVector& v) { return v * d; }
inline ON_3dPoint operator*(double d, const ON_3dPoint& p) { return p * d; }
inline ON_3dVector operator*(double d, const ON_3dVector& v) { return v * d; }
inline ON_4dPoint operator*(double d, const ON_4dPoint& p) { return p * d; }
inline ON_3fVector operator*(float d, const ON_3fVector& v) { return v * d; }

inline ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b)
{
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
}
// The z of the 3d product.
inline double ON_CrossProduct(const ON_2dVector& a, const ON_2dVector& b) { return a.x * b.y - a.y * b.x; }
inline double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a * b; }
inline double ON_DotProduct(const ON_2dVector& a, const ON_2dVector& b) { return a * b; }

// True when X, Y, Z are unit length (to ON_SQRT_EPSILON), mutually
// perpendicular and right handed, as a plane's axes must be.
bool ON_IsRightHandFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z);
