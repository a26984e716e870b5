// Knot operations on a plain B-spline, shared by the NURBS curve and surface
// classes: knot insertion (Boehm), clamping an end, conversion of spans to
// Bezier form, degree elevation and splitting.
//
// ON_SplineData is a B-spline whose control points are cv_dim doubles each,
// packed without gaps; the operations treat the coordinates as plain numbers,
// so a rational curve passes its homogeneous coordinates (w*x, w*y, w*z, w)
// and every operation stays exact for it. A surface passes the whole row of
// control points across one direction as one point of a long dimension, which
// turns each operation into the same operation along that direction. Knots
// follow ON_Knot.h (no outer end knots).
//
// Pure functions; they return false, leaving the data unchanged, for bad
// arguments. Nothing throws except std::bad_alloc.
#pragma once

#include <vector>

class ON_3dPoint;
class ON_4dPoint;

struct ON_SplineData {
    int order = 0;
    int cv_count = 0;
    int cv_dim = 0;
    std::vector<double> knot; // ON_KnotCount(order, cv_count) knots
    std::vector<double> cv;   // cv_count * cv_dim coordinates

    // Sizes consistent, knots nondecreasing with a non-empty first and last
    // span, every value finite.
    bool IsValid() const;
    double* CV(int i) { return cv.data() + static_cast<std::ptrdiff_t>(i) * cv_dim; }
    const double* CV(int i) const { return cv.data() + static_cast<std::ptrdiff_t>(i) * cv_dim; }
};

// Inserts the knot value x (inside the domain, ends included) `times` times,
// but never beyond a multiplicity of order-1. The shape and the domain stay.
bool ON_SplineInsertKnot(ON_SplineData& spline, double x, int times = 1);

// Makes the start (end 0), the end (end 1) or both ends (end 2) clamped: the
// knots outside the domain all equal the domain's end, so the spline starts
// (ends) at its first (last) control point. The shape and domain stay; the
// control point count may grow.
bool ON_SplineClampEnd(ON_SplineData& spline, int end);

// Whether the start (end 0) or the end (end 1) is clamped.
bool ON_SplineIsClamped(const ON_SplineData& spline, int end);

// The Bezier control points of the non-empty span [knot[span_index+order-2],
// knot[span_index+order-1]] (0 <= span_index <= cv_count-order): order
// points of cv_dim coordinates into bezier_cv. The Bezier form runs over the
// span as its parameter runs over [0, 1].
bool ON_SplineSpanToBezier(const ON_SplineData& spline, int span_index, std::vector<double>& bezier_cv);

// Raises the degree of Bezier control points (order points of cv_dim
// coordinates) by one: order + 1 points describe the same polynomial.
void ON_BezierIncreaseDegree(int cv_dim, int order, std::vector<double>& bezier_cv);

// Raises the order to new_order (>= order) without changing the shape: the
// spline is cut into its Bezier spans, each is raised, and the pieces are
// joined again with full-multiplicity knots at the old breakpoints (so the
// result can carry more control points than a minimal form would).
bool ON_SplineIncreaseOrder(ON_SplineData& spline, int new_order);

// Cuts the spline at t strictly inside its domain into the part before and
// the part after t; both are clamped at t.
bool ON_SplineSplit(const ON_SplineData& spline, double t, ON_SplineData& left, ON_SplineData& right);

// The part over [t0, t1] (inside the domain, t0 < t1), clamped at both cuts.
bool ON_SplineTrim(ON_SplineData& spline, double t0, double t1);

// The distinct values of the domain's breakpoints (span ends), in order.
std::vector<double> ON_SplineBreakpoints(const ON_SplineData& spline);

// One control point stored as dim coordinates, followed by its weight when
// the spline is rational (homogeneous: w*x, w*y, w*z, w), as every NURBS and
// Bezier class keeps them. The readers answer false for a zero weight
// (Euclidean form) and fill coordinates beyond dim with 0; the writers fill
// coordinates beyond 3 with 0. A homogeneous point written to a
// non-rational spline is divided by its weight; false, nothing written, for
// weight 0. A Euclidean point written to a rational spline gets weight 1.
bool ON_ReadControlPoint(const double* P, int dim, bool is_rat, ON_3dPoint& point);
void ON_ReadControlPoint(const double* P, int dim, bool is_rat, ON_4dPoint& point);
void ON_WriteControlPoint(double* P, int dim, bool is_rat, const ON_3dPoint& point);
bool ON_WriteControlPoint(double* P, int dim, bool is_rat, const ON_4dPoint& point);
