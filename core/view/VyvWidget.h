// VyvWidget: an element that a 3-D view draws over its scene in window
// pixels (a button, a label, a bar, a preview, a marker box).
//
// A widget is always owned by a std::shared_ptr: holders keep their children
// by shared pointer and give each a weak pointer to themselves, SetHandler
// hands the handler a shared pointer to the widget (shared_from_this; a widget
// not owned by a shared pointer makes these calls throw std::bad_weak_ptr).
// Fields: the rectangle (client pixels of the view, x right, y down; the
// default hit area), the view (null while detached), the depth (smaller is in
// front within a holder), the active flag (set while the mouse is over it,
// by its holder's mouse moves), an optional handler that takes over hit test,
// activation, input and cursor (VyvWidgetHandler), the parent holder and the
// fading visibility. A widget whose visibility is exactly 0 is not valid:
// neither drawn nor activated.
//
// Input operations return true when they handled the message. Without a
// handler they return false; OnSetCursor sets the arrow. SetView ends the
// widget in its old view (OnEndWidget, which drops the handler) and begins it
// in the new one. Abstract (pure destructor). Not copyable; user-interface
// thread of the view only; nothing throws except std::bad_weak_ptr as said.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <memory>

class CWnd;
class ON_BoundingBox;

namespace Vy {

class VyvRenderingContext;
class VyvView;
class VyvVisibility;
class VyvWidgetHandler;
class VyvWidgetHolder;

class VyvWidget : public std::enable_shared_from_this<VyvWidget>
{
public:
    explicit VyvWidget(const CRect& rect);
    virtual ~VyvWidget() = 0;
    VyvWidget(const VyvWidget&) = delete;
    VyvWidget& operator=(const VyvWidget&) = delete;

    // Ends the widget in its view (OnEndWidget) and begins it in the new one
    // (OnBeginWidget) when that is not null.
    virtual void SetView(VyvView* view);
    virtual bool OnLButtonDown(UINT flags, CPoint point);
    virtual bool OnLButtonUp(UINT flags, CPoint point);
    virtual bool OnLButtonDblClk(UINT flags, CPoint point);
    virtual bool OnRButtonDown(UINT flags, CPoint point);
    virtual bool OnRButtonUp(UINT flags, CPoint point);
    virtual bool OnRButtonDblClk(UINT flags, CPoint point);
    virtual bool OnMouseMove(UINT flags, CPoint point);
    virtual bool OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual bool OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual bool OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual bool OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    // Draws in window pixels; the base draws nothing.
    virtual void OnDraw(VyvRenderingContext* context);
    // The handler's hit test, else the rectangle (right and bottom exclusive).
    virtual bool IsHit(CPoint point);
    // False when the visibility is exactly 0.
    virtual bool IsValid();
    virtual void OffsetRect(const CPoint& offset);

    // State 1 sets the active flag, 0 clears it, others leave it; then
    // OnActivate(state).
    void Activate(UINT state);
    bool IsActive() const { return m_bActive; }
    VyvView* GetView() const { return m_pView; }
    const CRect& GetRect() const { return m_rect; }
    // Replaces the rectangle (children of a holder stay where they are).
    void ModifyRect(const CRect& rect) { m_rect = rect; }
    double GetDepth() const { return m_dDepth; }
    // A holder sorts by depth when a widget is added: set it before.
    void SetDepth(double depth) { m_dDepth = depth; }
    std::shared_ptr<VyvWidgetHandler> GetHandler() const { return m_handler; }
    // Detaches the current handler, then attaches the new one (may be empty).
    void SetHandler(std::shared_ptr<VyvWidgetHandler> handler);
    std::shared_ptr<VyvWidget> GetParent() const { return m_parent.lock(); }

    void ChangeVisibility(float target, DWORD duration) { OnChangeVisibility(target, duration); }
    float GetVisibility() { return OnGetVisibility(); }
    float StopChangeVisibility() { return OnStopChangeVisibility(); }
    // True, and the box, when the widget stands for something in model space.
    bool Get3DBox(ON_BoundingBox& box) const { return OnGet3DBox(box); }

protected:
    friend class VyvWidgetHolder;

    virtual void OnBeginWidget();
    // Drops the handler.
    virtual void OnEndWidget();
    // The handler's OnActivate; without one the cursor is chosen again and
    // the view repainted.
    virtual void OnActivate(UINT state);
    // The value now; a running fade asks the view for a deferred repaint.
    virtual float OnGetVisibility();
    virtual float OnStopChangeVisibility();
    virtual void OnChangeVisibility(float target, DWORD duration);
    virtual bool OnGet3DBox(ON_BoundingBox& box) const;

private:
    CRect m_rect;
    VyvView* m_pView = nullptr;
    double m_dDepth = 0.0;
    bool m_bActive = false;
    std::shared_ptr<VyvWidgetHandler> m_handler;
    std::weak_ptr<VyvWidget> m_parent;
    std::unique_ptr<VyvVisibility> m_visibility;
};

} // namespace Vy
