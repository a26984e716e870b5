/*
 * Picks a plane symbol under the cursor and lays a screen-aligned frame on it. Cursor moves and
 * clicks both go through OnPreSelectionHighlight, which picks, stores the highlighted element and
 * has TakeFrame compute the frame before it repaints. The highlighted element links the steps:
 * TakeFrame resets it when the geometry fails, the click handler tests it before passing the click
 * to the base class, and OnDraw reads it together with the frame.
 */
#include "app/pointset/IndicateOnPlaneTool.h"

#include "core/model/PlaneSymbol.h"
#include "core/drawer/SymbolPickFilter.h"
#include "app/pointset/ViewRays.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Intersect.h"
#include "platform/win32/WinUser.h"

#include <GL/glew.h>

#include <vector>

namespace Vy {

namespace {

// RDW_UPDATENOW repaints before RedrawWindow returns, so the element and frame must be set before
// the call.
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;

const PlaneSymbol* AsPlaneSymbol(const VyvSelectionInfo& element)
{
    return RuntimeClassDownCast<PlaneSymbol>(element.m_shape.get());
}

} // namespace

IndicateOnPlaneTool::IndicateOnPlaneTool()
{
    auto filter = std::make_shared<SymbolPickFilter>();
    filter->SetAll(false);
    filter->m_bPickSymbol = true;
    filter->m_bModel = true;
    filter->m_bSymbolModel = false;
    SetPickFilter(filter);
    SetGuideMessage(L"視点設定");
}

IndicateOnPlaneTool::~IndicateOnPlaneTool() = default;

void IndicateOnPlaneTool::OnPreSelectionHighlight(CPoint point)
{
    VyvView* view = GetView();
    if (!view)
        return;
    const int r = m_nPickRegionSize;
    // With r = 3 and a cursor at (100, 50), the box runs from (97, 47) to (103, 53).
    const CRect rect(point.x - r, point.y - r, point.x + r, point.y + r);
    std::vector<VyvSelectionInfo> results;
    view->PickElements(rect, m_pickFilter.get(), results, true, false);
    OnVerifySelectedEelments(rect, results);
    OnVerifySelectedEelments_afterCountAdjusted(rect, results);
    if (results.empty())
    {
        // Repaint only when a highlight disappears; moving over empty space costs no redraw.
        if (m_highlightedElement.m_shape)
        {
            m_highlightedElement.Reset();
            view->RedrawWindow(nullptr, nullptr, kRedrawNow);
        }
        return;
    }
    m_highlightedElement = results.front();
    double zNear = 0.0;
    double zFar = 0.0;
    view->GetProjector(m_highlightModelView, m_highlightProjection, zNear, zFar);
    // The result can be ignored: after a failure the redraw below erases the old lines.
    TakeFrame(point);
    view->RedrawWindow(nullptr, nullptr, kRedrawNow);
}

bool IndicateOnPlaneTool::TakeFrame(CPoint point)
{
    const PlaneSymbol* symbol = AsPlaneSymbol(m_highlightedElement);
    VyvView* view = GetView();
    if (!symbol || !view)
        return false;
    // A line of sight along the plane, or one meeting it only behind the
    // eye (a cursor at the plane's horizon in perspective), gives no frame.
    std::vector<ON_3dPoint> hits;
    // Window y grows downwards, so the pixel above the cursor is y - 1.
    if (!CalcViewPlanePoints(*view, {point, CPoint(point.x + 1, point.y), CPoint(point.x, point.y - 1)},
                             symbol->GetPlane(), hits) ||
        hits.size() != 3)
    {
        m_highlightedElement.Reset();
        return false;
    }
    ON_3dVector x = hits[1] - hits[0];
    ON_3dVector y = hits[2] - hits[0];
    ON_Plane frame;
    // Perspective can skew the two directions; CreateFromFrame keeps x and makes y perpendicular
    // to it.
    if (!x.Unitize() || !y.Unitize() || !frame.CreateFromFrame(hits[0], x, y))
    {
        m_highlightedElement.Reset();
        return false;
    }
    m_plane = frame;
    return true;
}

bool IndicateOnPlaneTool::OnLButtonDown(UINT flags, CPoint point)
{
    // The frame of the click itself; without one the pick goes on.
    OnPreSelectionHighlight(point);
    // Also holds back clicks on elements that are not plane symbols, whose highlight TakeFrame
    // leaves in place.
    if (!AsPlaneSymbol(m_highlightedElement))
        return true;
    return VycPickTool::OnLButtonDown(flags, point);
}

void IndicateOnPlaneTool::OnDrawHighlightedElementLabel(const VyvSelectionInfo&, const ON_Color&,
                                                        VyvRenderingContext*)
{
}

void IndicateOnPlaneTool::OnDraw(VyvRenderingContext* context)
{
    VycPickTool::OnDraw(context);
    const PlaneSymbol* symbol = AsPlaneSymbol(m_highlightedElement);
    if (!symbol || !context)
        return;
    const VyuLimitPlane& rectangle = symbol->GetPlane();
    // Corners are measured from the plane's origin: width 4 and height 2 give ±2 and ±1.
    const double w = rectangle.Width() / 2.0;
    const double h = rectangle.Height() / 2.0;
    const ON_Line border[4] = {
        ON_Line(rectangle.PointAt(-w, -h), rectangle.PointAt(w, -h)),
        ON_Line(rectangle.PointAt(w, -h), rectangle.PointAt(w, h)),
        ON_Line(rectangle.PointAt(w, h), rectangle.PointAt(-w, h)),
        ON_Line(rectangle.PointAt(-w, h), rectangle.PointAt(-w, -h)),
    };
    const ON_3dPoint& o = m_plane.origin;
    const ON_Line rays[4] = {ON_Line(o, o + m_plane.yaxis), ON_Line(o, o - m_plane.yaxis),
                             ON_Line(o, o + m_plane.xaxis), ON_Line(o, o - m_plane.xaxis)};
    context->DisableLighting();
    for (int r = 0; r < 4; ++r)
    {
        for (const ON_Line& side : border)
        {
            double a = 0.0;
            double b = 0.0;
            // The lines are intersected as infinite ones, so a must be positive (ahead of the
            // origin) and b within 0 to 1 (on the side). From the centre of an aligned 4 by 2
            // rectangle, ray 0 rejects the bottom at a = -1 and takes the top at a = 1.
            if (!ON_Intersect(rays[r], side, &a, &b) || !(a > 0.0) || b < 0.0 || b > 1.0)
                continue;
            const float red = r == 0 ? 1.0f : 0.0f;
            const float blue = r == 0 ? 0.0f : 1.0f;
            context->DisableDepthTest();
            glColor4f(red, 0.0f, blue, 127.0f / 255.0f);
            context->DrawLine(o, rays[r].PointAt(a));
            glColor4f(red, 0.0f, blue, 1.0f);
            context->DrawLine(o, rays[r].PointAt(a));
            break;
        }
    }
}

} // namespace Vy
