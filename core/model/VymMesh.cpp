/*
 * Wraps one shared VyaMesh as a shading shape and forwards box, transform and copy requests to it.
 * Modifying access goes through the member wrapper, which notifies the shape before the mesh is
 * handed out. An empty primitive is accepted throughout: it gives no box, a transform that
 * succeeds, and a copy that is complete if the base part is.
 */
#include "core/model/VymMesh.h"

#include <memory>

#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "mesh/VyuDuplicateMap.h"

namespace Vy {

IMPLEMENT_SERIAL(VymMesh, VymShadingShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymMesh)

VymMesh::VymMesh() : m_primitive(this)
{
}

VymMesh::~VymMesh() = default;

boost::intrusive_ptr<VyaMesh> VymMesh::GetModifiablePrimitive()
{
    return m_primitive.GetModifiable();
}

void VymMesh::SetPrimitive(boost::intrusive_ptr<VyaMesh> primitive)
{
    m_primitive.Set(primitive);
}

bool VymMesh::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto& primitive = m_primitive.Get();
    return primitive && primitive->CalcBoundingBox(box);
}

std::wstring VymMesh::GetShapeName() const
{
    return L"Mesh";
}

bool VymMesh::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    if (!done.insert(this).second)
        return true;
    const auto& primitive = m_primitive.Get();
    // If two shapes share a mesh, the first records and moves it and the second stops here, so it
    // is not moved twice. Returning before GetModifiable also avoids a notice for a shape that
    // changes nothing.
    if (!primitive || !done.insert(primitive.get()).second)
        return true;
    return m_primitive.GetModifiable()->Transform(xform, done);
}

bool VymMesh::DeepCopy(boost::intrusive_ptr<VymMesh> target, VyuDuplicateMap& map) const
{
    bool complete = VymShadingShape::DeepCopy(target, map);
    if (const auto& primitive = m_primitive.Get())
    {
        const boost::intrusive_ptr<VyaMeshPrimitive> copy = primitive->Duplicate(map);
        // The cast gives null both for a missing copy and for another primitive type; either way
        // the target's primitive is not replaced and the result is false.
        if (auto* mesh = dynamic_cast<VyaMesh*>(copy.get()))
        {
            target->SetPrimitive(mesh);
        }
        else
        {
            complete = false;
        }
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymMesh::OnDuplicate(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymMesh>(map, std::move(target));
}

void VymMesh::Serialize(CArchive& ar)
{
    VymShadingShape::Serialize(ar);
    SerializeReference(ar, m_primitive.GetWithoutNotice());
}

} // namespace Vy
