/*
 * Gathers faces by walking down the instance tree from a model's root, and edges by walking a
 * face's loops and their co-edges. Results are appended to the caller's vector, so several calls
 * can fill one list, and each entry holds its own reference to the object.
 */
#include "core/brep/BrepFaceCollectors.h"

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLoop.h"
#include "core/model/VymModel.h"
#include "core/model/VymTEdge.h"

namespace {

// An assembly is followed recursively and ends the visit, so a body is looked at only when there
// is no child assembly. Two instances of one body with 6 faces append 12 entries for 6 distinct
// faces.
void CollectInstanceFaces(const Vy::VymInstance& instance, std::vector<boost::intrusive_ptr<Vy::VymFace>>& faces)
{
    if (const boost::intrusive_ptr<Vy::VymAssembly> assembly = instance.GetChildAssembly()) {
        for (const auto& child : assembly->GetChildInstances())
            if (child)
                CollectInstanceFaces(*child, faces);
        return;
    }
    const boost::intrusive_ptr<Vy::VymBody> body = instance.GetChildBody();
    if (!body)
        return;
    for (const auto& shape : body->GetShapes())
        if (Vy::VymFace* face = Vy::RuntimeClassDownCast<Vy::VymFace>(shape.get()))
            faces.emplace_back(face);
}

} // namespace

void CollectLoopEdges(boost::intrusive_ptr<Vy::VymLoop> loop, std::vector<boost::intrusive_ptr<Vy::VymEdge>>& edges)
{
    if (!loop)
        return;
    for (const auto& tedge : loop->GetTEdges())
        if (tedge)
            if (boost::intrusive_ptr<Vy::VymEdge> edge = tedge->GetEdge())
                edges.push_back(std::move(edge));
}

void CollectFaceEdges(boost::intrusive_ptr<Vy::VymFace> face, std::vector<boost::intrusive_ptr<Vy::VymEdge>>& edges)
{
    if (!face)
        return;
    // A null loop needs no test here, as CollectLoopEdges returns at once for it.
    for (const auto& loop : face->GetLoops())
        CollectLoopEdges(loop, edges);
}

void CollectAllFaces(boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<Vy::VymFace>>& faces)
{
    if (!model)
        return;
    if (const boost::intrusive_ptr<Vy::VymInstance> root = model->GetRootInstance())
        CollectInstanceFaces(*root, faces);
}
