/*
 * Keeps the instances around the element being drawn as a stack: PushInstance appends one and
 * PopInstance drops the latest, so the calls must come in nested pairs for the path to stay right.
 */
#include "core/view/VyvPickOperation.h"

#include "core/model/VymInstance.h"
#include "core/model/VymShape.h"

#include <stdexcept>

namespace Vy {

VyvPickOperation::VyvPickOperation() = default;
VyvPickOperation::VyvPickOperation(const VyvPickOperation&) = default;
VyvPickOperation& VyvPickOperation::operator=(const VyvPickOperation&) = default;
VyvPickOperation::~VyvPickOperation() = default;

bool VyvPickOperation::PickShape(boost::intrusive_ptr<VymShape>, Primitive, unsigned, VyvModelDrawer*, unsigned)
{
    throw std::logic_error("VyvPickOperation::PickShape: picking is not built yet");
}

void VyvPickOperation::PushInstance(boost::intrusive_ptr<VymInstance> instance)
{
    m_instancePath.push_back(std::move(instance));
}

// The argument is not compared with the entry removed.
void VyvPickOperation::PopInstance(boost::intrusive_ptr<VymInstance>)
{
    if (!m_instancePath.empty())
        m_instancePath.pop_back();
}

} // namespace Vy
