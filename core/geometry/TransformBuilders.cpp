/*
 * Builds 4x4 transforms and splits, rejoins and blends rigid ones. Most builders reduce their
 * arguments to plain numbers, pass them to a template that fills a Rows matrix in double or float,
 * and convert that once at the end, so both precisions share one formula. RotationOf and
 * QuaternionOf bypass Rows and work on ON_Xform directly; they must keep the same sign convention,
 * because the compose and decompose functions rely on one undoing the other. Interpol on
 * transforms chains these: decompose both ends, blend the parts, compose the result.
 */
#include "core/geometry/TransformBuilders.h"

#include <cmath>

namespace Vy {

namespace {

// A mathematical 4x4 matrix given row by row, in the precision of its
// builder; converted to ON_Xform or matrix44 at the end.
template <class T>
struct Rows {
    // Starts as all zeros, so each builder writes only its nonzero entries; a builder that needs a
    // 1 in the bottom right corner has to set it itself.
    T a[4][4] = {};

    static Rows Identity()
    {
        Rows r;
        for (int i = 0; i < 4; ++i)
            r.a[i][i] = T(1);
        return r;
    }
};

ON_Xform ToXform(const Rows<double>& r)
{
    ON_Xform x;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            x.m_xform[i][j] = r.a[i][j];
    return x;
}

// The indices swap here because matrix44 takes the column first: the translation in a[0][3] lands
// in m[3][0]. This is the one place where the float builders change storage order.
matrix44 ToMatrix44(const Rows<float>& r)
{
    matrix44 m;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j)
            m[j][i] = r.a[i][j];
    return m;
}

// Depth is mapped so that z = -n gives -1 and z = -f gives +1 after the division by w. With n = 1
// and f = 3, a[2][2] is -2 and a[2][3] is -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 =
// 1.
template <class T>
Rows<T> Frustum(T l, T r, T b, T t, T n, T f)
{
    Rows<T> m;
    m.a[0][0] = T(2) * n / (r - l);
    m.a[0][2] = (r + l) / (r - l);
    m.a[1][1] = T(2) * n / (t - b);
    m.a[1][2] = (t + b) / (t - b);
    m.a[2][2] = -(f + n) / (f - n);
    m.a[2][3] = -T(2) * f * n / (f - n);
    // Puts -z into w, which makes the later division shrink distant points; a[3][3] must stay 0
    // for this.
    m.a[3][2] = T(-1);
    return m;
}

// Each axis is a scale plus a shift onto -1..1, and w stays 1. With l = 0 and r = 4 the x row is
// 0.5 and -1, so x = 0 goes to -1 and x = 4 to 1.
template <class T>
Rows<T> Ortho(T l, T r, T b, T t, T n, T f)
{
    Rows<T> m;
    m.a[0][0] = T(2) / (r - l);
    m.a[0][3] = -(r + l) / (r - l);
    m.a[1][1] = T(2) / (t - b);
    m.a[1][3] = -(t + b) / (t - b);
    m.a[2][2] = T(-2) / (f - n);
    m.a[2][3] = -(f + n) / (f - n);
    m.a[3][3] = T(1);
    return m;
}

// c = cot(half the field of view), computed by the caller in its precision.
template <class T>
Rows<T> Perspective(T c, T aspect, T n, T f)
{
    // Equals Frustum for a rectangle centred on the axis with t = n / c and r = aspect * t, so the
    // two off-centre terms in column 2 vanish.
    Rows<T> m;
    m.a[0][0] = c / aspect;
    m.a[1][1] = c;
    m.a[2][2] = -(n + f) / (f - n);
    m.a[2][3] = -T(2) * f * n / (f - n);
    m.a[3][2] = T(-1);
    return m;
}

constexpr double kPi = 3.141592653589793;

// The float version's rule for a unit vector: times 1/length, or times 0.
vector3 UnitFloat(const vector3& v)
{
    const float length = v.length();
    const float s = length > 0.0f ? 1.0f / length : 0.0f;
    return vector3(v.x * s, v.y * s, v.z * s);
}

// Works on a copy because Unitize changes the vector in place.
ON_3dVector UnitDouble(const ON_3dVector& v)
{
    ON_3dVector u(v);
    u.Unitize();
    return u;
}

// Three components of a vector in either precision.
template <class T, class V>
void Components(const V& v, T out[3])
{
    out[0] = static_cast<T>(v.x);
    out[1] = static_cast<T>(v.y);
    out[2] = static_cast<T>(v.z);
}

template <class T>
void Cross(const T a[3], const T b[3], T out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The rotation with rows s, u and -F, times Translate(-eye).
template <class T>
Rows<T> LookAt(const T e[3], const T F[3], const T s[3], const T u[3])
{
    Rows<T> m;
    for (int j = 0; j < 3; ++j) {
        m.a[0][j] = s[j];
        m.a[1][j] = u[j];
        m.a[2][j] = -F[j];
    }
    // The last column is minus the rotated eye, so the eye lands on the origin; the rows above
    // must be filled first. For an eye at (0, 0, 5) looking at the origin with +y up, row 2 is (0,
    // 0, 1) and its last entry -5, which puts the target at z = -5.
    for (int i = 0; i < 3; ++i)
        m.a[i][3] = -(m.a[i][0] * e[0] + m.a[i][1] * e[1] + m.a[i][2] * e[2]);
    m.a[3][3] = T(1);
    return m;
}

template <class T>
Rows<T> Frame(const T x[3], const T y[3], const T z[3])
{
    Rows<T> m;
    for (int i = 0; i < 3; ++i) {
        m.a[i][0] = x[i];
        m.a[i][1] = y[i];
        m.a[i][2] = z[i];
    }
    m.a[3][3] = T(1);
    return m;
}

// Rodrigues' formula on an axis already normalised by the caller.
template <class T>
Rows<T> Rodrigues(const T a[3], T c, T s)
{
    // The products with k form the symmetric part and the terms with s the antisymmetric part,
    // whose signs set the turning direction. For the axis (0, 0, 1) and a quarter turn, c = 0 and
    // s = 1 give a[1][0] = 1 and a[0][1] = -1, so +x goes to +y.
    const T k = T(1) - c;
    Rows<T> m;
    m.a[0][0] = a[0] * a[0] * k + c;
    m.a[0][1] = a[0] * a[1] * k - a[2] * s;
    m.a[0][2] = a[0] * a[2] * k + a[1] * s;
    m.a[1][0] = a[0] * a[1] * k + a[2] * s;
    m.a[1][1] = a[1] * a[1] * k + c;
    m.a[1][2] = a[1] * a[2] * k - a[0] * s;
    m.a[2][0] = a[0] * a[2] * k - a[1] * s;
    m.a[2][1] = a[1] * a[2] * k + a[0] * s;
    m.a[2][2] = a[2] * a[2] * k + c;
    m.a[3][3] = T(1);
    return m;
}

template <class T>
Rows<T> NamedAxis(char axis, T c, T s)
{
    Rows<T> m;
    m.a[3][3] = T(1);
    switch (axis) {
    case 'X':
    case 'x':
        m.a[0][0] = T(1);
        m.a[1][1] = c;
        m.a[1][2] = -s;
        m.a[2][1] = s;
        m.a[2][2] = c;
        break;
    case 'Y':
    case 'y':
        // The sine signs sit the other way round than for X and Z because a positive turn about y
        // carries +z to +x.
        m.a[0][0] = c;
        m.a[0][2] = s;
        m.a[1][1] = T(1);
        m.a[2][0] = -s;
        m.a[2][2] = c;
        break;
    case 'Z':
    case 'z':
        m.a[0][0] = c;
        m.a[0][1] = -s;
        m.a[1][0] = s;
        m.a[1][1] = c;
        m.a[2][2] = T(1);
        break;
    default:
        break;
    }
    return m;
}

template <class T>
Rows<T> Translation(T x, T y, T z)
{
    Rows<T> m = Rows<T>::Identity();
    m.a[0][3] = x;
    m.a[1][3] = y;
    m.a[2][3] = z;
    return m;
}

// R(q): the transpose of the usual column-vector rotation of q, divided by the
// squared norm (f = 0 for a quaternion whose squared norm is not positive).
ON_Xform RotationOf(const quaternion& q)
{
    // The transposed convention turns the opposite way to RotateRadMatrix for the usual half-angle
    // quaternion. For q = (0, 0, 0.707, 0.707), n is 1 and f is 2, so entry [0][1] is 1 and [1][0]
    // is -1: +x goes to -y. Changing a sign here requires the matching change in QuaternionOf.
    const double n = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // With f = 0 every product drops out and the identity remains, so a zero quaternion causes no
    // division by zero.
    const double f = n > 0.0 ? 2.0 / n : 0.0;
    const double x = q.x;
    const double y = q.y;
    const double z = q.z;
    const double w = q.w;
    ON_Xform m(1.0);
    m.m_xform[0][0] = 1.0 - f * (y * y + z * z);
    m.m_xform[0][1] = f * (x * y + w * z);
    m.m_xform[0][2] = f * (x * z - w * y);
    m.m_xform[1][0] = f * (x * y - w * z);
    m.m_xform[1][1] = 1.0 - f * (x * x + z * z);
    m.m_xform[1][2] = f * (y * z + w * x);
    m.m_xform[2][0] = f * (x * z + w * y);
    m.m_xform[2][1] = f * (y * z - w * x);
    m.m_xform[2][2] = 1.0 - f * (x * x + y * y);
    return m;
}

// The quaternion of the rotation block of a rigid m, in the convention of
// RotationOf.
quaternion QuaternionOf(const ON_Xform& xf)
{
    const auto& m = xf.m_xform;
    quaternion q;
    // For a rigid matrix m[3][3] is 1, which makes this sum 4w² for the unit quaternion. The first
    // branch therefore runs when |w| is at least 0.5, s is 4|w|, and the divisions stay well
    // conditioned; w comes back positive.
    const double trace = m[0][0] + m[1][1] + m[2][2] + m[3][3];
    if (trace >= 1.0) {
        const double s = 2.0 * std::sqrt(trace);
        q.w = s / 4.0;
        q.x = (m[1][2] - m[2][1]) / s;
        q.y = (m[2][0] - m[0][2]) / s;
        q.z = (m[0][1] - m[1][0]) / s;
        return q;
    }
    // Here w² is below 1/4, so the largest of x², y² and z² exceeds 1/4. Picking the largest
    // diagonal entry finds that component and keeps s above 2. A half turn about x has the
    // diagonal (1, -1, -1): the trace with m[3][3] is 0, i is 0, s is 4, and the result is (1, 0,
    // 0, 0).
    int i = m[0][0] > m[1][1] ? 0 : 1;
    if (m[2][2] > m[i][i])
        i = 2;
    // j and k follow i cyclically, which gives the difference used for w the right sign for each
    // choice of i.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const double s = 2.0 * std::sqrt(m[i][i] - m[j][j] - m[k][k] + 1.0);
    double v[3];
    v[i] = s / 4.0;
    v[j] = (m[i][j] + m[j][i]) / s;
    v[k] = (m[i][k] + m[k][i]) / s;
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    q.w = (m[j][k] - m[k][j]) / s;
    return q;
}

} // namespace

ON_Xform FrustumMatrix(double l, double r, double b, double t, double n, double f)
{
    return ToXform(Frustum(l, r, b, t, n, f));
}

matrix44 FrustumMatrix44(float l, float r, float b, float t, float n, float f)
{
    return ToMatrix44(Frustum(l, r, b, t, n, f));
}

ON_Xform OrthoMatrix(double l, double r, double b, double t, double n, double f)
{
    return ToXform(Ortho(l, r, b, t, n, f));
}

matrix44 OrthoMatrix44(float l, float r, float b, float t, float n, float f)
{
    return ToMatrix44(Ortho(l, r, b, t, n, f));
}

ON_Xform PerspectiveMatrix(double fovy, double aspect, double n, double f)
{
    // Half the angle in radians; a field of view of 90 degrees gives pi / 4 and a cotangent of 1.
    const double h = fovy * 0.5 * kPi / 180.0;
    return ToXform(Perspective(std::cos(h) / std::sin(h), aspect, n, f));
}

matrix44 PerspectiveMatrix44(float fovy, float aspect, float n, float f)
{
    const float half = fovy * 0.5f;
    // Only the conversion to radians runs in double; h is rounded back to float so that the
    // cosine, sine and quotient are float too.
    const float h = static_cast<float>(static_cast<double>(half) * kPi / 180.0);
    return ToMatrix44(Perspective(std::cos(h) / std::sin(h), aspect, n, f));
}

ON_Xform LookAtMatrix(const ON_3dPoint& eye, const ON_3dPoint& target, const ON_3dVector& up)
{
    const ON_3dVector F = UnitDouble(target - eye);
    const ON_3dVector U = UnitDouble(up);
    // F and up need not be perpendicular, so their cross product is normalised again. The true up
    // vector u is then rebuilt from s and F; up only fixes the roll and must not be parallel to
    // the view direction, or s has no usable direction.
    const ON_3dVector s = UnitDouble(ON_CrossProduct(F, U));
    const ON_3dVector u = UnitDouble(ON_CrossProduct(s, F));
    double e[3], f3[3], s3[3], u3[3];
    Components(eye, e);
    Components(F, f3);
    Components(s, s3);
    Components(u, u3);
    return ToXform(LookAt(e, f3, s3, u3));
}

matrix44 LookAtMatrix44(const vector3& eye, const vector3& target, const vector3& up)
{
    vector3 d(target);
    d -= eye;
    const vector3 F = UnitFloat(d);
    const vector3 U = UnitFloat(up);
    const vector3 s = UnitFloat(CrossProduct(F, U));
    const vector3 u = UnitFloat(CrossProduct(s, F));
    float e[3], f3[3], s3[3], u3[3];
    Components(eye, e);
    Components(F, f3);
    Components(s, s3);
    Components(u, u3);
    return ToMatrix44(LookAt(e, f3, s3, u3));
}

ON_Xform OrthoNormalMatrix(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z)
{
    double a[3], b[3], c[3];
    Components(x, a);
    Components(y, b);
    Components(z, c);
    return ToXform(Frame(a, b, c));
}

matrix44 OrthoNormalMatrix44(const vector3& x, const vector3& y, const vector3& z)
{
    float a[3], b[3], c[3];
    Components(x, a);
    Components(y, b);
    Components(z, c);
    return ToMatrix44(Frame(a, b, c));
}

ON_Xform RotateRadMatrix(const ON_3dVector& axis, double angle)
{
    double a[3];
    Components(UnitDouble(axis), a);
    return ToXform(Rodrigues(a, std::cos(angle), std::sin(angle)));
}

matrix44 RotateRadMatrix44(const vector3& axis, float angle)
{
    float a[3];
    Components(UnitFloat(axis), a);
    return ToMatrix44(Rodrigues(a, std::cos(angle), std::sin(angle)));
}

ON_Xform RotateRadMatrix(const ON_3dVector& point, const ON_3dVector& axis, double angle)
{
    // The rightmost factor acts first: the point moves to the origin, the turn happens there, and
    // the move is undone. For the point (1, 0, 0) and a quarter turn about z, the origin goes to
    // (-1, 0, 0), then (0, -1, 0), then (1, -1, 0).
    return TranslateMatrix(point.x, point.y, point.z) * RotateRadMatrix(axis, angle) *
           TranslateMatrix(-point.x, -point.y, -point.z);
}

matrix44 RotateRadMatrix44(const vector3& point, const vector3& axis, float angle)
{
    matrix44 m = TranslateMatrix44(point.x, point.y, point.z);
    m *= RotateRadMatrix44(axis, angle);
    m *= TranslateMatrix44(-point.x, -point.y, -point.z);
    return m;
}

ON_Xform RotateRadMatrix(char axis, double angle)
{
    return ToXform(NamedAxis(axis, std::cos(angle), std::sin(angle)));
}

matrix44 RotateRadMatrix44(char axis, float angle)
{
    return ToMatrix44(NamedAxis(axis, std::cos(angle), std::sin(angle)));
}

matrix44 ScaleMatrix44(float sx, float sy, float sz, float sw)
{
    Rows<float> m;
    m.a[0][0] = sx;
    m.a[1][1] = sy;
    m.a[2][2] = sz;
    m.a[3][3] = sw;
    return ToMatrix44(m);
}

ON_Xform TranslateMatrix(double x, double y, double z)
{
    return ToXform(Translation(x, y, z));
}

matrix44 TranslateMatrix44(float x, float y, float z)
{
    return ToMatrix44(Translation(x, y, z));
}

void ComposeMatrixTranslateAfterRotate(const ON_3dVector& t, const quaternion& q, ON_Xform& out)
{
    out = TranslateMatrix(t.x, t.y, t.z) * RotationOf(q);
}

void ComposeMatrixRotateAfterTranslate(const ON_3dVector& t, const quaternion& q, ON_Xform& out)
{
    out = RotationOf(q) * TranslateMatrix(t.x, t.y, t.z);
}

void DecomposeMatrixTranslateAfterRotate(const ON_Xform& m, ON_3dVector& t, quaternion& q)
{
    // With the translation applied last, the fourth column is t itself and needs no correction.
    q = QuaternionOf(m);
    t = ON_3dVector(m.m_xform[0][3], m.m_xform[1][3], m.m_xform[2][3]);
}

void DecomposeMatrixRotateAfterTranslate(const ON_Xform& m, ON_3dVector& t, quaternion& q)
{
    q = QuaternionOf(m);
    // With the translation applied first, the fourth column holds R(q) t, so the rotation must be
    // taken off again. It has to be a vector, not a point: a point would also receive the
    // inverse's translation and come out as zero.
    const ON_3dVector column(m.m_xform[0][3], m.m_xform[1][3], m.m_xform[2][3]);
    // The upper-left block of the inverse undoes the rotation.
    t = m.Inverse() * column;
}

void Interpol(double s, const quaternion& a, const quaternion& b0, quaternion& out)
{
    quaternion b = b0;
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation, so flipping b when the dot product is negative selects the
    // shorter arc without changing the end orientation.
    if (d < 0.0) {
        b = quaternion(-b.x, -b.y, -b.z, -b.w);
        d = -d;
    }
    // Keeps the division by sin(theta) below away from zero, and keeps a dot product that rounding
    // pushed just above 1 out of acos.
    if (d >= 0.95) {
        quaternion r(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s, a.w + (b.w - a.w) * s);
        const double norm = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        if (norm > 0.0)
            r = quaternion(r.x / norm, r.y / norm, r.z / norm, r.w / norm);
        out = r;
        return;
    }
    // For unit inputs d lies between 0 and 0.95, so theta is between about 0.318 and pi / 2 and
    // its sine is at least about 0.31. The inputs are not normalised here; with other lengths d is
    // not the cosine of the angle.
    const double theta = std::acos(d);
    const double sa = std::sin((1.0 - s) * theta);
    const double sb = std::sin(s * theta);
    const double st = std::sin(theta);
    out = quaternion((a.x * sa + b.x * sb) / st, (a.y * sa + b.y * sb) / st, (a.z * sa + b.z * sb) / st,
                     (a.w * sa + b.w * sb) / st);
}

void Interpol(double s, const ON_Xform& a, const ON_Xform& b, ON_Xform& out)
{
    ON_3dVector ta(0.0, 0.0, 0.0);
    ON_3dVector tb(0.0, 0.0, 0.0);
    quaternion qa;
    quaternion qb;
    // Both ends are split before out is written, so out may be the same object as a or b. The
    // inputs must be rigid, since scale or shear does not survive the split.
    DecomposeMatrixTranslateAfterRotate(a, ta, qa);
    DecomposeMatrixTranslateAfterRotate(b, tb, qb);
    quaternion q;
    Interpol(s, qa, qb, q);
    // The origin's image moves on a straight line: from (0, 0, 0) to (4, 0, 0), s = 0.25 gives (1,
    // 0, 0) and s = 1.5 runs on to (6, 0, 0). Composing must use the same order as the split
    // above, or the ends would not be reproduced.
    ComposeMatrixTranslateAfterRotate(ta * (1.0 - s) + tb * s, q, out);
}

} // namespace Vy
