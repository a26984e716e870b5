// Evaluation and nearest-point refinement on single Bezier pieces, as the
// nearest-point searches over curve and surface trees use them.
//
// Not built yet: each call raises std::logic_error naming what is missing,
// rather than report a result it cannot compute, until the NURBS evaluation
// code exists.
#pragma once

#include <boost/container/small_vector.hpp>

#include "platform/opennurbs/ON_Point.h"

class ON_BezierSurface;

namespace Vy {

// Refines the parameter t in [0, 1] (in: the start value, out: the result) of
// the point of a nearly straight Bezier curve with the given control points
// nearest p, to the parametric tolerance tol; nearest receives that curve
// point. False when the chord is too short or the refinement does not
// converge.
bool CalcNearestPointOnLinierBezierCurve(double tol, const ON_3dPoint& p,
                                         const boost::container::small_vector<ON_4dPoint, 32>& controlPoints,
                                         double& t, ON_3dPoint& nearest);

// Evaluates the patch at the normalised parameters uv; every non-null output
// receives the point, the unit normal or a partial derivative.
void CalcPointNormal(const ON_BezierSurface* patch, const ON_2dPoint& uv, ON_3dPoint* point, ON_3dVector* normal,
                     ON_3dVector* du, ON_3dVector* dv);

} // namespace Vy
