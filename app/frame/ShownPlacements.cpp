/*
 * Works out the transforms under which a model shows its shapes and builds mesh copies moved by
 * them. One walk of the model records a placement for each shown body, keyed by shape pointer, and
 * repeated entries of a list then draw these in walk order. IsApplicable and CanPlaceShapes test
 * placements beforehand, because PlacedCopy throws on one it cannot apply. PlacedShapes joins the
 * two halves and puts moved shapes into a scratch model, leaving the source shapes as they were.
 */
#include "app/frame/ShownPlacements.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/model/VyaBodyCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"

// A null entry keeps its slot, so result i still belongs to shapes[i].
std::vector<ON_Xform> ShownPlacements(Vy::VymModel& model, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
{
    std::vector<const Vy::VymShape*> listed;
    for (const auto& shape : shapes)
        listed.push_back(shape.get());
    return ShownPlacementsOfShapes(model, listed);
}

std::vector<ON_Xform> ShownPlacementsOfShapes(Vy::VymModel& model, const std::vector<const Vy::VymShape*>& shapes,
                                              bool visibleOnly)
{
    std::vector<Vy::VyaBodyCollectVisitor::Entry> shown;
    Vy::VyaBodyCollectVisitor visitor(visibleOnly, shown);
    model.Traverse(visitor);
    const Vy::VymInstance* root = model.GetRootInstance().get();
    // Each shape or tessellation of a shown body, with the placements it is
    // shown under.
    std::map<const Vy::VymShape*, std::vector<ON_Xform>> placementsOf;
    for (const auto& [body, path] : shown) {
        // Each transform is multiplied on the right: a path of root, A, B gives A * B, which moves
        // a point by B first and then by A. Instances without a transform add nothing.
        ON_Xform placement = ON_Xform::IdentityTransformation;
        for (const Vy::VymInstance* instance : path)
            if (instance != root && instance->GetTransform())
                placement = placement * *instance->GetTransform();
        for (const auto& shape : body->GetShapes())
            placementsOf[shape.get()].push_back(placement);
        // Tessellations are recorded too, so one listed as a shape finds its body's placement.
        // Null proxies are left out, or they would collect placements under a null key.
        for (const auto& [key, proxy] : body->GetProxyMeshes())
            if (proxy)
                placementsOf[proxy.get()].push_back(placement);
    }
    std::map<const Vy::VymShape*, size_t> taken;
    std::vector<ON_Xform> placements;
    for (const Vy::VymShape* shape : shapes) {
        const auto it = placementsOf.find(shape);
        // Counts how many placements this shape has used. A shape shown under P and Q but listed
        // three times gets P, Q and then the identity.
        size_t& next = taken[shape];
        if (it != placementsOf.end() && next < it->second.size())
            placements.push_back(it->second[next++]);
        else
            placements.push_back(ON_Xform::IdentityTransformation);
    }
    return placements;
}

bool IsApplicable(const ON_Xform& placement)
{
    for (const auto& row : placement.m_xform)
        for (const double value : row)
            if (!std::isfinite(value))
                return false;
    return true;
}

bool IsApplicable(const std::vector<ON_Xform>& placements)
{
    // True for an empty list: with nothing to place, nothing can fail.
    return std::all_of(placements.begin(), placements.end(), [](const ON_Xform& p) { return IsApplicable(p); });
}

bool CanPlaceShapes(Vy::VymModel* model, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
{
    return !model || IsApplicable(ShownPlacements(*model, shapes));
}

boost::intrusive_ptr<Vy::VyaMesh> PlacedPrimitive(const Vy::VymMesh& shape, const ON_Xform& placement)
{
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = shape.GetPrimitive();
    if (!primitive)
        return nullptr;
    // Here the result is the shape's own primitive with const cast away, not a copy, so a caller
    // must not modify it; a change would show in the source.
    if (placement.IsIdentity() || !primitive->GetVertexArray() || !primitive->GetVertexIndexArray())
        return boost::const_pointer_cast<Vy::VyaMesh>(primitive);
    return PlacedCopy(*primitive, placement);
}

namespace {

template <class Array>
std::shared_ptr<Array> OwnCopy(const std::shared_ptr<const Array>& array)
{
    // An absent array stays null instead of becoming an empty one.
    return array ? std::make_shared<Array>(*array) : nullptr;
}

} // namespace

boost::intrusive_ptr<Vy::VyaMesh> PlacedCopy(const Vy::VyaMeshPrimitive& primitive, const ON_Xform& placement)
{
    // Read through the getters, which a body's tessellation answers from its
    // faces, and copied, so that nothing the source shows is changed.
    const boost::intrusive_ptr<Vy::VyaMesh> placed(new Vy::VyaMesh);
    placed->SetCreaseAngle(primitive.GetCreaseAngle());
    placed->SetVertexArray(OwnCopy(primitive.GetVertexArray()));
    placed->SetNormalArray(OwnCopy(primitive.GetNormalArray()));
    placed->SetColorArray(OwnCopy(primitive.GetColorArray()));
    placed->SetVertexIndexArray(OwnCopy(primitive.GetVertexIndexArray()));
    placed->SetNormalIndexArray(OwnCopy(primitive.GetNormalIndexArray()));
    placed->SetColorIndexArray(OwnCopy(primitive.GetColorIndexArray()));
    placed->SetTextureUVIndexArray(OwnCopy(primitive.GetTextureUVIndexArray()));
    placed->SetTextureUVArray(OwnCopy(primitive.GetTextureUVArray()));
    placed->SetUVArray(OwnCopy(primitive.GetUVArray()));
    // Tested after the copying, so even the identity yields a mesh independent of the source.
    if (placement.IsIdentity())
        return placed;
    std::set<void*> done;
    if (placed->Transform(placement, done))
        return placed;
    // A placement that flattens the mesh has no inverse to carry the normals:
    // the flattened triangles get theirs anew.
    placed->SetNormalArray(nullptr);
    // Goes together with the normals, since its entries would index an array that is gone.
    placed->SetNormalIndexArray(nullptr);
    done.clear();
    // The retry relies on the failed first attempt having left the vertices unmoved; otherwise
    // they would be placed twice.
    if (!placed->Transform(placement, done))
        throw std::runtime_error("the placement of a mesh cannot be applied");
    // Must follow the transform, so that the normals come from the moved corners.
    placed->CreateNormalPerTriangle();
    return placed;
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> PlacedShapes(Vy::VymModel* model,
                                                            const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes,
                                                            boost::intrusive_ptr<Vy::VymModel>& scratch)
{
    if (!model)
        return shapes;
    const std::vector<ON_Xform> placements = ShownPlacements(*model, shapes);
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> placed;
    for (size_t i = 0; i < shapes.size(); ++i) {
        // The null test also protects the dereference below; a null entry is passed on to keep the
        // lists aligned.
        if (placements[i].IsIdentity() || !shapes[i]) {
            placed.push_back(shapes[i]);
            continue;
        }
        if (!scratch)
            scratch = Vy::VymModel::CreateModel();
        const auto shape = scratch->Create<Vy::VymMesh>();
        // Only the primitive is carried over; the source shape's material is not copied.
        shape->SetPrimitive(PlacedPrimitive(*shapes[i], placements[i]));
        placed.push_back(shape);
    }
    return placed;
}
