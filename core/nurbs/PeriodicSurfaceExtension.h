// Extension of a NURBS surface that is closed in one direction to three
// periods in that direction (one before its initial period, the initial
// one, one after), so that trim curves crossing the seam run on without a
// jump. The initial period, the base domain, is the middle third.
//
// Direction 0 is u, 1 is v. Pure functions of openNURBS surfaces; any
// thread (one surface per thread). ExtendPeriodicSurface throws
// std::runtime_error "cannot clamp", "cannot get cv", "cannot create
// surface", "cannot set knot" or "cannot set cv" when an openNURBS step
// fails; after a failure past the re-creation the surface is left partly
// rewritten and should be discarded.
#pragma once

#include "platform/opennurbs/ON_Interval.h"

class ON_NurbsSurface;

namespace Vy {

// Extends the surface in place in direction d: the knots of d are clamped
// when needed, then the control points repeat three times (3n - 2 of them)
// over a knot vector three periods long. A rational surface whose seam row
// carries, along the whole row, k times the start row's weights at its end
// gets each period's net scaled by the matching power of k, so that every
// period keeps the original's shape. True when extended; false when the
// surface is not closed in d or is extended already.
bool ExtendPeriodicSurface(double tolerance, int direction, ON_NurbsSurface& surface);

// Whether the surface points at 0, 1/3, 2/3 and 1 of the domain in d (at
// the middle of the other direction) coincide within tolerance, as they do
// on a surface whose domain spans three periods.
bool IsExtendPeriodicSurface(double tolerance, int direction, const ON_NurbsSurface& surface);

// The domain in d; for a surface closed and extended in d, its middle third.
ON_Interval GetBaseDomain(double tolerance, int direction, const ON_NurbsSurface& surface);

} // namespace Vy
