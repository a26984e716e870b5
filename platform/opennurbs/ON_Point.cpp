#include "platform/opennurbs/ON_Point.h"

#include "platform/opennurbs/ON_Xform.h"

#include <cmath>

namespace {

// Length of (a, b, c) scaled by the largest component so that squares of
// huge coordinates cannot overflow and tiny ones cannot underflow to zero.
double ScaledLength3(double a, double b, double c)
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

double ScaledLength2(double a, double b)
{
    return ScaledLength3(a, b, 0.0);
}

} // namespace

const ON_2dPoint ON_2dPoint::Origin(0.0, 0.0);
const ON_2dPoint ON_2dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_2dVector ON_2dVector::ZeroVector(0.0, 0.0);
const ON_2dVector ON_2dVector::XAxis(1.0, 0.0);
const ON_2dVector ON_2dVector::YAxis(0.0, 1.0);
const ON_3dPoint ON_3dPoint::Origin(0.0, 0.0, 0.0);
const ON_3dPoint ON_3dPoint::UnsetPoint(ON_UNSET_VALUE, ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_3dVector ON_3dVector::ZeroVector(0.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::XAxis(1.0, 0.0, 0.0);
const ON_3dVector ON_3dVector::YAxis(0.0, 1.0, 0.0);
const ON_3dVector ON_3dVector::ZAxis(0.0, 0.0, 1.0);

// ---------------------------------------------------------------- ON_2dPoint

ON_2dPoint::ON_2dPoint(const ON_3dPoint& p) : x(p.x), y(p.y) {}
ON_2dPoint::ON_2dPoint(const ON_2dVector& v) : x(v.x), y(v.y) {}

ON_2dPoint& ON_2dPoint::operator+=(const ON_2dVector& v)
{
    x += v.x;
    y += v.y;
    return *this;
}

ON_2dPoint& ON_2dPoint::operator-=(const ON_2dVector& v)
{
    x -= v.x;
    y -= v.y;
    return *this;
}

ON_2dPoint ON_2dPoint::operator+(const ON_2dVector& v) const { return {x + v.x, y + v.y}; }
ON_2dPoint ON_2dPoint::operator-(const ON_2dVector& v) const { return {x - v.x, y - v.y}; }
ON_2dVector ON_2dPoint::operator-(const ON_2dPoint& p) const { return {x - p.x, y - p.y}; }

double ON_2dPoint::DistanceTo(const ON_2dPoint& p) const
{
    return ScaledLength2(p.x - x, p.y - y);
}

void ON_2dPoint::Transform(const ON_Xform& xform)
{
    const auto& m = xform.m_xform;
    double w = m[3][0] * x + m[3][1] * y + m[3][3];
    w = (w != 0.0) ? 1.0 / w : 1.0;
    const double xx = w * (m[0][0] * x + m[0][1] * y + m[0][3]);
    const double yy = w * (m[1][0] * x + m[1][1] * y + m[1][3]);
    x = xx;
    y = yy;
}

// --------------------------------------------------------------- ON_2dVector

ON_2dVector::ON_2dVector(const ON_3dVector& v) : x(v.x), y(v.y) {}

double ON_2dVector::Length() const { return ScaledLength2(x, y); }

bool ON_2dVector::Unitize()
{
    ON_3dVector v(x, y, 0.0);
    const bool ok = v.Unitize();
    x = v.x;
    y = v.y;
    return ok;
}

ON_2dVector ON_2dVector::UnitVector() const
{
    ON_2dVector u(*this);
    u.Unitize();
    return u;
}

bool ON_2dVector::IsTiny(double tiny_tol) const
{
    return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol;
}

bool ON_2dVector::PerpendicularTo(const ON_2dVector& v)
{
    x = -v.y;
    y = v.x;
    return x != 0.0 || y != 0.0;
}

void ON_2dVector::Transform(const ON_Xform& xform)
{
    const auto& m = xform.m_xform;
    const double xx = m[0][0] * x + m[0][1] * y;
    const double yy = m[1][0] * x + m[1][1] * y;
    x = xx;
    y = yy;
}

// ---------------------------------------------------------------- ON_3dPoint

ON_3dPoint::ON_3dPoint(const ON_4dPoint& p)
{
    const double s = (p.w != 1.0 && p.w != 0.0) ? 1.0 / p.w : 1.0;
    x = s * p.x;
    y = s * p.y;
    z = s * p.z;
}

ON_3dPoint::ON_3dPoint(const ON_3fPoint& p) : x(p.x), y(p.y), z(p.z) {}
ON_3dPoint::ON_3dPoint(const ON_3dVector& v) : x(v.x), y(v.y), z(v.z) {}

ON_3dPoint& ON_3dPoint::operator+=(const ON_3dVector& v)
{
    x += v.x;
    y += v.y;
    z += v.z;
    return *this;
}

ON_3dPoint& ON_3dPoint::operator-=(const ON_3dVector& v)
{
    x -= v.x;
    y -= v.y;
    z -= v.z;
    return *this;
}

ON_3dPoint ON_3dPoint::operator+(const ON_3dVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
ON_3dPoint ON_3dPoint::operator-(const ON_3dVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
ON_3dVector ON_3dPoint::operator-(const ON_3dPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }
double ON_3dPoint::operator*(const ON_3dVector& v) const { return x * v.x + y * v.y + z * v.z; }

double ON_3dPoint::DistanceTo(const ON_3dPoint& p) const
{
    return ScaledLength3(p.x - x, p.y - y, p.z - z);
}

double ON_3dPoint::MaximumCoordinate() const
{
    return std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
}

void ON_3dPoint::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// --------------------------------------------------------------- ON_3dVector

ON_3dVector::ON_3dVector(const ON_3fVector& v) : x(v.x), y(v.y), z(v.z) {}

double ON_3dVector::Length() const { return ScaledLength3(x, y, z); }

bool ON_3dVector::Unitize()
{
    double d = Length();
    if (std::isfinite(d)) {
        if (d > ON_DBL_MIN) {
            x /= d;
            y /= d;
            z /= d;
            return true;
        }
        if (d > 0.0) {
            // Denormal length: scale up by 2^1023 first so that the
            // division does not lose every significant bit.
            constexpr double up = 8.9884656743115795386465259539451e+307;
            const ON_3dVector big(x * up, y * up, z * up);
            d = big.Length();
            if (std::isfinite(d) && d > ON_DBL_MIN) {
                x = big.x / d;
                y = big.y / d;
                z = big.z / d;
                return true;
            }
        }
    }
    x = y = z = 0.0;
    return false;
}

ON_3dVector ON_3dVector::UnitVector() const
{
    ON_3dVector u(*this);
    u.Unitize();
    return u;
}

bool ON_3dVector::IsTiny(double tiny_tol) const
{
    return std::fabs(x) <= tiny_tol && std::fabs(y) <= tiny_tol && std::fabs(z) <= tiny_tol;
}

bool ON_3dVector::PerpendicularTo(const ON_3dVector& v)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);
    // Ties are broken exactly as openNURBS breaks them; a different choice
    // would turn planes made from a normal (ON_Plane(point, normal)) about
    // their axis.
    double r[3] = {0.0, 0.0, 0.0};
    double lead = 0.0;
    if (ay > ax) {
        if (az > ay) {
            r[1] = v.z;
            r[2] = -v.y;
            lead = v.z;
        } else if (az >= ax) {
            r[2] = v.y;
            r[1] = -v.z;
            lead = v.y;
        } else {
            r[0] = v.y;
            r[1] = -v.x;
            lead = v.y;
        }
    } else if (az > ax) {
        r[0] = v.z;
        r[2] = -v.x;
        lead = v.z;
    } else if (az > ay) {
        r[2] = v.x;
        r[0] = -v.z;
        lead = v.x;
    } else {
        r[1] = v.x;
        r[0] = -v.y;
        lead = v.x;
    }
    x = r[0];
    y = r[1];
    z = r[2];
    return lead != 0.0;
}

bool ON_3dVector::PerpendicularTo(const ON_3dPoint& P0, const ON_3dPoint& P1, const ON_3dPoint& P2)
{
    x = y = z = 0.0;
    const ON_3dVector e0 = P2 - P1;
    const ON_3dVector e1 = P0 - P2;
    const ON_3dVector e2 = P1 - P0;
    ON_3dVector n[3] = {ON_CrossProduct(e1, e2), ON_CrossProduct(e2, e0), ON_CrossProduct(e0, e1)};
    for (ON_3dVector& ni : n) {
        if (!ni.Unitize())
            return false;
    }
    const double s0 = 1.0 / e0.Length();
    const double s1 = 1.0 / e1.Length();
    const double s2 = 1.0 / e2.Length();
    // Each candidate should be perpendicular to all three edges; keep the one
    // that is, in rounding, the most so.
    double err[3];
    for (int i = 0; i < 3; ++i)
        err[i] = s0 * std::fabs(n[i] * e0) + s1 * std::fabs(n[i] * e1) + s2 * std::fabs(n[i] * e2);
    int best = 0;
    if (err[0] <= err[1])
        best = (err[0] <= err[2]) ? 0 : 2;
    else
        best = (err[1] <= err[2]) ? 1 : 2;
    *this = n[best];
    return true;
}

void ON_3dVector::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// ---------------------------------------------------------------- ON_4dPoint

double ON_4dPoint::operator[](int i) const
{
    return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
}

double& ON_4dPoint::operator[](int i)
{
    return i <= 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
}

void ON_4dPoint::Transform(const ON_Xform& xform)
{
    *this = xform * *this;
}

// ----------------------------------------------------------- float versions

ON_3fPoint::ON_3fPoint(const ON_3dPoint& p)
    : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z))
{
}

ON_3fPoint ON_3fPoint::operator+(const ON_3fVector& v) const { return {x + v.x, y + v.y, z + v.z}; }
ON_3fPoint ON_3fPoint::operator-(const ON_3fVector& v) const { return {x - v.x, y - v.y, z - v.z}; }
ON_3fVector ON_3fPoint::operator-(const ON_3fPoint& p) const { return {x - p.x, y - p.y, z - p.z}; }

double ON_3fPoint::DistanceTo(const ON_3fPoint& p) const
{
    return ON_3dPoint(*this).DistanceTo(ON_3dPoint(p));
}

bool ON_3fPoint::IsValid() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

void ON_3fPoint::Transform(const ON_Xform& xform)
{
    *this = ON_3fPoint(xform * ON_3dPoint(*this));
}

ON_3fVector::ON_3fVector(const ON_3dVector& v)
    : x(static_cast<float>(v.x)), y(static_cast<float>(v.y)), z(static_cast<float>(v.z))
{
}

double ON_3fVector::Length() const { return ScaledLength3(x, y, z); }

bool ON_3fVector::Unitize()
{
    ON_3dVector v(*this);
    const bool ok = v.Unitize();
    *this = ON_3fVector(v);
    return ok;
}

bool ON_3fVector::IsValid() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

void ON_3fVector::Transform(const ON_Xform& xform)
{
    *this = ON_3fVector(xform * ON_3dVector(*this));
}

// ------------------------------------------------------------ free functions

ON_2dPoint operator*(double d, const ON_2dPoint& p) { return p * d; }
ON_2dVector operator*(double d, const ON_2dVector& v) { return v * d; }
ON_3dPoint operator*(double d, const ON_3dPoint& p) { return p * d; }
ON_3dVector operator*(double d, const ON_3dVector& v) { return v * d; }
ON_4dPoint operator*(double d, const ON_4dPoint& p) { return p * d; }
ON_3fVector operator*(float d, const ON_3fVector& v) { return v * d; }

ON_3dVector ON_CrossProduct(const ON_3dVector& a, const ON_3dVector& b)
{
    return {a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - b.x * a.y};
}

double ON_CrossProduct(const ON_2dVector& a, const ON_2dVector& b)
{
    return a.x * b.y - a.y * b.x;
}

double ON_DotProduct(const ON_3dVector& a, const ON_3dVector& b) { return a * b; }
double ON_DotProduct(const ON_2dVector& a, const ON_2dVector& b) { return a * b; }

namespace {

bool IsOrthogonalFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z)
{
    if (!X.IsValid() || !Y.IsValid() || !Z.IsValid())
        return false;
    double lx = X.Length();
    double ly = Y.Length();
    double lz = Z.Length();
    if (lx <= ON_SQRT_EPSILON || ly <= ON_SQRT_EPSILON || lz <= ON_SQRT_EPSILON)
        return false;
    lx = 1.0 / lx;
    ly = 1.0 / ly;
    lz = 1.0 / lz;
    const double xy = (X * Y) * lx * ly;
    const double yz = (Y * Z) * ly * lz;
    const double zx = (Z * X) * lz * lx;
    if (std::fabs(xy) <= ON_SQRT_EPSILON && std::fabs(yz) <= ON_SQRT_EPSILON && std::fabs(zx) <= ON_SQRT_EPSILON)
        return true;
    // Between ON_SQRT_EPSILON and 2^-16 the cosines alone are not decisive
    // for long vectors; check that each cross product is (nearly) the third
    // axis instead.
    constexpr double coarse = 0.0000152587890625;
    if (std::fabs(xy) >= coarse || std::fabs(yz) >= coarse || std::fabs(zx) >= coarse)
        return false;
    if (std::fabs(std::fabs((ON_CrossProduct(X, Y) * (lx * ly)) * Z * lz) - 1.0) > ON_SQRT_EPSILON)
        return false;
    if (std::fabs(std::fabs((ON_CrossProduct(Y, Z) * (ly * lz)) * X * lx) - 1.0) > ON_SQRT_EPSILON)
        return false;
    if (std::fabs(std::fabs((ON_CrossProduct(Z, X) * (lz * lx)) * Y * ly) - 1.0) > ON_SQRT_EPSILON)
        return false;
    return true;
}

} // namespace

bool ON_IsRightHandFrame(const ON_3dVector& X, const ON_3dVector& Y, const ON_3dVector& Z)
{
    if (!IsOrthogonalFrame(X, Y, Z))
        return false;
    if (std::fabs(X.Length() - 1.0) > ON_SQRT_EPSILON || std::fabs(Y.Length() - 1.0) > ON_SQRT_EPSILON ||
        std::fabs(Z.Length() - 1.0) > ON_SQRT_EPSILON)
        return false;
    return ON_CrossProduct(X, Y) * Z > ON_SQRT_EPSILON;
}
