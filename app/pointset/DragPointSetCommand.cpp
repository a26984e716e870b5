/*
 * Runs the point-set drag as two modal picks, one after the other: the first yields a plane
 * symbol, the second drags in its plane. Between them the model is split so that segments can move
 * by themselves. The early returns all come before that split.
 */
#include "app/pointset/DragPointSetCommand.h"

#include "app/meshcmd/SeparateBodyByShapeCommand.h"
#include "app/pointset/DragSymbolOnPlaneTool.h"
#include "app/pointset/HasPointSet.h"
#include "app/pointset/PickToolColours.h"
#include "core/model/PlaneSymbol.h"
#include "app/pointset/SeparatePointSetBySegmentCommand.h"
#include "core/drawer/SymbolPickFilter.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"

#include <boost/make_shared.hpp>

#include <cstdio>
#include <memory>

namespace {

class SegmentInstanceNamer : public SeparateBodyByShapeCommand::SetInstanceNameCallback
{
public:
    std::wstring operator()(boost::intrusive_ptr<Vy::VymShape> shape) override
    {
        return DragPointSetCommand::SegmentInstanceName(shape);
    }
};

} // namespace

DragPointSetCommand::DragPointSetCommand(Vy::VyvView* view) : m_pView(view)
{
}

DragPointSetCommand::~DragPointSetCommand() = default;

std::wstring DragPointSetCommand::SegmentInstanceName(const boost::intrusive_ptr<Vy::VymShape>& shape)
{
    if (const auto* set = Vy::RuntimeClassDownCast<Vy::VymPointSet>(shape.get()))
        if (set->GetSegments().size() == 1)
        {
            wchar_t text[16];
            // Segment 42 gives "00042"; 123456 has more than five digits and is kept whole. The
            // longest int, sign included, takes 11 characters, so 16 are enough.
            std::swprintf(text, 16, L"%05d", static_cast<int>(set->GetSegments().front()));
            return text;
        }
    return shape ? shape->GetName() : std::wstring();
}

void DragPointSetCommand::OnCommand()
{
    if (!m_pView)
        return;
    const std::shared_ptr<Vy::VycTool> previous = m_pView->GetCurrentTool();
    // Declared before either tool is set, so it also runs on the early returns and on exceptions.
    // The captured copy of previous keeps that tool alive meanwhile.
    Vy::VyuScopeExitAction restore([this, previous] { m_pView->SetCurrentTool(previous); });

    auto planeFilter = std::make_shared<Vy::SymbolPickFilter>();
    planeFilter->m_bPickSymbol = true;
    planeFilter->m_bModel = true;
    planeFilter->m_bSymbolModel = false;
    auto planePick = std::make_shared<Vy::VycPickTool>();
    planePick->SetPickFilter(planeFilter);
    planePick->SetGuideMessage(L"拘束平面をピック");
    Vy::UseFaintPickColours(*planePick);
    m_pView->SetCurrentTool(planePick);
    if (!planePick->DoModalPick(nullptr))
        return;
    const auto& picked = planePick->GetSelectedElements();
    if (picked.size() != 1)
        return;
    const auto* symbol = Vy::RuntimeClassDownCast<Vy::PlaneSymbol>(picked.front().m_shape.get());
    if (!symbol)
        return;

    // Only now, with a plane to drag on, does each segment get a body of its
    // own: a drag given up before its first pick leaves the model as it was.
    SeparatePointSetBySegmentCommand(m_pView).DoCommand();
    {
        // Must follow the split by segment: bodies are divided by shape, and the namer writes a
        // number only for a set with one segment. A body left with one shape is then dragged by
        // its instance's transform, its points untouched.
        SeparateBodyByShapeCommand separate(m_pView);
        separate.SetCallback(boost::make_shared<SegmentInstanceNamer>());
        separate.DoCommand();
    }

    auto drag = std::make_shared<Vy::DragSymbolOnPlaneTool>(symbol->GetPlane());
    auto pointSets = std::make_shared<Vy::VycPickFilter>();
    // SetAll comes first, as it would clear the flag set next.
    pointSets->SetAll(false);
    pointSets->m_bPointSet = true;
    drag->SetPickFilter(pointSets);
    Vy::UseFaintPickColours(*drag);
    m_pView->SetCurrentTool(drag);
    // The result is not needed: the drag tool has already changed the model, move by move.
    drag->DoModalPick(nullptr);
}

void DragPointSetCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(Vy::HasPointSet(m_pView) && Vy::HasPlaneSymbol(m_pView));
}
