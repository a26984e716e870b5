// VymBody::Tessellate lives with the tessellator it runs: the model area
// declares it, and cannot include the tessellator's headers.
#include "core/model/VymBody.h"

#include <stdexcept>

#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VyaMeshBody.h"

namespace Vy {

boost::intrusive_ptr<VymMesh> VymBody::Tessellate(double distanceTolerance, double creaseAngle,
                                                  double circleDivisionTolerance, VyaTessellateObserver* observer)
{
    VymModel* model = GetModel();
    if (!model)
        throw std::logic_error("a body without a model cannot be tessellated");
    const boost::intrusive_ptr<VyaMeshBody> tessellation(
        new VyaMeshBody(boost::intrusive_ptr<VymBody>(this), distanceTolerance, creaseAngle, circleDivisionTolerance));
    if (!tessellation->Tessellate(observer))
        return nullptr;
    if (tessellation->IsEmpty())
        return nullptr;
    boost::intrusive_ptr<VymMesh> mesh = model->Create<VymMesh>();
    mesh->SetPrimitive(tessellation);
    return mesh;
}

} // namespace Vy
