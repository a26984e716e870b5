/*
 * Supplies default answers to widget events and, built on them, a handler that drags its widget. A
 * drag lives in m_bDragging and m_lastPoint: OnLButtonDown sets both and takes the view's capture,
 * OnDrag shifts the widget and advances the point, and the release, a deactivation or a change of
 * parent ends it. IsHit and OnMouseMove both call OnDrag, so the same cursor point can arrive
 * twice; the second call finds it equal to m_lastPoint and does nothing.
 */
#include "core/view/VyvWidgetHandler.h"

#include "core/base/LibraryEntry.h"
#include "core/view/VyvView.h"
#include "core/view/VyvWidget.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <utility>

namespace Vy {

namespace {
constexpr UINT kOpenHandCursor = 157;
constexpr UINT kClosedHandCursor = 158;
} // namespace

VyvWidgetHandler::VyvWidgetHandler() = default;
VyvWidgetHandler::~VyvWidgetHandler() = default;

// Stored as a weak pointer: the widget owns its handler, so a shared pointer back would keep both
// alive.
void VyvWidgetHandler::OnSetParentWidget(std::shared_ptr<VyvWidget> widget) { m_parent = widget; }

bool VyvWidgetHandler::IsHit(CPoint point) { return GetParentWidget()->GetRect().PtInRect(point); }

void VyvWidgetHandler::OnActivate(UINT)
{
    VyvView* view = GetParentWidget()->GetView();
    OnSetCursor(view, 0, 0);
    view->InvalidateRect(nullptr, TRUE);
}

bool VyvWidgetHandler::OnLButtonDown(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnLButtonUp(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnLButtonDblClk(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnRButtonDown(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnRButtonUp(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnRButtonDblClk(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnMouseMove(UINT, CPoint) { return false; }
bool VyvWidgetHandler::OnMouseWheel(UINT, short, CPoint) { return false; }
bool VyvWidgetHandler::OnKeyDown(UINT, UINT, UINT) { return false; }
bool VyvWidgetHandler::OnKeyUp(UINT, UINT, UINT) { return false; }

bool VyvWidgetHandler::OnSetCursor(CWnd*, UINT, UINT)
{
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return false;
}

VyvWidgetDragHandler::VyvWidgetDragHandler() = default;
VyvWidgetDragHandler::~VyvWidgetDragHandler() = default;

void VyvWidgetDragHandler::LimitDragableArea(const LONG* left, const LONG* top, const LONG* right,
                                             const LONG* bottom)
{
    // The values are copied, so the caller's variables need not outlive the call. All four limits
    // are replaced together; a null argument does not keep the earlier one.
    const auto set = [](std::optional<LONG>& limit, const LONG* value) {
        limit = value ? std::optional<LONG>(*value) : std::nullopt;
    };
    set(m_left, left);
    set(m_top, top);
    set(m_right, right);
    set(m_bottom, bottom);
}

void VyvWidgetDragHandler::OnSetParentWidget(std::shared_ptr<VyvWidget> widget)
{
    // A widget leaving its view drops its handler while it still has the view.
    if (m_bDragging && widget != GetParentWidget()) {
        m_bDragging = false;
        if (const std::shared_ptr<VyvWidget> parent = GetParentWidget(); parent && parent->GetView())
            parent->GetView()->ReleaseCaptureWidget();
    }
    // Comes last because the capture above is released through the old parent.
    VyvWidgetHandler::OnSetParentWidget(std::move(widget));
}

bool VyvWidgetDragHandler::IsHit(CPoint point)
{
    // A fast move can carry the cursor outside the old rectangle. Moving the widget first lets the
    // test find it under the cursor again, unless a limit held it back.
    OnDrag(point);
    return VyvWidgetHandler::IsHit(point);
}

void VyvWidgetDragHandler::OnActivate(UINT state)
{
    if (state != 0) {
        VyvWidgetHandler::OnActivate(state);
        return;
    }
    VyvView* view = GetParentWidget()->GetView();
    if (m_bDragging) {
        m_bDragging = false;
        view->ReleaseCaptureWidget();
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    view->InvalidateRect(nullptr, TRUE);
}

bool VyvWidgetDragHandler::OnLButtonDown(UINT, CPoint point)
{
    m_bDragging = true;
    m_lastPoint = point;
    std::shared_ptr<VyvWidget> parent = GetParentWidget();
    parent->GetView()->SetCaptureWidget(parent);
    // Must follow the change of m_bDragging, from which the cursor is chosen.
    OnChangeCursor();
    return true;
}

bool VyvWidgetDragHandler::OnLButtonUp(UINT, CPoint)
{
    m_bDragging = false;
    GetParentWidget()->GetView()->ReleaseCaptureWidget();
    OnChangeCursor();
    return true;
}

bool VyvWidgetDragHandler::OnMouseMove(UINT, CPoint point)
{
    OnDrag(point);
    OnChangeCursor();
    // Tests the drag and not OnDrag's result: IsHit may already have made this step, in which case
    // OnDrag returns false although the widget has moved.
    if (m_bDragging)
        GetParentWidget()->GetView()->InvalidateRect(nullptr, TRUE);
    return true;
}

bool VyvWidgetDragHandler::OnSetCursor(CWnd*, UINT, UINT) { return OnChangeCursor(); }

bool VyvWidgetDragHandler::OnChangeCursor()
{
    ::SetCursor(::LoadCursor(GetVyrenneCoreInstanceHandle(), m_bDragging ? kClosedHandCursor : kOpenHandCursor));
    return true;
}

bool VyvWidgetDragHandler::OnDrag(CPoint point)
{
    if (!m_bDragging || point == m_lastPoint)
        return false;
    std::shared_ptr<VyvWidget> parent = GetParentWidget();
    const CRect r = parent->GetRect();
    LONG dx = point.x - m_lastPoint.x;
    LONG dy = point.y - m_lastPoint.y;
    // A limit cuts only motion towards it. With a left limit of 0 and the left edge at 5, a motion
    // of -12 becomes -5. If the edge already lies beyond the limit, at -3, the same motion becomes
    // +3 and brings the widget back to it.
    if (m_left && dx < 0)
        dx = std::max(dx, *m_left - r.left);
    if (m_top && dy < 0)
        dy = std::max(dy, *m_top - r.top);
    if (m_right && dx > 0)
        dx = std::min(dx, *m_right - r.right);
    if (m_bottom && dy > 0)
        dy = std::min(dy, *m_bottom - r.bottom);
    // Advances to the cursor even when a limit cut the step. Motion lost at a limit is therefore
    // not made up, and the widget follows as soon as the cursor turns back.
    m_lastPoint = point;
    if (dx == 0 && dy == 0)
        return false;
    parent->OffsetRect(CPoint(static_cast<int>(dx), static_cast<int>(dy)));
    return true;
}

} // namespace Vy
