#pragma once
// Reference counting of model objects through boost::intrusive_ptr.
//
// Every model class has its own pair of overloads here, so that an
// intrusive_ptr to a class that is only forward-declared still compiles; all
// of them run VymObject's locked increment and decrement (references may be
// taken and dropped on any thread). The last release runs the object's
// deletion path (VymObject::OnDeleteObject, then the destructor) on the
// thread that drops it. A model class added later adds its pair here; until
// it does, the pair of its nearest base is used.

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VymObject;
class VymModelObject;
class VymBodyObject;
class VymModel;
class VymUserObject;
class VymAssembly;
class VymInstance;
class VymBody;
class VymShape;
class VymShadingShape;
class VymMesh;
class VymMaterial;
class VymTexture;
class VymFileTexture;
class VymMemTexture;

#define VY_DECLARE_MODEL_REFCOUNT(Class)              \
    void intrusive_ptr_add_ref(const Class* object); \
    void intrusive_ptr_release(const Class* object);

VY_DECLARE_MODEL_REFCOUNT(VymObject)
VY_DECLARE_MODEL_REFCOUNT(VymModelObject)
VY_DECLARE_MODEL_REFCOUNT(VymBodyObject)
VY_DECLARE_MODEL_REFCOUNT(VymModel)
VY_DECLARE_MODEL_REFCOUNT(VymUserObject)
VY_DECLARE_MODEL_REFCOUNT(VymAssembly)
VY_DECLARE_MODEL_REFCOUNT(VymInstance)
VY_DECLARE_MODEL_REFCOUNT(VymBody)
VY_DECLARE_MODEL_REFCOUNT(VymShape)
VY_DECLARE_MODEL_REFCOUNT(VymShadingShape)
VY_DECLARE_MODEL_REFCOUNT(VymMesh)
VY_DECLARE_MODEL_REFCOUNT(VymMaterial)
VY_DECLARE_MODEL_REFCOUNT(VymTexture)
VY_DECLARE_MODEL_REFCOUNT(VymFileTexture)
VY_DECLARE_MODEL_REFCOUNT(VymMemTexture)

#undef VY_DECLARE_MODEL_REFCOUNT

} // namespace Vy
