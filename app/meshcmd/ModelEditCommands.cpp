#include "app/meshcmd/ModelEditCommands.h"

#include "app/meshcmd/CollectViewMeshes.h"
#include "app/shell/AppSetting.h"
#include "app/shell/CTarnwickApp.h"
#include "app/shell/CollectAllMeshes.h"
#include "app/shell/OptionDialogs.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "platform/opennurbs/ON_Xform.h"
#include "ui/TessellateUtil.h"

#include <set>
#include <unordered_set>

namespace {

void CollectInstanceBodies(const Vy::VymInstance& instance, std::vector<boost::intrusive_ptr<Vy::VymBody>>& bodies)
{
    if (const auto assembly = instance.GetChildAssembly()) {
        for (const auto& child : assembly->GetChildInstances())
            if (child)
                CollectInstanceBodies(*child, bodies);
    } else if (auto body = instance.GetChildBody()) {
        bodies.push_back(std::move(body));
    }
}

// The shapes to scale: the pick tool's selection, else every shape of every
// body; each once.
std::vector<boost::intrusive_ptr<Vy::VymShape>> TransformTargets(Vy::VyvView& view)
{
    std::vector<boost::intrusive_ptr<Vy::VymShape>> targets;
    std::unordered_set<const void*> seen;
    const auto add = [&](const boost::intrusive_ptr<Vy::VymShape>& shape) {
        if (shape && seen.insert(shape.get()).second)
            targets.push_back(shape);
    };
    const auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(view.GetCurrentTool());
    if (tool && !tool->GetSelectedElements().empty()) {
        for (const auto& element : tool->GetSelectedElements())
            add(element.m_shape);
        return targets;
    }
    std::vector<boost::intrusive_ptr<Vy::VymBody>> bodies;
    CollectAllBodies(view.GetModel(), bodies);
    for (const auto& body : bodies)
        for (const auto& shape : body->GetShapes())
            add(shape);
    return targets;
}

} // namespace

void CollectAllBodies(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymBody>>& bodies)
{
    if (!model)
        return;
    if (const auto root = model->GetRootInstance())
        CollectInstanceBodies(*root, bodies);
}

void MergeMeshCommand::OnCommand()
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    if (m_pView)
        CollectAllMeshes(m_pView->GetModel(), meshes);
    KeepEachPrimitiveOnce(meshes);
    // Body tessellations belong to no body and are made again from the B-rep.
    std::erase_if(meshes, [](const auto& mesh) { return !mesh->GetParentBody() || !mesh->GetPrimitive(); });
    if (meshes.size() < 2)
        return;

    const boost::intrusive_ptr<Vy::VyaMesh> target = meshes.front()->GetModifiablePrimitive();
    // The target's own triangles join as the first source, through a holder
    // of its arrays (the merge gives the target fresh arrays).
    boost::intrusive_ptr<Vy::VyaMesh> own(new Vy::VyaMesh);
    target->ShallowCopy(own);
    std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> sources{own};
    for (size_t i = 1; i < meshes.size(); ++i)
        sources.push_back(meshes[i]->GetPrimitive());
    if (!Vy::VyaMeshPrimitive::Merge(target, sources, nullptr, nullptr, nullptr))
        return;
    for (size_t i = 1; i < meshes.size(); ++i)
        if (Vy::VymBody* body = meshes[i]->GetParentBody())
            body->EraseShape(meshes[i]);
    m_pView->InvalidateRect(nullptr, TRUE);
}

void TransformCommand::OnCommand()
{
    if (!m_pView)
        return;
    TransformDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    ON_Xform scale = ON_Xform::IdentityTransformation;
    scale.Scale(dialog.m_dScale[0], dialog.m_dScale[1], dialog.m_dScale[2]);
    const std::vector<boost::intrusive_ptr<Vy::VymShape>> targets = TransformTargets(*m_pView);
    if (targets.empty())
        return;
    std::set<void*> done;
    for (const auto& shape : targets)
        shape->Transform(scale, done);

    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    VyUI::TessellateUtil::EraseUnusedProxyMeshes(model, {});
    const AppSetting settings = GetAppSetting(GetTarnwickApp());
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    try {
        VyUI::TessellateUtil::CollectVisibleMeshes(settings.GetDistTol(), settings.GetDistTol(),
                                                   settings.GetCreaseAngle(), settings.GetCircleDivTol(), model, meshes);
    } catch (const Vy::VymTessellationAbortException&) {
        return;
    }
    m_pView->InvalidateRect(nullptr, TRUE);
}
