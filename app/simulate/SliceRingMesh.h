#pragma once
// The tube of the slice-based shape commands: a mesh cut into horizontal
// slices, one ring of points made from each slice's section, and the rings
// stitched one to the next into triangles with cylindrical texture
// coordinates. The shrink shape makes its rings from the sections' convex
// hulls, the 3-D simulations by expanding a circle inside each section.
//
// Layout of the result (four arrays, nothing else): the vertices of all
// rings, ring after ring from the lowest slice up; one vertex index triple
// per triangle; per ring one texture coordinate (u, v) per point and one
// seam coordinate (1, v) after them, v = k / (R - 1) for ring k of R; and a
// texture index triple per triangle. There are no caps. A result without
// rings still holds the seam coordinate (1, 0).
//
// Pure functions; any thread may call them.

#include <functional>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/geometry/VyaPolygonSlicer.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Interval.h"

// The finest detail of a ring, relative to its size: points of a section
// nearer to each other than this are one, and two diagonals whose lengths
// differ by less are a tie. Finer details are rounding (a slice just
// inside the box meets the mesh's lowest and highest corners this close,
// and far from the origin they are held no better), and whether a ring
// keeps them would decide its points and triangles.
inline constexpr double kSliceRingResolution = 1e-9;

// One slice's ring: its points (all at the slice's height) and the texture
// u of each, in ring order. Empty: the slice gives no ring.
struct SliceRing
{
    std::vector<ON_3dPoint> points;
    std::vector<double> u;
};

// Makes the ring of one slice from its section (the slicer's polylines) at
// height z.
using SliceRingMaker = std::function<SliceRing(const Vy::VyaPolygonSlicer::PolylineArray& section, double z)>;

// The slice heights: from the box's lowest z + 2e-12 of its height (at
// least the next double up), raised to the range's lower end when that is
// higher, to its highest z - 2e-12 of its height (at least the next double
// down), lowered to the range's upper end when that is lower, in sliceCount
// even steps, the last height the highest. The range is read through its
// Min and Max, so its ends may come in either order. No heights when the range misses the
// box (the lowest height would lie above the highest).
// std::invalid_argument when sliceCount is below 2.
std::vector<double> CalcSliceHeights(const ON_BoundingBox& box, const ON_Interval& zRange, int sliceCount);

// Cuts the mesh at each height (plane through (0, 0, z), normal +z,
// tolerance 1e-12; a height within the rounding of a flat face, a few units
// in the last place or 4e-12 of the box's height, is first moved clear of
// it into the solid: under a face that faces up, over one that faces down,
// by the slices' inset), makes the rings, leaves out the empty ones and stitches
// the others into a new primitive (layout above). A mesh without vertices
// or triangles gives the empty result. std::invalid_argument as
// CalcSliceHeights, and when a ring's points and u values differ in number.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> BuildSliceRingMesh(const Vy::VyaMeshPrimitive& mesh,
                                                              const ON_Interval& zRange, int sliceCount,
                                                              const SliceRingMaker& makeRing);

// Stitches the lower ring (vertices lower .. upper - 1, texture coordinates
// from lowerUV) to the upper ring (vertices upper .. vertices.size() - 1,
// texture coordinates from upperUV), each ring's texture coordinates ending
// with its seam: the walk adds the triangle over the shorter diagonal
// (ties, lengths within kSliceRingResolution of the rings' size or the
// rounding of their coordinates, advance the upper ring) until both rings
// are back at their first
// vertex, which gives nL + nU triangles; a finished ring is not advanced
// again whatever the distances are (also not-finite ones).
void StitchRings(const std::vector<ON_3dPoint>& vertices, size_t lower, size_t upper, size_t lowerUV,
                 size_t upperUV, Vy::VyaMeshPrimitive::TriangleIndexArray& triangles,
                 Vy::VyaMeshPrimitive::TriangleIndexArray& uvTriangles);
