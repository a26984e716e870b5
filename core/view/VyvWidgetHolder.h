// VyvWidgetHolder: a widget that owns child widgets, draws them and routes
// input to them.
//
// Children are kept by shared pointer in ascending order of depth (equal
// depths in the order of adding). Drawing runs from the back (largest depth)
// to the front, so front widgets end up on top; input runs from the front.
// A mouse move first activates every valid child under the point and
// deactivates the others; then, like every other message, it goes to the
// active children from the front until one handles it, and finally to the
// holder's own handler. Key messages therefore reach only children under the
// mouse. Deactivating a holder deactivates its children. The holder passes a
// new view, a visibility change and an offset on to its children; its
// model-space box is the union of theirs.
//
// The walk over the children runs over a copy of the list, so a child that
// removes itself (or another) while handling a message does not disturb it;
// a child removed on the way is passed over.
// The root holder of a view has the rectangle (0, 0, 0, 0). User-interface
// thread only; AddWidget on a holder not owned by a shared pointer throws
// std::bad_weak_ptr.
#pragma once

#include "core/view/VyvWidget.h"

#include <list>
#include <memory>

namespace Vy {

class VyvWidgetHolder : public VyvWidget
{
public:
    explicit VyvWidgetHolder(const CRect& rect);
    ~VyvWidgetHolder() override;

    void SetView(VyvView* view) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    bool OnLButtonUp(UINT flags, CPoint point) override;
    bool OnLButtonDblClk(UINT flags, CPoint point) override;
    bool OnRButtonDown(UINT flags, CPoint point) override;
    bool OnRButtonUp(UINT flags, CPoint point) override;
    bool OnRButtonDblClk(UINT flags, CPoint point) override;
    bool OnMouseMove(UINT flags, CPoint point) override;
    bool OnMouseWheel(UINT flags, short delta, CPoint point) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
    void OnDraw(VyvRenderingContext* context) override;
    void OffsetRect(const CPoint& offset) override;
    // State 0 deactivates every child first.
    void OnActivate(UINT state) override;

    // Sets the child's parent and view and inserts it behind the children of
    // the same or smaller depth. Adding a widget twice keeps two entries.
    virtual void AddWidget(std::shared_ptr<VyvWidget> widget);
    // Removes every entry of the widget; detaches it from its view and parent
    // in any case.
    virtual void RemoveWidget(std::shared_ptr<VyvWidget> widget);

    const std::list<std::shared_ptr<VyvWidget>>& GetChildren() const { return m_children; }

protected:
    float OnStopChangeVisibility() override;
    void OnChangeVisibility(float target, DWORD duration) override;
    bool OnGet3DBox(ON_BoundingBox& box) const override;

private:
    template <class Call>
    bool Route(Call&& call);
    // Whether the widget is (still) one of the children.
    bool Holds(const std::shared_ptr<VyvWidget>& child) const;

    std::list<std::shared_ptr<VyvWidget>> m_children;
};

} // namespace Vy
