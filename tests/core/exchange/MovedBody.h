// A body placed by two nested instance transforms, for the scene exporters'
// tests: root -> outer instance (moved 10 along x) -> assembly -> inner
// instance (a quarter turn about x: (x, y, z) -> (x, -z, y)) -> body. A
// point (x, y, z) of the body is shown at (x + 10, -z, y), a normal
// (a, b, c) along (a, -c, b).
#pragma once

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy::Test {

inline boost::intrusive_ptr<VymBody> AddMovedBody(VymModel& model)
{
    ON_Xform turn = ON_Xform::ZeroTransformation;
    turn.m_xform[0][0] = 1;
    turn.m_xform[1][2] = -1;
    turn.m_xform[2][1] = 1;
    turn.m_xform[3][3] = 1;
    ON_Xform shift;
    shift.Translation(10, 0, 0);
    const auto outer = model.Create<VymInstance>();
    outer->SetTransform(shift);
    const auto assembly = model.Create<VymAssembly>();
    outer->SetChildAssembly(assembly);
    const auto inner = model.Create<VymInstance>();
    inner->SetTransform(turn);
    const auto body = model.Create<VymBody>();
    inner->SetChildBody(body);
    assembly->AddChildInstance(inner, false);
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(outer, false);
    return body;
}

// A body under one instance that mirrors x (and moves it by 5 along y).
inline boost::intrusive_ptr<VymBody> AddMirroredBody(VymModel& model)
{
    ON_Xform mirror = ON_Xform::IdentityTransformation;
    mirror.m_xform[0][0] = -1;
    mirror.m_xform[1][3] = 5;
    const auto instance = model.Create<VymInstance>();
    instance->SetTransform(mirror);
    const auto body = model.Create<VymBody>();
    instance->SetChildBody(body);
    model.GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    return body;
}

} // namespace Vy::Test
