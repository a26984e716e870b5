#include "app/frame/CollectAllMeshes.h"

#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"

void CollectAllMeshes(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out)
{
    if (!model)
        return;
    const boost::intrusive_ptr<Vy::VymInstance> root = model->GetRootInstance();
    if (!root)
        return;
    // The instance tree's walk visits bodies' shapes, then their proxy
    // meshes; starting at the root leaves the user objects out.
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    root->Traverse(meshes);
    out.insert(out.end(), meshes.GetElements().begin(), meshes.GetElements().end());
}
