#pragma once
// Triangles of one polygon face given by its corner points in space: the
// corner-only triangulation of the mesh readers, the planar-face
// triangulation of the half-edge conversions, and the convexity test that
// lets a reader take a fan instead.
//
// TriangulateFaceCorners cuts the face into triangles over its own corners,
// adding no point, so a side the face shares with a neighbour stays a side
// of both faces' triangles. The face is seen along the coordinate axis its
// normal (Newell's, fitted to every corner, so a face a little off planar
// keeps its shape; where that is next to nothing, as for loops that cancel,
// the normal of the first corner triple that spans a plane) leans to most,
// and its corners are taken in the other two coordinates as they stand,
// scaled by a power of two: corners in line or at one place in space stay
// so, nothing overflows at any size, and every turn is decided exactly. A
// corner that repeats the one before (the same position) adds no side and is
// passed over; the k corners left are cut by ear clipping into at most
// k - 2 triangles, each running the way the face runs. Every simple or
// weakly simple outline (touching itself at corners, holes reached by a
// bridge run there and back, spikes, corners in line) is covered exactly:
// no triangle turned over, none overlapping, their areas adding up to the
// face's. A corner in line is a corner of the triangles beside it, not of a
// sliver along its side; the tip of a spike (a side that goes out and back)
// bounds nothing and is in no triangle. An outline whose sides cross has no
// inside to cover: where no corner is an ear, the next corner that turns
// the face's way is cut all the same, so it still gets triangles over its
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
// its Newell normal and its sides go once around (taken at a scale near 1,
// so at any size); a face of fewer than three corners, one without area, or
// with a non-finite corner is not convex. For such a face the fan
// (0, i, i + 1) covers it exactly.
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
