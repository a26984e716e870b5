#include "app/meshcmd/ModelEditCommands.h"

#include "app/frame/CollectViewMeshes.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/RuntimeClassDownCast.h"
#include "app/frame/AppSetting.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/OptionDialogs.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDocument.h"
#include "platform/win32/MessageBox.h"
#include "platform/opennurbs/ON_Xform.h"
#include "ui/TessellateUtil.h"

#include <algorithm>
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

// A mesh shape as the view shows it: under `placement`, the product of the
// transforms of the instances above it.
struct ShownMesh
{
    boost::intrusive_ptr<Vy::VymMesh> mesh;
    ON_Xform placement;
};

// The mesh shapes the view shows below `instance`, in walk order (a body
// under several instances once per instance); hidden instances and shapes
// give nothing, nor do body tessellations (they belong to no body).
void CollectShownMeshes(const Vy::VymInstance& instance, const ON_Xform& above, std::vector<ShownMesh>& shown)
{
    if (!instance.IsVisible())
        return;
    const ON_Xform placement = instance.GetTransform() ? above * *instance.GetTransform() : above;
    if (const auto assembly = instance.GetChildAssembly()) {
        for (const auto& child : assembly->GetChildInstances())
            if (child)
                CollectShownMeshes(*child, placement, shown);
    } else if (const auto body = instance.GetChildBody()) {
        for (const auto& shape : body->GetShapes())
            if (auto mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(shape); mesh && mesh->IsVisible() && mesh->GetPrimitive())
                shown.push_back({std::move(mesh), placement});
    }
}

bool SamePlacement(const ON_Xform& a, const ON_Xform& b)
{
    return std::equal(&a.m_xform[0][0], &a.m_xform[0][0] + 16, &b.m_xform[0][0]);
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

// Whether `shape` keeps finite coordinates under `xform`: a factor the
// dialog takes may still carry a far point past the largest number, which
// would leave it infinite with no way back. A shape without a box is left
// to its own transform.
bool StaysInRange(const Vy::VymShape& shape, const ON_Xform& xform)
{
    ON_BoundingBox box;
    if (!shape.CalcBoundingBox(box) || !box.IsValid())
        return true;
    for (int corner = 0; corner < 8; ++corner)
        if (!(xform * box.Corner(corner & 1, (corner >> 1) & 1, corner >> 2)).IsValid())
            return false;
    return true;
}

// What the selection asks of one shape: its whole removal, or the removal of
// the listed triangles (mesh) or points (point set).
struct ShapeDeletion
{
    boost::intrusive_ptr<Vy::VymShape> shape;
    bool whole = false;
    std::vector<size_t> triangles;
    std::vector<size_t> points;
};

// The records joined per shape, in the order of each shape's first record.
// A portion of the wrong kind for its shape asks for nothing.
std::vector<ShapeDeletion> JoinSelectionByShape(const std::vector<Vy::VyvSelectionInfo>& selection)
{
    std::vector<ShapeDeletion> deletions;
    for (const Vy::VyvSelectionInfo& element : selection) {
        if (!element.m_shape)
            continue;
        auto found = std::find_if(deletions.begin(), deletions.end(),
                                  [&](const ShapeDeletion& d) { return d.shape == element.m_shape; });
        if (found == deletions.end()) {
            deletions.push_back({element.m_shape, false, {}, {}});
            found = std::prev(deletions.end());
        }
        if (const auto triangles = std::dynamic_pointer_cast<Vy::VyvMeshSelectionTrianglePortion>(element.m_portion)) {
            if (dynamic_cast<Vy::VymMesh*>(element.m_shape.get()))
                found->triangles.insert(found->triangles.end(), triangles->m_elements.begin(),
                                        triangles->m_elements.end());
        } else if (const auto points = std::dynamic_pointer_cast<Vy::VyvPointSetSelectionPortion>(element.m_portion)) {
            if (dynamic_cast<Vy::VymPointSet*>(element.m_shape.get()))
                found->points.insert(found->points.end(), points->m_elements.begin(), points->m_elements.end());
        } else {
            found->whole = true;
        }
    }
    return deletions;
}

// Carries out one shape's deletion; true when the model changed.
bool Delete(ShapeDeletion& deletion)
{
    // A body tessellation has no parent body: it is remade from the B-rep,
    // and a shape that cannot be removed is not cut into either.
    if (!deletion.shape->GetParentBody())
        return false;
    bool remove = deletion.whole;
    if (!remove && !deletion.triangles.empty()) {
        auto* mesh = static_cast<Vy::VymMesh*>(deletion.shape.get());
        const auto primitive = mesh->GetModifiablePrimitive();
        remove = !primitive || primitive->DeleteFacetFaces(deletion.triangles) == 0;
        if (!remove)
            return true;
    } else if (!remove && !deletion.points.empty()) {
        auto* set = static_cast<Vy::VymPointSet*>(deletion.shape.get());
        std::sort(deletion.points.begin(), deletion.points.end());
        deletion.points.erase(std::unique(deletion.points.begin(), deletion.points.end()), deletion.points.end());
        remove = set->DeletePoints(deletion.points) == 0;
        if (!remove)
            return true;
    }
    if (!remove)
        return false;
    Vy::EraseShapeAndEmptyParents(deletion.shape);
    return true;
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
    if (!m_pView || !m_pView->GetModel() || !m_pView->GetModel()->GetRootInstance())
        return;
    std::vector<ShownMesh> all;
    CollectShownMeshes(*m_pView->GetModel()->GetRootInstance(), ON_Xform::IdentityTransformation, all);
    // A primitive shown twice in one place (two shapes, two unplaced
    // instances) joins once.
    std::vector<ShownMesh> shown;
    for (ShownMesh& each : all)
        if (std::none_of(shown.begin(), shown.end(), [&each](const ShownMesh& kept) {
                return kept.mesh->GetPrimitive() == each.mesh->GetPrimitive() &&
                       SamePlacement(kept.placement, each.placement);
            }))
            shown.push_back(std::move(each));
    if (shown.size() < 2)
        return;

    // The others join the first where they are shown: into its body's
    // coordinates. Copies of the first's own primitive elsewhere stay the
    // first's (its body keeps its instances).
    const ShownMesh& first = shown.front();
    ON_Xform intoFirst = first.placement;
    if (!intoFirst.Invert())
        return;
    const boost::intrusive_ptr<Vy::VyaMesh> target = first.mesh->GetModifiablePrimitive();
    // The target's own triangles join as the first source, through a holder
    // of its arrays (the merge gives the target fresh arrays).
    boost::intrusive_ptr<Vy::VyaMesh> own(new Vy::VyaMesh);
    target->ShallowCopy(own);
    std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> sources{own};
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> joined;
    // Whatever joins the first is shown again at every placement of its
    // body. A shape of that body joins once, in the body's coordinates, so
    // its other placements come back as they were; a shape of another body
    // would gain copies where it never was, so under a body shown more than
    // once it stays as it is.
    const Vy::VymBody* firstBody = first.mesh->GetParentBody();
    const bool firstShownOnce =
        std::count_if(shown.begin(), shown.end(), [&first](const ShownMesh& each) { return each.mesh == first.mesh; }) == 1;
    for (size_t i = 1; i < shown.size(); ++i) {
        const ShownMesh& other = shown[i];
        if (other.mesh == first.mesh || other.mesh->GetPrimitive() == first.mesh->GetPrimitive())
            continue;
        if (firstBody && other.mesh->GetParentBody() == firstBody) {
            if (!SamePlacement(other.placement, first.placement))
                continue;
        } else if (!firstShownOnce) {
            continue;
        }
        const ON_Xform move = intoFirst * other.placement;
        if (move.IsIdentity(0.0)) {
            sources.push_back(other.mesh->GetPrimitive());
        } else {
            const auto moved = other.mesh->GetPrimitive()->Duplicate();
            std::set<void*> done;
            if (!moved || !moved->Transform(move, done))
                return;
            sources.push_back(moved);
        }
        if (std::find(joined.begin(), joined.end(), other.mesh) == joined.end())
            joined.push_back(other.mesh);
    }
    if (joined.empty() || !Vy::VyaMeshPrimitive::Merge(target, sources, nullptr, nullptr, nullptr))
        return;
    for (const auto& mesh : joined)
        if (Vy::VymBody* body = mesh->GetParentBody())
            body->EraseShape(mesh);
    MarkModelModified(m_pView->GetModel().get());
    m_pView->InvalidateRect(nullptr, TRUE);
}

void DeleteShapeCommand::OnCommand()
{
    if (!m_pView)
        return;
    const auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(m_pView->GetCurrentTool());
    if (!tool || tool->GetSelectedElements().empty())
        return;
    bool changed = false;
    for (ShapeDeletion& deletion : JoinSelectionByShape(tool->GetSelectedElements()))
        changed = Delete(deletion) || changed;
    tool->ClearSelectedElements();
    m_pView->InvalidateRect(nullptr, TRUE);
    if (changed)
        if (CDocument* document = m_pView->GetDocument())
            document->SetModifiedFlag(TRUE);
}

void DeleteShapeCommand::OnUpdateCommand(CCmdUI* item)
{
    const auto tool = m_pView ? std::dynamic_pointer_cast<Vy::VycPickTool>(m_pView->GetCurrentTool()) : nullptr;
    item->Enable(tool && !tool->GetSelectedElements().empty() ? TRUE : FALSE);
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
    std::vector<boost::intrusive_ptr<Vy::VymShape>> moved;
    for (const auto& shape : targets)
        if (StaysInRange(*shape, scale) && shape->Transform(scale, done))
            moved.push_back(shape);
    // A mirroring scale turns the meshes' triangles back itself, so that
    // they keep facing out (VyaMeshPrimitive::Transform).
    const bool failed = moved.size() != targets.size();
    MarkModelModified(m_pView->GetModel().get());
    if (failed)
        AfxMessageBox(TransformText::kFailed, MB_OK);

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
