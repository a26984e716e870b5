// The line-plane intersection of openNURBS (ON_Intersect of a line and a
// plane), which the line-triangle and nearest-point queries of this folder
// rely on: the parameter t of the infinite line (from + t (to - from)) where
// it meets the plane given by its equation.
//
// t is always written: where the line runs parallel to the plane (equal
// signed distances of both ends, or a quotient that would overflow) the
// result is false and t is 0 or 1 (whichever end lies nearer the plane) or
// 0.5; where a value of the equation at either end is not finite (a line
// or a plane that is not finite, or values past the largest double) the
// result is false and t is 0.5. Pure function; never throws.
#pragma once

#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

bool IntersectLineWithPlane(const ON_Line& line, const ON_PlaneEquation& plane, double& t);

} // namespace Vy
