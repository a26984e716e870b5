/*
 * Ties a mesh to the body it is to be made from: the constructor keeps the body and two tolerances
 * and hands the crease angle to the base mesh. Tessellate and IsEmpty both throw std::logic_error,
 * so even asking whether the mesh is empty needs a handler.
 */
#include "core/nurbs/VyaMeshBody.h"

#include <stdexcept>

#include "core/model/VymBody.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VyaMeshBody, VyaMesh)

namespace {

const char* const kNotBuilt = "B-rep tessellation is not built yet";

} // namespace

// The cast selects the base mesh's overload; without it the function would call itself without
// end.
void intrusive_ptr_add_ref(const VyaMeshBody* mesh) { intrusive_ptr_add_ref(static_cast<const VyaMesh*>(mesh)); }
void intrusive_ptr_release(const VyaMeshBody* mesh) { intrusive_ptr_release(static_cast<const VyaMesh*>(mesh)); }

VyaMeshBody::VyaMeshBody(boost::intrusive_ptr<VymBody> body, double distanceTolerance, double creaseAngle,
                         double circleDivisionTolerance)
    : m_pBody(std::move(body)),
      m_dDistanceTolerance(distanceTolerance),
      m_dCircleDivisionTolerance(circleDivisionTolerance)
{
    SetCreaseAngle(creaseAngle);
}

VyaMeshBody::~VyaMeshBody() = default;

bool VyaMeshBody::Tessellate(VyaTessellateObserver*)
{
    throw std::logic_error(kNotBuilt);
}

bool VyaMeshBody::IsEmpty() const
{
    throw std::logic_error(kNotBuilt);
}

} // namespace Vy
