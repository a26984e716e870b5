#pragma once
// Triangles of one polygon face given by its corner points in space: the one
// planar-face triangulation that the mesh readers and the half-edge
// conversions share, and the convexity test that lets a reader take a fan
// instead.
//
// TriangulatePlanarFace fits a plane to the corners (through the first
// corner, the first corner that differs from it and the first later corner
// more than 1e-12 off the line of those two: linear in the corners, also when
// many of them coincide), projects the corners onto it and triangulates the
// outline with the constrained Delaunay triangulator. Where sides cross, the
// triangulator adds points; they come back in `added`, lifted onto the
// plane. Every triangle keeps the face's orientation: a face that runs
// clockwise in the plane's coordinates is triangulated reversed and its
// triangles are turned back. False, with nothing appended, when the corners
// span no plane, a corner is not finite, or the triangulator fails.
//
// IsConvexFace: the face turns the same way, strictly, at every corner about
// its Newell normal and its sides go once around; a face of fewer than three
// corners, one without area, or with a non-finite corner is not convex. For
// such a face the fan (0, i, i + 1) covers it exactly.
//
// Pure functions: any thread.

#include <array>
#include <cstddef>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// Three positions of a face's triangulation: a corner of the face (0 to n - 1)
// or a point the triangulation added (n, n + 1, … in the order of `added`).
using FaceTriangle = std::array<size_t, 3>;

bool TriangulatePlanarFace(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles,
                           std::vector<ON_3dPoint>& added);

bool IsConvexFace(const std::vector<ON_3dPoint>& corners);

// Newell's normal of the closed outline: its area vector (twice the area,
// pointing to the side from which the outline runs counter-clockwise), right
// for concave outlines too. Not unitised; zero for an outline without area.
ON_3dVector NewellNormal(const std::vector<ON_3dPoint>& corners);

} // namespace Vy
