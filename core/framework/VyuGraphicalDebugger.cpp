#include "core/framework/VyuGraphicalDebugger.h"

#include "core/framework/ActiveFrame.h"
#include "core/framework/VycHighlightTool.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Curve.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace Vy {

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
    std::vector<wchar_t> text(256);
    for (;;) {
        va_list args;
        va_start(args, format);
        const int n = std::vswprintf(text.data(), text.size(), format, args);
        va_end(args);
        if (n >= 0 && static_cast<std::size_t>(n) < text.size())
            break;
        if (text.size() > (std::size_t(1) << 24)) {
            text.assign(1, L'\0'); // a format that cannot be laid out shows no message
            break;
        }
        text.resize(text.size() * 2);
    }
    const std::shared_ptr<VycTool> previous = m_pView->GetCurrentTool();
    m_pView->SetCurrentTool(m_tool);
    const bool result = m_tool->Display(CString(text.data()));
    m_pView->SetCurrentTool(previous);
    return result;
}

} // namespace Vy
