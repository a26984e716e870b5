// VyvWidgetHandler: an object that a widget hands its hit test, activation,
// input and cursor to (VyvWidget::SetHandler); VyvWidgetDragHandler lets the
// user move the widget with the left button, optionally inside limits.
//
// A handler serves one widget at a time (weakly held; attaching it to another
// widget makes it forget the first). Its operations run only while the
// widget calls them, and those that touch the view expect the widget to be
// attached to one. The base handles nothing (false) and shows the arrow.
//
// The drag handler: the left button down starts a drag and makes the widget
// the view's capture widget, so the view sends it every move and the release
// wherever they happen; each move shifts the widget by the cursor's motion,
// cut at the limits in the direction of the move; the release, the
// widget's deactivation or the handler's leaving the widget (the widget
// left its view or took another handler) ends the drag. It shows the open
// hand (core library cursor 157) and, while dragging, the closed hand (158).
// User-interface thread only; nothing throws.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <memory>
#include <optional>

class CWnd;

namespace Vy {

class VyvWidget;

class VyvWidgetHandler
{
public:
    VyvWidgetHandler();
    virtual ~VyvWidgetHandler();
    VyvWidgetHandler(const VyvWidgetHandler&) = delete;
    VyvWidgetHandler& operator=(const VyvWidgetHandler&) = delete;

    // The widget served, empty when none (or gone).
    std::shared_ptr<VyvWidget> GetParentWidget() const { return m_parent.lock(); }

protected:
    friend class VyvWidget;

    virtual void OnSetParentWidget(std::shared_ptr<VyvWidget> widget);
    virtual bool IsHit(CPoint point);
    // Cursor through OnSetCursor, then the view repaints; for every state.
    virtual void OnActivate(UINT state);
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

private:
    std::weak_ptr<VyvWidget> m_parent;
};

class VyvWidgetDragHandler : public VyvWidgetHandler
{
public:
    VyvWidgetDragHandler();
    ~VyvWidgetDragHandler() override;

    // Each non-null argument sets that limit (client pixels), each null one
    // removes it: left and top are the smallest left and top edges, right
    // and bottom the largest right and bottom edges.
    void LimitDragableArea(const LONG* left, const LONG* top, const LONG* right, const LONG* bottom);
    bool IsDragging() const { return m_bDragging; }

protected:
    // Leaving the widget (it left its view, or took another handler) ends a
    // drag in progress: the view would otherwise keep sending all its input
    // to a widget that no longer acts on it.
    void OnSetParentWidget(std::shared_ptr<VyvWidget> widget) override;
    // A drag step first, then the hit test on the moved rectangle.
    bool IsHit(CPoint point) override;
    void OnActivate(UINT state) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    bool OnLButtonUp(UINT flags, CPoint point) override;
    // Always handled, so moves over the widget never reach the tool.
    bool OnMouseMove(UINT flags, CPoint point) override;
    bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
    virtual bool OnChangeCursor();
    // Moves the widget by the cursor's motion since the last step, cut at
    // the limits; false when nothing moved.
    virtual bool OnDrag(CPoint point);

private:
    bool m_bDragging = false;
    CPoint m_lastPoint;
    std::optional<LONG> m_left;
    std::optional<LONG> m_top;
    std::optional<LONG> m_right;
    std::optional<LONG> m_bottom;
};

} // namespace Vy
