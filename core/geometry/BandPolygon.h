// A triangle mesh in the shape of a band of constant width along a polyline.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

namespace Vy {

// Builds the band of the given width that follows points: the polyline is
// offset by width / 2 to both sides in the XY plane, the two sides are
// mitred at every inner point (no mitre limit; parallel neighbours take the
// plain offset), and every band vertex keeps the z of its polyline point.
// For n points the new mesh holds 2n vertices (2j the left and 2j + 1 the
// right point of polyline point j, seen from +z along the direction of
// travel), the triangles (2j, 2j + 2, 2j + 1) and (2j + 1, 2j + 2, 2j + 3)
// per segment j (clockwise seen from +z), one normal per triangle and, when
// uvs is given, the texture coordinate of point j at vertices 2j and 2j + 1.
//
// On success mesh is replaced by the new mesh and true is returned. False,
// with mesh untouched, when uvs is given with a size other than that of
// points, when two consecutive points lie closer than 1e-12 in XY, when
// there are fewer than two points, or when the width or a coordinate is NaN
// or infinite. Throws only std::bad_alloc. Any thread.
bool CreatePolygonFromPolyline(const std::vector<ON_3dPoint>& points, double width,
                               boost::intrusive_ptr<VyaMesh>& mesh, const std::vector<ON_2dPoint>* uvs);

} // namespace Vy
