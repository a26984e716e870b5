// Intersections of infinite lines with triangles and meshes, and of a
// model's bounding box with a view box through a transform.
//
// Lines are ON_Line values: the parameter t names from + t (to - from), so
// t = 0 is the from-point and t = 1 the to-point, and t is not limited to
// [0, 1]. The three line-triangle tests differ:
//   IsIntersectLineTriangle          exact signs of triple products; edges and
//                                    corners count, and a line lying in the
//                                    triangle's plane always counts
//   CalcIntersectionLineTriangle     the same test, then the parameter where
//                                    the line meets the triangle's plane
//   VyaCalcIntersectionLineTriangle  Moller-Trumbore with a tolerance on the
//                                    (unnormalised) determinant, both sides
// Pure functions on the caller's thread. A mesh triangle whose corner index
// lies outside the vertex array raises std::out_of_range ("vertex index out
// of range"); nothing else throws (but std::bad_alloc).
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

class VyaMeshPrimitive;

// True when the infinite line meets the closed triangle (a, b, c), from
// either side; false for a line whose ends coincide. The signs are taken on
// the corners projected along the line, so that triangles sharing an edge or
// a corner agree on which side of it the line passes: a line through a
// closed mesh hits it where it enters and where it leaves, also through a
// vertex.
bool IsIntersectLineTriangle(const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b, const ON_3dPoint& c);

// When IsIntersectLineTriangle holds: t where the line meets the plane of the
// triangle, and true. False (t untouched) when the test fails, when the
// corners span no plane, or when the line runs parallel to the plane.
bool CalcIntersectionLineTriangle(const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b,
                                  const ON_3dPoint& c, double& t);

// Moller-Trumbore without back-face culling: on a hit, t and the barycentric
// (u, v) with from + t d = (1 - u - v) a + u b + v c, and true. False, with
// the outputs untouched, when |determinant| <= eps (the line runs along the
// triangle's plane) or the line misses. eps scales with the square of the
// triangle's size times the line's length.
bool VyaCalcIntersectionLineTriangle(double eps, const ON_Line& line, const ON_3dPoint& a, const ON_3dPoint& b,
                                     const ON_3dPoint& c, double& t, double& u, double& v);

// Replaces hits by (t, triangle index) of every triangle the line meets
// (IsIntersectLineTriangle, then the plane intersection), ordered by t; equal
// parameters keep the order of the triangles. Empty for a degenerate line or
// a mesh without vertex or vertex index array.
void CalcIntersectionLineMesh(const ON_Line& line, const VyaMeshPrimitive& mesh,
                              std::multimap<double, size_t>& hits);

// Where the model box's edges (transformed by modelToView) lie inside the
// view box, and where the view box's edges (transformed back by the inverse)
// lie inside the model box. inModel, when given, becomes all such points in
// model coordinates, inView all of them in view coordinates; each sorted
// lexicographically (x, y, z) without exact duplicates.
void VyaCalcIntersectonModelViewBox(const ON_BoundingBox& modelBox, const ON_BoundingBox& viewBox,
                                    const ON_Xform& modelToView, std::vector<ON_3dPoint>* inModel,
                                    std::vector<ON_3dPoint>* inView);

} // namespace Vy
