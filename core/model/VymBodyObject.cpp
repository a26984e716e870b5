/*
 * Adds a non-owning body link to a model object and passes its change notices on to that body; the
 * link is stored with the object, but DeepCopy does not carry it over to the copy.
 */
#include "core/model/VymBodyObject.h"

#include "core/model/VymBody.h"
#include "mesh/VymArchive.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymBodyObject, VymModelObject)

VY_IMPLEMENT_MODEL_REFCOUNT(VymBodyObject)

VymBodyObject::VymBodyObject() = default;

VymBodyObject::~VymBodyObject() = default;

bool VymBodyObject::DeepCopy(boost::intrusive_ptr<VymBodyObject> target, VyuDuplicateMap& map) const
{
    return VymModelObject::DeepCopy(target, map);
}

boost::intrusive_ptr<VymModelObject> VymBodyObject::OnDuplicate(VyuDuplicateMap& map,
                                                                boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymBodyObject>(map, std::move(target));
}

void VymBodyObject::OnParentIsChanged() const
{
}

void VymBodyObject::Serialize(CArchive& ar)
{
    VymModelObject::Serialize(ar);
    // ReadObject raises an archive exception for an object that is not a VymBody, which is what
    // makes the static_cast valid.
    if (ar.IsStoring())
        ar.WriteObject(m_pBodyBelongTo);
    else
        m_pBodyBelongTo = static_cast<VymBody*>(ar.ReadObject(RUNTIME_CLASS(VymBody)));
}

void VymBodyObject::OnPreModify()
{
    VymModelObject::OnPreModify();
    if (VymBody* body = GetBodyBelongTo())
        body->OnDescendantIsChanged(this);
}

} // namespace Vy
