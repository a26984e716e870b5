#pragma once
// VyaVisitor: what a walk over the model graph (VymObject::Traverse) calls.
//
// Visit is called before an object's children; returning true descends into
// them. PostVisit is called after the children, also when Visit returned
// false. Each call receives its own reference to the object. The walk keeps
// nothing alive beyond these calls; the caller holds the root. Visitors are
// not deleted through this base, so its destructor is protected.

#include "core/model/VymIntrusivePtr.h"

namespace Vy {

class VyaVisitor
{
public:
    virtual bool Visit(boost::intrusive_ptr<VymObject> object) = 0;
    virtual void PostVisit(boost::intrusive_ptr<VymObject> object) = 0;

protected:
    VyaVisitor() = default;
    VyaVisitor(const VyaVisitor&) = default;
    VyaVisitor& operator=(const VyaVisitor&) = default;
    ~VyaVisitor() = default;
};

} // namespace Vy
