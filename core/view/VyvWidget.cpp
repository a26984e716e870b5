/*
 * Gives a widget its default behaviour: input, hit test and activation go to the handler when
 * there is one and otherwise get a plain answer. SetView brackets the stay in a view with
 * OnBeginWidget and OnEndWidget, and SetHandler keeps widget and handler linked both ways. While a
 * fade runs, reading the visibility asks the view for another repaint, so drawing keeps the fade
 * going until it ends.
 */
#include "core/view/VyvWidget.h"

#include "core/view/VyvView.h"
#include "core/view/VyvVisibility.h"
#include "core/view/VyvWidgetHandler.h"
#include "platform/win32/WinUser.h"

namespace Vy {

VyvWidget::VyvWidget(const CRect& rect) : m_rect(rect), m_visibility(std::make_unique<VyvVisibility>()) {}

VyvWidget::~VyvWidget() = default;

void VyvWidget::SetView(VyvView* view)
{
    // OnEndWidget runs while m_pView is still set, because dropping the handler may need the view:
    // a drag handler releases the view's capture at that point.
    if (m_pView) {
        OnEndWidget();
        m_pView = nullptr;
    }
    if (view) {
        m_pView = view;
        OnBeginWidget();
    }
}

#define VY_FORWARD_TO_HANDLER(call) return m_handler ? m_handler->call : false

bool VyvWidget::OnLButtonDown(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnLButtonDown(flags, point)); }
bool VyvWidget::OnLButtonUp(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnLButtonUp(flags, point)); }
bool VyvWidget::OnLButtonDblClk(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnLButtonDblClk(flags, point)); }
bool VyvWidget::OnRButtonDown(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnRButtonDown(flags, point)); }
bool VyvWidget::OnRButtonUp(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnRButtonUp(flags, point)); }
bool VyvWidget::OnRButtonDblClk(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnRButtonDblClk(flags, point)); }
bool VyvWidget::OnMouseMove(UINT flags, CPoint point) { VY_FORWARD_TO_HANDLER(OnMouseMove(flags, point)); }
bool VyvWidget::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    VY_FORWARD_TO_HANDLER(OnMouseWheel(flags, delta, point));
}
bool VyvWidget::OnKeyDown(UINT key, UINT repeat, UINT flags) { VY_FORWARD_TO_HANDLER(OnKeyDown(key, repeat, flags)); }
bool VyvWidget::OnKeyUp(UINT key, UINT repeat, UINT flags) { VY_FORWARD_TO_HANDLER(OnKeyUp(key, repeat, flags)); }

#undef VY_FORWARD_TO_HANDLER

bool VyvWidget::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    if (m_handler)
        return m_handler->OnSetCursor(window, hitTest, message);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return false;
}

void VyvWidget::OnDraw(VyvRenderingContext*) {}

// With a handler the rectangle is not consulted here, and a drag handler may move the widget
// during the test.
bool VyvWidget::IsHit(CPoint point) { return m_handler ? m_handler->IsHit(point) : m_rect.PtInRect(point); }

// This test is not passive: it evaluates the fade, and so may request a repaint.
bool VyvWidget::IsValid() { return OnGetVisibility() != 0.0f; }

void VyvWidget::OffsetRect(const CPoint& offset) { m_rect.OffsetRect(offset.x, offset.y); }

void VyvWidget::Activate(UINT state)
{
    if (state == 1)
        m_bActive = true;
    else if (state == 0)
        m_bActive = false;
    OnActivate(state);
}

void VyvWidget::SetHandler(std::shared_ptr<VyvWidgetHandler> handler)
{
    // The old handler is told before it is released, while its own parent pointer still leads to
    // this widget, so it can end a drag in progress.
    if (m_handler) {
        m_handler->OnSetParentWidget(nullptr);
        m_handler.reset();
    }
    if (handler) {
        m_handler = std::move(handler);
        m_handler->OnSetParentWidget(shared_from_this());
    }
}

void VyvWidget::OnBeginWidget() {}

void VyvWidget::OnEndWidget() { SetHandler(nullptr); }

void VyvWidget::OnActivate(UINT state)
{
    if (m_handler) {
        m_handler->OnActivate(state);
        return;
    }
    if (m_pView) {
        OnSetCursor(m_pView, 0, 0);
        m_pView->InvalidateRect(nullptr, TRUE);
    }
}

float VyvWidget::OnGetVisibility()
{
    float value = 0.0f;
    bool changing = false;
    m_visibility->GetCurrent(value, changing);
    // The evaluation that ends a fade still reports a change, so one last repaint is requested
    // after it.
    if (changing && m_pView)
        m_pView->InvalidateEX();
    return value;
}

float VyvWidget::OnStopChangeVisibility()
{
    float value = 0.0f;
    bool changing = false;
    m_visibility->Steady(value, changing);
    if (changing && m_pView)
        m_pView->InvalidateEX();
    return value;
}

void VyvWidget::OnChangeVisibility(float target, DWORD duration)
{
    m_visibility->AddChange(target, duration);
    // Starts the chain of repaints; the fade is evaluated only when asked, and OnGetVisibility
    // requests the following ones.
    if (m_pView)
        m_pView->InvalidateEX();
}

bool VyvWidget::OnGet3DBox(ON_BoundingBox&) const { return false; }

} // namespace Vy
