#pragma once
// Removing a shape without leaving empty branches in the assembly tree.
//
// EraseShapeAndEmptyParents takes the shape out of its body; a body left
// without shapes is detached from every instance that held it, each such
// instance leaves its assembly, and an assembly left without child instances
// is detached in turn from the instances that held it, up to the first
// assembly that keeps a child or to the model's root instance, which stays
// (without a child when the whole model was emptied). A work body taken out
// this way stops being the model's work body, even while something else
// still holds it. A shape without a parent body is left alone.
//
// Each step holds its own reference to the object it works on, since
// detaching a child releases what may be the only other reference to it.
// Callers that later append under the root assembly must be ready to find
// the root instance without a child.

#include "core/model/VymIntrusivePtr.h"

namespace Vy {
class VymAssembly;
class VymBody;
class VymInstance;
class VymModel;
class VymShape;
} // namespace Vy

namespace Vy {

void EraseShapeAndEmptyParents(boost::intrusive_ptr<VymShape> shape);

// The steps it is made of.
void EraseEmptyBody(boost::intrusive_ptr<VymBody> body);
void EraseEmptyAssembly(boost::intrusive_ptr<VymAssembly> assembly);
void EraseInstanceFromParent(boost::intrusive_ptr<VymInstance> instance);

// The assembly under the model's root instance, made when the root instance
// was left without a child (a root instance holding a body gets an assembly
// whose one instance holds that body). Null for a model without a root
// instance. For code that appends under the root assembly.
boost::intrusive_ptr<VymAssembly> GetOrCreateRootAssembly(VymModel& model);

// The model's work body, made anew (an empty body under a new "Work body"
// instance at the back of the root assembly) when the removal of its last
// shape took it away. Null for a model without a root instance. For code
// that adds shapes to the work body.
VymBody* GetOrCreateWorkBody(VymModel& model);

} // namespace Vy
