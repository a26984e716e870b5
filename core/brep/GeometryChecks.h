#pragma once
// Checks of one kind of geometric defect of a B-rep face, edge or surface
// against a tolerance (the program's face check runs them on picked faces).
//
// Each answers whether the element passes (false: a defect was found) and,
// through an optional out-value, the amount measured in model units. Rules
// common to the out-values: set to -1.0 on entry (nothing measured), kept on
// every early exit. Every comparison with tol is strict. None changes the
// model; CheckCurveSurface refines the cached tree of its surface and the
// cached polyline of its curve. Exceptions are not caught (except inside
// CheckSeem's boundary comparison). Caller's thread; CheckCurveSurface must
// not run beside other users of the same surface or curve.

#include <memory>

#include <boost/intrusive_ptr.hpp>

class ON_NurbsSurface;

namespace Vy {

class VyaNurbsCurve;
class VymEdge;
class VymFace;

// True when both end vertices lie closer than tol to the ends of the edge's
// curve; maxDist receives the larger of the two distances. False (-1.0) for
// a null edge, a missing curve, geometry or vertex.
bool CheckEdgeVertex(double tol, boost::intrusive_ptr<const VymEdge> edge, double* maxDist);

// True when every point of the curve's polyline (refined to tol) lies closer
// than tol to the surface (its tree refined to tol); maxDist receives the
// greatest distance found (points whose foot lies beyond 1e12 are not
// counted). The search stops at the first foot nearer than tol, so distances
// below tol are upper bounds. False (-1.0) when the surface gives no tree;
// the curve tree's std::domain_error passes on.
bool CheckCurveSurface(double tol, ON_NurbsSurface& surface, VyaNurbsCurve& curve, double* maxDist);

// False only when the face's trim loops intersect, found by a temporary face
// tessellation at tol (VyaMeshFace), which also stores the NURBS form of the
// face's surface into *surface when it gets that far; every other outcome of
// the tessellation passes, its exceptions pass on. False, surface untouched,
// for a null face.
bool CheckIntersectLoop(double tol, boost::intrusive_ptr<VymFace> face, std::shared_ptr<ON_NurbsSurface>* surface);

// False when the face uses an edge twice (in one loop or two) but its
// surface is not closed within tol along either parameter direction whose
// two sides are not singular; gap receives the smaller of the two measured
// boundary distances (1e12 for a direction not measured, -1.0 for one whose
// comparison threw). A face without a repeated edge passes with -1.0. False
// (-1.0) for a null face or one without surface geometry.
bool CheckSeem(double tol, boost::intrusive_ptr<const VymFace> face, double* gap);

// True when the smaller of the surface's estimated sizes along its two
// parameter directions exceeds tol; width receives it. False (-1.0) when the
// size cannot be estimated.
bool CheckSurfaceWidth(double tol, ON_NurbsSurface& surface, double* width);

} // namespace Vy
