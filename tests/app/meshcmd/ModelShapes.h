// Mesh shapes placed in a model for command tests: each in a body of its own
// under a new instance of the root assembly, and a body shown once more by a
// second instance.
#pragma once

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"

#include <boost/intrusive_ptr.hpp>

namespace MeshCommandTest {

// A new instance of the root assembly holding `body`.
inline boost::intrusive_ptr<Vy::VymInstance> InstanceAgain(Vy::VymModel& model, const boost::intrusive_ptr<Vy::VymBody>& body)
{
    auto instance = model.Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return instance;
}

// A mesh shape holding `mesh` (a VyaMesh) in a new body under a new instance.
inline boost::intrusive_ptr<Vy::VymMesh> AddInOwnBody(Vy::VymModel& model,
                                                     const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
{
    auto shape = model.Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
    auto body = model.Create<Vy::VymBody>();
    InstanceAgain(model, body);
    body->AddShape(shape);
    return shape;
}

} // namespace MeshCommandTest
