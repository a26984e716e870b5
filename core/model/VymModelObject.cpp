#include "core/model/VymModelObject.h"

#include <memory>

#include "core/model/VymModel.h"
#include "mesh/VymArchive.h"
#include "mesh/VyuDuplicateMap.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymModelObject, VymObject)

VY_IMPLEMENT_MODEL_REFCOUNT(VymModelObject)

VymModelObject::VymModelObject() = default;

VymModelObject::~VymModelObject() = default;

boost::intrusive_ptr<VymModelObject> VymModelObject::Duplicate(VyuDuplicateMap& map,
                                                               boost::intrusive_ptr<VymModel> target) const
{
    boost::intrusive_ptr<VymModelObject> copy;
    if (map.FindObject(this, copy))
        return copy;
    copy = OnDuplicate(map, std::move(target));
    if (!copy)
        return copy;
    map.AddObject(this, copy.get());
    return copy;
}

boost::intrusive_ptr<VymModelObject> VymModelObject::Duplicate(boost::intrusive_ptr<VymModel> target) const
{
    VyuDuplicateMap map;
    return Duplicate(map, std::move(target));
}

bool VymModelObject::DeepCopy(boost::intrusive_ptr<VymModelObject>, VyuDuplicateMap&) const
{
    return true;
}

boost::intrusive_ptr<VymModelObject> VymModelObject::CreateForDuplicate(boost::intrusive_ptr<VymModel> target) const
{
    if (!target)
        target = m_pModel;
    if (!target)
        return nullptr;
    return target->CreateOfClass(GetRuntimeClass());
}

void VymModelObject::Serialize(CArchive& ar)
{
    VymObject::Serialize(ar);
    if (ar.IsStoring())
        ar.WriteObject(m_pModel);
    else
        m_pModel = static_cast<VymModel*>(ar.ReadObject(RUNTIME_CLASS(VymModel)));
    // A record without a model is not written by this system; such an object
    // simply stays unregistered.
    if (m_pModel)
        m_pModel->OnCreateModelObject(this);
}

void VymModelObject::OnPreModify()
{
    if (m_pModel)
        m_pModel->OnPreModifyModelObject(this);
}

void VymModelObject::OnDeleteObject()
{
    if (!m_pModel)
        return;
    if (!IsDeserializing())
        m_pModel->OnDeleteModelObject(this);
    else if (!m_pModel->IsDeserializing())
        // Read but never finished (nothing of the model held it): no notice
        // goes out for it, but the registry, which the model's own end walks,
        // must not keep its address. A model that is still being read goes
        // with all its objects and walks nothing.
        m_pModel->ForgetModelObject(this);
}

} // namespace Vy
