// VycHighlightTool: shows collected debugging geometry (coloured points and
// polylines; curves as their polylines; curves and polylines in a surface's
// parameter plane mapped onto the surface) in a 3-D view and waits until the
// user closes the display.
//
// The geometry lists only grow until Clear; Display may be called again with
// the same geometry. Display runs a modal pick (regional, every element kind
// admitted, single mode): Enter closes it normally (true), Escape cancels it
// (false), a click that selects an element closes it normally. While it runs
// the geometry's box takes part in the view's scene box (through a widget
// added for the duration of Display, when there is geometry).
//
// Drawing: every point and polyline twice, first faint (alpha x 0.2) without
// depth test so that hidden parts show through, then as it is with depth
// test.
//
// Curves are refined to a polyline through their NURBS form: a curve that
// cannot be refined is left out; other exceptions pass through. The view
// installs the tool as its current tool around Display. User-interface
// thread only.
#pragma once

#include "core/framework/VycPickTool.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <utility>
#include <vector>

class CString;
class ON_Curve;
class ON_Surface;

namespace Vy {

class VycHighlightTool : public VycPickTool
{
public:
    VycHighlightTool();
    ~VycHighlightTool() override;

    void AddPoint(const ON_3dPoint& point, const ON_Color& color);
    void AddPolyline(const std::vector<ON_3dPoint>& points, const ON_Color& color);
    // The curve's polyline at the distance tolerance 0.1.
    void AddCurve(const ON_Curve& curve, const ON_Color& color);
    // The image on the surface of a curve in its parameter plane, refined to
    // a tenth of the surface's size in parameter units.
    void AddUVCurve(const ON_Curve& curve, const ON_Surface& surface, const ON_Color& color);
    void AddUVPolyline(const std::vector<ON_2dPoint>& points, const ON_Surface& surface, const ON_Color& color);
    void Clear();

    // Shows the geometry with the guide text until the user closes the
    // display; false without a view or when cancelled or aborted.
    bool Display(const CString& guide);

    void OnDraw(VyvRenderingContext* context) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;

    using Point = std::pair<ON_3dPoint, ON_Color>;
    using Polyline = std::pair<std::vector<ON_3dPoint>, ON_Color>;
    const std::vector<Point>& GetPoints() const { return m_points; }
    const std::vector<Polyline>& GetPolylines() const { return m_polylines; }

private:
    // One pass over the geometry with every alpha multiplied by alphaFactor.
    void DrawGeometry(VyvRenderingContext* context, double alphaFactor) const;

    std::vector<Point> m_points;
    std::vector<Polyline> m_polylines;
};

} // namespace Vy
