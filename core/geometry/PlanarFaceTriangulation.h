#pragma once
// Triangles of one polygon face given by its corner points in space: the
// corner-only triangulation of the mesh readers, the planar-face
// triangulation of the half-edge conversions, and the convexity test that
// lets a reader take a fan instead.
//
// TriangulateFaceCorners cuts the face into triangles over its own corners,
// adding no point, so a side the face shares with a neighbour stays a side
// of both faces' triangles. The corners are projected onto the plane through
// the middle of their bounding box along Newell's normal, which is fitted to
// every corner (a face a little off planar keeps its shape); where that
// normal is next to nothing (loops that cancel, as in a figure eight) the
// plane of the first corner triple that spans one is taken. A corner that
// repeats the one before (the same position) adds no side and is passed
// over; the k corners left are cut by ear clipping into k - 2 triangles,
// each running the way the face runs. A simple outline, corners in line and
// an outline that touches itself at a corner included, is covered exactly:
// no triangle turned over, none overlapping, their areas adding up to the
// face's; a corner in line is a corner of the triangles beside it, not of a
// sliver along its side. An outline whose sides cross has no inside to
// cover: where no corner is an ear, the next corner that turns the face's
// way is cut all the same, so it still gets k - 2 triangles over its
// corners, which may overlap. The work is bounded: about linear for
// ordinary faces (an ear's test looks only at the corners in the grid cells
// it crosses), about n times the root of n for spiky ones, and a face that
// spends a budget of that order (sides crossing everywhere) gets the fan
// over the corners left. False, with nothing appended, for fewer than three
// corners left, a corner that is not finite, or corners that span no plane.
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

bool TriangulateFaceCorners(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles);

bool TriangulatePlanarFace(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles,
                           std::vector<ON_3dPoint>& added);

bool IsConvexFace(const std::vector<ON_3dPoint>& corners);

// Newell's normal of the closed outline: its area vector (twice the area,
// pointing to the side from which the outline runs counter-clockwise), right
// for concave outlines too. Not unitised; zero for an outline without area.
ON_3dVector NewellNormal(const std::vector<ON_3dPoint>& corners);

} // namespace Vy
