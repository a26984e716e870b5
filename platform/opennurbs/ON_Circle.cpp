/*
 * Builds circles and evaluates, measures, transforms and converts them. The constructors hand over
 * to the Create overloads and drop their result, so a caller who needs to know of a failure calls
 * IsValid afterwards or uses Create directly. Evaluation works in the plane's own coordinates,
 * with cosine along xaxis and sine along yaxis, and relies on those axes being orthonormal. Code
 * that changes the origin or an axis directly must call UpdateEquation as well, because the plane
 * stores its equation beside the frame.
 */
#include "platform/opennurbs/ON_Circle.h"

#include "platform/opennurbs/ON_Arc.h"

#include "platform/opennurbs/ON_Xform.h"

#include <cmath>
#include <cstdlib>

ON_Circle::ON_Circle(const ON_Plane& p, double r)
{
    Create(p, r);
}

ON_Circle::ON_Circle(const ON_Plane& p, const ON_3dPoint& center, double r)
{
    Create(p, center, r);
}

ON_Circle::ON_Circle(const ON_3dPoint& center, double r)
{
    Create(center, r);
}

ON_Circle::ON_Circle(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    Create(P, Q, R);
}

bool ON_Circle::Create(const ON_Plane& p, double r)
{
    plane = p;
    if (!plane.IsValid())
        plane.UpdateEquation(); // callers often set the frame but not the equation
    // The radius is stored even when it is zero or negative; only the result tells the caller that
    // it is unusable.
    radius = r;
    return radius > 0.0;
}

bool ON_Circle::Create(const ON_Plane& p, const ON_3dPoint& center, double r)
{
    ON_Plane moved = p;
    moved.origin = center;
    // The equation copied from p describes a plane through the old origin, so it must follow the
    // move.
    moved.UpdateEquation();
    return Create(moved, r);
}

bool ON_Circle::Create(const ON_3dPoint& center, double r)
{
    return Create(ON_Plane::World_xy, center, r);
}

bool ON_Circle::Create(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    ON_3dVector Z;
    if (Z.PerpendicularTo(P, Q, R)) {
        // Circumcentre relative to R: with a = P - R, b = Q - R,
        // C - R = ((|a|^2 b - |b|^2 a) x (a x b)) / (2 |a x b|^2).
        const ON_3dVector a = P - R;
        const ON_3dVector b = Q - R;
        const ON_3dVector axb = ON_CrossProduct(a, b);
        const double den = 2.0 * axb.LengthSquared();
        // Example: P = (1,0,0), Q = (0,1,0), R = (-1,0,0) give a = (2,0,0), b = (1,1,0), axb =
        // (0,0,2) and den = 8. Then num is (0,4,0) x (0,0,2) = (8,0,0), and C = R + (1,0,0) is the
        // origin.
        if (den > 0.0) {
            const ON_3dVector num = ON_CrossProduct(a.LengthSquared() * b - b.LengthSquared() * a, axb);
            const ON_3dPoint C = R + num / den;
            ON_3dVector X = P - C;
            const double r = X.Length();
            if (r > 0.0 && X.Unitize()) {
                ON_3dVector Y = ON_CrossProduct(Z, X);
                Y.Unitize();
                plane.origin = C;
                plane.xaxis = X;
                plane.yaxis = Y;
                plane.zaxis = Z;
                plane.UpdateEquation();
                radius = r;
                return true;
            }
        }
    }
    plane = ON_Plane::World_xy;
    radius = 0.0;
    return false;
}

bool ON_Circle::IsValid() const
{
    return ON_IsValid(radius) && radius > 0.0 && plane.IsValid();
}

double ON_Circle::Circumference() const
{
    return std::fabs(ON_2PI * radius);
}

ON_3dPoint ON_Circle::PointAt(double t) const
{
    return plane.PointAt(std::cos(t) * radius, std::sin(t) * radius);
}

ON_3dVector ON_Circle::DerivativeAt(int d, double t) const
{
    const double c = std::cos(t);
    const double s = std::sin(t);
    double a = radius;
    double b = radius;
    // Each derivative turns the vector by a quarter, so the fourth is the function again: d = 5
    // takes case 1.
    switch (std::abs(d) % 4) {
    case 0:
        a *= c;
        b *= s;
        break;
    case 1:
        a *= -s;
        b *= c;
        break;
    case 2:
        a *= -c;
        b *= -s;
        break;
    default:
        a *= s;
        b *= -c;
        break;
    }
    return a * plane.xaxis + b * plane.yaxis;
}

ON_3dVector ON_Circle::TangentAt(double t) const
{
    ON_3dVector T = DerivativeAt(1, t);
    T.Unitize();
    return T;
}

bool ON_Circle::ClosestPointTo(const ON_3dPoint& point, double* t) const
{
    if (t) {
        double u = 0.0;
        double v = 0.0;
        plane.ClosestPointTo(point, &u, &v);
        if (u == 0.0 && v == 0.0) {
            *t = 0.0;
        } else {
            *t = std::atan2(v, u);
            // atan2 answers in [-pi, pi]; the lower half is moved up by a turn, so -pi/2 becomes
            // 3pi/2.
            if (*t < 0.0)
                *t += ON_2PI;
        }
    }
    return true;
}

ON_3dPoint ON_Circle::ClosestPointTo(const ON_3dPoint& point) const
{
    ON_3dVector V = plane.ClosestPointTo(point) - Center();
    // Unitize fails when the point projects onto the centre, where no direction is nearest; the
    // point at angle 0 is returned, matching the parameter overload.
    if (V.Unitize())
        return Center() + radius * V;
    return PointAt(0.0);
}

bool ON_Circle::Transform(const ON_Xform& xform)
{
    // Kept both for restoring the plane on failure and for measuring below how the old axes were
    // stretched.
    const ON_Plane before = plane;
    if (!plane.Transform(xform)) {
        plane = before;
        return false;
    }
    // The images of the old unit axes, in the new plane's coordinates, form
    // the 2x2 matrix [a c; b d] of the in-plane map.
    const ON_3dPoint o = xform * before.origin;
    const ON_3dVector xi = (xform * (before.origin + before.xaxis)) - o;
    const ON_3dVector yi = (xform * (before.origin + before.yaxis)) - o;
    const double a = xi * plane.xaxis;
    const double b = xi * plane.yaxis;
    const double c = yi * plane.xaxis;
    const double d = yi * plane.yaxis;
    const double r1 = std::hypot(a, b);
    const double r2 = std::hypot(c, d);
    double s = 0.0;
    // The map is a similarity in the plane only if the axis images stay perpendicular and equally
    // long. Scaling x by 2 and y by 3 keeps them perpendicular but gives r1 = 2 and r2 = 3, so the
    // radius grows by sqrt(6), about 2.449.
    const bool orthogonal = std::fabs(a * c + b * d) <= ON_SQRT_EPSILON * r1 * r2;
    if (orthogonal && std::fabs(r1 - r2) <= ON_SQRT_EPSILON * (r1 + r2))
        s = (r1 == r2) ? r1 : 0.5 * (r1 + r2); // a similarity
    else
        s = std::sqrt(std::fabs(a * d - b * c)); // would be an ellipse: keep the area
    // A factor within rounding of 1 is ignored, so repeated rigid motions do not make the radius
    // drift.
    if (s > 0.0 && std::fabs(s - 1.0) > ON_SQRT_EPSILON)
        radius *= s;
    return true;
}

bool ON_Circle::Reverse()
{
    // Negating two axes keeps the frame right-handed. As xaxis stays, the point at t = 0 does not
    // move, and PointAt(t) now gives what PointAt(-t) gave.
    plane.yaxis = -plane.yaxis;
    plane.zaxis = -plane.zaxis;
    plane.UpdateEquation();
    return true;
}

int ON_Circle::GetNurbForm(ON_NurbsCurve& nurbs_curve) const
{
    const ON_Arc arc(*this, ON_Interval(0.0, ON_2PI));
    return arc.GetNurbForm(nurbs_curve);
}
