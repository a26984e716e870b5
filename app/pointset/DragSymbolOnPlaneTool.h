#pragma once
// DragSymbolOnPlaneTool: the drag tool of the point-set drag command. The
// grabbed shape turns about its centre in the constraint plane, or, with
// Shift held, slides in the plane; a slide may not carry the shape's centre
// further out of the plane's rectangle (a rectangle of width or height 0
// sets no limit). On entry it shows the constraint plane as a symbol of the
// view's symbol model, drawn in the tool's selected colour.
//
// User-interface thread only.

#include "app/pointset/DragSymbolTool.h"
#include "core/model/VyuLimitPlane.h"

namespace Vy {

class DragSymbolOnPlaneTool : public DragSymbolTool
{
public:
    explicit DragSymbolOnPlaneTool(const VyuLimitPlane& plane);
    ~DragSymbolOnPlaneTool() override;

    void OnBeginTool() override;
    bool OnDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape) override;

    const VyuLimitPlane& GetLimitPlane() const { return m_limitPlane; }

private:
    VyuLimitPlane m_limitPlane;
};

} // namespace Vy
