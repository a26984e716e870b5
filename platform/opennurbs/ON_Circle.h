// ON_Circle: a circle in a plane, openNURBS's conventions.
//
// The circle is centred at plane.origin and parameterised by angle t in
// radians: PointAt(t) = plane.PointAt(radius*cos t, radius*sin t), so t = 0
// lies on plane.xaxis and t grows counter-clockwise about plane.zaxis. A
// default-constructed circle is the unit circle in the world XY plane. Plain
// value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Plane.h"

class ON_NurbsCurve;
class ON_Xform;

class ON_Circle {
public:
    ON_Plane plane;
    double radius = 1.0;

    constexpr ON_Circle() = default;
    ON_Circle(const ON_Plane& plane, double radius);
    // The plane moved to center (its axes are kept).
    ON_Circle(const ON_Plane& plane, const ON_3dPoint& center, double radius);
    // Parallel to the world XY plane.
    ON_Circle(const ON_3dPoint& center, double radius);
    // Through three points; see Create.
    ON_Circle(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);

    bool Create(const ON_Plane& plane, double radius);
    bool Create(const ON_Plane& plane, const ON_3dPoint& center, double radius);
    bool Create(const ON_3dPoint& center, double radius);
    // The circle through P, Q and R: xaxis points from the centre to P and
    // the normal makes P -> Q -> R counter-clockwise. False, leaving the
    // world XY plane and radius 0, for collinear or coincident points.
    bool Create(const ON_3dPoint& P, const ON_3dPoint& Q, const ON_3dPoint& R);

    // A valid plane and a valid, positive radius.
    bool IsValid() const;

    const ON_3dPoint& Center() const { return plane.origin; }
    const ON_3dVector& Normal() const { return plane.zaxis; }
    const ON_Plane& Plane() const { return plane; }
    double Radius() const { return radius; }
    double Diameter() const { return 2.0 * radius; }
    double Circumference() const;

    ON_3dPoint PointAt(double t) const;
    // d-th derivative of PointAt with respect to t (d >= 0; periodic in d).
    ON_3dVector DerivativeAt(int d, double t) const;
    // Unit tangent, the direction of increasing t.
    ON_3dVector TangentAt(double t) const;
    // Parameter (in [0, 2pi)) of the circle point nearest to point; 0 when
    // point projects onto the centre.
    bool ClosestPointTo(const ON_3dPoint& point, double* t) const;
    ON_3dPoint ClosestPointTo(const ON_3dPoint& point) const;

    // Moves the plane (see ON_Plane::Transform) and scales the radius by the
    // transformation's scale in the circle's plane. A transformation that is
    // not a similarity in that plane (it would give an ellipse) scales by the
    // square root of the in-plane area factor, as openNURBS does. False (and
    // the circle unchanged) when the plane cannot be transformed.
    bool Transform(const ON_Xform& xform);
    // Reverses the direction of travel: yaxis and zaxis are negated.
    bool Reverse();
    // The circle as a rational quadratic NURBS curve, openNURBS's form: 9
    // control points (weights 1 and sqrt(2)/2 alternating) starting at angle
    // 0, double knots at the quarter turns 0, pi/2, pi, 3pi/2, 2pi, so the
    // domain is [0, 2pi] and the curve passes the quarter points at those
    // parameters (in between its parameter is not the angle). 2 on success,
    // 0 for an invalid circle.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve) const;
};
