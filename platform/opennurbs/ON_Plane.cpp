/*
 * Builds planes from a normal, an equation, a frame or three points, and keeps the origin, the
 * three axes and the plane equation in agreement. Every change of the axes is followed by a
 * refresh of the equation, which IsValid later compares with the origin and zaxis. Transform goes
 * through CreateFromFrame, so the axes are made orthonormal again. The constructors drop the bool
 * of the Create functions they call.
 */
#include "platform/opennurbs/ON_Plane.h"

#include "platform/opennurbs/ON_Xform.h"

#include <cmath>

const ON_Plane ON_Plane::World_xy{};

bool ON_PlaneEquation::Create(const ON_3dPoint& P, const ON_3dVector& N)
{
    if (!P.IsValid() || !N.IsValid())
        return false;
    ON_3dVector n = N;
    bool ok = true;
    // A normal already of unit length within tolerance is kept bit for bit. With P = (0,0,5) and N
    // = (0,0,2), the length is 2, so N becomes (0,0,1) and d = -5.
    if (std::fabs(1.0 - n.Length()) > ON_ZERO_TOLERANCE)
        ok = n.Unitize();
    x = n.x;
    y = n.y;
    z = n.z;
    d = -(x * P.x + y * P.y + z * P.z);
    return ok;
}

ON_3dVector ON_PlaneEquation::UnitNormal() const
{
    ON_3dVector n(x, y, z);
    n.Unitize();
    return n;
}

ON_Plane::ON_Plane(const ON_3dPoint& P, const ON_3dVector& N)
{
    CreateFromNormal(P, N);
}

ON_Plane::ON_Plane(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y)
{
    CreateFromFrame(P, X, Y);
}

ON_Plane::ON_Plane(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    CreateFromPoints(P, Q, R);
}

bool ON_Plane::CreateFromNormal(const ON_3dPoint& P, const ON_3dVector& N)
{
    origin = P;
    zaxis = N;
    const bool ok = zaxis.Unitize();
    xaxis.PerpendicularTo(zaxis);
    xaxis.Unitize();
    yaxis = ON_CrossProduct(zaxis, xaxis);
    yaxis.Unitize();
    UpdateEquation();
    return ok;
}

bool ON_Plane::CreateFromEquation(const double e[4])
{
    const ON_3dVector N(e[0], e[1], e[2]);
    const double length2 = N * N;
    // Coefficients so small that their squares leave the range of doubles
    // put the origin at infinity: no plane either.
    if (length2 > 0.0 && std::isfinite(length2) && std::isfinite(e[3])) {
        // This is the plane's point nearest the world origin. For e = (0,0,2,-10), length2 is 4,
        // the factor is 2.5 and P = (0,0,5), where 2*5 - 10 = 0.
        const ON_3dPoint P = ON_3dPoint(N.x, N.y, N.z) * (-e[3] / length2);
        if (std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z) && CreateFromNormal(P, N))
            return true;
    }
    *this = ON_Plane();
    origin = ON_3dPoint::UnsetPoint;
    plane_equation = ON_PlaneEquation();
    return false;
}

bool ON_Plane::CreateFromFrame(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y)
{
    // Copies first: the arguments may be this plane's own members.
    const ON_3dPoint p = P;
    const ON_3dVector x = X;
    const ON_3dVector y = Y;
    origin = p;
    xaxis = x;
    xaxis.Unitize();
    // Removes the part of y along xaxis. X = (2,0,0) and Y = (3,4,0) leave (0,4,0), which Unitize
    // turns into (0,1,0). X therefore fixes its direction, while Y only picks the side.
    yaxis = y - (y * xaxis) * xaxis;
    yaxis.Unitize();
    zaxis = ON_CrossProduct(xaxis, yaxis);
    bool ok = zaxis.Unitize();
    // Must precede IsValid, which tests the equation against the new origin and zaxis.
    UpdateEquation();
    if (ok) {
        ok = IsValid();
        // Y must really lie in the plane, not just have survived rounding.
        if (ok && std::fabs(y * zaxis) > ON_SQRT_EPSILON * y.Length())
            ok = false;
    }
    return ok;
}

bool ON_Plane::CreateFromPoints(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R)
{
    const ON_3dPoint p = P;
    const ON_3dPoint q = Q;
    const ON_3dPoint r = R;
    origin = p;
    bool ok = zaxis.PerpendicularTo(p, q, r);
    xaxis = q - p;
    xaxis.Unitize();
    yaxis = ON_CrossProduct(zaxis, xaxis);
    yaxis.Unitize();
    // Called directly because its result also decides whether the three points gave a usable
    // plane.
    if (!plane_equation.Create(origin, zaxis))
        ok = false;
    return ok;
}

bool ON_Plane::ClosestPointTo(const ON_3dPoint& point, double* s, double* t) const
{
    const ON_3dVector v = point - origin;
    if (s)
        *s = v * xaxis;
    if (t)
        *t = v * yaxis;
    return true;
}

ON_3dPoint ON_Plane::ClosestPointTo(const ON_3dPoint& point) const
{
    double s = 0.0;
    double t = 0.0;
    ClosestPointTo(point, &s, &t);
    return PointAt(s, t);
}

bool ON_Plane::IsValid() const
{
    if (!plane_equation.IsValid())
        return false;
    const double e = plane_equation.ValueAt(origin);
    // A NaN would pass the comparison below, since NaN > x is false.
    if (std::isnan(e))
        return false;
    if (std::fabs(e) > ON_ZERO_TOLERANCE) {
        // Far from the world origin only the leading digits of the equation
        // can agree; allow relative error there.
        double tol = origin.MaximumCoordinate() + std::fabs(plane_equation.d);
        if (!(tol > 1000.0 && origin.IsValid()))
            return false;
        // With a largest coordinate of 1e6 and d = -1e6, the allowance is 2e7 times ON_EPSILON.
        tol *= ON_EPSILON * 10.0;
        if (std::fabs(e) > tol)
            return false;
    }
    if (!ON_IsRightHandFrame(xaxis, yaxis, zaxis))
        return false;
    // Requires the same direction, not just the same line: an opposite normal gives a product of
    // -1 and fails.
    return std::fabs(plane_equation.UnitNormal() * zaxis - 1.0) <= ON_SQRT_EPSILON;
}

bool ON_Plane::Flip()
{
    // Swapping x and y while negating z keeps the frame right-handed; a point at (s, t) is
    // afterwards at (t, s).
    const ON_3dVector v = xaxis;
    xaxis = yaxis;
    yaxis = v;
    zaxis = -zaxis;
    UpdateEquation();
    return true;
}

bool ON_Plane::Transform(const ON_Xform& xform)
{
    if (xform.IsIdentity())
        return IsValid();
    const ON_3dPoint new_origin = xform * origin;
    // With a projective bottom row the axes must be mapped as point
    // differences; otherwise the linear part is exact.
    const auto& m = xform.m_xform;
    const bool affine = m[3][0] == 0.0 && m[3][1] == 0.0 && m[3][2] == 0.0 && m[3][3] == 1.0;
    const ON_3dVector x = affine ? xform * xaxis : (xform * (origin + xaxis)) - new_origin;
    const ON_3dVector y = affine ? xform * yaxis : (xform * (origin + yaxis)) - new_origin;
    // The normal is rebuilt from the mapped axes, not mapped itself. Mirroring x on the world xy
    // plane gives axes (-1,0,0) and (0,1,0), hence zaxis (0,0,-1).
    return CreateFromFrame(new_origin, x, y);
}
