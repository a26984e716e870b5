/*
 * Collects meshes for editing, turns body tessellations into plain mesh shapes and accumulates
 * bounding boxes. Collection is left to the tessellation utility, whose list goes to the
 * conversion when asked. The conversion gathers the changed models in a set, so each is marked
 * modified once, after the last mesh. The curve and cache functions mark the active document
 * instead, whichever model they were given. The box helpers share one validity test.
 */
#include "app/frame/MeshCommandUtil.h"

#include <algorithm>
#include <set>

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaMeshBody.h"
#include "ui/TessellateUtil.h"

using namespace Vy;

namespace {

// Turns the body tessellation held by `mesh` into a plain mesh shape of the
// body (see the header); whether it did.
bool MakeEditable(const boost::intrusive_ptr<VymMesh>& mesh)
{
    // A mesh whose primitive is not a VyaMeshBody is left alone, so a list that was already
    // converted passes through unchanged.
    const boost::intrusive_ptr<VyaMesh> primitive = mesh->GetModifiablePrimitive();
    if (!primitive || !primitive->IsKindOf(RUNTIME_CLASS(VyaMeshBody)))
        return false;
    auto* tessellation = static_cast<VyaMeshBody*>(primitive.get());
    const boost::intrusive_ptr<VymBody> body(tessellation->GetBody());
    if (!body)
        return false;

    boost::intrusive_ptr<VymMaterial> material;
    // The loop runs over a copy because EraseShape changes the body's own list.
    const std::vector<boost::intrusive_ptr<VymShape>> shapes(body->GetShapes().begin(), body->GetShapes().end());
    for (const auto& shape : shapes) {
        const boost::intrusive_ptr<VymFace> face = boost::dynamic_pointer_cast<VymFace>(shape);
        if (!face)
            continue;
        // Once a material is found, later faces are not asked: with faces having none, A and B in
        // that order, the mesh gets A.
        if (const auto surface = material ? nullptr : face->GetSurface())
            material = surface->GetMaterial();
        body->EraseShape(face);
    }

    const boost::intrusive_ptr<VyaMesh> plain(new VyaMesh);
    tessellation->ShallowCopy(plain);
    mesh->SetPrimitive(plain);
    mesh->SetMaterial(material);
    body->AddShape(mesh);
    body->RemoveAllProxyMeshes();
    return true;
}

void MarkActiveDocumentModified()
{
    if (CTarnwickDoc* document = GetActiveDocument())
        document->SetModifiedFlag(TRUE);
}

} // namespace

bool CollectEditableMeshes(double distTol, double distTol2, double creaseAngle, double circleDivTol,
                           boost::intrusive_ptr<VymModel> model, std::vector<boost::intrusive_ptr<VymMesh>>& out,
                           bool makeEditable)
{
    // Conversion follows only a complete collection; false or an exception leaves here before any
    // body loses its faces.
    if (!VyUI::TessellateUtil::CollectVisibleMeshes(distTol, distTol2, creaseAngle, circleDivTol, model, out))
        return false;
    if (makeEditable)
        MakeMeshesEditable(out);
    return true;
}

void MakeMeshesEditable(const std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
{
    // The B-rep bodies are gone for good: an edit of the model like any other.
    std::set<const VymModel*> changed;
    for (const auto& mesh : meshes)
        if (mesh && MakeEditable(mesh))
            changed.insert(mesh->GetModel());
    for (const VymModel* model : changed)
        MarkModelModified(model);
}

bool CreateModelUVCurves(boost::intrusive_ptr<VymModel> model, double a, double b, bool f1, bool f2)
{
    const bool result = VyUI::TessellateUtil::CreateUVCurve(model, a, b, f1, f2);
    // Runs whatever the result, so a stopped run marks the document too.
    MarkActiveDocumentModified();
    return result;
}

void EraseUnusedProxyMeshesOfModel(boost::intrusive_ptr<VymModel> model)
{
    const AppSetting setting = GetAppSetting(GetTarnwickApp());
    const std::set<ProxyMeshMapKey> keys{ProxyMeshMapKey(setting.GetDistTol(), setting.GetCircleDivTol())};
    VyUI::TessellateUtil::EraseUnusedProxyMeshes(model, keys);
    MarkActiveDocumentModified();
}

namespace {

bool IsValidBox(const ON_BoundingBox& box)
{
    // Written as a negated <= so that a NaN makes the box invalid; equal ends, as in a single
    // point, are valid.
    for (int axis = 0; axis < 3; ++axis)
        if (!(box.m_min[axis] <= box.m_max[axis]))
            return false;
    return true;
}

} // namespace

bool UnionBoundingBox(ON_BoundingBox& box, const ON_BoundingBox& other)
{
    if (!IsValidBox(other))
        return IsValidBox(box);
    if (!IsValidBox(box)) {
        box = other;
        return true;
    }
    for (int axis = 0; axis < 3; ++axis) {
        box.m_min[axis] = std::min(box.m_min[axis], other.m_min[axis]);
        box.m_max[axis] = std::max(box.m_max[axis], other.m_max[axis]);
    }
    return true;
}

bool SetOrGrowBoundingBox(ON_BoundingBox& box, const ON_3dPoint& point, bool grow)
{
    if (!grow || !IsValidBox(box)) {
        box = ON_BoundingBox(point, point);
        return true;
    }
    // In a valid box a coordinate cannot be both below the minimum and above the maximum, so one
    // branch is enough: with [0, 2], 5 gives [0, 5] and 1 changes nothing.
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < box.m_min[axis])
            box.m_min[axis] = point[axis];
        else if (point[axis] > box.m_max[axis])
            box.m_max[axis] = point[axis];
    }
    return true;
}
