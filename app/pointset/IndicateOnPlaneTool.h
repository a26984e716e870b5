#pragma once
// IndicateOnPlaneTool: the first step of the walk-through ("視点設定"). While
// the cursor is over a plane symbol of the document's model the tool takes a
// frame on the symbol's plane at the point under the cursor (x axis to the
// screen's right, y axis up the screen, both laid into the plane) and draws
// from that point lines to the symbol's border: red up the screen, blue the
// other three ways. A click on a symbol ends the modal pick; the caller then
// reads the frame (GetPlane). The frame is taken again at the click itself;
// a click where no frame can be taken (no symbol, or a line of sight along
// the plane or meeting it only behind the eye) does not end the pick.
//
// User-interface thread only.

#include "core/framework/VycPickTool.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

class IndicateOnPlaneTool : public VycPickTool
{
public:
    IndicateOnPlaneTool();
    ~IndicateOnPlaneTool() override;

    // The last frame taken (the world XY frame before any).
    const ON_Plane& GetPlane() const { return m_plane; }

    void OnDraw(VyvRenderingContext* context) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    void OnPreSelectionHighlight(CPoint point) override;
    // No label beside the highlighted symbol.
    void OnDrawHighlightedElementLabel(const VyvSelectionInfo& element, const ON_Color& color,
                                       VyvRenderingContext* context) override;

private:
    // The frame at a window point on the highlighted symbol; false (the
    // highlight is dropped, the frame kept) when it cannot be taken.
    bool TakeFrame(CPoint point);

    ON_Plane m_plane;
};

} // namespace Vy
