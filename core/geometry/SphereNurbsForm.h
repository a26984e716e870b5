#pragma once
// The openNURBS NURBS form of the sphere about `centre` with the world axes:
// rational, degree 2 in both directions, 9 x 5 control points; s runs the
// longitude over [0, 2 pi] from +x towards +y, t the latitude over
// [-pi/2, pi/2] from the south pole (-z) to the north pole.
// Pure function; any thread.

#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

ON_NurbsSurface SphereNurbsForm(const ON_3dPoint& centre, double radius);

} // namespace Vy
