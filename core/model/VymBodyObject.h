#pragma once
// VymBodyObject: a model object whose changes also concern a body.
//
// Body-belong-to names, without owning, the body whose caches this object
// feeds (for a shape its parent body, for a proxy mesh the body that holds
// it). A change notice raises the model's count as for every model object
// and then tells that body (VymBody::OnDescendantIsChanged: its change count
// rises and its cached boxes become invalid). The body clears the link when
// it lets the object go or dies first.
//
// Record: the VymModelObject record, then body-belong-to as an object
// reference.

#include "core/model/VymModelObject.h"

namespace Vy {

class VymBodyObject : public VymModelObject
{
    DECLARE_DYNAMIC(VymBodyObject)

public:
    ~VymBodyObject() override;

    virtual VymBody* GetBodyBelongTo() const { return m_pBodyBelongTo; }

    // A body object has no members of its own to copy.
    bool DeepCopy(boost::intrusive_ptr<VymBodyObject> target, VyuDuplicateMap& map) const;

protected:
    VymBodyObject();

    void Serialize(CArchive& ar) override;
    void OnPreModify() override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

    // Classes that keep their own parent link copy it into body-belong-to
    // here; the base does nothing.
    virtual void OnParentIsChanged() const;

    // Sets the link without a notice.
    void SetBodyBelongTo(VymBody* body) const { m_pBodyBelongTo = body; }

private:
    friend class VymBody;

    mutable VymBody* m_pBodyBelongTo = nullptr;
};

} // namespace Vy
