#pragma once
// The tube of the 3-D simulations: in every horizontal slice of a mesh a
// circle of radius 3 about the model's vertical axis (3600 points, the
// first on +x, counter-clockwise) grows inside the slice's outline
// (ExpandLoop2D), and the grown rings are stitched as the shrink shape's
// rings are (SliceRingMesh.h). Only a slice whose section is exactly one
// polyline gives a ring. Pure functions; the expansion runs its loops in
// parallel (OpenMP).

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/geometry/VyaPolygonSlicer.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Point.h"

// Points of the circle every slice starts from.
inline constexpr int kSliceCirclePoints = 3600;

// The grown ring of one slice outline (its points' x and y, closed
// implicitly): kSliceCirclePoints points in the circle's order.
std::vector<ON_2dPoint> ExpandSliceLoop(const Vy::VyaPolygonSlicer::Polyline& outline);

// The tube over the mesh's slices (CalcSliceHeights); texture u of ring
// point j is j / 3600, v as in SliceRingMesh.h. Always a new primitive,
// possibly without triangles; throws as BuildSliceRingMesh.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> BuildSliceExpansionMesh(const Vy::VyaMeshPrimitive& mesh,
                                                                   const ON_Interval& zRange, int sliceCount);
