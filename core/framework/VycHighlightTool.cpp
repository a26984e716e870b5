/*
 * Collects coloured points and polylines, then shows them during a modal pick. Curves are turned
 * into polylines when they are added, so drawing deals with just two kinds of geometry and does
 * not need the source curve or surface any more. Display computes the geometry's box, lends it to
 * the view through a temporary widget and runs the base class's pick loop; OnDraw paints the lists
 * on top of what the base tool draws.
 */
#include "core/framework/VycHighlightTool.h"

#include "core/drawer/VycPickFilter.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "core/view/VyvWidget.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/opennurbs/ON_Surface.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace Vy {

namespace {

// Lets the view count the debugging geometry into its scene box while the
// display runs; the box is Display's.
class WidgetBox : public VyvWidget
{
public:
    // Keeps a pointer, not a copy, so the box must outlive the widget's stay in the view.
    explicit WidgetBox(const ON_BoundingBox* box) : VyvWidget(CRect(0, 0, 0, 0)), m_box(box) {}

protected:
    bool OnGet3DBox(ON_BoundingBox& box) const override
    {
        box = *m_box;
        return true;
    }

private:
    const ON_BoundingBox* m_box;
};

// The refined polyline of the curve, or nothing when the curve cannot be
// refined.
boost::optional<std::vector<ON_3dPoint>> RefinedPolyline(double tolerance, const ON_Curve& curve)
{
    try {
        const VyaNurbsCurve nurbs(tolerance, curve, 1.0);
        return nurbs.GetPolyline();
    } catch (const std::domain_error&) {
        return boost::none;
    }
}

// A tenth of one surface unit in parameter units (0.1 for a side of size 0).
double ParameterTolerance(const ON_Interval& domain, double size)
{
    // For example, a domain of 0 to 2 on a side 50 long gives 2 * 0.1 / 50 = 0.004. The size 0
    // case avoids a division by zero.
    return size == 0.0 ? 0.1 : std::fabs(domain[1] - domain[0]) * 0.1 / size;
}

void SetColor(const ON_Color& color, double alphaFactor)
{
    ON_Color faded = color;
    faded.SetFractionalAlpha(color.FractionAlpha() * alphaFactor);
    glColor4ub(static_cast<GLubyte>(faded.Red()), static_cast<GLubyte>(faded.Green()),
               static_cast<GLubyte>(faded.Blue()), static_cast<GLubyte>(faded.Alpha()));
}

} // namespace

VycHighlightTool::VycHighlightTool()
{
    m_bRegionalPick = true;
    m_pickFilter->SetAll(true);
}

VycHighlightTool::~VycHighlightTool() = default;

void VycHighlightTool::AddPoint(const ON_3dPoint& point, const ON_Color& color) { m_points.emplace_back(point, color); }

void VycHighlightTool::AddPolyline(const std::vector<ON_3dPoint>& points, const ON_Color& color)
{
    m_polylines.emplace_back(points, color);
}

void VycHighlightTool::AddCurve(const ON_Curve& curve, const ON_Color& color)
{
    if (auto polyline = RefinedPolyline(0.1, curve))
        m_polylines.emplace_back(std::move(*polyline), color);
}

void VycHighlightTool::AddUVCurve(const ON_Curve& curve, const ON_Surface& surface, const ON_Color& color)
{
    double width = 0.0;
    double height = 0.0;
    surface.GetSurfaceSize(&width, &height);
    // One tolerance has to serve both directions, and the looser one is taken: with both domains 0
    // to 1 on a surface 10 by 40, the candidates are 0.01 and 0.0025, and 0.01 is used.
    const double tolerance =
        std::max(ParameterTolerance(surface.Domain(0), width), ParameterTolerance(surface.Domain(1), height));
    const auto polyline = RefinedPolyline(tolerance, curve);
    if (!polyline)
        return;
    std::vector<ON_3dPoint> mapped;
    mapped.reserve(polyline->size());
    // Refinement happens in the parameter plane and just the resulting vertices are mapped, so the
    // segments between them are straight chords in space, not curves on the surface.
    for (const ON_3dPoint& uv : *polyline)
        mapped.push_back(surface.PointAt(uv.x, uv.y));
    m_polylines.emplace_back(std::move(mapped), color);
}

void VycHighlightTool::AddUVPolyline(const std::vector<ON_2dPoint>& points, const ON_Surface& surface,
                                     const ON_Color& color)
{
    std::vector<ON_3dPoint> mapped;
    mapped.reserve(points.size());
    for (const ON_2dPoint& uv : points)
        mapped.push_back(surface.PointAt(uv.x, uv.y));
    m_polylines.emplace_back(std::move(mapped), color);
}

void VycHighlightTool::Clear()
{
    m_points.clear();
    m_polylines.clear();
}

bool VycHighlightTool::Display(const CString& guide)
{
    VyvView* view = GetView();
    if (!view)
        return false;

    // A point with a NaN or infinite coordinate is drawn nowhere and has no
    // place in the view's scene box either.
    ON_BoundingBox box(ON_3dPoint(0.0, 0.0, 0.0), ON_3dPoint(0.0, 0.0, 0.0));
    // The box starts at the origin merely to have a value. The first valid point replaces it,
    // since growing it instead would pull the origin into the scene box. If the flag is still set
    // after both loops, there was no valid point and no widget is added.
    bool first = true;
    const auto grow = [&](const ON_3dPoint& p) {
        if (!p.IsValid())
            return;
        if (first)
            box = ON_BoundingBox(p, p);
        else
            box.Set(p, true);
        first = false;
    };
    for (const Point& point : m_points)
        grow(point.first);
    for (const Polyline& polyline : m_polylines)
        for (const ON_3dPoint& p : polyline.first)
            grow(p);

    const auto widget = std::make_shared<WidgetBox>(&box);
    const bool addWidget = !first;
    if (addWidget)
        view->AddWidget(widget);
    // The guard also removes the widget when the pick throws, for instance because the view has no
    // model drawer. It is declared after the box and the widget, so it is destroyed before them
    // and the view does not keep a pointer to a dead box.
    const VyuScopeExitAction removeWidget([&] {
        if (addWidget)
            view->RemoveWidget(widget);
    });
    SetGuideMessage(guide.GetString());
    // With a null pump, DoModalPick makes its own.
    return DoModalPick(nullptr);
}

void VycHighlightTool::OnDraw(VyvRenderingContext* context)
{
    VycPickTool::OnDraw(context);

    context->DisableLighting();
    context->DisableTexture2D();
    context->DisableDepthTest();
    context->SetPointSize(5.0f);
    DrawGeometry(context, 0.2);

    // DrawGeometry leaves the line width at 3, so it is set back after both passes.
    context->SetLineWidth(1.0f);
    context->EnableDepthTest();
    context->SetPointSize(5.0f);
    DrawGeometry(context, 1.0);
    context->SetLineWidth(1.0f);
}

void VycHighlightTool::DrawGeometry(VyvRenderingContext* context, double alphaFactor) const
{
    for (const Point& point : m_points) {
        SetColor(point.second, alphaFactor);
        context->DrawPoint(point.first);
    }
    context->SetLineWidth(3.0f);
    for (const Polyline& polyline : m_polylines) {
        if (polyline.first.empty())
            continue;
        SetColor(polyline.second, alphaFactor);
        context->DrawPolyline(polyline.first, boost::none);
        // The vertices are drawn as points too, which shows how finely a curve was divided.
        for (const ON_3dPoint& p : polyline.first)
            context->DrawPoint(p);
    }
}

bool VycHighlightTool::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // The base class accepts Enter just for multi-element picks, so Enter is handled here to close
    // the display in single mode as well.
    if (m_pump && key == static_cast<UINT>(VK_RETURN)) {
        m_pump->EndNormaly();
        return false;
    }
    return VycPickTool::OnKeyDown(key, repeat, flags);
}

} // namespace Vy
