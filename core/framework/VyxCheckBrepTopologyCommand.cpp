/*
 * Finds edges whose co-edge count or directions stand out and leads the user through them.
 * OnCommand gathers the bodies with a tree walk, ClassifyEdgeUse sorts their distinct edges into
 * three lists, and CheckEdgeMultiplicity either reports that the lists are empty or shows them one
 * after another. The lists hold counted references, so the edges stay alive while they are
 * displayed.
 */
#include "core/framework/VyxCheckBrepTopologyCommand.h"

#include <cstdint>
#include <memory>
#include <set>

#include "core/brep/BrepStrings.h"
#include "core/brep/ModelTree.h"
#include "core/base/StringUtil.h"
#include "core/framework/VycHighlightTool.h"
#include "core/drawer/VycPickFilter.h"
#include "core/model/VymCurve.h"
#include "core/framework/VyuGraphicalDebugger.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Curve.h"
#include "platform/win32/MessageBox.h"

namespace Vy {

namespace {

using BodyPtr = boost::intrusive_ptr<VymBody>;
using EdgePtr = boost::intrusive_ptr<VymEdge>;

// Bodies under visible instances; the instance path is kept as the walk
// goes (the record's path is not used by the check itself).
struct CollectBodies : ModelTreeVisitor
{
    using ModelTreeVisitor::Post;
    using ModelTreeVisitor::Pre;
    std::vector<VymInstance*> path;
    std::vector<BodyPtr> bodies;

    bool Pre(const boost::intrusive_ptr<VymInstance>& instance)
    {
        // Refusing the instance keeps its whole subtree out, so a visible body under a hidden
        // instance is not collected.
        if (!instance->IsVisible())
            return false;
        path.push_back(instance.get());
        return true;
    }
    void Post(const boost::intrusive_ptr<VymInstance>& instance)
    {
        // Pops only when this instance is on top, so a Post call for an instance that Pre refused,
        // and so never pushed, cannot remove its parent's entry.
        if (!path.empty() && path.back() == instance.get())
            path.pop_back();
    }
    bool Pre(const BodyPtr& body)
    {
        bodies.push_back(body);
        return false;
    }
};

// One highlight step: the edges in red with the guide text (nothing in the
// view can be picked meanwhile); true when the user went on (Enter), false
// when he ended the run (Esc). Edges without a curve count but are not drawn.
bool ShowEdgeStep(VyvView* view, UINT textId, const std::vector<EdgePtr>& edges)
{
    VyuGraphicalDebugger debugger(view);
    const std::shared_ptr<VycHighlightTool> tool = debugger.GetHighlightTool();
    tool->GetPickFilter()->SetAll(false);
    tool->EnabledRegionalPick(false);
    for (const EdgePtr& edge : edges)
    {
        const boost::intrusive_ptr<VymCurve> curve = edge->GetCurve();
        if (const std::shared_ptr<const ON_Curve> primitive = curve ? curve->GetPrimitive() : nullptr)
            debugger.AddCurve(*primitive, ON_Color(255, 0, 0, 255));
    }
    return debugger.Display(LoadResourceString(textId).c_str(), static_cast<std::int32_t>(edges.size()));
}

} // namespace

std::vector<boost::intrusive_ptr<VymBody>> CollectVisibleBodies(boost::intrusive_ptr<VymModel> model)
{
    CollectBodies visitor;
    TraverseModelTree(model, visitor);
    return visitor.bodies;
}

BrepEdgeUse ClassifyEdgeUse(const std::vector<boost::intrusive_ptr<VymBody>>& bodies)
{
    BrepEdgeUse use;
    for (const BodyPtr& body : bodies)
    {
        ModelTreeCollector<VymEdge> visitor;
        TraverseModelTree(body, visitor);
        // The set keeps one entry per edge pointer, so an edge shared by two faces is sorted once
        // for this body. A body listed twice still contributes its edges twice.
        const std::set<EdgePtr> edges(visitor.objects.begin(), visitor.objects.end());
        for (const EdgePtr& edge : edges)
        {
            // Two users with flags true and true, or false and false, run the same way. One true
            // and one false is the regular joint of two faces and, like having no users, puts the
            // edge in no list.
            const auto& users = edge->GetTEdges();
            if (users.size() == 1)
                use.free.push_back(edge);
            else if (users.size() == 2 && users.front()->IsReverse3D() == users.back()->IsReverse3D())
                use.sameDirection.push_back(edge);
            else if (users.size() > 2)
                use.multiple.push_back(edge);
        }
    }
    return use;
}

VyxCheckBrepTopologyCommand::VyxCheckBrepTopologyCommand(VyvView* view) : m_pView(view) {}

VyxCheckBrepTopologyCommand::~VyxCheckBrepTopologyCommand() = default;

void VyxCheckBrepTopologyCommand::OnCommand()
{
    // A missing view or model has nothing to check.
    CheckEdgeMultiplicity(CollectVisibleBodies(m_pView ? m_pView->GetModel() : nullptr));
}

void VyxCheckBrepTopologyCommand::CheckEdgeMultiplicity(const std::vector<boost::intrusive_ptr<VymBody>>& bodies)
{
    const BrepEdgeUse use = ClassifyEdgeUse(bodies);
    // A null view yields no bodies and ends here, so ShowEdgeStep below is not reached without a
    // view.
    if (use.IsEmpty())
    {
        AfxMessageBox(LoadResourceString(IDS_NO_FREE_OR_MULTIPLE_EDGES).c_str(), MB_OK);
        return;
    }
    // The steps point into use, which must outlive the loop.
    const std::pair<UINT, const std::vector<EdgePtr>*> steps[] = {
        {IDS_FREE_EDGES_FOUND, &use.free},
        {IDS_SAME_DIRECTION_EDGES_FOUND, &use.sameDirection},
        {IDS_MULTIPLE_EDGES_FOUND, &use.multiple},
    };
    for (const auto& [textId, edges] : steps)
    {
        // The emptiness test comes first, so a class without edges opens no display; a false from
        // ShowEdgeStep also drops the classes still to come.
        if (!edges->empty() && !ShowEdgeStep(m_pView, textId, *edges))
            return;
    }
}

} // namespace Vy
