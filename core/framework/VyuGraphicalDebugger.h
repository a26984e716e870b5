// VyuGraphicalDebugger: shows intermediate geometry in a 3-D view and waits.
//
// The caller collects coloured points, curves and polylines (also curves and
// polylines in a surface's parameter space, mapped onto the surface), then
// Display shows them over the model with a printf-style message (read as
// CString::Format reads it: %s takes wide text; a message that cannot be
// made throws std::runtime_error before the view changes) and returns
// when the user presses Enter (true) or Esc (false). The collecting and
// drawing are done by a highlight tool, made current in the view for the
// duration of Display; the tool that was current before is made current
// again afterwards. Copies share the view and the tool, so geometry added
// through any copy is shown by all. Without a view (none given and no active
// 3-D view) Display returns false at once; the Add members still collect.
// User-interface thread only; the modal loop's abort exception passes out of
// Display (the earlier tool is then not restored).
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <memory>
#include <vector>

class ON_Curve;
class ON_Surface;

namespace Vy {

class VycHighlightTool;
class VyvView;

class VyuGraphicalDebugger
{
public:
    explicit VyuGraphicalDebugger(VyvView* view = nullptr);
    virtual ~VyuGraphicalDebugger();
    VyuGraphicalDebugger(const VyuGraphicalDebugger&);
    VyuGraphicalDebugger& operator=(const VyuGraphicalDebugger&);

    void AddPoint(const ON_3dPoint& point, const ON_Color& color);
    void AddCurve(const ON_Curve& curve, const ON_Color& color);
    void AddPolyline(const std::vector<ON_3dPoint>& points, const ON_Color& color);
    // The curve mapped onto the surface, and a white point at the curve's own
    // start (its parameter coordinates taken as a model point).
    void AddUVCurve(const ON_Curve& curve, const ON_Surface& surface, const ON_Color& color);
    void AddUVPolyline(const std::vector<ON_2dPoint>& points, const ON_Surface& surface, const ON_Color& color);
    void Clear();
    std::shared_ptr<VycHighlightTool> GetHighlightTool() const { return m_tool; }
    VyvView* GetView() const { return m_pView; }

    bool Display(const wchar_t* format, ...);

private:
    VyvView* m_pView;
    std::shared_ptr<VycHighlightTool> m_tool;
};

} // namespace Vy
