#pragma once
// Soundness of one trimming loop of a B-rep face on its NURBS surface.

#include <boost/intrusive_ptr.hpp>

class ON_NurbsSurface;

namespace Vy {

class VymLoop;

// Whether `loop` is a sound trim of `surface` at the distance tolerance T:
// its UV curves chain into a closed loop (gaps within the parameter
// tolerances tu, tv: T scaled by parameter length over surface size, at most
// 100), run counter-clockwise when `outer` (clockwise otherwise), stay inside
// the parameter domain (within tu, tv), and map onto the surface within T of
// their edges' curves, measured in the surface's tangent plane only (an edge
// curve lying off the surface along the normal is not counted). A co-edge
// without edge passes when both ends of its UV curve map to points within T
// of each other. A co-edge without UV curve, an edge without curve, a loop
// without co-edges, a UV curve whose polyline cannot be built or a tolerance
// T that is not above 0 gives false.
// On the way every edge curve becomes a VyaNurbsCurve with a polyline at T/10
// (GetPolylineAndUpdatePrimitive with `second`), which changes the model
// curves; a failing refinement of an existing cache lets its
// std::domain_error through. Caller's thread.
bool IsFineUVLoop(double T, const ON_NurbsSurface& surface, bool outer, boost::intrusive_ptr<const VymLoop> loop,
                  double second);

} // namespace Vy
