// ON_NurbsCurve: a non-uniform rational B-spline curve, openNURBS's data
// layout and conventions.
//
// m_dim coordinates per point; a rational curve (m_is_rat != 0) stores each
// control point homogeneously as (w*x, w*y, w*z, w), so CV(i) has CVSize() =
// m_dim + 1 doubles. m_order = degree + 1; the knot vector has
// ON_KnotCount(m_order, m_cv_count) = m_order + m_cv_count - 2 knots (see
// ON_Knot.h) and the domain is [Knot(m_order-2), Knot(m_cv_count-1)].
// Control point i starts at m_cv[i*m_cv_stride].
//
// A default-constructed curve is empty (dimension 0, no knots, no points)
// and not valid. Create() sizes the arrays (knots and points set to 0);
// the caller then fills them. The class owns its arrays; copies are deep.
//
// Evaluate() implements ON_Curve's interface by de Boor's algorithm with
// exact derivatives, rational ones through the quotient rule; outside the
// domain the first or last span is extended. Reverse() reverses the control
// points and the knots (knot i becomes -knot[count-1-i]), so the domain
// [a, b] becomes [-b, -a]. Transform() moves the control points
// (homogeneously for a rational curve; a projective transformation first
// makes the curve rational). BoundingBox() is the box of the control points,
// which holds the curve for positive weights.
//
// The archive record (Write/Read) is openNURBS's version 1.0 NURBS curve
// record. Read() expects to run inside a chunk, as ReadObject calls it, and
// treats the archive as hostile: sizes are checked against each other and
// against the bytes left in the chunk before anything is allocated; on
// failure the curve is left empty. Every member that changes the curve
// drops its curve tree (writing m_cv or m_knot directly does not: call
// DestroyCurveTree after such writes). Evaluation needs memory in the square of
// the order. Same threading rules as
// ON_Object; nothing throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Curve.h"

#include <vector>

class ON_BezierCurve;
struct ON_SplineData;

class ON_NurbsCurve : public ON_Curve {
    ON_OBJECT_DECLARE(ON_NurbsCurve)

public:
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order = 0;
    int m_cv_count = 0;
    int m_cv_stride = 0;
    std::vector<double> m_knot;
    std::vector<double> m_cv;

    ON_NurbsCurve() = default;
    // See Create; on failure the curve is empty.
    ON_NurbsCurve(int dimension, bool bIsRational, int order, int cv_count);

    // Sizes the curve: dimension >= 1, order >= 2, cv_count >= order. Knots
    // and control point coordinates are 0 (weights 0 for a rational curve).
    // False, and the curve unchanged, for bad sizes.
    bool Create(int dimension, bool bIsRational, int order, int cv_count);
    // A non-rational curve of the given order through the control points
    // point[0 .. point_count-1] with ON_MakeClampedUniformKnotVector(delta).
    // dimension 1..3 (the unused coordinates are dropped).
    bool CreateClampedUniformNurbs(int dimension, int order, int point_count, const ON_3dPoint* point,
                                   double knot_delta = 1.0);
    // Back to the empty curve.
    void Destroy();

    // ---- ON_Object / ON_Geometry.
    // Dimension, order, counts and stride consistent, the knot vector valid
    // (ON_IsValidKnotVector), every coordinate a valid double; for a rational
    // curve no order consecutive zero weights, nonzero weights of one sign
    // where the curve passes through its control point (full-multiplicity
    // knots), and not a two-point line of zero length.
    bool IsValid() const override;
    int Dimension() const override { return m_dim; }
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

    // ---- ON_Curve.
    // Empty interval when there are no knots.
    ON_Interval Domain() const override;
    bool SetDomain(double t0, double t1) override;
    using ON_Curve::SetDomain;
    bool Reverse() override;
    // At least four control points and the start and end points coincide
    // (with the interior away from them).
    bool IsClosed() const override;
    bool Evaluate(double t, int der_count, int v_stride, double* v, int side = 0,
                  int* hint = nullptr) const override;

    // ---- Data access. Indices out of range give nullptr / false / 0.
    bool IsRational() const { return m_is_rat != 0; }
    int CVSize() const { return m_dim > 0 ? (m_is_rat ? m_dim + 1 : m_dim) : 0; }
    int Order() const { return m_order; }
    int Degree() const { return m_order >= 2 ? m_order - 1 : 0; }
    int CVCount() const { return m_cv_count; }
    int KnotCount() const;

    // The stored (homogeneous) coordinates of control point i.
    double* CV(int i);
    const double* CV(int i) const;
    // Euclidean point (divided by the weight); false for weight 0.
    bool GetCV(int i, ON_3dPoint& point) const;
    // Homogeneous point; w = 1 for a non-rational curve.
    bool GetCV(int i, ON_4dPoint& point) const;
    // Euclidean point; a rational control point gets weight 1.
    bool SetCV(int i, const ON_3dPoint& point);
    // Homogeneous point; a non-rational curve stores it divided by w (false,
    // and the coordinates undivided, for w = 0).
    bool SetCV(int i, const ON_4dPoint& point);
    // 1 for a non-rational curve.
    double Weight(int i) const;
    // Sets the stored weight only (the stored coordinates are not scaled);
    // false for a non-rational curve unless w == 1.
    bool SetWeight(int i, double w);

    double Knot(int i) const;
    bool SetKnot(int i, double knot_value);
    // See ON_MakeClampedUniformKnotVector.
    bool MakeClampedUniformKnotVector(double delta = 1.0);

    // Adds weight 1 to every control point of a non-rational curve.
    bool MakeRational();
    // Keeps the first desired_dimension coordinates of every control point
    // (added ones are 0); false for desired_dimension < 1.
    bool ChangeDimension(int desired_dimension);

    // ---- Knot operations (shape and domain stay; see ON_SplineOps.h).
    // Whether the start (end 0) or the end (end 1) is clamped: the knots
    // before (after) the domain equal its end, so the curve starts (ends) at
    // its first (last) control point.
    bool IsClamped(int end = 2) const;
    // Clamps the start (end 0), the end (end 1) or both (end 2) by knot
    // insertion; the control point count may grow.
    bool ClampEnd(int end);
    // Inserts knot_value (inside the domain) until its multiplicity reaches
    // knot_multiplicity (at most order-1).
    bool InsertKnot(double knot_value, int knot_multiplicity);
    // Raises the degree to desired_degree (not lower than the degree); the
    // curve is rebuilt from its raised Bezier spans with full-multiplicity
    // interior knots.
    bool IncreaseDegree(int desired_degree);
    // The Bezier form of span span_index (0 <= span_index <= CVCount()-
    // Order(), the span [Knot(span_index+order-2), Knot(span_index+order-1)],
    // which must not be empty).
    bool ConvertSpanToBezier(int span_index, ON_BezierCurve& bezier) const;
    // Keeps the part over sub_domain (inside the domain, increasing).
    bool Trim(const ON_Interval& sub_domain);

    // ---- ON_Curve.
    // The distinct knots from the domain's start to its end.
    int SpanCount() const override;
    bool GetSpanVector(double* span_vector) const override;
    // A copy (the part over subdomain when given); 1.
    int GetNurbForm(ON_NurbsCurve& nurbs_curve, double tolerance = 0.0,
                    const ON_Interval* subdomain = nullptr) const override;
    int HasNurbForm() const override { return 1; }
    // Decided on the control points of the clamped curve: all within
    // tolerance of the line from start to end, their projections on it
    // nondecreasing, and the ends farther apart than tolerance.
    bool IsLinear(double tolerance = ON_ZERO_TOLERANCE) const override;
    bool Split(double t, ON_Curve*& left_side, ON_Curve*& right_side) const override;
    // Clamps that end and moves its control point, keeping its weight.
    bool SetStartPoint(ON_3dPoint start_point) override;
    bool SetEndPoint(ON_3dPoint end_point) override;
};
