#include "core/view/VyvView.h"

#include "core/framework/VycTool.h"
#include "core/framework/VywDocument.h"
#include "core/model/VymModel.h"

#include <stdexcept>

namespace Vy {

IMPLEMENT_DYNAMIC(VyvView, CView)

namespace {
[[noreturn]] void NotBuilt(const char* member)
{
    throw std::logic_error(std::string("VyvView::") + member + ": the 3-D view is not built yet");
}
} // namespace

VyvView::VyvView() = default;

VyvView::~VyvView() = default;

void VyvView::SetCurrentTool(std::shared_ptr<VycTool> tool)
{
    if (m_currentTool)
        m_currentTool->OnEndTool();
    m_currentTool = std::move(tool);
    if (m_currentTool) {
        m_currentTool->SetView(this);
        m_currentTool->OnBeginTool();
    }
    InvalidateRect(nullptr, TRUE);
}

bool VyvView::IsSetFocusPoint(ON_3dPoint* point) const
{
    if (!m_focusPoint)
        return false;
    if (point)
        *point = *m_focusPoint;
    return true;
}

void VyvView::SetFocusPoint(const ON_3dPoint& point) { m_focusPoint = point; }

void VyvView::ClearFocusPoint() { m_focusPoint.reset(); }

bool VyvView::PickElements(const CRect&, VycPickFilter*, std::vector<VyvSelectionInfo>&, bool, bool)
{
    NotBuilt("PickElements");
}

void VyvView::GetProjector(ON_Xform&, ON_Xform&, double&, double&, const CRect*) const { NotBuilt("GetProjector"); }

void VyvView::DrawSelectedElement(const VyvSelectionInfo&, const ON_Color&, VyvRenderingContext*, bool, bool) const
{
    NotBuilt("DrawSelectedElement");
}

VyvModelDrawer* VyvView::GetModelDrawer() { NotBuilt("GetModelDrawer"); }

void VyvView::AddWidget(std::shared_ptr<VyvWidget>) { NotBuilt("AddWidget"); }

void VyvView::RemoveWidget(std::shared_ptr<VyvWidget>) { NotBuilt("RemoveWidget"); }

bool VyvView::DrawFBO(CDC* dc, VyvRenderingContext* context, const CRect& viewport,
                      const std::array<vector4, 4>& colors, const VyvRenderingContext::FBO* target, bool drawHUD) const
{
    return DrawImpl(dc, context, viewport, colors, target, drawHUD);
}

bool VyvView::DrawImpl(CDC*, VyvRenderingContext*, const CRect&, const std::array<vector4, 4>&,
                       const VyvRenderingContext::FBO*, bool) const
{
    NotBuilt("DrawImpl");
}

VywDocument* VyvView::GetVywDocument() const { return dynamic_cast<VywDocument*>(GetDocument()); }

boost::intrusive_ptr<VymModel> VyvView::OnGetModel() const
{
    const VywDocument* document = GetVywDocument();
    return document ? document->GetVymModel() : nullptr;
}

void VyvView::OnDraw(CDC*) { NotBuilt("OnDraw"); }

} // namespace Vy
