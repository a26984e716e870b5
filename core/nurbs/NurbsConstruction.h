// Construction of openNURBS geometry by interpolation: a curve through
// points at given parameters (with or without prescribed end tangents), a
// surface through a family of compatible iso-curves, and tubes through
// circles. Everything interpolates in homogeneous 4-D space (x w, y w, z w,
// w; callers pass w = 1 for plain points) and solves one banded linear
// system for all four coordinates with the mesh library's LAPACK solver.
//
// Results are rational, of dimension 3, held by shared pointers; every
// failure (too few inputs, parameters that are not finite or not ascending,
// incompatible iso-curves, a singular system, ...) gives an empty pointer.
// Pure functions of their inputs; any thread. Nothing throws except
// std::bad_alloc.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

class ON_Circle;
class ON_NurbsCurve;
class ON_NurbsSurface;
class ON_Plane;

namespace Vy {

// A curve through the points Q_i at the parameters t_i (ascending): order n
// for n < 5 points, else 4 (cubic), knots by averaging the parameters, the
// curve passing through every point at its parameter.
boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPoint(const std::map<double, ON_4dPoint>& points);
boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPoint(const std::vector<std::pair<double, ON_4dPoint>>& points);

// A cubic through the points with the start and end tangent directions
// tangents[0] and tangents[1] (each scaled to the 4-D length of the first or
// last chord): -3 P_0 + 3 P_1 = T0 and -3 P_n + 3 P_n+1 = T1; the knots are
// the parameters with double end knots. tangents must point to two values.
boost::shared_ptr<ON_NurbsCurve> CreateNurbsCurveFromPassPointTangent(const std::map<double, ON_4dPoint>& points,
                                                                      const ON_4dPoint* tangents);
boost::shared_ptr<ON_NurbsCurve>
CreateNurbsCurveFromPassPointTangent(const std::vector<std::pair<double, ON_4dPoint>>& points,
                                     const ON_4dPoint* tangents);

// A surface through the curves, each at its key across the family: every
// curve must have the first one's order, control point count and exactly its
// knots. Direction 0 runs across the curves (interpolating each row of
// control points over the keys), direction 1 along them. With useTangents
// (and more than two control points per curve) the rows leave the first and
// the last curve along the curve's binormal (first x second derivative).
boost::shared_ptr<ON_NurbsSurface>
CreateNurbsSurfaceFromIsoCurve(const std::map<double, boost::shared_ptr<ON_NurbsCurve>>& curves, bool useTangents);

// A tube through the circles (their NURBS forms as iso-curves, keyed by the
// running distance between centres), leaving the end circles at right
// angles. Circles with the same centre as one before them are dropped.
boost::shared_ptr<ON_NurbsSurface> CreateTubeFromCircleArray(const std::vector<ON_Circle>& circles);
// The same through the circles of the given radius in the planes.
boost::shared_ptr<ON_NurbsSurface> CreateTubeFromCenterNormalArray(const std::vector<ON_Plane>& planes, double radius);

} // namespace Vy
