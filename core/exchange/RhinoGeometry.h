// Geometry services the 3dm conversion needs of openNURBS curves and
// surfaces: NURBS forms, the curve a B-rep edge stands for, lengths below a
// tolerance, poles along a side, boundary iso curves, scaling, moving the
// ends of a curve. Thin wrappers over the curve and surface classes' own
// answers, so that every class is served alike.
//
// Pure functions of their arguments; nothing throws except std::bad_alloc.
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

// The NURBS form of the curve over its whole domain; nullptr when the curve
// has none (an empty or invalid curve).
std::unique_ptr<ON_NurbsCurve> NurbsFormOfCurve(const ON_Curve& curve);
// The NURBS form of what a B-rep edge runs along: the part of `curve` it
// uses, in its own direction and with its own domain (the part's when the
// edge has none); nullptr when there is none or the part misses the curve.
std::unique_ptr<ON_NurbsCurve> NurbsFormOfEdge(const ON_BrepEdge& edge, const ON_Curve& curve);
// The NURBS form of a surface, or nullptr when only the surface's own class
// can describe it.
std::unique_ptr<ON_NurbsSurface> NurbsFormOfSurface(const ON_Surface& surface);

// True when the curve over `domain` (a part of its domain) is not longer
// than `tolerance`; false also when it cannot be measured.
bool IsShortCurve(const ON_Curve& curve, const ON_Interval& domain, double tolerance);
bool IsShortCurve(const ON_Curve& curve, double tolerance);

// True when the side of the surface's parameter rectangle (0 south, 1 east,
// 2 north, 3 west) collapses to one point.
bool IsSingularSide(const ON_Surface& surface, int side);

// The curve of constant parameter `c` along direction `dir` (0: the curve
// runs in u at v = c; 1: in v at u = c); nullptr when it cannot be made.
std::unique_ptr<ON_Curve> BoundaryIsoCurve(const ON_Surface& surface, int dir, double c);

// Scales about the origin; a factor of 1 changes nothing.
bool ScaleGeometry(ON_Geometry& geometry, double scale);

// Moves the start (or end) point of the curve onto the point as its class
// allows (a NURBS curve: clamped there, the control point moved with its
// weight kept); false when the class cannot.
bool SetCurveStartPoint(ON_Curve& curve, const ON_3dPoint& point);
bool SetCurveEndPoint(ON_Curve& curve, const ON_3dPoint& point);

} // namespace Vy
