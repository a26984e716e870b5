/*
 * Keeps a stack of the instances entered on the way down, so that a body met in the walk is
 * recorded with a copy of the path at that moment.
 */
#include "core/model/VyaBodyCollectVisitor.h"

#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"

namespace Vy {

bool VyaBodyCollectVisitor::Visit(boost::intrusive_ptr<VymObject> object)
{
    if (!object) {
        return false;
    }
    if (object->IsKindOf(RUNTIME_CLASS(VymInstance))) {
        auto* instance = static_cast<VymInstance*>(object.get());
        if (m_bVisibleOnly && !instance->IsVisible()) {
            return false;
        }
        m_path.push_back(instance);
        return true;
    }
    if (object->IsKindOf(RUNTIME_CLASS(VymBody))) {
        m_pOut->emplace_back(static_cast<VymBody*>(object.get()), m_path);
        return false;
    }
    return true;
}

void VyaBodyCollectVisitor::PostVisit(boost::intrusive_ptr<VymObject> object)
{
    // A skipped hidden instance was never pushed but still arrives here; comparing with the top
    // keeps pops paired with pushes.
    if (!m_path.empty() && m_path.back() == object.get()) {
        m_path.pop_back();
    }
}

} // namespace Vy
