// VycTool: the object through which a 3-D view hands its input, its drawing
// pass and its bounding-box question to a command that needs user input.
//
// A view holds at most one current tool; VyvView::SetCurrentTool gives the
// tool its view (not owned) and calls OnBeginTool, and calls OnEndTool when
// the tool is replaced. Every event has a default that does nothing: the
// mouse, key and cursor handlers return true when the tool consumed the
// event (the defaults false), OnCalcBoundingBox returns true when it gave a
// box (the default false). The arguments are those of the window messages the
// view forwards. Not copyable; user-interface thread only.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <boost/noncopyable.hpp>

class CWnd;
class ON_BoundingBox;

namespace Vy {

class VyvRenderingContext;
class VyvView;

class VycTool : private boost::noncopyable
{
public:
    VycTool();
    virtual ~VycTool();

    VyvView* GetView() const { return m_pView; }
    void SetView(VyvView* view) { m_pView = view; }

    virtual void OnBeginTool();
    virtual void OnEndTool();
    virtual void OnDraw(VyvRenderingContext* context);
    virtual void OnInitializedDocument();
    virtual bool OnMouseMove(UINT flags, CPoint point);
    virtual bool OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual bool OnLButtonDown(UINT flags, CPoint point);
    virtual bool OnLButtonUp(UINT flags, CPoint point);
    virtual bool OnLButtonDblClk(UINT flags, CPoint point);
    virtual bool OnRButtonDown(UINT flags, CPoint point);
    virtual bool OnRButtonUp(UINT flags, CPoint point);
    virtual bool OnRButtonDblClk(UINT flags, CPoint point);
    virtual bool OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual bool OnKeyUp(UINT key, UINT repeat, UINT flags);
    virtual bool OnSetCursor(CWnd* window, UINT hitTest, UINT message);
    // modelBox: the model's box; toolBox: the box the view should fit and
    // clip to, when the tool gives one.
    virtual bool OnCalcBoundingBox(const ON_BoundingBox& modelBox, ON_BoundingBox& toolBox);

private:
    VyvView* m_pView = nullptr;
};

} // namespace Vy
