// Geometry services the 3dm conversion needs of openNURBS curves and
// surfaces: NURBS forms, the curve a B-rep edge stands for, lengths below a
// tolerance, poles along a side, boundary iso curves, scaling, moving the
// ends of a curve.
//
// NURBS forms are made here for NURBS, line and polyline curves; other curve
// classes throw std::logic_error ("... is not built yet"), and so does an
// edge that uses only part of its curve. Pure functions of their arguments;
// nothing else throws except std::bad_alloc.
#pragma once

#include <memory>

class ON_BrepEdge;
class ON_Curve;
class ON_Geometry;
class ON_Interval;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_3dPoint;
class ON_Surface;

namespace Vy {

// The NURBS form of the curve over its whole domain.
std::unique_ptr<ON_NurbsCurve> NurbsFormOfCurve(const ON_Curve& curve);
// The NURBS form of what a B-rep edge runs along: the part of `curve` it
// uses, in its own direction and with its own domain.
std::unique_ptr<ON_NurbsCurve> NurbsFormOfEdge(const ON_BrepEdge& edge, const ON_Curve& curve);
// The NURBS form of a surface, or nullptr when only the surface's own class
// can describe it.
std::unique_ptr<ON_NurbsSurface> NurbsFormOfSurface(const ON_Surface& surface);

// True when the curve over `domain` is not longer than `tolerance` (measured
// along a fine polyline through it).
bool IsShortCurve(const ON_Curve& curve, const ON_Interval& domain, double tolerance);
bool IsShortCurve(const ON_Curve& curve, double tolerance);

// True when the side of the surface's parameter rectangle (0 south, 1 east,
// 2 north, 3 west) collapses to one point.
bool IsSingularSide(const ON_Surface& surface, int side);

// The curve of constant parameter `c` along direction `dir` (0: the curve
// runs in u at v = c; 1: in v at u = c), for c at an end of the other
// direction's domain; nullptr when it cannot be made.
std::unique_ptr<ON_Curve> BoundaryIsoCurve(const ON_Surface& surface, int dir, double c);

// Scales about the origin; a factor of 1 changes nothing.
bool ScaleGeometry(ON_Geometry& geometry, double scale);

// Moves the first (or last) control point of a NURBS curve onto the point,
// keeping its weight; false for other curve classes.
bool SetCurveStartPoint(ON_Curve& curve, const ON_3dPoint& point);
bool SetCurveEndPoint(ON_Curve& curve, const ON_3dPoint& point);

} // namespace Vy
