// ON_NurbsSurface: a tensor-product non-uniform rational B-spline surface,
// openNURBS's data layout and conventions.
//
// Direction 0 is the first parameter s, direction 1 the second t. Each
// direction has its own order and control point count, a knot vector of
// ON_KnotCount(order, count) knots (see ON_Knot.h) and the domain
// [knot[order-2], knot[count-1]]. Control point (i, j) starts at
// m_cv[i*m_cv_stride[0] + j*m_cv_stride[1]]; Create() packs them with j
// varying fastest. A rational surface stores (w*x, w*y, w*z, w).
//
// A default-constructed surface is empty and not valid. The class owns its
// arrays; copies are deep. Evaluate() implements ON_Surface's interface by
// de Boor's algorithm in both directions with exact partial derivatives
// (quotient rule for rational surfaces); outside the domain the border spans
// are extended. Transpose() exchanges the directions (the normal flips).
// Transform() moves the control points; BoundingBox() is their box.
//
// The archive record (Write/Read) is openNURBS's version 1.0 NURBS surface
// record. Read() expects to run inside a chunk, as ReadObject calls it, and
// treats the archive as hostile: sizes are checked against each other and
// against the bytes left in the chunk before anything is allocated; on
// failure the surface is left empty. Every member that changes the surface
// drops its surface tree (direct writes to the arrays do not: call
// DestroySurfaceTree after them). Evaluation needs memory in the square of
// the order. Same threading rules as
// ON_Object; nothing throws except std::bad_alloc.
#pragma once

#include "platform/opennurbs/ON_Surface.h"

#include <vector>

class ON_BezierSurface;

class ON_NurbsSurface : public ON_Surface {
    ON_OBJECT_DECLARE(ON_NurbsSurface)

public:
    int m_dim = 0;
    int m_is_rat = 0;
    int m_order[2] = {0, 0};
    int m_cv_count[2] = {0, 0};
    int m_cv_stride[2] = {0, 0};
    std::vector<double> m_knot[2];
    std::vector<double> m_cv;

    ON_NurbsSurface() = default;
    // See Create; on failure the surface is empty.
    ON_NurbsSurface(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);

    // Sizes the surface: dimension >= 1, orders >= 2, counts >= orders.
    // Knots and coordinates are 0. False, and the surface unchanged, for bad
    // sizes.
    bool Create(int dimension, bool bIsRational, int order0, int order1, int cv_count0, int cv_count1);
    // Back to the empty surface.
    void Destroy();

    // ---- ON_Object / ON_Geometry.
    // Sizes and strides consistent, both knot vectors valid, every
    // coordinate a valid double.
    bool IsValid() const override;
    int Dimension() const override { return m_dim; }
    ON_BoundingBox BoundingBox() const override;
    bool Transform(const ON_Xform& xform) override;
    bool Write(ON_BinaryArchive& archive) const override;
    bool Read(ON_BinaryArchive& archive) override;

    // ---- ON_Surface. dir 0 or 1; any other dir fails.
    ON_Interval Domain(int dir) const override;
    bool SetDomain(int dir, double t0, double t1) override;
    bool Transpose() override;
    // Reverses the knot vector of dir and the order of the control points
    // along it.
    bool Reverse(int dir) override;
    bool Evaluate(double s, double t, int der_count, int v_stride, double* v, int quadrant = 0,
                  int* hint = nullptr) const override;

    // ---- Data access. Indices out of range give nullptr / false / 0.
    bool IsRational() const { return m_is_rat != 0; }
    int CVSize() const { return m_dim > 0 ? (m_is_rat ? m_dim + 1 : m_dim) : 0; }
    int Order(int dir) const;
    int Degree(int dir) const;
    int CVCount(int dir) const;
    // m_cv_count[0] * m_cv_count[1].
    int CVCount() const;
    int KnotCount(int dir) const;

    double* CV(int i, int j);
    const double* CV(int i, int j) const;
    // Euclidean point; false for weight 0.
    bool GetCV(int i, int j, ON_3dPoint& point) const;
    // Homogeneous point; w = 1 for a non-rational surface.
    bool GetCV(int i, int j, ON_4dPoint& point) const;
    // Euclidean point; a rational control point gets weight 1.
    bool SetCV(int i, int j, const ON_3dPoint& point);
    // Homogeneous point; a non-rational surface stores it divided by w
    // (false for w = 0).
    bool SetCV(int i, int j, const ON_4dPoint& point);
    double Weight(int i, int j) const;
    // Sets the stored weight only; false for a non-rational surface unless
    // w == 1.
    bool SetWeight(int i, int j, double w);

    double Knot(int dir, int i) const;
    bool SetKnot(int dir, int i, double knot_value);
    // See ON_MakeClampedUniformKnotVector.
    bool MakeClampedUniformKnotVector(int dir, double delta = 1.0);

    // Adds weight 1 to every control point of a non-rational surface.
    bool MakeRational();

    // ---- Knot operations along one direction (shape and domain stay).
    // Whether direction dir is clamped at its start (end 0), its end (end 1)
    // or both (end 2); see ON_NurbsCurve::IsClamped.
    bool IsClamped(int dir, int end = 2) const;
    // Clamps direction dir at its start (end 0), end (end 1) or both (end
    // 2) by knot insertion; the control point count of dir may grow.
    bool ClampEnd(int dir, int end);
    bool InsertKnot(int dir, double knot_value, int knot_multiplicity);
    // See ON_NurbsCurve::IncreaseDegree.
    bool IncreaseDegree(int dir, int desired_degree);
    // The Bezier patch of the span pair (span_index0, span_index1), each as
    // in ON_NurbsCurve::ConvertSpanToBezier.
    bool ConvertSpanToBezier(int span_index0, int span_index1, ON_BezierSurface& bezier) const;

    // The ruled surface between curveA (t = 0) and curveB (t = 1), or their
    // parts over the given sub-domains: both NURBS forms are brought to one
    // domain (curveA's), degree and knot vector; direction 0 runs along the
    // curves, direction 1 over [0, 1] from A to B (order 2). The straight
    // lines join points of equal normalised parameter (exactly so for
    // non-rational curves). False, surface unchanged, when a curve has no
    // NURBS form.
    bool CreateRuledSurface(const ON_Curve& curveA, const ON_Curve& curveB,
                            const ON_Interval* curveA_domain = nullptr, const ON_Interval* curveB_domain = nullptr);

    // ---- ON_Surface.
    // A clamped direction compares its first and last rows of control
    // points; an unclamped one is sampled.
    bool IsClosed(int dir) const override;
    // A side at a clamped end compares the control points of its row.
    bool IsSingular(int side) const override;
    // The exact NURBS iso-curve (the rows across the other direction
    // combined by its basis at c).
    ON_Curve* IsoCurve(int dir, double c) const override;
    // The longest control polygon along each direction (an upper bound of
    // the longest iso-curve).
    bool GetSurfaceSize(double* width, double* height) const override;
    // A copy; 1.
    int GetNurbForm(ON_NurbsSurface& nurbs_surface, double tolerance = 0.0) const override;
    int HasNurbForm() const override { return 1; }
};
