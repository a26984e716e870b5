#include "core/brep/VyaEdgeMerger.h"

#include <stdexcept>

namespace Vy {

VyaEdgeMerger::VyaEdgeMerger(double tolerance, double polylineTolerance)
    : m_tolerance(tolerance), m_polylineTolerance(polylineTolerance)
{
}

void VyaEdgeMerger::Execute(boost::intrusive_ptr<VymBody>)
{
    throw std::logic_error("merging the edges of B-rep bodies is not built yet");
}

} // namespace Vy
