#pragma once
// The outline of projected meshes as a boost.geometry multi-polygon (see
// ProjectedLoops.h for the method). Includes boost.geometry and registers
// ON_2dPoint as its 2-D Cartesian point type: include this header only where
// the multi-polygon itself is needed.

#include <boost/geometry/core/cs.hpp>
#include <boost/geometry/geometries/multi_polygon.hpp>
#include <boost/geometry/geometries/polygon.hpp>
#include <boost/geometry/geometries/register/point.hpp>

#include "core/geometry/ProjectedLoops.h"

BOOST_GEOMETRY_REGISTER_POINT_2D(ON_2dPoint, double, boost::geometry::cs::cartesian, x, y)

namespace Vy {

// Clockwise, closed polygons of ON_2dPoint.
using ProjectedPolygon = boost::geometry::model::polygon<ON_2dPoint, true, true>;
using ProjectedOutline = boost::geometry::model::multi_polygon<ProjectedPolygon>;

namespace GeometryImple {

// Merges the outline of the meshes on the plane into `outline` (whatever it
// holds takes part in the union). True when every mesh was processed; false
// for an empty mesh list, a null mesh, a side whose triangles use a vertex
// pair three times or more, or a failed union; the outline is then left as
// it was.
bool VyaGetProjectedLoops(const ON_Plane& plane, const ProjectedMeshList& meshes, ProjectedOutline& outline);

} // namespace GeometryImple

} // namespace Vy
