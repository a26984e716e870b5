/*
 * Gives a view tool its neutral behaviour, so that a derived tool overrides only the events it
 * needs and the rest count as not consumed.
 */
#include "core/view/VycTool.h"

namespace Vy {

VycTool::VycTool() = default;
VycTool::~VycTool() = default;

void VycTool::OnBeginTool() {}
void VycTool::OnEndTool() {}
void VycTool::OnDraw(VyvRenderingContext*) {}
void VycTool::OnInitializedDocument() {}
bool VycTool::OnMouseMove(UINT, CPoint) { return false; }
bool VycTool::OnMouseWheel(UINT, short, CPoint) { return false; }
bool VycTool::OnLButtonDown(UINT, CPoint) { return false; }
bool VycTool::OnLButtonUp(UINT, CPoint) { return false; }
bool VycTool::OnLButtonDblClk(UINT, CPoint) { return false; }
bool VycTool::OnRButtonDown(UINT, CPoint) { return false; }
bool VycTool::OnRButtonUp(UINT, CPoint) { return false; }
bool VycTool::OnRButtonDblClk(UINT, CPoint) { return false; }
bool VycTool::OnKeyDown(UINT, UINT, UINT) { return false; }
bool VycTool::OnKeyUp(UINT, UINT, UINT) { return false; }
bool VycTool::OnSetCursor(CWnd*, UINT, UINT) { return false; }
// Leaves the output box untouched, so a caller must take the box only when an override returns
// true.
bool VycTool::OnCalcBoundingBox(const ON_BoundingBox&, ON_BoundingBox&) { return false; }

} // namespace Vy
