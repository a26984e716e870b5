/*
 * Gathers geometry in a highlight tool and lends that tool to a view while the user looks at it.
 * The Add members and Clear only forward to the tool. Display is the step that changes the view:
 * it builds the message, swaps the tool in, waits for the answer and swaps the former tool back.
 */
#include "core/framework/VyuGraphicalDebugger.h"

#include "core/framework/ActiveFrame.h"
#include "core/framework/VycHighlightTool.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/FormatV.h"
#include "platform/opennurbs/ON_Curve.h"

#include <cstdarg>
#include <string>

namespace Vy {

// The active view is looked up once, here, so activating another view later does not redirect
// Display. The view is not owned and must outlive this object and its copies.
VyuGraphicalDebugger::VyuGraphicalDebugger(VyvView* view)
    : m_pView(view ? view : GetActiveVyView()), m_tool(std::make_shared<VycHighlightTool>())
{
}

VyuGraphicalDebugger::~VyuGraphicalDebugger() = default;
VyuGraphicalDebugger::VyuGraphicalDebugger(const VyuGraphicalDebugger&) = default;
VyuGraphicalDebugger& VyuGraphicalDebugger::operator=(const VyuGraphicalDebugger&) = default;

void VyuGraphicalDebugger::AddPoint(const ON_3dPoint& point, const ON_Color& color) { m_tool->AddPoint(point, color); }

void VyuGraphicalDebugger::AddCurve(const ON_Curve& curve, const ON_Color& color) { m_tool->AddCurve(curve, color); }

void VyuGraphicalDebugger::AddPolyline(const std::vector<ON_3dPoint>& points, const ON_Color& color)
{
    m_tool->AddPolyline(points, color);
}

void VyuGraphicalDebugger::AddUVCurve(const ON_Curve& curve, const ON_Surface& surface, const ON_Color& color)
{
    m_tool->AddUVCurve(curve, surface, color);
    // A curve starting at u = 2, v = 3 gets its mark at model x = 2, y = 3, wherever the surface
    // lies.
    m_tool->AddPoint(curve.PointAtStart(), ON_Color(255, 255, 255, 255));
}

void VyuGraphicalDebugger::AddUVPolyline(const std::vector<ON_2dPoint>& points, const ON_Surface& surface,
                                         const ON_Color& color)
{
    m_tool->AddUVPolyline(points, surface, color);
}

void VyuGraphicalDebugger::Clear() { m_tool->Clear(); }

bool VyuGraphicalDebugger::Display(const wchar_t* format, ...)
{
    if (!m_pView)
        return false;
    // Read as the program's other formats are: %s takes wide text. A message
    // that cannot be made throws before anything in the view changes.
    va_list args;
    va_start(args, format);
    std::wstring text;
    // va_end has to run in this function on both ways out, so the exception is caught only to
    // release args and is then thrown on.
    try {
        text = AfxFormatV(format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    const std::shared_ptr<VycTool> previous = m_pView->GetCurrentTool();
    m_pView->SetCurrentTool(m_tool);
    const bool result = m_tool->Display(CString(text));
    m_pView->SetCurrentTool(previous);
    return result;
}

} // namespace Vy
