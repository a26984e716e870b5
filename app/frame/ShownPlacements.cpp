#include "app/frame/ShownPlacements.h"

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

std::vector<ON_Xform> ShownPlacements(Vy::VymModel& model, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
{
    std::vector<Vy::VyaBodyCollectVisitor::Entry> shown;
    Vy::VyaBodyCollectVisitor visitor(true, shown);
    model.Traverse(visitor);
    const Vy::VymInstance* root = model.GetRootInstance().get();
    // Each mesh shape or tessellation of a shown body, with the placements
    // it is shown under.
    std::map<const Vy::VymMesh*, std::vector<ON_Xform>> placementsOf;
    for (const auto& [body, path] : shown) {
        ON_Xform placement = ON_Xform::IdentityTransformation;
        for (const Vy::VymInstance* instance : path)
            if (instance != root && instance->GetTransform())
                placement = placement * *instance->GetTransform();
        for (const auto& shape : body->GetShapes())
            if (const auto* mesh = dynamic_cast<const Vy::VymMesh*>(shape.get()))
                placementsOf[mesh].push_back(placement);
        for (const auto& [key, proxy] : body->GetProxyMeshes())
            if (proxy)
                placementsOf[proxy.get()].push_back(placement);
    }
    std::map<const Vy::VymMesh*, size_t> taken;
    std::vector<ON_Xform> placements;
    for (const auto& shape : shapes) {
        const auto it = placementsOf.find(shape.get());
        size_t& next = taken[shape.get()];
        if (it != placementsOf.end() && next < it->second.size())
            placements.push_back(it->second[next++]);
        else
            placements.push_back(ON_Xform::IdentityTransformation);
    }
    return placements;
}

boost::intrusive_ptr<Vy::VyaMesh> PlacedPrimitive(const Vy::VymMesh& shape, const ON_Xform& placement)
{
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = shape.GetPrimitive();
    if (!primitive)
        return nullptr;
    const auto vertices = primitive->GetVertexArray();
    const auto triangles = primitive->GetVertexIndexArray();
    if (placement.IsIdentity() || !vertices || !triangles)
        return boost::const_pointer_cast<Vy::VyaMesh>(primitive);
    // The vertices and triangles of their own (of a body's tessellation as
    // well), moved.
    const boost::intrusive_ptr<Vy::VyaMesh> placed(new Vy::VyaMesh);
    placed->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(*vertices));
    placed->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(*triangles));
    std::set<void*> done;
    if (!placed->Transform(placement, done))
        throw std::runtime_error("the placement of a mesh cannot be applied");
    return placed;
}
