#pragma once
// The pick rays of window points of a view, from the view's own camera and
// projection and its client rectangle. The window rendering context keeps
// the matrices of its last pass, which after a pick pass are the pick's, so
// tools that turn cursor positions into rays right after picking ask the
// view instead. False (rays untouched) when the view has no projector.

#include <vector>

#include "platform/opennurbs/ON_Line.h"
#include "platform/win32/AtlTypes.h"

namespace Vy {

class VyvView;

bool CalcViewScreenRays(const VyvView& view, const std::vector<CPoint>& points, std::vector<ON_Line>& rays);

} // namespace Vy
