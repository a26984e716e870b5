// Small camera helpers shared by the view's input, fitting and animation.
// Pure functions; any thread; nothing throws.
#pragma once

#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

// All sixteen entries equal.
bool SameXform(const ON_Xform& a, const ON_Xform& b);
// The rotation about center that turns the direction start into end (the
// shortest turn; a half turn about a perpendicular for opposite directions,
// the identity when either is zero).
ON_Xform RotationBetween(const ON_3dVector& start, const ON_3dVector& end, const ON_3dPoint& center);

} // namespace Vy
