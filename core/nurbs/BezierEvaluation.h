// Evaluation and tests on single Bezier pieces, as the curve and surface
// trees cut NURBS geometry into them: the point, tangents and normal of a
// (rational) Bezier patch, the point of a (rational) Bezier curve, the
// straightness test of a Bezier curve against its chord, and the nearest
// point on an almost straight Bezier curve.
//
// Control points of curves travel as homogeneous points (x w, y w, z w, w)
// in small vectors with inline room for 32 points, or, for the straightness
// test, as homogeneous x, y, z with a separate weight list that is empty for
// non-rational pieces. Patches are openNURBS Bezier surfaces; parameters are
// the patch's normalised [0, 1] x [0, 1].
//
// Pure functions; safe on any thread. Geometric failure is reported by the
// result (false, or a zero normal as ON_3dVector::Unitize leaves it); the
// only exception is std::bad_alloc; pieces of every degree are evaluated
// (above the binomial table's exact rows without it).
#pragma once

#include <boost/container/small_vector.hpp>

#include "platform/opennurbs/ON_Point.h"

class ON_BezierSurface;

namespace Vy {

// The system's vector with inline room for 32 elements.
template <class T>
using SmallVector32 = boost::container::small_vector<T, 32>;

// The point, the partial derivatives du and dv and the unit normal of the
// (rational) patch at uv in [0, 1] x [0, 1]; every output may be null.
// Within 1e-8 of a corner the corner's control point and the differences to
// its neighbours along the two sides are used. Where a partial vanishes
// (a collapsed side, a pole) the normal is taken from the neighbouring
// derivatives so that it stays finite.
void CalcPointNormal(const ON_BezierSurface* patch, const ON_2dPoint& uv, ON_3dPoint* point, ON_3dVector* du,
                     ON_3dVector* dv, ON_3dVector* normal);

// The point at t in [0, 1] of the Bezier curve with homogeneous control
// points cvs (t exactly 0 or 1: the first or last control point).
ON_3dPoint EvaluateBezierCurve(const SmallVector32<ON_4dPoint>& cvs, double t);

// Whether the curve with control points `points` (homogeneous x, y, z) and
// weights (empty: non-rational) stays within tolerance of its chord. With
// ratio < 1 a control polygon longer than chord / (1 - ratio) is not linear
// whatever its distances (ratio 1 switches that test off). argmax receives
// the parameter of the largest estimated distance when the answer is false
// for distance. Fewer than three points are linear. A closed piece (chord
// of length 0) is measured from its first point.
bool IsBezierCurveLinear(double tolerance, const SmallVector32<ON_3dPoint>& points,
                         const SmallVector32<double>& weights, double& argmax, double ratio);

// Refines t (in: the start value, out: the result) towards the parameter of
// the point of the almost straight Bezier curve cvs nearest p, to the
// parametric tolerance; nearest receives the curve point. Steps move along
// the chord and are halved whenever they would move away from p, so the
// iteration never oscillates; a t within tolerance of an end snaps to it.
// False when the chord is shorter than 1e-6 or 50 steps do not settle.
bool CalcNearestPointOnLinierBezierCurve(double tolerance, ON_3dPoint p, const SmallVector32<ON_4dPoint>& cvs,
                                         double& t, ON_3dPoint& nearest);

} // namespace Vy
