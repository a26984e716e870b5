// ON_Curve: the abstract base of parametric curves, openNURBS's conventions.
//
// A curve maps its domain [t0, t1] (t0 < t1) into a space of Dimension()
// coordinates (2 or 3 for the classes here; a 2-D curve reports z = 0 in the
// 3-D results). Concrete classes implement Domain, SetDomain, Reverse and
// Evaluate; everything else here is built on them:
//
//   Evaluate(t, der_count, v_stride, v, side, hint) writes the point and its
//   first der_count derivatives: row k (k = 0..der_count) starts at
//   v[k*v_stride] and holds Dimension() coordinates (v_stride >=
//   Dimension()). side < 0 evaluates from below and side > 0 from above at a
//   parameter where the curve is only piecewise smooth; hint is an optional
//   in/out cache the caller keeps between nearby evaluations (may be nullptr).
//   Parameters outside the domain are evaluated on the extension of the
//   first or last piece.
//
// Reverse() keeps the point set, runs it the other way and negates the
// domain: the new domain is [-t1, -t0] and the new curve at -t is the old
// curve at t.
//
// DuplicateCurve() returns a deep copy of the most derived curve (through
// ON_Object::Duplicate), owned by the caller. Same threading and ownership
// rules as ON_Object: const members may be called from several threads at
// once, nothing here throws.
#pragma once

#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

class ON_Curve : public ON_Geometry {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Curve)

public:
    ON::object_type ObjectType() const override { return ON::curve_object; }
    // A deep copy of the most derived curve, owned by the caller.
    virtual ON_Curve* DuplicateCurve() const;

    // ---- Parameterisation.
    virtual ON_Interval Domain() const = 0;
    // Reparameterises linearly onto [t0, t1]; false (curve unchanged) unless
    // t0 < t1 and the curve supports it. The base class supports nothing.
    virtual bool SetDomain(double t0, double t1);
    bool SetDomain(const ON_Interval& domain) { return SetDomain(domain[0], domain[1]); }
    // The ends of Domain(); false when the domain is not increasing.
    bool GetDomain(double* t0, double* t1) const;
    // Runs the curve the other way (see above). False when the curve is not
    // in a state that can be reversed (for example empty).
    virtual bool Reverse() = 0;
    // True when the start and end points coincide and the curve is not a
    // single point. Classes with a cheaper exact answer override it.
    virtual bool IsClosed() const;

    // ---- Evaluation (see above).
    virtual bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                          int* hint = nullptr) const = 0;
    // The point at t; ON_3dPoint::UnsetPoint when the curve cannot be
    // evaluated.
    ON_3dPoint PointAt(double t) const;
    ON_3dPoint PointAtStart() const;
    ON_3dPoint PointAtEnd() const;
    // First derivative at t; the zero vector when the curve cannot be
    // evaluated.
    ON_3dVector DerivativeAt(double t) const;
    // Unit tangent at t; the zero vector where the derivative vanishes.
    ON_3dVector TangentAt(double t) const;
    bool EvPoint(double t, ON_3dPoint& point, int side = 0, int* hint = nullptr) const;
    bool Ev1Der(double t, ON_3dPoint& point, ON_3dVector& derivative, int side = 0, int* hint = nullptr) const;

    // The bounding box as coordinate arrays of Dimension() doubles each (at
    // most 3 are written). With bGrowBox the box already in boxmin/boxmax is
    // grown (when it is a valid box); false when the curve has no valid box.
    bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const;

protected:
    // The test IsClosed uses for "same point": every coordinate agrees to
    // ON_ZERO_TOLERANCE, scaled by the coordinates' size away from the origin.
    static bool PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b);

private:
    // Evaluates der_count derivatives into rows of 3 coordinates (z = 0 for
    // a 2-D curve).
    bool EvaluateRows(double t, int der_count, ON_3dVector* rows, int side, int* hint) const;
};
