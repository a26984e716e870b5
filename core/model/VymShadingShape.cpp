/*
 * Adds two optional shared objects, a material and a texture, to a shape and carries them through
 * copying, traversal and archiving. Copying duplicates each through the map passed in and hangs
 * the copies on the target. Traversal visits whichever of the two are set. The archive record
 * covers the material alone.
 */
#include "core/model/VymShadingShape.h"

#include "core/model/VyaVisitor.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymTexture.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymShadingShape, VymShape)

VY_IMPLEMENT_MODEL_REFCOUNT(VymShadingShape)

VymShadingShape::VymShadingShape() : m_material(this), m_texture(this)
{
}

VymShadingShape::~VymShadingShape() = default;

void VymShadingShape::SetMaterial(boost::intrusive_ptr<VymMaterial> material)
{
    m_material.Set(material);
}

void VymShadingShape::SetTexture(boost::intrusive_ptr<VymTexture> texture)
{
    m_texture.Set(texture);
}

std::wstring VymShadingShape::GetShapeName() const
{
    return L"ShadingShape";
}

bool VymShadingShape::DeepCopy(boost::intrusive_ptr<VymShadingShape> target, VyuDuplicateMap& map) const
{
    bool complete = VymShape::DeepCopy(target, map);
    // Copies are made for the model of the target, which may differ from the model of this shape.
    const boost::intrusive_ptr<VymModel> model(target->GetModel());
    // A missing material is no failure: the target keeps what it has and the result is unaffected.
    if (const auto& material = m_material.Get())
    {
        // The temporary returned by Duplicate lives until the end of this statement, so the new
        // pointer has its own reference before that one goes.
        boost::intrusive_ptr<VymMaterial> copy(static_cast<VymMaterial*>(material->Duplicate(map, model).get()));
        if (copy)
            target->SetMaterial(copy);
        else
            complete = false;
    }
    // The texture is tried even when the material failed, so a result of false can still leave one
    // of the two set.
    if (const auto& texture = m_texture.Get())
    {
        boost::intrusive_ptr<VymTexture> copy(static_cast<VymTexture*>(texture->Duplicate(map, model).get()));
        if (copy)
            target->SetTexture(copy);
        else
            complete = false;
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymShadingShape::OnDuplicate(VyuDuplicateMap& map,
                                                                  boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymShadingShape>(map, std::move(target));
}

void VymShadingShape::OnTraverseChildren(VyaVisitor& visitor) const
{
    // A material held by two shapes gets a Traverse call from each of them.
    if (const auto& material = m_material.Get())
        material->Traverse(visitor);
    if (const auto& texture = m_texture.Get())
        texture->Traverse(visitor);
}

void VymShadingShape::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    // One call serves both storing and reading, and it must follow the shape record in both.
    SerializeReference(ar, m_material.GetWithoutNotice());
}

} // namespace Vy
