// Knot vectors in openNURBS's convention, shared by the NURBS curve and
// surface classes.
//
// A NURBS of order k (degree k-1) with n control points stores
// ON_KnotCount(k, n) = k + n - 2 knots: the textbook vector without its
// first and last knot, which never influence the shape. The domain is
// [knot[k-2], knot[n-1]]; span i (0 <= i <= n-k) is [knot[i+k-2],
// knot[i+k-1]], is shaped by control points i .. i+k-1 and by the 2k-2 knots
// knot[i] .. knot[i+2k-3].
//
// Pure functions of their arguments; arrays are the caller's and must hold
// ON_KnotCount(order, cv_count) values. Nothing throws.
#pragma once

// order + cv_count - 2; 0 for order < 2 or cv_count < order.
int ON_KnotCount(int order, int cv_count);

// order >= 2, cv_count >= order, every knot a valid double, the knots
// nondecreasing, the first and last spans not empty and no knot repeated
// more than order - 1 times.
bool ON_IsValidKnotVector(int order, int cv_count, const double* knot);

// knot[order-2] and knot[cv_count-1]; false for too few knots or a domain
// that is not increasing.
bool ON_GetKnotVectorDomain(int order, int cv_count, const double* knot, double* t0, double* t1);

// Maps the knots linearly so that the domain becomes [t0, t1] (t0 < t1).
// Knots in the lower half are mapped from the start and the others from the
// end, so that both ends land exactly on t0 and t1.
bool ON_SetKnotVectorDomain(int order, int cv_count, double* knot, double t0, double t1);

// Knots 0, delta, 2*delta, ... across the domain with order-1 fold knots at
// both ends, so the NURBS starts and ends at its end control points. The
// domain is [0, (cv_count-order+1)*delta]. delta > 0.
bool ON_MakeClampedUniformKnotVector(int order, int cv_count, double* knot, double delta = 1.0);

// Reverses the order of the knots and negates them: the domain [a, b]
// becomes [-b, -a].
bool ON_ReverseKnotVector(int order, int cv_count, double* knot);

// The span i (0 <= i <= cv_count-order) to evaluate at t: the one with
// knot[i+order-2] <= t < knot[i+order-1], t below the domain giving the
// first span and t at or above its end the last. side < 0 asks for the
// limit from below: at an interior knot the span that ends there is taken.
// hint is accepted for openNURBS compatibility and not needed. Returns -1
// for too few knots or a null array.
int ON_NurbsSpanIndex(int order, int cv_count, const double* knot, double t, int side = 0, int hint = 0);
