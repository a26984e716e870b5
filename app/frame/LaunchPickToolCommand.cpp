/*
 * Builds a new pick tool, lets either the callback or the default setup choose its filter and
 * regional picking, and only then makes it the view's current tool; the update reads that current
 * tool back for the check mark.
 */
#include "app/frame/LaunchPickToolCommand.h"

#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"

LaunchPickToolCommand::LaunchPickToolCommand(Vy::VyvView* view) : m_pView(view) {}

LaunchPickToolCommand::~LaunchPickToolCommand() = default;

void LaunchPickToolCommand::OnCommand()
{
    if (!m_pView)
        return;
    auto tool = std::make_shared<Vy::VycPickTool>();
    if (m_callback) {
        (*m_callback)(*this, tool);
    } else {
        if (const auto filter = tool->GetPickFilter())
            filter->SetAll(true);
        tool->EnabledRegionalPick(true);
    }
    m_pView->SetCurrentTool(tool);
}

void LaunchPickToolCommand::OnUpdateCommand(CCmdUI* item)
{
    // Tools derived from VycPickTool count too.
    const bool picking = m_pView && std::dynamic_pointer_cast<Vy::VycPickTool>(m_pView->GetCurrentTool());
    item->SetCheck(picking ? 1 : 0);
}

void PickFacetCallback::operator()(LaunchPickToolCommand&, std::shared_ptr<Vy::VycPickTool> tool)
{
    if (!tool)
        return;
    // Only these three flags are set; the filter's others keep the values they came with.
    if (const auto filter = tool->GetPickFilter()) {
        filter->m_bVolume = false;
        filter->m_bFacetFace = m_bFacet;
        filter->m_bPoint = m_bFacet;
    }
    tool->EnabledRegionalPick(true);
}
