/*
 * Makes one command a toggle on the view's focus point. OnCommand either clears the point or
 * passes a new one down through OnSelectFocusPoint, which runs the tool from OnCreatePickTool, to
 * OnGetPickedFocusPoint, which fills it from the selection. When either step returns false the
 * point has not been filled and the view keeps none.
 */
#include "core/framework/VycSetFocusCommand.h"

#include "core/framework/FrameworkStrings.h"
#include "core/base/StringUtil.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/model/VymBody.h"
#include "core/model/VymShape.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/opennurbs/ON_BoundingBox.h"

namespace Vy {

VycSetFocusCommand::VycSetFocusCommand(VyvView* view) : m_pView(view) {}

VycSetFocusCommand::~VycSetFocusCommand() = default;

void VycSetFocusCommand::OnCommand()
{
    if (m_pView->IsSetFocusPoint(nullptr))
    {
        m_pView->ClearFocusPoint();
    }
    else
    {
        ON_3dPoint point;
        if (OnSelectFocusPoint(point))
            m_pView->SetFocusPoint(point);
    }
    m_pView->InvalidateRect(nullptr, TRUE);
}

void VycSetFocusCommand::OnUpdateCommand(CCmdUI* item) { item->SetCheck(m_pView->IsSetFocusPoint(nullptr) ? 1 : 0); }

std::shared_ptr<VycPickTool> VycSetFocusCommand::OnCreatePickTool() const
{
    auto tool = std::make_shared<VycPickTool>();
    tool->SetGuideMessage(LoadResourceString(IDS_PICK_FOCUS_POINT));
    return tool;
}

bool VycSetFocusCommand::OnSelectFocusPoint(ON_3dPoint& point) const
{
    std::shared_ptr<VycPickTool> tool = OnCreatePickTool();
    if (!tool)
        return false;
    std::shared_ptr<VycTool> previous = m_pView->GetCurrentTool();
    VyvView* view = m_pView;
    // Set up before the tool is switched, so that the earlier tool comes back on both returns and
    // when an exception leaves the pick. The lambda's own shared pointer keeps that tool alive
    // meanwhile.
    VyuScopeExitAction restore([view, previous] { view->SetCurrentTool(previous); });
    m_pView->SetCurrentTool(tool);
    if (!tool->DoModalPick(nullptr))
        return false;
    return OnGetPickedFocusPoint(tool, point);
}

bool VycSetFocusCommand::OnGetPickedFocusPoint(std::shared_ptr<const VycPickTool> tool, ON_3dPoint& point) const
{
    const std::vector<VyvSelectionInfo>& selected = tool->GetSelectedElements();
    if (selected.empty())
        return false;
    // Only the first element counts. The tool keeps its selection sorted, so among several it is
    // the lowest in that order, not the first one clicked.
    const boost::intrusive_ptr<VymShape>& shape = selected.front().m_shape;
    if (!shape)
        return false;
    ON_BoundingBox box;
    std::shared_ptr<VycPickFilter> filter = tool->GetPickFilter();
    if (filter && filter->m_bBody)
    {
        VymBody* body = shape->GetBodyBelongTo();
        if (!body)
            return false;
        box = body->GetBoundingBox(true, true);
    }
    else if (!shape->CalcBoundingBox(box))
    {
        return false;
    }
    // A box from (0, 0, 0) to (10, 4, 2) gives the point (5, 2, 1).
    point = box.Center();
    return true;
}

} // namespace Vy
