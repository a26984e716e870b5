#pragma once
// Polylines of model curves, for the B-rep code of the core library (trim-loop creation and checks, edge
// merging, tessellation).
//
// Caller's thread; GetPolylineAndUpdatePrimitive may replace or refine the
// model curve's primitive, so nobody else may read the curve meanwhile.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymCurve;

// A polyline of the model curve within the chordal `tolerance`, cached in
// the curve's geometry: on first use the curve's primitive is replaced (a
// change of the model curve) by a VyaNurbsCurve carrying a polyline refined
// to the tolerance; later calls reuse that cache, refine it for good when a
// finer tolerance is asked, and thin the returned points (the cache keeps
// all of them) when a coarser one is asked. Every point of the curve lies
// within the tolerance of the polyline returned. `points` (may be null)
// receives the polyline, `params` (may be null) the normalised chord-length
// position of each point (0 first, 1 last). `secondTolerance` is accepted
// and has no effect. False, with nothing written and the curve unchanged,
// when the curve has no primitive, the primitive's polyline cannot be built,
// or the tolerance is NaN, infinite or negative. A refinement of an existing
// cache that fails lets its std::domain_error ("cannot create curve tree")
// through.
bool GetPolylineAndUpdatePrimitive(double tolerance, double secondTolerance, boost::intrusive_ptr<VymCurve> curve,
                                   std::vector<ON_3dPoint>* points, std::vector<double>* params);

} // namespace Vy
