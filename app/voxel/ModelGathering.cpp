/*
 * Walks the instance tree by recursion and filters the shapes of each body it reaches. The entry
 * point deals with a missing model or root, so the helpers can take references. The same output
 * list is handed down through all levels, which makes its order the order of the walk.
 */
#include "app/voxel/ModelGathering.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"

namespace {

void CollectNonFacetShapesOfBody(const Vy::VymBody& body, std::vector<boost::intrusive_ptr<Vy::VymShape>>& out)
{
    for (const boost::intrusive_ptr<Vy::VymShape>& shape : body.GetShapes()) {
        // The null test comes first because IsKindOf is called through the pointer.
        if (!shape || shape->IsKindOf(Vy::VymFace::GetThisClass()) || shape->IsKindOf(Vy::VymMesh::GetThisClass()))
            continue;
        out.push_back(shape);
    }
}

void CollectNonFacetShapesOfInstance(const Vy::VymInstance& instance,
                                     std::vector<boost::intrusive_ptr<Vy::VymShape>>& out)
{
    // A child assembly takes precedence: the body is looked at only when there is none, and an
    // instance with neither adds nothing.
    if (const boost::intrusive_ptr<Vy::VymAssembly> assembly = instance.GetChildAssembly()) {
        // Visited instances are not remembered, so the recursion ends only if no assembly contains
        // itself.
        for (const boost::intrusive_ptr<Vy::VymInstance>& child : assembly->GetChildInstances())
            if (child)
                CollectNonFacetShapesOfInstance(*child, out);
    } else if (const boost::intrusive_ptr<Vy::VymBody> body = instance.GetChildBody()) {
        CollectNonFacetShapesOfBody(*body, out);
    }
}

} // namespace

void CollectNonFacetShapes(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymShape>>& out)
{
    if (!model)
        return;
    if (const boost::intrusive_ptr<Vy::VymInstance> root = model->GetRootInstance())
        CollectNonFacetShapesOfInstance(*root, out);
}
