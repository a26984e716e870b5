// Curves as polylines and offsets of curves within a plane.
//
// Both functions work only on their arguments and may run on any thread.
#pragma once

#include <memory>

class ON_Curve;
class ON_Plane;
class ON_PolylineCurve;

namespace Vy {

// How OffsetCurveOnPlane shapes the corners of the offset.
enum CurveOffsetCornerStyle {
    // One ON_PolylineCurve; every corner is mitred.
    CurveOffsetSharp = 1,
    // One ON_PolyCurve of ON_LineCurve and ON_ArcCurve pieces; outer corners
    // that turn by more than one degree are rounded with the offset distance
    // as radius.
    CurveOffsetRound = 2,
};

// A polyline curve that follows curve within tolerance: curve itself (the
// same object, ownership shared) when it already is an ON_PolylineCurve,
// otherwise a new one through the polyline of a VyaNurbsCurve refined to the
// tolerance. Errors of that conversion pass through (until the NURBS curve
// tree is built, std::logic_error for every curve that is not a polyline
// curve). std::invalid_argument "curve is null" for an empty pointer, and
// "tolerance must be a positive number" for a curve to convert with a
// tolerance of zero or less, NaN or infinite (no refinement reaches it).
std::shared_ptr<const ON_PolylineCurve> ConvertPolylineCurve(const std::shared_ptr<const ON_Curve>& curve,
                                                             double tolerance);
std::shared_ptr<ON_PolylineCurve> ConvertPolylineCurve(const std::shared_ptr<ON_Curve>& curve, double tolerance);

// Offsets curve within plane by the signed distance: the curve becomes a
// polyline (ConvertPolylineCurve), its points are projected into the plane's
// coordinates, every segment moves sideways (a positive distance to the
// right of the direction of travel seen from the plane's normal), neighbours
// are trimmed or extended to meet, and segments the offset swallows are
// removed. Where the polyline turns straight back on itself the offset goes
// round the tip on both sides: straight across between the two shifted
// segments (CurveOffsetSharp) or by a half circle about the tip
// (CurveOffsetRound). A closed curve is offset as an open one: its two ends are not
// joined. Consecutive equal points are skipped.
//
// Returns a new ON_PolylineCurve (CurveOffsetSharp) or ON_PolyCurve
// (CurveOffsetRound) lying in the plane, or an empty pointer when the offset
// leaves nothing (the last remaining segment is swallowed, or the polyline
// has fewer than two distinct points).
//
// Throws std::runtime_error:
//   "not implemented offset style"  style is neither 1 nor 2 (before any work)
//   "offset distance is not finite" distance is NaN or infinite
//   "offset segment is degenerate"  a segment has, or its moved joint gives
//                                   it, zero length
//   "cannot keep terminal"          a swallowed segment lacks a neighbour
//   "cannot find in map"            the swallowed-segment table lost a
//                                   neighbour's entry
//   "cannot insert arc in offset"   a rounded corner's arc cannot be made
// and passes errors of ConvertPolylineCurve through.
std::shared_ptr<ON_Curve> OffsetCurveOnPlane(const std::shared_ptr<const ON_Curve>& curve, const ON_Plane& plane,
                                             double distance, double tolerance, CurveOffsetCornerStyle style);

} // namespace Vy
