// ON_Plane and its implicit equation ON_PlaneEquation, openNURBS's
// conventions.
//
// A plane is an origin and a right-handed orthonormal frame (xaxis, yaxis,
// zaxis = normal) plus the cached equation x*X + y*Y + z*Z + d = 0 with a unit
// normal; every member that moves the frame updates the equation. A
// default-constructed plane is the world XY plane. The constructors from a
// normal, a frame or three points build the frame exactly as openNURBS does,
// so that coordinates measured in such planes agree with files written by the
// Windows program. Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Point.h"

class ON_Xform;

struct ON_PlaneEquation {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double d = 0.0;

    constexpr ON_PlaneEquation() = default;
    constexpr ON_PlaneEquation(double xx, double yy, double zz, double dd) : x(xx), y(yy), z(zz), d(dd) {}

    // Equation of the plane through P with normal N (unitised). False for an
    // invalid P or N, or a zero N.
    bool Create(const ON_3dPoint& P, const ON_3dVector& N);
    bool IsValid() const { return ON_IsValid(x) && ON_IsValid(y) && ON_IsValid(z) && ON_IsValid(d); }
    // x*P.x + y*P.y + z*P.z + d: the signed distance when the normal is unit.
    double ValueAt(const ON_3dPoint& P) const { return x * P.x + y * P.y + z * P.z + d; }
    // (x, y, z) unitised; zero when it cannot be.
    ON_3dVector UnitNormal() const;
    bool operator==(const ON_PlaneEquation& e) const { return x == e.x && y == e.y && z == e.z && d == e.d; }
    bool operator!=(const ON_PlaneEquation& e) const { return !(*this == e); }
};

class ON_Plane {
public:
    ON_3dPoint origin{0.0, 0.0, 0.0};
    ON_3dVector xaxis{1.0, 0.0, 0.0};
    ON_3dVector yaxis{0.0, 1.0, 0.0};
    ON_3dVector zaxis{0.0, 0.0, 1.0};
    ON_PlaneEquation plane_equation{0.0, 0.0, 1.0, 0.0};

    // The world XY plane.
    constexpr ON_Plane() = default;
    // See CreateFromNormal.
    ON_Plane(const ON_3dPoint& P, const ON_3dVector& N);
    // See CreateFromFrame.
    ON_Plane(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y);
    // See CreateFromPoints.
    ON_Plane(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);

    static const ON_Plane World_xy;

    // zaxis = unit N; xaxis = N.PerpendicularTo() unitised; yaxis = z x x.
    // False for a zero N.
    bool CreateFromNormal(const ON_3dPoint& P, const ON_3dVector& N);
    // xaxis = unit X; yaxis = Y made perpendicular to X (Gram-Schmidt) and
    // unitised; zaxis = x x y. False when X and Y are dependent, or when the
    // result fails IsValid().
    bool CreateFromFrame(const ON_3dPoint& P, const ON_3dVector& X, const ON_3dVector& Y);
    // origin = P; zaxis = unit normal of the triangle P, Q, R; xaxis = unit
    // Q - P; yaxis = z x x. False for collinear points.
    bool CreateFromPoints(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);
    // The plane of the points with e[0] x + e[1] y + e[2] z + e[3] = 0:
    // origin = the plane's point nearest the world origin, axes as
    // CreateFromNormal gives them for the normal (e[0], e[1], e[2]). False,
    // with the plane unusable (it fails IsValid), for a zero or non-finite
    // normal, a non-finite e[3], or an origin that does not come out finite
    // (coefficients so small that their squares underflow).
    bool CreateFromEquation(const double e[4]);

    ON_3dPoint PointAt(double s, double t) const { return origin + s * xaxis + t * yaxis; }
    ON_3dPoint PointAt(double s, double t, double c) const { return origin + s * xaxis + t * yaxis + c * zaxis; }
    // Plane coordinates (s, t) of the projection of point.
    bool ClosestPointTo(const ON_3dPoint& point, double* s, double* t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint& point) const;
    // Signed distance, positive on the side zaxis points to.
    double DistanceTo(const ON_3dPoint& point) const { return (point - origin) * zaxis; }

    const ON_3dPoint& Origin() const { return origin; }
    const ON_3dVector& Xaxis() const { return xaxis; }
    const ON_3dVector& Yaxis() const { return yaxis; }
    const ON_3dVector& Normal() const { return zaxis; }

    // Recomputes plane_equation from origin and zaxis.
    bool UpdateEquation() { return plane_equation.Create(origin, zaxis); }
    // Origin on the equation's plane, the frame right handed and orthonormal,
    // and the equation's normal the zaxis (all to openNURBS's tolerances).
    bool IsValid() const;
    // Swaps xaxis and yaxis and reverses zaxis.
    bool Flip();
    // Moves the origin and the frame; the frame is rebuilt with
    // CreateFromFrame from the images of the x and y axes. The identity
    // leaves the plane bit for bit unchanged.
    bool Transform(const ON_Xform& xform);

    bool operator==(const ON_Plane& p) const
    {
        return origin == p.origin && xaxis == p.xaxis && yaxis == p.yaxis && zaxis == p.zaxis;
    }
    bool operator!=(const ON_Plane& p) const { return !(*this == p); }
};
