#pragma once
// Projected outlines: the outline of a set of triangle meshes projected
// orthogonally onto a plane, as planar faces with holes, and its area.
//
// A vertex P becomes (P.X, P.Y) with the plane's unit axes X and Y (the
// plane's origin plays no part). A triangle faces the front when the cosine
// between its normal and the plane normal exceeds 1.7453292519943296e-4
// (0.01 degree in radians), the back when it is below minus that; triangles
// in between (edge-on or of zero area) contribute nothing. The boundary loops
// of each side of each mesh bound regions: a loop that turns with its side's
// triangles is an outer boundary, one that turns against them bounds a hole
// of the outer boundary around it (the inner silhouette of a ring seen along
// its axis stays open). A piece of one side whose triangles lie over each
// other in the plane (a ramp winding more than once round its axis, a
// surface folded over itself) has loops that cross themselves; its triangles
// are dealt into layers that do not overlap, each bounded by its own loops.
// The regions of all layers, sides and meshes are merged by polygon union.
//
// Loops of the result are closed (last point = first) and oriented as
// boost.geometry's clockwise polygons: outer loops clockwise, holes
// counter-clockwise, in the plane's (x, y). The outline functions of the
// multi-polygon form are in ProjectedOutline.h.
//
// Meshes must not be null and need a vertex and a vertex index array. Pure
// functions of their arguments: any thread. Allocation failures are thrown;
// other failures are reported as stated.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

// One planar face with holes.
struct TrimmedFace2D
{
    std::vector<ON_2dPoint> m_outerLoop;
    std::vector<std::vector<ON_2dPoint>> m_innerLoops;

    // The box of the outer loop's points (z = 0); the inner loops are not
    // used. An empty outer loop gives the empty (invalid) box.
    ON_BoundingBox CalcBoundingBox() const;
};

using ProjectedMeshList = std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>;

// The outline as faces: face i is polygon i of the outline. False, `faces`
// untouched, for an empty mesh list, a null mesh, a side whose triangles use
// a vertex pair three times or more, or a failed union.
bool VyaGetProjectedLoops(const ON_Plane& plane, const ProjectedMeshList& meshes, std::vector<TrimmedFace2D>& faces);

// The area of the outline on the plane through the origin with normal
// `direction` (holes subtract): 0.0 for an empty mesh list, -1.0 when the
// outline cannot be computed.
double VyaCalcProjectionArea(const ON_3dVector& direction, const ProjectedMeshList& meshes);

} // namespace Vy
