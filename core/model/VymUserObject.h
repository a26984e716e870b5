#pragma once
// VymUserObject: the base of the objects a program keeps in a model's
// user-object list.
//
// The parent model (not owning) is the model whose list holds the object; the
// object also remembers its position in that list (not stored; rebuilt after
// reading). Adding the object to another model's list moves it. It has no
// children and copies nothing of its own; a copy is made in the target model
// and is in no list.
//
// Record: the VymModelObject record, then the parent model as an object
// reference.

#include <list>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymModelObject.h"

namespace Vy {

class VymUserObject : public VymModelObject
{
    DECLARE_SERIAL(VymUserObject)

public:
    ~VymUserObject() override;

    VymModel* GetParentModel() const { return m_parentModel.Get(); }

    bool DeepCopy(boost::intrusive_ptr<VymUserObject> target, VyuDuplicateMap& map) const;

protected:
    VymUserObject();

    void Serialize(CArchive& ar) override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;
    using Position = std::list<boost::intrusive_ptr<VymUserObject>>::iterator;

    // Leaves the previous parent's list first, then records the new parent
    // and position.
    void OnSetParent(VymModel* model, Position position);

    VymMemberWrapper<VymModel*> m_parentModel;
    Position m_position{};
};

} // namespace Vy
