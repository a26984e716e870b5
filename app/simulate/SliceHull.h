#pragma once
// The rings of the shrink shape: the convex hull of one slice's section,
// clockwise seen from +z, starting where the line y = cy meets the hull
// left of the centre (cx, cy), and resampled by angle about the centre
// until every edge's midpoint lies within one degree of the mean of its
// ends' angles. Texture u runs from 0 at the start to 1 after a full turn.
//
// A hull that does not hold the centre strictly inside (a section off the
// vertical axis through the centre, a hull through it, collinear points)
// gives no ring: its angles about the centre are not one full turn. Points
// of the hull nearer to each other, to the line through their neighbours or
// to the line through the centre than the rings' finest detail
// (kSliceRingResolution) or their rounding are one point, no corner, or on
// that line. The result does not depend on where the hull or the section
// begins, nor, but for rounding, on where the section lies.
// Pure functions; any thread may call them.

#include <boost/intrusive_ptr.hpp>

#include "app/simulate/SliceRingMesh.h"

// Most points a ring is resampled to; beyond it edges are not halved.
inline constexpr size_t kSliceHullMaxPoints = 1000000;

// The ring of one slice at height z (every point of every polyline, open or
// closed, takes part in the hull); empty when there is none.
SliceRing MakeSliceHullRing(const Vy::VyaPolygonSlicer::PolylineArray& section, double z, double cx, double cy);

// The shrink shape of the mesh: the hull rings of its slices
// (CalcSliceHeights) about the centre of its box in x and y, stitched as
// SliceRingMesh.h says. Always a new primitive, possibly without
// triangles; throws as BuildSliceRingMesh.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> BuildSliceHullMesh(const Vy::VyaMeshPrimitive& mesh,
                                                              const ON_Interval& zRange, int sliceCount);
