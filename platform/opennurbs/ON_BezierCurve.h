// ON_BezierCurve: a (rational) Bezier curve, openNURBS's data layout.
//
// m_order control points (degree m_order-1) of m_dim coordinates, each
// followed by its weight when m_is_rat (homogeneous form (w*x, w*y, w*z,
// w)); control point i starts at m_cv[i*m_cv_stride]. The parameter runs
// over [0, 1]; evaluation outside it extends the polynomial. Bezier pieces
// come from NURBS spans (ON_NurbsCurve::ConvertSpanToBezier) and from the
// curve trees, whose leaves hold them.
//
// A default-constructed curve is empty (order 0) and not valid. Plain value:
// copies are deep. Pure members are safe from several threads; nothing
// throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

#include <vector>

class ON_Xform;

class ON_BezierCurve {
public:
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_stride = 0;
    std::vector<double> m_cv;

    ON_BezierCurve() = default;
    // See Create.
    ON_BezierCurve(int dimension, bool bIsRational, int order);
    // Order points of a polyline-shaped control net (non-rational, 3-D).
    explicit ON_BezierCurve(const std::vector<ON_3dPoint>& points);

    // Sizes the curve (dimension >= 1, order >= 2); coordinates and weights
    // are 0. False, curve unchanged, for bad sizes.
    bool Create(int dimension, bool bIsRational, int order);
    bool IsValid() const;

    int Dimension() const { return m_dim; }
    bool IsRational() const { return m_is_rat != 0; }
    int Order() const { return m_order; }
    int Degree() const { return m_order >= 2 ? m_order - 1 : 0; }
    int CVCount() const { return m_order; }
    int CVSize() const { return m_dim > 0 ? (m_is_rat ? m_dim + 1 : m_dim) : 0; }

    // Stored coordinates of control point i; nullptr out of range.
    double* CV(int i);
    const double* CV(int i) const;
    // Homogeneous point (w = 1 for a non-rational curve).
    bool GetCV(int i, ON_4dPoint& point) const;
    // Euclidean point; false for weight 0.
    bool GetCV(int i, ON_3dPoint& point) const;
    // Homogeneous point; a non-rational curve stores it divided by w.
    bool SetCV(int i, const ON_4dPoint& point);
    // Euclidean point; a rational control point gets weight 1.
    bool SetCV(int i, const ON_3dPoint& point);
    double Weight(int i) const;
    bool MakeRational();

    // Point and der_count derivatives at t (rows of m_dim coordinates at
    // v[k*v_stride]); the usual quotient rule for rational curves.
    bool Evaluate(double t, int der_count, int v_stride, double* v) const;
    // ON_3dPoint::UnsetPoint when the curve cannot be evaluated.
    ON_3dPoint PointAt(double t) const;
    ON_3dVector DerivativeAt(double t) const;

    // de Casteljau: the part over [0, t] into left and over [t, 1] into
    // right, each reparameterised onto [0, 1]. 0 < t < 1.
    bool Split(double t, ON_BezierCurve& left, ON_BezierCurve& right) const;
    // The part over [t0, t1] (t0 < t1, any values) reparameterised onto
    // [0, 1].
    bool Trim(double t0, double t1);
    // Reverses the order of the control points: the point at t becomes the
    // point at 1 - t.
    bool Reverse();
    bool Transform(const ON_Xform& xform);
    // The box of the Euclidean control points, which holds the curve when
    // the weights are positive.
    ON_BoundingBox BoundingBox() const;
};

// Deletes a Bezier piece made with new (openNURBS's ON_Delete).
void ON_Delete(ON_BezierCurve* bezier);
