/*
 * Runs two modal tools in turn on the view: the first yields the starting plane, the second walks
 * from it. Two scope-exit actions undo the changes; as locals they are destroyed in reverse order,
 * so the group's visibility returns before the previous tool does.
 */
#include "app/pointset/WalkThroughCommand.h"

#include "app/pointset/HasPointSet.h"
#include "app/pointset/IndicateOnPlaneTool.h"
#include "app/pointset/WalkThroughTool.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"

#include <memory>

WalkThroughCommand::WalkThroughCommand(Vy::VyvView* view) : m_pView(view)
{
}

WalkThroughCommand::~WalkThroughCommand() = default;

namespace {

// The group instance of the imported plane symbols, or null.
boost::intrusive_ptr<Vy::VymInstance> PlaneSymbolGroup(const Vy::VymModel* model)
{
    if (!model || !model->GetRootInstance())
        return nullptr;
    const boost::intrusive_ptr<Vy::VymAssembly> root = model->GetRootInstance()->GetChildAssembly();
    if (!root)
        return nullptr;
    // Only direct children of the root assembly are looked at, and the first one with the name
    // wins.
    for (const auto& instance : root->GetChildInstances())
        if (instance->GetName() == L"PlaneSymbol")
            return instance;
    return nullptr;
}

} // namespace

void WalkThroughCommand::OnCommand()
{
    if (!m_pView)
        return;
    const std::shared_ptr<Vy::VycTool> previous = m_pView->GetCurrentTool();
    // Registered before the first tool change, so a cancelled indication restores the tool as
    // well. The captured pointer keeps the previous tool alive meanwhile.
    Vy::VyuScopeExitAction restoreTool([this, previous] { m_pView->SetCurrentTool(previous); });

    auto indicate = std::make_shared<Vy::IndicateOnPlaneTool>();
    m_pView->SetCurrentTool(indicate);
    if (!indicate->DoModalPick(nullptr))
        return;
    const ON_Plane start = indicate->GetPlane();

    const boost::intrusive_ptr<Vy::VymInstance> group = PlaneSymbolGroup(m_pView->GetModel().get());
    // Read before hiding: a group that was already hidden must stay hidden afterwards.
    const bool wasVisible = group && group->IsVisible();
    if (group)
        group->SetVisible(false);
    Vy::VyuScopeExitAction showAgain([group, wasVisible] {
        if (group)
            group->SetVisible(wasVisible);
    });

    auto walk = std::make_shared<Vy::WalkThroughTool>(start);
    m_pView->SetCurrentTool(walk);
    walk->DoModalPick(nullptr);
    m_pView->Invalidate(TRUE);
}

void WalkThroughCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(Vy::HasPointSet(m_pView) && Vy::HasPlaneSymbol(m_pView));
}
