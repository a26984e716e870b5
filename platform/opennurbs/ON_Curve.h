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
// once, nothing here throws except std::bad_alloc. The exception is the
// curve tree: CurveTree() builds it on first use and refinement changes it,
// so one thread at a time may use the tree of one curve. Copies never share
// a tree; assignment and DestroyRuntimeCache drop it.
//
// GetNurbForm gives the curve as a NURBS curve: 0 when it cannot, 1 when
// the NURBS curve has the same parameterisation, 2 when it runs over the
// same domain and point set with a different parameterisation (arcs).
#pragma once

#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

#include <type_traits>
#include <utility>

class ON_Arc;
class ON_CurveTree;
class ON_Plane;
class ON_NurbsCurve;

class ON_Curve : public ON_Geometry {
    ON_VIRTUAL_OBJECT_DECLARE(ON_Curve)

public:
    ON_Curve() = default;
    // The tree is not copied.
    ON_Curve(const ON_Curve& src);
    // Drops this curve's tree (DestroyRuntimeCache) and copies the data.
    ON_Curve& operator=(const ON_Curve& src);
    ~ON_Curve() override;

    ON::object_type ObjectType() const override { return ON::curve_object; }
    // Deletes the curve tree.
    void DestroyRuntimeCache(bool bDelete = true) override;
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
    bool Ev2Der(double t, ON_3dPoint& point, ON_3dVector& first_derivative, ON_3dVector& second_derivative,
                int side = 0, int* hint = nullptr) const;

    // ---- Spans: the parameters where the curve may be less smooth.
    // Number of smooth pieces; the base reports the whole domain as one.
    virtual int SpanCount() const;
    // SpanCount()+1 increasing parameters from the domain's start to its end.
    virtual bool GetSpanVector(double* span_vector) const;

    // ---- NURBS form (see above).
    virtual int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                            const ON_Interval* subdomain = nullptr) const;
    // What GetNurbForm would return, without making the NURBS curve.
    virtual int HasNurbForm() const;

    // ---- Measures and tests.
    // Arc length over the domain or sub_domain (a part of the domain), by
    // adaptive Gauss-Legendre quadrature span by span to the relative
    // accuracy fractional_tolerance (at least 1e-14). Classes with a closed
    // form override it. False when the curve cannot be evaluated.
    virtual bool GetLength(double* length, double fractional_tolerance = 1.0e-8,
                           const ON_Interval* sub_domain = nullptr) const;
    // Whether the curve (or its sub_domain part) is no longer than
    // tolerance; length_estimate (may be null) receives the length used.
    bool IsShort(double tolerance, const ON_Interval* sub_domain = nullptr, double* length_estimate = nullptr) const;
    // Whether the curve runs straight from its start to its end without
    // turning back: every point within tolerance (<= 0 means
    // ON_ZERO_TOLERANCE) of the segment, which is longer than tolerance. The
    // base decides on the NURBS form's control points.
    virtual bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const;
    // Whether the curve runs along one circular arc (or a whole circle when
    // it is closed) within tolerance (<= 0 means ON_ZERO_TOLERANCE), in one
    // direction, and, with a plane, within tolerance of that plane. A curve
    // that is straight within ON_ZERO_TOLERANCE is no arc. arc (may be null)
    // receives the arc through the curve's start, middle and end (start,
    // thirds for a closed curve), oriented as the curve runs. The base
    // samples the curve: at least 64 points, 16 per span.
    virtual bool IsArc(const ON_Plane* plane = nullptr, ON_Arc* arc = nullptr,
                       double tolerance = ON_ZERO_TOLERANCE) const;

    // ---- Editing.
    // Cuts the curve at t strictly inside the domain into the part before
    // (left_side, domain [t0, t]) and after t (right_side, [t, t1]). A null
    // pointer receives a new curve owned by the caller; a given one must be
    // of this curve's class and is overwritten. This curve itself may be one
    // of the two (crv.Split(t, crv_ptr, right) keeps the left part in crv),
    // not both. False, nothing made or changed, otherwise. The base cannot
    // split.
    virtual bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const;
    // Moves the start (end) point to point, keeping the rest as far as the
    // class allows. The base cannot and returns false.
    virtual bool SetStartPoint(ON_3dPoint start_point);
    virtual bool SetEndPoint(ON_3dPoint end_point);

    // ---- Curve tree (see ON_CurveTree.h).
    // The curve's tree, built from the NURBS form on first use; null when
    // the curve has no NURBS form.
    ON_CurveTree* CurveTree() const;
    // Drops the tree through DestroyRuntimeCache.
    void DestroyCurveTree();

    // The bounding box as coordinate arrays of Dimension() doubles each (at
    // most 3 are written). With bGrowBox the box already in boxmin/boxmax is
    // grown (when it is a valid box); false when the curve has no valid box.
    bool GetBBox(double* boxmin, double* boxmax, bool bGrowBox = false) const;

protected:
    // The test IsClosed uses for "same point": every coordinate agrees to
    // ON_ZERO_TOLERANCE, scaled by the coordinates' size away from the origin.
    static bool PointsAreCoincident(const ON_3dPoint& a, const ON_3dPoint& b);

    // The tree when it has been built, without building it.
    ON_CurveTree* ExistingCurveTree() const { return m_ctree; }

    // The parts of Split shared by the classes: whether t is strictly inside
    // the domain and the target pointers are usable for a result of class
    // T, and then the handing out of the two results.
    template <class T>
    bool SplitTargetsUsable(double t, ON_Curve* left_side, ON_Curve* right_side) const;
    template <class T>
    static void HandOut(T&& left, T&& right, ON_Curve*& left_side, ON_Curve*& right_side);

private:
    // Evaluates der_count derivatives into rows of 3 coordinates (z = 0 for
    // a 2-D curve).
    bool EvaluateRows(double t, int der_count, ON_3dVector* rows, int side, int* hint) const;

    mutable ON_CurveTree* m_ctree = nullptr; // run-time cache, owned
};

template <class T>
bool ON_Curve::SplitTargetsUsable(double t, ON_Curve* left_side, ON_Curve* right_side) const
{
    const ON_Interval d = Domain();
    if (!d.IsIncreasing() || !(t > d[0] && t < d[1]))
        return false;
    // The results are made completely before either target is written, so
    // this curve may be one of them.
    for (ON_Curve* target : {left_side, right_side})
        if (target && !dynamic_cast<T*>(target))
            return false;
    return !(left_side && left_side == right_side);
}

template <class T>
void ON_Curve::HandOut(T&& left, T&& right, ON_Curve*& left_side, ON_Curve*& right_side)
{
    using C = std::remove_reference_t<T>;
    if (left_side)
        *static_cast<C*>(left_side) = std::move(left);
    else
        left_side = new C(std::move(left));
    if (right_side)
        *static_cast<C*>(right_side) = std::move(right);
    else
        right_side = new C(std::move(right));
}
