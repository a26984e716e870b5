/*
 * Keeps a user object's link to the model whose list holds it, together with its place in that
 * list. The model drives this through OnSetParent, while copying and traversal add nothing to the
 * base class.
 */
#include "core/model/VymUserObject.h"

#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"

namespace Vy {

IMPLEMENT_SERIAL(VymUserObject, VymModelObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymUserObject)

VymUserObject::VymUserObject() : m_parentModel(this, nullptr)
{
}

VymUserObject::~VymUserObject() = default;

bool VymUserObject::DeepCopy(boost::intrusive_ptr<VymUserObject> target, VyuDuplicateMap& map) const
{
    return VymModelObject::DeepCopy(target, map);
}

boost::intrusive_ptr<VymModelObject> VymUserObject::OnDuplicate(VyuDuplicateMap& map,
                                                                boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymUserObject>(map, std::move(target));
}

void VymUserObject::OnTraverseChildren(VyaVisitor&) const
{
}

void VymUserObject::OnSetParent(VymModel* model, Position position)
{
    // The previous model lets go while the old link and position are still in place; storing the
    // new ones first would lose track of which list to leave.
    if (VymModel* previous = m_parentModel.Get())
        previous->EraseUserObject(this);
    m_position = position;
    m_parentModel.Set(model);
}

void VymUserObject::Serialize(CArchive& ar)
{
    VymModelObject::Serialize(ar);
    SerializeReference(ar, m_parentModel.GetWithoutNotice());
}

} // namespace Vy
