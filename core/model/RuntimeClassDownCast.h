#pragma once
// Vy::RuntimeClassDownCast: the down-cast between model classes by run-time
// class (the platform's class chain, not C++ RTTI).
//
// The object's class chain is walked from its own class towards the base:
// meeting T's class gives the object as T; meeting VymModelObject's class
// first gives null (so T is always a model class). Null gives null. The
// intrusive form takes its own reference to the result.

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymModelObject.h"

namespace Vy {

template <class T>
T* RuntimeClassDownCast(VymModelObject* object)
{
    if (!object)
        return nullptr;
    const CRuntimeClass* target = T::GetThisClass();
    const CRuntimeClass* stop = VymModelObject::GetThisClass();
    for (const CRuntimeClass* c = object->GetRuntimeClass(); c; c = c->m_pBaseClass)
    {
        if (c == target)
            return static_cast<T*>(object);
        if (c == stop)
            return nullptr;
    }
    return nullptr;
}

template <class T>
boost::intrusive_ptr<T> RuntimeClassDownCast(const boost::intrusive_ptr<VymModelObject>& object)
{
    return boost::intrusive_ptr<T>(RuntimeClassDownCast<T>(object.get()));
}

} // namespace Vy
