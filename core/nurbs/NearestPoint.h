// Nearest points on curves, surfaces and triangle meshes.
//
// Curves and surfaces are searched over their curve and surface trees (built
// by the NURBS code), whose leaves are nearly flat Bezier pieces: a
// box-bounded breadth-first visit collects candidate leaves of a subtree,
// each candidate is solved on its piece, and when the best point lies on the
// border of the searched subtree the search goes on into the neighbouring
// leaf (through the finder, which wraps across the seam of closed curves and
// surfaces). The leaf solvers and neighbour finders belong to the NURBS code;
// until it is built, a search that reaches them raises std::logic_error.
//
// Pure functions on the caller's thread; pointer outputs and finders may be
// null (a temporary finder is then made for the call). std::bad_alloc passes
// through; the breadth-first ring's overflow never reaches the caller.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Point.h"

class ON_Curve;
class ON_CurveTreeNode;
class ON_SurfaceTreeNode;

namespace Vy {

class VyaMeshPrimitive;
class VyaNeighborCurveNodeFinder;
class VyaNeighborSurfaceNodeFinder;

// Searches from the subtree start for the curve point nearest p within
// searchRadius. True when one nearer than searchRadius was found: t is its
// curve parameter and distance its distance from p. On false t is untouched
// and distance holds the last bound (searchRadius or a tighter box bound).
// The search ends early once a point nearer than tol is found.
bool CalcNearestPointOnCurve(double tol, const ON_3dPoint& p, const ON_CurveTreeNode* start, double& t,
                             double& distance, const VyaNeighborCurveNodeFinder* finder, double searchRadius);

// The same for a surface; uv receives the surface parameters.
bool CalcNearestPointOnSurface(double tol, const ON_3dPoint& p, const ON_SurfaceTreeNode* start, ON_2dPoint& uv,
                               double& distance, const VyaNeighborSurfaceNodeFinder* finder, double searchRadius);

// A curve parameter found by halving the domain towards the nearer end until
// the ends of the interval lie closer than tol (or the interval cannot be
// halved any more, which also ends a search with tol <= 0): the domain's
// start or end when the interval still touches it, else the interval's
// middle. Greedy: it finds the global nearest point only where the distance
// to p changes monotonically along the curve. Throws std::invalid_argument
// for a null curve.
double CalcNearestCurveParmeterByBisection(double tol, const ON_3dPoint& p, std::shared_ptr<const ON_Curve> curve);

// The point of the mesh nearest p, triangle by triangle in index order (the
// first of equally near triangles wins; the search stops at a distance below
// 1e-12). p itself when the mesh has no vertex or vertex index array, every
// triangle lies 1e12 or farther away or p has a NaN coordinate (a triangle
// with one is passed over); triangle receives the index only when a triangle
// was found. A corner index outside the vertex array raises
// std::out_of_range ("vertex index out of range").
ON_3dPoint CalcNearestPointOnMesh(const ON_3dPoint& p, const VyaMeshPrimitive& mesh, size_t* triangle);

// For every triangle, the point nearest to where the line meets the
// triangle's plane (CalcNearestPointOnTriangle); the one whose distance to
// that line point is smallest wins (first of equals; stop below 1e-12). The
// line's from-point when nothing was found (nor for a line point with a NaN
// coordinate); triangle and t are written only when a triangle was found.
ON_3dPoint CalcNearestPointOnMesh(const ON_Line& line, const VyaMeshPrimitive& mesh, size_t* triangle, double* t);

// The triangle point nearest to where the line meets the triangle's plane; t
// receives that line parameter. A line along the plane takes the parameter
// the line-plane intersection reports for it (0 or 1, the end nearer the
// plane, or 0.5); corners that span no plane take t = 0. Not the true closest
// pair of line and triangle.
ON_3dPoint CalcNearestPointOnTriangle(const ON_Line& line, const ON_3dPoint corners[3], double* t);

} // namespace Vy
