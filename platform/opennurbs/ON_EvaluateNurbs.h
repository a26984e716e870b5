// Evaluation of NURBS spans and the control-point-list operations shared by
// the NURBS curve and surface classes.
//
// Control points are arrays of doubles: dim coordinates, then the weight
// when is_rat (homogeneous form: a rational point stores (w*x, w*y, w*z, w)).
// Knots follow ON_Knot.h's convention.
//
// Span evaluation writes the point and its derivatives as rows of dim
// coordinates at v[row*v_stride] (v_stride >= dim), computed by de Boor's
// recurrence on the basis functions and their derivatives (Piegl & Tiller,
// The NURBS Book, A2.3) and, for rational data, by the quotient rule on the
// homogeneous derivatives (A4.2, A4.4). Derivatives above the degree are
// exactly zero. Surface rows follow ON_Surface's order: for total order
// i = 0..der_count the i+1 partials D(s^(i-j) t^j), j = 0..i.
//
// Pure functions; nothing throws except std::bad_alloc for a very high
// order. They return false for bad arguments, an empty span or a zero
// weight where a point is asked for.
#pragma once

class ON_BoundingBox;
class ON_Xform;

// The B-spline basis functions of one span at t, for every degree up to
// order-1: knot holds the span's 2*order-2 knots (knot + span_index of the
// full vector, so the span is [knot[order-2], knot[order-1]]); N receives
// order*order values. Read as N[order][order], row order-1-d holds the d+1
// basis functions of degree d that can be non-zero on the span, so row 0
// holds the order functions of the full degree: N[j] belongs to the span's
// control point j. t may lie outside the span (the span's polynomials are
// evaluated there). False for order < 1, a null array, an empty span or a t
// that is not finite.
bool ON_EvaluateNurbsBasis(int order, const double* knot, double t, double* N);

// The full-degree basis functions of one span and their derivatives up to
// der_count: N receives (der_count+1)*order values, N[k*order + j] the k-th
// derivative of the function of the span's control point j (derivatives
// above the degree are 0). Same arguments and failures as above.
bool ON_EvaluateNurbsBasisDerivatives(int order, const double* knot, int der_count, double t, double* N);

// knot: the 2*order-2 knots of the span (knot + span_index of the full
// vector); cv: its first control point, the next ones cv_stride apart.
bool ON_EvaluateNurbsSpan(int dim, bool is_rat, int order, const double* knot, int cv_stride, const double* cv,
                          int der_count, double t, int v_stride, double* v);

// The tensor product form: knot0/knot1 as above for each direction; cv is
// control point (0, 0) of the span, (i, j) is at cv + i*cv_stride0 +
// j*cv_stride1.
bool ON_EvaluateNurbsSurfaceSpan(int dim, bool is_rat, int order0, int order1, const double* knot0,
                                 const double* knot1, int cv_stride0, int cv_stride1, const double* cv,
                                 int der_count, double s, double t, int v_stride, double* v);

// True when the Euclidean points agree coordinate by coordinate to
// ON_ZERO_TOLERANCE or to a relative 2^-42 of their size (openNURBS's test).
// Rational points are compared after the divide; two weights 0 compare the
// raw coordinates, one weight 0 never matches.
bool ON_PointsAreCoincident(int dim, bool is_rat, const double* a, const double* b);

// The box of the Euclidean control points (dim 1..3; missing coordinates
// are 0). The empty box when a point has weight 0 or a coordinate is not a
// valid double, or for no points.
ON_BoundingBox ON_PointListBoundingBox(int dim, bool is_rat, int count, int stride, const double* points);

// Applies xform to each point (dim 1..3): rational points as homogeneous
// 4-vectors, the others with the divide by the resulting w. False for
// dim > 3, or when a non-rational point lands at infinity (w = 0); points
// already done stay transformed.
bool ON_TransformPointList(int dim, bool is_rat, int count, int stride, double* points, const ON_Xform& xform);
