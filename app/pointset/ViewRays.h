#pragma once
// The pick rays of window points of a view, from the view's own camera and
// projection and its client rectangle. The window rendering context keeps
// the matrices of its last pass, which after a pick pass are the pick's, so
// tools that turn cursor positions into rays right after picking ask the
// view instead. False (rays untouched) when the view has no projector.

#include <vector>

#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/win32/AtlTypes.h"

namespace Vy {

class VyvView;

bool CalcViewScreenRays(const VyvView& view, const std::vector<CPoint>& points, std::vector<ON_Line>& rays);

// The points of a plane under window points of a view. False (hits
// untouched) when the view has no projector, or a line of sight runs along
// the plane or meets it only behind the eye (in perspective, beyond the
// plane's horizon): no point of the plane lies under that cursor.
bool CalcViewPlanePoints(const VyvView& view, const std::vector<CPoint>& points, const ON_Plane& plane,
                         std::vector<ON_3dPoint>& hits);

} // namespace Vy
